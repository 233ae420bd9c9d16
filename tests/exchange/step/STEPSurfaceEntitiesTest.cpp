// Surfaces and colours as evaluated from small hand-written files: B-spline surfaces of every
// form and their inconsistent variants, the analytic surfaces, and the style chain.

#include "exchange/step/STEPEvaluator.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Plane.h"
#include "geometry/surfaces/Conical.h"
#include "geometry/surfaces/ExtrusionSurface.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "tests/exchange/step/StepEvaluated.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

// A 4 x 3 net: file row i at x = i, its points at y = 0, 1, 2 (z = x * y / 10).
constexpr const char* kNet = "#1=CARTESIAN_POINT('',(0.,0.,0.));\n"
                             "#2=CARTESIAN_POINT('',(0.,1.,0.));\n"
                             "#3=CARTESIAN_POINT('',(0.,2.,0.));\n"
                             "#4=CARTESIAN_POINT('',(1.,0.,0.));\n"
                             "#5=CARTESIAN_POINT('',(1.,1.,0.1));\n"
                             "#6=CARTESIAN_POINT('',(1.,2.,0.2));\n"
                             "#7=CARTESIAN_POINT('',(2.,0.,0.));\n"
                             "#8=CARTESIAN_POINT('',(2.,1.,0.2));\n"
                             "#9=CARTESIAN_POINT('',(2.,2.,0.4));\n"
                             "#10=CARTESIAN_POINT('',(3.,0.,0.));\n"
                             "#11=CARTESIAN_POINT('',(3.,1.,0.3));\n"
                             "#12=CARTESIAN_POINT('',(3.,2.,0.6));\n"
                             "#20=CARTESIAN_POINT('',(0.,0.,0.));\n"
                             "#21=DIRECTION('',(0.,0.,1.));\n"
                             "#22=DIRECTION('',(1.,0.,0.));\n"
                             "#23=AXIS2_PLACEMENT_3D('',#20,#21,#22);\n"
                             "#24=CARTESIAN_POINT('',(1.,2.,3.));\n"
                             "#25=AXIS2_PLACEMENT_3D('',#24,#21,#22);\n";

// Four rows of three points. The rows run along u and the points within a row along v, so degree 3
// by 2 is the highest this net can carry, since a degree needs at least one point more than
// itself.
constexpr const char* kRows = "((#1,#2,#3),(#4,#5,#6),(#7,#8,#9),(#10,#11,#12))";

// The net takes ids 1 to 12 and 20 to 25, so records passed in must use other numbers; the tests
// here start at 30 or later.
std::string WithNet(const std::string& records)
{
    return kNet + records;
}

// The cast gives null both for a null geometry and for one of another type, so a single null check
// in a test covers both.
const CNurbsSurf* Nurbs(const CGeo* geo)
{
    return dynamic_cast<const CNurbsSurf*>(geo);
}

} // namespace

// Checks which file index ends up as which grid index, using a net of unequal sides so that a swap
// shows in the counts.
TEST(STEPSurfaces, UniformNetRowsBecomeColumns)
{
    // kRows is a plain pointer, so the first literal is wrapped in std::string to make the joins
    // that follow string concatenation.
    SEvaluated s(WithNet(std::string("#30=B_SPLINE_SURFACE('net',3,2,") + kRows + ",.UNSPECIFIED.,.F.,.F.,.F.);\n"));
    const CNurbsSurf* surface = Nurbs(s.Geo(30));
    ASSERT_NE(surface, nullptr);
    const CPointGrid net = surface->GetControlGrid();
    // Each of the four file rows becomes one grid column, so the first index of net(column, row)
    // runs along u.
    EXPECT_EQ(net.GetColumns(), 4u);
    EXPECT_EQ(net.GetCellCount(), 12u);
    // Order is degree plus one, and a direction has as many knots as points plus order: 4 + 4 = 8
    // along u and 3 + 3 = 6 along v.
    EXPECT_EQ(surface->GetOrderU(), 4);
    EXPECT_EQ(surface->GetOrderV(), 3);
    EXPECT_EQ(surface->GetKnotsU().GetCount(), 8);
    EXPECT_EQ(surface->GetKnotsV().GetCount(), 6);
    EXPECT_DOUBLE_EQ(net(3, 2).x, 3.0); // file row 3, its third point
    EXPECT_DOUBLE_EQ(net(3, 2).y, 2.0);
    EXPECT_EQ(surface->GetName(), CString(L"net"));
}

