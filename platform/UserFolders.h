#pragma once
// Per-user folders (XDG base directories) and the temporary folder.
// Relative values of the XDG variables are ignored, as the XDG rules ask.

#include "platform/CString.h"

#include <filesystem>
#include <system_error>

// The folder of the per-user settings files: $XDG_CONFIG_HOME/Tolmir, else ~/.config/Tolmir.
// The base folder is created (mode 0700) when missing, "Tolmir" itself is not.
// The empty text when no home folder is known or the base folder cannot be created.
CString GetUserDataFolder();

namespace platform {

// The name of the program's own folder below the per-user base folders.
inline constexpr const char* kUserFolderName = "Tolmir";

// The per-user home folder: $HOME when absolute, else the password database; empty when unknown.
std::filesystem::path HomeFolder();

// The per-user state folder for the log and crash reports: $XDG_STATE_HOME/Tolmir, else
// ~/.local/state/Tolmir, created with mode 0700 when missing; an existing folder must pass
// SecurePrivateFolder. Empty on failure, with the reason in `error` when given.
std::filesystem::path UserStateFolder(std::error_code* error = nullptr);

// Checks an existing folder in which the program writes files by fixed names: it must be a
// directory (not_a_directory otherwise) of the current user (permission_denied otherwise), and
// one that others may write into is tightened to mode 0700. The empty code when it is fit.
std::error_code SecurePrivateFolder(const std::filesystem::path& folder);

// The folder GetUserDataFolder names, whether it exists or not; empty when no home folder is
// known. Nothing is created.
std::filesystem::path UserDataFolderPath();

// Like mkdir -p, but every folder it creates gets mode 0700. The error of the first folder that
// could not be made, or not_a_directory when the last one is something else.
std::error_code CreatePrivateFolders(const std::filesystem::path& folder);

// The folder for temporary files: $TMPDIR when absolute, else /tmp.
std::filesystem::path TempFolder();

} // namespace platform
