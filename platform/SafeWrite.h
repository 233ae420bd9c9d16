#pragma once
// Replacing a file so that it is never seen half-written. The new bytes go to a temporary file in
// the target's folder (same file system, so the rename is atomic), named
//     "." + <target name, at most 200 bytes> + ".tolmir-tmp-" + <6 letters or digits>,
// created exclusively with mode 0600 and without following links. Committing flushes it to disk
// (fsync), renames it over the target and flushes the folder, so that the rename itself survives a
// power failure. Guarantee: at any moment, a crash included, the target holds either its old
// content whole or the new content whole. A failed write removes its temporary file and leaves the
// target as it was; a process killed midway leaves its temporary file behind, which
// RemoveStaleTemporaries clears at the next start.
//
// Every file the program writes as a whole (settings files, project files, crash reports) goes
// through here. CSafeFile allocates nothing and takes no lock: the crash handler uses it too.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <limits.h>
#include <span>
#include <string_view>
#include <sys/types.h>
#include <system_error>

namespace platform {

// The part of a temporary file's name that marks it as ours.
inline constexpr std::string_view kSafeWriteTag = ".tolmir-tmp-";

class CSafeFile {
public:
    CSafeFile() = default;
    ~CSafeFile() { Discard(); }
    CSafeFile(const CSafeFile&) = delete;
    CSafeFile& operator=(const CSafeFile&) = delete;

    // Creates the temporary file for `target` with the permission bits `mode`; with
    // `keepExistingMode`, an existing regular target passes on its own permission bits instead.
    // False, with errno set, when the path is too long or the file cannot be created.
    bool Open(const char* target, mode_t mode, bool keepExistingMode = false);
    // The descriptor to write to, -1 when not open.
    int Descriptor() const { return m_fd; }
    // Writes all `size` bytes; false, with errno set, on failure (the file stays open).
    bool Write(const void* data, std::size_t size);
    // Flushes, closes and renames the temporary file over the target, then flushes the folder.
    // False, with errno set, when a step before the rename failed: the temporary file is then
    // gone and the target untouched.
    bool Commit();
    // Closes and removes the temporary file; the target stays as it was.
    void Discard();

private:
    char m_target[PATH_MAX] {};
    char m_temp[PATH_MAX] {};
    std::size_t m_folderLength = 0; // of the target's folder in m_temp, 0 for the current folder
    int m_fd = -1;
};

// Writes `bytes` as the new content of `target` through CSafeFile. A new file gets `mode`, an
// existing one keeps its permission bits. The empty error code on success.
std::error_code WriteFileSafely(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                mode_t mode = 0600);

// True for a file name that CSafeFile gives its temporary files.
bool IsSafeWriteTemporary(std::string_view fileName);

// When the running process started, on the real-time clock.
timespec ProcessStartTime();

// Removes from `folder` the temporary files of writes that never finished: names of our pattern
// that are regular files of the current user, last modified before `before` (by default the
// start of this process, so that the files of a save still running in another instance stay).
// Returns the number of files removed; a folder that cannot be read gives 0.
std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder);
std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder, const timespec& before);

} // namespace platform
