#include "exchange/text/TextLines.h"

#include "platform/LargePages.h"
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

namespace {

// A stop request is seen between blocks.
constexpr std::size_t kReadBlock = std::size_t(1) << 21;

// Block b of the file into its place: the bytes it got (short only at the file's end or on an
// error), or none once a stop is requested.
std::size_t ReadBlock(int fd, char* to, std::size_t offset, std::size_t length, const std::stop_token& stop)
{
    std::size_t done = 0;
    while (done < length && !stop.stop_requested()) {
        const ssize_t got = ::pread(fd, to + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

} // namespace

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
    // The read's copy takes the buffer's page faults inside the kernel, one per 4 KB page: on a
    // virtual machine these cost far more than the copy (a 52 MB file from the page cache took
    // about 300 ms of processor time on 4 KB pages, 20 ms on 2 MB pages).
    platform::AdviseLargePages(bytes.data.get(), size);
    // The blocks are read in order on the calling thread, the file ending where the first block
    // came short. Read side by side on two threads the copy from the page cache took a third
    // more processor time and ended no sooner: it is bound by memory, not by a core.
    std::size_t done = 0;
    for (std::size_t offset = 0; offset < size; offset += kReadBlock) {
        const std::size_t length = std::min(kReadBlock, size - offset);
        const std::size_t got = ReadBlock(fd, bytes.data.get() + offset, offset, length, stop);
        done += got;
        if (got < length)
            break;
    }
    ::close(fd);
    if (stop.stop_requested()) {
        bytes = SFileBytes();
        return false;
    }
    bytes.size = done;
    return true;
}
