#pragma once
// An exclusive lock on a file (flock), held for the life of the object. The system releases it
// when the process ends, however it ends, so a lock that can be taken names a file whose holder
// has gone: that is how a program finds the files a crashed run left behind, while the files of
// a run that is still going stay its own. The descriptor is not passed to programs started later.

#include <filesystem>
#include <system_error>

namespace platform {

class CFileLock {
public:
    CFileLock() = default;
    ~CFileLock() { Release(); }
    CFileLock(CFileLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    CFileLock& operator=(CFileLock&& other) noexcept;
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    // Opens the file (with `create`, a missing one is made with mode 0600; links are not
    // followed) and takes the lock without waiting. resource_unavailable_try_again when another
    // holder has it, the open's error when the file cannot be opened; the empty code when the
    // lock is taken.
    std::error_code TryLock(const std::filesystem::path& file, bool create = true);
    void Release();
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace platform
