/*
 * Checks the sheet layout record: the rectangles it derives from paper size and switches, its
 * comparison, its transfer to and from flat runs of bytes and doubles, and its rules for
 * visibility, scale and paper size. The tests start from a default record, change a few fields and
 * compare the derived result, so they also pin down the default values. No drawing is built here;
 * the record is tested alone.
 */
#include "drawing/sheet/TemplateLayout.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// The limits come in the order of SBox2D's own fields, both x values before both y values, not as
// corner points.
void ExpectBox(const SBox2D& box, double xmin, double xmax, double ymin, double ymax)
{
    constexpr double kTol = 1e-9;
    EXPECT_NEAR(box.xmin, xmin, kTol);
    EXPECT_NEAR(box.xmax, xmax, kTol);
    EXPECT_NEAR(box.ymin, ymin, kTol);
    EXPECT_NEAR(box.ymax, ymax, kTol);
}

TEST(TemplateLayout, DefaultRecordRectangles)
{
    const STemplateLayout r;
    EXPECT_EQ(r.paperId, 30859);
    // The default sheet is landscape, so paperHeight (841) runs along x and paperWidth (594) along
    // y. The frame stands 10 inside each edge.
    ExpectBox(r.GetSheetRect(), 0, 841, 0, 594);
    ExpectBox(r.GetFrameRect(), 10, 831, 10, 584);
    // The block hangs from a corner 5 inside the sheet's upper right: 841 - 5 = 836 and 594 - 5 =
    // 589. It is 51 columns of 2.54 wide and 9 rows of 4.23 high, 129.54 x 38.07.
    ExpectBox(r.GetTitleBlockRect(), 836 - 51 * 2.54, 836, 589 - 9 * 4.23, 589);
    EXPECT_NEAR(r.GetTitleBlockRect().xmin, 706.46, 1e-9);
    EXPECT_NEAR(r.GetTitleBlockRect().ymin, 550.93, 1e-9);
    // The date text is the only one filled.
    for (int i = 0; i < STemplateLayout::kTitleTextCount; ++i)
        EXPECT_EQ(r.titleTexts[i].IsEmpty(), i != STemplateLayout::kDateText) << i;
}

TEST(TemplateLayout, FrameAndTitleBlockVariants)
{
    STemplateLayout a4;
    // Row 1 is 210 x 297. In portrait the width runs along x, so the right and top frame lines lie
    // at 210 - 5 = 205 and 297 - 5 = 292. The left side, whose grid mark is not switched off here,
    // keeps a distance of 10.
    a4.SetPaperRow(1);
    a4.landscape = 0;
    a4.borderStyle = 0;
    a4.gridMarkTop = a4.gridMarkBottom = a4.gridMarkRight = 0;
    ExpectBox(a4.GetFrameRect(), 10, 205, 5, 292);

    STemplateLayout big;
    // The larger cell is 3.6 x 5.6, and the two extra field sets bring the block to 72 columns and
    // 13 rows. It grows left and down from the same corner: 259.2 x 72.8.
    big.titleCellSize = 1;
    big.titleRevisionFields = 1;
    big.titleDescriptionFields = 1;
    ExpectBox(big.GetTitleBlockRect(), 836 - 72 * 3.6, 836, 589 - 13 * 5.6, 589);

    // Negative extents: sheet box on the negative side, title block measured from 0.
    STemplateLayout neg;
    neg.paperWidth = -100;
    ExpectBox(neg.GetSheetRect(), 0, 841, -100, 0);
    // The upper edge of the sheet box is now y 0, so the block starts at 0 - 5 = -5 and reaches
    // down to -5 - 38.07 = -43.07.
    ExpectBox(neg.GetTitleBlockRect(), 836 - 51 * 2.54, 836, -5 - 9 * 4.23, -5);

    STemplateLayout off;
    off.showTitleBlock = 0;
    // A block that is switched off gives an inverted box, with each minimum above its maximum. It
    // contains no point, and adding another box to it yields that box unchanged, so callers can
    // merge it without a special case.
    const SBox2D empty = off.GetTitleBlockRect();
    EXPECT_EQ(empty.xmin, DBL_MAX);
    EXPECT_EQ(empty.xmax, -DBL_MAX);
    EXPECT_FALSE(empty.Contains(400, 300));
    SBox2D merged = empty;
    merged.Add(SBox2D{1, 2, 3, 4});
    ExpectBox(merged, 1, 2, 3, 4);
}

