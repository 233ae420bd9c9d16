// Edges on parabolas, polylines and trimmed curves run along their exact curves between their
// vertices (they used to be drawn as chords); a face with an edge on a curve kind the reader
// does not know is left out and named, not trimmed by the chord.

#include "exchange/step/STEPEvaluator.h"
#include "geometry/core/Pi.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Spline.h"
#include "tests/exchange/step/CubicAndPlacement.h"
#include "tests/exchange/step/StepEvaluated.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The cubic's points and placement #8, and a context in millimetres and degrees (#90) for every
// curve the representation #99 holds.
const std::string kSetting = std::string(kCubicAndPlacement) +
                             "#85=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n"
                             "#86=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));\n"
                             "#87=PLANE_ANGLE_MEASURE_WITH_UNIT(PLANE_ANGLE_MEASURE(0.0174532925199433),#86);\n"
                             "#88=(CONVERSION_BASED_UNIT('DEGREE',#87)NAMED_UNIT(*)PLANE_ANGLE_UNIT());\n"
                             "#90=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#85,#88))"
                             "REPRESENTATION_CONTEXT('',''));\n";

// Writes a point as record #n. The fifteen decimals keep the rounding far below the tightest
// tolerance of 1e-9, so a vertex taken from an exact curve still lies on it in the file.
std::string Point(int n, const CVertex& p)
{
    char text[160];
    std::snprintf(text, sizeof text, "#%d=CARTESIAN_POINT('',(%.15f,%.15f,%.15f));\n", n, p.x, p.y, p.z);
    return text;
}

// One curve to test: the records that define it as #10, and beside them the same curve as a
// formula to measure against. Angles are in radians here although the file gives them in degrees.
// t1 may be larger than t2 when the edge runs against the curve, and t2 may exceed a full turn so
// that the range stays unbroken across a circle's seam.
struct SCurveCase {
    const char* name;
    std::string records;                 // the curve as #10 (helpers #11 .. #19)
    std::function<CVertex(double)> on;   // the exact curve at the file's parameter
    double t1, t2;                       // the edge's vertices; a trimmed curve's trims
    bool trimmed;                        // #10 itself must run from on(t1) to on(t2)
    double tolerance; // on a circle, within the 1e-6 of its angle that a vertex is placed to
};

// The distance from p to the exact curve over [lo, hi]: the nearest of many samples, refined.
double DistanceToCurve(const std::function<CVertex(double)>& on, double lo, double hi, const CVertex& p)
{
    // The coarse pass finds the right neighbourhood even where the distance has several low points
    // along the curve, which a search by thirds alone could mistake.
    constexpr int kSamples = 4000;
    double best = lo, nearest = 1e300;
    for (int k = 0; k <= kSamples; ++k) {
        const double t = lo + (hi - lo) * k / kSamples;
        if (const double d = on(t).DistanceTo(p); d < nearest) {
            nearest = d;
            best = t;
        }
    }
    // The search is confined to one sample step on either side of the best sample and cut off at
    // the ends of the range, so a point past the end of an arc is measured to that end and not to
    // the curve's continuation.
    double a = std::max(lo, best - (hi - lo) / kSamples), b = std::min(hi, best + (hi - lo) / kSamples);
    // Each turn drops a third of the interval, so after 100 turns about 2.5e-18 of its width
    // remains, well below what a double resolves here.
    for (int k = 0; k < 100; ++k) {
        const double m1 = a + (b - a) / 3.0, m2 = b - (b - a) / 3.0;
        (on(m1).DistanceTo(p) < on(m2).DistanceTo(p) ? b : a) = (on(m1).DistanceTo(p) < on(m2).DistanceTo(p) ? m2 : m1);
    }
    // The best sample stays in the running in case the refined parameter comes out no closer, for
    // example when a sample already hit the minimum.
    return std::min(nearest, on(0.5 * (a + b)).DistanceTo(p));
}

