#include "exchange/text/NumberFormat.h"
#include "platform/CLocaleNumbers.h"

#include <cmath>

namespace {

constexpr double kTwoTo31 = 2147483648.0; // integer form limit, not a tolerance

} // namespace

std::string FormatWriterNumber(double x, const SWriterNumbers& format)
{
    if (!std::isfinite(x))
        return platform::FormatC("%G", x);
    const double r = std::trunc(x >= 0.0 ? x + 0.5 : x - 0.5);
    const bool integral = format.digits == 0 && format.exactAtZeroDigits ? x == r
                                                                        : std::fabs(x - r) < format.integerTolerance;
    std::string text;
    if (integral && std::fabs(r) < kTwoTo31)
        text = platform::FormatC("%lld", static_cast<long long>(r));
    else if (format.digits != 0)
        text = platform::FormatC("%.*G", static_cast<int>(format.digits), x);
    else if (integral)
        text = platform::FormatC("%.10G", r);
    else
        text = platform::FormatC("%G", x);
    if (format.decimalPoint && text.find('.') == std::string::npos) {
        const std::size_t e = text.find('E');
        if (e == std::string::npos)
            text += '.';
        else
            text.insert(e, 1, '.');
    }
    return text;
}
