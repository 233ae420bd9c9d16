#pragma once
// The 3D CAD export profiles: what is exported (products, tool segments), which symmetry part,
// solids or surfaces, how tool segments are placed and how the IGES and STL writers behave.

#include "foundation/events/CCADEvent.h"
#include "foundation/settings/ConfigStorage.h"
#include "platform/CString.h"

#include <cstddef>
#include <cstdint>
#include <span>

struct S3DExportSettingsTolmir {
    bool export_nurbs = true;       // IGES: convert to NURBS surfaces
    bool export_3d_boundary = true; // IGES: export 3D boundaries
    std::uint8_t precision = 0;     // decimal places n of the writing tolerance 10^-n
    bool decimal_point = true;
    bool use_data_reduce = false;   // minimum data model
    bool stl_export_ascii = false;  // STL as text (true) or binary
    double stl_sektol = 0.1;        // STL chord tolerance, mm
    double stl_trisize = 1000.0;    // STL largest triangle, mm
    double iges_tolerance = 0.001;  // not stored
    CString name = u"Export Settings";
    bool current = true;
    bool new_file = false;          // each pass to a new file
    bool delete_flash_area = false;
    bool delete_front_face = false;
    bool rotation_axis = false;     // the Y axis is the rotation axis
    bool rotate_contact = false;    // rotate segments to the first contact
    bool translate_contact = false; // move products to the initial contact
    bool minus_d2 = false;          // rotation axis at -D/2
    bool flat_tool = false;
    std::int64_t elements = 1;      // 1 tool segments (warm) ... 6 finished part (warm)
    std::uint8_t export_solid = 0;  // 0 surfaces only, 1 a solid
    std::int32_t symmetry = 15;     // quarters: 1 top-left, 2 top-right, 4 bottom-right, 8 bottom-left
    std::uint8_t segment_displacement = 0; // 0 segment width, 1 none, 2 `displacement`
    double displacement = 100.0;    // mm

    friend bool operator==(const S3DExportSettingsTolmir&, const S3DExportSettingsTolmir&) = default;
};

namespace tolmir {
struct SExportSettingsTraits {
    using ChangedEvent = CExportSettingsChangedEvent;
    static constexpr std::uint32_t kUnnamedNameId = IDS_UNNAMED_3D_EXPORT;
    static constexpr const char* kFileName = "cad_export_settings";
    static constexpr const char16_t* kSaveFailure = u"Error while attempting to store 3D export settings: %s";
    static S3DExportSettingsTolmir DefaultProfile() { return S3DExportSettingsTolmir(); }
    // A missing key (or one of another type) gives the reader's own default, which differs from
    // the default profile for some keys; the three doubles keep the record's value.
    static std::span<const SSettingsKey<S3DExportSettingsTolmir>> Keys();
};
} // namespace tolmir

using CCadExportProfiles = CConfigStorage<S3DExportSettingsTolmir, tolmir::SExportSettingsTraits>;

// The process-wide list and its operations; at program start the default profile, current.
inline CCadExportProfiles& GetCadExportProfiles()
{
    return CCadExportProfiles::Instance();
}
inline std::size_t GetCurrentExportSettingsIndex()
{
    return GetCadExportProfiles().GetCurrentIndex();
}
// Replaces the list by the profiles of the file's tree and selects the stored current one.
inline void LoadCadExportSettings(const CArchive2Node& root)
{
    GetCadExportProfiles().Load(root);
}
// Writes "cad_export_settings"; a failure is reported on the output, the list stays.
inline void SaveCadExportSettings()
{
    GetCadExportProfiles().SaveReporting();
}
inline S3DExportSettingsTolmir& AddCadExportProfile(const S3DExportSettingsTolmir* source = nullptr)
{
    return GetCadExportProfiles().Add(source);
}
inline void SelectExportSettings(std::size_t index)
{
    GetCadExportProfiles().Select(index);
}
inline void ReadCadExportProfile(const CArchive2Node& node, S3DExportSettingsTolmir& profile)
{
    CCadExportProfiles::ReadProfile(node, profile);
}
inline void WriteCadExportProfile(CArchive2Node& node, const S3DExportSettingsTolmir& profile)
{
    CCadExportProfiles::WriteProfile(node, profile);
}
