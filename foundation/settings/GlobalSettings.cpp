/*
 * Connects the shared application settings with the trees of the files "settings" and
 * "print_settings". Each group has a key table used in both directions; a reader copies the held
 * group, lets the table overwrite fields and sets the result back as a whole. Groups are children
 * of the root, and a missing child leaves its group untouched. The plain root options have to be
 * stored before the language is read, as both live in the same shared record.
 */
#include "foundation/settings/GlobalSettings.h"

#include "foundation/StringHelpers.h"
#include "foundation/StringTable.h"
#include "foundation/settings/DrawingExportSettings.h"
#include "foundation/settings/IsoColorSettings.h"
#include "foundation/settings/SettingsFile.h"
#include "foundation/settings/SettingsKeys.h"
#include "foundation/settings/SettingsStrings.h"
#include "foundation/settings/SharedSetting.h"
#include "foundation/settings/Tridesign.h"

#include <string>

namespace {

// The plain options of the root; "language" and the groups below are children of their own.
const SSettingsKey<SGlobalSettings> kRootKeys[] = {
    DoubleKey("light_intensity", &SGlobalSettings::light_intensity, 0.30000001192092896), // 0.3f widened
    IntKey("cpecid_orientation", &SGlobalSettings::editor_orientation, 0),
    BoolKey("update_check", &SGlobalSettings::update_check, true),
};

// Keep() leaves a field as it is when its key is missing, so the record passed for reading must
// already hold the current values.
const SSettingsKey<CTridesign> kTridesignKeys[] = {
    DoubleKey("sektol", &CTridesign::sektol, Keep()),
    DoubleKey("trisize", &CTridesign::trisize, Keep()),
    DoubleKey("tanangle", &CTridesign::tanangle, Keep()),
    IntKey("submin", &CTridesign::submin, Keep()),
};

const SSettingsKey<SImageExportSettings> kImageKeys[] = {
    IntKey("width", &SImageExportSettings::width, Keep()),
    IntKey("height", &SImageExportSettings::height, Keep()),
    IntKey("fitcontent", &SImageExportSettings::fitcontent, Keep()),
    IntKey("maxsize", &SImageExportSettings::maxsize, Keep()),
};

// Unlike the tables with Keep(), a key missing here sets its field to the default given, whatever
// was held before.
const SSettingsKey<SIsoColorSettings> kIsoKeys[] = {
    IntKey("line_mode", &SIsoColorSettings::line_mode, 5),
    IntKey("color_limit", &SIsoColorSettings::color_limit, 2),
    IntKey("gradient", &SIsoColorSettings::gradient, 0),
    IntKey("color_map", &SIsoColorSettings::color_map, 0),
    IntKey("show_convex", &SIsoColorSettings::show_convex, 2),
    IntKey("placement", &SIsoColorSettings::placement, 3),
    IntKey("color_level", &SIsoColorSettings::color_level, 10),
};

// The limits of one quantity under "per_mode"; missing keys keep the limits held.
const SSettingsKey<SIsoLimits> kLimitKeys[] = {
    DoubleKey("min_value", &SIsoLimits::lower, Keep()),
    DoubleKey("max_value", &SIsoLimits::upper, Keep()),
    BoolKey("top_down", &SIsoLimits::topDown, Keep()),
};

// Stored under names in another order than they are held.
const SSettingsKey<SPrintSettings> kMarginKeys[] = {
    IntKey("margin-left", &SPrintSettings::left, 0),
    IntKey("margin-top", &SPrintSettings::top, 0),
    IntKey("margin-right", &SPrintSettings::right, 0),
    IntKey("margin-bottom", &SPrintSettings::bottom, 0),
};

// An older "settings" file held one 2D export record; it replaces the current profile.
void ReadOldDrawingExport(const CArchive2Node& node)
{
    S2DexportSettings stored;
    Read2DExportSettings(node, stored);
    for (S2DexportSettings& p : GetDrawingExportProfiles().Profiles()) {
        if (p.current) {
            // The flag is not among the stored keys, so it is carried over before the record is
            // overwritten. If no profile is flagged as current, the old record is dropped.
            stored.current = p.current;
            p = stored;
            return;
        }
    }
}

CSharedSetting<SGlobalSettings>& GlobalSettings()
{
    // Created on first use, so it is ready even for a caller that runs during static
    // initialisation.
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
    // The caller gets a copy; changes reach the shared settings only through SetGlobalSettings or
    // UpdateGlobalSettings.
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
    // Starting from the design in use matters because the keys missing in the node keep what
    // `design` holds.
    CTridesign design = GetGlobalTridesign();
    ReadSettingsKeys(node, design, kTridesignKeys);
    SetGlobalTridesign(design); // the assignment holds the values to their lower bounds
}

void WriteTriangulationSettings(CArchive2Node& node)
{
    WriteSettingsKeys(node, GetGlobalTridesign(), kTridesignKeys);
}

void ReadImageExportSettings(const CArchive2Node& node)
{
    SImageExportSettings s = GetImageExportSettings();
    ReadSettingsKeys(node, s, kImageKeys);
    SetImageExportSettings(s);
}

void WriteImageExportSettings(CArchive2Node& node)
{
    WriteSettingsKeys(node, GetImageExportSettings(), kImageKeys);
}

namespace {

std::int32_t LanguageOf(const CArchive2Node& node)
{
    // A missing name is treated as the name of language 0.
    const std::string name = node.GetString("interface", GetLocaleName(0));
    std::int32_t language = 0;
    // Names are compared with languages 1 to 7: the name of language 3 gives 3, and a name that
    // matches none leaves 0.
    for (std::int32_t n = 1; n <= 7; ++n)
        if (name == GetLocaleName(n))
            language = n;
    return language;
}

} // namespace

void ReadLanguageSetting(const CArchive2Node& node)
{
    const std::int32_t language = LanguageOf(node);
    UpdateGlobalSettings([language](SGlobalSettings& s) { s.language = language; });
}

void ReadIsoColorSettings(const CArchive2Node& node)
{
    SIsoColorSettings iso = GetIsoColorSettings();
    ReadSettingsKeys(node, iso, kIsoKeys);
    if (const CArchive2Node* perMode = node.GetChild("per_mode")) {
        for (const auto& [key, child] : perMode->Children()) {
            const SIsoQuantity* q = FindIsoQuantity(key);
            // Keys that name no known quantity, and quantity 0, are passed over; their entries
            // change no limits.
            if (!q || q->number == 0)
                continue;
            // The limits held are the starting point, so an entry with only "max_value" leaves the
            // lower limit and the direction alone.
            SIsoLimits limits = iso.GetLimits(q->number);
            ReadSettingsKeys(child, limits, kLimitKeys);
            iso.limits[q->number] = limits;
        }
    }
    // Accepted modes are 1 to 24. A stored 0 or 25 becomes 4, whereas a missing key has already
    // become 5 through the table.
    if (iso.line_mode < 1 || iso.line_mode > 24)
        iso.line_mode = 4;
    SetIsoColorSettings(iso);
}

void WriteIsoColorSettings(CArchive2Node& node)
{
    const SIsoColorSettings iso = GetIsoColorSettings();
    WriteSettingsKeys(node, iso, kIsoKeys);
    CArchive2Node& perMode = node.GetOrAddChild("per_mode");
    // The limits go out under the quantity's key, the same text FindIsoQuantity looks up when
    // reading.
    for (const SIsoQuantity& q : IsoQuantities())
        WriteSettingsKeys(perMode.GetOrAddChild(q.key), iso.GetLimits(q.number), kLimitKeys);
}

void ReadGlobalSettings(const CArchive2Node& root)
{
    SGlobalSettings s = GetGlobalSettings();
    ReadSettingsKeys(root, s, kRootKeys);
    // This must come before the language is read below: `s` still carries the old language, and
    // setting it later would undo ReadLanguageSetting.
    SetGlobalSettings(s);
    if (const CArchive2Node* child = root.GetChild("tridesign"))
        ReadTriangulationSettings(*child);
    if (const CArchive2Node* child = root.GetChild("image_export"))
        ReadImageExportSettings(*child);
    // Only read, never written: WriteGlobalSettings adds no such child, since these profiles have
    // a file of their own.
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
    WriteSettingsKeys(root, s, kRootKeys);
    WriteTriangulationSettings(root.GetOrAddChild("tridesign"));
    WriteImageExportSettings(root.GetOrAddChild("image_export"));
    // The language is stored as its locale name, not its number; LanguageOf turns it back.
    root.GetOrAddChild("language").SetString("interface", GetLocaleName(s.language));
    WriteIsoColorSettings(root.GetOrAddChild("iso_color"));
}

void LoadGlobalSettings()
{
    CArchive2Node root;
    // Without a file, the settings stay as they are.
    if (LoadSettingsFile(u"settings", root))
        ReadGlobalSettings(root);
}

std::int32_t ReadSavedLanguage()
{
    // Finds the language without changing the shared settings. A missing file, a missing
    // "language" child and a read that throws all give 0, so the caller needs no handling of its
    // own.
    try {
        CArchive2Node root;
        if (!LoadSettingsFile(u"settings", root))
            return 0;
        const CArchive2Node* child = root.GetChild("language");
        return child ? LanguageOf(*child) : 0;
    } catch (const std::exception&) {
        return 0; // told when the settings are read for the run
    }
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
    // Once the file exists, a margin missing from it becomes 0 through the table; the margins held
    // survive only when the file itself is missing.
    SPrintSettings s = GetPrintSettings();
    ReadSettingsKeys(root, s, kMarginKeys);
    SetPrintSettings(s);
}

void SavePrintSettings()
{
    // The lambda fetches the margins when it is called to fill the tree, not when the save is
    // requested.
    SaveSettingsFileReporting(
        u"print_settings",
        [](CArchive2Node& root) { WriteSettingsKeys(root, GetPrintSettings(), kMarginKeys); },
        u"Error while attempting to store print settings: %s");
}
