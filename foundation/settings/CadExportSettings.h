#pragma once
// The 3D CAD export profiles: what is exported (products, tool segments), which symmetry part,
// solids or surfaces, how tool segments are placed and how the IGES and STL writers behave.

#include "foundation/events/CCADEvent.h"
#include "foundation/settings/ConfigStorage.h"
#include "platform/CString.h"

#include <cstdint>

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

// The keys of one profile: a missing key (or one of another type) gives the reader's own
// default, which differs from the default profile for some keys; the three doubles keep the
// record's value.
void ReadCadExportProfile(const CArchive2Node& node, S3DExportSettingsTolmir& profile);
void WriteCadExportProfile(CArchive2Node& node, const S3DExportSettingsTolmir& profile);

namespace tolmir {
struct SExportSettingsTraits {
    using ChangedEvent = CExportSettingsChangedEvent;
    static constexpr std::uint32_t kUnnamedNameId = IDS_UNNAMED_3D_EXPORT;
    static constexpr const char* kFileName = "cad_export_settings";
    static S3DExportSettingsTolmir DefaultProfile() { return S3DExportSettingsTolmir(); }
    static void Read(const CArchive2Node& node, S3DExportSettingsTolmir& p) { ReadCadExportProfile(node, p); }
    static void Write(CArchive2Node& node, const S3DExportSettingsTolmir& p) { WriteCadExportProfile(node, p); }
};
} // namespace tolmir

using CCadExportProfiles = CConfigStorage<S3DExportSettingsTolmir, tolmir::SExportSettingsTraits>;

// The process-wide list; at program start the default profile, current.
CCadExportProfiles& GetCadExportProfiles();

std::size_t GetCurrentExportSettingsIndex();
// Replaces the list by the profiles of the file's tree and selects the stored current one.
void LoadCadExportSettings(const CArchive2Node& root);
// Writes "cad_export_settings"; a failure is reported on the output, the list stays.
void SaveCadExportSettings();
S3DExportSettingsTolmir& AddCadExportProfile(const S3DExportSettingsTolmir* source = nullptr);
void SelectExportSettings(std::size_t index);
