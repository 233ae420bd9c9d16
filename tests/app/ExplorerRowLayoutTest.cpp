#include "app/core/ExplorerRowLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(ExplorerRowLayout, BandOverTheRightHalfAndIconsFromTheRight)
{
    // Label at x 40, row up to 141 (exclusive): W = 101, H = 20; W/2 truncates to 50.
    const SRowOverlay o = LayoutExplorerRow(SRowRect{40, 10, 30, 20}, 141, 30, 0x00C8F064, {624, 7, 988},
                                            [](std::int32_t id) { return id != 7; });
    EXPECT_EQ(o.band, (SRowRect{90, 10, 51, 20}));
    EXPECT_EQ(o.gradientFrom, 89);
    EXPECT_EQ(o.gradientTo, 142);
    EXPECT_EQ(o.bandColor, 0x00FFFFC8u); // 0x64 + 100 = 0xC8; 0xF0 and 0xC8 capped at 255
    // s = 18; the last id rightmost at 141 - 18 - 1; the missing picture takes no place.
    ASSERT_EQ(o.icons.size(), 2u);
    EXPECT_EQ(o.icons[1], (SRowOverlay::SIcon{988, SRowRect{122, 11, 18, 18}}));
    EXPECT_EQ(o.icons[0], (SRowOverlay::SIcon{624, SRowRect{103, 11, 18, 18}}));
    // No colour fades to white; a row too low for icons gets none.
    const SRowOverlay flat = LayoutExplorerRow(SRowRect{0, 0, 10, 2}, 10, 2, 0xFFFFFF, {624}, nullptr);
    EXPECT_EQ(flat.bandColor, 0x00FFFFFFu);
    EXPECT_TRUE(flat.icons.empty());
}

} // namespace
