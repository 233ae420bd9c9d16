// Curves and topology as evaluated from small hand-written files: B-splines of every form,
// circles, ellipses, surface curves, edges, loops and bounds.

#include "exchange/step/STEPEvaluator.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "tests/exchange/step/CubicAndPlacement.h"
#include "tests/exchange/step/StepEvaluated.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// The tests write a few records as text, have them evaluated through SEvaluated and compare the
// curve or topology that results with values worked out by hand. These shared records come first:
// #1 to #4 are the control points (0,0), (1,1), (2,1) and (3,0), #5 is the point (10,0,0), #7 the
// direction of world Y, and #8 the placement at (10,0,0) with its X axis along world Y and its Y
// axis along world -X. The expected values in the tests that build on them follow from these
// numbers.
constexpr const char* kPoints = kCubicAndPlacement;

// Puts the shared records ahead of a test's own, which can then refer to #1 to #8 and have to
// number themselves from #9 up.
std::string WithPoints(const std::string& records)
{
    return kPoints + records;
}

} // namespace

// All six records use the same four control points, so what differs is how knots and weights
// arrive: left out, written out, or spread over the parts of a complex instance. In a complex
// instance the name stands in the REPRESENTATION_ITEM part, here 'c' and 'w'.
TEST(STEPCurves, BSplineFormsGiveNurbsCurves)
{
    SEvaluated s(WithPoints(
        "#10=B_SPLINE_CURVE('u',3,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.);\n"
        "#11=B_SPLINE_CURVE_WITH_KNOTS('k',3,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.,(4,4),(0.,2.),.UNSPECIFIED.);\n"
        "#12=RATIONAL_B_SPLINE_CURVE('r',3,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.,(1.,2.,2.,1.));\n"
        "#13=(BOUNDED_CURVE()B_SPLINE_CURVE(3,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.)"
        "B_SPLINE_CURVE_WITH_KNOTS((4,4),(0.,1.),.UNSPECIFIED.)CURVE()GEOMETRIC_REPRESENTATION_ITEM()"
        "RATIONAL_B_SPLINE_CURVE((1.,1.,1.,1.))REPRESENTATION_ITEM('c'));\n"
        "#14=(BOUNDED_CURVE()B_SPLINE_CURVE(3,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.)"
        "B_SPLINE_CURVE_WITH_KNOTS((4,4),(0.,1.),.UNSPECIFIED.)CURVE()GEOMETRIC_REPRESENTATION_ITEM()"
        "RATIONAL_B_SPLINE_CURVE((1.,3.,3.,1.))REPRESENTATION_ITEM('w'));\n"
        "#15=UNIFORM_CURVE('',1,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.);"));

    const auto* uniform = dynamic_cast<const CCnurb*>(s.Geo(10));
    ASSERT_NE(uniform, nullptr);
    // The file gives the degree and the curve its order, which is one more: degree 3 is order 4.
    EXPECT_EQ(uniform->GetOrder(), 4);
    EXPECT_EQ(uniform->GetName(), CString("u"));
    EXPECT_FALSE(uniform->IsRational());
    // The record has no knots, yet the curve must begin and end on its first and last control
    // points, as one with fully repeated end knots does.
    ExpectNear(uniform->GetPoint(uniform->GetT0()), 0, 0, 0);
    ExpectNear(uniform->GetPoint(uniform->GetTn()), 3, 0, 0);

    const auto* knotted = dynamic_cast<const CCnurb*>(s.Geo(11));
    ASSERT_NE(knotted, nullptr);
    EXPECT_DOUBLE_EQ(knotted->GetT0(), 0.0);
    EXPECT_DOUBLE_EQ(knotted->GetTn(), 2.0);
    // Half way through the knots 0 to 2 the four points weigh 1, 3, 3 and 1 eighths: x = (3*1 +
    // 3*2 + 3) / 8 = 1.5 and y = (3*1 + 3*1) / 8 = 0.75.
    ExpectNear(knotted->GetPoint(1.0), 1.5, 0.75, 0);

    const auto* rational = dynamic_cast<const CCnurb*>(s.Geo(12));
    ASSERT_NE(rational, nullptr);
    EXPECT_TRUE(rational->IsRational());
    // Weights count from 0, so index 1 is the first 2 in (1, 2, 2, 1).
    EXPECT_DOUBLE_EQ(rational->GetWeight(1), 2.0);

    // Complex instances: all weights 1 drop the rational form; others keep it.
    const auto* plain = dynamic_cast<const CCnurb*>(s.Geo(13));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->IsRational());
    EXPECT_EQ(plain->GetName(), CString("c"));
    const auto* weighted = dynamic_cast<const CCnurb*>(s.Geo(14));
    ASSERT_NE(weighted, nullptr);
    EXPECT_TRUE(weighted->IsRational());
    // The weights turn the factors 1, 3, 3, 1 into 1, 9, 9, 1, which sum to 20: x = (9*1 + 9*2 +
    // 3) / 20 = 1.5 and y = (9*1 + 9*1) / 20 = 0.9, against 0.75 for the unweighted curve.
    ExpectNear(weighted->GetPoint(0.5), 1.5, 0.9, 0); // (0.125*0 + 3*0.375*1 ...) / w

    const auto* linear = dynamic_cast<const CCnurb*>(s.Geo(15));
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->GetOrder(), 2);
    // Degree 1 over four points is three straight pieces, each with its own knot span.
    EXPECT_EQ(linear->GetKnots().GetSpans(), 3);
}

