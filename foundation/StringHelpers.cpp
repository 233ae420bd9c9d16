/*
 * Checks and formats numbers, takes file names apart, maps extensions and language codes, and
 * assembles texts; no function keeps changing state between calls. Input that matches nothing gets
 * a fallback value, such as FILETYPE_UNKNOWN, instead of an error. Numbers are formatted in two
 * steps: FixedDigits rounds to bare digits and a point position, then DoubleToString puts zeros,
 * point and sign back.
 */
#include "foundation/StringHelpers.h"

#include "platform/CLocaleNumbers.h"

#include <algorithm>
#include <cmath>

// One pass over the characters with flags, no conversion. Leading spaces are skipped but stay in
// the text; the trailing trim remains even when the answer is false.
bool IsNumber(CString& text)
{
    text.TrimRight(u' ');
    const std::u16string& s = text.Str();
    std::size_t i = s.find_first_not_of(u' ');
    if (i == std::u16string::npos)
        return false;
    bool mantissaDigit = false;
    bool point = false;
    bool exponent = false;
    bool exponentDigit = false;
    bool signAllowed = true; // only at the start of the mantissa and right after the exponent marker
    for (; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c == u'+' || c == u'-') {
            if (!signAllowed)
                return false;
            signAllowed = false;
            continue;
        }
        signAllowed = false;
        if (c >= u'0' && c <= u'9') {
            (exponent ? exponentDigit : mantissaDigit) = true;
        } else if (c == u'.') {
            if (point || exponent)
                return false;
            point = true;
        } else if (c == u'D' || c == u'E' || c == u'd' || c == u'e') {
            // A marker needs a mantissa digit before it, so "e5" and ".e5" fail; after it one more
            // sign may come, as in "2D-5".
            if (exponent || !mantissaDigit)
                return false;
            exponent = true;
            signAllowed = true;
        } else {
            return false;
        }
    }
    // Checked at the end because "+", "." and "1e" get through the loop without being numbers.
    return mantissaDigit && (!exponent || exponentDigit);
}

CString GetFileExtension(const CString& path)
{
    const int dot = path.ReverseFind(u'.');
    return dot < 0 ? CString() : path.Mid(dot + 1);
}

CString GetFileName(const CString& path)
{
    // The larger index is the last separator of either kind, so "a\b/c" gives "c".
    const int separator = std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
    return separator < 0 ? path : path.Mid(separator + 1);
}

std::int32_t GetFileType(const CString& extension)
{
    static const struct {
        const char16_t* extension;
        std::int32_t type;
    } types[] = {
        {u"edx", FILETYPE_EDX},  {u"igs", FILETYPE_IGES},  {u"iges", FILETYPE_IGES}, {u"vda", FILETYPE_VDA},
        {u"vdafs", FILETYPE_VDA}, {u"stl", FILETYPE_STL},   {u"stp", FILETYPE_STEP},  {u"step", FILETYPE_STEP},
        {u"vdp", FILETYPE_VDP},
    };
    for (const auto& t : types)
        if (extension.CompareNoCase(t.extension) == 0)
            return t.type;
    return FILETYPE_UNKNOWN;
}

CString IntToString(std::int32_t value)
{
    return CString::Format("%d", value);
}

namespace {

// More decimals than any double has significant digits below the point.
constexpr std::int32_t kMaxDecimals = 340;

// The fixed-point digit conversion of the C library (fcvt): the digits of |value| rounded to
// `decimals` decimals without leading zeros, and the position of the decimal point in them
// (0 or negative when the value is below 1). Empty digits when the value rounds to zero.
std::string FixedDigits(double value, std::int32_t decimals, int& point)
{
    // The C formatting does the rounding: 1234.5 with 3 decimals gives "1234.500", hence the
    // digits "1234500" and point 4.
    const std::string fixed = platform::FormatC("%.*f", static_cast<int>(decimals), std::fabs(value));
    const std::size_t dot = fixed.find('.');
    const std::string whole = fixed.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? std::string() : fixed.substr(dot + 1);
    if (whole != "0") {
        point = static_cast<int>(whole.size());
        return whole + fraction;
    }
    const std::size_t firstDigit = fraction.find_first_not_of('0');
    if (firstDigit == std::string::npos) {
        point = 0;
        return {};
    }
    // Zeros right after the point are counted, not kept: 0.05 with 2 decimals gives the digits "5"
    // and point -1.
    point = -static_cast<int>(firstDigit);
    return fraction.substr(firstDigit);
}

} // namespace

