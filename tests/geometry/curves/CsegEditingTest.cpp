/*
 * Checks the operations that change a CCseg in place: putting an arc over a parameter range,
 * rounding a corner, and joining a half contour with its mirrored copy. Each test starts from a
 * small curve with known coordinates, edits a copy, and compares degrees, knots and points with
 * values worked out by hand. Input that calls for no edit must leave the curve as it was. Edited
 * curves also go through ExpectSound, including a collapsed one.
 */
#include "geometry/curves/Cseg.h"

#include "geometry/core/Plane.h"
#include "geometry/curves/CsegOperationsExpect.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace cseg_ops;

// ---------------------------------------------------------------------------- arcs, corners

TEST(CsegEditing, ReplaceRangeByArcPutsOneTangentCubicBetween)
{
    CCseg c = Corner();
    // The corner lies at parameter 1 with lines of length 10 on both sides, so 0.8 and 1.2 cut 2
    // off each: at (8, 0, 0) and (10, 2, 0). The cut parameters become knots and the outer ends
    // stay at 0 and 2.
    c.ReplaceRangeByArc(0.8, 1.2);
    EXPECT_EQ(Degrees(c), (std::vector<int>{1, 3, 1}));
    EXPECT_EQ(Knots(c), (std::vector<double>{0.0, 0.8, 1.2, 2.0}));
    ExpectNear(c.GetPoint(0.8), CVertex(8, 0, 0), 1e-12);
    ExpectNear(c.GetPoint(1.2), CVertex(10, 2, 0), 1e-12);
    // Tangent to both lines: the quarter circle of radius 2 about (8, 2).
    const CVertex mid = c.GetPoint(1.0);
    EXPECT_NEAR(mid.DistanceTo(CVertex(8, 2, 0)), 2.0, 2e-3);
    EXPECT_NEAR(c.GetTangentFromSide(0.8, 1).Normalized().Angle(CVektor(1, 0, 0)), 0.0, 1e-9);
    EXPECT_NEAR(c.GetTangentFromSide(1.2, 1).Normalized().Angle(CVektor(0, 1, 0)), 0.0, 1e-9);
    ExpectSound(c);

    // A reversed range and an empty one give nothing to replace, and both must return the curve
    // untouched.
    for (auto [a, b] : {std::pair{1.2, 0.8}, {1.0, 1.0}}) {
        SCOPED_TRACE(testing::Message() << a << " .. " << b);
        CCseg d = Corner();
        d.ReplaceRangeByArc(a, b);
        ExpectUnchanged(d, Corner());
    }
}

TEST(CsegEditing, RoundCornerFilletsAKnotCorner)
{
    CCseg c = Corner();
    EXPECT_EQ(c.RoundCorner(1.0, 2.0), 1);
    EXPECT_EQ(Degrees(c), (std::vector<int>{1, 3, 1}));
    // The positions are read through the curve's own knots, because rounding chooses where to cut
    // and the test does not fix those parameters.
    ExpectNear(c.GetPoint(c.GetKnots().SpanKnot(1)), CVertex(8, 0, 0), 1e-6);
    ExpectNear(c.GetPoint(c.GetKnots().SpanKnot(2)), CVertex(10, 2, 0), 1e-6);
    const double midT = c.GetKnots().GetSpanMid(1);
    EXPECT_NEAR(c.GetPoint(midT).DistanceTo(CVertex(8, 2, 0)), 2.0, 2e-3);
    ExpectSound(c);
}

TEST(CsegEditing, RoundCornerLeavesACurveAlreadyRounderThanTheRadius)
{
    const CCseg before = QuarterCircle(10.0);
    CCseg c = before;
    // The result is 1 here too, although nothing changes, so a caller cannot take it as a sign
    // that an arc was inserted.
    EXPECT_EQ(c.RoundCorner(0.5, 5.0), 1);
    ExpectUnchanged(c, before);
}

// ---------------------------------------------------------------------------- symmetry

TEST(CsegEditing, MirroredHalfContourBecomesTheWholeContour)
{
    // Right half of a groove: from the bottom on the axis x = 0 out and up to the collar.
    const CCseg outwards = MakeCseg({{0, -5, 0}, {4, -5, 0}, {6, -5, 0}, {8, -3, 0}, {8, -1, 0}, {12, -1, 0}},
                                    {1, 3, 1});
    CCseg inwards = outwards;
    inwards.Reverse();
    struct Row {
        const char* why;
        // The row refers to one of the two curves above, so the loop copies it before the join
        // changes the copy; the original is still needed for its area.
        const CCseg& half;
        CVertex start, end;
    };
    const Row rows[] = {
        {"starting on the plane: the reversed copy goes first", outwards, {-12, -1, 0}, {12, -1, 0}},
        {"ending on the plane: the reversed copy follows", inwards, {12, -1, 0}, {-12, -1, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        CCseg c = row.half;
        c.SetName(CString(u"groove"));
        c.JoinWithTransformedCopy(CPlane(CVertex(0, 0, 0), CVektor(1, 0, 0)));
        EXPECT_EQ(Degrees(c), (std::vector<int>{1, 3, 1, 1, 3, 1}));
        // Each half has six points and the one on the axis is shared: 6 + 6 - 1 = 11. That places
        // the shared point at index 5.
        EXPECT_EQ(c.GetPointCount(), 11);
        ExpectNear(c.GetStartPoint(), row.start);
        ExpectNear(c.GetEndPoint(), row.end);
        // The halves meet on the axis in one shared point.
        ExpectNear(c.GetControlPoints().Cells()[5], CVertex(0, -5, 0));
        // Symmetric: the point at t mirrors the point at t0 + tn - t.
        const double t0 = c.GetT0();
        const double tn = c.GetTn();
        for (double f : {0.05, 0.3, 0.5, 0.72}) {
            const CVertex p = c.GetPoint(t0 + f * (tn - t0));
            const CVertex q = c.GetPoint(tn - f * (tn - t0));
            ExpectNear(p, CVertex(-q.x, q.y, q.z), 1e-12);
        }
        // Mirroring in x flips the sign of the area and reversing the direction flips it back, so
        // the two halves add up instead of cancelling.
        EXPECT_NEAR(c.GetTotalArea(), 2 * row.half.GetTotalArea(), 1e-9);
        EXPECT_EQ(c.GetName(), CString(u"groove"));
        ExpectSound(c);
    }
}

// ---------------------------------------------------------------------------- degenerate input

TEST(CsegEditing, CollapsedCurveRoundsAndTakesArcsWithoutNaN)
{
    const CCseg before = Collapsed();
    {
        SCOPED_TRACE("rounding");
        CCseg c = before;
        // The returned value is deliberately not tested; a curve without extent only has to stay
        // sound.
        c.RoundCorner(1.0, 2.0);
        ExpectSound(c);
    }
    {
        SCOPED_TRACE("arc in place of a range");
        CCseg c = before;
        c.ReplaceRangeByArc(0.5, 1.5);
        ExpectSound(c);
    }
}
