/*
 * Fills, saves and applies the process-wide list of mass-distribution profiles. Loading reads the
 * settings file into the CMDProfiles singleton, adds whichever of the built-in profiles 1 to 6 the
 * list lacks, and saves when it had to add one. The profile functions forward to that singleton,
 * so the start-up loader, the change handler and the add, delete and select calls work on the same
 * list. ApplyProfileToCurve turns the current profile into a curve's filters, start position and
 * colour; the colour comes from a fixed palette with its own process-wide position.
 */
#include "massdist/MDSettings.h"

#include "foundation/StringTable.h"
#include "foundation/settings/SettingsFile.h"
#include "massdist/Massenverteilung.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace {

// Key order of the file; the identifier is written last.
const SSettingsKey<SMDdesc> kMDKeys[] = {
    DoubleKey("def_corner_radius", &SMDdesc::def_corner_radius, 50.0),
    DoubleKey("first_radius", &SMDdesc::first_radius, 3.0),
    DoubleKey("other_radius", &SMDdesc::other_radius, 30.0),
    IntKey("symmetry", &SMDdesc::symmetry, 15),
    IntKey("main_direction", &SMDdesc::main_direction, 1),
    IntKey("forge_direction", &SMDdesc::forge_direction, 3),
    BoolKey("auto_direction", &SMDdesc::auto_direction, true),
    IntKey("mode", &SMDdesc::mode, 0),
    IntKey("cs_type", &SMDdesc::cs_type, 1),
    BoolKey("filter_2", &SMDdesc::filter_2, false),
    BoolKey("filter_4", &SMDdesc::filter_4, false),
    BoolKey("shift_zero", &SMDdesc::shift_zero, false),
    BoolKey("auto_color", &SMDdesc::auto_color, false),
    IntKey("scan_files", &SMDdesc::scan_files, 100),
    BoolKey("scan_subfolder", &SMDdesc::scan_subfolder, true),
    BoolKey("scan_shiftzero", &SMDdesc::scan_shiftzero, true),
    BoolKey("scan_label", &SMDdesc::scan_label, true),
    BoolKey("scan_fullpath", &SMDdesc::scan_fullpath, false),
    IntKey("scan_convert", &SMDdesc::scan_convert, 0),
    DoubleKey("scan_smin", &SMDdesc::scan_smin, 0.0),
    DoubleKey("scan_smax", &SMDdesc::scan_smax, 1000.0),
    IntKey("identifier", &SMDdesc::identifier, 0),
};

// Colours are 0x00BBGGRR, so 0x0000FF is red and 0xFFFF00 is cyan.
constexpr std::array<std::uint32_t, 9> kPalette = {0x000000, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x0080FF,
                                                   0x9F00C0, 0x008000, 0x00FF00, 0x00FFFF};
std::atomic<std::size_t> g_palettePosition{0};

constexpr std::int32_t kFirstBuiltIn = 1;
constexpr std::int32_t kLastLoadedBuiltIn = 6; // identifier 7 is never added at load

} // namespace

// The span refers to the static table, so it stays valid after the call. Name and current flag
// have no row: the file keeps them as the child's name and the root value.
std::span<const SSettingsKey<SMDdesc>> sarvo::SMDescConfigTraits::Keys()
{
    return kMDKeys;
}

CMDProfiles& GetMDProfiles()
{
    return CMDProfiles::Instance();
}

std::size_t GetCurrentMDSettingsIndex()
{
    return GetMDProfiles().GetCurrentIndex();
}

// The reference leads into the list itself. Copy the profile, as ApplyProfileToCurve does, when
// its values must outlast a change to the list.
const SMDdesc& GetCurrentMDSettings()
{
    const std::size_t i = GetCurrentMDSettingsIndex();
    return GetMDProfiles().Profiles()[i];
}

void InitMassDisProfile(SMDdesc& profile, std::int32_t identifier)
{
    if (identifier < 1 || identifier > 7)
        return;
    // The whole struct is reset first, so each case below lists only what differs from the
    // defaults. This also overwrites the name, so a caller with a name of its own must set it
    // afterwards.
    profile = SMDdesc();
    profile.identifier = identifier;
    switch (identifier) {
    case 1:
        profile.name = LoadResString(IDS_MD_PROFILE_LONG_AUTO);
        break;
    case 2:
        profile.name = LoadResString(IDS_MD_PROFILE_SPINE_PERP);
        profile.mode = 1;
        break;
    case 3:
        profile.name = LoadResString(IDS_MD_PROFILE_SPINE_SHORT);
        profile.mode = 2;
        break;
    case 4:
        profile.name = LoadResString(IDS_MD_PROFILE_SCAN_SMALL);
        // Only the upper limit changes: with the default scan_smin of 0 the range is 0 to 50 mm.
        // Profile 5 raises the lower limit instead and covers 50 to 1000 mm.
        profile.scan_smax = 50.0;
        profile.shift_zero = true;
        profile.auto_color = true;
        break;
    case 5:
        profile.name = LoadResString(IDS_MD_PROFILE_SCAN_LARGE);
        profile.scan_smin = 50.0;
        profile.shift_zero = true;
        profile.auto_color = true;
        break;
    case 6:
        profile.name = LoadResString(IDS_MD_PROFILE_FEM);
        profile.filter_4 = true;
        profile.shift_zero = true;
        profile.auto_color = true;
        break;
    case 7:
        profile.name = CString("Rotational Symmetric");
        profile.mode = 3;
        break;
    }
}

