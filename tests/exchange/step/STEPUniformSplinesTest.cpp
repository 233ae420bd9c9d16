// Uniform B-spline curves and surfaces: single knots one apart, not clamped at the ends, so a
// curve of degree 2 or more starts and ends inside its control polygon. Each is compared with
// the same spline written out with those knots, and with the closed form of the uniform basis.

#include "exchange/step/STEPEvaluator.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "tests/exchange/step/StepEvaluated.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Five points of a quadratic (uniform knots -2 .. 5, range [0, 3]) and a 4 x 3 net of degrees
// 2 and 1 (knots -2 .. 4 and -1 .. 3, ranges [0, 2] both ways).
constexpr const char* kData =
    "#1=CARTESIAN_POINT('',(0.,0.,0.));\n"
    "#2=CARTESIAN_POINT('',(2.,4.,0.));\n"
    "#3=CARTESIAN_POINT('',(4.,0.,1.));\n"
    "#4=CARTESIAN_POINT('',(6.,4.,0.));\n"
    "#5=CARTESIAN_POINT('',(8.,0.,0.));\n"
    "#11=CARTESIAN_POINT('',(0.,0.,0.));\n#12=CARTESIAN_POINT('',(0.,1.,0.));\n#13=CARTESIAN_POINT('',(0.,2.,0.));\n"
    "#14=CARTESIAN_POINT('',(1.,0.,0.));\n#15=CARTESIAN_POINT('',(1.,1.,2.));\n#16=CARTESIAN_POINT('',(1.,2.,0.2));\n"
    "#17=CARTESIAN_POINT('',(2.,0.,0.));\n#18=CARTESIAN_POINT('',(2.,1.,-1.));\n#19=CARTESIAN_POINT('',(2.,2.,0.4));\n"
    "#20=CARTESIAN_POINT('',(3.,0.,0.));\n#21=CARTESIAN_POINT('',(3.,1.,0.3));\n#22=CARTESIAN_POINT('',(3.,2.,0.6));\n";

constexpr const char* kUniformPoints = "(#1,#2,#3,#4,#5)";
constexpr const char* kUniformRows = "((#11,#12,#13),(#14,#15,#16),(#17,#18,#19),(#20,#21,#22))";
constexpr const char* kUniformCurveKnots = "(1,1,1,1,1,1,1,1),(-2.,-1.,0.,1.,2.,3.,4.,5.)";
constexpr const char* kUniformWeights = "(1.,2.,0.5,1.,3.)";
constexpr const char* kNetWeights = "((1.,1.,2.),(1.,3.,1.),(0.5,1.,1.),(1.,2.,1.))";

} // namespace

