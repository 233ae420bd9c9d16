#include "exchange/text/ReadNumber.h"
#include "platform/CLocaleNumbers.h"

#include <charconv>
#include <system_error>

double ReadNumberC(std::string_view token)
{
    const char* first = token.data();
    const char* const last = first + token.size();
    // strtod takes one plus sign; from_chars takes none, so it is stepped over unless another
    // sign follows (which strtod refuses).
    if (first != last && *first == '+' && !(last - first > 1 && (first[1] == '+' || first[1] == '-')))
        ++first;
    if (first != last && *first != '+') {
        double value = 0.0;
        const std::from_chars_result r = std::from_chars(first, last, value, std::chars_format::general);
        if (r.ec == std::errc())
            return value;
    }
    return platform::ParseDoubleC(token);
}
