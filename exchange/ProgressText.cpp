/*
 * Fills the placeholders of a translated pattern in a single pass over it. Inserted arguments are
 * not scanned again, so a '%' inside a file name stays as it is.
 */
#include "exchange/ProgressText.h"

#include "foundation/StringTable.h"

#include <string>

CString ProgressText(const char* english, std::initializer_list<CString> args)
{
    const std::u16string pattern = TranslateText(CString(english)).Str();
    std::u16string out;
    out.reserve(pattern.size() + 32);
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != u'%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        if (pattern[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // The l characters are passed over, so %d and %llu take an argument alike. With another
        // letter at the end the '%' is copied as text and uses up no argument.
        std::size_t j = i + 1;
        while (j < pattern.size() && pattern[j] == u'l')
            ++j;
        if (j < pattern.size() && (pattern[j] == u's' || pattern[j] == u'd' || pattern[j] == u'u')) {
            if (next != args.end())
                out += (next++)->Str();
            i = j;
            continue;
        }
        out += pattern[i];
    }
    return CString(out);
}

CString ProgressCount(std::int64_t value)
{
    return CString(std::to_string(value));
}
