#include "rolling/SectionFormulas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kFill = 0.9816825; // the stock's default fill factor
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SectionFormulas, ClosedForms)
{
    EXPECT_DOUBLE_EQ(DiameterFromArea(std::numbers::pi, 0.0), 2.0);
    // A flat angle widens the circle: the same area needs a smaller diameter.
    EXPECT_LT(DiameterFromArea(std::numbers::pi, 0.3), 2.0);

    EXPECT_DOUBLE_EQ(SquareAreaFromEdge(10.0, kFill, false, {}), 98.16825);
    EXPECT_DOUBLE_EQ(SquareAreaFromEdge(10.0, kFill, false, 2.0), 96.56637061435917);

    // 5e-7 apart: one circle of the mean diameter.
    EXPECT_DOUBLE_EQ(OvalArea(10.0, 10.0000005), std::numbers::pi * 10.00000025 * 10.00000025 / 4.0);
    // Width and height may come in either order; a true oval lies inside its bounding ellipse.
    EXPECT_DOUBLE_EQ(OvalArea(20.0, 10.0), OvalArea(10.0, 20.0));
    EXPECT_LT(OvalArea(20.0, 10.0), std::numbers::pi * 10.0 * 5.0);
    EXPECT_GT(OvalArea(20.0, 10.0), 20.0 * 10.0 / 2.0);

    EXPECT_DOUBLE_EQ(LensArea(3.0, 7.0, 0.0), LensArea(7.0, 3.0, 0.0));
    EXPECT_DOUBLE_EQ(LensArea(6.0, 6.0, 0.0), std::numbers::pi * 9.0);
    // Rounding the tips takes area off.
    EXPECT_LT(LensArea(3.0, 7.0, 0.5), LensArea(3.0, 7.0, 0.0));

    for (const auto& [w, h] : {std::pair{7.0, 3.0}, {10.0, 10.0}, {2.0, 50.0}})
        EXPECT_DOUBLE_EQ(RhombArea(w, h, 0.0, 0.0), w * h / 2.0) << w << " x " << h;
    // The diagonals are the extents across the rounded corners: a square standing on a corner,
    // edge s and corner radius r, spans s sqrt2 - (2 sqrt2 - 2) r and holds s² - K r².
    const double s = 20.0, r = 3.0;
    const double e = s * std::numbers::sqrt2 - (2.0 * std::numbers::sqrt2 - 2.0) * r;
    EXPECT_NEAR(RhombArea(e, e, r, r), s * s - (4.0 - std::numbers::pi) * r * r, 1e-9);
}

TEST(SectionFormulas, RoundEdgeFit)
{
    EXPECT_DOUBLE_EQ(section::RoundEdgeSideRadius(10.0), 0.8659072 * 10.0 + 7.164087);
    EXPECT_DOUBLE_EQ(section::RoundEdgeCornerRadius(10.0), 0.090927713 * 10.0 + 1.101983);

    // The edge length and the corner-to-corner width that the two bisections find describe one
    // outline: flats of the width found for the area come back as the edge length.
    for (const double s : {5.0, 10.0, 30.0, 100.0, 400.0}) {
        SCOPED_TRACE(s);
        const double A = SquareAreaFromEdge(s, kFill, true, {});
        const double e = SquareWidthFromArea(A, kFill, true, {});
        EXPECT_NEAR(RoundEdgeFlats(e), s, 2e-6 * s);
        EXPECT_NEAR(RoundEdgeArea(e), A, 1e-6 * A);
        EXPECT_GT(e, s);
        EXPECT_LT(e, s * section::kSqrt2);
    }
}

TEST(SectionFormulas, SquareWidthIsCornerToCorner)
{
    // Width s sqrt2 - (2 sqrt2 - 2) r of the square of edge s and corner radius r.
    const double s = 20.0;
    const double rFill = s * std::sqrt((1.0 - kFill) / section::kCornerLoss);
    EXPECT_NEAR(SquareWidthFromArea(SquareAreaFromEdge(s, kFill, false, {}), kFill, false, {}),
                s * section::kSqrt2 - section::kTwoSqrt2Minus2 * rFill, 1e-12);
    EXPECT_NEAR(FillCornerRadius(SquareAreaFromEdge(s, kFill, false, {}), kFill), rFill, 1e-12);
    EXPECT_NEAR(SquareWidthFromArea(SquareAreaFromEdge(s, kFill, false, 3.0), kFill, false, 3.0),
                s * section::kSqrt2 - section::kTwoSqrt2Minus2 * 3.0, 1e-12);
}

