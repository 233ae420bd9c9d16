/*
 * Checks how a CCseg is evaluated: points, first and second derivatives, and the signed area
 * between the curve and the x axis. Points are compared with an independent de Casteljau
 * construction and derivatives with finite differences, on one random curve that has a segment of
 * each degree from 1 to 15. The areas are compared with integrals known in closed form. Parameters
 * outside the knot range are covered too, where the end segments simply continue.
 */
#include "geometry/curves/Cseg.h"

#include "geometry/curves/CsegFixture.h"
#include "geometry/GeoExpect.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

// Reference evaluation by de Casteljau's construction.
CVertex DeCasteljau(std::vector<CVertex> p, double u)
{
    // Each round replaces neighbours by their interpolation at u and needs one point fewer. Going
    // upwards in j is safe in place, since p[j + 1] still holds the previous round. For the values
    // 0, 1, 4 at u = 0.5 the rounds give 0.5, 2.5 and then 1.5. A u beyond 1 extrapolates.
    for (std::size_t r = 1; r < p.size(); ++r)
        for (std::size_t j = 0; j + r < p.size(); ++j)
            p[j] = p[j] + (p[j + 1] - p[j]) * u;
    return p[0];
}

// Segments of degrees 1 .. 15 with random points on explicit, unevenly spaced knots.
CCseg MixedCurve(std::mt19937& rng)
{
    std::uniform_real_distribution<double> coord(-5.0, 5.0);
    std::vector<std::uint8_t> degrees;
    std::vector<double> knots = {-1.0};
    for (int d = 1; d <= 15; ++d) {
        degrees.push_back(static_cast<std::uint8_t>(d));
        // The spans grow from 0.25 to 3.75, so confusing the global parameter with the local one
        // of a segment would show up in the results.
        knots.push_back(knots.back() + 0.25 * d);
    }
    // The degrees 1 to 15 add up to 120, so 121 points are needed.
    std::vector<CVertex> points(static_cast<std::size_t>(COrder(degrees).GetDegreeSum() + 1));
    for (CVertex& p : points)
        p = CVertex(coord(rng), coord(rng), coord(rng));
    return MakeCseg(points, degrees, knots);
}

TEST(CsegEvaluation, PointsMatchDeCasteljauForEveryDegree)
{
    std::mt19937 rng(7);
    const CCseg c = MixedCurve(rng);
    const auto& cps = c.GetControlPoints().Cells();
    for (int i = 0; i < c.GetSegmentCount(); ++i) {
        const int d = c.GetSegmentDegree(i);
        // The slice takes d + 1 points from the segment's start, including the one it shares with
        // its successor.
        const std::vector<CVertex> seg(cps.begin() + c.GetSegmentStarts()[i],
                                       cps.begin() + c.GetSegmentStarts()[i] + d + 1);
        const double a = c.GetKnots().SpanKnot(i);
        const double b = c.GetKnots().SpanKnot(i + 1);
        for (double u : {0.1, 0.5, 0.93}) {
            SCOPED_TRACE(testing::Message() << "degree " << d << " u " << u);
            ExpectNear(c.GetPoint(a + u * (b - a)) - CVertex(), DeCasteljau(seg, u) - CVertex(), 1e-9);
        }
        // At a knot the segments meet in their shared control point, exactly.
        EXPECT_EQ(c.GetPoint(a), seg.front());
    }
    EXPECT_EQ(c.GetPoint(c.GetT0()), cps.front());
    EXPECT_EQ(c.GetPoint(c.GetTn()), cps.back());
    // Outside the range the end segments continue their polynomials.
    const std::vector<CVertex> last(cps.end() - 16, cps.end());
    const double w = c.GetTn() - c.GetKnots().SpanKnot(14);
    // A tenth of the span past the end is the local parameter 1.1. The tolerance is wider than
    // inside the range, because extrapolating at degree 15 magnifies rounding.
    ExpectNear(c.GetPoint(c.GetTn() + 0.1 * w) - CVertex(), DeCasteljau(last, 1.1) - CVertex(), 1e-6);
}

TEST(CsegEvaluation, DerivativesMatchDifferencesOnExplicitKnots)
{
    std::mt19937 rng(11);
    const CCseg c = MixedCurve(rng);
    for (int i = 0; i < c.GetSegmentCount(); ++i) {
        // In the middle of a span, t - h and t + h stay within the same segment, so the
        // differences never straddle a joint where the derivatives may jump.
        const double t = 0.5 * (c.GetKnots().SpanKnot(i) + c.GetKnots().SpanKnot(i + 1));
        SCOPED_TRACE(testing::Message() << "segment " << i);
        const double h = 1e-5;
        const CVektor fd1 = (c.GetPoint(t + h) - c.GetPoint(t - h)) / (2 * h);
        const CVektor fd2 = ((c.GetPoint(t + h) - c.GetPoint(t)) - (c.GetPoint(t) - c.GetPoint(t - h))) / (h * h);
        CVektor d[2];
        c.GetDerivs(t, d);
        const double scale = 1.0 + d[0].Length();
        ExpectNear(d[0], fd1, 1e-5 * scale);
        ExpectNear(c.GetTangent(t), d[0], 1e-12 * scale);
        ExpectNear(c.GetSecondDeriv(t), d[1], 0.0);
        // Dividing by h * h = 1e-10 magnifies the rounding in the points, so the second difference
        // gets a far looser tolerance than the first.
        ExpectNear(d[1], fd2, 1e-2 * (1.0 + d[1].Length()));
    }
}