// Builds the table of curves. The formulas follow the points and placement of the shared records
// by hand, independently of the evaluator, so that an error in reading a record shows up as a
// distance.
std::vector<SCurveCase> Cases()
{
    // Placement #8 maps (x, y) in its plane to (10 - y, x) in the world.
    const auto placed = [](double x, double y) { return CVertex(10.0 - y, x, 0.0); };
    // Both lambdas capture by value because the returned function outlives this call and its
    // locals.
    const auto circle = [placed](double r) { return [placed, r](double t) { return placed(r * std::cos(t), r * std::sin(t)); }; };
    // With focal distance 2 the point at t is (2t^2, 4t) in the placement, so t = 1.5 gives (4.5,
    // 6) there and (4, 4.5, 0) in the world.
    const auto parabola = [placed](double t) { return placed(2.0 * t * t, 4.0 * t); };
    const auto hyperbola = [placed](double t) { return placed(2.0 * std::cosh(t), std::sinh(t)); };
    const auto polyline = [](double t) {
        static const CVertex p[] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}};
        // Each segment takes one unit of the parameter: t = 2.5 is half way along the third, at
        // (2.5, 0.5, 0). The clamp keeps t = 3 on the last segment, where i + 1 is still a valid
        // index.
        const int i = std::clamp(static_cast<int>(std::floor(t)), 0, 2);
        return p[i] + (p[i + 1] - p[i]) * (t - i);
    };
    // The cubic on the four points written out; the first point is the origin and drops out. At t
    // = 0.25 it gives (0.75, 0.5625, 0).
    const auto bezier = [](double t) {
        const double s = 1.0 - t;
        return CVertex(3 * s * s * t + 6 * s * t * t + 3 * t * t * t, 3 * s * s * t + 3 * s * t * t, 0.0);
    };
    const std::string degrees = ".PARAMETER.);\n";
    // Only circles and ellipses have trims that are angles, so 30 in the file is pi / 6 here,
    // while the other kinds use their parameters unscaled. On the line, whose vector is 4 long,
    // 0.5 is y = 2. The seam case runs from 300 to 60 degrees through 360, hence 7 pi / 3 as its
    // end. The case by points also lists parameters of 0, which must be ignored because the record
    // prefers .CARTESIAN.
    return {
        {"parabola", "#10=PARABOLA('',#8,2.);\n", parabola, -1.0, 1.5, false, 1e-9},
        {"polyline", "#10=POLYLINE('',(#1,#2,#3,#4));\n", polyline, 0.5, 2.5, false, 1e-9},
        {"circle by angle in degrees", "#11=CIRCLE('',#8,5.);\n"
         "#10=TRIMMED_CURVE('',#11,(PARAMETER_VALUE(30.)),(PARAMETER_VALUE(120.)),.T.,.PARAMETER.);\n",
         circle(5.0), kPi / 6, 2 * kPi / 3, true, 1e-5},
        {"circle across its seam", "#11=CIRCLE('',#8,5.);\n"
         "#10=TRIMMED_CURVE('',#11,(PARAMETER_VALUE(300.)),(PARAMETER_VALUE(60.)),.T.,.PARAMETER.);\n",
         circle(5.0), 5 * kPi / 3, 7 * kPi / 3, true, 1e-5},
        {"circle by points against its sense", "#11=CIRCLE('',#8,5.);\n" + Point(12, circle(5.0)(2 * kPi / 3)) +
         Point(13, circle(5.0)(kPi / 6)) +
         "#10=TRIMMED_CURVE('',#11,(#12,PARAMETER_VALUE(0.)),(#13,PARAMETER_VALUE(0.)),.F.,.CARTESIAN.);\n",
         circle(5.0), 2 * kPi / 3, kPi / 6, true, 1e-5},
        {"ellipse by angle", "#11=ELLIPSE('',#8,4.,2.);\n"
         "#10=TRIMMED_CURVE('',#11,(PARAMETER_VALUE(45.)),(PARAMETER_VALUE(200.)),.T.,.PARAMETER.);\n",
         [placed](double t) { return placed(4.0 * std::cos(t), 2.0 * std::sin(t)); }, kPi / 4, 200.0 * kPi / 180.0,
         true, 2e-3},  // the ellipse itself is cubic quarter arcs
        {"line by parameter", "#11=VECTOR('',#7,4.);\n#12=LINE('',#5,#11);\n"
         "#10=TRIMMED_CURVE('',#12,(PARAMETER_VALUE(0.5)),(PARAMETER_VALUE(2.)),.T.,.PARAMETER.);\n",
         [](double t) { return CVertex(10.0, 4.0 * t, 0.0); }, 0.5, 2.0, true, 1e-9},
        {"hyperbola by parameter", "#11=HYPERBOLA('',#8,2.,1.);\n"
         "#10=TRIMMED_CURVE('',#11,(PARAMETER_VALUE(-1.)),(PARAMETER_VALUE(1.5)),.T.,.PARAMETER.);\n",
         hyperbola, -1.0, 1.5, true, 1e-9},
        {"parabola by parameter", "#11=PARABOLA('',#8,2.);\n"
         "#10=TRIMMED_CURVE('',#11,(PARAMETER_VALUE(-1.)),(PARAMETER_VALUE(0.5)),.T.,.PARAMETER.);\n",
         parabola, -1.0, 0.5, true, 1e-9},
        {"B-spline by parameter", "#11=B_SPLINE_CURVE_WITH_KNOTS('',3,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.,(4,4),"
         "(0.,1.),.UNSPECIFIED.);\n"
         "#10=TRIMMED_CURVE('',#11,(PARAMETER_VALUE(0.25)),(PARAMETER_VALUE(0.75)),.T.,.UNSPECIFIED.);\n",
         bezier, 0.25, 0.75, true, 1e-9},
    };
}

} // namespace

