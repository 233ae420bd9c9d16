#include "exchange/step/STEPWriter.h"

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

} // namespace

std::size_t FormatStepReal(double x, SStepRealText& text)
{
    if (!std::isfinite(x))
        throw std::invalid_argument("a number that is not finite");
    // Room is left behind the shortest form for the inserted '.', '+' and '0'.
    char* const first = text.chars.data();
    const auto [end, ec] = std::to_chars(first, first + text.chars.size() - 4, x);
    if (ec != std::errc())
        throw std::logic_error("to_chars failed on a finite double");
    std::size_t size = static_cast<std::size_t>(end - first);
    const auto insert = [&](std::size_t at, char c) {
        std::memmove(first + at + 1, first + at, size - at);
        first[at] = c;
        ++size;
    };
    const char* e = std::find(first, first + size, 'e');
    std::size_t exponent = static_cast<std::size_t>(e - first);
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
    if (std::find(first, first + size, '.') == first + size)
        insert(exponent < size ? exponent : size, '.');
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

void CSTEPWriter::WriteText(std::string_view piece)
{
    if (m_column + piece.size() > kColumns) {
        m_out += "\r\n";
        m_column = 0;
    }
    m_out += piece;
    if (!piece.empty() && piece.back() == '\n')
        m_column = 0;
    else
        m_column += static_cast<std::uint32_t>(piece.size());
}

void CSTEPWriter::WriteRecords(const std::vector<SP21Record>& records)
{
    for (const SP21Record& record : records)
        WriteRecord(record);
}

void CSTEPWriter::WriteRecord(const SP21Record& record)
{
    if (record.kind == P21R_INSTANCE) {
        char number[16];
        WriteText(InstanceText(record.instance, number));
        WriteText("=");
        WriteValue(record.value);
    } else if (record.kind == P21R_KEYWORD) {
        WriteText(record.value.text);
        WriteList(record.value.list, true);
    } else {
        return; // other kinds leave no trace, not even the terminator
    }
    WriteText(";\r\n");
}

void CSTEPWriter::WriteTyped(const SP21Value& typed)
{
    WriteText(typed.text);
    WriteList(typed.list, true);
}

void CSTEPWriter::WriteList(const std::vector<SP21Value>& values, bool commas)
{
    WriteText("(");
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (commas && i > 0)
            WriteText(",");
        WriteValue(values[i]);
    }
    WriteText(")");
}

void CSTEPWriter::WriteValue(const SP21Value& value)
{
    char number[16];
    switch (value.kind) {
    case P21V_DERIVED:
        WriteText("*");
        break;
    case P21V_REFERENCE:
        WriteText(InstanceText(value.instance, number));
        break;
    case P21V_STRING:
        WriteText(FormatStepString(value.text));
        break;
    case P21V_REAL: {
        SStepRealText text;
        WriteText(std::string_view(text.chars.data(), FormatStepReal(value.real, text)));
        break;
    }
    case P21V_INTEGER: {
        const auto [end, ec] = std::to_chars(number, number + sizeof number, static_cast<int>(value.integer));
        (void)ec; // eleven characters always fit
        WriteText(std::string_view(number, static_cast<std::size_t>(end - number)));
        break;
    }
    case P21V_ENUMERATION: {
        // One piece, never split, without building a text for it.
        const std::size_t size = value.text.size() + 2;
        if (m_column + size > kColumns) {
            m_out += "\r\n";
            m_column = 0;
        }
        m_out += '.';
        m_out += value.text;
        m_out += '.';
        m_column += static_cast<std::uint32_t>(size);
        break;
    }
    case P21V_LIST:
        WriteList(value.list, true);
        break;
    case P21V_COMPLEX:
        WriteList(value.list, false);
        break;
    case P21V_TYPED:
        WriteTyped(value);
        break;
    default:
        WriteText("$");
        break;
    }
}
