#pragma once
// The lines of one output tab. The list control shows them virtually, so a long run with many
// lines costs no widget per line.

#include "platform/CString.h"

#include <cstddef>
#include <string>
#include <vector>

class COutputLines {
public:
    // Appends a line; returns its index (always the last).
    std::size_t Add(const CString& text);
    void Clear() { m_lines.clear(); }
    std::size_t Count() const { return m_lines.size(); }
    const CString& Line(std::size_t index) const { return m_lines[index]; }

    // All lines in order, each followed by a line break, as UTF-8: the text "Copy" puts on the
    // clipboard (empty for no lines).
    std::string CopyText() const;

private:
    std::vector<CString> m_lines;
};