// A quasi-uniform surface gives no knots: each direction's ends are of full multiplicity and
// its inner knots one apart, so it is the surface with those knots written out.
TEST(STEPSurfaces, QuasiUniformSurfaceTakesTheKnotsItImplies)
{
    // Degrees 2 and 1 are below the maximum for this net, which leaves room for inner knots. Along
    // u there are 4 + 2 + 1 = 7 knots, split 3, 1, 3; along v 3 + 1 + 1 = 5, split 2, 1, 2. Both
    // directions therefore run 0, 1, 2 with one inner knot at 1.
    SEvaluated s(WithNet(std::string("#30=QUASI_UNIFORM_SURFACE('q',2,1,") + kRows + ",.UNSPECIFIED.,.F.,.F.,.F.);\n" +
                         "#31=B_SPLINE_SURFACE_WITH_KNOTS('k',2,1," + kRows +
                         ",.UNSPECIFIED.,.F.,.F.,.F.,(3,1,3),(2,1,2),(0.,1.,2.),(0.,1.,2.),.UNSPECIFIED.);\n"));
    const CNurbsSurf* quasi = Nurbs(s.Geo(30));
    const CNurbsSurf* written = Nurbs(s.Geo(31));
    ASSERT_NE(quasi, nullptr);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(quasi->GetName(), CString(L"q"));
    // The ranges must agree before the loop starts, because both surfaces are evaluated at
    // parameters taken from the written one's range.
    const SParamRange q = quasi->GetParameterRange(), w = written->GetParameterRange();
    ASSERT_DOUBLE_EQ(q.umin, w.umin);
    ASSERT_DOUBLE_EQ(q.umax, w.umax);
    ASSERT_DOUBLE_EQ(q.vmin, w.vmin);
    ASSERT_DOUBLE_EQ(q.vmax, w.vmax);
    // Seven samples in each direction include both ends, and i = 3 gives u = 2 * 3 / 6 = 1,
    // exactly on the inner knot.
    for (int i = 0; i <= 6; ++i)
        for (int j = 0; j <= 6; ++j) {
            const double u = w.umin + (w.umax - w.umin) * i / 6.0, v = w.vmin + (w.vmax - w.vmin) * j / 6.0;
            EXPECT_LT(quasi->Evaluate(u, v).DistanceTo(written->Evaluate(u, v)), 1e-12) << u << " " << v;
        }
    // The corners are the net's corners.
    EXPECT_LT(quasi->Evaluate(q.umin, q.vmin).DistanceTo(CVertex(0, 0, 0)), 1e-12);
    // With end knots of full multiplicity the surface passes through its corner points; the far
    // one is #12, the third point of the last row.
    EXPECT_LT(quasi->Evaluate(q.umax, q.vmax).DistanceTo(CVertex(3, 2, 0.6)), 1e-12);
}

