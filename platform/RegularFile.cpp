/*
 * Opens a path as a blocking descriptor with its size, every failure leaving fd at -1 and nothing
 * open, and feeds such a descriptor to std::istream readers one buffer at a time.
 */
#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

SRegularFile OpenRegularFile(const char* path)
{
    SRegularFile out;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        out.error = errno;
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved before close, which may overwrite errno.
        out.error = errno;
        ::close(fd);
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.notRegular = true;
        ::close(fd);
        return out;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        out.error = errno;
        ::close(fd);
        return out;
    }
    out.fd = fd;
    out.size = static_cast<std::uint64_t>(st.st_size);
    return out;
}

CRegularFileStreamBuf::~CRegularFileStreamBuf()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

CRegularFileStreamBuf::int_type CRegularFileStreamBuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    ssize_t n = 0;
    // An interrupted read is repeated; a negative m_fd reads as an empty file.
    do
        n = m_fd >= 0 ? ::read(m_fd, m_buffer, sizeof m_buffer) : 0;
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return traits_type::eof(); // a read error ends the stream like its end
    // Only the n bytes read become readable, so a short read does not end the stream.
    setg(m_buffer, m_buffer, m_buffer + n);
    return traits_type::to_int_type(*gptr());
}

} // namespace platform
