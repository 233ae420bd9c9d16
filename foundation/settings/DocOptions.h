#pragma once
// The object by which a project file carries the current 3D export profile. Reading one
// consumes its block and changes nothing: the per-user profiles stay as they are.

#include "foundation/settings/CadExportSettings.h"
#include "platform/RuntimeClass.h"

#include <array>
#include <cstdint>

class CDocOptions : public CObject {
    DECLARE_SERIAL(CDocOptions)
public:
    static constexpr std::size_t kPayloadSize = 500;
    using Payload = std::array<std::uint8_t, kPayloadSize>;

    void Serialize(CArchive& ar) override;

    // The stored block of a profile (little-endian; flags as 0 or 1, unused bytes zero).
    static Payload Encode(const S3DExportSettingsTolmir& profile);
};
