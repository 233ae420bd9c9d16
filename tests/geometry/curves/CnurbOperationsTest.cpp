/*
 * Exercises the editing operations of CCnurb and its conversion to and from CCseg. The tests
 * mostly build a curve, change a copy of it, then sample both and compare positions, because
 * points and knots may change while the shape must not. Cubic() supplies the usual curve, Dist()
 * measures the deviation and ExpectSameShape() compares two curves at equal parameters. Where an
 * operation shifts or reverses the parameter, the test maps it by hand before comparing. The tests
 * share no state, so they can run in any order.
 */
#include "geometry/curves/Cnurb.h"

#include "geometry/curves/Cseg.h"

#include "geometry/curves/CsegFixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

double Dist(const CVertex& a, const CVertex& b)
{
    const CVektor d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Rational cubic, three spans over [0, 3], explicit knots; unclamped when asked.
CCnurb Cubic(bool clamped = true)
{
    // Six points of order 4 need 6 + 4 = 10 knots. The domain runs from the fourth knot to the
    // seventh, so both lists below give 0 .. 3 with inner knots 0.5 and 2.
    CPointGrid pts(6, 1);
    const CVertex v[] = {{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {5, 1, 2}, {6, -1, 0}, {8, 0, 1}};
    std::copy(std::begin(v), std::end(v), pts.Cells().begin());
    CGrid2D w(6, 1);
    // The weights are unequal, so an operation that moved points without regard to their weights
    // would bend the curve and fail the shape checks.
    w.Cells() = {1, 2, 0.5, 3, 1, 1.5};
    CKnotenvektor k;
    if (clamped)
        k.SetKnots(4, {0, 0, 0, 0, 0.5, 2, 3, 3, 3, 3});
    else
        k.SetKnots(4, {-3, -2, -1, 0, 0.5, 2, 3, 4, 5, 6});
    return CCnurb(4, pts, w, k);
}

// Takes 31 samples, both ends included. Comparing at the same t means that a curve with the same
// path but another parametrization fails too.
void ExpectSameShape(const CCnurb& a, const CCnurb& b, double t0, double t1)
{
    for (int i = 0; i <= 30; ++i) {
        const double t = t0 + (t1 - t0) * i / 30.0;
        EXPECT_LT(Dist(a.GetPoint(t), b.GetPoint(t)), 1e-12) << "t = " << t;
    }
}

TEST(CnurbOperations, InsertKnotKeepsTheShape)
{
    const CCnurb original = Cubic();
    struct Case {
        double t;
        int r;
        int added;
    };
    // r is the multiplicity to reach, not the number of knots to add. 0.5 is already there once,
    // so r = 3 adds two knots, and each added knot brings one control point.
    const Case cases[] = {
        {1.0, 1, 1},  // a new interior knot
        {1.0, 3, 3},  // straight to the degree
        {0.5, 3, 2},  // an existing knot raised
        {0.5, 1, 0},  // already there
        {1.0, 4, 0},  // multiplicity of the order
        {3.0, 2, 0},  // the clamped end is full already
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        CCnurb n = original;
        n.InsertKnot(c.t, c.r);
        EXPECT_EQ(n.GetPointCount(), original.GetPointCount() + c.added);
        EXPECT_EQ(n.GetKnotCount(), n.GetKnots().GetCount());
        EXPECT_TRUE(n.IsValid());
        ExpectSameShape(n, original, 0.0, 3.0);
    }
    // At multiplicity = degree the curve passes through a control point.
    CCnurb n = original;
    n.InsertKnot(1.0, 3);
    const auto& cells = n.GetControlPoints().Cells();
    EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [&](const CVertex& p) { return Dist(p, original.GetPoint(1.0)) < 1e-12; }));
}

TEST(CnurbOperations, ClampingAnOpenKnotVectorKeepsTheDomainCurve)
{
    const CCnurb open = Cubic(false);
    CCnurb c = open;
    c.ClampToDomain();
    // Clamped means multiplicity equal to the order, 4, at both ends. The outer knots -3, -2, -1
    // must be gone, so knot 0 is the domain start.
    EXPECT_EQ(c.GetKnots().GetMultiplicity(0.0), 4);
    EXPECT_EQ(c.GetKnots().GetMultiplicity(3.0), 4);
    EXPECT_EQ(c.GetKnots().GetKnot(0), 0.0);
    EXPECT_TRUE(c.IsValid());
    ExpectSameShape(c, open, 0.0, 3.0);
    // This holds only after clamping: the open curve's first control point lies off its start
    // point.
    EXPECT_LT(Dist(c.GetControlPoints().Cells().front(), open.GetPoint(0.0)), 1e-12);
}

