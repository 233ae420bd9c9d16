/*
 * Checks the formulas that turn a section's area, ratio and radii into width, height and corner
 * radii, and ComputeDimensions, which goes from given sizes to area and ratio. Expected values
 * come from closed formulas or from sending a result back through the opposite function. The type
 * word picks the shape: 1 round, 2 square, 3 lens, 4 flat square, 5 rectangle, 6 rhomb, 8 oval,
 * with 0x10 added for round edges.
 */
#include "rolling/SectionSizing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Share of the sharp-cornered square left after rounding its corners: an edge of 10 gives
// 0.9816825 x 100 = 98.16825, as the square tests expect.
constexpr double kFill = 0.9816825;

SCSData Record(std::uint32_t type, double area, double ratio)
{
    SCSData data{};
    data.type = type;
    data.area = data.target_area = area;
    data.ratio = ratio;
    return data;
}

TEST(SectionSizing, ExplicitSideRadiusSizesTheSquare)
{
    SCSData square = Record(2, 0.0, 1.001);
    EXPECT_DOUBLE_EQ(AreaFromEdge(square, 10.0, kFill, false), 98.16825);
    square.side_radius = 2.0;
    EXPECT_DOUBLE_EQ(AreaFromEdge(square, 10.0, kFill, false), 98.16825) << "radius not set";
    // With the flag set the corners take radius 2.0 instead of the fill radius: 100 - (4 - pi) x
    // 2^2 = 96.566. The width across the corners is then 14.142 - 0.828 x 2 = 12.485.
    square.side_radius_set = 1;
    EXPECT_DOUBLE_EQ(AreaFromEdge(square, 10.0, kFill, false), 96.56637061435917);
    EXPECT_NEAR(WidthFromArea(square, 96.56637061435917, kFill, false),
                10.0 * section::kSqrt2 - section::kTwoSqrt2Minus2 * 2.0, 1e-12);
}

TEST(SectionSizing, DefaultSizesDescribeTheShape)
{
    const double A = 800.0;
    {
        SCOPED_TRACE("lens: height H, width rho H; the arc radius is the top radius");
        const SCSData lens = Record(3, A, 1.5);
        const double H = HeightFor(lens, kFill);
        EXPECT_NEAR(LensArea(H, 1.5 * H, 0.0), A, 1e-9 * A);
        // An arc over a chord of 1.5 H that rises by H / 2 has the radius (1.5^2 + 1) H / 4 =
        // 0.8125 H.
        EXPECT_NEAR(TopRadiusFor(lens, kFill), (1.5 * 1.5 + 1.0) * H / 4.0, 1e-12 * A);
    }
    {
        SCOPED_TRACE("oval: the large and the small arc of the four-arc oval");
        const SCSData oval = Record(8, A, 2.0);
        const double H = HeightFor(oval, kFill);
        // Half axes of an oval 2 H wide and H high: the large arc becomes 1.5 H, the small one H /
        // 4.
        const double c = H, b = H / 2.0;
        EXPECT_NEAR(OvalArea(2.0 * H, H), A, 1e-9 * A);
        EXPECT_NEAR(TopRadiusFor(oval, kFill), c * (c + b) / (2.0 * b), 1e-9);
        EXPECT_NEAR(SideRadiusFor(oval, kFill), b * b / c, 1e-9);
    }
    {
        SCOPED_TRACE("rectangle: rho H by H with corners of the fill radius over rho");
        const SCSData rect = Record(5, A, 1.5);
        const double H = HeightFor(rect, kFill);
        const double r = DiagonalRadiusFor(rect, kFill);
        EXPECT_NEAR(r, FillCornerRadius(A, kFill) / 1.5, 1e-12);
        EXPECT_NEAR(1.5 * H * H - section::kCornerLoss * r * r, A, 1e-9 * A);
        EXPECT_EQ(TopRadiusFor(rect, kFill), 0.0);
    }
    {
        SCOPED_TRACE("round: its radius");
        EXPECT_NEAR(TopRadiusFor(Record(1, std::numbers::pi * 25.0, 1.0), kFill), 5.0, 1e-12);
    }
    {
        SCOPED_TRACE("square with round edges: the fit at the width of its area");
        const SCSData square = Record(0x12, A, 1.0);
        // The edge radii are fitted to the width, so it is solved from the area first. Top and
        // side share one fit, the diagonal has its own.
        const double e = WidthFromArea(square, A, kFill, true);
        EXPECT_DOUBLE_EQ(TopRadiusFor(square, kFill), section::RoundEdgeCornerRadius(e));
        EXPECT_DOUBLE_EQ(SideRadiusFor(square, kFill), section::RoundEdgeCornerRadius(e));
        EXPECT_DOUBLE_EQ(DiagonalRadiusFor(square, kFill), section::RoundEdgeSideRadius(e));
        EXPECT_EQ(DiagonalRadiusFor(Record(2, A, 1.0), kFill), 0.0);
        EXPECT_DOUBLE_EQ(TopRadiusFor(Record(2, A, 1.0), kFill), FillCornerRadius(A, kFill));
    }
    {
        SCOPED_TRACE("rhomb: the ratio is passed where the height solver takes an area");
        const SCSData rhomb = Record(6, A, 1.6);
        EXPECT_DOUBLE_EQ(HeightFor(rhomb, kFill), std::sqrt(A / RhombHeightFromWidth(rhomb, 1.6, kFill, 1.0)));
    }
}

