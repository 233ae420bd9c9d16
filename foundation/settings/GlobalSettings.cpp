#include "foundation/settings/GlobalSettings.h"

#include "foundation/StringHelpers.h"
#include "foundation/StringTable.h"
#include "foundation/settings/DrawingExportSettings.h"
#include "foundation/settings/IsoColorSettings.h"
#include "foundation/settings/SettingsFile.h"
#include "foundation/settings/SettingsStrings.h"
#include "foundation/settings/SharedSetting.h"
#include "foundation/settings/Tridesign.h"

#include <string>

namespace {

constexpr double kLightIntensityDefault = 0.30000001192092896; // 0.3f widened

const SIntKey<SIsoColorSettings> kIsoKeys[] = {
    {"line_mode", &SIsoColorSettings::line_mode},     {"color_limit", &SIsoColorSettings::color_limit},
    {"gradient", &SIsoColorSettings::gradient},       {"color_map", &SIsoColorSettings::color_map},
    {"show_convex", &SIsoColorSettings::show_convex}, {"placement", &SIsoColorSettings::placement},
    {"color_level", &SIsoColorSettings::color_level},
};

const SIntKey<SImageExportSettings> kImageKeys[] = {
    {"width", &SImageExportSettings::width},
    {"height", &SImageExportSettings::height},
    {"fitcontent", &SImageExportSettings::fitcontent},
    {"maxsize", &SImageExportSettings::maxsize},
};

// Stored under names in another order than they are held.
const SIntKey<SPrintSettings> kMarginKeys[] = {
    {"margin-left", &SPrintSettings::left},
    {"margin-top", &SPrintSettings::top},
    {"margin-right", &SPrintSettings::right},
    {"margin-bottom", &SPrintSettings::bottom},
};

// An older "settings" file held one 2D export record; it replaces the current profile.
void ReadOldDrawingExport(const CArchive2Node& node)
{
    S2DexportSettings stored;
    Read2DExportSettings(node, stored);
    for (S2DexportSettings& p : GetDrawingExportProfiles().Profiles()) {
        if (p.current) {
            stored.current = p.current;
            p = stored;
            return;
        }
    }
}

CSharedSetting<SGlobalSettings>& GlobalSettings()
{
    static CSharedSetting<SGlobalSettings> settings;
    return settings;
}

CSharedSetting<SImageExportSettings>& ImageExportSettings()
{
    static CSharedSetting<SImageExportSettings> settings;
    return settings;
}

CSharedSetting<SPrintSettings>& PrintSettings()
{
    static CSharedSetting<SPrintSettings> settings;
    return settings;
}

} // namespace

const SGlobalSettings GetGlobalSettings()
{
    return GlobalSettings().Get();
}

void SetGlobalSettings(const SGlobalSettings& settings)
{
    GlobalSettings().Set(settings);
}

void UpdateGlobalSettings(const std::function<void(SGlobalSettings&)>& change)
{
    GlobalSettings().Update(change);
}

const SImageExportSettings GetImageExportSettings()
{
    return ImageExportSettings().Get();
}

void SetImageExportSettings(const SImageExportSettings& settings)
{
    ImageExportSettings().Set(settings);
}

const SPrintSettings GetPrintSettings()
{
    return PrintSettings().Get();
}

void SetPrintSettings(const SPrintSettings& settings)
{
    PrintSettings().Set(settings);
}

void ResetGlobalSettings()
{
    SetGlobalSettings(SGlobalSettings());
    SetImageExportSettings(SImageExportSettings());
    SetPrintSettings(SPrintSettings());
    SetGlobalTridesign(CTridesign(0.1, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT));
    SetIsoColorSettings(SIsoColorSettings::StartValues());
}

void ReadTriangulationSettings(const CArchive2Node& node)
{
    CTridesign design = GetGlobalTridesign();
    design.sektol = node.GetDouble("sektol", design.sektol);
    design.trisize = node.GetDouble("trisize", design.trisize);
    design.tanangle = node.GetDouble("tanangle", design.tanangle);
    design.submin = node.GetInt("submin", design.submin);
    SetGlobalTridesign(design); // the assignment holds the values to their lower bounds
}

void WriteTriangulationSettings(CArchive2Node& node)
{
    const CTridesign design = GetGlobalTridesign();
    node.SetDouble("sektol", design.sektol);
    node.SetDouble("trisize", design.trisize);
    node.SetDouble("tanangle", design.tanangle);
    node.SetInt("submin", design.submin);
}

void ReadImageExportSettings(const CArchive2Node& node)
{
    SImageExportSettings s = GetImageExportSettings();
    for (const auto& k : kImageKeys)
        s.*k.field = node.GetInt(k.key, s.*k.field);
    SetImageExportSettings(s);
}