// A quasi-uniform curve gives no knots: its ends are of full multiplicity and its inner knots
// one apart, so it is the curve with those knots written out.
TEST(STEPCurves, QuasiUniformCurveTakesTheKnotsItImplies)
{
    // The written multiplicities 3, 1 and 3 add up to 7, which is four points plus degree 2 plus
    // 1, the number of knots a curve of this size needs.
    SEvaluated s(WithPoints("#10=QUASI_UNIFORM_CURVE('q',2,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.);\n"
                            "#11=B_SPLINE_CURVE_WITH_KNOTS('k',2,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.,(3,1,3),"
                            "(0.,1.,2.),.UNSPECIFIED.);"));
    const auto* quasi = dynamic_cast<const CCnurb*>(s.Geo(10));
    const auto* written = dynamic_cast<const CCnurb*>(s.Geo(11));
    ASSERT_NE(quasi, nullptr);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(quasi->GetName(), CString("q"));
    // Both ranges have to agree before the loop, because it samples the two curves at the same
    // parameter.
    ASSERT_DOUBLE_EQ(quasi->GetT0(), written->GetT0());
    ASSERT_DOUBLE_EQ(quasi->GetTn(), written->GetTn());
    // Nine parameters from 0 to 2 in steps of 0.25 put five on each of the two spans. Two
    // quadratic pieces that agree at three parameters are the same, so this compares the whole
    // curve.
    for (int k = 0; k <= 8; ++k) {
        const double t = written->GetT0() + (written->GetTn() - written->GetT0()) * k / 8.0;
        const CVertex w = written->GetPoint(t);
        ExpectNear(quasi->GetPoint(t), w.x, w.y, w.z, 1e-12);
    }
    ExpectNear(quasi->GetPoint(quasi->GetT0()), 0, 0, 0);
    ExpectNear(quasi->GetPoint(1.0), 1.5, 1, 0); // the inner knot: half way between points 1 and 2
    ExpectNear(quasi->GetPoint(quasi->GetTn()), 3, 0, 0);
}

