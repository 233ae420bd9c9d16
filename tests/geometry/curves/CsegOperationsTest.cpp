/*
 * Applies CCseg's editing and query operations to small curves whose results can be worked out by
 * hand. The editing tests mostly copy a constant curve, change the copy in place, and compare it
 * with the original or with listed degrees, knots and points. LineAndBow serves most of them
 * because its spans have unequal widths, 2 and 1, so a mix-up between a curve parameter and a
 * position within a segment changes the result. Requests that must do nothing are checked with
 * ExpectUnchanged, while successful edits usually end in ExpectSound, which ties the point, degree
 * and knot counts together.
 */
#include "geometry/curves/Cseg.h"

#include "geometry/core/GeoAttachments.h"
#include "geometry/curves/CsegOperationsExpect.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace cseg_ops;

// ---------------------------------------------------------------------------- knots, degrees

TEST(CsegOperations, InsertKnotIgnoresEndsKnotsAndOutsideParameters)
{
    const CCseg before = LineAndBow();
    // Both ends, the inner knot 2 and a value 5e-13 beside it would create an empty or nearly
    // empty span. The NaN must be refused too, although every ordered comparison with it is false,
    // so a plain "below start or above end" test would let it through.
    for (double t : {0.0, 3.0, 2.0, 2.0 + 5e-13, -1.0, 4.0, std::nan("")}) {
        SCOPED_TRACE(testing::Message() << "t " << t);
        CCseg c = before;
        c.InsertKnot(t, 1);
        ExpectUnchanged(c, before);
    }
}

TEST(CsegOperations, InsertKnotSplitsTheSegmentAtTheCurvePoint)
{
    const CCseg before = LineAndBow();
    CCseg c = before;
    c.InsertKnot(2.25, 1);
    EXPECT_EQ(Degrees(c), (std::vector<int>{1, 3, 3}));
    EXPECT_EQ(Knots(c), (std::vector<double>{0.0, 2.0, 2.25, 3.0}));
    // Splitting a cubic turns 4 control points into 7, since the two halves share the joint, hence
    // 3 more. The joint sits at index 4: the line's degree 1 plus the first half's degree 3.
    EXPECT_EQ(c.GetPointCount(), before.GetPointCount() + 3);
    ExpectNear(c.GetControlPoints().Cells()[4], before.GetPoint(2.25), 1e-14);
    ExpectSameShape(c, before, 0.0, 3.0);
    ExpectSound(c);

    // Uniform knots: the middle of one cubic.
    CCseg q = QuarterCircle(1.0);
    // The uniform form holds only the steps 0 .. n, so a knot at 0.5 needs the explicit list.
    q.InsertKnot(0.5, 1);
    EXPECT_EQ(Knots(q), (std::vector<double>{0.0, 0.5, 1.0}));
    ExpectSameShape(q, QuarterCircle(1.0), 0.0, 1.0);
}

TEST(CsegOperations, ElevateSegmentDegreeKeepsTheShape)
{
    const CCseg before = LineAndBow();
    CCseg c = before;
    c.ElevateSegmentDegree(0, 4);
    c.ElevateSegmentDegree(1, 15);
    EXPECT_EQ(Degrees(c), (std::vector<int>{4, 15}));
    // Degree sum plus one: 4 + 15 + 1 = 20. The two segments share one point at the joint.
    EXPECT_EQ(c.GetPointCount(), 20);
    EXPECT_EQ(Knots(c), Knots(before));
    // The samples run half a unit past both ends, so the continuation of the end segments must
    // survive the elevation as well.
    ExpectSameShape(c, before, -0.5, 3.5, 1e-11);
    ExpectSound(c);

    // Requests that would change nothing, or leave a degree no evaluation handles.
    for (auto [i, target] : {std::pair{-1, 5}, {2, 5}, {1, 3}, {1, 2}, {1, 16}}) {
        // Segments -1 and 2 do not exist, target 3 is the bow's present degree, 2 would lower it,
        // and 16 is above the highest degree, 15.
        SCOPED_TRACE(testing::Message() << "segment " << i << " target " << target);
        CCseg d = before;
        d.ElevateSegmentDegree(i, target);
        ExpectUnchanged(d, before);
    }
}