// One net read through several record forms: simple records, and complex ones whose degrees,
// knots, weights and name sit in separate parts.
TEST(STEPSurfaces, KnotsWeightsAndComplexForms)
{
    SEvaluated s(WithNet(
        std::string("#30=B_SPLINE_SURFACE_WITH_KNOTS('k',3,2,") + kRows +
        ",.UNSPECIFIED.,.F.,.F.,.F.,(4,4),(3,3),(0.,2.),(0.,1.),.UNSPECIFIED.);\n"
        "#31=B_SPLINE_SURFACE_WITH_KNOTS('k',3,2," + kRows +
        ",.UNSPECIFIED.,.F.,.F.,.F.,(4,4),(3,3),(0.,2.),(0.,1.));\n"
        "#32=(BOUNDED_SURFACE()B_SPLINE_SURFACE(3,2," + kRows +
        ",.UNSPECIFIED.,.F.,.F.,.F.)B_SPLINE_SURFACE_WITH_KNOTS((4,4),(3,3),(0.,2.),(0.,1.),.UNSPECIFIED.)"
        "GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_SURFACE(((1.,1.,1.),(1.,2.,1.),(1.,1.,1.),(1.,1.,1.)))"
        "REPRESENTATION_ITEM('rat')SURFACE());\n"
        "#33=(BOUNDED_SURFACE()B_SPLINE_SURFACE(3,2," + kRows +
        ",.UNSPECIFIED.,.F.,.F.,.F.)B_SPLINE_SURFACE_WITH_KNOTS((4,4),(3,3),(0.,2.),(0.,1.),.UNSPECIFIED.)"
        "GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_SURFACE($)REPRESENTATION_ITEM('rat')SURFACE());\n"
        "#34=(BOUNDED_SURFACE()B_SPLINE_SURFACE(3,2," + kRows +
        ",.UNSPECIFIED.,.F.,.F.,.F.)BEZIER_SURFACE()GEOMETRIC_REPRESENTATION_ITEM()"
        "REPRESENTATION_ITEM('q')SURFACE());\n"
        "#36=(BOUNDED_SURFACE()B_SPLINE_SURFACE(3,2," + kRows +
        ",.UNSPECIFIED.,.F.,.F.,.F.)B_SPLINE_SURFACE_WITH_KNOTS((1,1,1,1,1,1,1,1),(3,3),(0.,1.,2.,3.,4.,5.,6.,7.),"
        "(0.,1.),.UNSPECIFIED.)GEOMETRIC_REPRESENTATION_ITEM()"
        "RATIONAL_B_SPLINE_SURFACE(((1.,1.,1.),(1.,2.,1.),(1.,1.,1.),(1.,1.,1.)))REPRESENTATION_ITEM('open')SURFACE());\n"
        "#35=RATIONAL_B_SPLINE_SURFACE('r',3,2," + kRows +
        ",.UNSPECIFIED.,.F.,.F.,.F.,((1.,1.,1.),(1.,2.,1.),(1.,1.,1.),(1.,1.,1.)));\n"));
    const CNurbsSurf* knotted = Nurbs(s.Geo(30));
    ASSERT_NE(knotted, nullptr);
    // Multiplicities (4,4) over (0.,2.) give the u knots 0,0,0,0,2,2,2,2. A width of 2 shows that
    // the file's values are kept and not scaled to 0..1.
    EXPECT_NEAR(knotted->GetParameterRange().umax - knotted->GetParameterRange().umin, 2.0, 1e-12);
    // This record matches #30 except that the closing knot type is left out, which makes 12
    // attributes in place of 13.
    EXPECT_EQ(s.Geo(31), nullptr) << "12 attributes";
    const CNurbsSurf* rational = Nurbs(s.Geo(32));
    ASSERT_NE(rational, nullptr);
    // In the complex form the B_SPLINE_SURFACE part starts with the degree and holds no name, so
    // the name has to come from REPRESENTATION_ITEM.
    EXPECT_EQ(rational->GetName(), CString(L"rat"));
    // One weight is 2 and the rest are 1. Unequal weights matter here, as equal ones would cancel
    // out and leave an ordinary polynomial surface.
    EXPECT_TRUE(rational->IsRational());
    EXPECT_NEAR(rational->GetParameterRange().umax - rational->GetParameterRange().umin, 2.0, 1e-12);
    // The surface does not fall back to a non-rational one when its weights are unset, although
    // its net and knots match those of #32.
    EXPECT_EQ(s.Geo(33), nullptr) << "weights written as $ drop the surface";
    const CNurbsSurf* bezier = Nurbs(s.Geo(34));
    ASSERT_NE(bezier, nullptr) << "an unregistered part keeps the uniform knots";
    EXPECT_EQ(bezier->GetKnotsU().GetCount(), 8);
    // In the simple form the weights follow the self-intersection flag directly and the record
    // lists no knots.
    const CNurbsSurf* simpleRational = Nurbs(s.Geo(35));
    ASSERT_NE(simpleRational, nullptr);
    EXPECT_TRUE(simpleRational->IsRational());
    // Along u the knots 0 to 7 each occur once. With order 4 and four points, the valid span is
    // only 3 to 4, so the ends are not clamped as they are in the other records.
    const CNurbsSurf* unclamped = Nurbs(s.Geo(36));
    ASSERT_NE(unclamped, nullptr);
    EXPECT_TRUE(unclamped->IsRational()) << "clamping the knots keeps the weights";
}

