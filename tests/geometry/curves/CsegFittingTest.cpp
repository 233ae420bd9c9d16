#include "geometry/curves/Cseg.h"

#include "geometry/core/Plane.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Composite.h"
#include "geometry/curves/CsegFixture.h"
#include "geometry/core/Pi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The curvature of the cubic pieces of an arc stays within 2 % of the circle's (about 1 % at
// their quarter points): what is tested here is the sign and the side of the centre.
constexpr double kArcFit = 2e-2;

} // namespace

TEST(CsegFitting, ToCircleGivesTheSignedRadiusAndTheCentreOnTheTurningSide)
{
    struct Case {
        const char* why;
        CVertex centre;
        double a0, a1, radius;
        double expectedRadius;
    };
    const Case cases[] = {
        {"counter-clockwise quarter: positive", {3.0, -2.0, 0.0}, 0.0, kPi / 2, 10.0, 10.0},
        {"clockwise (reversed) quarter: negative", {3.0, -2.0, 0.0}, kPi / 2, 0.0, 10.0, -10.0},
        {"small arc over two pieces", {0.0, 0.0, 0.0}, -kPi / 3, kPi / 2, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const CCseg arc(c.centre, c.a0, c.a1, c.radius);
        for (double f : {0.25, 0.5, 0.75}) {
            const double t = arc.GetT0() + f * (arc.GetTn() - arc.GetT0());
            CCircle fit;
            ASSERT_TRUE(arc.ToCircle(fit, t));
            EXPECT_NEAR(fit.GetRadius(), c.expectedRadius, kArcFit * c.radius);
            EXPECT_NEAR((fit.GetCenter() - c.centre).Length(), 0.0, kArcFit * c.radius);
        }
    }
}

TEST(CsegFitting, ToCircleOfAStraightPieceIsTheHugeRadius)
{
    const CCseg line({0.0, 0.0, 0.0}, {5.0, 5.0, 0.0});
    CCircle fit;
    EXPECT_FALSE(line.ToCircle(fit, 0.5));
    EXPECT_EQ(std::fabs(fit.GetRadius()), CCseg::kStraightRadius);
    // Not an arc by any drawing's limit, and the circle still touches the curve at t.
    EXPECT_NEAR((fit.GetCenter() - line.GetPoint(0.5)).Length(), CCseg::kStraightRadius, 1e-6);
    CCircle empty;
    EXPECT_FALSE(CCseg().ToCircle(empty, 0.0));
}

TEST(CsegFitting, TangentAtKnotTakesTheSideTheReferenceSpanGives)
{
    // A corner at the knot 10: along +x (span 0, width 10), then along +y (span 1, width 20).
    const CCseg corner = MakeCseg({{0, 0, 0}, {4, 0, 0}, {4, 6, 0}}, {1, 1}, {0.0, 10.0, 30.0});
    struct Case {
        const char* why;
        double t;
        int reference;
        CVektor expected;
    };
    const Case cases[] = {
        {"reference before: incoming", 10.0, 0, {0.4, 0.0, 0.0}},
        {"reference at the knot's span: outgoing", 10.0, 1, {0.0, 0.3, 0.0}},
        {"reference past it: outgoing", 10.0, 5, {0.0, 0.3, 0.0}},
        {"a computed knot (relative 1e-7 off) still counts", 10.0 * (1.0 + 1e-7), 0, {0.4, 0.0, 0.0}},
        {"a computed knot just below it, outgoing", 10.0 * (1.0 - 1e-7), 1, {0.0, 0.3, 0.0}},
        {"inside a span the side does not matter", 20.0, 0, {0.0, 0.3, 0.0}},
        {"well off the knot stays in its span", 9.9, 5, {0.4, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CVektor out;
        ASSERT_TRUE(corner.GetTangentAtKnot(out, c.t, c.reference));
        EXPECT_NEAR((out - c.expected).Length(), 0.0, 1e-12);
    }
    CVektor untouched(7.0, 7.0, 7.0);
    EXPECT_FALSE(CCseg().GetTangentAtKnot(untouched, 0.0, 0));
    EXPECT_EQ(untouched.x, 7.0);
}

TEST(CsegFitting, CompositeProjectPointFindsTheFirstCrossingInChainOrder)
{
    // A V: down from (0, 5) to (5, 0), up to (10, 5). The plane y = 2 crosses both arms; the
    // second crossing lies nearer to the plane's origin, the first in chain order wins.
    const std::vector<CVertex> v{{0, 5, 0}, {5, 0, 0}, {10, 5, 0}};
    const CComposite chain(v);
    double t = 0.0;
    ASSERT_TRUE(chain.ProjectPoint(CPlane({9.0, 2.0, 0.0}, {0.0, 1.0, 0.0}), t));
    EXPECT_NEAR(t, 0.6, 1e-12);
    EXPECT_NEAR(chain.GetPoint(t).x, 3.0, 1e-12);
    // A plane through x = 7: only the second arm.
    ASSERT_TRUE(chain.ProjectPoint(CPlane({7.0, 0.0, 0.0}, {1.0, 0.0, 0.0}), t));
    EXPECT_NEAR(t, 1.4, 1e-12);
    // Past the chain: no crossing.
    EXPECT_FALSE(chain.ProjectPoint(CPlane({11.0, 0.0, 0.0}, {1.0, 0.0, 0.0}), t));
    EXPECT_EQ(t, -1.0);
}
