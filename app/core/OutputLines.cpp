#include "app/core/OutputLines.h"

std::size_t COutputLines::Add(const CString& text)
{
    m_lines.push_back(text);
    return m_lines.size() - 1;
}

std::string COutputLines::CopyText() const
{
    // UTF-8 keeps every character; the line break is the one of this platform's text.
    std::string text;
    for (const CString& line : m_lines) {
        text += line.ToUtf8();
        text += '\n';
    }
    return text;
}