// Table of nets, knots and weights that contradict each other. Each one must evaluate to a null
// geometry.
TEST(STEPSurfaces, InconsistentNetsAreEmptyBeforeAnythingIsBuilt)
{
    // Some cases pass one check and fail another. Multiplicities (4,3) sum to 7 where the net
    // needs 8. The set (3,2,3) does sum to 8, but its first two knots are both 0, so that value
    // occurs 3 + 2 = 5 times, more than order 4 allows. Degree 3 along v needs four points, and a
    // row holds three.
    const struct {
        // A whole record numbered 30, without a newline; the loop adds it.
        const char* record;
        // Shown only in the trace of a failing case.
        const char* why;
    } cases[] = {
        {"#30=B_SPLINE_SURFACE('',3,2,((#1,#2,#3),(#4,#5,#6,#1,#2),(#7,#8,#9),(#10,#11,#12)),.UNSPECIFIED.,.F.,.F.,.F.);",
         "a row longer than the first would write outside the grid"},
        {"#30=B_SPLINE_SURFACE('',3,2,((#1,#2,#3),(#4,#5),(#7,#8,#9),(#10,#11,#12)),.UNSPECIFIED.,.F.,.F.,.F.);",
         "a shorter row"},
        {"#30=B_SPLINE_SURFACE('',16,2,((#1,#2,#3),(#4,#5,#6),(#7,#8,#9),(#10,#11,#12)),.UNSPECIFIED.,.F.,.F.,.F.);",
         "degree 16"},
        {"#30=B_SPLINE_SURFACE('',0,2,((#1,#2,#3),(#4,#5,#6),(#7,#8,#9),(#10,#11,#12)),.UNSPECIFIED.,.F.,.F.,.F.);",
         "degree 0"},
        {"#30=B_SPLINE_SURFACE('',3,3,((#1,#2,#3),(#4,#5,#6),(#7,#8,#9),(#10,#11,#12)),.UNSPECIFIED.,.F.,.F.,.F.);",
         "three points along v for degree 3"},
        {"#30=B_SPLINE_SURFACE('',1,1,(),.UNSPECIFIED.,.F.,.F.,.F.);", "no rows"},
        {"#30=B_SPLINE_SURFACE_WITH_KNOTS('',3,2,((#1,#2,#3),(#4,#5,#6),(#7,#8,#9),(#10,#11,#12)),"
         ".UNSPECIFIED.,.F.,.F.,.F.,(4,3),(3,3),(0.,2.),(0.,1.),.UNSPECIFIED.);",
         "multiplicities that do not sum to the net"},
        {"#30=B_SPLINE_SURFACE_WITH_KNOTS('',3,2,((#1,#2,#3),(#4,#5,#6),(#7,#8,#9),(#10,#11,#12)),"
         ".UNSPECIFIED.,.F.,.F.,.F.,(4,4),(3,3),(2.,0.),(0.,1.),.UNSPECIFIED.);",
         "decreasing knots"},
        {"#30=B_SPLINE_SURFACE_WITH_KNOTS('',3,2,((#1,#2,#3),(#4,#5,#6),(#7,#8,#9),(#10,#11,#12)),"
         ".UNSPECIFIED.,.F.,.F.,.F.,(3,2,3),(3,3),(0.,0.,2.),(0.,1.),.UNSPECIFIED.);",
         "a value listed twice, multiplicity 5 for order 4"},
        {"#30=RATIONAL_B_SPLINE_SURFACE('',3,2,((#1,#2,#3),(#4,#5,#6),(#7,#8,#9),(#10,#11,#12)),"
         ".UNSPECIFIED.,.F.,.F.,.F.,((1.,1.,1.),(1.,0.,1.),(1.,1.,1.),(1.,1.,1.)));",
         "weight 0"},
        {"#30=RATIONAL_B_SPLINE_SURFACE('',3,2,((#1,#2,#3),(#4,#5,#6),(#7,#8,#9),(#10,#11,#12)),"
         ".UNSPECIFIED.,.F.,.F.,.F.,((1.,1.,1.),(1.,1.,1.,1.),(1.,1.,1.),(1.,1.,1.)));",
         "a long weight row"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Every case reuses id 30, so each needs an evaluator of its own.
        SEvaluated s(WithNet(std::string(c.record) + "\n"));
        EXPECT_EQ(s.Geo(30), nullptr);
    }
}

TEST(STEPSurfaces, StrictReadsFail)
{
    // Apart from the quoted first u knot this is the valid record #30 of
    // KnotsWeightsAndComplexForms, so the failure can only come from that value.
    SEvaluated s(WithNet(std::string("#30=B_SPLINE_SURFACE_WITH_KNOTS('k',3,2,") + kRows +
                         ",.UNSPECIFIED.,.F.,.F.,.F.,(4,4),(3,3),('0',2.),(0.,1.),.UNSPECIFIED.);\n"));
    // A value of the wrong type is reported with a message, unlike the inconsistent numbers above,
    // which just give null.
    EXPECT_EQ(FailureOf([&] { s.Eval(30); }), "Unexpected value."); // a text for a knot
}

TEST(STEPSurfaces, AnalyticSurfaces)
{
    // Placement #23 sits at the origin and #25 at (1, 2, 3). Records may refer to later ones: #54
    // uses vector #60, which in turn uses #56. Curve #53 is a straight segment of degree 1 from
    // (0, 0, 0) to (1, 0, 0).
    SEvaluated s(WithNet("#40=PLANE('',#25);\n"
                         "#41=CYLINDRICAL_SURFACE('',#23,10.);\n"
                         "#42=CYLINDRICAL_SURFACE('',#23,10);\n"
                         "#43=CYLINDRICAL_SURFACE('',#23,0.);\n"
                         "#44=CONICAL_SURFACE('',#23,5.,0.5);\n"
                         "#45=SPHERICAL_SURFACE('ball',#25,4.);\n"
                         "#46=SPHERICAL_SURFACE('',#25,-4.);\n"
                         "#47=TOROIDAL_SURFACE('ring',#23,50.,10.);\n"
                         "#48=DEGENERATE_TOROIDAL_SURFACE('',#23,50.,10.,.T.);\n"
                         "#49=DEGENERATE_TOROIDAL_SURFACE('',#23,50.,10.);\n"
                         "#50=TOROIDAL_SURFACE('',#23,50.,0.);\n"
                         "#51=LINE('',#20,#60);\n"
                         "#52=SURFACE_OF_LINEAR_EXTRUSION('',#51,#60);\n"
                         "#53=B_SPLINE_CURVE('',1,(#1,#4),.UNSPECIFIED.,.F.,.F.);\n"
                         "#54=SURFACE_OF_LINEAR_EXTRUSION('',#53,#60);\n"
                         "#55=SURFACE_OF_LINEAR_EXTRUSION('',#53,#61);\n"
                         "#56=DIRECTION('',(0.,1.,0.));\n"
                         "#60=VECTOR('',#56,5.);\n"
                         "#61=VECTOR('',#56,0.);\n"));
    const auto* plane = dynamic_cast<const CPlane*>(s.Geo(40));
    ASSERT_NE(plane, nullptr);
    const auto* cylinder = dynamic_cast<const CConical*>(s.Geo(41));
    ASSERT_NE(cylinder, nullptr);
    EXPECT_DOUBLE_EQ(cylinder->GetRadius(), 10.0);
    // Cylinders and cones share one class; a cylinder is the case with half angle 0.
    EXPECT_DOUBLE_EQ(cylinder->GetHalfAngle(), 0.0);
    const auto* integerRadius = dynamic_cast<const CConical*>(s.Geo(42));
    ASSERT_NE(integerRadius, nullptr) << "an integer radius is that real";
    EXPECT_DOUBLE_EQ(integerRadius->GetRadius(), 10.0);
    EXPECT_EQ(s.Geo(43), nullptr) << "radius 0";
    const auto* cone = dynamic_cast<const CConical*>(s.Geo(44));
    ASSERT_NE(cone, nullptr);
    // No unit context is involved here, so the angle comes through unchanged;
    // UnitsOfRadiiAndAngles covers the conversion.
    EXPECT_DOUBLE_EQ(cone->GetHalfAngle(), 0.5);

    const CNurbsSurf* sphere = Nurbs(s.Geo(45));
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->GetName(), CString(L"ball"));
    const SParamRange sr = sphere->GetParameterRange();
    // Samples a 9 x 9 grid with both ends of each range. The range is multiplied by i before the
    // division by 8, so the arithmetic stays in double and no integer division occurs.
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            const CVertex p = sphere->Evaluate(sr.umin + (sr.umax - sr.umin) * i / 8, sr.vmin + (sr.vmax - sr.vmin) * j / 8);
            // The centre is #24, the origin of placement #25, so this also shows that the
            // placement is applied.
            EXPECT_NEAR((p - CVertex{1.0, 2.0, 3.0}).Length(), 4.0, 1e-6);
        }
    EXPECT_EQ(s.Geo(46), nullptr) << "negative radius";

    // The torus (R 50, r 10) passes through (40, 0, 0), (60, 0, 0) and (50, 0, 10).
    const CNurbsSurf* torus = Nurbs(s.Geo(47));
    ASSERT_NE(torus, nullptr);
    EXPECT_EQ(torus->GetName(), CString(L"ring"));
    const SParamRange tr = torus->GetParameterRange();
    const CVertex targets[] = {{40.0, 0.0, 0.0}, {60.0, 0.0, 0.0}, {50.0, 0.0, 10.0}};
    // Starts far above any distance on this torus, so the first sample replaces each entry.
    double nearest[3] = {1e9, 1e9, 1e9};
    // The 1e-6 limit below needs a sample to land on each target, not merely near it. As 64 is a
    // multiple of four, the quarter marks of both ranges are among the samples.
    constexpr int steps = 64;
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; j <= steps; ++j) {
            const CVertex p =
                torus->Evaluate(tr.umin + (tr.umax - tr.umin) * i / steps, tr.vmin + (tr.vmax - tr.vmin) * j / steps);
            // Signed distance in the plane from the tube's centre circle. At (40, 0, 0) it is -10,
            // giving 100 + 0; at (50, 0, 10) it is 0, giving 0 + 100.
            const double rho = std::hypot(p.x, p.y) - 50.0;
            EXPECT_NEAR(rho * rho + p.z * p.z, 100.0, 1e-6);
            for (int k = 0; k < 3; ++k)
                nearest[k] = std::min(nearest[k], (p - targets[k]).Length());
        }
    // The equation above would also hold for a mere patch of the torus; reaching the inner, outer
    // and top points shows that the surface goes round the tube.
    for (double d : nearest)
        EXPECT_LT(d, 1e-6);
    ASSERT_NE(Nurbs(s.Geo(48)), nullptr);
    // Same radii as #48 but without the closing flag, so the attribute count alone decides.
    EXPECT_EQ(s.Geo(49), nullptr) << "degenerate torus with four attributes";
    EXPECT_EQ(s.Geo(50), nullptr) << "minor radius 0";

    // The same vector #60 works with curve #53 below, so it is the line as a basis that gives
    // null.
    EXPECT_EQ(s.Geo(52), nullptr) << "extrusion of a line";
    const auto* extrusion = dynamic_cast<const CExtrusionSurface*>(s.Geo(54));
    ASSERT_NE(extrusion, nullptr);
    // The direction is not normalised: it carries the magnitude 5 of #60 along (0, 1, 0), and so
    // the extent of the extrusion.
    EXPECT_NEAR(extrusion->GetDirection().Length(), 5.0, 1e-12);
    EXPECT_EQ(s.Geo(55), nullptr) << "zero extrusion vector";
}

