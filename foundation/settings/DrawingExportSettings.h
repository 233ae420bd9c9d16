#pragma once
// The 2D export profiles: how drawings are written to IGES (entities for dimensions and
// hatching, what the drawing shows, the IGES colour number of each kind of line and text).

#include "foundation/events/CCADEvent.h"
#include "foundation/settings/ConfigStorage.h"
#include "platform/CString.h"

#include <cstddef>
#include <cstdint>
#include <span>

struct S2DexportSettings {
    CString name;                            // the default profile has an empty name
    bool current = true;
    std::int32_t iges_font = 8;
    std::int32_t degreesign = 0;
    std::int32_t entity_230 = 1;             // hatching as IGES entity 230 (1) or single lines (0)
    std::int32_t splineconvert = 1;
    std::int32_t use_drawing = 0;            // flags: 0 or 1
    std::int32_t bem_in_part = 1;
    std::int32_t arcpoint = 0;
    std::int32_t show_previous_contour = 1;
    std::int32_t show_product_contour = 1;
    std::int32_t color_contour = 8;          // IGES colours: 1 black, 2 red, 3 green, 4 blue,
    std::int32_t color_helpline = 5;         // 5 yellow, 6 magenta, 7 cyan, 8 white
    std::int32_t color_dashed = 7;
    std::int32_t color_centerline = 4;
    std::int32_t color_annotation = 7;
    std::int32_t color_dimtext = 7;
    std::int32_t color_text = 5;
    std::int32_t color_hatch = 2;
    std::int32_t color_arcpoint = 6;

    friend bool operator==(const S2DexportSettings&, const S2DexportSettings&) = default;
};

namespace sarvo {
struct S2DExportSettingsTraits {
    using ChangedEvent = C2DExportSettingsChangedEvent;
    static constexpr std::uint32_t kUnnamedNameId = IDS_UNNAMED_2D_EXPORT;
    static constexpr const char* kFileName = "drawing_export_settings";
    static constexpr const char16_t* kSaveFailure = u"Error while attempting to store drawing export settings: %s";
    static S2DexportSettings DefaultProfile() { return S2DexportSettings(); }
    // "name" included; missing keys give the defaults above, a missing name the unnamed-profile
    // name. The five flags are bools in the file.
    static std::span<const SSettingsKey<S2DexportSettings>> Keys();
};
} // namespace sarvo

using CDrawingExportProfiles = CConfigStorage<S2DexportSettings, sarvo::S2DExportSettingsTraits>;

// The process-wide list and its operations; at program start the default profile, current.
inline CDrawingExportProfiles& GetDrawingExportProfiles()
{
    return CDrawingExportProfiles::Instance();
}
inline std::size_t GetCurrentDrawingExportSettingsIndex()
{
    return GetDrawingExportProfiles().GetCurrentIndex();
}
inline void LoadDrawingExportSettings(const CArchive2Node& root)
{
    GetDrawingExportProfiles().Load(root);
}
// Writes "drawing_export_settings"; a failure is reported on the output, the list stays.
inline void SaveDrawingExportSettings()
{
    GetDrawingExportProfiles().SaveReporting();
}
inline S2DexportSettings& AddDrawingExportProfile(const S2DexportSettings* source = nullptr)
{
    return GetDrawingExportProfiles().Add(source);
}
inline void SelectDrawingExportSettings(std::size_t index)
{
    GetDrawingExportProfiles().Select(index);
}
// The keys of one profile; an older "settings" file holds one such record too.
inline void Read2DExportSettings(const CArchive2Node& node, S2DexportSettings& profile)
{
    CDrawingExportProfiles::ReadProfile(node, profile);
}
inline void Write2DExportSettings(CArchive2Node& node, const S2DexportSettings& profile)
{
    CDrawingExportProfiles::WriteProfile(node, profile);
}
