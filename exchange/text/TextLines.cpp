#include "exchange/text/TextLines.h"

#include "platform/ParallelFor.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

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

constexpr std::size_t kReadBlock = std::size_t(1) << 21;
// What reading a block from the page cache costs, roughly (copy and first touch of its pages).
constexpr std::int64_t kNanosPerReadBlock = 400'000;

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
    // The blocks are read side by side (platform::ParallelFor), each into its own place; the
    // file ends where the first block came short.
    const std::size_t blocks = (size + kReadBlock - 1) / kReadBlock;
    std::vector<std::size_t> got(blocks, 0);
    platform::ParallelFor(std::int64_t(blocks), platform::ParallelSchedule::kDynamic, platform::ParallelCost{kNanosPerReadBlock},
                          [&](std::int64_t b, int) {
                              const std::size_t offset = std::size_t(b) * kReadBlock;
                              got[std::size_t(b)] =
                                  ReadBlock(fd, bytes.data.get() + offset, offset, std::min(kReadBlock, size - offset), stop);
                          });
    ::close(fd);
    if (stop.stop_requested()) {
        bytes = SFileBytes();
        return false;
    }
    std::size_t done = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        done += got[b];
        if (got[b] < std::min(kReadBlock, size - b * kReadBlock))
            break;
    }
    bytes.size = done;
    return true;
}