// Two outcomes are kept apart. Arguments of the right kind whose values or counts do not fit
// together leave the instance empty, and evaluation returns normally. An argument of the wrong
// kind raises "Unexpected value." instead. The text radius of a circle is an exception, since it
// empties the circle, whereas a text knot raises the failure.
TEST(STEPCurves, InconsistentBSplinesAreEmptyAndWrongKindsStopTheFile)
{
    // For degree 3 and four points the multiplicities must sum to 4 + 3 + 1 = 8, so (4,3) is one
    // short. (3,2,3) does sum to 8, but its first two values are both 0, which makes five equal
    // knots where the order allows four.
    const char* empty[] = {
        "#10=B_SPLINE_CURVE('',20,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.);",  // degree beyond 15
        "#10=B_SPLINE_CURVE('',0,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.);",   // degree 0
        "#10=B_SPLINE_CURVE('',3,(#1,#2,#3),.UNSPECIFIED.,.F.,.F.);",      // too few points
        "#10=B_SPLINE_CURVE_WITH_KNOTS('',3,(#1,#2,#3,#4),.U.,.F.,.F.,(4,4),(0.,1.,2.),.U.);", // counts
        "#10=B_SPLINE_CURVE_WITH_KNOTS('',3,(#1,#2,#3,#4),.U.,.F.,.F.,(4,3),(0.,1.),.U.);",    // sum
        "#10=B_SPLINE_CURVE_WITH_KNOTS('',3,(#1,#2,#3,#4),.U.,.F.,.F.,(4,4),(1.,0.),.U.);",    // decreasing
        "#10=B_SPLINE_CURVE_WITH_KNOTS('',3,(#1,#2,#3,#4),.U.,.F.,.F.,(3,2,3),(0.,0.,1.),.U.);", // 0 listed 5 times
        "#10=RATIONAL_B_SPLINE_CURVE('',3,(#1,#2,#3,#4),.U.,.F.,.F.,(1.,1.,1.));",             // weight count
        "#10=RATIONAL_B_SPLINE_CURVE('',3,(#1,#2,#3,#4),.U.,.F.,.F.,(1.,0.,1.,1.));",          // weight 0
        "#10=B_SPLINE_CURVE('',3,(#1,#2,#3,#4),.U.,.F.);",                                   // short
        "#10=CIRCLE('',#8,0.);",
        "#10=CIRCLE('',#8,'5');", // a direct read: a text radius empties the circle
        "#10=ELLIPSE('',#8,-2.,1.);",
    };
    for (const char* record : empty) {
        SCOPED_TRACE(record);
        // Every record is numbered #10, so each one needs an evaluator of its own.
        SEvaluated s(WithPoints(record));
        EXPECT_FALSE(s.Eval(10).HasValue());
    }
    // Each of these is wrong in one argument: 3. is a real where an integer is due, #6 and #5
    // exist but are of another kind than the one asked for, and $ stands where the name is
    // required.
    const char* failing[] = {
        "#10=B_SPLINE_CURVE('',3.,(#1,#2,#3,#4),.U.,.F.,.F.);",                              // degree real
        "#10=B_SPLINE_CURVE('',3,(#1,#2,#3,#6),.U.,.F.,.F.);",                               // not a point
        "#10=B_SPLINE_CURVE_WITH_KNOTS('',3,(#1,#2,#3,#4),.U.,.F.,.F.,(4,4),('0',1.),.U.);", // text knot
        "#10=B_SPLINE_CURVE($,3,(#1,#2,#3,#4),.U.,.F.,.F.);",                                // name unset
        "#10=CIRCLE('',#5,1.);",                                                             // no placement
    };
    for (const char* record : failing) {
        SCOPED_TRACE(record);
        SEvaluated s(WithPoints(record));
        // The evaluation runs inside the lambda so that FailureOf can catch what it raises and
        // return the message for comparison.
        EXPECT_EQ(FailureOf([&] { s.Eval(10); }), "Unexpected value.");
    }
}

