#include "exchange/step/STEPTokenizer.h"
#include "exchange/ProgressText.h"

#include "exchange/step/STEPException.h"
#include "foundation/Progress.h"
#include "platform/Utf8.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Character classes as one table, tested by a lookup instead of a search in a text.
enum : unsigned {
    kKeyword = 1,     // letters, digits, '-', '_'
    kNumberStart = 2, // digits, '+', '-' ('.' and 'E' are taken by enumerations and keywords)
    kInteger = 4,     // digits, '+', '-'
    kReal = 8,        // digits, '.', 'E', 'e', '+', '-'
    kHex = 16,        // hex digits of escapes (upper case, as written by the standard)
};

constexpr std::array<std::uint8_t, 256> MakeClasses()
{
    std::array<std::uint8_t, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] |= kKeyword;
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] |= kKeyword;
    for (int c = '0'; c <= '9'; ++c)
        table[c] |= kKeyword | kNumberStart | kInteger | kReal | kHex;
    for (int c = 'A'; c <= 'F'; ++c)
        table[c] |= kHex;
    for (int c = 'a'; c <= 'f'; ++c)
        table[c] |= kHex;
    table['-'] |= kKeyword | kNumberStart | kInteger | kReal;
    table['_'] |= kKeyword;
    table['+'] |= kNumberStart | kInteger | kReal;
    table['.'] |= kReal;
    table['E'] |= kReal;
    table['e'] |= kReal;
    return table;
}

constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

bool Is(int c, unsigned charClass)
{
    return (kClasses[static_cast<std::uint8_t>(c)] & charClass) != 0;
}

int HexValue(int c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

} // namespace

namespace {

constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The whole of `text` as digits '.' digits, with an optional exponent, when its digits make an
// integer of at most 2^53 and its power of ten is within 10^+-22: both are exact doubles, so one
// multiplication or division rounds as the correctly rounded conversion does (the same bits as
// from_chars). False for every other text, which then takes the general conversion.
bool ParseExactDecimal(std::string_view text, double& value)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    // Leading zeros add nothing; a longer run of digits than 19 may overflow the sum, which is
    // then refused below by its count.
    std::uint64_t digits = 0;
    const char* const intStart = p;
    while (p != end && *p == '0')
        ++p;
    const char* const intSignificant = p;
    for (; p != end && IsDigit(*p); ++p)
        digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
    const auto intDigits = p - intSignificant;
    if (p == intStart || p == end || *p != '.' || intDigits > 19)
        return false;
    const char* const fracStart = ++p;
    if (intDigits == 0) // 0.000123: the zeros after the point are not significant either
        while (p != end && *p == '0')
            ++p;
    const char* const fracSignificant = p;
    for (; p != end && IsDigit(*p); ++p)
        digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
    const auto significant = intDigits + (p - fracSignificant);
    const auto scale = static_cast<int>(std::min<std::ptrdiff_t>(p - fracStart, 65));
    if (significant > 19 || scale > 64)
        return false;
    int exponent = 0;
    if (p != end && (*p == 'E' || *p == 'e')) {
        ++p;
        bool negative = false;
        if (p != end && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        const char* const expStart = p;
        for (; p != end && IsDigit(*p); ++p) {
            exponent = exponent * 10 + (*p - '0');
            if (exponent > 1000)
                return false;
        }
        if (p == expStart)
            return false;
        if (negative)
            exponent = -exponent;
    }
    if (p != end || digits > (std::uint64_t(1) << 53))
        return false;
    const int power = exponent - scale;
    if (power < -22 || power > 22)
        return false;
    const auto mantissa = static_cast<double>(digits);
    value = power >= 0 ? mantissa * kExactPowersOfTen[power] : mantissa / kExactPowersOfTen[-power];
    return true;
}

} // namespace

bool ParseP21Double(std::string_view text, double& value)
{
    // Like strtod in the C locale: one optional sign, then the longest number.
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        return false;
    double parsed = 0.0;
    // Most numbers of a file are plain decimals that convert exactly without the general code.
    if (ParseExactDecimal(text.substr(i), parsed)) {
        value = negative ? -parsed : parsed;
        return true;
    }
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), parsed,
                                              std::chars_format::general);
    if (error != std::errc() || !std::isfinite(parsed))
        return false;
    // An underflow to zero of a number with a non-zero digit is as wrong as an overflow.
    if (parsed == 0.0) {
        for (const char* p = text.data() + i; p != end && *p != 'e' && *p != 'E'; ++p)
            if (*p >= '1' && *p <= '9')
                return false;
    }
    value = negative ? -parsed : parsed;
    return true;
}