// ---------------------------------------------------------------------------- trimming

TEST(CsegOperations, GetPartKeepsTheParameterValues)
{
    const CCseg before = LineAndBow();
    struct Row {
        const char* why;
        double a, b;
        std::vector<double> knots;
        std::vector<int> degrees;
    };
    // The kept piece is not moved back to 0: its knots stay the old parameter values, with the cut
    // positions as new ends. A cut exactly on the joint, as in 0 .. 2, must not leave an empty
    // span or a stray segment behind.
    const Row rows[] = {
        {"inside one segment", 2.2, 2.7, {2.2, 2.7}, {3}},
        {"across the joint", 1.0, 2.5, {1.0, 2.0, 2.5}, {1, 3}},
        {"from the start", 0.0, 2.0, {0.0, 2.0}, {1}},
        {"beyond both ends is the whole range", -1.0, 4.0, {0.0, 2.0, 3.0}, {1, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        CCseg c = before;
        c.GetPart(row.a, row.b);
        EXPECT_EQ(Knots(c), row.knots);
        EXPECT_EQ(Degrees(c), row.degrees);
        // The range comes from the expected knots and not from a and b, because a request such as
        // -1 .. 4 is clamped to 0 .. 3.
        ExpectSameShape(c, before, row.knots.front(), row.knots.back(), 1e-12);
        ExpectSound(c);
    }
}

TEST(CsegOperations, GetPartOfTheWholeRangeOrAnEmptyRangeChangesNothing)
{
    const CCseg before = LineAndBow();
    // Limits within 5e-13 of the ends count as the whole range. An empty range, a reversed one and
    // one with a NaN limit leave the curve alone and do not reduce it to nothing.
    for (auto [a, b] : {std::pair{0.0, 3.0}, {5e-13, 3.0 - 5e-13}, {2.5, 2.5}, {2.7, 2.2}, {std::nan(""), 1.0}}) {
        SCOPED_TRACE(testing::Message() << a << " .. " << b);
        CCseg c = before;
        c.GetPart(a, b);
        ExpectUnchanged(c, before);
    }
}

// ---------------------------------------------------------------------------- parameters

TEST(CsegOperations, ParametrizeByLengthNormalisesTheCumulativeLengths)
{
    CCseg c = MakeCseg({{0, 0, 0}, {1, 0, 0}, {1, 3, 0}}, {1, 1});
    c.ParametrizeByLength();
    // The segments are 1 and 3 long, so the cumulative lengths 0, 1, 4 divided by the total 4 give
    // 0, 0.25, 1.
    EXPECT_EQ(Knots(c), (std::vector<double>{0.0, 0.25, 1.0}));
    EXPECT_FALSE(c.GetKnots().IsUniform());

    // One segment gets 0, 1: the uniform values.
    CCseg one = MakeCseg({{0, 0, 0}, {7, 0, 0}}, {1}, {2.0, 5.0});
    one.ParametrizeByLength();
    EXPECT_EQ(Knots(one), (std::vector<double>{0.0, 1.0}));
    EXPECT_TRUE(one.GetKnots().IsUniform());
}

TEST(CsegOperations, ReverseRunsBackOverTheSameRange)
{
    const CCseg before = LineAndBow();
    CCseg c = before;
    c.Reverse();
    // Each knot k becomes 0 + 3 - k, taken in reverse order: 3, 2, 0 turn into 0, 1, 3. The start
    // and end parameters stay, so the point at t is the former point at 3 - t.
    EXPECT_EQ(Knots(c), (std::vector<double>{0.0, 1.0, 3.0}));
    EXPECT_EQ(Degrees(c), (std::vector<int>{3, 1}));
    for (double t : {0.0, 0.4, 1.0, 2.2, 3.0})
        ExpectNear(c.GetPoint(t), before.GetPoint(3.0 - t), 1e-12);

    CCseg k = MakeCseg({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {1, 1}, {0.0, 1.0, 3.0});
    k.Reverse();
    EXPECT_EQ(Knots(k), (std::vector<double>{0.0, 2.0, 3.0}));
}

TEST(CsegOperations, ParamAtDistanceFindsTheChordDistance)
{
    const CCseg line = MakeCseg({{0, 0, 0}, {10, 0, 0}}, {1});
    struct Row {
        const char* why;
        double t, s, expected;
    };
    // The line covers 10 units over one knot unit, so a distance of 2 is 0.2 in the parameter. A
    // negative distance walks backwards, and the walk may leave the range: 0.9 + 0.3 = 1.2.
    const Row rows[] = {
        {"after", 0.5, 2.0, 0.7},
        {"before", 0.5, -2.0, 0.3},
        {"zero distance", 0.5, 0.0, 0.5},
        {"beyond the end, on the continuation", 0.9, 3.0, 1.2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_NEAR(line.ParamAtDistance(row.t, row.s), row.expected, 1e-6);
    }
    // Chord, not arc length: on the unit-radius quarter the chord of 1 spans 60 degrees.
    const CCseg q = QuarterCircle(1.0);
    // The distance is measured between the curve points themselves, so the check holds even though
    // the cubic is only close to a circle.
    EXPECT_NEAR(q.GetPoint(q.ParamAtDistance(0.0, 1.0)).DistanceTo(q.GetPoint(0.0)), 1.0, 1e-5);
}

TEST(CsegOperations, TangentFromSideChoosesTheSegmentAtAKnot)
{
    const CCseg c = LineAndBow(); // line (0,0)-(2,0) over [0, 2], then the bow over [2, 3]
    struct Row {
        const char* why;
        double t;
        int r;
        CVektor expected;
    };
    // Tangents are derivatives by the curve parameter, not unit vectors. The line gives (2, 0) / 2
    // = (1, 0); the bow starts with 3 * ((3, 1) - (2, 0)) = (3, 3) and ends with 3 * ((5, 0) - (4,
    // 1)) = (3, -3), over a span of width 1.
    const Row rows[] = {
        {"incoming at the joint", 2.0, 0, {1, 0, 0}},
        {"outgoing at the joint", 2.0, 1, {3, 3, 0}},
        {"outgoing for any reference from the joint on", 2.0, 5, {3, 3, 0}},
        {"inside a segment the reference does not matter", 1.0, 1, {1, 0, 0}},
        {"at the end the last segment", 3.0, 0, {3, -3, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ExpectNear(c.GetTangentFromSide(row.t, row.r), row.expected, 1e-12);
    }
}

TEST(CsegOperations, MaxCurvatureLooksAtTheCurvedSegmentsOnly)
{
    // The quarter cubic of radius 10 is nearly round: about 1/10 at its middle.
    const CCseg arc = QuarterCircle(10.0);
    EXPECT_NEAR(arc.GetMaxCurvature(), arc.GetCurvature(0.5), 1e-15);
    EXPECT_NEAR(arc.GetMaxCurvature(), 0.1, 1e-3);
    // The corner itself adds nothing: only curvature within segments counts, and both of these are
    // lines.
    EXPECT_EQ(Corner().GetMaxCurvature(), 0.0);
    // A line in front does not count; the bow's curvature does.
    const CCseg bow = LineAndBow();
    // The bow is symmetric, so it bends most at the middle of its span 2 .. 3. There the
    // derivative is (3, 0) and the second derivative (0, -6), a curvature of 18 / 27 = 2/3,
    // against about 0.24 at its ends.
    EXPECT_EQ(bow.GetMaxCurvature(), bow.GetCurvature(2.5));
}

// ---------------------------------------------------------------------------- place

TEST(CsegOperations, TransformMovesThePointsAndDropsTheWireframe)
{
    CCseg c = LineAndBow();
    c.AddAttachment(std::make_unique<CWireframeAttachment>(std::make_unique<CEntity>()));
    // Without this check the null result after the move would prove nothing, as the attachment
    // might never have been there.
    ASSERT_NE(c.GetWireframeAttachment(), nullptr);
    c.Translate(CVektor(1, 2, 3));
    EXPECT_EQ(c.GetWireframeAttachment(), nullptr);
    ExpectNear(c.GetPoint(2.5), LineAndBow().GetPoint(2.5) + CVektor(1, 2, 3), 1e-12);
    EXPECT_EQ(Knots(c), Knots(LineAndBow()));
}

// ---------------------------------------------------------------------------- clean-up

TEST(CsegOperations, CleanUpLowersNeedlessDegreesAndMergesCollinearLines)
{
    struct Row {
        const char* why;
        CCseg curve;
        std::vector<int> degrees;
        std::vector<CVertex> points;
    };
    const double k = 4.0 / 3.0 * std::tan(std::numbers::pi / 8);
    // A degree may drop only when the lower one gives the same points. Equally spaced points on a
    // line are linear in t, so degree 1 is enough. For the raised quadratic the middle point is (3
    // * P1 - P0) / 2, with P1 = (2/3, 4/3) and P0 = 0, which gives (1, 2). Lowering has to come
    // before merging: degrees 1, 3, 1 must first become 1, 1, 1 before the three lines can turn
    // into one.
    const Row rows[] = {
        {"cubic with equally spaced points on a line", MakeCseg({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}}, {3}),
         {1}, {{0, 0, 0}, {3, 3, 0}}},
        {"three collinear lines", MakeCseg({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {4, 0, 0}}, {1, 1, 1}), {1},
         {{0, 0, 0}, {4, 0, 0}}},
        {"quarter-circle cubic", QuarterCircle(1.0), {3}, {{1, 0, 0}, {1, k, 0}, {k, 1, 0}, {0, 1, 0}}},
        // The parabola through (0,0), (1,2), (2,0) raised to degree 3 comes back as it was.
        {"raised quadratic", MakeCseg({{0, 0, 0}, {2.0 / 3, 4.0 / 3, 0}, {4.0 / 3, 4.0 / 3, 0}, {2, 0, 0}}, {3}), {2},
         {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}}},
        {"lines at a corner stay", Corner(), {1, 1}, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}},
        {"a cubic line between two lines, lowered and then merged",
         MakeCseg({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}, {1, 3, 1}), {1},
         {{0, 0, 0}, {5, 0, 0}}},
        {"only the collinear pair of a bent chain merges",
         MakeCseg({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}}, {1, 1, 1}), {1, 1}, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        CCseg c = row.curve;
        c.CleanUp();
        EXPECT_EQ(Degrees(c), row.degrees);
        // A fatal check, since the loop below indexes both point lists with the same j.
        ASSERT_EQ(c.GetControlPoints().Cells().size(), row.points.size());
        for (std::size_t j = 0; j < row.points.size(); ++j)
            ExpectNear(c.GetControlPoints().Cells()[j], row.points[j], 1e-12);
        ExpectSound(c);
    }
}

// Merging removes the inner knots but keeps the range 0 .. 3. One segment in uniform form would
// run 0 .. 1, so the knots must become explicit. The speed along the line may change: x = 1 was
// reached at t = 1, where the merged line is at 4/3.
TEST(CsegOperations, CleanUpMergeTakesTheKnotsOutOfTheUniformForm)
{
    CCseg c = MakeCseg({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {4, 0, 0}}, {1, 1, 1});
    c.CleanUp();
    EXPECT_FALSE(c.GetKnots().IsUniform());
    EXPECT_EQ(Knots(c), (std::vector<double>{0.0, 3.0}));
}

// ---------------------------------------------------------------------------- appending

TEST(CsegOperations, CloseGapAppendsALineUnlessTheGapIsBelowTheTolerance)
{
    const CCseg loop = MakeCseg({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, {1, 1, 1});
    struct Row {
        const char* why;
        CCseg curve;
        double tolerance;
        bool appended;
    };
    // The comparison is strict, so a closed loop still gets a zero-length line at tolerance 0. The
    // corner's gap from (10, 10) to (0, 0) is about 14.14, which lies between the tolerances 1 and
    // 15.
    const Row rows[] = {
        {"distance 0 is not below tolerance 0", loop, 0.0, true},
        {"distance 0 is below any positive tolerance", loop, 1e-9, false},
        {"an open curve", Corner(), 1.0, true},
        {"an open curve within the tolerance", Corner(), 15.0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        CCseg c = row.curve;
        c.CloseGap(row.tolerance);
        const int n = row.curve.GetSegmentCount();
        if (!row.appended) {
            ExpectUnchanged(c, row.curve);
            continue;
        }
        EXPECT_EQ(c.GetSegmentCount(), n + 1);
        EXPECT_EQ(c.GetSegmentDegree(n), 1);
        // The added line takes one knot unit after the old end; these curves have uniform knots,
        // so the new end is n + 1.
        EXPECT_EQ(c.GetKnots().SpanKnot(n + 1), n + 1.0);
        EXPECT_EQ(c.GetEndPoint(), c.GetStartPoint());
        ExpectSound(c);
    }
}

TEST(CsegOperations, ConnectToJoinsOrBridgesWithALine)
{
    const CCseg first = LineAndBow(); // ends at (5, 0) at t = 3
    struct Row {
        const char* why;
        CCseg second;
        std::vector<int> degrees;
        std::vector<double> knots;
    };
    // The second curve's knots are shifted to follow the first one's end at 3 and keep their
    // widths. Joined, 0 .. 1 becomes 3 .. 4. Bridged, the line takes 3 .. 4 and the span of 0.5
    // follows as 4 .. 4.5.
    const Row rows[] = {
        {"within 1e-6: joined", MakeCseg({{5, 0.5e-6, 0}, {6, 0, 0}}, {1}), {1, 3, 1}, {0.0, 2.0, 3.0, 4.0}},
        {"1e-6 apart: bridged over one knot unit", MakeCseg({{5, 1e-6, 0}, {6, 0, 0}}, {1}, {0.0, 0.5}),
         {1, 3, 1, 1}, {0.0, 2.0, 3.0, 4.0, 4.5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        CCseg c = first;
        c.ConnectTo(&row.second);
        EXPECT_EQ(Degrees(c), row.degrees);
        EXPECT_EQ(Knots(c), row.knots);
        // Joined, our end point is the shared one.
        EXPECT_EQ(c.GetPoint(3.0), CVertex(5, 0, 0));
        EXPECT_EQ(c.GetEndPoint(), CVertex(6, 0, 0));
        ExpectSound(c);
    }
    CCseg c = first;
    c.ConnectTo(nullptr);
    ExpectUnchanged(c, first);
    // Source and target are the same object here, so the old segments must be taken as they were
    // before the append changes them.
    c.ConnectTo(&c); // appends a copy of itself, bridged from (5, 0) back to (0, 0)
    EXPECT_EQ(Degrees(c), (std::vector<int>{1, 3, 1, 1, 3}));
    ExpectSound(c);
}

// ---------------------------------------------------------------------------- degenerate input

TEST(CsegOperations, CollapsedCurveKeepsItsParametersAndEndsTheWalk)
{
    const CCseg before = Collapsed();
    {
        SCOPED_TRACE("no length: the parameters stay");
        CCseg c = before;
        // The total length is 0, so normalising would divide by zero.
        c.ParametrizeByLength();
        ExpectUnchanged(c, before);
    }
    {
        SCOPED_TRACE("never s away: the bounded walk ends with a number");
        // The distance stays 0 wherever the walk goes, so only a bound can stop it. The result
        // must still be finite and lie on the side that the sign of the distance asks for.
        const double t = before.ParamAtDistance(0.5, 1.0);
        EXPECT_TRUE(std::isfinite(t));
        EXPECT_GT(t, 0.5);
        const double back = before.ParamAtDistance(0.5, -1.0);
        EXPECT_TRUE(std::isfinite(back));
        EXPECT_LT(back, 0.5);
    }
    {
        SCOPED_TRACE("clean-up");
        CCseg c = before;
        c.CleanUp();
        // The cubic drops to degree 1, but the two zero-length lines are not merged, having no
        // direction to compare.
        EXPECT_EQ(Degrees(c), (std::vector<int>{1, 1}));
        ExpectSound(c);
    }
}
