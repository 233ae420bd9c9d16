#pragma once
// Opening a path for reading that must name a regular file (a project, a CAD file, a curve).
//
// A plain open() of a FIFO waits for a writer that may never come, and a device node may do
// anything on open: so the path is opened without blocking, checked with fstat on the open
// descriptor (no window between a check and the open), and only a regular file is switched back
// to blocking reads and handed out. Everything else is closed again and refused.

#include <cstdint>
#include <streambuf>

namespace platform {

struct SRegularFile {
    int fd = -1;            // the open descriptor (the caller closes it), -1 when refused
    std::uint64_t size = 0; // the file's size when it was opened
    int error = 0;          // errno of the failed call; 0 when the path names no regular file
    bool notRegular = false;
};

SRegularFile OpenRegularFile(const char* path);

// A stream buffer reading an opened regular file (OpenRegularFile's descriptor, which it owns
// and closes), for readers that take a std::istream.
class CRegularFileStreamBuf : public std::streambuf {
public:
    explicit CRegularFileStreamBuf(int fd) : m_fd(fd) {}
    ~CRegularFileStreamBuf() override;
    CRegularFileStreamBuf(const CRegularFileStreamBuf&) = delete;
    CRegularFileStreamBuf& operator=(const CRegularFileStreamBuf&) = delete;

protected:
    int_type underflow() override;

private:
    int m_fd;
    char m_buffer[64 * 1024];
};

} // namespace platform
