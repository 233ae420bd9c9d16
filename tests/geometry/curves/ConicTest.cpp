/*
 * Checks CConic, a conic given by six equation coefficients and two end points. Only ellipses are
 * evaluated by parameter; other kinds and equations without real points answer with default
 * values. Coefficients are scaled on construction and ends are cleaned up, so the expected values
 * are the adjusted ones.
 */
#include "geometry/curves/Conic.h"

#include "geometry/core/Matrix.h"
#include "geometry/GeoExpect.h"
#include "geometry/core/Pi.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

TEST(Conic, EllipseEvaluationTangentsAndLineCrossings)
{
    // The equation is x^2 + 4y^2 = 4, with half axes 2 and 1.
    const CConic ellipse(1, 0, 4, 0, 0, -4, {2, 0, 0}, {0, 1, 0});
    EXPECT_EQ(ellipse.GetKind(), CConic::KIND_ELLIPSE);
    EXPECT_DOUBLE_EQ(ellipse.GetCoefficients()[1 + 1], 1.0); // scaled by the largest magnitude 4
    ExpectNear(ellipse.GetPoint(0), {2, 0, 0});
    ExpectNear(ellipse.GetPoint(kPi / 2), {0, 1, 0});
    ExpectNear(CVertex() + ellipse.GetTangent(0), {0, 1, 0});
    EXPECT_EQ(ellipse.TangentAt(2, 0), CVektor(0, 1, 0));
    EXPECT_EQ(ellipse.GetStartTangent(), CVektor(0, 1, 0));
    EXPECT_EQ(ellipse.GetEndTangent(), CVektor(-1, 0, 0));
    // The line crosses at x = -2 and x = 2. From -5 the nearer one is taken; from the centre both
    // are equally far and the one ahead wins.
    ExpectNear(ellipse.IntersectLine({{-5, 0, 0}, {1, 0, 0}}), {-2, 0, 0});
    ExpectNear(ellipse.IntersectLine({{0, 0, 0}, {1, 0, 0}}), {2, 0, 0});

    // Other kinds evaluate to nothing.
    const CConic parabola(0, 0, 1, -1, 0, 0, {0, 0, 0}, {1, 1, 0});
    EXPECT_EQ(parabola.GetKind(), CConic::KIND_PARABOLA);
    EXPECT_EQ(parabola.GetPoint(0.3), CVertex());
    EXPECT_EQ(parabola.GetTangent(0.3), CVektor());
    EXPECT_EQ(CConic(1, 0, -1, 0, 0, -1, {}, {}).GetKind(), CConic::KIND_HYPERBOLA);

    // A vanishing gradient gives the chord.
    EXPECT_EQ(CConic(1, 0, 1, 0, 0, 0, {1, 0, 0}, {3, 4, 0}).TangentAt(0, 0), CVektor(2, 4, 0));
}

TEST(Conic, ReaderFormSnapsEndsAndNeverGivesNaN)
{
    // The ends snap to the whole numbers 1 and -1, and z is set to 0.
    const CConic conic(2, 0, 2, 0, 0, -2, {1.0000000000001, 2, 9}, {-0.9999999999999, 0.5, 9});
    EXPECT_EQ(conic.GetStartPoint(), CVertex(1, 2, 0));
    EXPECT_EQ(conic.GetEndPoint(), CVertex(-1, 0.5, 0));
    // An "ellipse" whose equation has no real points, and all-zero coefficients.
    const CConic imaginary(1, 0, 1, 0, 0, 1, {}, {});
    // The kind follows from the quadratic coefficients alone, so it says nothing about real points
    // existing.
    EXPECT_EQ(imaginary.GetKind(), CConic::KIND_ELLIPSE);
    EXPECT_EQ(imaginary.GetPoint(1.0), CVertex());
    const CConic zero(0, 0, 0, 0, 0, 0, {}, {});
    EXPECT_EQ(zero.GetKind(), CConic::KIND_PARABOLA);
    // Transforming leaves a conic unchanged.
    CConic moved(1, 0, 4, 0, 0, -4, {2, 0, 0}, {0, 1, 0});
    CMatrix m = CMatrix::Identity4();
    m.Translate({1, 1, 1});
    moved.Transform(m);
    EXPECT_EQ(moved.GetStartPoint(), CVertex(2, 0, 0));
}

} // namespace
