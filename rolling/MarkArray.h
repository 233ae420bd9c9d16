#pragma once
// An array of 24-byte mark records that project files may hold; nothing interprets them.
//
// Project-file record (after the class tag; versionable schema 0; little-endian):
//   INT n; INT grow-by; n x 24 BYTE, the records as they are.
// A count below 0 or beyond the bytes left raises CArchiveException and leaves the array as it
// was.

#include "platform/RuntimeClass.h"

#include <array>
#include <cstdint>
#include <vector>

class CArchive;

struct CMarkitem {
    std::array<std::uint8_t, 24> bytes{};
};

static_assert(sizeof(CMarkitem) == 24);

class CMarkArray : public CObject {
    DECLARE_SERIAL(CMarkArray)
public:
    CMarkArray() = default;

    void Serialize(CArchive& ar) override;

    std::vector<CMarkitem>& Items() { return m_items; }
    const std::vector<CMarkitem>& Items() const { return m_items; }
    std::int32_t GetGrowBy() const { return m_growBy; }
    void SetGrowBy(std::int32_t growBy) { m_growBy = growBy; }

private:
    std::vector<CMarkitem> m_items;
    std::int32_t m_growBy = 0;
};
