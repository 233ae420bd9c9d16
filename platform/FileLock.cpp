/*
 * Takes and drops a flock through one descriptor: m_fd is set only after both open and flock
 * succeed, so a non-negative value means the lock is held.
 */
#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

CFileLock& CFileLock::operator=(CFileLock&& other) noexcept
{
    if (this != &other) {
        Release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

std::error_code CFileLock::TryLock(const std::filesystem::path& file, bool create)
{
    // An earlier lock goes first, so a failed attempt leaves the object holding nothing.
    Release();
    const int fd = ::open(file.c_str(), O_RDWR | (create ? O_CREAT : 0) | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return {errno, std::generic_category()};
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Saved before close, which may overwrite errno.
        const int error = errno == EWOULDBLOCK ? EAGAIN : errno;
        ::close(fd);
        return {error, std::generic_category()};
    }
    m_fd = fd;
    return {};
}

void CFileLock::Release()
{
    if (m_fd >= 0) {
        ::close(m_fd); // closing the last descriptor of the open file drops the lock
        m_fd = -1;
    }
}

} // namespace platform
