#pragma once
// The one number format of the CAD writers (STL text, VDA-FS): how many significant digits,
// when a value is written as an integer, and whether every number carries a decimal point.
//
// A value x is rounded half away from zero to r (in 64 bits). When x counts as an integer (see
// SWriterNumbers) and |r| < 2^31, the text is r in integer form; otherwise x with "%.*G" and the
// digits, or "%G" with 0 digits ("%.10G" for an integer at or beyond 2^31, so no digit of it is
// lost). With the decimal-point flag a text without '.' gets one: before the 'E' of an exponent
// (so "1E-07" becomes "1.E-07"), else at the end ("1."). Formatting never
// depends on the user's locale.

#include <cstddef>
#include <cstdint>
#include <string>

// The writers' default integer tolerance: |x - r| below it writes r (a file format value).
inline constexpr double kFormatIntegerTolerance = 1e-6;

struct SWriterNumbers {
    std::int32_t digits = 0;         // significant digits; 0: the shortest "%G" form
    double integerTolerance = kFormatIntegerTolerance;
    bool decimalPoint = true;
    bool exactAtZeroDigits = false;  // with 0 digits only x == r writes r (the STL writer's rule)
};

// 10^n as a double, n >= 0, by repeated multiplication (as the writers' tables compute it).
constexpr double TenTo(int n)
{
    double v = 1.0;
    for (int i = 0; i < n; ++i)
        v *= 10.0;
    return v;
}

// The integer tolerance of precision 0 for EDX and IGES, and for VDA-FS (format tables).
inline constexpr double kFormatIntegerToleranceEdxIges = 1e-8; // the export table's value
inline constexpr double kFormatIntegerToleranceVda = 1e-10;    // the export table's value

std::string FormatWriterNumber(double x, const SWriterNumbers& format);
// The same text written to `out`, which has room for kWriterNumberRoom + 1 characters (the
// decimal point may come on top); answers its length. For writers that format millions of
// numbers: nothing is allocated.
inline constexpr std::size_t kWriterNumberRoom = 320; // 255 digits, sign, point and exponent
std::size_t FormatWriterNumber(char* out, double x, const SWriterNumbers& format);
