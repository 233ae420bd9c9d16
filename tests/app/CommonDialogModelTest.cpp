/*
 * Tests the dialog logic that works without a toolkit: button and control positions, the parsing
 * of filter strings, the choice of a file format and the completion of file names. Filter strings
 * hold pairs of label and patterns split by "|", and the parsed list is passed on to the functions
 * that pick an extension or a format. Most tests use filter strings of their own; the import test
 * loads the program's string, so it guards that resource against edits.
 */
#include "app/core/DialogLayouts.h"
#include "app/core/FileFormats.h"
#include "document/DocStrings.h"
#include "foundation/StringTable.h"
#include "foundation/StringHelpers.h"

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <algorithm>

namespace {

// The right margin of the second button equals its own bottom margin. In the 801 x 600 case that
// is 600 - (540 + 31) = 29, so x = 801 - 29 - 121 = 651. The third button gets x = 801 / 2 - 77 /
// 2 = 400 - 38 = 362. The first button, all heights and all y values stay as they were.
TEST(MessageLayout, SecondButtonAtTheRightMarginThirdInTheMiddle)
{
    const struct {
        std::int32_t w, h;
        std::array<SControlRect, 3> in;
        std::array<SControlRect, 3> expected;
    } kCases[] = {
        // 400 x 300: bottom margin 300 - (262 + 28) = 10, so button 1 ends 10 short of the edge.
        {400, 300, {{{10, 262, 75, 28}, {0, 262, 90, 28}, {0, 262, 81, 28}}},
         {{{10, 262, 75, 28}, {300, 262, 90, 28}, {160, 262, 81, 28}}}},
        // 800 x 600 with odd sizes: 801 / 2 halves are whole pixels, rounded down.
        {801, 600, {{{12, 550, 100, 30}, {5, 540, 121, 31}, {7, 555, 77, 30}}},
         {{{12, 550, 100, 30}, {651, 540, 121, 31}, {362, 555, 77, 30}}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.w);
        std::array<SControlRect, 3> buttons = c.in;
        LayoutMessageButtons(c.w, c.h, buttons);
        EXPECT_EQ(buttons, c.expected);
    }
}

// Gaps and margins are 5. At 400 x 300 the buttons stand at y = 300 - 5 - 23 = 272, which leaves
// 272 - 5 - 5 = 262 for tree and grid. The grid starts at 5 + 200 + 5 = 210 and takes the
// remaining 400 - 210 - 5 = 185. The tree keeps its width of 200, so a wider dialog widens the
// grid.
TEST(SettingsLayout, ControlsFollowTheClientSize)
{
    const SSettingsLayout small = LayoutSettingsDialog(400, 300);
    EXPECT_EQ(small.tree, (SControlRect{5, 5, 200, 262}));
    EXPECT_EQ(small.grid, (SControlRect{210, 5, 185, 262}));
    EXPECT_EQ(small.ok, (SControlRect{230, 272, 80, 23}));
    EXPECT_EQ(small.cancel, (SControlRect{315, 272, 80, 23}));
    const SSettingsLayout large = LayoutSettingsDialog(800, 600);
    EXPECT_EQ(large.grid, (SControlRect{210, 5, 585, 562}));
    EXPECT_EQ(large.cancel, (SControlRect{715, 572, 80, 23}));
}

TEST(FileFilters, DefaultExtensionComesFromTheFilterPattern)
{
    const auto filters = ParseFileFilters("IGES (*.igs)|*.igs|STEP|*.stp;*.step|All files|*.*||");
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[1].patterns, (std::vector<std::string>{"*.stp", "*.step"}));
    EXPECT_EQ(DefaultExtension(filters, 0), "igs");
    // Of several patterns the first one gives the extension.
    EXPECT_EQ(DefaultExtension(filters, 1), "stp");
    EXPECT_EQ(DefaultExtension(filters, 2), "");
    // Index 3 is past the last filter and must give an empty extension instead of reading out of
    // range.
    EXPECT_EQ(DefaultExtension(filters, 3), "");
    EXPECT_TRUE(ParseFileFilters("").empty());
}

// A known extension decides before the filter does; the filter counts when the extension is
// missing or unknown. Code 0 means that no format was found, and Use(0) leaves the list alone.
TEST(RecentFormats, ChosenFormatMovesToTheFront)
{
    const auto filters = ParseFileFilters("EDX|*.edx|IGES|*.igs|VDA-FS|*.vda|Mixed|*.igs;*.vda|"
                                          "IGES (*.igs, *.iges)|*.igs;*.iges;*.IGS;*.IGES");
    const struct {
        const char16_t* name;
        std::size_t filter;
        std::int32_t code;
        // The rows name five codes; the other five places are zero and are compared as well.
        std::array<std::int32_t, 10> after;
        const char* why;
    } kCases[] = {
        {u"part.igs", 0, 2, {2, 1, 3, 4, 7}, "by the extension"},
        {u"part.IGS", 2, 2, {2, 1, 3, 4, 7}, "case ignored"},
        {u"part.iges", 3, 2, {2, 1, 3, 4, 7}, "the long spelling of IGES, whatever the filter"},
        {u"PART.STEP", 0, 5, {1, 2, 3, 4, 7}, "STEP in capitals"},
        {u"part.dat", 1, 2, {2, 1, 3, 4, 7}, "unknown extension: the IGES filter's own format"},
        {u"part.dat", 2, 3, {3, 1, 2, 4, 7}, "not the filter's place (3 = VDA-FS here too)"},
        {u"part.dat", 3, 0, {1, 2, 3, 4, 7}, "a filter of two formats names no format"},
        {u"part.dat", 4, 2, {2, 1, 3, 4, 7}, "a filter of one format's spellings names it"},
        {u"dir.v2/part", 1, 2, {2, 1, 3, 4, 7}, "no extension: the filter"},
        {u"part.edx", 1, 1, {1, 2, 3, 4, 7}, "already first"},
        {u"part.stp", 0, 5, {1, 2, 3, 4, 7}, "not in the list: nothing changes"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // A fresh list for each case, so every row starts from the order 1, 2, 3, 4, 7.
        CRecentFormats formats;
        const std::int32_t code = CRecentFormats::FormatOfChoice(CString(c.name), filters, c.filter);
        EXPECT_EQ(code, c.code);
        formats.Use(code);
        EXPECT_EQ(formats.Codes(), c.after);
    }
    EXPECT_STREQ(FormatPattern(7), "*.vpd");
    EXPECT_STREQ(FormatPattern(5), "");
}

} // namespace

namespace {

// The import dialog's filters: "All Supported Formats" and each format's own filter show every
// usual spelling in either case (the toolkit's patterns may match case-sensitively), and a
// format's filter stands at the place of its type code.
TEST(FileFilters, ImportFilterOffersEverySpellingOfEveryFormat)
{
    const auto filters = ParseFileFilters(LoadResString(docstr::kImportFilter).ToUtf8());
    // One filter for all formats at place 0, then one for each of the codes 1 to 5.
    ASSERT_EQ(filters.size(), 6u);
    const auto matches = [](const SFileFilter& filter, const std::string& name) {
        return std::any_of(filter.patterns.begin(), filter.patterns.end(),
                           [&name](const std::string& p) { return fnmatch(p.c_str(), name.c_str(), 0) == 0; });
    };
    for (const char* name : {"a.edx", "A.EDX", "a.igs", "A.IGS", "a.iges", "A.IGES", "a.vda", "A.VDA", "a.stl",
                             "A.STL", "a.stp", "A.STP", "a.step", "A.STEP"}) {
        SCOPED_TRACE(name);
        const std::int32_t code = GetFileType(GetFileExtension(CString(name)));
        // Stops before the code is used as an index; a 0 would pick the filter for all formats.
        ASSERT_GE(code, 1);
        ASSERT_LE(code, 5);
        EXPECT_TRUE(matches(filters[0], name));
        EXPECT_TRUE(matches(filters[static_cast<std::size_t>(code)], name));
        // "part" has no extension, so the code can come from the filter alone.
        EXPECT_EQ(CRecentFormats::FormatOfChoice(CString("part"), filters, static_cast<std::size_t>(code)), code);
    }
}

// An extension already typed is kept, even one the filter does not list. The dot in "v1.2" belongs
// to a folder, so "part" still gets ".igs".
TEST(FileFilters, NameWithoutExtensionGetsTheChosenFiltersOne)
{
    const auto filters = ParseFileFilters("IGES|*.igs|STEP|*.stp;*.step|All files|*.*");
    EXPECT_EQ(CompleteFileName(u"/tmp/part", filters, 0), CString(u"/tmp/part.igs"));
    EXPECT_EQ(CompleteFileName(u"/tmp/part", filters, 1), CString(u"/tmp/part.stp"));
    EXPECT_EQ(CompleteFileName(u"/tmp/part", filters, 2), CString(u"/tmp/part"));
    EXPECT_EQ(CompleteFileName(u"/tmp/part.iges", filters, 0), CString(u"/tmp/part.iges"));
    EXPECT_EQ(CompleteFileName(u"/tmp/v1.2/part", filters, 0), CString(u"/tmp/v1.2/part.igs"));
}

} // namespace