void WriteImageExportSettings(CArchive2Node& node)
{
    const SImageExportSettings s = GetImageExportSettings();
    for (const auto& k : kImageKeys)
        node.SetInt(k.key, s.*k.field);
}

void ReadLanguageSetting(const CArchive2Node& node)
{
    const std::string name = node.GetString("interface", GetLocaleName(0));
    std::int32_t language = 0;
    for (std::int32_t n = 1; n <= 7; ++n)
        if (name == GetLocaleName(n))
            language = n;
    UpdateGlobalSettings([language](SGlobalSettings& s) { s.language = language; });
}

void ReadIsoColorSettings(const CArchive2Node& node)
{
    SIsoColorSettings iso = GetIsoColorSettings();
    static const SIsoColorSettings start;
    for (const auto& k : kIsoKeys)
        iso.*k.field = node.GetInt(k.key, start.*k.field);
    if (const CArchive2Node* perMode = node.GetChild("per_mode")) {
        for (const auto& [key, child] : perMode->Children()) {
            const SIsoQuantity* q = FindIsoQuantity(key);
            if (!q || q->number == 0)
                continue;
            const SIsoLimits held = iso.GetLimits(q->number);
            const double lower = child.GetDouble("min_value", held.lower);
            const double upper = child.GetDouble("max_value", held.upper);
            const bool topDown = child.GetBool("top_down", held.topDown);
            iso.limits[q->number] = SIsoLimits{lower, upper, topDown};
        }
    }
    if (iso.line_mode < 1 || iso.line_mode > 24)
        iso.line_mode = 4;
    SetIsoColorSettings(iso);
}

void WriteIsoColorSettings(CArchive2Node& node)
{
    const SIsoColorSettings iso = GetIsoColorSettings();
    for (const auto& k : kIsoKeys)
        node.SetInt(k.key, iso.*k.field);
    CArchive2Node& perMode = node.GetOrAddChild("per_mode");
    for (const SIsoQuantity& q : IsoQuantities()) {
        const SIsoLimits held = iso.GetLimits(q.number);
        CArchive2Node& child = perMode.GetOrAddChild(q.key);
        child.SetDouble("min_value", held.lower);
        child.SetDouble("max_value", held.upper);
        child.SetBool("top_down", held.topDown);
    }
}

void ReadGlobalSettings(const CArchive2Node& root)
{
    SGlobalSettings s = GetGlobalSettings();
    s.light_intensity = static_cast<float>(root.GetDouble("light_intensity", kLightIntensityDefault));
    if (const CArchive2Node* child = root.GetChild("tridesign"))
        ReadTriangulationSettings(*child);
    s.editor_orientation = root.GetInt("cpecid_orientation", 0);
    s.update_check = root.GetBool("update_check", true);
    SetGlobalSettings(s);
    if (const CArchive2Node* child = root.GetChild("image_export"))
        ReadImageExportSettings(*child);
    if (const CArchive2Node* child = root.GetChild("drawing_export"))
        ReadOldDrawingExport(*child);
    if (const CArchive2Node* child = root.GetChild("language"))
        ReadLanguageSetting(*child);
    if (const CArchive2Node* child = root.GetChild("iso_color"))
        ReadIsoColorSettings(*child);
}

void WriteGlobalSettings(CArchive2Node& root)
{
    const SGlobalSettings s = GetGlobalSettings();
    root.SetDouble("light_intensity", static_cast<double>(s.light_intensity));
    root.SetInt("cpecid_orientation", s.editor_orientation);
    root.SetBool("update_check", s.update_check);
    WriteTriangulationSettings(root.GetOrAddChild("tridesign"));
    WriteImageExportSettings(root.GetOrAddChild("image_export"));
    root.GetOrAddChild("language").SetString("interface", GetLocaleName(s.language));
    WriteIsoColorSettings(root.GetOrAddChild("iso_color"));
}

void LoadGlobalSettings()
{
    CArchive2Node root;
    if (LoadSettingsFile(u"settings", root))
        ReadGlobalSettings(root);
}

void SaveGlobalSettings()
{
    SaveSettingsFileReporting(u"settings", WriteGlobalSettings, LoadResString(IDS_ERROR_SAVE_SETTINGS));
}

void LoadPrintSettings()
{
    CArchive2Node root;
    if (!LoadSettingsFile(u"print_settings", root))
        return;
    SPrintSettings s = GetPrintSettings();
    for (const auto& k : kMarginKeys)
        s.*k.field = root.GetInt(k.key, 0);
    SetPrintSettings(s);
}

void SavePrintSettings()
{
    SaveSettingsFileReporting(
        u"print_settings",
        [](CArchive2Node& root) {
            const SPrintSettings s = GetPrintSettings();
            for (const auto& k : kMarginKeys)
                root.SetInt(k.key, s.*k.field);
        },
        u"Error while attempting to store print settings: %s");
}
