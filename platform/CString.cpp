/*
 * Implements a string held as UTF-16 units, with conversions from and to UTF-8, Windows-1252 and
 * wide text. Positions and lengths count units, so a character beyond U+FFFF counts as two.
 * Conversions don't fail on bad input but put U+FFFD or '?' in its place. Extraction returns new
 * strings, while editing changes the string itself, and out-of-range positions are clamped there
 * but refused by GetAt and SetAt.
 */
#include "platform/CString.h"

#include "platform/CLocaleNumbers.h"
#include "platform/SubscriptError.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cstdarg>

namespace {

void AppendCodePoint(std::u16string& out, char32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp >= 0x10000) {
        // U+1F600 leaves 0xF600 here: the upper bits 0x3D give 0xD83D, the lower ten bits 0x200
        // give 0xDE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

char16_t FoldCase(char16_t c)
{
    // Covers ASCII and Latin-1, where the two cases lie 32 apart; other letters stay as they are.
    // 0xD7 is the multiplication sign, not a letter.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char16_t>(c + 32);
    return c;
}

char16_t UpperCase(char16_t c)
{
    // Leaves out the division sign 0xF7, and also 0xFF, whose capital U+0178 is not 32 below it.
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 32);
    return c;
}

bool IsSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

// The upper half of Windows-1252 (0x80..0x9F differ from Latin-1).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

} // namespace

CString::CString(const wchar_t* s)
{
    if (!s)
        return;
    // Each wchar_t is taken as a whole code point, which fits platforms where it is 32 bits wide.
    for (; *s; ++s)
        AppendCodePoint(m_s, static_cast<char32_t>(*s));
}

namespace {

// Decodes UTF-8 into `out` (when given); returns false when any byte sequence was not UTF-8.
// A sequence cut short (by the end or by another byte) becomes one U+FFFD and decoding goes on
// with the byte that cut it, so no text after it is lost. Overlong forms, surrogates and values
// beyond Unicode are refused too: they would smuggle in characters under another spelling.
bool DecodeUtf8(std::string_view in, std::u16string* out)
{
    bool valid = true;
    std::size_t i = 0;
    while (i < in.size()) {
        const auto b = static_cast<unsigned char>(in[i]);
        int extra = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            extra = 3;
        } else {
            // Reached by stray continuation bytes and by 0xF8 and above. With extra at 0, just
            // this one byte is consumed, and the range check below refuses the value.
            cp = 0x110000; // never valid
        }
        int taken = 0;
        while (taken < extra && i + 1 + static_cast<std::size_t>(taken) < in.size()) {
            const auto c = static_cast<unsigned char>(in[i + 1 + static_cast<std::size_t>(taken)]);
            if ((c & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (c & 0x3F);
            ++taken;
        }
        // Smallest value that needs each number of extra bytes. The bytes C0 80 decode to 0 with
        // one extra byte, below 0x80, and are refused as overlong.
        static constexpr char32_t kShortest[] = {0, 0x80, 0x800, 0x10000};
        const bool ok = taken == extra && cp >= kShortest[extra] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        valid = valid && ok;
        if (out)
            AppendCodePoint(*out, ok ? cp : 0xFFFD);
        // Advances by the bytes really taken, not by those the lead byte announced: in E2 82 41
        // the first two become one U+FFFD and 41 is decoded next as 'A'.
        i += static_cast<std::size_t>(taken) + 1;
    }
    return valid;
}

} // namespace

CString CString::FromUtf8(std::string_view in)
{
    CString r;
    // The byte count is an upper bound for the units: even four bytes give at most two.
    r.m_s.reserve(in.size());
    DecodeUtf8(in, &r.m_s);
    return r;
}

bool CString::IsValidUtf8(std::string_view bytes)
{
    return DecodeUtf8(bytes, nullptr);
}

CString CString::FromCp1252(std::string_view bytes)
{
    CString r;
    r.m_s.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // Bytes from 0xA0 up equal their Latin-1 code points, so the table is needed just for 0x80
        // to 0x9F.
        r.m_s += (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
    }
    return r;
}

std::string CString::ToCp1252() const
{
    std::string r;
    r.reserve(m_s.size());
    for (std::size_t i = 0; i < m_s.size(); ++i) {
        const char16_t c = m_s[i];
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            r += static_cast<char>(c);
            continue;
        }
        char out = '?';
        // Searches the table backwards, from character to byte. Its U+FFFD entries mark unassigned
        // bytes and must not match, so a U+FFFD in the text becomes '?'.
        for (std::size_t k = 0; k < std::size(kCp1252High); ++k)
            if (kCp1252High[k] == c && c != 0xFFFD)
                out = static_cast<char>(0x80 + k);
        // A surrogate pair is one character outside the code page.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < m_s.size() && m_s[i + 1] >= 0xDC00 && m_s[i + 1] < 0xE000)
            ++i;
        r += out;
    }
    return r;
}

namespace {

// Calls f with each code point of UTF-16 text; a lone surrogate counts as U+FFFD.
template <class F>
void ForEachCodePoint(const std::u16string& s, F&& f)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Reverses AppendCodePoint: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        f(c);
    }
}

} // namespace

std::string CString::ToUtf8() const
{
    std::string out;
    out.reserve(m_s.size());
    ForEachCodePoint(m_s, [&out](char32_t c) { AppendUtf8(out, c); });
    return out;
}

std::wstring CString::ToWide() const
{
    std::wstring out;
    out.reserve(m_s.size());
    ForEachCodePoint(m_s, [&out](char32_t c) { out += static_cast<wchar_t>(c); });
    return out;
}