TEST(STEPUniformSplines, UniformFormsTakeSingleEvenlySpacedKnots)
{
    const std::string c = std::string("2,") + kUniformPoints + ",.UNSPECIFIED.,.F.,.F.";
    const std::string s = std::string("2,1,") + kUniformRows + ",.UNSPECIFIED.,.F.,.F.,.F.";
    SEvaluated e(std::string(kData) +
                 // Curves: simple and rational complex, each against its knots written out.
                 "#30=UNIFORM_CURVE('u'," + c + ");\n"
                 "#31=B_SPLINE_CURVE_WITH_KNOTS('k'," + c + "," + kUniformCurveKnots + ",.UNSPECIFIED.);\n"
                 "#32=(BOUNDED_CURVE()B_SPLINE_CURVE(" + c + ")CURVE()GEOMETRIC_REPRESENTATION_ITEM()"
                 "RATIONAL_B_SPLINE_CURVE(" + kUniformWeights + ")REPRESENTATION_ITEM('')UNIFORM_CURVE());\n"
                 "#33=(BOUNDED_CURVE()B_SPLINE_CURVE(" + c + ")B_SPLINE_CURVE_WITH_KNOTS(" + kUniformCurveKnots +
                 ",.UNSPECIFIED.)CURVE()GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_CURVE(" + kUniformWeights +
                 ")REPRESENTATION_ITEM(''));\n"
                 // Surfaces: the same.
                 "#40=UNIFORM_SURFACE('u'," + s + ");\n"
                 "#41=B_SPLINE_SURFACE_WITH_KNOTS('k'," + s +
                 ",(1,1,1,1,1,1,1),(1,1,1,1,1),(-2.,-1.,0.,1.,2.,3.,4.),(-1.,0.,1.,2.,3.),.UNSPECIFIED.);\n"
                 "#42=(BOUNDED_SURFACE()B_SPLINE_SURFACE(" + s + ")GEOMETRIC_REPRESENTATION_ITEM()"
                 "RATIONAL_B_SPLINE_SURFACE(" + kNetWeights + ")REPRESENTATION_ITEM('')SURFACE()UNIFORM_SURFACE());\n"
                 "#43=(BOUNDED_SURFACE()B_SPLINE_SURFACE(" + s + ")B_SPLINE_SURFACE_WITH_KNOTS("
                 "(1,1,1,1,1,1,1),(1,1,1,1,1),(-2.,-1.,0.,1.,2.,3.,4.),(-1.,0.,1.,2.,3.),.UNSPECIFIED.)"
                 "GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_SURFACE(" + kNetWeights +
                 ")REPRESENTATION_ITEM('')SURFACE());\n");

    for (const auto& [uniform, written] : {std::pair{30u, 31u}, std::pair{32u, 33u}}) {
        SCOPED_TRACE(uniform);
        const auto* u = dynamic_cast<const CCnurb*>(e.Geo(uniform));
        const auto* w = dynamic_cast<const CCnurb*>(e.Geo(written));
        ASSERT_NE(u, nullptr);
        ASSERT_NE(w, nullptr);
        EXPECT_DOUBLE_EQ(u->GetT0(), 0.0);
        EXPECT_DOUBLE_EQ(u->GetTn(), 3.0);
        EXPECT_DOUBLE_EQ(w->GetT0(), 0.0);
        EXPECT_DOUBLE_EQ(w->GetTn(), 3.0);
        for (int k = 0; k <= 30; ++k)
            EXPECT_LT(u->GetPoint(0.1 * k).DistanceTo(w->GetPoint(0.1 * k)), 1e-12) << k;
    }
    // The uniform quadratic's basis: the curve starts at the middle of the first leg, ends at the
    // middle of the last, and passes the middle of each inner leg at a whole parameter (clamped
    // knots would put its ends on the first and last point).
    const auto* plain = dynamic_cast<const CCnurb*>(e.Geo(30));
    ASSERT_NE(plain, nullptr);
    ExpectNear(plain->GetPoint(0.0), 1, 2, 0, 1e-12);
    ExpectNear(plain->GetPoint(1.0), 3, 2, 0.5, 1e-12);
    ExpectNear(plain->GetPoint(3.0), 7, 2, 0, 1e-12);
    // Rational: weights 1 and 2 on the first leg, so its point is at 2/3 of the leg.
    const auto* rational = dynamic_cast<const CCnurb*>(e.Geo(32));
    ASSERT_NE(rational, nullptr);
    EXPECT_TRUE(rational->IsRational());
    ExpectNear(rational->GetPoint(0.0), 4.0 / 3.0, 8.0 / 3.0, 0, 1e-12);

    for (const auto& [uniform, written] : {std::pair{40u, 41u}, std::pair{42u, 43u}}) {
        SCOPED_TRACE(uniform);
        const auto* u = dynamic_cast<const CNurbsSurf*>(e.Geo(uniform));
        const auto* w = dynamic_cast<const CNurbsSurf*>(e.Geo(written));
        ASSERT_NE(u, nullptr);
        ASSERT_NE(w, nullptr);
        const SParamRange ru = u->GetParameterRange(), rw = w->GetParameterRange();
        EXPECT_DOUBLE_EQ(ru.umin, 0.0);
        EXPECT_DOUBLE_EQ(ru.umax, 2.0);
        EXPECT_DOUBLE_EQ(ru.vmin, 0.0);
        EXPECT_DOUBLE_EQ(ru.vmax, 2.0);
        EXPECT_DOUBLE_EQ(rw.umax, 2.0);
        EXPECT_DOUBLE_EQ(rw.vmax, 2.0);
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j)
                EXPECT_LT(u->Evaluate(0.25 * i, 0.25 * j).DistanceTo(w->Evaluate(0.25 * i, 0.25 * j)), 1e-12)
                    << i << " " << j;
    }
    // At (0, 0.5): halfway along u between file rows 0 and 1, halfway along v between points 0
    // and 1 of each: the mean of the points #11, #12, #14, #15.
    const auto* surface = dynamic_cast<const CNurbsSurf*>(e.Geo(40));
    ASSERT_NE(surface, nullptr);
    ExpectNear(surface->Evaluate(0.0, 0.5), 0.5, 0.5, 0.5, 1e-12);
    // Rational: weights 1, 1, 1, 3 on those points.
    const auto* weighted = dynamic_cast<const CNurbsSurf*>(e.Geo(42));
    ASSERT_NE(weighted, nullptr);
    ExpectNear(weighted->Evaluate(0.0, 0.5), 4.0 / 6.0, 4.0 / 6.0, 1.0, 1e-12);
}
