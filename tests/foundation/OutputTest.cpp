/*
 * Checks where output lines go and how texts are looked up by id. An installed callback receives
 * each line with its channel; without one, lines are printed to standard output, except those for
 * the debug channel. WriteOutputId resolves its id through the string table first, so the tests
 * fill that table with AddResStrings before they write.
 */
#include "foundation/Output.h"
#include "foundation/StringTable.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

class OutputTest : public ::testing::Test {
protected:
    // The callback refers to locals of the test and is shared by the whole process, so it is
    // removed even when a test stops early.
    void TearDown() override { SetOutputCallback({}); }
};

} // namespace

TEST_F(OutputTest, InstalledCallbackReceivesChannelAndText)
{
    std::vector<std::pair<std::int32_t, CString>> lines;
    SetOutputCallback([&](std::int32_t channel, const CString& text) { lines.emplace_back(channel, text); });
    // Static storage keeps the entries valid after the test ends, as the table outlives it.
    static const SResString strings[] = {{64001, "Gespeichert: \xC3\xA4"}};
    AddResStrings(strings);

    WriteOutput(OUTPUT_PROJECT, u"loaded");
    WriteOutputId(OUTPUT_APPLICATION, 64001);
    WriteOutputId(OUTPUT_DEBUG, 0);
    WriteOutputId(OUTPUT_DEBUG, 64999); // unknown id

    // Id 0 and an unknown id both give an empty text, but the line is still delivered.
    const std::vector<std::pair<std::int32_t, CString>> expected = {
        {13, u"loaded"}, {12, u"Gespeichert: \u00e4"}, {11, u""}, {11, u""}};
    EXPECT_EQ(lines, expected);
}

TEST_F(OutputTest, WithoutCallbackLinesGoToStandardOutput)
{
    testing::internal::CaptureStdout();
    WriteOutput(OUTPUT_APPLICATION, u"Stra\u00dfe");
    WriteOutputId(OUTPUT_APPLICATION, 0);
    // The second line is the bare newline of id 0. The literal is split because the e after the
    // escape would be read as another hex digit.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Stra\xC3\x9F" "e\n\n");
}

// Debug lines (the meshing loop's count, on every STL export) never reach standard output.
TEST_F(OutputTest, WithoutCallbackDebugLinesAreDropped)
{
    testing::internal::CaptureStdout();
    WriteOutput(OUTPUT_DEBUG, u"GenTrirepMT done: 1");
    WriteOutputId(OUTPUT_DEBUG, 0);
    WriteOutput(OUTPUT_PROJECT, u"p");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "p\n");
}

TEST(StringTable, LaterEntriesReplaceEarlierOnesAndIdZeroStaysEmpty)
{
    // The entry for id 0 is there to be ignored: looking up 0 must stay empty even when a table
    // supplies a text for it.
    static const SResString first[] = {{64010, "old"}, {0, "never"}};
    static const SResString second[] = {{64010, "new"}};
    AddResStrings(first);
    AddResStrings(second);
    EXPECT_EQ(LoadResString(64010), u"new");
    EXPECT_EQ(LoadResString(0), u"");
}