TEST(STEPCurves, CirclesAndEllipsesArePlacedFromTheirXAxis)
{
    SEvaluated s(WithPoints(
        "#10=CIRCLE('',#8,5.);\n"
        "#11=ELLIPSE('',#8,20.,10.);"));
    const auto* circle = dynamic_cast<const CCnurb*>(s.Geo(10));
    ASSERT_NE(circle, nullptr);
    EXPECT_TRUE(circle->IsRational());
    // The circle starts on the placement's X axis, which is world Y: 5 from (10, 0, 0) gives (10,
    // 5, 0). Start and end are the same point because the circle is closed.
    ExpectNear(circle->GetStartPoint(), 10, 5, 0);
    ExpectNear(circle->GetEndPoint(), 10, 5, 0);
    // Half the parameter range is half a turn, which lands opposite the start.
    const double mid = 0.5 * (circle->GetT0() + circle->GetTn());
    ExpectNear(circle->GetPoint(mid), 10, -5, 0);

    // Unlike the circle, the ellipse arrives as a CCseg and not as a CCnurb.
    const auto* ellipse = dynamic_cast<const CCseg*>(s.Geo(11));
    ASSERT_NE(ellipse, nullptr);
    // Semi-axis 1 (20) along the placement's X axis (world Y), semi-axis 2 (10) along its Y
    // axis (world -X); quarter arcs meet the axes.
    const double t0 = ellipse->GetT0(), quarter = 0.25 * (ellipse->GetTn() - t0);
    ExpectNear(ellipse->GetStartPoint(), 10, 20, 0);
    ExpectNear(ellipse->GetPoint(t0 + quarter), 0, 0, 0, 1e-9);
    ExpectNear(ellipse->GetPoint(t0 + 2 * quarter), 10, -20, 0, 1e-9);

    // In a metre context the radius and the placement's location are metres.
    SEvaluated m(WithPoints(
        "#20=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));\n"
        "#21=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#20))REPRESENTATION_CONTEXT('',''));\n"
        "#22=CIRCLE('',#8,5.);\n"
        "#23=SHAPE_REPRESENTATION('',(#22),#21);"));
    // The units come from the context that the representation names, so the representation is
    // evaluated and the circle's result is then read from the evaluator. Evaluating #22 by itself
    // would not pass through #21.
    m.Eval(23);
    const auto* metres = dynamic_cast<const CCnurb*>(m.evaluator.Result(m.evaluator.IndexOf(22)).GetGeometry().get());
    ASSERT_NE(metres, nullptr);
    // Results are in millimetres: the origin 10 m becomes 10000 and the radius 5 m becomes 5000.
    // The tolerance is wider to suit the larger coordinates.
    ExpectNear(metres->GetStartPoint(), 10000, 5000, 0, 1e-6);
}

