#include "foundation/TimeFormat.h"

#include "platform/CLocaleNumbers.h"
#include "platform/InvalidArgException.h"

#include <ctime>
#include <wchar.h>

namespace {

// The buffer of the formatted text, terminator included.
constexpr std::size_t kTimeBuffer = 128;

} // namespace

CString FormatTime(std::int64_t time, const std::optional<CString>& format)
{
    if (!format)
        return {};
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local {};
    if (static_cast<std::int64_t>(t) != time || !localtime_r(&t, &local))
        AfxThrowInvalidArgException();
    const std::wstring wideFormat = format->ToWide();
    wchar_t buffer[kTimeBuffer];
    // Day and month names stay the same whatever the user's locale is.
    const std::size_t n = wcsftime_l(buffer, kTimeBuffer, wideFormat.c_str(), &local, platform::CLocale());
    return CString(std::wstring(buffer, n).c_str());
}
