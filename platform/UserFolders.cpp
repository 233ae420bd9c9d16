/*
 * Resolves the per-user folders from environment variables, with the password database as the last
 * source for home. An absolute path in the XDG variable wins over the fallback below home, and an
 * empty path passed up through the callers means that no home is known. The state folder is
 * created in full and its owner and mode are checked, while for the settings folder only the base
 * is made. Nothing is cached, so each call reads the environment again.
 */
#include "platform/UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

std::filesystem::path AbsoluteFromEnv(const char* name)
{
    // Unset, empty and relative values all end as the empty path; an empty string fails the test
    // because its first character is the terminator.
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return {};
    return std::filesystem::path(value);
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback below home.
std::filesystem::path BaseFolder(const char* variable, const char* belowHome)
{
    std::filesystem::path base = AbsoluteFromEnv(variable);
    if (!base.empty())
        return base;
    const std::filesystem::path home = HomeFolder();
    // An empty home is returned as it is: joined with ".config" it would become a relative path,
    // and folders would appear below the current directory.
    return home.empty() ? home : home / belowHome;
}

} // namespace

std::filesystem::path HomeFolder()
{
    std::filesystem::path home = AbsoluteFromEnv("HOME");
    if (!home.empty())
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit, hence the fixed size as fallback.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384u);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, so `found` must be tested too. pw_dir
    // points into `buffer`; the returned path copies the text before the buffer goes.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return std::filesystem::path(found->pw_dir);
    return {};
}

std::filesystem::path UserStateFolder(std::error_code* error)
{
    auto fail = [error](std::error_code ec) {
        if (error)
            *error = ec;
        return std::filesystem::path();
    };
    const std::filesystem::path base = BaseFolder("XDG_STATE_HOME", ".local/state");
    if (base.empty())
        return fail(std::make_error_code(std::errc::no_such_file_or_directory));
    const std::filesystem::path folder = base / kUserFolderName;
    // This accepts a folder that already exists whatever its owner or mode, so the check after it
    // is needed as well.
    if (std::error_code ec = CreatePrivateFolders(folder))
        return fail(ec);
    // The log and crash reports are written here by name, so the folder must be ours alone.
    if (std::error_code ec = SecurePrivateFolder(folder))
        return fail(ec);
    if (error)
        error->clear();
    return folder;
}

std::error_code SecurePrivateFolder(const std::filesystem::path& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return std::error_code(errno, std::generic_category());
    if (!S_ISDIR(st.st_mode))
        return std::make_error_code(std::errc::not_a_directory);
    // The owner is compared before the mode is touched, so a folder of another user is refused
    // unchanged. Below, only the write bits of group and others count: 0775 becomes 0700, 0755
    // stays.
    if (st.st_uid != ::geteuid())
        return std::make_error_code(std::errc::permission_denied);
    // Others who may write here could swap our files for links or FIFOs: close it to them.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return std::error_code(errno, std::generic_category());
    return {};
}

// Other users have no business in the folders we make: mode 0700.
std::error_code CreatePrivateFolders(const std::filesystem::path& folder)
{
    std::filesystem::path partial;
    for (const std::filesystem::path& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return std::error_code(errno, std::generic_category());
    }
    // EEXIST in the loop also covers a plain file of that name, so the last part must still prove
    // to be a directory.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return std::error_code(errno, std::generic_category());
    if (!S_ISDIR(st.st_mode))
        return std::make_error_code(std::errc::not_a_directory);
    return {};
}

std::filesystem::path UserDataFolderPath()
{
    const std::filesystem::path base = BaseFolder("XDG_CONFIG_HOME", ".config");
    return base.empty() ? base : base / kUserFolderName;
}

std::filesystem::path TempFolder()
{
    std::filesystem::path folder = AbsoluteFromEnv("TMPDIR");
    return folder.empty() ? std::filesystem::path("/tmp") : folder;
}

} // namespace platform

CString GetUserDataFolder()
{
    // Must build the same path as UserDataFolderPath; change both together.
    const std::filesystem::path base = platform::BaseFolder("XDG_CONFIG_HOME", ".config");
    if (base.empty() || platform::CreatePrivateFolders(base))
        return {};
    return CString((base / platform::kUserFolderName).string());
}