bool ParseP21Integer(std::string_view text, std::int32_t& value)
{
    // Like std::stoi: one optional sign, then the longest run of digits.
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t magnitude = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > std::int64_t(1) << 31)
            return false;
    }
    if (digits == 0)
        return false;
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<std::int32_t>::max())
        return false;
    value = static_cast<std::int32_t>(signedValue);
    return true;
}

void CSTEPTokenizer::Begin(CSTEPByteSource& source)
{
    m_source = &source;
    m_buffer.resize(kBlockSize);
    m_position = 0;
    m_count = 0;
    m_bytesRead = 0;
    m_fileLength = source.Length();
    m_progressShift = 0;
    while ((m_fileLength >> m_progressShift) > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        ++m_progressShift;
    m_haveToken = false;
    m_token = SP21Token();
    m_line = 1;
    m_column = 0;
    ReportProgress(PROGRESS_LOAD_CAD, ProgressValue(m_fileLength));
    ReportProgressText(PROGRESS_DESCRIPTION, ProgressText("(1/3) Parsing STEP file: %s.", {CString(source.Name())}));
}

const std::string& CSTEPTokenizer::FileName() const
{
    static const std::string none;
    return m_source ? m_source->Name() : none;
}

int CSTEPTokenizer::ProgressValue(std::uint64_t bytes) const
{
    const std::uint64_t scaled = bytes >> m_progressShift;
    return static_cast<int>(std::min<std::uint64_t>(scaled, std::numeric_limits<std::int32_t>::max()));
}

int CSTEPTokenizer::Refill()
{
    if (!m_source)
        return 0;
    if (m_stop.stop_requested())
        Fail(kStepStoppedText);
    m_position = 0;
    m_count = m_source->Read(m_buffer.data(), m_buffer.size());
    if (m_count == 0)
        return 0;
    m_bytesRead += m_count;
    ReportProgress(PROGRESS_SET_POS, ProgressValue(m_bytesRead));
    ReportProgressText(PROGRESS_LABEL2,
                       ProgressText("%llu/%llu bytes", {ProgressCount(static_cast<std::int64_t>(m_bytesRead)),
                                                      ProgressCount(static_cast<std::int64_t>(m_fileLength))}));
    return m_buffer[0];
}

void CSTEPTokenizer::Fail(const char* message) const
{
    throw CSTEPException(__LINE__, CSTEPException::kP21, FileName(), m_line, m_column, message);
}

void CSTEPTokenizer::ReadToken(SP21Token& token)
{
    StartToken(token, P21_KEYWORD);
    for (;;) {
        int c = TakeChar();
        while (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            c = TakeChar();
        if (c == 0) {
            // The end takes no column of its own; it stands just after the last byte, so a
            // truncated file says where it stops (input that ends before its first character
            // stays at line 0, column 0).
            --m_column;
            token.kind = P21_END;
            if (m_line > 1 || m_column > 0) {
                token.line = m_line;
                token.column = m_column + 1;
            }
            return;
        }
        token.line = m_line;
        token.column = m_column;
        if (const int kind = kSingleCharKinds[static_cast<std::uint8_t>(c)]; kind >= 0) {
            token.kind = kind;
            return;
        }
        switch (c) {
        case '#':
            token.kind = P21_REFERENCE;
            token.reference = ReadInteger();
            return;
        case '\'':
            token.kind = P21_STRING;
            ReadString(token.text);
            return;
        case '.':
            token.kind = P21_ENUMERATION;
            ReadEnumeration(token.text);
            return;
        case '/':
            if (TakeChar() != '*')
                Fail("Expected *.");
            // The comment's slot goes to the next token; the end token keeps its position.
            token.kind = P21_COMMENT;
            SkipComment();
            continue;
        default:
            break;
        }
        if (Is(c, kNumberStart)) {
            ReadNumber(c, token);
            return;
        }
        if (Is(c, kKeyword)) {
            token.kind = P21_KEYWORD;
            if (const std::string_view run = TakeRunInPlace(kKeyword, true); !run.empty()) {
                token.text.assign(run);
            } else {
                ReadRun(kKeyword, c);
                token.text = m_run;
            }
            for (char& ch : token.text)
                if (ch >= 'a' && ch <= 'z')
                    ch = static_cast<char>(ch - 'a' + 'A');
            return;
        }
        Fail("Unexpected char.");
    }
}

void CSTEPTokenizer::SkipComment()
{
    for (;;) {
        int c = TakeChar();
        if (c == 0)
            Fail("Unexpected end of file.");
        if (c != '*')
            continue;
        while (PeekChar() == '*')
            TakeChar();
        if (PeekChar() == '/') {
            TakeChar();
            return;
        }
    }
}

void CSTEPTokenizer::TakeStretch(std::string& text, std::size_t n, std::size_t limit)
{
    if (const std::size_t room = limit - text.size(); n > room) {
        // The first character beyond the longest token is taken, then the token refused.
        m_position += room + 1;
        m_column += room + 1;
        Fail("Token too long.");
    }
    text.append(reinterpret_cast<const char*>(m_buffer.data() + m_position), n);
    m_position += n;
    m_column += n;
}

void CSTEPTokenizer::ReadRun(unsigned charClass, int first)
{
    m_run.clear();
    if (first != 0)
        m_run += static_cast<char>(first);
    // Whole stretches of the buffer at a time; a run holds no line end, so only the column moves.
    for (;;) {
        if (m_position == m_count && Refill() == 0)
            return;
        const std::uint8_t* const begin = m_buffer.data() + m_position;
        const std::uint8_t* const end = m_buffer.data() + m_count;
        const std::uint8_t* p = begin;
        while (p != end && Is(*p, charClass))
            ++p;
        TakeStretch(m_run, static_cast<std::size_t>(p - begin), kMaxRun);
        if (p != end)
            return;
    }
}

std::int32_t CSTEPTokenizer::ReadInteger()
{
    std::string_view run = TakeRunInPlace(kInteger, false);
    if (run.empty()) {
        ReadRun(kInteger, 0);
        run = m_run;
    }
    if (run.empty())
        Fail("Unexpected char, expected integer.");
    std::int32_t value = 0;
    if (!ParseP21Integer(run, value))
        Fail("Invalid integer sequence.");
    return value;
}

std::string_view CSTEPTokenizer::TakeRunInPlace(unsigned charClass, bool withTaken)
{
    // The run ends before the buffer does: it is read where it lies, without a copy. The
    // character just taken (a number's first) is the one before the cursor.
    if (withTaken && m_position == 0)
        return {};
    const std::uint8_t* const begin = m_buffer.data() + m_position;
    const std::uint8_t* const end = m_buffer.data() + m_count;
    const std::uint8_t* p = begin;
    while (p != end && Is(*p, charClass))
        ++p;
    const auto n = static_cast<std::size_t>(p - begin) + (withTaken ? 1 : 0);
    if (p == end || n > kMaxRun)
        return {};
    m_position += static_cast<std::size_t>(p - begin);
    m_column += static_cast<std::size_t>(p - begin);
    return {reinterpret_cast<const char*>(begin) - (withTaken ? 1 : 0), n};
}

void CSTEPTokenizer::ReadNumber(int first, SP21Token& token)
{
    std::string_view run = TakeRunInPlace(kReal, true);
    if (run.empty()) {
        ReadRun(kReal, first);
        run = m_run;
    }
    double value = 0.0;
    if (!ParseP21Double(run, value))
        Fail("Invalid double sequence.");
    if (run.find('.') != std::string_view::npos) {
        token.kind = P21_REAL;
        token.real = value;
        return;
    }
    // An integer written as 1E3 is 1000; one that does not fit 32 bits is an error, not a
    // value the truncation would make up.
    const double truncated = std::trunc(value);
    if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0))
        Fail("Invalid integer sequence.");
    token.kind = P21_INTEGER;
    token.integer = static_cast<std::int32_t>(truncated);
}