void ReadMassDisProfile(const CArchive2Node& node, SMDdesc& profile)
{
    CMDProfiles::ReadProfile(node, profile);
}

void WriteMassDisProfile(CArchive2Node& node, const SMDdesc& profile)
{
    CMDProfiles::WriteProfile(node, profile);
}

void ReadMassDisProfiles(const CArchive2Node& root)
{
    GetMDProfiles().Load(root);
}

// An exception while reading leaves before the loop, so no built-in profile is added and the file
// is not written over.
void LoadMassDisSettings()
{
    CMDProfiles& list = GetMDProfiles();
    CArchive2Node root;
    const bool existed = LoadSettingsFile(CString(sarvo::SMDescConfigTraits::kFileName), root);
    if (existed)
        ReadMassDisProfiles(root);
    bool appended = false;
    for (std::int32_t id = kFirstBuiltIn; id <= kLastLoadedBuiltIn; ++id) {
        const auto& profiles = list.Profiles();
        // The match is on the identifier, not the name: a renamed built-in profile is not added
        // twice, while a deleted one comes back at the next load.
        if (std::any_of(profiles.begin(), profiles.end(), [id](const SMDdesc& p) { return p.identifier == id; }))
            continue;
        // Profiles are stored under their names: a built-in one must not take a user profile's.
        SMDdesc builtIn;
        // A scratch profile supplies the wanted name, so that UniqueName runs before Add puts a
        // new entry into the list that could itself clash.
        InitMassDisProfile(builtIn, id);
        const CString name = list.UniqueName(builtIn.name);
        SMDdesc& added = list.Add();
        InitMassDisProfile(added, id);
        added.name = name;
        appended = true;
    }
    if (!existed) {
        // The first start: profile 1 replaces the start-up default. Saved after this, so that
        // the file names the profile that is current.
        SelectMDSettings(1);
        // On a first start the default sits at index 0 and the built-in profiles at 1 to 6.
        // Selecting index 1 first means the entry removed here is no longer the current one;
        // afterwards profile 1 is at index 0.
        DeleteMDSettingsProfile(0);
    }
    if (appended || !existed)
        SaveMassDisSettings();
}

void SaveMassDisSettings()
{
    GetMDProfiles().Save();
}

SSettingsFileLoader MassDisSettingsLoader()
{
    return {"Reading mass distribution settings.", sarvo::SMDescConfigTraits::kFileName, LoadMassDisSettings,
            [] { GetMDProfiles().SaveReporting(); }};
}

CEventHandlerToken AddMassDisSaveHandler()
{
    return CMDProfiles::AddSaveOnChangeHandler([] { GetMDProfiles().SaveReporting(); });
}

SMDdesc& AddMDSettingsProfile(const SMDdesc* source)
{
    return GetMDProfiles().Add(source);
}

bool DeleteMDSettingsProfile(std::size_t index)
{
    return GetMDProfiles().Remove(index);
}

void SelectMDSettings(std::size_t index)
{
    GetMDProfiles().Select(index);
}

std::uint32_t TakePaletteColor()
{
    // fetch_add returns the position before the step, so concurrent callers get different
    // positions. Positions 0 to 8 give the nine colours in order and position 9 starts again at
    // index 0. Relaxed order is enough because no other data depends on the counter.
    return kPalette[g_palettePosition.fetch_add(1, std::memory_order_relaxed) % kPalette.size()];
}

void ResetPalette()
{
    g_palettePosition.store(0, std::memory_order_relaxed);
}

// Filters are appended, not replaced: a profile with both filter flags adds two, and a second call
// on the same curve adds them again.
void CMassenverteilung::ApplyProfileToCurve(std::int64_t index)
{
    CMasListItem& curve = m_curves[index];
    SMDCurveProps props = curve.GetProperties();
    const SMDdesc profile = GetCurrentMDSettings();
    if (profile.filter_2)
        curve.AddFilter(CFilter(2.0, 0.0));
    if (profile.filter_4)
        curve.AddFilter(CFilter(4.0, 0.0));
    if (profile.shift_zero)
        props.dStart = 0.0;
    // A palette position is used up only when the profile asks for automatic colours.
    if (profile.auto_color)
        props.nColor = TakePaletteColor();
    // Writing back the copy taken at the start loses nothing, because AddFilter changes the filter
    // list and not the properties.
    curve.SetProperties(props);
}

CString MDProfileShownName(const SMDdesc& profile)
{
    static constexpr std::uint32_t kBuiltInNames[] = {IDS_MD_PROFILE_LONG_AUTO, IDS_MD_PROFILE_SPINE_PERP,
                                                      IDS_MD_PROFILE_SPINE_SHORT, IDS_MD_PROFILE_SCAN_SMALL,
                                                      IDS_MD_PROFILE_SCAN_LARGE, IDS_MD_PROFILE_FEM};
    // The table has entries for 1 to 6 only; user profiles (0) and profile 7 keep their stored
    // name.
    if (profile.identifier < 1 || profile.identifier > 6)
        return profile.name;
    const std::uint32_t id = kBuiltInNames[profile.identifier - 1];
    const char* english = MassDisEnglishText(id);
    // A renamed profile no longer equals the English text and is shown as stored. The same holds
    // for a built-in one that UniqueName had to rename.
    if (!english || profile.name.ToUtf8() != english)
        return profile.name;
    return LoadResString(id);
}
