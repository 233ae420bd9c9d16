#pragma once
// The mass-distribution settings profiles: one process-wide list of SMDdesc with exactly one
// current profile, read from the per-user settings file "massdis_settings" at start-up,
// completed with the built-in profiles 1 to 6 and written back whenever it changes.
// UI thread only; a derivation's worker threads read the current profile while it runs.
//
// File: root value "current" (int) and child "profiles" with one child per profile, named by
// the profile name, holding the 22 keys of the table (MDSettings.cpp, identifier last).

#include "foundation/settings/ConfigStorage.h"
#include "foundation/settings/SettingsStartup.h"
#include "massdist/MassDisStrings.h"
#include "massdist/MassDistEvents.h"
#include "platform/CString.h"

#include <cstddef>
#include <cstdint>
#include <span>

struct SMDdesc {
    std::uint8_t current = 0;
    CString name = CString("Unnamed mass distribution settings");
    std::int32_t identifier = 0;       // built-in profile 1..7, 0 for user profiles
    double def_corner_radius = 50.0;   // mm, new spine points
    double first_radius = 3.0;         // mm
    double other_radius = 30.0;        // mm
    std::int32_t symmetry = 15;        // quarters: 1 upper left, 2 upper right, 4 lower right, 8 lower left
    std::int32_t main_direction = 1;   // 1 X, 2 Y, 3 Z
    std::int32_t forge_direction = 3;
    bool auto_direction = true;
    std::int32_t mode = 0;             // 0 axis, 1 spine perpendicular, 2 spine shortest, 3 rotational
    std::uint8_t cs_type = 1;          // section shape code of a finished product from a target curve
    bool filter_2 = false;
    bool filter_4 = false;
    bool shift_zero = false;
    bool auto_color = false;
    std::int32_t scan_files = 100;
    bool scan_subfolder = true;
    bool scan_shiftzero = true;
    bool scan_label = true;
    bool scan_fullpath = false;
    std::uint8_t scan_convert = 0;     // 0 none, 1 to cold, 2 to warm
    double scan_smin = 0.0;            // mm
    double scan_smax = 1000.0;         // mm

    friend bool operator==(const SMDdesc&, const SMDdesc&) = default;
};

namespace sarvo {
struct SMDescConfigTraits {
    using ChangedEvent = CMDSettingsChangedEvent;
    static constexpr std::uint32_t kUnnamedNameId = IDS_MD_UNNAMED_SETUP;
    static constexpr const char* kFileName = "massdis_settings";
    static constexpr const char16_t* kSaveFailure = u"Error while attempting to store mass distribution settings: %s";
    static SMDdesc DefaultProfile() { return SMDdesc(); }
    static std::span<const SSettingsKey<SMDdesc>> Keys();
};
} // namespace sarvo

using CMDProfiles = CConfigStorage<SMDdesc, sarvo::SMDescConfigTraits>;

CMDProfiles& GetMDProfiles();
std::size_t GetCurrentMDSettingsIndex();
// The current profile (after GetCurrentMDSettingsIndex).
const SMDdesc& GetCurrentMDSettings();

// Resets to the defaults (current flag cleared) and applies the built-in row 1..7; other
// identifiers change nothing.
void InitMassDisProfile(SMDdesc& profile, std::int32_t identifier);
// The name a profile is shown with: a built-in profile that still has the English name it was
// made with is named in the interface language; every other name is shown as it is.
CString MDProfileShownName(const SMDdesc& profile);

void ReadMassDisProfile(const CArchive2Node& node, SMDdesc& profile);
void WriteMassDisProfile(CArchive2Node& node, const SMDdesc& profile);
void ReadMassDisProfiles(const CArchive2Node& root);

// Reads the file (a damaged one raises CArchive2Exception for the start-up to handle), adds the
// missing built-in profiles 1 to 6 under names no user profile holds, and on a first start makes
// profile 1 current in place of the start-up default; saves when anything was added.
void LoadMassDisSettings();
// Writes the whole list; raises CArchive2Exception when the file cannot be written.
void SaveMassDisSettings();
// The loader for LoadSettingsFiles' `moreFiles` (last of the start-up).
SSettingsFileLoader MassDisSettingsLoader();
// Saves the file on every CMDSettingsChangedEvent while the token lives.
CEventHandlerToken AddMassDisSaveHandler();

// Adding, deleting and selecting profiles, as the settings pages do.
SMDdesc& AddMDSettingsProfile(const SMDdesc* source = nullptr);
bool DeleteMDSettingsProfile(std::size_t index);
void SelectMDSettings(std::size_t index);

// The nine-colour curve palette; one position per process, advanced by every colour taken.
std::uint32_t TakePaletteColor();
void ResetPalette();
