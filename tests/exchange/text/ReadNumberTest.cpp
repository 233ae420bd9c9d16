// The text readers' number reading against the C library's, bit for bit.

#include "exchange/text/ReadNumber.h"
#include "platform/CLocaleNumbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

TEST(ReadNumber, AgreesWithTheCLibraryBitForBit)
{
    const char* const tokens[] = {
        "0", "-0", "+0", "1", "+1.5", "-.5e-3", "5.", ".5", "1.E+01", "1e5", "-1.234567890123e+02",
        "0.1000000000000000055511151231257827", // the nearest double to 0.1, written out
        "9007199254740993",                     // 2^53 + 1: a halfway case
        "2.2250738585072011e-308", "4e-320",    // below the normal range
        "1e400", "-1e400", "1e-400",            // out of range: infinity and zero
        "1.5.3", "1e", "1e+", "1-2", "12e+3-4", // trailing characters end the number
        "-", "+", ".", "+-1", "-+1", "++1", "e5", "", // no number: 0
    };
    for (const char* token : tokens) {
        SCOPED_TRACE(token);
        const double expected = platform::ParseDoubleC(token);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(ReadNumberC(token)), std::bit_cast<std::uint64_t>(expected));
    }
}
