#include "exchange/step/STEPWriter.h"

#include "geometry/core/RefusedGeometry.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// "#n" of an instance number as "#%u" prints its low 32 bits, without the formatter.
std::string_view InstanceText(std::uint64_t instance, char (&buffer)[16])
{
    buffer[0] = '#';
    const auto [end, ec] = std::to_chars(buffer + 1, buffer + sizeof buffer, static_cast<std::uint32_t>(instance));
    (void)ec; // ten digits always fit
    return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

// Integer values below 2^53 whose shortest text is the integer itself in fixed notation: every
// integer there is a double, so no shorter digits read back to it, and the fixed form is chosen
// over the exponent form when it is not longer: no trailing zero, or four digits at most.
// Zeros are "0." and "-0.". Returns 0 for any other value; else the length of the text.
std::size_t FormatIntegralReal(double x, char* first)
{
    constexpr double kExact = 9007199254740992.0; // 2^53
    if (x == 0.0) {
        if (std::signbit(x)) {
            std::memcpy(first, "-0.", 3);
            return 3;
        }
        std::memcpy(first, "0.", 2);
        return 2;
    }
    if (!(x > -kExact && x < kExact))
        return 0;
    const auto n = static_cast<std::int64_t>(x);
    if (static_cast<double>(n) != x)
        return 0;
    const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    if (magnitude >= 10000 && magnitude % 10 == 0)
        return 0;
    char* p = first;
    if (n < 0)
        *p++ = '-';
    const auto [end, ec] = std::to_chars(p, first + 24, magnitude);
    (void)ec; // sixteen digits and the sign always fit
    *end = '.';
    return static_cast<std::size_t>(end + 1 - first);
}

} // namespace

std::size_t FormatStepReal(double x, SStepRealText& text)
{
    if (!std::isfinite(x))
        throw CRefusedGeometry("a number that is not finite");
    char* const first = text.chars.data();
    if (const std::size_t integral = FormatIntegralReal(x, first))
        return integral;
    // Room is left behind the shortest form for the inserted '.', '+' and '0'.
    const auto [end, ec] = std::to_chars(first, first + text.chars.size() - 4, x);
    if (ec != std::errc())
        throw std::logic_error("to_chars failed on a finite double");
    std::size_t size = static_cast<std::size_t>(end - first);
    // The exponent, if any, follows the point, if any.
    const auto* dot = static_cast<const char*>(std::memchr(first, '.', size));
    const char* from = dot ? dot : first;
    const auto* e = static_cast<const char*>(std::memchr(from, 'e', size - static_cast<std::size_t>(from - first)));
    if (dot && !e)
        return size; // the usual case: fixed notation with a fraction
    const bool point = dot != nullptr;
    const std::size_t exponent = e ? static_cast<std::size_t>(e - first) : size;
    const auto insert = [&](std::size_t at, char c) {
        std::memmove(first + at + 1, first + at, size - at);
        first[at] = c;
        ++size;
    };
    if (exponent < size) {
        first[exponent] = 'E';
        // Two exponent digits at least, as the C formats print them (1.E-07); a format, not a tolerance.
        std::size_t digits = exponent + 1;
        if (digits < size && (first[digits] == '-' || first[digits] == '+'))
            ++digits;
        else
            insert(digits++, '+');
        if (size - digits < 2)
            insert(digits, '0');
    }
    if (!point)
        insert(exponent, '.');
    return size;
}

std::string FormatStepReal(double x)
{
    SStepRealText text;
    return std::string(text.chars.data(), FormatStepReal(x, text));
}

namespace {

void AppendX2(std::string& out, std::uint32_t unit)
{
    char hex[5];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(unit & 0xFFFFu));
    out += "\\X2\\";
    out += hex;
    out += "\\X0\\";
}

// The next code point of a UTF-8 text; an invalid byte stands for itself (Windows-1252 bytes
// of an old name keep a value the reader can show).
std::uint32_t NextCodePoint(std::string_view s, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra = 0;
    std::uint32_t cp = b0;
    if (b0 >= 0xF0 && b0 < 0xF8) {
        extra = 3;
        cp = b0 & 0x07u;
    } else if (b0 >= 0xE0) {
        extra = 2;
        cp = b0 & 0x0Fu;
    } else if (b0 >= 0xC2 && b0 < 0xE0) {
        extra = 1;
        cp = b0 & 0x1Fu;
    }
    if (extra == 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return b0;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0u) != 0x80u) {
            ++i;
            return b0;
        }
        cp = (cp << 6) | (b & 0x3Fu);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

} // namespace

std::string FormatStepString(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '\'';
    for (std::size_t i = 0; i < utf8.size();) {
        const std::uint32_t cp = NextCodePoint(utf8, i);
        if (cp == '\'' || cp == '\\') {
            out += static_cast<char>(cp);
            out += static_cast<char>(cp);
        } else if (cp >= 0x20 && cp <= 0x7E) {
            out += static_cast<char>(cp);
        } else if (cp >= 0x10000) {
            const std::uint32_t v = cp - 0x10000;
            AppendX2(out, 0xD800u + (v >> 10));
            AppendX2(out, 0xDC00u + (v & 0x3FFu));
        } else {
            AppendX2(out, cp);
        }
    }
    out += '\'';
    return out;
}

