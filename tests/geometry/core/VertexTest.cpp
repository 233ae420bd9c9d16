/*
 * Checks vector and point arithmetic on small hand-computed values, comparing exactly or, where
 * rounding enters, within a tolerance. Each test builds its own inputs, so the tests share no
 * state and need no particular order. Ties, zero vectors, tiny lengths, not-a-number and
 * out-of-range codes stand beside the ordinary cases, because those inputs select the special
 * branches.
 */
#include "geometry/core/Vertex.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/Point2D.h"
#include "geometry/core/Pi.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

namespace {

void ExpectVektorNear(const CVektor& actual, const CVektor& expected, double tol = 1e-15)
{
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

TEST(CVektor, InlineArithmeticIsRightHanded)
{
    EXPECT_EQ(CVektor(1, 0, 0).Cross(CVektor(0, 1, 0)), CVektor(0, 0, 1));
    EXPECT_EQ(CVektor(0, 1, 0).Cross(CVektor(1, 0, 0)), CVektor(0, 0, -1));
    EXPECT_EQ(CVertex(4, 6, 8) - CVertex(1, 2, 3), CVektor(3, 4, 5));
    EXPECT_EQ(CVertex(1, 2, 3) + CVektor(1, 1, 1), CVertex(2, 3, 4));
    EXPECT_DOUBLE_EQ(CVektor(3, 0, 4).Length(), 5.0);
    EXPECT_DOUBLE_EQ(CVertex(1, 2, 3).SquaredDistanceTo(CVertex(2, 4, 6)), 14.0);
    EXPECT_EQ(CPoint2D(1, 2) - CPoint2D(0.5, 3), CPoint2D(0.5, -1));
}

TEST(CVektor, NormalizingRespectsTheDirectionlessGuard)
{
    // A vector too short to have a direction comes back unchanged instead of being divided by its
    // length. The cases place the limit between 1e-21 (kept) and 5e-19 (normalized, two lines
    // further down).
    EXPECT_EQ(CVektor(1e-21, 0, 0).Normalized(), CVektor(1e-21, 0, 0));
    EXPECT_EQ(CVektor().Normalized(), CVektor());
    // Its squared length is denormal: divided by its length it would come out 5e-6 too long.
    EXPECT_EQ(CVektor(1e-160, 0, 0).Normalized(), CVektor(1e-160, 0, 0));
    EXPECT_DOUBLE_EQ(CVektor(0, 3e-19, 4e-19).Normalized().Length(), 1.0);
    ExpectVektorNear(CVektor(3, 0, 4).Normalized(), CVektor(0.6, 0, 0.8));

    CVektor v(3, 0, 4);
    EXPECT_DOUBLE_EQ(v.Normalize(), 5.0);
    ExpectVektorNear(v, CVektor(0.6, 0, 0.8));

    CVektor tiny(0, 1e-21, 0);
    // The return value is the length before normalizing, and it is reported even when the guard
    // leaves the vector alone.
    EXPECT_DOUBLE_EQ(tiny.Normalize(), 1e-21);
    EXPECT_EQ(tiny, CVektor(0, 1e-21, 0));

    CVektor upright(0, 0, 7);
    // Only x and y count here, and z is cleared: (3, 4, 9) is divided by 5, while a vertical
    // vector has no xy length and collapses to zero.
    upright.Normalize2D();
    EXPECT_EQ(upright, CVektor(0, 0, 0));
    CVektor slanted(3, 4, 9);
    slanted.Normalize2D();
    ExpectVektorNear(slanted, CVektor(0.6, 0.8, 0));
}

TEST(CVertex, RoundNearIntegersSnapsOnlyWithinTolerance)
{
    struct Case {
        double in;
        double out;
    };
    // An offset of 1e-13 snaps and one of 1e-8 does not, so the tolerance lies between them.
    const Case cases[] = {
        {2.0000000000001, 2.0}, {-0.9999999999999, -1.0}, {0.5, 0.5}, {1.00000001, 1.00000001},
        {3e9, 3e9}, {-3e9, -3e9}, // beyond the 32-bit range: untouched
    };
    for (const Case& c : cases) {
        CVertex p(c.in, 0, 0);
        p.RoundNearIntegers();
        EXPECT_EQ(p.x, c.out) << c.in;
    }

    CVertex negativeZero(-1e-13, 0, 0);
    negativeZero.RoundNearIntegers();
    EXPECT_EQ(negativeZero.x, 0.0);
    // -0.0 compares equal to 0.0, so the equality check alone would not notice a lost sign.
    EXPECT_TRUE(std::signbit(negativeZero.x));

    CVertex notANumber(std::numeric_limits<double>::quiet_NaN(), 0, 0);
    notANumber.RoundNearIntegers();
    EXPECT_TRUE(std::isnan(notANumber.x));
}

TEST(CVektor, AxisCodesAndDominantAxis)
{
    // Codes 1 to 3 are the positive axes and 4 to 6 the negative ones; 0, 7 and negative codes
    // give the zero vector.
    const CVektor axes[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 0}};
    for (int code = 0; code < 8; ++code)
        EXPECT_EQ(CVektor::AxisByCode(code), axes[code]) << code;
    EXPECT_EQ(CVektor::AxisByCode(-1), CVektor());

    struct Case {
        CVektor v;
        int axis;
    };
    // Magnitude decides, not sign, and on a tie the earlier axis wins: (0, -3, 3) gives 2, and the
    // zero vector gives 1.
    const Case cases[] = {{{1, -1, 0}, 1}, {{0, -3, 3}, 2}, {{0, 0, 0}, 1}, {{0, 0, -2}, 3}, {{1, 2, -3}, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(c.v.DominantAxis(), c.axis) << c.v.x << " " << c.v.y << " " << c.v.z;
}

TEST(CVektor, PerpendicularUsesTheDominantAxisAndItsSuccessor)
{
    const CVektor p = CVektor(0, 0, 5).Perpendicular();
    EXPECT_EQ(p, CVektor(5, 0, 0));
    // With z dominant its successor is x: the result takes x = 5 and z = -x, which is -0.0 here.
    EXPECT_TRUE(std::signbit(p.z));
    EXPECT_EQ(CVektor(1, 2, 0.5).Perpendicular(), CVektor(0, -0.5, 2)); // dominant y, then z
    const CVektor v(-3, 1, 2);
    EXPECT_DOUBLE_EQ(v.Dot(v.Perpendicular()), 0.0);
}

TEST(CVektor, AngleBranches)
{
    struct Case {
        CVektor a;
        CVektor b;
        double angle;
        double tol;
    };
    // For the first case cos(1e-9) rounds to exactly 1, so an arc cosine would return 0; the
    // tolerance of 1e-20 demands the small angle itself. A zero vector counts as perpendicular to
    // everything.
    const Case cases[] = {
        {{1, 0, 0}, {1, 1e-9, 0}, 1e-9, 1e-20},      // nearly parallel: from the cross product
        {{1, 0, 0}, {-1, 1e-9, 0}, kPi - 1e-9, 1e-15}, // nearly antiparallel
        {{1, 0, 0}, {-1, 0, 0}, kPi, 0.0},
        {{0, 0, 0}, {1, 2, 3}, kPi / 2, 0.0},
        {{1, 0, 0}, {0, 5, 0}, kPi / 2, 0.0},
        {{1, 0, 0}, {1, 1, 0}, kPi / 4, 1e-15},
        {{2, 0, 0}, {-1, 1, 0}, 3 * kPi / 4, 1e-15},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.a.Angle(c.b), c.angle, c.tol) << c.b.x << " " << c.b.y;
}

TEST(CVektor, ComponentSelectors)
{
    const CVektor v(1, 2, 3);
    const CVektor other(2, 0, -1);
    // Entry 6 is the dot product with the other vector, 1*2 + 2*0 + 3*(-1) = -1. Selectors from 7
    // on give 0.
    const double expected[] = {1, 2, 3, std::sqrt(14.0), std::sqrt(5.0), 6, -1, 0, 0, 0};
    for (unsigned int s = 0; s < 10; ++s) {
        EXPECT_DOUBLE_EQ(v.Component(s, &other), expected[s]) << s;
        EXPECT_DOUBLE_EQ(CVertex(1, 2, 3).Component(s, &other), expected[s]) << s;
    }
    // Selectors that need a second operand give 0 when there is none.
    EXPECT_EQ(CVertex(1, 1, 1).Component(4), 0.0);
    EXPECT_EQ(v.Component(6, nullptr), 0.0);
}

TEST(CVektor, RotationAndTransformIgnoreTranslation)
{
    // The axis has length 2, yet the result keeps length 1: only the axis direction matters.
    ExpectVektorNear(CVektor(1, 0, 0).RotatedAboutAxis(CVektor(0, 0, 2), kPi / 2), CVektor(0, 1, 0));
    ExpectVektorNear(CVektor(0, 1, 0).RotatedAboutAxis(CVektor(1, 0, 0), kPi / 2), CVektor(0, 0, 1));

    CMatrix m = CMatrix::Identity4();
    m.Translate(CVektor(10, 20, 30));
    m.Scale(CVektor(2, 3, 4));
    CVektor v(1, 1, 1);
    v.Transform(m);
    // Only the scale shows in the result; applying the translation would have added 10, 20 and 30.
    EXPECT_EQ(v, CVektor(2, 3, 4));
}

} // namespace
