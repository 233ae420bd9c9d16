/*
 * Formats and parses numbers under one shared "C" locale object, so a decimal point stays a point
 * whatever locale the process has set. Formatting switches the calling thread's locale for the
 * length of the call, while parsing passes the locale object directly to the library.
 */
#include "platform/CLocaleNumbers.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace platform {

locale_t CLocale()
{
    // Created once, on first use, and kept for the life of the process, because threads may be
    // using it at any time.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

namespace {

// Switches the calling thread to the C locale for its lifetime.
class ScopedCLocale {
public:
    // uselocale returns the locale it replaces, which the destructor puts back on every way out.
    ScopedCLocale() : m_previous(uselocale(CLocale())) {}
    ~ScopedCLocale() { uselocale(m_previous); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t m_previous;
};

} // namespace

int VFormatC(char* buffer, std::size_t size, const char* format, va_list args)
{
    ScopedCLocale c;
    return std::vsnprintf(buffer, size, format, args);
}

std::string VFormatC(const char* format, va_list args)
{
    char small[256];
    va_list copy;
    // The first pass uses up its argument list, so it works on a copy and leaves args for a
    // possible second pass.
    va_copy(copy, args);
    const int n = VFormatC(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return {};
    // n excludes the terminator: 255 characters fit in the 256 bytes, while 256 need the second
    // pass.
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, static_cast<std::size_t>(n));
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    VFormatC(big.data(), big.size(), format, args);
    return std::string(big.data(), static_cast<std::size_t>(n));
}

std::string FormatC(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = VFormatC(format, args);
    va_end(args);
    return s;
}

double ParseDoubleC(std::string_view text, std::size_t* end)
{
    const std::string s(text); // strtod needs a terminated buffer
    char* stop = nullptr;
    const double v = strtod_l(s.c_str(), &stop, CLocale());
    // "12abc" yields 12 and sets *end to 2; without a number stop stays at the start, giving 0.
    if (end)
        *end = static_cast<std::size_t>(stop - s.c_str());
    return v;
}

long long ParseIntegerC(std::string_view text, int base, std::size_t* end)
{
    const std::string s(text);
    char* stop = nullptr;
    // Values out of range come back as the nearest limit of long long.
    const long long v = strtoll_l(s.c_str(), &stop, base, CLocale());
    if (end)
        *end = static_cast<std::size_t>(stop - s.c_str());
    return v;
}

} // namespace platform