TEST(SectionFormulas, SolversInvertTheirArea)
{
    struct Case {
        const char* why;
        double (*solve)(double, double, double);
        double (*area)(double, double, double); // (given, found, t)
        double given, A, t;
    };
    const auto oval = [](double given, double A, double) { return OvalHeightFromWidth(given, A); };
    const auto ovalW = [](double given, double A, double) { return OvalWidthFromHeight(given, A); };
    const auto ovalArea = [](double given, double found, double) { return OvalArea(given, found); };
    const auto lensH = [](double given, double A, double t) { return LensHeightFromWidth(given, A, t); };
    const auto lensW = [](double given, double A, double t) { return LensWidthFromHeight(given, A, t); };
    const auto lensArea = [](double given, double found, double t) { return LensArea(found, given, t); };
    const Case cases[] = {
        {"oval height below the circle", oval, ovalArea, 20.0, 151.2, 0.0},
        {"oval width above the circle", ovalW, ovalArea, 10.0, 151.2, 0.0},
        {"oval height beyond the circle swaps to a width", oval, ovalArea, 10.0, 151.2, 0.0},
        {"oval width below the circle swaps to a height", ovalW, ovalArea, 20.0, 151.2, 0.0},
        {"lens height", lensH, lensArea, 20.0, 100.0, 0.0},
        {"lens height with rounded tips", lensH, lensArea, 20.0, 100.0, 1.0},
        {"lens width", lensW, lensArea, 5.0, 100.0, 0.0},
        {"lens width beyond the circle swaps to a height", lensW, lensArea, 20.0, 100.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const double found = c.solve(c.given, c.A, c.t);
        ASSERT_TRUE(std::isfinite(found));
        EXPECT_NEAR(c.area(c.given, found, c.t), c.A, 1e-7 * c.A);
    }
}

TEST(SectionFormulas, RhombSolversAgree)
{
    const double A = 500.0;
    const double s0 = SquareWidthFromArea(A, kFill, false, {});
    // Narrower than the square: the square's width.
    EXPECT_EQ(RhombHeightFromWidth(A, kFill, s0 - 1.0, {}, {}), s0);

    const double h = RhombHeightFromWidth(A, kFill, 40.0, {}, {});
    EXPECT_NEAR(RhombWidthFromHeight(A, kFill, h, {}, {}), 40.0, 1e-5);
    EXPECT_NEAR(RhombAreaFromSize(40.0, h, kFill, {}, {}), A, 1e-6 * A);

    // Explicit radii replace the fill-factor ones.
    EXPECT_EQ(RhombTopRadius(A, kFill, 2.0, 4.5), 4.5);
    EXPECT_EQ(RhombSideRadius(A, kFill, 2.0, 0.5), 0.5);
    const double hr = RhombHeightFromWidth(A, kFill, 40.0, 4.5, 0.5);
    EXPECT_NEAR(RhombArea(40.0, hr, 4.5, 0.5), A, 1e-4);
    // A square rhomb has equal fill-factor corners, the square's own.
    EXPECT_NEAR(RhombTopRadius(A, kFill, 1.0, {}), RhombSideRadius(A, kFill, 1.0, {}), 1e-12);
    EXPECT_NEAR(RhombTopRadius(A, kFill, 1.0, {}), FillCornerRadius(A, kFill), 1e-12);
}

// Every solver ends: a size or area that is not a positive finite number, a search that diverges
// and one whose bracket the spacing of doubles keeps wider than its stopping width all give NaN.
TEST(SectionFormulas, SolversEndWithNaN)
{
    struct Case {
        const char* why;
        double value;
    };
    const Case cases[] = {
        {"oval height of a NaN area", OvalHeightFromWidth(20.0, kNaN)},
        {"oval width of a NaN height", OvalWidthFromHeight(kNaN, 100.0)},
        {"oval height of an infinite width", OvalHeightFromWidth(kInf, 100.0)},
        {"oval width of area 0", OvalWidthFromHeight(10.0, 0.0)},
        {"oval height of a negative width", OvalHeightFromWidth(-10.0, 100.0)},
        {"lens height of a NaN area", LensHeightFromWidth(20.0, kNaN, 0.0)},
        {"lens width of height 0", LensWidthFromHeight(0.0, 100.0, 0.0)},
        {"lens width of a NaN tip", LensWidthFromHeight(5.0, 100.0, kNaN)},
        {"lens height of an infinite width", LensHeightFromWidth(kInf, 100.0, 0.0)},
        {"round-edge area of edge 0", SquareAreaFromEdge(0.0, kFill, true, {})},
        {"round-edge width of a negative area", SquareWidthFromArea(-5.0, kFill, true, {})},
        {"round-edge width far out: doubles there are wider than the bracket",
         SquareWidthFromArea(1e20, kFill, true, {})},
        {"rhomb height of width 0", RhombHeightFromWidth(500.0, kFill, 0.0, {}, {})},
        {"rhomb width of a NaN area", RhombWidthFromHeight(kNaN, kFill, 20.0, {}, {})},
        {"rhomb area of a NaN width", RhombAreaFromSize(kNaN, 20.0, kFill, {}, {})},
        {"rhomb area whose fill radii outgrow it", RhombAreaFromSize(40.0, 21.9, 0.01, {}, {})},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(std::isnan(c.value)) << c.why << ": " << c.value;
}

} // namespace