char16_t CString::GetAt(int i) const
{
    if (i < 0 || i >= GetLength())
        ThrowSubscript();
    return m_s[static_cast<std::size_t>(i)];
}

void CString::SetAt(int i, char16_t ch)
{
    if (i < 0 || i >= GetLength())
        ThrowSubscript();
    m_s[static_cast<std::size_t>(i)] = ch;
}

int CString::Compare(const CString& o) const
{
    // Orders by unit value, not by any language's alphabet. Surrogates therefore sort below U+E000
    // to U+FFFF, although the characters they encode lie above.
    const int c = m_s.compare(o.m_s);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CString::CompareNoCase(const CString& o) const
{
    const std::size_t n = std::min(m_s.size(), o.m_s.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t a = FoldCase(m_s[i]);
        const char16_t b = FoldCase(o.m_s[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    // With equal beginnings the shorter string comes first: "AB" against "abc" gives -1.
    return m_s.size() == o.m_s.size() ? 0 : (m_s.size() < o.m_s.size() ? -1 : 1);
}

CString CString::Left(int count) const
{
    count = std::clamp(count, 0, GetLength());
    return CString(m_s.substr(0, static_cast<std::size_t>(count)));
}

CString CString::Right(int count) const
{
    count = std::clamp(count, 0, GetLength());
    return CString(m_s.substr(m_s.size() - static_cast<std::size_t>(count)));
}

CString CString::Mid(int first) const
{
    // The full length is more than can remain after a positive first; the other overload cuts it
    // to the rest.
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const
{
    // first must be clamped before count, so that the upper limit for count can't be negative. On
    // "abcdef", Mid(4, 10) becomes 4 and 2 and returns "ef"; a negative first becomes 0 without
    // shortening count.
    first = std::clamp(first, 0, GetLength());
    count = std::clamp(count, 0, GetLength() - first);
    return CString(m_s.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

int CString::Find(char16_t ch, int start) const
{
    if (start < 0 || start >= GetLength())
        return -1;
    const auto p = m_s.find(ch, static_cast<std::size_t>(start));
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const CString& sub, int start) const
{
    // Unlike the search for a single unit, start may equal the length, where an empty sub is still
    // found.
    if (start < 0 || start > GetLength())
        return -1;
    const auto p = m_s.find(sub.m_s, static_cast<std::size_t>(start));
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char16_t ch) const
{
    const auto p = m_s.rfind(ch);
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

int CString::Replace(char16_t from, char16_t to)
{
    int n = 0;
    for (auto& c : m_s)
        if (c == from) {
            c = to;
            ++n;
        }
    return n;
}

int CString::Replace(const CString& from, const CString& to)
{
    // An empty pattern would match at pos without ever moving it on, and the loop would not end.
    if (from.IsEmpty())
        return 0;
    int n = 0;
    std::u16string out;
    std::size_t pos = 0;
    for (;;) {
        const auto p = m_s.find(from.m_s, pos);
        if (p == std::u16string::npos)
            break;
        out.append(m_s, pos, p - pos);
        out += to.m_s;
        // Continues after the match in the old text, so inserted text is not searched again:
        // replacing "aa" by "a" in "aaa" gives "aa" and a count of 1.
        pos = p + from.m_s.size();
        ++n;
    }
    // m_s changes only now, after the last use of from and to, so either may be this very string.
    // Without a match it is left untouched.
    if (n) {
        out.append(m_s, pos, std::u16string::npos);
        m_s.swap(out);
    }
    return n;
}

int CString::Remove(char16_t ch)
{
    const auto old = m_s.size();
    m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
    return static_cast<int>(old - m_s.size());
}

int CString::Insert(int index, const CString& s)
{
    // An index past the end appends, and a negative one inserts at the front.
    index = std::clamp(index, 0, GetLength());
    m_s.insert(static_cast<std::size_t>(index), s.m_s);
    return GetLength();
}

int CString::Delete(int index, int count)
{
    // count is not reduced for the skipped positions: Delete(-2, 3) removes the first three units.
    // A count reaching past the end removes just what is there.
    if (index < 0)
        index = 0;
    if (index < GetLength() && count > 0)
        m_s.erase(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
    return GetLength();
}

CString& CString::MakeUpper()
{
    for (auto& c : m_s)
        c = UpperCase(c);
    return *this;
}

CString& CString::MakeLower()
{
    // The same mapping that CompareNoCase uses, so two strings it calls equal become identical
    // here.
    for (auto& c : m_s)
        c = FoldCase(c);
    return *this;
}

CString& CString::Trim()
{
    // Trimming the right end first leaves fewer units to move when the front is erased.
    return TrimRight().TrimLeft();
}

CString& CString::TrimLeft()
{
    std::size_t i = 0;
    while (i < m_s.size() && IsSpace(m_s[i]))
        ++i;
    // For a string of nothing but white space, i has reached the length and everything goes.
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimRight()
{
    while (!m_s.empty() && IsSpace(m_s.back()))
        m_s.pop_back();
    return *this;
}

CString& CString::Trim(char16_t ch)
{
    return TrimRight(ch).TrimLeft(ch);
}

CString& CString::TrimLeft(char16_t ch)
{
    std::size_t i = 0;
    while (i < m_s.size() && m_s[i] == ch)
        ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimRight(char16_t ch)
{
    while (!m_s.empty() && m_s.back() == ch)
        m_s.pop_back();
    return *this;
}

// Takes the arguments themselves, not a va_list. The formatted bytes are read as UTF-8, so text
// passed for %s must be UTF-8 too, and a formatting error yields an empty string.
CString CString::FormatV(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = platform::VFormatC(format, args);
    va_end(args);
    return FromUtf8(s);
}