TEST(STEPSurfaces, UnitsOfRadiiAndAngles)
{
    // Lengths are in metres and angles in degrees, the latter defined as 0.0174532925199433
    // radian. Context #75 joins these units, and representation #78 ties the context to both
    // surfaces.
    SEvaluated s(WithNet(
        "#70=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));\n"
        "#71=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));\n"
        "#72=PLANE_ANGLE_MEASURE_WITH_UNIT(PLANE_ANGLE_MEASURE(0.0174532925199433),#71);\n"
        "#73=(CONVERSION_BASED_UNIT('DEGREE',#72)NAMED_UNIT(*)PLANE_ANGLE_UNIT());\n"
        "#74=(NAMED_UNIT(*)SI_UNIT($,.STERADIAN.)SOLID_ANGLE_UNIT());\n"
        "#75=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#70,#73,#74))"
        "REPRESENTATION_CONTEXT('',''));\n"
        "#76=CYLINDRICAL_SURFACE('',#23,10.);\n"
        "#77=CONICAL_SURFACE('',#23,1.,45.);\n"
        "#78=SHAPE_REPRESENTATION('',(#76,#77),#75);\n"));
    // The surfaces name no units themselves; only #78 links them to the context, so it is
    // evaluated before they are looked up.
    s.Eval(78);
    const auto* cylinder = dynamic_cast<const CConical*>(s.Geo(76));
    const auto* cone = dynamic_cast<const CConical*>(s.Geo(77));
    ASSERT_NE(cylinder, nullptr);
    ASSERT_NE(cone, nullptr);
    // A radius of 10 metres becomes 10000, so lengths are converted to millimetres.
    EXPECT_NEAR(cylinder->GetRadius(), 10000.0, 1e-6);
    EXPECT_NEAR(cone->GetHalfAngle(), std::numbers::pi / 4.0, 1e-9);
}