TEST(CnurbOperations, GetPartBothWaysAndAtOnePoint)
{
    for (bool clamped : {true, false}) {
        SCOPED_TRACE(clamped);
        const CCnurb original = Cubic(clamped);
        CCnurb fwd = original;
        fwd.GetPart(0.3, 2.4);
        CCnurb back = original;
        // Swapped limits ask for the same piece run backwards.
        back.GetPart(2.4, 0.3);
        EXPECT_NEAR(fwd.GetT0(), 0.3, 1e-15);
        EXPECT_NEAR(fwd.GetTn(), 2.4, 1e-15);
        EXPECT_TRUE(fwd.IsValid());
        for (int i = 0; i <= 20; ++i) {
            const double t = 0.3 + 2.1 * i / 20.0;
            EXPECT_LT(Dist(fwd.GetPoint(t), original.GetPoint(t)), 1e-12);
            // The reversed piece keeps the range 0.3 .. 2.4, so t is found at 0.3 + 2.4 - t: the
            // original's 0.3 is read at 2.4.
            EXPECT_LT(Dist(back.GetPoint(2.7 - t), original.GetPoint(t)), 1e-12);
        }
    }
    CCnurb whole = Cubic();
    // The full domain backwards: there is nothing to cut off, only the direction changes.
    whole.GetPart(3.0, 0.0);
    EXPECT_LT(Dist(whole.GetStartPoint(), Cubic().GetEndPoint()), 1e-12);

    CCnurb dot = Cubic();
    const CVertex p = dot.GetPoint(1.7);
    // An empty range does not give an empty curve but an order-2 line with both points on the
    // spot, compared exactly.
    dot.GetPart(1.7, 1.7);
    EXPECT_EQ(dot.GetOrder(), 2);
    EXPECT_EQ(dot.GetPointCount(), 2);
    EXPECT_EQ(dot.GetStartPoint(), p);
    EXPECT_EQ(dot.GetEndPoint(), p);
}

TEST(CnurbOperations, RaiseOrderKeepsTheShapeAndAddsToEveryKnot)
{
    for (bool clamped : {true, false}) {
        SCOPED_TRACE(clamped);
        const CCnurb original = Cubic(clamped);
        CCnurb raised = original;
        raised.RaiseOrder(6);
        EXPECT_EQ(raised.GetOrder(), 6);
        EXPECT_TRUE(raised.IsValid());
        // Going from order 4 to 6 adds 2 to the multiplicity of each distinct knot: 1 + 2 = 3
        // inside and 4 + 2 = 6 at the start. The open curve must reach 6 as well, so raising also
        // clamps it.
        EXPECT_EQ(raised.GetKnots().GetMultiplicity(0.5), 3);
        EXPECT_EQ(raised.GetKnots().GetMultiplicity(2.0), 3);
        EXPECT_EQ(raised.GetKnots().GetMultiplicity(0.0), 6);
        // Three spans, each adding two points.
        EXPECT_EQ(raised.GetPointCount(), 6 + 2 * 3);
        for (int i = 0; i <= 30; ++i) {
            const double t = 3.0 * i / 30.0;
            EXPECT_LT(Dist(raised.GetPoint(t), original.GetPoint(t)), 1e-9) << t;
        }
    }
    CCnurb same = Cubic();
    // Neither an order of 17 nor one below the present order is carried out; the curve stays at
    // order 4.
    same.RaiseOrder(17);
    EXPECT_EQ(same.GetOrder(), 4);
    same.RaiseOrder(3);
    EXPECT_EQ(same.GetOrder(), 4);
}

