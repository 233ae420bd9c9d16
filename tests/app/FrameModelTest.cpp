/*
 * Tests the main window's rules on plain values: the stored look, the size presets, the output
 * text and the stored window placement. A placement passes through three steps: parsing the stored
 * text, checking that enough of the window can be reached, and fitting it into a work area. Each
 * step is tested by itself with made-up displays, so no real screen is needed.
 */
#include "app/core/ApplicationLook.h"
#include "app/core/MainFrameLayout.h"
#include "app/core/OutputLines.h"
#include "app/core/WindowPlacement.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FrameModel, StoredLooksOutsideTheMenuBecomeTheDefault)
{
    // 20599 and 20611 lie just outside the valid range 20600 to 20610.
    for (std::int32_t look : {0, 20599, 20611, -20605})
        EXPECT_EQ(NormalizeApplicationLook(look), 20605) << look;
    for (std::int32_t look = 20600; look <= 20610; ++look) {
        EXPECT_EQ(NormalizeApplicationLook(look), look);
        EXPECT_EQ(GetApplicationLook(look).command, look);
    }
}

TEST(FrameModel, SizePresetsGiveTheSizesTheirLabelsSay)
{
    const std::vector<std::pair<std::int32_t, std::pair<int, int>>> expected = {
        {2921, {1024, 768}}, {2922, {1366, 768}}, {2923, {1920, 1080}}, {2924, {2560, 1440}}};
    // Stops on a different count, since the loop indexes both lists.
    ASSERT_EQ(WindowSizePresets().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(WindowSizePresets()[i].command, expected[i].first);
        EXPECT_EQ(WindowSizePresets()[i].width, expected[i].second.first);
        EXPECT_EQ(WindowSizePresets()[i].height, expected[i].second.second);
    }
}

TEST(FrameModel, OutputLinesCopyAllInOrder)
{
    COutputLines lines;
    EXPECT_EQ(lines.CopyText(), "");
    EXPECT_EQ(lines.Add(u"Stra\u00dfe"), 0u);
    EXPECT_EQ(lines.Add(u"\u4e2d"), 1u);
    // The literal is split before "e" because a hex escape takes in every hex digit that follows.
    // Each line, the last one too, ends with a newline.
    EXPECT_EQ(lines.CopyText(), "Stra\xC3\x9F" "e\n\xE4\xB8\xAD\n");
    lines.Clear();
    EXPECT_EQ(lines.Count(), 0u);
}

TEST(FrameModel, StoredPlacementIsUsedOnlyWhenItIsSoundAndReachable)
{
    EXPECT_FALSE(ParseWindowPlacement(""));
    EXPECT_FALSE(ParseWindowPlacement("10 10 800"));
    // The fifth number is the maximized flag, so 2 is refused. The lines below try a width that is
    // too small, trailing text and a number that does not fit in 32 bits.
    EXPECT_FALSE(ParseWindowPlacement("10 10 800 600 2"));
    EXPECT_FALSE(ParseWindowPlacement("10 10 80 600 0"));
    EXPECT_FALSE(ParseWindowPlacement("10 10 800 600 0 x"));
    EXPECT_FALSE(ParseWindowPlacement("10 10 99999999999 600 0"));
    // Writing and reading back must keep a negative x, which a window partly off the left edge
    // has.
    const auto placement = ParseWindowPlacement(FormatWindowPlacement({{-5, 20, 800, 600}, true}));
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->rect.x, -5);
    EXPECT_EQ(placement->rect.height, 600);
    EXPECT_TRUE(placement->maximized);

    const SWindowRect displays[] = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    EXPECT_TRUE(IsPlacementReachable({100, 100, 800, 600}, displays));
    EXPECT_TRUE(IsPlacementReachable({2500, 900, 800, 600}, displays)); // on the second display
    EXPECT_FALSE(IsPlacementReachable({3300, 100, 800, 600}, displays)); // right of both
    EXPECT_FALSE(IsPlacementReachable({100, -500, 800, 400}, displays)); // title bar above
    // The right edge is at -760 + 800 = 40.
    EXPECT_FALSE(IsPlacementReachable({-760, 100, 800, 600}, displays)); // only 40 pixels show
}

TEST(FrameModel, RestoredWindowIsMovedAndShrunkOntoTheWorkAreaThatHoldsMostOfIt)
{
    // Work areas: the displays less a 40-pixel panel at the bottom of the first.
    const SWindowRect areas[] = {{0, 0, 1920, 1040}, {1920, 0, 1280, 1024}};
    const auto fit = [&areas](SWindowRect r) { return FitPlacementOnDisplay(r, areas); };
    const auto same = [](const SWindowRect& a, const SWindowRect& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    };
    EXPECT_TRUE(same(fit({100, 100, 800, 600}), {100, 100, 800, 600}));     // fits: unchanged
    // The bottom edge must not pass 1040, so y becomes 1040 - 600 = 440.
    EXPECT_TRUE(same(fit({100, 700, 800, 600}), {100, 440, 800, 600}));     // below the edge: moved up
    // 220 columns lie on the first area and 580 on the second, so x moves right to 1920.
    EXPECT_TRUE(same(fit({1700, 100, 800, 600}), {1920, 100, 800, 600}));   // mostly on the second
    // Here 420 columns lie on the first area and 380 on the second, so x becomes 1920 - 800 =
    // 1120.
    EXPECT_TRUE(same(fit({1500, 100, 800, 600}), {1120, 100, 800, 600}));   // mostly on the first
    EXPECT_TRUE(same(fit({2000, 900, 800, 600}), {2000, 424, 800, 600}));   // on the second
    EXPECT_TRUE(same(fit({-50, -20, 2400, 1400}), {0, 0, 1920, 1040}));     // larger: shrunk to it
    // Without any work area the rectangle comes back unchanged.
    EXPECT_TRUE(same(FitPlacementOnDisplay({5, 5, 300, 200}, {}), {5, 5, 300, 200}));
}

} // namespace