void CSTEPTokenizer::ReadEnumeration(std::string& text)
{
    for (;;) {
        const int c = TakeChar();
        if (c == 0)
            Fail("Unexpected end of file.");
        if (c == '.')
            return;
        if (text.size() == kMaxRun)
            Fail("Token too long.");
        text += static_cast<char>(c);
    }
}

void CSTEPTokenizer::AppendToString(std::string& text, std::string_view bytes)
{
    if (bytes.size() > kMaxString - text.size())
        Fail("Token too long.");
    text += bytes;
}

void CSTEPTokenizer::ReadString(std::string& text)
{
    for (;;) {
        // Plain characters a stretch of the buffer at a time; they hold no line end.
        const std::uint8_t* const begin = m_buffer.data() + m_position;
        const std::uint8_t* const end = m_buffer.data() + m_count;
        const std::uint8_t* p = begin;
        while (p != end && *p != '\'' && *p != '\\' && *p != '\r' && *p != '\n' && *p != 0)
            ++p;
        if (p != begin)
            TakeStretch(text, static_cast<std::size_t>(p - begin), kMaxString);
        const int c = TakeChar();
        if (c == 0)
            Fail("Unexpected end of file.");
        if (c == '\'') {
            if (PeekChar() != '\'')
                return;
            TakeChar();
        } else if (c == '\r' || c == '\n') {
            continue;
        } else if (c == '\\') {
            if (ReadEscape(text))
                return;
            continue;
        }
        if (text.size() == kMaxString)
            Fail("Token too long.");
        text += static_cast<char>(c);
    }
}

