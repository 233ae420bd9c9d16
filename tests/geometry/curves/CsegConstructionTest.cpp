/*
 * Checks what the constructors of CCseg produce from points, grids, circles, arcs by angle,
 * conics, other curves and rounded polylines, together with the conversions that lead to a CCseg.
 * Small helpers reduce a curve to plain lists of degrees, boundary knots and control points, so
 * that the tests can compare its structure exactly and its geometry within a tolerance. Many tests
 * walk a table of cases, with SCOPED_TRACE naming the case that fails. The expected values rest on
 * two layout rules: neighbouring segments share one control point, and n segments are bounded by n
 * + 1 knots.
 */
#include "geometry/curves/Cseg.h"

#include "geometry/core/Pi.h"
#include "geometry/GeoExpect.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/core/RefusedGeometry.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Conic.h"
#include "geometry/curves/Edge.h"
#include "geometry/curves/PointToBezier.h"
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace {

CPointGrid Row(std::vector<CVertex> points)
{
    // The width has to equal the number of points before the copy, because std::copy writes into
    // cells that already exist and does not enlarge the grid.
    CPointGrid grid(static_cast<std::uint32_t>(points.size()), 1);
    std::copy(points.begin(), points.end(), grid.Cells().begin());
    return grid;
}

std::vector<int> SegmentDegrees(const CCseg& c)
{
    // Building the vector from the iterator pair converts each degree to int, so the result
    // compares directly with the int lists in the tests.
    return {c.GetOrder().Degrees().begin(), c.GetOrder().Degrees().end()};
}

std::vector<double> SpanKnots(const CCseg& c)
{
    std::vector<double> k;
    // The loop includes GetSegmentCount() itself: two segments have the three boundaries 0, 1 and
    // 2, and the last one is the end of the curve.
    for (int i = 0; i <= c.GetSegmentCount(); ++i)
        k.push_back(c.GetKnots().SpanKnot(i));
    return k;
}

const CVertex& Point(const CCseg& c, int i)
{
    // at() turns an index past the last control point into an exception, so a curve with too few
    // points fails the test instead of reading outside the array.
    return c.GetControlPoints().Cells().at(static_cast<std::size_t>(i));
}

// Largest deviation of |P(t) - centre| from r over a dense sampling of the curve.
double RadialError(const CCseg& c, const CVertex& centre, double r)
{
    double worst = 0.0;
    const double t0 = c.GetT0();
    const double tn = c.GetTn();
    // Running to 400 inclusive takes 401 samples, so both ends of the curve are measured too.
    for (int k = 0; k <= 400; ++k) {
        const CVertex p = c.GetPoint(t0 + (tn - t0) * k / 400);
        // A radius may be negative to mark a clockwise circle, while a distance from the centre
        // cannot be, hence the absolute value.
        worst = std::max(worst, std::fabs((p - centre).Length() - std::fabs(r)));
    }
    return worst;
}

// The straight one-segment curve from a to b.
CCseg Line(CVertex a, CVertex b)
{
    return CCseg(a, b);
}

// ---------------------------------------------------------------------------- from points

TEST(CsegConstruction, PointsGridsAndDegreeLists)
{
    // The midpoint of (1, 2, 3) and (4, 6, 3) is (2.5, 4, 3), and finding it at t = 0.5 shows that
    // the single line runs over the knots 0 to 1.
    const CCseg line({1, 2, 3}, {4, 6, 3});
    EXPECT_TRUE(line.IsValid());
    EXPECT_EQ(SegmentDegrees(line), std::vector<int>({1}));
    EXPECT_TRUE(line.GetKnots().IsUniform());
    EXPECT_EQ(line.GetName(), CString(u"Spline"));
    ExpectNear(line.GetPoint(0.5), {2.5, 4, 3});

    // Seven points are just enough for two cubics: 2 * 3 + 1, since the fourth point ends the
    // first segment and starts the second.
    const CPointGrid grid = Row({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}, {4, 0, 0}, {5, 1, 0}, {6, 1, 0}});
    const CCseg two(grid, 2, 3);
    EXPECT_EQ(two.GetPointCount(), 7);
    // The list has one entry more than there are segments; the closing 6 is the index of the last
    // control point.
    EXPECT_EQ(two.GetSegmentStarts(), std::vector<std::uint32_t>({0, 3, 6}));
    EXPECT_EQ(SpanKnots(two), std::vector<double>({0, 1, 2}));
    // The single-segment form takes the first d + 1 points only.
    const CCseg one(grid, 2);
    EXPECT_EQ(one.GetPointCount(), 3);
    ExpectNear(one.GetEndPoint(), {2, 1, 0});

    // Three knots bound two spans, which matches the two cubics. The parameter 0.5 is then the
    // joint, so the curve passes through control point 3 at (3, 0, 0).
    const CKnotenvektor explicitKnots({0.0, 0.5, 2.0}, {1, 1, 1}, 0);
    const CCseg knotted(grid, 2, 3, explicitKnots);
    EXPECT_EQ(SpanKnots(knotted), std::vector<double>({0, 0.5, 2}));
    ExpectNear(knotted.GetPoint(0.5), {3, 0, 0});

    const CVertexArray list(grid.GetFirstRow());
    // Mixed degrees add up to the starts: 0, then 0 + 1 = 1, 1 + 3 = 4 and 4 + 2 = 6, which uses
    // the seven points exactly.
    const CCseg mixed(list, COrder({1, 3, 2}));
    EXPECT_EQ(mixed.GetSegmentStarts(), std::vector<std::uint32_t>({0, 1, 4, 6}));
    EXPECT_TRUE(mixed.IsValid());
}

