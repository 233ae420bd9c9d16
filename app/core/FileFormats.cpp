/*
 * Reads filter texts into name and pattern lists, and uses those lists both to find the format
 * code of a chosen file and to complete a name typed without an extension. Both uses take the
 * extension from a pattern through one helper, which gives an empty text for wildcards. The recent
 * formats are a fixed array reordered in place, held in one object for the whole process.
 */
#include "app/core/FileFormats.h"

#include "foundation/StringHelpers.h"

#include <algorithm>

namespace {

// Empty parts are kept, so "a||b" gives three parts and an empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const std::string::size_type at = text.find(separator, start);
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

std::string ExtensionOfPattern(const std::string& pattern)
{
    const std::string::size_type dot = pattern.rfind('.');
    if (dot == std::string::npos)
        return {};
    const std::string extension = pattern.substr(dot + 1);
    // A wildcard after the dot names no extension, so "*.*" and "*.st?" both give an empty text.
    return extension.find_first_of("*?") == std::string::npos ? extension : std::string();
}

} // namespace

std::vector<SFileFilter> ParseFileFilters(const std::string& text)
{
    std::vector<std::string> parts = Split(text, '|');
    while (!parts.empty() && parts.back().empty())
        parts.pop_back();
    std::vector<SFileFilter> filters;
    // Name and patterns come in pairs, so a last name without patterns is dropped. Testing i + 1
    // rather than size() - 1 keeps the unsigned bound from wrapping on an empty list.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        filters.push_back({parts[i], Split(parts[i + 1], ';')});
    return filters;
}

std::string DefaultExtension(std::span<const SFileFilter> filters, std::size_t index)
{
    if (index >= filters.size() || filters[index].patterns.empty())
        return {};
    return ExtensionOfPattern(filters[index].patterns.front());
}

const char* FormatPattern(std::int32_t code)
{
    switch (code) {
    case 1:
        return "*.edx";
    case 2:
        return "*.igs";
    case 3:
        return "*.vda";
    case 4:
        return "*.stl";
    case 7:
        return "*.vpd";
    default:
        return "";
    }
}

std::int32_t CRecentFormats::FormatOfChoice(const CString& fileName, std::span<const SFileFilter> filters,
                                            std::size_t filterIndex)
{
    const std::string name = fileName.ToUtf8();
    const std::string::size_type slash = name.rfind('/');
    const std::string::size_type dot = name.rfind('.');
    // The dot must follow the last slash, otherwise a folder such as "/a.b/part" would lend the
    // file its extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        if (const std::int32_t code = GetFileType(CString(name.substr(dot + 1))))
            return code;
    // The filter's own format, never its place in the list: the one all its patterns name
    // (a format's filter lists each of its spellings).
    if (filterIndex >= filters.size() || filters[filterIndex].patterns.empty())
        return 0;
    // 0 means no pattern has been read yet. One unknown or differing pattern makes the whole
    // filter ambiguous and ends with 0.
    std::int32_t code = 0;
    for (const std::string& pattern : filters[filterIndex].patterns) {
        const std::int32_t own = GetFileType(CString(ExtensionOfPattern(pattern)));
        if (own == 0 || (code != 0 && own != code))
            return 0;
        code = own;
    }
    return code;
}

void CRecentFormats::Use(std::int32_t code)
{
    // The free places of the array hold 0, so without this test a 0 would be found there and moved
    // to the front.
    if (code == 0)
        return;
    const auto it = std::find(m_codes.begin(), m_codes.end(), code);
    // Rotating shifts only the codes before the found one: using 3 turns 1, 2, 3, 4, 7 into 3, 1,
    // 2, 4, 7.
    if (it != m_codes.end())
        std::rotate(m_codes.begin(), it, it + 1);
}

CRecentFormats& RecentFormats()
{
    static CRecentFormats formats;
    return formats;
}

CString CompleteFileName(const CString& fileName, std::span<const SFileFilter> filters, std::size_t filterIndex)
{
    const std::string name = fileName.ToUtf8();
    const std::string::size_type slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string extension = DefaultExtension(filters, filterIndex);
    // Any dot in the last path part counts as an extension, so "part.v2" stays as it is, as does a
    // path ending in a slash.
    if (base.empty() || base.find('.') != std::string::npos || extension.empty())
        return fileName;
    return CString(name + "." + extension);
}
