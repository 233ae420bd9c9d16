#include "geometry/curves/Spline.h"

#include "geometry/core/Plane.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/CsegFixture.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numeric>
#include <random>

namespace {

CCseg Line(double length)
{
    return MakeCseg({{0, 0, 0}, {length, 0, 0}}, {1});
}

TEST(SplinePolyline, CountsPerMode)
{
    // Box 200 x 100: the n = -1 mode replaces the tolerance by 0.2, which gives 20 intervals
    // on this arch (5.0 would give 4).
    const CCseg arch = MakeCseg({{0, 0, 0}, {0, 100, 0}, {200, 100, 0}, {200, 0, 0}}, {3});
    ASSERT_EQ(arch.CountByCurvature(0, 1, 0.2), 20);
    ASSERT_EQ(arch.CountByCurvature(0, 1, 5.0), 4);

    struct Row {
        const char* why;
        CCseg curve;
        int n;
        double tol;
        double maxLen;
        std::int64_t points;
    };
    const Row rows[] = {
        {"straight, n = 1: the end points", Line(10), 1, 0.1, 1000, 2},
        {"straight, n = 5", Line(10), 5, 0.1, 1000, 6},
        {"straight 0.25 long, n = 5: limited to ceil(0.25 / 0.1) intervals", Line(0.25), 5, 0.1, 1000, 4},
        {"n = 0 takes one interval on a line", Line(10), 0, 0.1, 1000, 2},
        {"n above the cap gives 30", Line(10), 100, 0.01, 1000, 31},
        {"maxLen in a capped mode stops at 30", Line(10), 0, 0.1, 0.1, 31},
        {"maxLen in the dense mode is not capped", Line(10), -2, 0.1, 0.1, 101},
        {"maxLen of 999 and more is no limit", Line(10000), -2, 0.1, 999, 2},
        {"n = -1: tolerance from the box", arch, -1, 5.0, 1000, 21},
        {"n = 0 with the given tolerance", arch, 0, 5.0, 1000, 5},
        {"two segments share their joint", MakeCseg({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {1, 1}), 2, 0.1, 1000, 5},
        {"an empty span emits nothing", MakeCseg({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {1, 1, 1},
                                                 {0.0, 1.0, 1.0, 2.0}),
         1, 0.1, 1000, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto poly = row.curve.GetPolyline(row.n, row.tol, row.maxLen);
        ASSERT_TRUE(poly);
        EXPECT_EQ(poly->GetSize(), row.points);
        EXPECT_EQ(poly->Points().front(), row.curve.GetStartPoint());
        EXPECT_EQ(poly->Points().back(), row.curve.GetEndPoint());
    }
    const auto grid = arch.GetPolylineGrid(-1, 5.0, 1000);
    ASSERT_EQ(grid->Rows().size(), 1u);
    EXPECT_EQ(grid->Rows()[0].GetSize(), 21);
}

// The curve with GetPolyline's inner points taken one by one through GetPoint.
template <class Curve>
class TPointByPoint : public Curve {
public:
    explicit TPointByPoint(const Curve& c) : Curve(c) {}

protected:
    void GetStepPoints(int span, double a, double e, int k, CVertex* out) const override
    {
        this->CSpline::GetStepPoints(span, a, e, k, out);
    }
};

// A NURBS curve of 13 spans from 1000: inner knots repeated 1 .. degree times in turn, one
// span three ulps long (its last steps round onto its end knot, whose span is another),
// clamped or with distinct end knots, or the uniform vector of that order.
CCnurb ManySpanNurbs(int order, bool rational, int ends, std::mt19937& rng)
{
    const int p = order - 1;
    std::vector<double> k;
    double x = 1000.0;
    for (int i = 0; i < order; ++i)
        k.push_back(ends == 0 ? x : x - (order - 1 - i) * 0.5);
    for (int s = 1; s <= 12; ++s) {
        x = s == 7 ? std::nextafter(std::nextafter(std::nextafter(x, 2e3), 2e3), 2e3) : x + 0.3 + 0.05 * s;
        k.insert(k.end(), static_cast<std::size_t>(1 + s % p), x);
    }
    x += 0.5;
    for (int i = 0; i < order; ++i)
        k.push_back(ends == 0 ? x : x + i * 0.5);
    const int m = static_cast<int>(k.size()) - order;
    std::uniform_real_distribution<double> coord(-50.0, 50.0);
    std::uniform_real_distribution<double> weight(0.2, 5.0);
    CPointGrid points(static_cast<std::uint32_t>(m), 1);
    for (CVertex& v : points.Cells())
        v = CVertex(coord(rng), coord(rng), coord(rng));
    CGrid2D weights;
    if (rational) {
        weights = CGrid2D(static_cast<std::uint32_t>(m), 1);
        for (double& w : weights.Cells())
            w = weight(rng);
    }
    CKnotenvektor knots(order, m - order + 1);
    if (ends != 2)
        knots.SetKnots(order, k);
    return CCnurb(order, points, weights, knots);
}

void ExpectSameBits(const CVertexArray& got, const CVertexArray& want)
{
    ASSERT_EQ(got.GetSize(), want.GetSize());
    for (std::size_t i = 0; i < got.Points().size(); ++i) {
        const CVertex& g = got.Points()[i];
        const CVertex& w = want.Points()[i];
        ASSERT_TRUE(std::bit_cast<std::uint64_t>(g.x) == std::bit_cast<std::uint64_t>(w.x)
                    && std::bit_cast<std::uint64_t>(g.y) == std::bit_cast<std::uint64_t>(w.y)
                    && std::bit_cast<std::uint64_t>(g.z) == std::bit_cast<std::uint64_t>(w.z))
            << "point " << i;
    }
}

TEST(SplinePolyline, SpanWalkGivesThePointsOfGetPointToTheBit)
{
    struct Mode {
        int n;
        double tol;
        double maxLen;
    };
    const Mode modes[] = {{-2, 0.01, 0.05}, {-1, 0.1, 1000}, {0, 0.1, 1000}, {8, 0.05, 0.0}, {3, 0.1, 1.0}};
    const auto check = [&](const CSpline& curve, const CSpline& reference) {
        for (const Mode& mode : modes) {
            SCOPED_TRACE(mode.n);
            const auto got = curve.GetPolyline(mode.n, mode.tol, mode.maxLen);
            ASSERT_GT(got->GetSize(), 13);
            ExpectSameBits(*got, *reference.GetPolyline(mode.n, mode.tol, mode.maxLen));
        }
    };
    std::mt19937 rng(11);
    for (int order = 2; order <= 6; ++order) {
        for (bool rational : {false, true}) {
            for (int ends : {0, 1, 2}) {
                SCOPED_TRACE(testing::Message() << "order " << order << " rational " << rational << " ends " << ends);
                const CCnurb curve = ManySpanNurbs(order, rational, ends, rng);
                ASSERT_TRUE(curve.IsValid());
                check(curve, TPointByPoint<CCnurb>(curve));
            }
        }
    }
    // Bezier segments of degree 1 .. 5 with an empty and a tiny span.
    std::vector<CVertex> points;
    std::uniform_real_distribution<double> coord(-50.0, 50.0);
    const std::vector<std::uint8_t> degrees = {1, 2, 3, 4, 5, 3, 2, 1, 4, 5, 2, 3, 1, 3};
    for (int i = 0; i <= std::accumulate(degrees.begin(), degrees.end(), 0); ++i)
        points.emplace_back(coord(rng), coord(rng), coord(rng));
    std::vector<double> knots = {10.0};
    for (std::size_t s = 1; s <= degrees.size(); ++s)
        knots.push_back(s == 4 ? knots.back() : s == 9 ? std::nextafter(knots.back(), 1e3) : knots.back() + 0.7);
    const CCseg segments = MakeCseg(points, degrees, knots);
    check(segments, TPointByPoint<CCseg>(segments));
}

TEST(SplinePolyline, DenseModeKeepsToTheInterfaceCap)
{
    // A maximum length far below the curve's size would ask for billions of points.
    const CCseg c = MakeCseg({{0, 0, 0}, {1000, 0, 0}, {2000, 0, 0}, {3000, 0, 0}}, {1, 1, 1});
    const auto poly = c.GetPolyline(-2, 0.1, 1e-9);
    EXPECT_EQ(poly->GetSize(), kMaxPolylineSegments + 1);
    EXPECT_EQ(poly->Points().back(), CVertex(3000, 0, 0));
    EXPECT_EQ(poly->Points()[kMaxPolylineSegments - 1], CVertex(2000, 0, 0)); // later spans keep one each
}

TEST(SplinePolyline, CurvatureCountIsOneForLinesAndZeroTolerance)
{
    const CCseg arch = MakeCseg({{0, 0, 0}, {0, 100, 0}, {200, 100, 0}, {200, 0, 0}}, {3});
    EXPECT_EQ(Line(1000).CountByCurvature(0, 1, 1e-9), 1);
    EXPECT_EQ(arch.CountByCurvature(0, 1, 0.0), 1);
    EXPECT_EQ(arch.CountByCurvature(0.5, 0.5 + 1e-7, 1e-6), 1); // tiny interval
    EXPECT_EQ(arch.CountByCurvature(0, 1, 1e-9), 30);           // capped
    // A cubic with its points on top of each other: no speed, no curvature estimate.
    EXPECT_EQ(MakeCseg({{1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}}, {3}).CountByCurvature(0, 1, 0.1), 1);
}

TEST(SplineParameter, KnotsEndsAndInterior)
{
    // Two cubics on knots 0, 0.7, 2.
    const CCseg c = MakeCseg({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}, {4, -1, 0}, {5, -1, 0}, {6, 0, 0}},
                             {3, 3}, {0.0, 0.7, 2.0});
    EXPECT_EQ(c.GetParameter(CVertex(3, 0, 0)), 0.7);  // the joint: the knot value itself
    EXPECT_EQ(c.GetParameter(CVertex(9, 0, 0)), 2.0);  // beyond the end
    EXPECT_EQ(c.GetParameter(CVertex(-4, 0, 0)), 0.0); // before the start
    for (double t : {0.2, 0.55, 1.3}) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(c.GetParameter(c.GetPoint(t)), t, 1e-9);
    }
}

TEST(SplineParameter, ClosedCurveWrapsAcrossTheSeam)
{
    const std::vector<CVertex> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    const CCseg closed = MakeCseg(square, {1, 1, 1, 1});
    // From near t_n, a point near the start: the step runs over t_n and continues from t_0.
    EXPECT_NEAR(closed.GetParamNear(3.9, CVertex(0.3, -0.01, 0)), 0.3, 1e-12);
    // The same path left open at the seam stops at its end.
    const CCseg open = MakeCseg({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0.001, 0}}, {1, 1, 1, 1});
    EXPECT_NEAR(open.GetParamNear(3.9, CVertex(0.3, -0.01, 0)), 4.0, 1e-12);
}

TEST(SplineParameter, DegenerateStepsKeepTheCurrentParameter)
{
    // A collapsed curve: no speed, so Newton's denominator is zero.
    const CCseg collapsed = MakeCseg({{2, 2, 0}, {2, 2, 0}, {2, 2, 0}}, {2});
    EXPECT_EQ(collapsed.GetParamNear(0.4, CVertex(5, 5, 0)), 0.4);
    EXPECT_TRUE(std::isfinite(collapsed.GetParameter(CVertex(5, 5, 0))));
    // A point that is not a number gives no step either.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Line(10).GetParamNear(0.25, CVertex(nan, 0, 0)), 0.25);
    EXPECT_NEAR(Line(10).GetParamNear(nan, CVertex(3, 0, 0)), 0.3, 1e-15);
    // The centre of curvature of a parabola's vertex: |d1|^2 - (X - Q).d2 = 0 there.
    const CCseg parabola = MakeCseg({{-1, 1, 0}, {0, -1, 0}, {1, 1, 0}}, {2}); // y = x^2 at u = 0.5
    // At u = 0.5: Q = (0, 0), d1 = (2, 0), d2 = (0, 8); X = (0, 0.5) makes 4 - 0.5 * 8 = 0.
    EXPECT_EQ(parabola.GetParamNear(0.5, CVertex(0, 0.5, 0)), 0.5);
}

TEST(SplinePlaneCrossing, FindsTheCrossingFromTheStartOfTheSpan)
{
    const CCseg c = MakeCseg({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, {1, 1});
    const auto plane = [](double x) { return CPlane(CVertex(x, 0, 0), CVektor(1, 0, 0)); };
    struct Row {
        const char* why;
        double x;
        double from;
        bool found;
        double t;
    };
    const Row rows[] = {
        {"ahead in the first span", 3, 0.0, true, 0.3},
        {"earlier in the same span is found again", 3, 0.5, true, 0.3},
        {"in the next span", 13, 0.2, true, 1.3},
        {"in the last twentieth of a span", 9.8, 0.0, true, 0.98},
        {"behind, in an earlier span", 3, 1.5, false, 1.5},
        {"already on the plane: t stays", 10, 1.0, true, 1.0},
        {"outside the range", 3, -0.5, false, -0.5},
        {"no crossing", 25, 0.0, false, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        double t = row.from;
        EXPECT_EQ(c.NextPlaneCrossing(plane(row.x), t), row.found);
        EXPECT_NEAR(t, row.t, 1e-6);
    }
    double t = 1.0;
    ASSERT_TRUE(c.NextPlaneCrossing(plane(10), t));
    EXPECT_EQ(t, 1.0);
}

TEST(SplineValidity, Rules)
{
    std::vector<CVertex> many(32770);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = CVertex(static_cast<double>(i), 0, 0);
    const std::vector<std::uint8_t> lines32769(32769, 1);
    const std::vector<std::uint8_t> lines32768(32768, 1);

    struct Row {
        const char* why;
        CCseg curve;
        bool valid;
    };
    const Row rows[] = {
        {"two segments", MakeCseg({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}}, {1, 2}), true},
        {"no segments", CCseg(), false},
        {"32768 segments", MakeCseg({many.begin(), many.end() - 1}, lines32768), true},
        {"32769 segments", MakeCseg(many, lines32769), false},
        {"t_0 = t_n", MakeCseg({{0, 0, 0}, {1, 0, 0}}, {1}, {1.0, 1.0}), false},
        {"a coordinate of 1e20", MakeCseg({{0, 0, 0}, {1e20, 0, 0}}, {1}), false},
        {"a coordinate that is not a number",
         MakeCseg({{0, 0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0, 0}}, {1}), false},
        {"points other than the degree sum + 1", MakeCseg({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {1}), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(row.curve.IsValid(), row.valid);
    }
    // An explicit knot vector whose spans differ from the segments.
    CsegFixture wrongSpans({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {1, 1}, {0.0, 1.0, 2.0});
    wrongSpans.SetSegmentCount(1);
    EXPECT_FALSE(wrongSpans.IsValid());
}

TEST(SplineLength, LinesExactArcsClose)
{
    EXPECT_DOUBLE_EQ(MakeCseg({{0, 0, 0}, {3, 4, 0}, {3, 5, 0}}, {1, 1}).GetLength(), 6.0);
    // A quarter circle of radius 10 as a cubic with handles 4/3 tan(pi/8) r.
    const double k = 4.0 / 3.0 * std::tan(M_PI / 8) * 10;
    const CCseg quarter = MakeCseg({{10, 0, 0}, {10, k, 0}, {k, 10, 0}, {0, 10, 0}}, {3});
    EXPECT_NEAR(quarter.GetLength(), 10 * M_PI / 2, 0.01);
    EXPECT_NEAR(quarter.GetCurvature(0.5), 0.1, 1e-3);
    EXPECT_EQ(Line(3).GetCurvature(0.5), 0.0);
}

} // namespace

namespace {

TEST(SplineCircleAndAxis, OsculatingCircleAndRadialDirection)
{
    const double k = 4.0 / 3.0 * std::tan(M_PI / 8) * 10;
    const CCseg quarter = MakeCseg({{10, 0, 0}, {10, k, 0}, {k, 10, 0}, {0, 10, 0}}, {3});
    const auto circle = quarter.GetOsculatingCircle(0.5);
    // The cubic's curvature at its middle is 0.6 % below the circle's.
    EXPECT_NEAR(std::fabs(circle->GetRadius()), 10.0, 0.1);
    EXPECT_NEAR((circle->GetCenter() - CVertex()).Length(), 0.0, 0.1);
    EXPECT_NEAR(std::fabs(circle->GetRadius()), 1.0 / quarter.GetCurvature(0.5), 1e-12);
    // Straight: a radius of 1e6.
    EXPECT_EQ(std::fabs(Line(5).GetOsculatingCircle(0.5)->GetRadius()), 1e6);

    const CVektor x(1, 0, 0);
    EXPECT_EQ(GetRadialDirection(MakeCseg({{0, 5, 0}, {10, 5, 0}}, {1}), CVertex(), x), CVektor(0, 1, 0));
    // On the axis: a perpendicular of it.
    EXPECT_EQ(GetRadialDirection(Line(5), CVertex(), x), CVektor(0, 0, 1));
}

} // namespace
