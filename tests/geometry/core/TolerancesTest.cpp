#include "geometry/core/Tolerances.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct SKnotCase {
    double a;
    double b;
    bool same;
};

} // namespace

// Knots within [-1, 1] keep the absolute tolerance; larger knots scale it with their magnitude,
// so that knots one rounding step apart are one knot at any size.
TEST(Tolerances, KnotsAreComparedRelativeToTheirMagnitude)
{
    const SKnotCase cases[] = {
        {0.5, 0.5 + 0.5 * tol::kKnot, true},
        {0.5, 0.5 + 2 * tol::kKnot, false},
        {0.0, -0.5 * tol::kKnot, true},
        {-0.25, 0.25, false},
        {1e5, std::nextafter(1e5, 0.0), true},              // a rounding step below
        {1e5, 1e5 + 0.5e5 * tol::kKnot, true},
        {1e5, 1e5 + 2e5 * tol::kKnot, false},
        {-3e6, std::nextafter(-3e6, 0.0), true},
        {3e6, 3e6 + 1e-3, false},
    };
    for (const SKnotCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(tol::SameKnot(c.a, c.b), c.same);
        EXPECT_EQ(tol::SameKnot(c.b, c.a), c.same);
    }
    EXPECT_EQ(tol::KnotTolerance(0.3), tol::kKnot);
    EXPECT_EQ(tol::KnotTolerance(-2e3, 5e2), 2e3 * tol::kKnot);
}

// The named multiples the code uses stand for exactly the numbers it used before.
TEST(Tolerances, MultiplesKeepTheirValues)
{
    EXPECT_EQ(100 * tol::kNoLength, 1e-10);
    EXPECT_EQ(1000 * tol::kNoLength, 1e-9);
    EXPECT_EQ(1000 * tol::kRoundOff, 1e-9);
    EXPECT_EQ(tol::kRoundOff / 1000, 1e-15);
    EXPECT_EQ(tol::kConfusion / 10, 1e-7);
    EXPECT_EQ(tol::kConfusion / 100, 1e-8);
    EXPECT_EQ(2 * tol::kParamConfusion / 100, 2e-8);
    EXPECT_EQ(2 * tol::kConfusion, 2e-6);
    EXPECT_EQ(101 * tol::kConfusion, 1.01e-4);
    EXPECT_EQ(tol::kCoarse / 10, 1e-5);
    EXPECT_EQ(tol::kCoarse * tol::kCoarse, 1e-8);
    EXPECT_EQ(tol::kConfusion * tol::kConfusion, 1e-12);
    EXPECT_EQ(tol::kNoLength * tol::kNoLength, 1e-24);
    EXPECT_EQ(1 + 1000 * tol::kRoundOff, 1.000000001);
    EXPECT_EQ(1 + tol::kRoundOff / 10, 1.0000000000001);
    EXPECT_EQ(1 + tol::kParamConfusion, 1.000001);
    EXPECT_EQ(1 - tol::kParamConfusion, 0.999999);
}
