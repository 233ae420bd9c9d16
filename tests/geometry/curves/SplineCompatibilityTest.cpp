#include "geometry/curves/SplineCompatibility.h"

#include "geometry/core/Plane.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"

#include "geometry/GeoExpect.h"
#include "geometry/curves/CsegFixture.h"
#include "geometry/core/Pi.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// A polyline over y = offset whose breakpoint knots are the x values of its corners (the
// corners bend up by 0.1 so the joints are real): knot t lies at x = t.
CCseg PolylineWithBreaks(std::vector<double> breaks, double offset = 0.0)
{
    std::vector<CVertex> pts;
    for (std::size_t i = 0; i < breaks.size(); ++i)
        pts.emplace_back(breaks[i], offset + (i % 2 ? 0.1 : 0.0), 0.0);
    const std::vector<std::uint8_t> degrees(breaks.size() - 1, 1);
    return MakeCseg(pts, degrees, breaks);
}

std::vector<double> JointXs(const CSpline& c)
{
    std::vector<double> xs;
    for (const CVertex& p : c.GetControlPoints().Cells())
        xs.push_back(p.x);
    return xs;
}

void ExpectXs(const CSpline& c, const std::vector<double>& xs, double tol = 1e-9)
{
    const std::vector<double> got = JointXs(c);
    ASSERT_EQ(got.size(), xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i)
        EXPECT_NEAR(got[i], xs[i], tol) << i;
}

TEST(UnifyPairKnots, TwoAndThreeSegmentsBecomeFour)
{
    CCseg a = PolylineWithBreaks({0, 0.5, 1});
    CCseg b = PolylineWithBreaks({0, 0.3, 0.6, 1}, 1.0);
    UnifyPairKnots(a, b, 0.001);
    EXPECT_EQ(a.GetSegmentCount(), 4);
    EXPECT_EQ(b.GetSegmentCount(), 4);
    // Columns 0, 0.3, 0.5, 0.6, 1: each curve split at the other's breakpoints.
    ExpectXs(a, {0, 0.3, 0.5, 0.6, 1});
    ExpectXs(b, {0, 0.3, 0.5, 0.6, 1});
    for (const CSpline* c : {&a, &b}) {
        EXPECT_TRUE(c->GetKnots().IsUniform());
        EXPECT_DOUBLE_EQ(c->GetTn(), 4.0);
    }
}

TEST(UnifyPairKnots, CloseBreakpointsMergeAndEachCurveKeepsItsOwn)
{
    CCseg a = PolylineWithBreaks({0, 0.5, 1});
    CCseg b = PolylineWithBreaks({0, 0.3, 0.5004, 1}, 1.0);
    UnifyPairKnots(a, b, 0.001);
    ASSERT_EQ(a.GetSegmentCount(), 3);
    ASSERT_EQ(b.GetSegmentCount(), 3);
    // The first gets no knot at 0.5004, the second none at 0.5.
    ExpectXs(a, {0, 0.3, 0.5, 1});
    ExpectXs(b, {0, 0.3, 0.5004, 1});
}

TEST(MakeSplinesCompatible, BezierAndNurbsCurveBecomeNurbsOfOneOrderAndStructure)
{
    std::array<std::unique_ptr<CGeo>, 2> pair;
    // A cubic over two segments (range 0 .. 2) and an exact quarter arc (range 0 .. pi/2).
    pair[0] = std::make_unique<CCseg>(MakeCseg({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}, {4, -2, 0}, {5, 0, 0}, {6, 1, 0}},
                                               {3, 3}));
    pair[1] = std::make_unique<CCnurb>(CVertex(0, 0, 5), 0.0, kPi / 2, 2.0);
    const CVertex cubicMid = pair[0]->GetPoint(0.7);
    MakeSplinesCompatible(pair);
    ASSERT_TRUE(pair[0]->IsCnurb());
    ASSERT_TRUE(pair[1]->IsCnurb());
    const auto& a = static_cast<const CCnurb&>(*pair[0]);
    const auto& b = static_cast<const CCnurb&>(*pair[1]);
    EXPECT_EQ(a.GetOrder(), 4);
    EXPECT_EQ(b.GetOrder(), 4);
    EXPECT_EQ(a.GetSegmentCount(), b.GetSegmentCount());
    EXPECT_EQ(a.GetPointCount(), b.GetPointCount());
    EXPECT_DOUBLE_EQ(a.GetT0(), 0.0);
    EXPECT_DOUBLE_EQ(b.GetTn(), 1.0);
    // Same curves: the cubic's point at 0.7 of 2 is at 0.35 now; the arc stays on its circle.
    ExpectNear(a.GetPoint(0.35), cubicMid, 1e-9);
    for (double t : {0.1, 0.45, 0.8}) {
        const CVertex p = b.GetPoint(t);
        EXPECT_NEAR(std::hypot(p.x, p.y), 2.0, 1e-9);
    }
}

TEST(MakeSplinesCompatible, EdgeWithBezierCurveBecomesALineCurveOfTheSameSegments)
{
    std::array<std::unique_ptr<CGeo>, 2> pair;
    auto edge = std::make_unique<CEdge>(CVertex(0, 1, 0), CVertex(1, 1, 0));
    edge->SetColor(0x00ff00);
    pair[0] = std::move(edge);
    pair[1] = std::make_unique<CCseg>(PolylineWithBreaks({0, 1, 2, 3}));
    MakeSplinesCompatible(pair);
    ASSERT_TRUE(pair[0]->IsCseg());
    EXPECT_EQ(pair[0]->GetColor(), 0x00ff00u);
    const auto& a = static_cast<const CCseg&>(*pair[0]);
    const auto& b = static_cast<const CCseg&>(*pair[1]);
    EXPECT_EQ(a.GetSegmentCount(), 3);
    EXPECT_EQ(b.GetSegmentCount(), 3);
    // The line is cut where the polyline's thirds begin.
    ExpectXs(a, {0, 1.0 / 3, 2.0 / 3, 1});
}

