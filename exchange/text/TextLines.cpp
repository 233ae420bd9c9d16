#include "exchange/text/TextLines.h"

#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

bool CTextLines::Next(std::string_view& line)
{
    if (m_pos >= m_bytes.size())
        return false;
    const std::size_t start = m_pos;
    std::size_t next = m_bytes.find('\n', start);
    std::size_t end = next == std::string_view::npos ? m_bytes.size() : next;
    next = next == std::string_view::npos ? m_bytes.size() : next + 1;
    if (end > start && m_bytes[end - 1] == '\r' && next > end)
        --end;
    if (m_lineStart)
        ++m_line;
    m_lineStart = true;
    if (end - start > m_window) {
        // The rest of a long line comes as the next piece.
        end = start + m_window;
        next = end;
        m_lineStart = false;
    }
    m_pos = next;
    line = m_bytes.substr(start, end - start);
    return true;
}

bool ReadFileBytes(const std::string& path, SFileBytes& bytes, const std::stop_token& stop)
{
    bytes = SFileBytes();
    // A FIFO or a device named as a CAD file is refused before anything waits on it.
    const platform::SRegularFile file = platform::OpenRegularFile(path.c_str());
    if (file.fd < 0)
        return false;
    const int fd = file.fd;
    const std::size_t size = static_cast<std::size_t>(file.size);
    bytes.data.reset(new char[size ? size : 1]);
    constexpr std::size_t kBlock = std::size_t(1) << 21;
    std::size_t done = 0;
    while (done < size) {
        if (stop.stop_requested()) {
            ::close(fd);
            bytes = SFileBytes();
            return false;
        }
        const ssize_t got = ::read(fd, bytes.data.get() + done, std::min(kBlock, size - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.size = done;
    return true;
}