TEST(CsegEvaluation, DerivsInSegmentUseThatSegmentsPolynomial)
{
    // A line then a parabola: the parabola's polynomial evaluated at the line's parameter.
    const CCseg c = MakeCseg({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 0, 0}}, {1, 2});
    CVektor d[2];
    // The parabola covers the knots 1 to 2, so t = 0.5 is its local u = -0.5. Its second
    // derivative is 2 (P0 - 2 P1 + P2) = (0, -4, 0), whatever the parameter.
    c.GetDerivsInSegment(0.5, 1, d);
    EXPECT_EQ(d[1], CVektor(0, -4, 0));
    ExpectNear(d[0], CVektor(2, 4, 0), 1e-12); // 2((1,1) (1 - u) + (1,-1) u) at u = -0.5
    c.GetDerivsInSegment(0.5, -3, d);         // negative counts as 0
    EXPECT_EQ(d[0], CVektor(1, 0, 0));
    EXPECT_EQ(d[1], CVektor());
    c.GetDerivsInSegment(0.5, 99, d); // clamped to the last segment
    EXPECT_EQ(d[1], CVektor(0, -4, 0));
}

TEST(CsegArea, ClosedFormsAndExpansionAgree)
{
    struct Row {
        const char* why;
        CCseg curve;
        double area;
    };
    const std::vector<CVertex> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    std::vector<CVertex> line15;
    for (int i = 0; i <= 15; ++i)
        line15.push_back({0.2 * i, 1, 0});
    // The area is the integral of y dx, so its sign follows the direction in x. Counter-clockwise,
    // the top edge of the square runs backwards at y = 1 and gives -1, while the bottom lies at y
    // = 0 and the sides have no dx.
    const Row rows[] = {
        {"unit square counter-clockwise as four lines", MakeCseg(square, {1, 1, 1, 1}), -1.0},
        {"unit square clockwise",
         MakeCseg({square.rbegin(), square.rend()}, {1, 1, 1, 1}), 1.0},
        {"cubic line from (0, 1) to (3, 1)", MakeCseg({{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}}, {3}), 3.0},
        {"degree-15 line from (0, 1) to (3, 1)", MakeCseg(line15, {15}), 3.0},
        {"parabola y = x^2 over [0, 2] (degree 2)", MakeCseg({{0, 0, 0}, {1, 0, 0}, {2, 4, 0}}, {2}), 8.0 / 3},
        {"cubic y = x^3 over [0, 1]", MakeCseg({{0, 0, 0}, {1.0 / 3, 0, 0}, {2.0 / 3, 0, 0}, {1, 1, 0}}, {3}),
         0.25},
        // The same cubic raised to degree 4 by hand: Q_k = k/4 P_(k-1) + (1 - k/4) P_k.
        {"y = x^3 as a quartic",
         MakeCseg({{0, 0, 0}, {0.25, 0, 0}, {0.5, 0, 0}, {0.75, 0.25, 0}, {1, 1, 0}}, {4}), 0.25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_NEAR(row.curve.GetTotalArea(), row.area, 1e-12);
        EXPECT_NEAR(row.curve.GetArea(row.curve.GetT0(), row.curve.GetTn()), row.area, 1e-12);
    }
}

TEST(CsegArea, PartialRangesFollowTheParameters)
{
    const CCseg parabola = MakeCseg({{0, 0, 0}, {1, 0, 0}, {2, 4, 0}}, {2});
    // Here x = 2t, so the ranges 0 to 0.5 and 0.5 to 1 yield 1/3 and 8/3 - 1/3 = 7/3.
    EXPECT_NEAR(parabola.GetArea(0.0, 0.5), 1.0 / 3, 1e-12); // x from 0 to 1
    EXPECT_NEAR(parabola.GetArea(0.5, 1.0), 7.0 / 3, 1e-12);
    EXPECT_NEAR(parabola.GetArea(-0.5, 0.0), 1.0 / 3, 1e-12); // continued before the start: x from -1

    // Two lines y = 1 then y = 2 on knots 0, 2, 3: x runs 0..2 then 2..3.
    const CCseg steps = MakeCseg({{0, 1, 0}, {2, 1, 0}, {3, 2, 0}}, {1, 1}, {0.0, 2.0, 3.0});
    // From t = 1 to 2 the curve covers x from 1 to 2 at height 1, which gives 1. From 2 to 2.5 it
    // climbs from 1 to 1.5 over a width of 0.5 and adds 0.625, so the total is 1.625.
    EXPECT_NEAR(steps.GetArea(1.0, 2.5), 1.0 * 1.0 + 0.5 * (1.0 + 1.5) * 0.5, 1e-12);
    // Swapping the bounds across segments yields exactly 0, not the negative area a signed
    // integral would give.
    EXPECT_EQ(steps.GetArea(2.5, 1.0), 0.0); // b in an earlier segment than a
}

} // namespace
