#include "foundation/settings/DrawingExportSettings.h"

namespace {

using SIntKey2D = SIntKey<S2DexportSettings>;

// The keys in table order; the flags are stored as bools.
const SIntKey2D kLeadingInts[] = {
    {"iges_font", &S2DexportSettings::iges_font},
    {"degreesign", &S2DexportSettings::degreesign},
    {"entity_230", &S2DexportSettings::entity_230},
    {"splineconvert", &S2DexportSettings::splineconvert},
};

const SIntKey2D kFlags[] = {
    {"use_drawing", &S2DexportSettings::use_drawing},
    {"bem_in_part", &S2DexportSettings::bem_in_part},
    {"arcpoint", &S2DexportSettings::arcpoint},
    {"show_previous_contour", &S2DexportSettings::show_previous_contour},
    {"show_product_contour", &S2DexportSettings::show_product_contour},
};

const SIntKey2D kColors[] = {
    {"color_contour", &S2DexportSettings::color_contour},
    {"color_helpline", &S2DexportSettings::color_helpline},
    {"color_dashed", &S2DexportSettings::color_dashed},
    {"color_centerline", &S2DexportSettings::color_centerline},
    {"color_annotation", &S2DexportSettings::color_annotation},
    {"color_dimtext", &S2DexportSettings::color_dimtext},
    {"color_text", &S2DexportSettings::color_text},
    {"color_hatch", &S2DexportSettings::color_hatch},
    {"color_arcpoint", &S2DexportSettings::color_arcpoint},
};

} // namespace

void Read2DExportSettings(const CArchive2Node& node, S2DexportSettings& p)
{
    static const S2DexportSettings defaults;
    p.name = FromSettingsKey(node.GetString("name", ToSettingsKey(LoadResString(IDS_UNNAMED_2D_EXPORT))));
    for (const SIntKey2D& k : kLeadingInts)
        p.*k.field = node.GetInt(k.key, defaults.*k.field);
    for (const SIntKey2D& k : kFlags)
        p.*k.field = node.GetBool(k.key, defaults.*k.field != 0) ? 1 : 0;
    for (const SIntKey2D& k : kColors)
        p.*k.field = node.GetInt(k.key, defaults.*k.field);
}

void Write2DExportSettings(CArchive2Node& node, const S2DexportSettings& p)
{
    node.SetString("name", ToSettingsKey(p.name));
    for (const SIntKey2D& k : kLeadingInts)
        node.SetInt(k.key, p.*k.field);
    for (const SIntKey2D& k : kFlags)
        node.SetBool(k.key, p.*k.field != 0);
    for (const SIntKey2D& k : kColors)
        node.SetInt(k.key, p.*k.field);
}

CDrawingExportProfiles& GetDrawingExportProfiles()
{
    static CDrawingExportProfiles profiles;
    return profiles;
}

std::size_t GetCurrentDrawingExportSettingsIndex()
{
    return GetDrawingExportProfiles().GetCurrentIndex();
}

void LoadDrawingExportSettings(const CArchive2Node& root)
{
    GetDrawingExportProfiles().Load(root);
}

void SaveDrawingExportSettings()
{
    GetDrawingExportProfiles().SaveReporting(u"Error while attempting to store drawing export settings: %s");
}

S2DexportSettings& AddDrawingExportProfile(const S2DexportSettings* source)
{
    return GetDrawingExportProfiles().Add(source);
}

void SelectDrawingExportSettings(std::size_t index)
{
    GetDrawingExportProfiles().Select(index);
}
