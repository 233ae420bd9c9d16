#pragma once
// What the file dialog remembers: the exchange formats used last (most recent first), and how
// it reads its filter text ("Name|*.ext|Name 2|*.a;*.b", the toolkit's form).

#include "platform/CString.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct SFileFilter {
    std::string name;
    std::vector<std::string> patterns; // "*.igs"
};

// The filters of a filter text; a trailing "|" or "||" ends it.
std::vector<SFileFilter> ParseFileFilters(const std::string& text);

// The text after the last "." of the filter's first pattern; empty for "*.*", "*" or an index
// outside the list.
std::string DefaultExtension(std::span<const SFileFilter> filters, std::size_t index);

// The file pattern of a format code: 1 "*.edx", 2 "*.igs", 3 "*.vda", 4 "*.stl", 7 "*.vpd";
// empty for any other code.
const char* FormatPattern(std::int32_t code);

class CRecentFormats {
public:
    static constexpr std::size_t kCount = 10;

    // The format of a chosen file: its extension's code, else the code of the chosen filter
    // when all its patterns name one format, else 0.
    static std::int32_t FormatOfChoice(const CString& fileName, std::span<const SFileFilter> filters,
                                       std::size_t filterIndex);

    // A code found at a place after the first moves to the front; the others keep their order.
    // A code that is not in the list (0 among them) changes nothing.
    void Use(std::int32_t code);

    const std::array<std::int32_t, kCount>& Codes() const { return m_codes; }

private:
    std::array<std::int32_t, kCount> m_codes{1, 2, 3, 4, 7, 0, 0, 0, 0, 0};
};

// The process's list, shared by every file dialog. UI thread.
CRecentFormats& RecentFormats();

// The chosen name with the default extension of the chosen filter added when it has none.
CString CompleteFileName(const CString& fileName, std::span<const SFileFilter> filters, std::size_t filterIndex);