TEST(MakeSplinesCompatible, EntryThatIsNoCurveChangesNothing)
{
    std::array<std::unique_ptr<CGeo>, 2> pair;
    pair[0] = std::make_unique<CCircle>(CVertex(0, 0, 0), 1.0, 0.0, kPi);
    pair[1] = std::make_unique<CCseg>(PolylineWithBreaks({0, 1, 2}));
    const CGeo* before[2] = {pair[0].get(), pair[1].get()};
    MakeSplinesCompatible(pair);
    EXPECT_EQ(pair[0].get(), before[0]);
    EXPECT_EQ(pair[1].get(), before[1]);
    EXPECT_EQ(static_cast<const CCseg&>(*pair[1]).GetSegmentCount(), 2);
    EXPECT_DOUBLE_EQ(static_cast<const CCseg&>(*pair[1]).GetTn(), 2.0);
    // A plane, a null entry and an empty spline alike.
    pair[0] = std::make_unique<CPlane>(CVertex(0, 0, 0), CVektor(0, 0, 1));
    MakeSplinesCompatible(pair);
    pair[0].reset();
    MakeSplinesCompatible(pair);
    pair[0] = std::make_unique<CCseg>();
    MakeSplinesCompatible(pair);
    EXPECT_TRUE(pair[0]->IsCseg());
    EXPECT_DOUBLE_EQ(static_cast<const CCseg&>(*pair[1]).GetTn(), 2.0);
}

TEST(UnifySplineKnots, MiddleContourGetsAKnotInterpolatedByDistance)
{
    CCseg first = PolylineWithBreaks({0, 0.4, 1});
    CCseg middle = PolylineWithBreaks({0, 1});
    CCseg last = PolylineWithBreaks({0, 0.6, 1});
    middle.Translate(CVektor(0, 0, 1));
    last.Translate(CVektor(0, 0, 3));
    CSpline* curves[] = {&first, nullptr, &middle, &last};
    UnifySplineKnots(curves, 0.25, 0);
    for (const CSpline* c : {&first, &middle, &last}) {
        EXPECT_EQ(c->GetSegmentCount(), 2);
        EXPECT_TRUE(c->GetKnots().IsUniform());
    }
    // d = 0, 1, 3 (the null entry repeats the sum): 0.4 + 0.2 * 1 / 3.
    ExpectXs(first, {0, 0.4, 1});
    ExpectXs(middle, {0, 0.4 + 0.2 / 3, 1});
    ExpectXs(last, {0, 0.6, 1});
}

TEST(UnifySplineKnots, InsertedKnotKeepsAChordOfATenthFromARealOne)
{
    // Straight lines along x with the parameter equal to x; breakpoints 0.02 apart do not
    // merge at 0.001, and each curve's inserted knot would lie 0.02 from its own real one.
    CCseg a = MakeCseg({{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}}, {1, 1}, {0, 0.5, 1});
    CCseg b = MakeCseg({{0, 1, 0}, {0.52, 1, 0}, {1, 1, 0}}, {1, 1}, {0, 0.52, 1});
    CSpline* curves[] = {&a, &b};
    UnifySplineKnots(curves, 0.001, 0);
    ASSERT_EQ(a.GetSegmentCount(), 3);
    ASSERT_EQ(b.GetSegmentCount(), 3);
    // a's real knot 0.5 pushes its inserted one up to 0.6; b's real 0.52 pushes its down to
    // 0.42 (the distance search ends within 1e-6 of the parameter).
    ExpectXs(a, {0, 0.5, 0.6, 1}, 1e-5);
    ExpectXs(b, {0, 0.42, 0.52, 1}, 1e-5);
}

TEST(NormalizeSplineParams, ContoursRunOverZeroToOneByLength)
{
    // Two segments of lengths 1 and 3, and one of length 4 plus an excluded tail.
    CCseg first = MakeCseg({{0, 0, 0}, {1, 0, 0}, {4, 0, 0}}, {1, 1});
    CCseg second = MakeCseg({{0, 1, 0}, {4, 1, 0}, {4, 3, 0}}, {1, 1});
    CSpline* curves[] = {&first, &second};
    NormalizeSplineParams(curves, 0.01, 0);
    // first: breaks at 0.25 (by length); second: breaks at 4/6. Both get both.
    ASSERT_EQ(first.GetSegmentCount(), 3);
    ASSERT_EQ(second.GetSegmentCount(), 3);
    ExpectXs(first, {0, 1, 4 * 4.0 / 6, 4});
    EXPECT_NEAR(second.GetControlPoints().Cells()[1].x, 1.5, 1e-9);

    // The excluded last segment lies beyond 1: only the first segment runs over [0, 1].
    CCseg third = MakeCseg({{0, 0, 0}, {2, 0, 0}, {2, 5, 0}}, {1, 1});
    CCseg fourth = MakeCseg({{0, 1, 0}, {3, 1, 0}, {3, 2, 0}}, {1, 1});
    CSpline* pair[] = {&third, &fourth};
    NormalizeSplineParams(pair, 0.01, 1);
    EXPECT_EQ(third.GetSegmentCount(), 2);
    EXPECT_EQ(fourth.GetSegmentCount(), 2);
}

} // namespace