// A hyperbola is its branch round the placement's X axis, exactly; an edge on it runs along the
// branch between its vertices (it used to be drawn as their chord).
TEST(STEPCurves, HyperbolaEdgeRunsAlongItsBranch)
{
    // Placement #8: origin (10, 0, 0), X axis world Y, Y axis world -X. Semi-axes 2 and 1: the
    // branch is (10 - sinh t, 2 cosh t, 0).
    const auto on = [](double t) { return CVertex(10.0 - std::sinh(t), 2.0 * std::cosh(t), 0.0); };
    // Fifteen decimals keep the written vertices on the branch to well within the 1e-6 that the
    // edge's ends are held to.
    const auto point = [](int n, const CVertex& p) {
        char text[128];
        std::snprintf(text, sizeof text, "#%d=CARTESIAN_POINT('',(%.15f,%.15f,%.15f));\n", n, p.x, p.y, p.z);
        return std::string(text);
    };
    // #30 and #31 are the same stretch of the branch in opposite directions: the second swaps the
    // vertices and gives the sense as .F., so both have to follow the curve between t = -1 and t =
    // 1.5.
    SEvaluated s(WithPoints("#10=HYPERBOLA('',#8,2.,1.);\n" + point(11, on(-1.0)) + point(12, on(1.5)) +
                            "#20=VERTEX_POINT('',#11);\n"
                            "#21=VERTEX_POINT('',#12);\n"
                            "#30=EDGE_CURVE('',#20,#21,#10,.T.);\n"
                            "#31=EDGE_CURVE('',#21,#20,#10,.F.);\n"
                            "#40=HYPERBOLA('',#8,0.,1.);"));
    const auto* branch = dynamic_cast<const CCnurb*>(s.Geo(10));
    ASSERT_NE(branch, nullptr);
    EXPECT_TRUE(branch->IsRational());
    // Each sample is taken back into the placement and put into x^2 - y^2 = 1, with x divided by
    // the semi-axis 2. The tolerance grows with x^2 because far out the equation subtracts two
    // large squares. The mirrored branch satisfies the same equation, hence the separate check on
    // the sign of x.
    for (int k = 0; k <= 40; ++k) {
        const CVertex p = branch->GetPoint(branch->GetT0() + (branch->GetTn() - branch->GetT0()) * k / 40.0);
        const double x = p.y / 2.0, y = 10.0 - p.x; // in the placement
        EXPECT_NEAR(x * x - y * y, 1.0, 1e-9 * (1.0 + x * x)) << k;
        EXPECT_GT(x, 0.0) << "one branch";
    }
    for (const std::uint64_t number : {30u, 31u}) {
        SCOPED_TRACE(number);
        const CGeo* edge = s.Geo(number);
        ASSERT_TRUE(edge && edge->IsCnurb());
        // #31 starts where #30 ends, so the expected ends change places.
        const CVertex start = number == 30 ? on(-1.0) : on(1.5), end = number == 30 ? on(1.5) : on(-1.0);
        ExpectNear(edge->GetStartPoint(), start.x, start.y, 0, 1e-6);
        ExpectNear(edge->GetEndPoint(), end.x, end.y, 0, 1e-6);
        // The edge passes the branch's vertex (t = 0), 1.5 off the chord, and keeps on the branch.
        const std::unique_ptr<CVertexArray> polyline = edge->GetPolyline(8, 0.001, 0.0);
        ASSERT_TRUE(polyline);
        // Starts far above any real distance, so the first point of the polyline replaces it.
        double nearest = 1e9;
        for (const CVertex& p : *polyline) {
            nearest = std::min(nearest, p.DistanceTo(on(0.0)));
            const double x = p.y / 2.0, y = 10.0 - p.x;
            EXPECT_NEAR(x * x - y * y, 1.0, 1e-6);
        }
        // A chord would pass about 1.5 from (10, 2, 0), so this bound tells the branch from the
        // chord.
        EXPECT_LT(nearest, 0.01);
    }
    EXPECT_FALSE(s.Eval(40).HasValue()) << "a semi-axis of 0";
}

// A line is unbounded and comes back as a LINE result with a direction and a magnitude, not as
// geometry. A surface curve takes on the result of its 3D curve, so on a spline it gives a spline
// and on a line a LINE. The PCURVE may leave its own arguments unset.
TEST(STEPCurves, LinesAndSurfaceCurves)
{
    SEvaluated s(WithPoints("#9=VECTOR('',#7,4.);\n"
                            "#10=LINE('',#5,#9);\n"
                            "#11=B_SPLINE_CURVE('',3,(#1,#2,#3,#4),.U.,.F.,.F.);\n"
                            "#12=SURFACE_CURVE('',#11,(#30),.CURVE_3D.);\n"
                            "#13=SURFACE_CURVE('',#11,(),.CURVE_3D.);\n"
                            "#14=SEAM_CURVE('',#10,(#30),.CURVE_3D.);\n"
                            "#15=SURFACE_CURVE('',#11,(#30),'x');\n"
                            "#30=PCURVE('',$,$);"));
    const SP21Result& line = s.Eval(10);
    ASSERT_EQ(line.Index(), SP21Result::LINE);
    // The direction has unit length, and the vector's 4 is kept apart as the magnitude, which is
    // checked below through the seam curve.
    EXPECT_NEAR(line.GetLine().direction.y, 1.0, 1e-12);
    const CGeo* copy = s.Geo(12);
    ASSERT_NE(copy, nullptr);
    // The surface curve holds geometry of its own and does not share the object of #11, so a
    // change to one leaves the other as it was.
    EXPECT_NE(copy, s.evaluator.Result(s.evaluator.IndexOf(11)).GetGeometry().get());
    EXPECT_TRUE(copy->IsCnurb());
    // An empty list of associated geometry empties the surface curve, even though its 3D curve is
    // sound.
    EXPECT_FALSE(s.Eval(13).HasValue());
    ASSERT_EQ(s.Eval(14).Index(), SP21Result::LINE); // on a line: its edges are drawn straight
    EXPECT_NEAR(s.Eval(14).GetLine().magnitude, 4.0, 1e-12);
    // Text where the enumeration is due counts as a wrong kind, so it fails and does not merely
    // empty the curve.
    EXPECT_EQ(FailureOf([&] { s.Eval(15); }), "Unexpected value.");
}