TEST(TemplateLayout, Equality)
{
    const STemplateLayout base;
    STemplateLayout copy = base;
    EXPECT_TRUE(copy == base);

    struct Case {
        const char* why;
        void (*edit)(STemplateLayout&);
        bool equal;
    };
    // The paper sides are compared with a tolerance that lies between 0.005 and 0.02. The reserved
    // doubles are compared exactly, as the 1e-300 case shows, but by value and not by bytes, or
    // else -0 would differ from +0.
    const Case cases[] = {
        {"paper 0.005 off is the same paper", [](STemplateLayout& r) { r.paperWidth += 0.005; }, true},
        {"paper 0.02 off differs", [](STemplateLayout& r) { r.paperHeight += 0.02; }, false},
        {"one title text", [](STemplateLayout& r) { r.titleTexts[17] = CString("D-1"); }, false},
        {"title text case", [](STemplateLayout& r) { r.titleTexts[6] = CString("X"); }, false},
        {"first switch byte", [](STemplateLayout& r) { r.reservedSwitches[0] = 0; }, false},
        {"last switch byte", [](STemplateLayout& r) { r.reservedFlags[5] = 2; }, false},
        {"last double", [](STemplateLayout& r) { r.reservedDoubles[8] = 1e-300; }, false},
        {"-0 equals +0", [](STemplateLayout& r) { r.reservedDoubles[0] = -0.0; }, true},
        {"layout type", [](STemplateLayout& r) { r.layoutType = 7; }, false},
        {"paper id", [](STemplateLayout& r) { r.paperId = 30858; }, false},
        {"orientation", [](STemplateLayout& r) { r.landscape = 0; }, false},
        {"title language", [](STemplateLayout& r) { r.titleLanguage = 7; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        STemplateLayout r = base;
        c.edit(r);
        EXPECT_EQ(r == base, c.equal);
        // Both orders are checked because the comparison must be symmetric.
        EXPECT_EQ(base == r, c.equal);
    }

    // A NaN never compares equal, not even to itself.
    STemplateLayout nan = base;
    nan.textHeight = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(nan == nan);
    nan = base;
    // The paper sides need their own NaN case because of the tolerance: a test for "further apart
    // than the tolerance" is false for NaN and would let it pass as equal.
    nan.paperWidth = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(nan == nan);
}

TEST(TemplateLayout, SwitchAndDoubleRunsRoundTrip)
{
    STemplateLayout r;
    // The switches are laid out as one run of 40 bytes and the numbers as one run of 40 doubles.
    // The index of each field is fixed, so moving a field within the record breaks these checks.
    const auto bytes = r.GetSwitchBytes();
    EXPECT_EQ(bytes[0], 1);  // reservedSwitches[0]
    EXPECT_EQ(bytes[10], 1); // showTitleBlock
    EXPECT_EQ(bytes[19], 1); // borderStyle
    EXPECT_EQ(bytes[28], 0); // titleCellSize
    EXPECT_EQ(bytes[29], 1); // passShown[0]
    const auto doubles = r.GetDoubles();
    EXPECT_EQ(doubles[0], 1.0);
    EXPECT_EQ(doubles[12], 0.7);
    EXPECT_EQ(doubles[27], 3.5);
    EXPECT_EQ(doubles[28], 4.5);
    EXPECT_EQ(doubles[39], 0.0);

    std::array<std::uint8_t, 40> b{};
    std::array<double, 40> d{};
    // Each slot gets a value of its own, so two swapped fields would show. The bytes 1..40 also
    // prove that a switch keeps its full byte and isn't reduced to 0 or 1.
    for (int i = 0; i < 40; ++i) {
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
        d[static_cast<std::size_t>(i)] = i + 0.5;
    }
    r.SetSwitchBytes(b);
    r.SetDoubles(d);
    EXPECT_EQ(r.GetSwitchBytes(), b);
    EXPECT_EQ(r.GetDoubles(), d);
    // Spot checks of single fields by index: byte 10 holds 10 + 1 = 11, byte 39 holds 40, double 0
    // holds 0.5 and double 39 holds 39.5.
    EXPECT_EQ(r.showTitleBlock, 11);
    EXPECT_EQ(r.reservedFlags[5], 40);
    EXPECT_EQ(r.productSideViewScale, 0.5);
    EXPECT_EQ(r.reservedDoubles[8], 39.5);
}

TEST(TemplateLayout, Visibility)
{
    struct Case {
        const char* why;
        // The pass counts from 0, so pass 3 is index 2; -1 is used for elements that belong to the
        // sheet and not to a pass.
        int layoutType, pass, kind;
        bool showTitle, pass3On, expect;
    };
    const Case cases[] = {
        {"title block, sheet element", 2, -1, 8, true, true, true},
        {"title block switched off", 2, -1, 8, false, true, false},
        {"pass 3 switched off", 2, 2, 8, true, false, false},
        {"pass 8 ignores the switches", 5, 7, 11, true, false, true},
        {"kind 23 never", 2, -1, 23, true, true, false},
        {"kind -1 never", 2, -1, -1, true, true, false},
        {"kind 9 never", 2, -1, 9, true, true, false},
        {"front view under layout 1", 1, 0, 14, true, true, true},
        {"front view under layout 2", 2, 0, 14, true, true, true},
        {"front view not under 0", 0, 0, 14, true, true, false},
        {"front view not under 3", 3, 0, 14, true, true, false},
        {"tool drawing under 0", 0, 0, 0, true, true, true},
        {"tool drawing not under 3", 3, 0, 0, true, true, false},
        {"product drawing under 2", 2, 0, 15, true, true, true},
        {"product drawing not under 1", 1, 0, 15, true, true, false},
        {"product drawing under 8", 8, 0, 15, true, true, true},
        {"section not under 2", 2, 0, 16, true, true, false},
        {"section under 3", 3, 0, 16, true, true, true},
        {"frame", 9, -1, 5, true, true, true},
        {"page border off by default", 2, -1, 6, true, true, false},
        {"staple markers off by default", 2, -1, 22, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The fields not set below keep their defaults, and the last two cases rely on that: kinds
        // 6 and 22 are hidden by default switches.
        STemplateLayout r;
        r.layoutType = c.layoutType;
        r.showTitleBlock = c.showTitle;
        r.passShown[2] = c.pass3On;
        EXPECT_EQ(r.IsElementShown(c.pass, c.kind), c.expect);
    }
}

TEST(TemplateLayout, ScalePerKind)
{
    STemplateLayout r;
    // Five different scales, so that a kind which reads the wrong field gives a wrong number.
    // Kinds without a scale of their own must return 1.
    r.toolCenterSectionScale = 2;
    r.productSideViewScale = 3;
    r.toolSectionScale = 4;
    r.toolFrontViewScale = 5;
    r.productSectionScale = 6;
    const std::pair<int, double> cases[] = {{0, 2}, {4, 3}, {15, 3}, {5, 1}, {9, 1}, {12, 4},
                                            {13, 5}, {14, 5}, {1, 6}, {11, 6}, {21, 6}, {22, 1}};
    for (const auto& [kind, scale] : cases)
        EXPECT_EQ(r.GetScaleForKind(kind), scale) << kind;
}

TEST(TemplateLayout, PaperRules)
{
    EXPECT_EQ(kPaperSizes.size(), 32u);
    EXPECT_EQ(FindPaperRowById(30859), 4);
    EXPECT_EQ(FindPaperRowById(1), -1);
    // The sides match in either order: row 1 is stored as 210 x 297. The match is tight, since
    // 0.001 too much already finds no row.
    EXPECT_EQ(FindPaperRowBySides(297, 210), 1);
    EXPECT_EQ(FindPaperRowBySides(266.7, 184.15), 13);
    EXPECT_EQ(FindPaperRowBySides(210, 297.001), -1);

    STemplateLayout r;
    // The sides are given as they lie on the sheet. A known size is stored in the order of its
    // table row, 297 x 420, and the swap is kept in the landscape flag.
    r.SetPaperSize(420, 297); // A3 landscape
    EXPECT_EQ(r.paperId, 30861);
    EXPECT_EQ(r.paperWidth, 297);
    EXPECT_EQ(r.paperHeight, 420);
    EXPECT_EQ(r.landscape, 1);

    // The same record is used again, so this also shows that the landscape flag from the call
    // before is cleared.
    r.SetPaperSize(500, 700); // no row: user defined, portrait
    EXPECT_EQ(r.paperId, kUserDefinedPaperId);
    EXPECT_EQ(r.paperWidth, 500);
    EXPECT_EQ(r.paperHeight, 700);
    EXPECT_EQ(r.landscape, 0);

    r.SetPaperSize(300, 300); // square: not landscape
    EXPECT_EQ(r.landscape, 0);

    r.SetPaperRow(5);
    EXPECT_EQ(r.paperId, 30858);
    EXPECT_EQ(r.paperWidth, 841);
    EXPECT_EQ(r.paperHeight, 1189);
}

} // namespace