TEST(STEPCurveKinds, EdgesRunAlongTheirExactCurves)
{
    for (const SCurveCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // The edge's vertices are computed from the exact curve, so they lie on it, and the edge
        // takes the curve's own direction between them. For a trimmed curve they coincide with its
        // trims.
        const std::string records = kSetting + c.records + Point(20, c.on(c.t1)) + Point(21, c.on(c.t2)) +
                                    "#22=VERTEX_POINT('',#20);\n#23=VERTEX_POINT('',#21);\n"
                                    "#30=EDGE_CURVE('',#22,#23,#10,.T.);\n"
                                    "#99=SHAPE_REPRESENTATION('',(#30),#90);\n";
        SEvaluated s(records);
        // Evaluation starts at the representation so that the millimetres and degrees of #90 apply
        // to the curves beneath it. The calls to Geo below rely on that having happened.
        s.Eval(99);
        // An untrimmed #10 extends beyond the vertices, so its ends are compared only where the
        // record itself trims it.
        if (c.trimmed) {
            const CGeo* curve = s.Geo(10);
            ASSERT_NE(curve, nullptr);
            EXPECT_LT(curve->GetStartPoint().DistanceTo(c.on(c.t1)), c.tolerance);
            EXPECT_LT(curve->GetEndPoint().DistanceTo(c.on(c.t2)), c.tolerance);
        }
        const CGeo* edge = s.Geo(30);
        const auto* spline = dynamic_cast<const CSpline*>(edge);
        ASSERT_NE(spline, nullptr) << "a curve, not a chord";
        EXPECT_LT(edge->GetStartPoint().DistanceTo(c.on(c.t1)), c.tolerance);
        EXPECT_LT(edge->GetEndPoint().DistanceTo(c.on(c.t2)), c.tolerance);
        const std::unique_ptr<CVertexArray> polyline = edge->GetPolyline(8, 0.001, 0.0);
        ASSERT_TRUE(polyline);
        // The edge against the circle's sense has t1 above t2, and the distance search needs an
        // ascending range.
        const double lo = std::min(c.t1, c.t2), hi = std::max(c.t1, c.t2);
        double worst = 0.0;
        for (const CVertex& p : *polyline)
            worst = std::max(worst, DistanceToCurve(c.on, lo, hi, p));
        // Distances are taken to the arc between the two parameters, not to the whole curve. A
        // circle edge that went the long way round would therefore fail here even though all of
        // its points lie on the circle.
        EXPECT_LT(worst, c.tolerance);
        // In the seam case the middle is 2 pi, the point (10, 5, 0), while the chord's middle is
        // 2.5 away at (10, 2.5, 0).
        const CVertex middle = c.on(0.5 * (c.t1 + c.t2));
        EXPECT_LT(spline->GetPoint(spline->GetParameter(middle)).DistanceTo(middle), c.tolerance)
            << "the edge passes the middle of its arc, not its chord";
        // Each value left out is named: none here.
        for (const SP21Notice& n : s.evaluator.Notices())
            EXPECT_TRUE(n.kind == SP21Notice::NO_SHAPE) << n.keyword;
    }
}