// The vertices decide where an edge starts and ends, while the curve and the sense flag decide
// which way it travels between them. The cases cover an edge on a line, on a spline both ways,
// with no curve at all, and on a closed circle.
TEST(STEPTopology, EdgesRunFromStartToEndVertex)
{
    SEvaluated s(WithPoints("#9=VECTOR('',#7,1.);\n"
                            "#10=LINE('',#1,#9);\n"
                            "#11=B_SPLINE_CURVE('',3,(#1,#2,#3,#4),.U.,.F.,.F.);\n"
                            "#20=VERTEX_POINT('',#1);\n"
                            "#21=VERTEX_POINT('',#4);\n"
                            "#22=VERTEX_POINT('',$);\n"
                            "#30=EDGE_CURVE('',#20,#21,#10,.F.);\n"
                            "#31=EDGE_CURVE('',#21,#20,#11,.F.);\n"
                            "#32=EDGE_CURVE('',#20,#21,#11,.T.);\n"
                            "#33=ORIENTED_EDGE('',*,*,#32,.F.);\n"
                            "#34=EDGE('',#20,#21);\n"
                            "#35=EDGE_CURVE('',#20,#21,#11,'T');\n"
                            "#12=CARTESIAN_POINT('',(10.,5.,0.));\n"
                            "#23=VERTEX_POINT('',#12);\n"
                            "#13=CIRCLE('',#8,5.);\n"
                            "#36=EDGE_CURVE('',#23,#23,#13,.T.);\n"
                            "#14=CARTESIAN_POINT('',(15.,0.,0.));\n"
                            "#24=VERTEX_POINT('',#14);\n"
                            "#37=EDGE_CURVE('',#24,#24,#13,.T.);\n"
                            "#38=EDGE_CURVE('',#24,#24,#13,.F.);"));
    EXPECT_FALSE(s.Eval(22).HasValue());
    const CGeo* straight = s.Geo(30);
    // The line of #30 runs along world Y and its sense is .F., yet the edge is the straight piece
    // from (0, 0, 0) to (3, 0, 0): on a line the two vertices are enough.
    ASSERT_TRUE(dynamic_cast<const CEdge*>(straight));
    ExpectNear(straight->GetStartPoint(), 0, 0, 0);
    ExpectNear(straight->GetEndPoint(), 3, 0, 0);

    // Against the spline: trimmed in its own direction, then reversed: from #21 to #20.
    const CGeo* against = s.Geo(31);
    ASSERT_TRUE(against && against->IsCnurb());
    ExpectNear(against->GetStartPoint(), 3, 0, 0, 1e-6);
    ExpectNear(against->GetEndPoint(), 0, 0, 0, 1e-6);

    const CGeo* reversed = s.Geo(33);
    ASSERT_NE(reversed, nullptr);
    ExpectNear(reversed->GetStartPoint(), 3, 0, 0, 1e-6);
    // #33 turns #32 round for its own use. #32 must still start at (0, 0, 0), since other records
    // may refer to the same edge.
    ExpectNear(s.evaluator.Result(s.evaluator.IndexOf(32)).GetGeometry()->GetStartPoint(), 0, 0, 0, 1e-6);
    ASSERT_TRUE(dynamic_cast<const CEdge*>(s.Geo(34)));
    EXPECT_EQ(FailureOf([&] { s.Eval(35); }), "Unexpected value.");

    // A full circle from and to one vertex stays whole.
    const auto* full = dynamic_cast<const CCnurb*>(s.Geo(36));
    ASSERT_NE(full, nullptr);
    ExpectNear(full->GetStartPoint(), 10, 5, 0, 1e-9);
    ExpectNear(full->GetPoint(0.5 * (full->GetT0() + full->GetTn())), 10, -5, 0, 1e-9);

    // A full circle from and to a vertex elsewhere on it begins there, and runs round the way
    // its sense says: the circle's own start (10, 5, 0) a quarter on, or three quarters.
    struct SClosed {
        std::uint64_t edge;
        CVertex quarter;
    } const closed[] = {{37, {10, 5, 0}}, {38, {10, -5, 0}}};
    // The vertex (15, 0, 0) lies at 270 degrees in the placement. Going forward, a quarter turn
    // reaches 360 degrees, which is (10, 5, 0); going backward it reaches 180 degrees, which is
    // (10, -5, 0). Both ways pass (5, 0, 0), at 90 degrees, half way round.
    for (const SClosed& c : closed) {
        SCOPED_TRACE(c.edge);
        const auto* ring = dynamic_cast<const CCnurb*>(s.Geo(c.edge));
        ASSERT_NE(ring, nullptr);
        ExpectNear(ring->GetStartPoint(), 15, 0, 0, 1e-9);
        ExpectNear(ring->GetEndPoint(), 15, 0, 0, 1e-9);
        const double quarter = ring->GetParameter(c.quarter), half = ring->GetParameter(CVertex(5, 0, 0));
        ExpectNear(ring->GetPoint(quarter), c.quarter.x, c.quarter.y, 0, 1e-9);
        // Finding the quarter point on the ring proves nothing about direction, since either way
        // round passes it. The order of the parameters does: the quarter point has to come before
        // the half-way point.
        EXPECT_LT(ring->GetT0(), quarter);
        EXPECT_LT(quarter, half);
        EXPECT_LT(half, ring->GetTn());
    }
}

