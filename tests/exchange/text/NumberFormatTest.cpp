/*
 * Checks how numbers are written as text and how a byte buffer is cut into lines. The number tests
 * fill an SWriterNumbers and pass it with a value to FormatWriterNumber, comparing the text with
 * fixed strings, with snprintf, and under a locale with a decimal comma. The last test drains a
 * CTextLines through Next and compares the pieces, their line numbers and the bytes consumed.
 */
#include "exchange/text/NumberFormat.h"
#include "exchange/text/TextLines.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

TEST(WriterNumbers, Forms)
{
    struct SRow {
        double x;
        std::int32_t digits;
        double tolerance;
        bool point;
        // With 0 digits this overrides the tolerance: 0.5 stays "0.5" although 1.0 would let it
        // round to an integer.
        bool exact;
        const char* text;
        const char* why;
    };
    const SRow rows[] = {
        {1.0, 0, 1.0, true, true, "1.", "an integer gets a point appended"},
        {0.5, 0, 1.0, true, true, "0.5", "STL at 0 digits: only exact integers"},
        {1e-7, 0, 1.0, true, true, "1.E-07", "the point goes before the exponent"},
        {2.0, 0, 1e-10, true, false, "2.", "VDA-FS integer"},
        {1.23456, 3, 1e-3, true, false, "1.23", "three significant digits"},
        {2.0000001, 3, 1e-3, false, false, "2", "within the tolerance of an integer, no point"},
        {-2.5, 0, 1e-10, false, false, "-2.5", "not within the tolerance"},
        {-2.5, 3, 1.0, false, false, "-3", "halves round away from zero"},
        {3e9, 0, 1e-10, true, false, "3000000000.", "beyond 2^31 no 32-bit overflow"},
        {-2147483648.0, 0, 1e-10, false, false, "-2147483648", "at -2^31 the long form"},
        {2147483647.0, 0, 1e-10, false, false, "2147483647", "below 2^31 the integer form"},
        {0.1, 20, 1e-20, false, false, "0.10000000000000000555", "20 digits"},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.why);
        SWriterNumbers f;
        f.digits = row.digits;
        f.integerTolerance = row.tolerance;
        f.decimalPoint = row.point;
        f.exactAtZeroDigits = row.exact;
        EXPECT_EQ(FormatWriterNumber(row.x, f), row.text);
    }
}

TEST(WriterNumbers, SameTextAsTheCLibrary)
{
    // The writers format without printf: the text must still be printf's "%.*G" / "%G" to the
    // character, for every kind of value and digit count, through both forms of the call.
    const double values[] = {0.1,      -0.1,     1.0 / 3.0, 123456.5, 1234567.0, 1e-5,   1.5e-4,  9.9999995e5,
                             -2.5e-300, 6.02e23, 4.9e-324,  0.5,      999999.5,  1e100,  -7.25,   314.159265358979};
    for (const std::int32_t digits : {0, 1, 3, 6, 10, 17, 40, 255}) {
        SWriterNumbers f;
        f.digits = digits;
        // Zero tolerance and no appended point switch off the writer's own forms, which would
        // differ from printf.
        f.integerTolerance = 0.0;
        f.decimalPoint = false;
        for (const double x : values) {
            char expected[400];
            // "%.0G" would mean one significant digit, whereas 0 digits here stands for plain "%G"
            // with its default of six.
            if (digits == 0)
                std::snprintf(expected, sizeof expected, "%G", x);
            else
                std::snprintf(expected, sizeof expected, "%.*G", static_cast<int>(digits), x);
            SCOPED_TRACE(expected);
            EXPECT_EQ(FormatWriterNumber(x, f), expected);
            // The call's result bounds the string, so the comparison needs no terminating null.
            char buffer[kWriterNumberRoom + 1];
            EXPECT_EQ(std::string(buffer, FormatWriterNumber(buffer, x, f)), expected);
        }
    }
}

TEST(WriterNumbers, IndependentOfTheUserLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string it returned.
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE locale";
    SWriterNumbers f;
    f.digits = 4;
    // A failed EXPECT carries on, so the process-wide locale is still restored below; an ASSERT
    // would return first.
    EXPECT_EQ(FormatWriterNumber(1.5, f), "1.5");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(TextLines, TerminatorsAndWindow)
{
    const std::string bytes = "ab\r\n\ncd\nefghij\r\nlast";
    CTextLines lines(bytes, 4);
    std::vector<std::string> got;
    std::vector<std::size_t> numbers; // the file line of each piece: a long line's pieces share it
    std::string_view line;
    EXPECT_EQ(lines.LineNumber(), 0u);
    while (lines.Next(line)) {
        got.emplace_back(line);
        numbers.push_back(lines.LineNumber());
    }
    EXPECT_EQ(got, (std::vector<std::string>{"ab", "", "cd", "efgh", "ij", "last"}));
    EXPECT_EQ(numbers, (std::vector<std::size_t>{1, 2, 3, 4, 4, 5}));
    // Terminators count as consumed: 14 characters of text and 6 of line ends make 20.
    EXPECT_EQ(lines.Consumed(), bytes.size());
}
