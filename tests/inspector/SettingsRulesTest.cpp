/*
 * Pins down the value rules behind the settings pages: colours to IGES numbers and back, typed
 * doubles to 32-bit integers, and the symmetry masks on offer.
 */
#include "inspector/SettingsRules.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace {

constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    // Red sits in the low byte: Rgb(255, 0, 127) is 0x7F00FF.
    return r | (g << 8) | (b << 16);
}

TEST(SettingsRules, NearestIgesColour)
{
    struct Case {
        std::uint32_t rgb;
        std::int32_t number;
        const char* why;
    };
    // The two dark reds straddle the border: 96 is 96 from black and 159 from red, while 128 is
    // 128 from black and 127 from red.
    const Case cases[] = {
        {Rgb(255, 0, 0), 2, "pure red"},
        {Rgb(96, 0, 0), 1, "black is nearer"},
        {Rgb(128, 0, 0), 2, "red is nearer"},
        {Rgb(255, 255, 255), 8, "white is 8, never the palette's duplicate 0"},
        {Rgb(250, 250, 250), 8, "near white"},
        {Rgb(255, 0, 127), 6, "the sixth colour exactly"},
        {Rgb(0, 200, 200), 7, "cyan"},
        {Rgb(0, 0, 0), 1, "black"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(NearestIgesColor(c.rgb), c.number);
        EXPECT_EQ(NearestIgesColor(IgesColorRgb(c.number)), c.number); // shown as what is stored
    }
    EXPECT_EQ(IgesColorRgb(0), Rgb(255, 255, 255)); // a stored 0 shows white
    EXPECT_EQ(IgesColorRgb(9), Rgb(0, 0, 0));
    EXPECT_EQ(IgesColorRgb(-1), Rgb(0, 0, 0));
}

TEST(SettingsRules, TypedNumbersBecomeWholeNumbers)
{
    EXPECT_EQ(TruncateToInt(12.7), 12);
    EXPECT_EQ(TruncateToInt(-12.7), -12);
    // Halves go away from zero in both directions.
    EXPECT_EQ(RoundToInt(2.5), 3);
    EXPECT_EQ(RoundToInt(-2.5), -3);
    EXPECT_EQ(RoundToInt(2.49), 2);
    // Out-of-range values stop at the limit and NaN gives 0; a plain cast of either would be
    // undefined behaviour.
    EXPECT_EQ(RoundToInt(1e20), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(TruncateToInt(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(SettingsRules, SymmetryOptionsCoverEveryQuarterMaskOnce)
{
    std::set<std::int32_t> masks;
    for (const SSymmetryOption& o : ExportSymmetryOptions())
        masks.insert(o.mask);
    // Present are the four single bits, the pairs 3, 6, 9 and 12, and the full 15. The pairs 5 and
    // 10 and the three-bit masks are not offered.
    EXPECT_EQ(masks, (std::set<std::int32_t>{1, 2, 3, 4, 6, 8, 9, 12, 15}));
    EXPECT_EQ(ExportSymmetryOptions().front().mask, 15);
    EXPECT_EQ(MassSymmetryOptions().size(), 7u);
}

} // namespace