TEST(CnurbOperations, AppendJoinsOrBridgesAndKeepsBothShapes)
{
    const CCnurb first = Cubic();
    struct Case {
        const char* why;
        CVektor offset;
        double start; // where the second curve begins in the result
        int points;
    };
    const CVertex end = first.GetEndPoint();
    // Cubic() starts at the origin, so shifting a copy by the end of the first puts start on end.
    // Touching curves merge one point, 11 in all, and the second begins at 3. With a gap the
    // bridge takes the parameters 3 .. 4 and adds two inner points, 14 in all.
    const Case cases[] = {
        {"touching ends share a point", end - CVertex(), 3.0, 6 + 6 - 1},
        {"a gap gets a straight bridge", end - CVertex() + CVektor(1, 1, 0), 4.0, 6 + 2 + 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CCnurb second = Cubic();
        // Moving the points and leaving the weights alone translates a rational curve without
        // changing its form.
        for (CVertex& p : second.GetControlPoints().Cells())
            p += c.offset;
        CCnurb joined = first;
        joined.Append(second);
        EXPECT_EQ(joined.GetPointCount(), c.points);
        EXPECT_TRUE(joined.IsValid());
        EXPECT_TRUE(joined.IsRational());
        EXPECT_NEAR(joined.GetTn(), c.start + 3.0, 1e-15);
        for (int i = 0; i <= 20; ++i) {
            const double t = 3.0 * i / 20.0;
            EXPECT_LT(Dist(joined.GetPoint(t), first.GetPoint(t)), 1e-12);
            EXPECT_LT(Dist(joined.GetPoint(c.start + t), second.GetPoint(t)), 1e-12);
        }
        if (c.start > 3.0) {
            // The bridge is straight.
            const CVektor d = joined.GetPoint(3.5) - end;
            // The gap is (1, 1, 0), so a point on a straight bridge is equally far along in x and
            // y, and strictly between the ends.
            EXPECT_NEAR(d.x, d.y, 1e-12);
            EXPECT_GT(d.x, 0.0);
            EXPECT_LT(d.x, 1.0);
        }
    }
    // A non-rational quadratic line appended to the rational cubic is raised and weighted.
    CCnurb mixed = first;
    mixed.Append(CCnurb(end, end + CVektor(2, 0, 0)));
    EXPECT_EQ(mixed.GetOrder(), 4);
    EXPECT_LT(Dist(mixed.GetEndPoint(), end + CVektor(2, 0, 0)), 1e-12);
    // The line keeps its even speed when raised: it covers 3 .. 4, so 3.5 is its midpoint, one
    // unit from the joint.
    EXPECT_LT(Dist(mixed.GetPoint(3.5), end + CVektor(1, 0, 0)), 1e-12);
}

TEST(CnurbOperations, JoinConstructorTakesTheNearerEndAndTheTypesPoint)
{
    const CCnurb g1(CVertex(0, 0, 0), CVertex(1, 0, 0));
    // g2 runs towards g1: its end is the nearer one, 0.01 away.
    const CCnurb g2(CVertex(3, 1, 0), CVertex(1.01, 0, 0));
    struct Case {
        int type;
        CVertex shared;
    };
    // Type 0 keeps the end of g1, type 1 that of g2 and type 2 the middle, (1 + 1.01) / 2 = 1.005.
    // Two lines of two points sharing one leave three.
    for (const Case& c : {Case{0, {1, 0, 0}}, Case{1, {1.01, 0, 0}}, Case{2, {1.005, 0, 0}}}) {
        SCOPED_TRACE(c.type);
        const CCnurb j(&g1, &g2, c.type, 0.1);
        EXPECT_EQ(j.GetPointCount(), 3);
        EXPECT_LT(Dist(j.GetControlPoints().Cells()[1], c.shared), 1e-12);
        // g2 had to be turned round to fit, so the result ends where g2 began.
        EXPECT_LT(Dist(j.GetEndPoint(), CVertex(3, 1, 0)), 1e-12);
    }
    // Farther than the tolerance: bridged (order 2 needs no inner bridge points, one span).
    const CCnurb bridged(&g1, &g2, 0, 0.001);
    EXPECT_EQ(bridged.GetPointCount(), 4);
    EXPECT_EQ(bridged.GetSegmentCount(), 3);
    // An unknown type yields an empty curve, while a null second curve leaves g1 alone.
    EXPECT_EQ(CCnurb(&g1, &g2, 3, 0.1).GetPointCount(), 0);
    EXPECT_EQ(CCnurb(&g1, nullptr, 0, 0.1).GetEndPoint(), CVertex(1, 0, 0));
    // A rational arc and a line: raised, weighted, the arc unchanged.
    const CCnurb arc(CVertex(), 0.0, std::numbers::pi / 2, 1.0);
    const CCnurb line(CVertex(0, 1, 0), CVertex(-2, 1, 0));
    const CCnurb both(&arc, &line, 0, 1e-6);
    EXPECT_EQ(both.GetOrder(), 3);
    EXPECT_TRUE(both.IsRational());
    // Distance 1 from the centre shows that the arc is still a circle after the join.
    EXPECT_NEAR(Dist(both.GetPoint(0.7), CVertex()), 1.0, 1e-12);
    EXPECT_LT(Dist(both.GetEndPoint(), CVertex(-2, 1, 0)), 1e-12);
}

TEST(CnurbOperations, ReverseRunsTheSameCurveBackwards)
{
    const CCnurb original = Cubic();
    CCnurb r = original;
    r.Reverse();
    // Weights must travel with their points: the last one, 1.5, now comes first.
    EXPECT_EQ(r.GetWeights().Cells().front(), 1.5);
    // The knots are mirrored within 0 .. 3, so the original's 0.4 is found at 2.6.
    for (double t : {0.0, 0.4, 1.3, 3.0})
        EXPECT_LT(Dist(r.GetPoint(3.0 - t), original.GetPoint(t)), 1e-12);
}

TEST(CnurbConversion, NonRationalToBezierIsExact)
{
    // The empty weight grid makes the same points and knots a non-rational curve, which Bezier
    // segments can reproduce exactly, one for each of the three spans.
    CCnurb plain(4, Cubic().GetControlPoints(), CGrid2D(), Cubic().GetKnots());
    const std::unique_ptr<CGeo> g = plain.ToBezier(0.001);
    ASSERT_TRUE(g && g->IsCseg());
    const auto& seg = static_cast<const CCseg&>(*g);
    EXPECT_EQ(seg.GetSegmentCount(), 3);
    for (int i = 0; i <= 30; ++i) {
        const double t = 3.0 * i / 30.0;
        EXPECT_LT(Dist(seg.GetPoint(t), plain.GetPoint(t)), 1e-9);
    }
}

TEST(CnurbConversion, QuarterCircleIsRefinedToTheTolerance)
{
    const CCnurb arc(CVertex(), 0.0, std::numbers::pi / 2, 10.0);
    const std::unique_ptr<CGeo> g = arc.ToBezier(0.001);
    ASSERT_TRUE(g && g->IsCseg());
    const auto& seg = static_cast<const CCseg&>(*g);
    // Polynomial segments cannot follow a circle exactly, so the single rational span has to be
    // split until the radius error stays within 0.001.
    EXPECT_GT(seg.GetSegmentCount(), 1);
    EXPECT_LT(Dist(seg.GetStartPoint(), CVertex(10, 0, 0)), 1e-12);
    EXPECT_LT(Dist(seg.GetEndPoint(), CVertex(0, 10, 0)), 1e-12);
    const double t0 = seg.GetT0();
    const double tn = seg.GetTn();
    for (int i = 0; i <= 100; ++i) {
        const CVertex p = seg.GetPoint(t0 + (tn - t0) * i / 100.0);
        EXPECT_NEAR(Dist(p, CVertex()), 10.0, 0.001);
    }
    const std::unique_ptr<CGeo> c = arc.ToCseg();
    ASSERT_TRUE(c && c->IsCseg());
    const std::unique_ptr<CGeo> n = arc.ToNurbs();
    ASSERT_TRUE(n && n->IsCnurb() && n->IsRational());
}

TEST(CnurbConversion, FromCsegMergesSmoothJointsAndKeepsKinks)
{
    struct Case {
        const char* why;
        CCseg curve;
        double joint;
        int multiplicity;
    };
    CCseg split = MakeCseg({{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 0}}, {3});
    split.InsertKnot(0.5, 1);
    // A smooth joint needs just one knot. A corner needs multiplicity 3, the degree, since fewer
    // knots would force the tangents to agree. In the last case the line heads along x and the
    // cubic leaves at 45 degrees, so the joint at 2 is a corner too.
    const Case cases[] = {
        {"a cubic split at its middle", split, 0.5, 1},
        {"a corner", MakeCseg({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}, {4, 1, 0}, {5, 3, 0}, {6, 0, 0}}, {3, 3}), 1.0, 3},
        {"a line then a cubic, raised to 3", MakeCseg({{0, 0, 0}, {3, 0, 0}, {4, 1, 0}, {5, 3, 0}, {6, 0, 0}}, {1, 3}, {0, 2, 3}), 2.0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const CCnurb n(c.curve);
        EXPECT_EQ(n.GetOrder(), 4);
        EXPECT_FALSE(n.IsRational());
        EXPECT_TRUE(n.IsValid());
        EXPECT_EQ(n.GetKnots().GetMultiplicity(c.joint), c.multiplicity);
        const double t0 = c.curve.GetT0();
        const double tn = c.curve.GetTn();
        for (int i = 0; i <= 30; ++i) {
            const double t = t0 + (tn - t0) * i / 30.0;
            EXPECT_LT(Dist(n.GetPoint(t), c.curve.GetPoint(t)), 1e-6);
        }
    }
}

} // namespace