TEST(SectionSizing, LensSideRadiusLimits)
{
    // Height 100: at least 2; 1000: 0.5 percent of it; 6: no more than a quarter of it.
    for (const auto& [height, radius] : {std::pair{100.0, 2.0}, {1000.0, 5.0}, {6.0, 1.5}, {10000.0, 15.0}}) {
        SCOPED_TRACE(height);
        // At a fixed ratio the area grows with the square of the height, so the unit lens times
        // height^2 yields the wanted height. At 10000 the 0.5 percent would be 50, yet 15 is
        // expected: the radius has an upper limit too.
        const SCSData lens = Record(3, height * height * LensArea(1.0, 1.5, 0.0), 1.5);
        ASSERT_NEAR(HeightFor(lens, kFill), height, 1e-9 * height);
        EXPECT_NEAR(SideRadiusFor(lens, kFill), radius, 1e-9 * radius);
    }
}

TEST(SectionDimensions, RoundAndSquare)
{
    const SCSData round = Record(1, 0.0, 1.0);
    // Zero stands for a size not given. After the fill share come edge or diameter, width and
    // height, so 12.0 is a diameter and the area pi x 6^2.
    const SectionDimensions fromDiameter = ComputeDimensions(round, 0.0, kFill, 12.0, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(fromDiameter.area, std::numbers::pi * 36.0);
    EXPECT_EQ(fromDiameter.ratio, 1.0);
    const SectionDimensions nothing = ComputeDimensions(round, 0.0, kFill, 0.0, 0.0, 0.0);
    EXPECT_EQ(nothing.area, 0.0);
    EXPECT_EQ(nothing.ratio, 1.0);
    const SectionDimensions fromArea = ComputeDimensions(round, 300.0, kFill, 0.0, 0.0, 0.0);
    EXPECT_EQ(fromArea.area, 300.0);
    EXPECT_EQ(fromArea.ratio, 1.0);
    // A width without area or height selects no mode.
    EXPECT_EQ(ComputeDimensions(Record(5, 0.0, 1.5), 0.0, kFill, 0.0, 20.0, 0.0).area, 0.0);

    EXPECT_DOUBLE_EQ(ComputeDimensions(Record(2, 0.0, 1.0), 0.0, kFill, 10.0, 0.0, 0.0).area, 98.16825);
    // The round-edge bit selects the round-edge outline, whose flats are the edge length.
    const SCSData roundEdges = Record(0x14, 0.0, 1.0);
    const double A = ComputeDimensions(roundEdges, 0.0, kFill, 40.0, 0.0, 0.0).area;
    EXPECT_NEAR(RoundEdgeFlats(WidthFromArea(roundEdges, A, kFill, true)), 40.0, 1e-5);
}

// Area and width, or area and height, give the ratio; width and height from that ratio give the
// area back.
TEST(SectionDimensions, RoundTripsPerShape)
{
    const double A = 900.0;
    for (const std::uint32_t type : {3u, 5u, 6u, 8u}) {
        const SCSData data = Record(type, A, 1.5);
        for (const double given : {25.0, 40.0, 55.0}) {
            SCOPED_TRACE(testing::Message() << "shape " << type << ", given " << given);
            // A rhomb is at least as wide, and at most as high, as the square of its area.
            const double w = type == 6 ? given + 20.0 : given;
            // The ratio is width over height, so w / rw recovers the height and h * rh below the
            // width. A sharp square of 900 has a diagonal of 42.4; the rhomb widths 45, 60 and 75
            // lie above it, the heights 12.5, 20 and 27.5 below.
            const double rw = ComputeDimensions(data, A, kFill, 0.0, w, 0.0).ratio;
            ASSERT_TRUE(std::isfinite(rw));
            EXPECT_NEAR(ComputeDimensions(data, 0.0, kFill, 0.0, w, w / rw).area, A, 1e-6 * A);

            const double h = type == 6 ? given / 2.0 : given;
            const double rh = ComputeDimensions(data, A, kFill, 0.0, 0.0, h).ratio;
            ASSERT_TRUE(std::isfinite(rh));
            EXPECT_NEAR(ComputeDimensions(data, 0.0, kFill, 0.0, h * rh, h).area, A, 1e-6 * A);
        }
    }
}

TEST(SectionDimensions, UnusableInputGivesNaN)
{
    const SCSData rhomb = Record(6, 0.0, 1.5);
    // The fill radii outgrow this rhomb's area: the fixed point runs away and stops at its limit.
    EXPECT_TRUE(std::isnan(ComputeDimensions(rhomb, 0.0, 0.01, 0.0, 40.0, 21.9).area));
    // Negative sizes give NaN, unlike zero, which means not given: first an area of -100 beside a
    // usable width, then a height of -4.
    for (const std::uint32_t type : {1u, 2u, 3u, 5u, 6u, 8u}) {
        SCOPED_TRACE(type);
        const SectionDimensions d = ComputeDimensions(Record(type, 0.0, 1.5), -100.0, kFill, 0.0, 20.0, 0.0);
        EXPECT_TRUE(std::isnan(d.area) && std::isnan(d.ratio));
        EXPECT_TRUE(std::isnan(ComputeDimensions(Record(type, 0.0, 1.5), 0.0, kFill, 0.0, 20.0, -4.0).area));
    }
}

} // namespace
