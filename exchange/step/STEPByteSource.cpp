/*
 * Reads bytes once, front to back, from a stdio stream or a memory view; a file that could not be
 * opened reads as empty.
 */
#include "exchange/step/STEPByteSource.h"

#include "platform/RegularFile.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

std::string FileNameOfPath(std::string_view path)
{
    const auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

CSTEPFileSource::CSTEPFileSource(const std::string& path) : m_name(FileNameOfPath(path))
{
    // Only a regular file is opened: a FIFO would keep the open waiting for a writer.
    const platform::SRegularFile file = platform::OpenRegularFile(path.c_str());
    if (file.fd < 0)
        return;
    m_file = ::fdopen(file.fd, "rb");
    // The stream owns the descriptor only once fdopen succeeds, so on failure it is closed by
    // hand.
    if (!m_file) {
        ::close(file.fd);
        return;
    }
    m_length = file.size;
}

CSTEPFileSource::~CSTEPFileSource()
{
    if (m_file)
        std::fclose(m_file);
}

std::size_t CSTEPFileSource::Read(std::uint8_t* buffer, std::size_t size)
{
    return m_file ? std::fread(buffer, 1, size, m_file) : 0;
}

std::size_t CSTEPMemorySource::Read(std::uint8_t* buffer, std::size_t size)
{
    // m_offset never passes the size, so the subtraction cannot wrap: 10 bytes read by 4 give 4,
    // 4, 2, then 0.
    const std::size_t n = std::min(size, m_bytes.size() - m_offset);
    if (n > 0)
        std::memcpy(buffer, m_bytes.data() + m_offset, n);
    m_offset += n;
    return n;
}