TEST(CsegConstruction, TooFewPointsOrBadDegrees)
{
    // Four points carry one cubic at most, so the first case below fails on the count of points
    // while the others fail on the degree or the segment count alone.
    const CPointGrid grid = Row({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    struct Case {
        const char* why;
        int count, degree;
    } const cases[] = {
        {"c d + 1 = 7 points asked of 4", 2, 3},
        {"a degree above the Bernstein tables", 1, 16},
        {"a negative degree", 1, -1},
        {"no segments", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_THROW(CCseg(grid, c.count, c.degree), CRefusedGeometry);
    }
    // A single segment of degree 4 needs five points, one more than the grid holds.
    EXPECT_THROW(CCseg(grid, 4), CRefusedGeometry);
    // The points suffice for one cubic here; the refusal comes from the knots, whose three values
    // bound two spans for a single segment.
    EXPECT_THROW(CCseg(grid, 1, 3, CKnotenvektor({0.0, 1.0, 3.0}, {1, 1, 1}, 0)), CRefusedGeometry);

    // A reader catches refused data by the family's root; a broken precondition passes that
    // catch and reaches the command's handler as a program error.
    const auto caughtAs = [](const auto& work) -> std::string {
        // The handlers are tried in order, so an exception belonging to both families would count
        // as refused data. An exception of neither kind leaves the lambda and fails the test.
        try {
            work();
        } catch (const CExceptionBase&) {
            return "refused data";
        } catch (const std::invalid_argument&) {
            return "program error";
        }
        return "nothing";
    };
    EXPECT_EQ(caughtAs([&] { CCseg(grid, 1, 16); }), "refused data");
    // Index 4 is the first one past the end of four points, which makes it a broken precondition
    // of the caller and not bad input data.
    EXPECT_EQ(caughtAs([&] { (void)CVertexArray(grid.GetFirstRow())[4]; }), "program error");

    // The list form with knots leaves an empty, invalid curve that still stores as one.
    const CVertexArray points(grid.GetFirstRow());
    const CKnotenvektor twoSpans({0.0, 1.0, 3.0}, {1, 1, 1}, 0);
    // Each of the two curves breaks one rule. Here two cubics fit the two spans but need seven
    // points; in the next, four points suit one cubic but the knots offer two spans.
    const CCseg tooFewPoints(points, COrder({3, 3}), twoSpans);
    const CCseg spansDiffer(points, COrder({3}), twoSpans);
    for (const CCseg* empty : {&tooFewPoints, &spansDiffer}) {
        EXPECT_EQ(empty->GetSegmentCount(), 0);
        EXPECT_EQ(empty->GetPointCount(), 0);
        EXPECT_FALSE(empty->IsValid());
        CArchive out(CArchive::store);
        // Serialize both stores and loads, so it needs an object it may change; the temporary copy
        // provides one for the const curve.
        CCseg(*empty).Serialize(out);
        const std::vector<std::uint8_t> bytes = out.Detach();
        CArchive in(bytes);
        CCseg loaded;
        EXPECT_NO_THROW(loaded.Serialize(in));
    }
}

// ---------------------------------------------------------------------------- circles and arcs

TEST(CsegConstruction, CircleSegmentsHandlesAndRadius)
{
    const CVertex c{1, 2, 0};
    // The segment count is the sweep divided by a quarter turn, rounded up: 1.5 pi gives 3, while
    // pi / 2 + 0.01 already gives 2. The sweep is listed as a positive angle, for the clockwise
    // circle as well.
    struct Case {
        const char* why;
        CCircle circle;
        int segments;
        double sweep;
    } const cases[] = {
        {"exactly a quarter", CCircle(c, 3, 0, kPi / 2), 1, kPi / 2},
        {"just over a quarter", CCircle(c, 3, 0, kPi / 2 + 0.01), 2, kPi / 2 + 0.01},
        {"three quarters", CCircle(c, 3, 0.3, 0.3 + 1.5 * kPi), 3, 1.5 * kPi},
        {"full circle", CCircle(c, 3), 4, 2 * kPi},
        {"clockwise half", CCircle(c, -3, kPi, 0), 2, kPi},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        const CCseg s(k.circle);
        ASSERT_EQ(s.GetSegmentCount(), k.segments);
        EXPECT_EQ(SegmentDegrees(s), std::vector<int>(static_cast<std::size_t>(k.segments), 3));
        // The parameter is the angle travelled in radians and starts at 0 even where the circle
        // starts at another angle, as in the three-quarter case that begins at 0.3.
        EXPECT_NEAR(s.GetT0(), 0.0, 1e-12);
        EXPECT_NEAR(s.GetTn(), k.sweep, 1e-9);
        ExpectNear(s.GetStartPoint(), k.circle.GetStartPoint(), 1e-12);
        ExpectNear(s.GetEndPoint(), k.circle.GetEndPoint(), 1e-12);
        // Each handle is 4/3 r tan(phi / 4) long for the segment's angle.
        const double handle = 4.0 / 3.0 * 3 * std::tan(k.sweep / k.segments / 4);
        // Segment j owns the points 3j to 3j + 3, so its two handles are the first and the last
        // leg of that group of four.
        for (int j = 0; j < k.segments; ++j) {
            EXPECT_NEAR((Point(s, 3 * j + 1) - Point(s, 3 * j)).Length(), handle, 1e-9);
            EXPECT_NEAR((Point(s, 3 * j + 3) - Point(s, 3 * j + 2)).Length(), handle, 1e-9);
        }
        // The cubic quarter circle strays at most 2.7e-4 r from the circle.
        EXPECT_LT(RadialError(s, c, 3), 3e-4 * 3);
        // The tangent turns in the circle's sense.
        const CVektor radial = s.GetStartPoint() - c;
        // The z component of the cross product is positive for a counter-clockwise start and
        // negative for a clockwise one. Multiplying by the signed radius makes one comparison
        // serve both senses.
        EXPECT_GT(radial.Cross(s.GetTangent(0.0)).z * k.circle.GetRadius(), 0.0);
    }
    const CCseg full{CCircle(c, 3)};
    // The comparison is exact on purpose: a full circle has to close without the small residue
    // that the sine of 2 pi leaves in floating point.
    EXPECT_EQ(full.GetStartPoint(), full.GetEndPoint());
}

TEST(CsegConstruction, ArcsByAngle)
{
    const double r = 2;
    const CVertex c{10, -5, 1};
    {
        // The arguments are centre, start angle, end angle and radius, and a full turn again
        // splits into quarters.
        const CCseg whole(c, 0, 2 * kPi, r);
        EXPECT_EQ(whole.GetSegmentCount(), 4);
        EXPECT_EQ(SpanKnots(whole), std::vector<double>({0, kPi / 2, kPi, 1.5 * kPi, 2 * kPi}));
        EXPECT_NEAR((Point(whole, 1) - Point(whole, 0)).Length(), 4.0 / 3.0 * r * std::tan(kPi / 8), 1e-12);
        // Half a turn from (12, -5, 1) about (10, -5, 1) leads to (8, -5, 1), so the parameter
        // equals the angle at this joint.
        ExpectNear(whole.GetPoint(kPi), {8, -5, 1}, 1e-12);
        EXPECT_LT(RadialError(whole, c, r), 3e-4 * r);
    }
    {
        // Backwards: clockwise from (0, r) to (r, 0) about the centre, t standing for pi/2 - t.
        const CCseg back(c, kPi / 2, 0, r);
        EXPECT_EQ(back.GetSegmentCount(), 1);
        EXPECT_EQ(SpanKnots(back), std::vector<double>({0, kPi / 2}));
        ExpectNear(back.GetStartPoint(), c + CVektor(0, r, 0), 1e-12);
        ExpectNear(back.GetEndPoint(), c + CVektor(r, 0, 0), 1e-12);
        ExpectNear(back.GetPoint(kPi / 2 - kPi / 4), c + CVektor(r * std::cos(kPi / 4), r * std::sin(kPi / 4), 0), 1e-12);
        // At the top of the circle a clockwise arc heads towards positive x with no vertical part;
        // a counter-clockwise one would give a negative x.
        EXPECT_GT(back.GetTangent(0).x, 0.0);
        EXPECT_NEAR(back.GetTangent(0).y, 0.0, 1e-12);
    }
    {
        // A sweep of 5e-7 still yields one segment and not an empty curve. The next two arcs
        // bracket the slack in the quarter-turn rule: 5e-7 over a quarter stays one segment, 2e-6
        // over becomes two.
        const CCseg tiny(c, 1.0, 1.0 + 5e-7, r);
        EXPECT_EQ(tiny.GetSegmentCount(), 1);
        const CCseg justOver(c, 0, kPi / 2 + 2e-6, r);
        EXPECT_EQ(justOver.GetSegmentCount(), 2);
        const CCseg justUnder(c, 0, kPi / 2 + 5e-7, r);
        EXPECT_EQ(justUnder.GetSegmentCount(), 1);
    }
    EXPECT_THROW(CCseg(c, 0, std::nan(""), r), CRefusedGeometry);
    // At one segment per quarter turn, an angle of 1e12 would ask for more than 6e11 segments, so
    // it is refused in the same way as NaN.
    EXPECT_THROW(CCseg(c, 0, 1e12, r), CRefusedGeometry);
}

TEST(CsegConstruction, ArcHandlesSettleOnTheCircle)
{
    // A quarter circle of radius 5 with wrong handles: the end tangents set them right.
    CPointGrid grid = Row({{5, 0, 0}, {9, 9, 9}, {-9, 9, 9}, {0, 5, 0}});
    // The end points stay where they are and the two inner points are overwritten, so their
    // nonsense values must not matter. The tangents have lengths 2 and 3, yet both handles come
    // out equally long: about 2.76, within the 2e-3 allowed.
    CCseg::SetArcSegment(grid, {0, 2, 0}, {-3, 0, 0}, 0);
    const double expected = 4.0 / 3.0 * 5 * std::tan(kPi / 8);
    EXPECT_NEAR((grid.Cells()[1] - grid.Cells()[0]).Length(), expected, 2e-3);
    EXPECT_NEAR((grid.Cells()[3] - grid.Cells()[2]).Length(), expected, 2e-3);
    // The y value is compared with itself, so this checks only that the handle lies on the line x
    // = 5 in the plane z = 0; its length was checked above.
    ExpectNear(grid.Cells()[1], {5, grid.Cells()[1].y, 0});
    ExpectNear(grid.Cells()[0], {5, 0, 0});

    // Nearly parallel tangents keep the chord thirds.
    CPointGrid straight = Row({{0, 0, 0}, {}, {}, {3, 0, 0}});
    // The chord is 3 long, so each handle is 1 long and follows its own tangent: one ends at (1,
    // 0, 0), the other at about (2, -0.0005, 0).
    CCseg::SetArcSegment(straight, {1, 0, 0}, {1, 0.0005, 0}, 0);
    ExpectNear(straight.Cells()[1], {1, 0, 0});
    ExpectNear(straight.Cells()[2], CVertex(3, 0, 0) - CVektor(1, 0.0005, 0).Normalized());
}

TEST(CsegConstruction, ConicRefinedToTolerance)
{
    // x^2 / a^2 + y^2 / b^2 = 1 over its first quadrant.
    const auto ellipse = [](double a, double b) {
        return CConic(1 / (a * a), 0, 1 / (b * b), 0, 0, -1, {a, 0, 0}, {0, b, 0});
    };
    // The error of a cubic arc grows with the radius and falls by about 64 when the arc is halved.
    // A quarter of radius 100 misses by about 0.027 and its halves by about 0.0004, so one split
    // is enough; radius 1000 needs a second round, which gives four pieces.
    struct Case {
        const char* why;
        double a, b;
        int segments;
    } const cases[] = {
        {"a quarter circle of radius 1 is within 0.001 at once", 1, 1, 1},
        {"radius 100 splits once", 100, 100, 2},
        {"radius 1000 splits the second half in the same pass", 1000, 1000, 4},
        {"an ellipse is no circle: its arcs need more pieces", 10, 5, 7},
        {"an enormous circle stops at 12", 1e6, 1e6, 12},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        const CConic conic = ellipse(k.a, k.b);
        const CCseg s(conic);
        EXPECT_EQ(s.GetSegmentCount(), k.segments);
        EXPECT_TRUE(s.IsValid());
        EXPECT_NEAR(s.GetT0(), 0.0, 1e-15);
        EXPECT_NEAR(s.GetTn(), kPi / 2, 1e-15);
        // The tolerance grows with the size of the conic, because rounding errors in the
        // coordinates do so too.
        ExpectNear(s.GetStartPoint(), {k.a, 0, 0}, 1e-9 * k.a);
        ExpectNear(s.GetEndPoint(), {0, k.b, 0}, 1e-9 * k.a);
        // Every joint lies on the conic at its knot.
        for (int i = 0; i <= s.GetSegmentCount(); ++i)
            ExpectNear(s.GetPoint(s.GetKnots().SpanKnot(i)), conic.GetPoint(s.GetKnots().SpanKnot(i)), 1e-9 * k.a);
        // At the limit of 12 segments refinement stops whether or not the tolerance is met, so
        // accuracy is checked only below that count.
        if (k.segments < 12)
            for (int i = 0; i < s.GetSegmentCount(); ++i) {
                const double mid = s.GetKnots().GetSpanMid(i);
                // The conic's point is compared with the curve at the parameter GetParamNear
                // returns for it, not at mid itself, so that a mere shift along the curve does not
                // count as a deviation.
                EXPECT_LT((s.GetPoint(s.GetParamNear(mid, conic.GetPoint(mid))) - conic.GetPoint(mid)).Length(), 0.001);
            }
    }
}

// ---------------------------------------------------------------------------- joins

TEST(CsegConstruction, PointAndCurve)
{
    // The unit quarter circle runs from (1, 0, 0) to (0, 1, 0) over the parameters 0 to pi / 2;
    // the points below are placed relative to these two ends.
    CCseg arc({0, 0, 0}, 0, kPi / 2, 1);
    arc.SetColor(5);

    // A point 5e-7 from the start counts as the start itself. Adding a line there would create a
    // segment of almost no length, so the arc comes back unchanged.
    const CCseg same({1, 5e-7, 0}, arc);
    EXPECT_EQ(SegmentDegrees(same), SegmentDegrees(arc));
    EXPECT_EQ(SpanKnots(same), SpanKnots(arc));
    EXPECT_EQ(same.GetControlPoints().Cells(), arc.GetControlPoints().Cells());

    const CCseg before({3, 0, 0}, arc);
    EXPECT_EQ(SegmentDegrees(before), std::vector<int>({1, 3}));
    // The line is placed before the arc on the knots -1 to 0, so the arc keeps its own parameters.
    // Half way along, at -0.5, lies (2, 0, 0), the middle between (3, 0, 0) and (1, 0, 0).
    EXPECT_EQ(SpanKnots(before), std::vector<double>({-1, 0, kPi / 2}));
    EXPECT_EQ(before.GetColor(), 5u);
    ExpectNear(before.GetPoint(-0.5), {2, 0, 0});
    EXPECT_TRUE(before.IsValid());

    const CCseg after(arc, {0, 3, 0});
    EXPECT_EQ(SegmentDegrees(after), std::vector<int>({3, 1}));
    EXPECT_EQ(SpanKnots(after), std::vector<double>({0, kPi / 2, kPi / 2 + 1}));
    ExpectNear(after.GetEndPoint(), {0, 3, 0});
    EXPECT_EQ(CCseg(arc, {5e-7, 1, 0}).GetSegmentCount(), 1);
}

TEST(CsegConstruction, TwoCurvesJoinedOrBridged)
{
    const CCseg a = Line({0, 0, 0}, {1, 0, 0});
    struct Case {
        const char* why;
        double gap;
        std::vector<int> degrees;
        std::vector<double> knots;
    } const cases[] = {
        {"touching", 0.0, {1, 1}, {0, 1, 2}},
        {"just below 1e-6: joined at the first curve's end", 0.9e-6, {1, 1}, {0, 1, 2}},
        {"1e-6 apart: bridged by a line of one knot unit", 1e-6, {1, 1, 1}, {0, 1, 2, 3}},
        {"far apart", 2.0, {1, 1, 1}, {0, 1, 2, 3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        // The second curve starts straight above the end of the first, so k.gap is exactly the
        // distance that decides between joining and bridging.
        const CCseg b = Line({1, k.gap, 0}, {1, 5, 0});
        const CCseg ab(&a, &b);
        EXPECT_EQ(SegmentDegrees(ab), k.degrees);
        EXPECT_EQ(SpanKnots(ab), k.knots);
        EXPECT_EQ(ab.GetPointCount(), static_cast<int>(k.degrees.size()) + 1);
        // The test is exact: the joint is the first curve's end even when the second one starts
        // 0.9e-6 away, and no average of the two is taken.
        EXPECT_EQ(Point(ab, 1), CVertex(1, 0, 0));
        EXPECT_EQ(ab.GetEndPoint(), CVertex(1, 5, 0));
        EXPECT_TRUE(ab.IsValid());
    }
    // Explicit knots continue after the first curve's end.
    CCseg b = Line({5, 5, 0}, {6, 5, 0});
    // The second curve keeps its knot length of 2 but not its position: a covers 0 to 1, the
    // bridge 1 to 2, and b moves from 10..12 to 2..4.
    b.GetKnots().SetClampedRange(10, 12);
    EXPECT_EQ(SpanKnots(CCseg(&a, &b)), std::vector<double>({0, 1, 2, 4}));

    // A null pointer on either side gives the other curve alone, and so does an empty curve; no
    // bridge is drawn to something without points.
    EXPECT_EQ(SpanKnots(CCseg(nullptr, &b)), SpanKnots(b));
    EXPECT_EQ(CCseg(&a, nullptr).GetControlPoints().Cells(), a.GetControlPoints().Cells());
    const CCseg empty;
    EXPECT_EQ(CCseg(&empty, &b).GetSegmentCount(), 1);
}

// The transition compares the ends of both curves and reverses or reorders them so that the
// closest pair meets. In the last case each end of g2 is sqrt(2) from each end of g1, which fixes
// the result for a tie.
TEST(CsegConstruction, TransitionJoinsTheNearestEnds)
{
    const CCseg g1 = Line({0, 0, 0}, {2, 0, 0});
    struct Case {
        const char* why;
        CVertex s2, e2;
        CVertex start, end;
    } const cases[] = {
        {"end to start: as given", {2, 0, 0}, {2, 3, 0}, {0, 0, 0}, {2, 3, 0}},
        {"end to end: g2 reversed", {2, 3, 0}, {2, 0, 0}, {0, 0, 0}, {2, 3, 0}},
        {"start to end: g2 first", {0, 3, 0}, {0, 0, 0}, {0, 3, 0}, {2, 0, 0}},
        {"start to start: g2 first and reversed", {0, 0, 0}, {0, 3, 0}, {0, 3, 0}, {2, 0, 0}},
        {"all four ends equally far: g1 first, g2 as given", {1, 1, 0}, {1, -1, 0}, {0, 0, 0}, {1, -1, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        const CCseg g2 = Line(k.s2, k.e2);
        const CCseg t(&g1, &g2, 0, 1e-6);
        ExpectNear(t.GetStartPoint(), k.start);
        ExpectNear(t.GetEndPoint(), k.end);
        EXPECT_TRUE(t.IsValid());
        EXPECT_EQ(g2.GetStartPoint(), k.s2); // the input is not reversed
    }

    // Type decides the shared point when the gap is below the tolerance.
    const CCseg g2 = Line({2, 0.04, 0}, {2, 3, 0});
    struct Shared {
        int type;
        CVertex point;
    } const shared[] = {{0, {2, 0, 0}}, {1, {2, 0.04, 0}}, {2, {2, 0.02, 0}}, {7, {2, 0, 0}}};
    for (const Shared& s : shared) {
        SCOPED_TRACE(s.type);
        const CCseg t(&g1, &g2, s.type, 0.1);
        EXPECT_EQ(SegmentDegrees(t), std::vector<int>({1, 1}));
        ExpectNear(Point(t, 1), s.point);
    }
    // With the tolerance at 0.01 the same gap of 0.04 is too wide, and a line bridges it.
    EXPECT_EQ(SegmentDegrees(CCseg(&g1, &g2, 0, 0.01)), std::vector<int>({1, 1, 1}));
    EXPECT_EQ(CCseg(&g1, nullptr, 2, 0.1).GetEndPoint(), CVertex(2, 0, 0));
}

TEST(CsegConstruction, HalfContourJoinedWithItsMirrorImage)
{
    // A half groove from the flank down to the axis x = 5, and its mirror image, which ends
    // on the axis too: the transition reverses the copy so that the whole contour runs on.
    CCseg left({0, 4, 0}, CCseg({5, 4, 0}, kPi, 1.5 * kPi, 4 * 1.0));
    CCseg right = left;
    // Mirror changes the curve in place, so it works on a copy. The result runs from (10, 4, 0) to
    // (5, 0, 0), and both halves therefore end on the axis.
    right.Mirror(CVertex(5, 0, 0), CVektor(1, 0, 0));
    const CCseg whole(&left, &right, 0, 1e-6);
    EXPECT_EQ(whole.GetSegmentCount(), 4);
    ExpectNear(whole.GetStartPoint(), {0, 4, 0}, 1e-12);
    ExpectNear(whole.GetEndPoint(), {10, 4, 0}, 1e-12);
    ExpectNear(whole.GetPoint(whole.GetKnots().SpanKnot(2)), {5, 0, 0}, 1e-12);
    // Span 2 is the reversed mirror image of the left arc, which is span 1. Their middles are
    // symmetric about x = 5, so the x values add up to 10.
    EXPECT_NEAR(whole.GetPoint(whole.GetKnots().GetSpanMid(2)).x, 10 - left.GetPoint(left.GetKnots().GetSpanMid(1)).x,
                1e-12);
}

TEST(CsegConstruction, BlendFilletsTheCorner)
{
    const double r = 2;
    const double handle = 4.0 / 3.0 * r * std::tan(kPi / 8);
    {
        // Two lines meeting at a right angle: both trimmed back by r.
        const CCseg c1 = Line({0, 0, 0}, {10, 0, 0});
        const CCseg c2 = Line({10, 0, 0}, {10, 10, 0});
        // At a right angle the tangent points lie r from the corner, at (8, 0, 0) and (10, 2, 0),
        // and the centre is (8, 2, 0). The fillet is the second of three uniform spans, so t = 1.5
        // is its middle.
        const CCseg b(c1, c2, r);
        EXPECT_EQ(SegmentDegrees(b), std::vector<int>({1, 3, 1}));
        EXPECT_TRUE(b.GetKnots().IsUniform());
        ExpectNear(Point(b, 1), {8, 0, 0}, 1e-9);
        ExpectNear(Point(b, 4), {10, 2, 0}, 1e-9);
        EXPECT_NEAR((Point(b, 2) - Point(b, 1)).Length(), handle, 2e-3);
        EXPECT_NEAR((b.GetPoint(1.5) - CVertex(8, 2, 0)).Length(), r, 1e-3);
        // Through the transition: type 3 takes the tolerance as radius.
        EXPECT_EQ(CCseg(&c1, &c2, 3, r).GetControlPoints().Cells(), b.GetControlPoints().Cells());
    }
    {
        // Lines that stop short of the fillet are lengthened by lines to its ends.
        const CCseg c1 = Line({0, 0, 0}, {5, 0, 0});
        const CCseg c2 = Line({10, 5, 0}, {10, 10, 0});
        // The eight control points include both old line ends at index 1 and 6. The fillet takes 2
        // to 5, from (8, 0, 0) to (10, 2, 0).
        const CCseg b(c1, c2, r);
        EXPECT_EQ(SegmentDegrees(b), std::vector<int>({1, 1, 3, 1, 1}));
        ExpectNear(Point(b, 2), {8, 0, 0}, 1e-9);
        ExpectNear(Point(b, 5), {10, 2, 0}, 1e-9);
        EXPECT_EQ(b.GetEndPoint(), CVertex(10, 10, 0));
    }
    {
        // Radius 0 (type 4): the lines meet at the corner through a collapsed cubic.
        const CCseg c1 = Line({0, 0, 0}, {5, 0, 0});
        const CCseg c2 = Line({10, 5, 0}, {10, 10, 0});
        // Type 4 does not use the 0.5 as a radius: both ends of the cubic fall on the corner (10,
        // 0, 0), where the extended lines cross.
        const CCseg b(&c1, &c2, 4, 0.5);
        EXPECT_EQ(SegmentDegrees(b), std::vector<int>({1, 1, 3, 1, 1}));
        ExpectNear(Point(b, 2), {10, 0, 0}, 1e-9);
        ExpectNear(Point(b, 5), {10, 0, 0}, 1e-9);
    }
}

// ---------------------------------------------------------------------------- rounded polyline

TEST(CsegConstruction, PolylineWithRoundedCorners)
{
    // Each point has one radius. A corner consumes radius times tan(turn / 2) of both its edges:
    // with radius 1 at a right angle that is 1, which uses up edges of length 1 and leaves no
    // line. The sharp corner turns by about 166 degrees and is split into two arcs.
    struct Case {
        const char* why;
        std::vector<CVertex> points;
        std::vector<double> radii;
        std::vector<int> degrees;
    } const cases[] = {
        {"all radii 0: a line per edge", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {4, 2, 0}}, {0, 0, 0, 0}, {1, 1, 1}},
        {"one arc between lines", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, {0, 1, 0}, {1, 3, 1}},
        {"the tangent point on the start: the arc without a line", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1, 0}, {3}},
        {"a corner over 90.1 degrees: two arcs", {{0, 0, 0}, {4, 0, 0}, {0, 1, 0}}, {0, 0.2, 0}, {1, 3, 3, 1}},
        {"a single point: one collapsed line", {{3, 3, 0}}, {1}, {1}},
        {"a closed square with all corners rounded", {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}},
         {1, 1, 1, 1, 1}, {1, 3, 1, 3, 1, 3, 1, 3, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        const CCseg c(Row(k.points), k.radii);
        EXPECT_EQ(SegmentDegrees(c), k.degrees);
        EXPECT_TRUE(c.GetKnots().IsUniform());
        EXPECT_EQ(c.GetPointCount(), c.GetOrder().GetDegreeSum() + 1);
        ExpectNear(c.GetStartPoint(), k.points.front());
        ExpectNear(c.GetEndPoint(), k.points.back(), 1e-12);
    }

    EXPECT_EQ(CCseg(CPointGrid(), std::vector<double>()).GetSegmentCount(), 0);
    // Two points with a single radius break the caller's duty to pass lists of equal length, so
    // the error is the program kind and not refused geometry.
    EXPECT_THROW(CCseg(Row({{0, 0, 0}, {1, 0, 0}}), std::vector<double>{1}), std::invalid_argument);

    // The right-angle fillet of radius 1 at (2, 0): tangent points and handles as drawn.
    const CCseg c(Row({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}), {0, 1, 0});
    // The handle length is about 0.5523, so k is about 0.4477 and the inner points are (1.5523, 0,
    // 0) and (2, 0.4477, 0).
    const double k = 1 - 4.0 / 3.0 * std::tan(kPi / 8);
    const std::vector<CVertex> expected{{0, 0, 0}, {1, 0, 0}, {2 - k, 0, 0}, {2, k, 0}, {2, 1, 0}, {2, 2, 0}};
    for (int i = 0; i < 6; ++i)
        ExpectNear(Point(c, i), expected[static_cast<std::size_t>(i)], 1e-12);
    // Dropping the first and last point leaves the four of the arc, which can then be measured
    // alone against the circle about (1, 1, 0).
    const CCseg fillet(Row(std::vector<CVertex>(expected.begin() + 1, expected.end() - 1)), 1, 3);
    EXPECT_LT(RadialError(fillet, {1, 1, 0}, 1), 3e-4);
}

// ---------------------------------------------------------------------------- conversions

TEST(CsegConstruction, ConversionsOfTheCurveKinds)
{
    CEdge edge({1, 1, 0}, {4, 5, 0});
    edge.SetColor(7);
    for (const auto& geo : {edge.ToCseg(), edge.ToBezier(0.01)}) {
        ASSERT_NE(geo, nullptr);
        // The assertion has to precede the static_cast, which does not check the type itself;
        // ASSERT leaves the test when the object is no CCseg.
        ASSERT_TRUE(geo->IsCseg());
        const auto& c = static_cast<const CCseg&>(*geo);
        EXPECT_EQ(SegmentDegrees(c), std::vector<int>({1}));
        EXPECT_EQ(c.GetStartPoint(), CVertex(1, 1, 0));
        EXPECT_EQ(c.GetEndPoint(), CVertex(4, 5, 0));
        EXPECT_EQ(c.GetColor(), 7u);
    }

    CCircle circle({0, 0, 0}, 2, 0, kPi);
    circle.SetColor(3);
    const auto arc = circle.ToCseg();
    ASSERT_TRUE(arc && arc->IsCseg());
    EXPECT_EQ(static_cast<const CCseg&>(*arc).GetSegmentCount(), 2);
    EXPECT_EQ(arc->GetColor(), 3u);

    // The coefficients stand for x^2 + 4 y^2 = 4, an ellipse with half axes 2 and 1, taken from
    // (2, 0, 0) to (0, 1, 0).
    const auto conic = CConic(1, 0, 4, 0, 0, -4, {2, 0, 0}, {0, 1, 0}).ToCseg();
    ASSERT_TRUE(conic && conic->IsCseg());
    ExpectNear(conic->GetEndPoint(), {0, 1, 0}, 1e-12);

    const CCseg original(CVertexArray(std::vector<CVertex>{{0, 0, 0}, {1, 2, 0}, {3, 2, 0}}), COrder({2}));
    // A curve that is already a CCseg comes back with the same points and segment starts from both
    // conversions; its quadratic is not raised to a cubic.
    for (const auto& copy : {original.ToCseg(), original.ToBezier(0.01), CGeo::Clone(&original)}) {
        ASSERT_TRUE(copy && copy->IsCseg());
        const auto& c = static_cast<const CCseg&>(*copy);
        EXPECT_EQ(c.GetControlPoints().Cells(), original.GetControlPoints().Cells());
        EXPECT_EQ(c.GetSegmentStarts(), original.GetSegmentStarts());
    }

    CGeoVertex vertex({1, 2, 3});
    vertex.SetColor(9);
    EXPECT_EQ(vertex.ToBezier(0.01), nullptr); // the core cannot make curves
    const auto point = PointToBezier(vertex);
    EXPECT_EQ(SegmentDegrees(*point), std::vector<int>({1}));
    EXPECT_EQ(point->GetStartPoint(), CVertex(1, 2, 3));
    EXPECT_EQ(point->GetEndPoint(), CVertex(1, 2, 3));
    // Unlike the edge and the circle above, the vertex does not hand on its colour: the 9 set
    // before is gone and the default applies.
    EXPECT_EQ(point->GetColor(), GEO_COLOR_DEFAULT);
}

} // namespace