void CSTEPWriter::PutBytes(const char* bytes, std::size_t size)
{
    if (size > m_buffer.size() - m_used) {
        Flush();
        if (size > m_buffer.size()) {
            m_out.append(bytes, size);
            return;
        }
    }
    std::memcpy(m_buffer.data() + m_used, bytes, size);
    m_used += size;
}

void CSTEPWriter::Flush()
{
    m_out.append(m_buffer.data(), m_used);
    m_used = 0;
}

template <class F>
void CSTEPWriter::Flushed(F&& write)
{
    try {
        write();
    } catch (...) {
        Flush(); // what was written before the failure stays written
        throw;
    }
    Flush();
}

void CSTEPWriter::PutText(std::string_view piece)
{
    if (m_column + piece.size() > kColumns) {
        PutBytes("\r\n", 2);
        m_column = 0;
    }
    PutBytes(piece.data(), piece.size());
    if (!piece.empty() && piece.back() == '\n')
        m_column = 0;
    else
        m_column += static_cast<std::uint32_t>(piece.size());
}

void CSTEPWriter::PutChar(char c)
{
    if (m_column + 1 > kColumns) {
        PutBytes("\r\n", 2);
        m_column = 0;
    }
    if (m_used == m_buffer.size())
        Flush();
    m_buffer[m_used++] = c;
    ++m_column;
}

void CSTEPWriter::WriteText(std::string_view piece)
{
    Flushed([&] { PutText(piece); });
}

void CSTEPWriter::WriteChar(char c)
{
    Flushed([&] { PutChar(c); });
}

void CSTEPWriter::WriteRecords(const std::vector<SP21Record>& records)
{
    Flushed([&] {
        for (const SP21Record& record : records)
            PutRecord(record);
    });
}

void CSTEPWriter::WriteRecord(const SP21Record& record)
{
    Flushed([&] { PutRecord(record); });
}

void CSTEPWriter::WriteTyped(const SP21Value& typed)
{
    Flushed([&] {
        PutText(typed.text);
        PutList(typed.list, true);
    });
}

void CSTEPWriter::WriteList(const std::vector<SP21Value>& values, bool commas)
{
    Flushed([&] { PutList(values, commas); });
}

void CSTEPWriter::WriteValue(const SP21Value& value)
{
    Flushed([&] { PutValue(value); });
}

void CSTEPWriter::PutRecord(const SP21Record& record)
{
    if (record.kind == P21R_INSTANCE) {
        char number[16];
        PutText(InstanceText(record.instance, number));
        PutChar('=');
        PutValue(record.value);
    } else if (record.kind == P21R_KEYWORD) {
        PutText(record.value.text);
        PutList(record.value.list, true);
    } else {
        return; // other kinds leave no trace, not even the terminator
    }
    PutText(";\r\n");
}

void CSTEPWriter::PutList(const std::vector<SP21Value>& values, bool commas)
{
    PutChar('(');
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (commas && i > 0)
            PutChar(',');
        PutValue(values[i]);
    }
    PutChar(')');
}

void CSTEPWriter::PutValue(const SP21Value& value)
{
    char number[16];
    switch (value.kind) {
    case P21V_DERIVED:
        PutChar('*');
        break;
    case P21V_REFERENCE:
        PutText(InstanceText(value.instance, number));
        break;
    case P21V_STRING:
        if (value.text.empty())
            PutText("''");
        else
            PutText(FormatStepString(value.text));
        break;
    case P21V_REAL: {
        SStepRealText text;
        PutText(std::string_view(text.chars.data(), FormatStepReal(value.real, text)));
        break;
    }
    case P21V_INTEGER: {
        const auto [end, ec] = std::to_chars(number, number + sizeof number, static_cast<int>(value.integer));
        (void)ec; // eleven characters always fit
        PutText(std::string_view(number, static_cast<std::size_t>(end - number)));
        break;
    }
    case P21V_ENUMERATION: {
        // One piece, never split, without building a text for it.
        const std::size_t size = value.text.size() + 2;
        if (m_column + size > kColumns) {
            PutBytes("\r\n", 2);
            m_column = 0;
        }
        PutBytes(".", 1);
        PutBytes(value.text.data(), value.text.size());
        PutBytes(".", 1);
        m_column += static_cast<std::uint32_t>(size);
        break;
    }
    case P21V_LIST:
        PutList(value.list, true);
        break;
    case P21V_COMPLEX:
        PutList(value.list, false);
        break;
    case P21V_TYPED:
        PutText(value.text);
        PutList(value.list, true);
        break;
    default:
        PutChar('$');
        break;
    }
}
