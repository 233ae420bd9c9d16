/*
 * Turns a double into file text, first choosing integer form or FormatG, then inserting a decimal
 * point if one is wanted and absent. The buffer overload does the work and the string overload
 * wraps it. The buffer gets no terminating null, so the returned length alone marks the end.
 */
#include "exchange/text/NumberFormat.h"
#include "platform/CLocaleNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

namespace {

constexpr double kTwoTo31 = 2147483648.0; // integer form limit, not a tolerance

// "%.*G" of a finite value: std::to_chars writes the C locale's "%.*g", the exponent mark is
// then made upper case. Never locale dependent, never allocating.
std::size_t FormatG(char* out, double x, int digits)
{
    const std::to_chars_result r = std::to_chars(out, out + kWriterNumberRoom, x, std::chars_format::general, digits);
    if (r.ec != std::errc()) { // cannot happen within the room; the C library's text then
        const std::string text = platform::FormatC("%.*G", digits, x);
        const std::size_t n = std::min(text.size(), kWriterNumberRoom);
        std::memcpy(out, text.data(), n);
        return n;
    }
    const auto n = static_cast<std::size_t>(r.ptr - out);
    for (std::size_t i = 0; i < n; ++i)
        if (out[i] == 'e')
            out[i] = 'E';
    return n;
}

} // namespace

std::size_t FormatWriterNumber(char* out, double x, const SWriterNumbers& format)
{
    // Infinity and NaN leave here, before the rounding and without a decimal point.
    if (!std::isfinite(x)) {
        const std::string text = platform::FormatC("%G", x);
        const std::size_t n = std::min(text.size(), kWriterNumberRoom);
        std::memcpy(out, text.data(), n);
        return n;
    }
    const double r = std::trunc(x >= 0.0 ? x + 0.5 : x - 0.5);
    // For 1e-9, r is 0: a tolerance of 1e-6 accepts it as 0, while the exact rule rejects it and
    // keeps 1E-09.
    const bool integral = format.digits == 0 && format.exactAtZeroDigits ? x == r
                                                                        : std::fabs(x - r) < format.integerTolerance;
    std::size_t n = 0;
    // The bound also keeps the cast in range, and the cast turns a negative zero r into plain 0.
    if (integral && std::fabs(r) < kTwoTo31)
        n = static_cast<std::size_t>(std::to_chars(out, out + kWriterNumberRoom, static_cast<long long>(r)).ptr - out);
    else if (format.digits != 0)
        n = FormatG(out, x, static_cast<int>(format.digits));
    else if (integral)
        n = FormatG(out, r, 10);
    else
        n = FormatG(out, x, 6); // "%G"
    // For "1E-07" the four bytes from 'E' move up one; without an exponent nothing moves and the
    // point is appended.
    if (format.decimalPoint && std::memchr(out, '.', n) == nullptr) {
        const char* e = static_cast<const char*>(std::memchr(out, 'E', n));
        const std::size_t at = e ? static_cast<std::size_t>(e - out) : n;
        std::memmove(out + at + 1, out + at, n - at);
        out[at] = '.';
        ++n;
    }
    return n;
}

std::string FormatWriterNumber(double x, const SWriterNumbers& format)
{
    char text[kWriterNumberRoom + 1];
    // The inner call fills text before the string constructor copies from it.
    return std::string(text, FormatWriterNumber(text, x, format));
}