// Follows a colour up through fill style, side style, usage and assignment, checking at several
// levels what is passed on and what is skipped.
TEST(STEPColours, StyleChain)
{
    const std::string chain = "#80=COLOUR_RGB('',1.,0.5,0.);\n"
                              "#81=FILL_AREA_STYLE_COLOUR('',#80);\n"
                              "#82=FILL_AREA_STYLE('',(#81));\n"
                              "#83=SURFACE_STYLE_FILL_AREA(#82);\n"
                              "#84=SURFACE_STYLE_RENDERING(#80,.MATTE.);\n"
                              "#85=SURFACE_SIDE_STYLE('',(#84,#83));\n";
    // The assignment #88 lists the negative-side usage first, so its style must come from the
    // second entry.
    SEvaluated s(chain + "#86=SURFACE_STYLE_USAGE(.BOTH.,#85);\n"
                         "#87=SURFACE_STYLE_USAGE(.NEGATIVE.,#85);\n"
                         "#88=PRESENTATION_STYLE_ASSIGNMENT((#87,#86));\n"
                         "#89=COLOUR_RGB('',1.01,-0.2,0.);\n"
                         "#90=COLOUR_RGB('','1',0.,0.);\n#91=COLOUR_RGB('',1,0,0);\n");
    // Red is in the lowest byte and green in the next. The share 0.5 gives 127.5, which is cut to
    // 127 and not rounded up. The shift binds tighter than the bitwise or, so no brackets are
    // needed.
    EXPECT_EQ(s.Eval(80).GetColour(), 255u | 127u << 8);
    EXPECT_EQ(s.Eval(85).GetStyle().colour, 255u | 127u << 8) << "rendering skipped, fill taken";
    EXPECT_EQ(s.Eval(86).GetStyle().flags, 1u);
    EXPECT_FALSE(s.Eval(87).HasValue()) << "negative side";
    // Usage #87 yields no value, which does not end the search; #86 supplies the colour.
    EXPECT_EQ(s.Eval(88).GetStyle().colour, 255u | 127u << 8);
    // Unclamped, 1.01 * 255 would give 257, which does not fit in a byte and would spill into
    // green. Clamping gives 255 for red and 0 for the negative green.
    EXPECT_EQ(s.Eval(89).GetColour(), 255u) << "clamped, not wrapped";
    // A quoted number is still text and is not converted, whereas the plain integer in #91 is
    // accepted as a real.
    EXPECT_EQ(FailureOf([&] { s.Eval(90); }), "Unexpected value.");
    EXPECT_EQ(s.Eval(91).GetColour(), 255u) << "integer shares";
}