// The records form a unit square from four edges without curves, joined by one loop. Both bounds
// refer to that loop, one keeping its direction and the other reversing it.
TEST(STEPTopology, LoopsJoinAndBoundsCarryTheOuterFlag)
{
    SEvaluated s("#1=CARTESIAN_POINT('',(0.,0.,0.));\n"
                 "#2=CARTESIAN_POINT('',(1.,0.,0.));\n"
                 "#3=CARTESIAN_POINT('',(1.,1.,0.));\n"
                 "#4=CARTESIAN_POINT('',(0.,1.,0.));\n"
                 "#11=VERTEX_POINT('',#1);\n#12=VERTEX_POINT('',#2);\n"
                 "#13=VERTEX_POINT('',#3);\n#14=VERTEX_POINT('',#4);\n"
                 "#21=EDGE('',#11,#12);\n#22=EDGE('',#12,#13);\n#23=EDGE('',#13,#14);\n#24=EDGE('',#14,#11);\n"
                 "#31=ORIENTED_EDGE('',*,*,#21,.T.);\n#32=ORIENTED_EDGE('',*,*,#22,.T.);\n"
                 "#33=ORIENTED_EDGE('',*,*,#23,.T.);\n#34=ORIENTED_EDGE('',*,*,#24,.T.);\n"
                 "#40=EDGE_LOOP('',(#31,#32,#33,#34));\n"
                 "#41=FACE_OUTER_BOUND('',#40,.T.);\n"
                 "#42=FACE_BOUND('',#40,.F.);\n"
                 "#43=FACE_OUTER_BOUND('',#21,.T.);\n"
                 "#44=EDGE_LOOP('',(#31,#1));");
    const auto* loop = dynamic_cast<const CGroupArray*>(s.Geo(40));
    ASSERT_NE(loop, nullptr);
    // The four edges meet end to end and join into one closed chain, so the group holds one item,
    // which starts where the first edge does.
    EXPECT_EQ(loop->GetSize(), 1);
    ExpectNear(loop->GetAt(0)->GetStartPoint(), 0, 0, 0);

    const SP21Result& outer = s.Eval(41);
    EXPECT_EQ(outer.flags, 1u);
    ASSERT_EQ(outer.Index(), SP21Result::GEOMETRY);
    // The bound has a copy of the loop, because #41 and #42 share #40 and need it in opposite
    // directions.
    EXPECT_NE(outer.GetGeometry().get(), loop);
    const SP21Result& inner = s.Eval(42);
    EXPECT_EQ(inner.flags, 0u);
    const auto* reversed = dynamic_cast<const CGroupArray*>(inner.GetGeometry().get());
    ASSERT_NE(reversed, nullptr);
    // The loop is closed, so its reversal starts at the same corner.
    ExpectNear(reversed->GetAt(0)->GetStartPoint(), 0, 0, 0);
    // A bound on a single edge is empty but still outer.
    const SP21Result& single = s.Eval(43);
    EXPECT_FALSE(single.HasValue());
    EXPECT_EQ(single.flags, 1u);
    // A loop holding a point is no list of geometry.
    EXPECT_EQ(FailureOf([&] { s.Eval(44); }), "Unexpected value.");
}