// A face with an edge on a curve kind the reader does not know used to be trimmed by the chord
// of that edge and handed on; now it is left out and named, and the kind is counted.
TEST(STEPCurveKinds, FaceOnAnUnknownCurveKindIsNamed)
{
    // Two square faces of side 10 on one plane that differ in a single edge: #50 has its bottom
    // edge on an offset curve, and #51 has it on the line which that curve offsets. The top and
    // left edges are drawn from #8 to #7 and from #5 to #8, so the loops take them with .F. to go
    // round in one direction.
    const std::string square = "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=CARTESIAN_POINT('',(10.,0.,0.));\n"
                               "#3=CARTESIAN_POINT('',(10.,10.,0.));\n#4=CARTESIAN_POINT('',(0.,10.,0.));\n"
                               "#5=VERTEX_POINT('',#1);\n#6=VERTEX_POINT('',#2);\n"
                               "#7=VERTEX_POINT('',#3);\n#8=VERTEX_POINT('',#4);\n"
                               "#9=DIRECTION('',(1.,0.,0.));\n#10=DIRECTION('',(0.,1.,0.));\n"
                               "#11=DIRECTION('',(0.,0.,1.));\n"
                               "#12=VECTOR('',#9,1.);\n#13=VECTOR('',#10,1.);\n"
                               "#14=LINE('',#1,#12);\n#15=LINE('',#2,#13);\n#16=LINE('',#4,#12);\n#17=LINE('',#1,#13);\n"
                               "#18=OFFSET_CURVE_3D('',#14,1.,.F.,#11);\n"
                               "#20=EDGE_CURVE('',#5,#6,#18,.T.);\n#21=EDGE_CURVE('',#6,#7,#15,.T.);\n"
                               "#22=EDGE_CURVE('',#8,#7,#16,.T.);\n#23=EDGE_CURVE('',#5,#8,#17,.T.);\n"
                               "#24=EDGE_CURVE('',#5,#6,#14,.T.);\n"
                               "#30=ORIENTED_EDGE('',*,*,#20,.T.);\n#31=ORIENTED_EDGE('',*,*,#21,.T.);\n"
                               "#32=ORIENTED_EDGE('',*,*,#22,.F.);\n#33=ORIENTED_EDGE('',*,*,#23,.F.);\n"
                               "#34=ORIENTED_EDGE('',*,*,#24,.T.);\n"
                               "#40=EDGE_LOOP('',(#30,#31,#32,#33));\n#41=EDGE_LOOP('',(#34,#31,#32,#33));\n"
                               "#42=FACE_OUTER_BOUND('',#40,.T.);\n#43=FACE_OUTER_BOUND('',#41,.T.);\n"
                               "#44=AXIS2_PLACEMENT_3D('',#1,#11,#9);\n#45=PLANE('',#44);\n"
                               "#50=ADVANCED_FACE('offset',(#42),#45,.T.);\n"
                               "#51=ADVANCED_FACE('straight',(#43),#45,.T.);\n"
                               "#60=OPEN_SHELL('',(#50,#51));\n";
    SEvaluated s(square);
    // Evaluating the shell reaches both faces. It still has geometry when one of them is left out,
    // because the other was built.
    const SP21Result& shell = s.Eval(60);
    ASSERT_EQ(shell.Index(), SP21Result::GEOMETRY);
    EXPECT_FALSE(s.Eval(50).HasValue()) << "not trimmed by the chord of the offset curve";
    EXPECT_TRUE(s.Eval(51).HasValue()) << "the same face on a line is built";
    std::vector<std::string> faces, unsupported;
    for (const SP21Notice& n : s.evaluator.Notices()) {
        if (n.kind == SP21Notice::FACE_NOT_BUILT) {
            faces.push_back(n.keyword);
            // The notice points at the record of the face itself, not at the edge or curve that
            // prevented it.
            EXPECT_EQ(n.line, static_cast<std::int32_t>(s.evaluator.Instance(s.At(50)).line));
        }
        if (n.kind == SP21Notice::UNSUPPORTED)
            unsupported.push_back(n.keyword);
    }
    // Comparing whole lists also demands that the face is reported once, although #50 is asked for
    // again after the shell.
    EXPECT_EQ(faces, std::vector<std::string>{"'offset' (#50)"});
    // The unsupported notice names the kind of curve and not the instance, in contrast to the
    // face, which is given by name and number.
    EXPECT_EQ(unsupported, std::vector<std::string>{"OFFSET_CURVE_3D"});
}
