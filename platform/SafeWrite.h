#pragma once
// Replacing a file so that it is never seen half-written. The new bytes go to a temporary file in
// the target's folder (same file system, so the rename is atomic), named
//     "." + <target name, at most 200 bytes> + ".tolmir-tmp-" + <6 letters or digits>,
// created exclusively with mode 0600 and without following links. Committing flushes it to disk
// (fsync), renames it over the target and flushes the folder, so that the rename itself survives a
// power failure. Guarantee: at any moment, a crash included, the target holds either its old
// content whole or the new content whole. A failed write removes its temporary file and leaves the
// target as it was. While it lives, the temporary file carries a write lock of its open file
// (an OFD lock, which the kernel drops when the writer dies, SIGKILL included): the lock tells
// a temporary in use from one that a killed writer left behind. A commit removes the ones left
// behind for the same target name (not locked, untouched for kStaleTemporarySeconds), so that
// saves killed midway do not pile up beside the file; RemoveStaleTemporaries clears a whole
// folder at start-up.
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
// A temporary younger than this is never taken for one left behind: it may belong to a writer
// between creating it and locking it, or to another machine whose clock runs behind.
inline constexpr int kStaleTemporarySeconds = 10;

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
    // Writes all `size` bytes at `offset` (over bytes written before: a count known only at
    // the end); the file position stays. False, with errno set, on failure.
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    // Starts the bytes [offset, offset + size) on their way to the disk without waiting for
    // them: a large file's first bytes are written while the rest are made, and Commit's flush
    // waits only for the last ones. Nothing where the file system cannot (Commit flushes them
    // all the same).
    void StartWriteback(std::uint64_t offset, std::uint64_t size);
    // Flushes and renames the temporary file over the target, closes it, removes the
    // temporaries of the same target that earlier writers left behind
    // (RemoveStaleTemporariesOf), then flushes the folder. False, with errno set, when a step
    // before the rename failed: the temporary file is then gone and the target untouched.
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

// Removes the temporary files of `target` (its own name pattern in its folder) that no writer
// holds any more: regular files of the current user that carry no lock and were last modified
// kStaleTemporarySeconds or more before `now` (the real-time clock when null). Files whose lock
// cannot be asked for are kept. The number removed. Allocates nothing (a commit in the crash
// handler runs it too).
std::size_t RemoveStaleTemporariesOf(const char* target, const timespec* now = nullptr);

// When the running process started, on the real-time clock.
timespec ProcessStartTime();

// Removes from `folder` the temporary files of writes that never finished: names of our pattern
// that are regular files of the current user, carry no writer's lock and were last modified
// before `before` (by default the start of this process).
// Returns the number of files removed; a folder that cannot be read gives 0.
std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder);
std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder, const timespec& before);

} // namespace platform