// A relationship makes two representations share one group, and sharing carries over: #61 and #62
// are each tied to #60 and so also to one another. The last relationship has no second
// representation and must not disturb the rest.
TEST(STEPRelationships, RelatedRepresentationsShareOneGroup)
{
    // #60 holds a placement only; two relationships bring in the curves of #61 and #62. #70 and
    // #71 are related but never reached: they still end up sharing one empty group.
    SEvaluated t(std::string(kPoints) + "#20=PRODUCT('P','N','',());\n"
                                         "#21=PRODUCT_DEFINITION_FORMATION('','',#20);\n"
                                         "#22=PRODUCT_DEFINITION('','',#21,$);\n"
                                         "#23=PRODUCT_DEFINITION_SHAPE('','',#22);\n"
                                         "#24=SHAPE_DEFINITION_REPRESENTATION(#23,#60);\n"
                                         "#60=SHAPE_REPRESENTATION('',(#8),$);\n"
                                         "#61=ADVANCED_BREP_SHAPE_REPRESENTATION('',(#50),$);\n"
                                         "#62=ADVANCED_BREP_SHAPE_REPRESENTATION('',(#51),$);\n"
                                         "#63=SHAPE_REPRESENTATION_RELATIONSHIP('','',#60,#61);\n"
                                         "#64=SHAPE_REPRESENTATION_RELATIONSHIP('','',#60,#62);\n"
                                         "#50=B_SPLINE_CURVE('',1,(#1,#4),.U.,.F.,.F.);\n"
                                         "#51=CIRCLE('',#8,2.);\n"
                                         "#70=SHAPE_REPRESENTATION('',(#51),$);\n"
                                         "#71=SHAPE_REPRESENTATION('',(#50),$);\n"
                                         "#72=SHAPE_REPRESENTATION_RELATIONSHIP('','',#70,#71);\n"
                                         "#73=SHAPE_REPRESENTATION_RELATIONSHIP('','',#71,$);");
    const SP21Product product = t.evaluator.BuildGeometry();
    ASSERT_TRUE(product.geometry);
    EXPECT_EQ(product.geometry->Count(GEO_CNURB), 2); // the B-spline and the circle
    // Comparing the pointers shows that this is the same group object, not an equal copy.
    EXPECT_EQ(product.geometry, t.evaluator.Result(t.evaluator.IndexOf(61)).GetGeometry());
    EXPECT_EQ(product.geometry, t.evaluator.Result(t.evaluator.IndexOf(62)).GetGeometry());

    const SP21Result& a = t.evaluator.Result(t.evaluator.IndexOf(70));
    const SP21Result& b = t.evaluator.Result(t.evaluator.IndexOf(71));
    ASSERT_EQ(a.Index(), SP21Result::GEOMETRY);
    EXPECT_EQ(a.GetGeometry(), b.GetGeometry());
    // #70 and #71 list a circle and a spline, but nothing leads from the product to them, so their
    // items do not enter the group.
    EXPECT_EQ(a.GetGeometry()->Count(GEO_CNURB), 0);
}
