#pragma once
// Prints Part 21 records (P21Value.h) as an exchange file: the record and value syntax, the
// real and string forms, and the 80-column line breaking. Every byte of an export goes through
// WriteText so the column count always matches the output.

#include "exchange/step/P21Value.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The shortest text that reads back to the same double, upper-case exponent, always with a
// decimal point (100., 1.E-07, 0.5: formats, not a tolerance). Non-finite numbers (a model may hold
// them) are refused with CRefusedGeometry: they have no Part 21 form.
std::string FormatStepReal(double x);
// The same into a buffer of the caller (no allocation); returns the length.
struct SStepRealText {
    std::array<char, 40> chars;
};
std::size_t FormatStepReal(double x, SStepRealText& text);
// A string parameter with its apostrophes: ' and \ doubled, characters outside 0x20-0x7E of
// the UTF-8 text as \X2\hhhh\X0\ (UTF-16 code units, upper-case hex).
std::string FormatStepString(std::string_view utf8);

class CSTEPWriter {
public:
    static constexpr std::uint32_t kColumns = 80;

    // Appends to `out`, which the caller writes to the file: every call has appended all it
    // wrote when it returns (or throws).
    explicit CSTEPWriter(std::string& out) : m_out(out) {}

    // One piece, never split: when it would pass column 80 a line break goes first.
    void WriteText(std::string_view piece);
    // A piece of one character other than a line end.
    void WriteChar(char c);
    void WriteRecords(const std::vector<SP21Record>& records);
    void WriteRecord(const SP21Record& record);
    void WriteTyped(const SP21Value& typed);
    void WriteList(const std::vector<SP21Value>& values, bool commas);
    void WriteValue(const SP21Value& value);

    std::uint32_t Column() const { return m_column; }

private:
    // The same into m_buffer, which Flush appends to the output: pieces cost no call into the
    // string.
    void PutText(std::string_view piece);
    void PutChar(char c);
    void PutBytes(const char* bytes, std::size_t size);
    void PutRecord(const SP21Record& record);
    void PutList(const std::vector<SP21Value>& values, bool commas);
    void PutValue(const SP21Value& value);
    void Flush();
    template <class F>
    void Flushed(F&& write);

    std::string& m_out;
    std::uint32_t m_column = 0;
    std::size_t m_used = 0;
    std::array<char, 4096> m_buffer;
};
