#pragma once
// Lines of a text file held in memory, as the STL and VDA-FS readers scan them: a line ends at
// LF, and a CR right before the LF belongs to the terminator (files written on Windows); a last
// line without terminator still counts. Columns are bytes. A line longer than the reader's
// window comes in pieces of that many bytes, as a fixed line buffer would read it.

#include <cstddef>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// The line buffer of the STL and VDA-FS readers: 180 characters, one of them the terminator.
inline constexpr std::size_t kTextLineWindow = 179;
// The longest keyword those readers take (a longer one is an error).
inline constexpr std::size_t kTextMaxKeyword = 70;

class CTextLines {
public:
    CTextLines(std::string_view bytes, std::size_t window) : m_bytes(bytes), m_window(window ? window : 1) {}

    // The next line or piece without its terminator; false at the end of the bytes.
    bool Next(std::string_view& line);
    // Bytes consumed so far, terminators included.
    std::size_t Consumed() const { return m_pos; }
    std::size_t Size() const { return m_bytes.size(); }
    // The 1-based number of the file line the last piece came from (0 before the first).
    std::size_t LineNumber() const { return m_line; }

private:
    std::string_view m_bytes;
    std::size_t m_window;
    std::size_t m_pos = 0;
    std::size_t m_line = 0;
    bool m_lineStart = true; // the next piece begins a line
};

// A whole file in memory. The buffer is not cleared before the read: its pages are first
// touched by the read itself, in blocks of 2 MiB read in order on the calling thread, so a
// stop request is seen between blocks. The buffer asks for large pages (advice only).
struct SFileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view View() const { return {data.get(), size}; }
};

// False when the file cannot be opened or read, or when `stop` is requested between two
// blocks (a large file read from disk takes seconds).
bool ReadFileBytes(const std::string& path, SFileBytes& bytes, const std::stop_token& stop = {});