// After a backslash. Only what matches an escape is taken; on a mismatch the bytes taken so far
// stay as written and the mismatching byte is left to the string loop (it may end the string).
// True when the escape took the apostrophe that ends the string.
bool CSTEPTokenizer::ReadEscape(std::string& text)
{
    std::string raw = "\\";
    const auto take = [&](int wanted) {
        if (PeekChar() != wanted)
            return false;
        raw += static_cast<char>(TakeChar());
        return true;
    };
    const auto takeHex = [&](int& digit) {
        const int c = PeekChar();
        if (c == 0 || !Is(c, kHex))
            return false;
        raw += static_cast<char>(TakeChar());
        digit = HexValue(c);
        return true;
    };

    if (PeekChar() == '\\') {
        TakeChar();
        AppendToString(text, "\\");
        return false;
    }
    if (take('S')) {
        if (take('\\')) {
            const int c = PeekChar();
            if (c >= 0x20 && c <= 0x7E) {
                TakeChar();
                // An apostrophe is written doubled here too; a single one ends the string.
                if (c == '\'' && PeekChar() != '\'') {
                    AppendToString(text, raw);
                    return true;
                }
                if (c == '\'')
                    TakeChar();
                std::string decoded;
                AppendUtf8(decoded, static_cast<std::uint32_t>(c) + 0x80);
                AppendToString(text, decoded);
                return false;
            }
        }
        AppendToString(text, raw);
        return false;
    }
    if (!take('X')) {
        AppendToString(text, raw);
        return false;
    }
    if (take('\\')) {
        int high = 0, low = 0;
        if (takeHex(high) && takeHex(low)) {
            std::string decoded;
            AppendUtf8(decoded, static_cast<std::uint32_t>(high * 16 + low));
            AppendToString(text, decoded);
            return false;
        }
        AppendToString(text, raw);
        return false;
    }
    const int width = take('2') ? 4 : take('4') ? 8 : 0;
    if (width == 0 || !take('\\')) {
        AppendToString(text, raw);
        return false;
    }
    std::string decoded;
    std::uint32_t pendingHigh = 0; // a UTF-16 high surrogate waiting for its low half
    for (;;) {
        if (raw.size() > kMaxString)
            Fail("Token too long.");
        if (take('\\')) {
            if (take('X') && take('0') && take('\\')) {
                if (pendingHigh != 0)
                    AppendUtf8(decoded, 0xFFFD);
                AppendToString(text, decoded);
                return false;
            }
            break;
        }
        std::uint32_t unit = 0;
        bool complete = true;
        for (int i = 0; i < width && complete; ++i) {
            int digit = 0;
            complete = takeHex(digit);
            unit = unit * 16 + static_cast<std::uint32_t>(digit);
        }
        if (!complete)
            break;
        if (width == 4 && unit >= 0xD800 && unit <= 0xDBFF) {
            if (pendingHigh != 0)
                AppendUtf8(decoded, 0xFFFD);
            pendingHigh = unit;
            continue;
        }
        if (width == 4 && unit >= 0xDC00 && unit <= 0xDFFF && pendingHigh != 0) {
            AppendUtf8(decoded, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
            pendingHigh = 0;
            continue;
        }
        if (pendingHigh != 0)
            AppendUtf8(decoded, 0xFFFD);
        pendingHigh = 0;
        AppendUtf8(decoded, unit);
    }
    AppendToString(text, raw);
    return false;
}