CString DoubleToString(double value, std::int32_t decimals)
{
    if (std::isnan(value))
        return CString(u"nan");
    if (std::isinf(value))
        return CString(value < 0 ? u"-inf" : u"inf");
    int point = 0;
    std::string digits = FixedDigits(value, std::clamp(decimals, 0, kMaxDecimals), point);
    // Returns before the sign is added, so -0.001 with 2 decimals gives "0", not "-0".
    if (digits.empty())
        return CString(u"0");
    if (point > 0) {
        // Stops at the point position so that zeros of the whole part survive: 100 with 2 decimals
        // goes from "10000" to "100" and gets no point.
        while (digits.size() > static_cast<std::size_t>(point) && digits.back() == '0')
            digits.pop_back();
        if (digits.size() > static_cast<std::size_t>(point))
            digits.insert(static_cast<std::size_t>(point), 1, '.');
    } else {
        // Below 1 the decimals stay as converted, trailing zeros included.
        digits.insert(0, static_cast<std::size_t>(1 - point), '0');
        // For point -1 two zeros now stand in front, so "005" becomes "0.05".
        digits.insert(1, 1, '.');
    }
    if (value < 0)
        digits.insert(0, 1, '-');
    return CString(digits);
}

CString StripFirstLine(const CString& text)
{
    const int lineFeed = text.Find(u'\n');
    return lineFeed < 0 ? text : text.Mid(lineFeed + 1);
}

CString FillPattern(const CString& pattern, const CString& text)
{
    const std::u16string& p = pattern.Str();
    std::u16string out;
    out.reserve(p.size() + text.Str().size());
    bool filled = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] == u'%' && i + 1 < p.size()) {
            if (p[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            // A second "%s" falls through and is copied as it stands. The inserted text is not
            // scanned, so a "%" in it stays.
            if (p[i + 1] == u's' && !filled) {
                out += text.Str();
                filled = true;
                ++i;
                continue;
            }
        }
        out += p[i];
    }
    if (!filled) {
        if (!out.empty())
            out += u' ';
        out += text.Str();
    }
    return CString(std::move(out));
}

CString MakeUniqueName(const CString& name, const std::function<bool(const CString&)>& isUsed)
{
    if (!isUsed(name))
        return name;
    // Ends only when isUsed answers false for some candidate.
    for (std::int64_t i = 1;; ++i) {
        CString candidate = CString::Format("%s (%lld)", name, static_cast<long long>(i));
        if (!isUsed(candidate))
            return candidate;
    }
}

std::u16string MakeMultiString(const std::vector<CString>& texts)
{
    // The texts "a" and "b" become a, NUL, b, NUL, NUL.
    std::u16string buffer;
    for (const CString& t : texts) {
        buffer += t.Str();
        buffer += u'\0';
    }
    buffer += u'\0';
    return buffer;
}

const char* GetLocaleName(std::int32_t language)
{
    static constexpr const char* names[] = {"en-US", "de-DE", "tr-TR", "fr-FR", "es-ES_tradnl", "pt-PT", "zh-CN"};
    // Codes count from 1 and the table from 0; a longer table needs a wider range here.
    if (language >= 1 && language <= 7)
        return names[language - 1];
    return "!x-sys-default-locale";
}
