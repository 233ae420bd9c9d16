#pragma once
// The shell's string resources: message texts, captions and the command texts (a command's
// string has the command's id: "status-bar text\ntooltip", or a single text for both). English;
// the toolkit side registers the translations of the chosen language over them.

#include "foundation/StringTable.h"

#include <cstdint>
#include <span>

inline constexpr std::uint32_t IDS_ARE_YOU_SURE = 30052;    // "Are you sure ?"
inline constexpr std::uint32_t IDS_LANGUAGE_FAILED = 30491; // "Error while settings UI language."
inline constexpr std::uint32_t IDS_WELCOME = 31412;         // "Welcome to Tolmir %s."
inline constexpr std::uint32_t IDS_OUTPUT_APPLICATION = 30955;
inline constexpr std::uint32_t IDS_OUTPUT_PROJECT = 30957;
inline constexpr std::uint32_t IDS_PANE_PLACEHOLDER = 32701; // text of the panes still to come
inline constexpr std::uint32_t IDS_NO_DISPLAY = 32702;
inline constexpr std::uint32_t IDS_SETTINGS_FOLDER_UNUSABLE = 32703; // "%s" folder, "%s" reason
inline constexpr std::uint32_t IDS_RESET_WORKSPACE_QUESTION = 32704;
inline constexpr std::uint32_t IDS_RESET_WORKSPACE_DONE = 32705;
inline constexpr std::uint32_t IDS_COMMAND_LINE_FILE_MISSING = 32706; // "%s" path
inline constexpr std::uint32_t IDS_COMMAND_LINE_FILE_NOT_OPENED = 32707; // "%s" path
// The command line's answers before the window opens.
inline constexpr std::uint32_t IDS_COMMAND_LINE_USAGE = 32708;
inline constexpr std::uint32_t IDS_COMMAND_LINE_UNKNOWN_OPTION = 32709; // "%s" option
inline constexpr std::uint32_t IDS_NO_DISPLAY_LINE = 32712;             // "%s" reason
inline constexpr std::uint32_t IDS_NO_DISPLAY_UNSET = 32713;
inline constexpr std::uint32_t IDS_NO_DISPLAY_NO_COMPOSITOR = 32714;    // "%s" display
inline constexpr std::uint32_t IDS_NO_DISPLAY_NO_X_SERVER = 32715;      // "%s" display
inline constexpr std::uint32_t IDS_NO_DISPLAY_NEITHER = 32716;          // "%s" Wayland, "%s" X reason
// The recovery dialog at start-up.
inline constexpr std::uint32_t IDS_RECOVERY_TITLE = 32750;
inline constexpr std::uint32_t IDS_RECOVERY_INTRO = 32751;
inline constexpr std::uint32_t IDS_RECOVERY_OPEN = 32752;
inline constexpr std::uint32_t IDS_RECOVERY_DISCARD = 32753;
inline constexpr std::uint32_t IDS_RECOVERY_LATER = 32754;
inline constexpr std::uint32_t IDS_RECOVERY_PROJECT = 32755;   // column
inline constexpr std::uint32_t IDS_RECOVERY_FILE = 32756;      // column
inline constexpr std::uint32_t IDS_RECOVERY_SAVED_AT = 32757;  // column
inline constexpr std::uint32_t IDS_RECOVERY_NOT_SAVED = 32758; // the file of a project never saved
inline constexpr std::uint32_t IDS_RECOVERY_UNKNOWN = 32759;   // what the copy does not tell
inline constexpr std::uint32_t IDS_RECOVERY_REOPEN = 32760;    // a saved project, opened again from its file

// The table, for registering it again in another language.
std::span<const SResString> AppStrings();

// Adds the English table to the process's strings. Idempotent.
void RegisterAppStrings();
