/*
 * Checks how cones, extrusion surfaces and conics normalize their input, evaluate and react to a
 * matrix. Cones and extrusion surfaces follow Transform, while a conic stays as it was. Degenerate
 * input, such as a surface without a profile or an equation without real points, must give default
 * values instead of failing.
 */
#include "geometry/core/Conic.h"
#include "geometry/core/Conical.h"
#include "geometry/core/Edge.h"
#include "geometry/core/ExtrusionSurface.h"
#include "geometry/GeoExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

TEST(Conical, ConstructionNormalizesAndFillsTheReference)
{
    const CConical created;
    EXPECT_EQ(created.GetAxis(), CVektor(0, 0, 1));
    EXPECT_EQ(created.GetReferenceDirection(), CVektor(1, 0, 0));
    EXPECT_EQ(created.GetRadius(), 1.0);
    EXPECT_EQ(created.GetType(), GEO_NONE);

    // The axis of length 2 is brought to length 1, and the empty reference direction is replaced
    // by (1, 0, 0).
    const CConical cone({1, 2, 3}, {0, 0, 2}, 5, 0.5, {});
    EXPECT_EQ(cone.GetAxis(), CVektor(0, 0, 1));
    EXPECT_EQ(cone.GetReferenceDirection(), CVektor(1, 0, 0));
    // The reference direction is normalized but not made orthogonal to the axis.
    const CConical skew({0, 0, 0}, {0, 0, 1}, 1, 0, {3, 0, 4});
    // (3, 0, 4) has length 5, which gives (0.6, 0, 0.8); its component of 0.8 along the axis
    // stays.
    EXPECT_EQ(skew.GetReferenceDirection(), CVektor(0.6, 0, 0.8));
}

TEST(Conical, TransformKeepsOrRemeasuresHalfAngleAndRadius)
{
    CConical cone({0, 0, 0}, {0, 0, 1}, 2, 0.5, {1, 0, 0});
    CMatrix rotation = CMatrix::Identity4();
    rotation.Rotate({1, 0, 0}, kPi / 2);
    // The step added last acts first on a point: the origin moves to (0, 0, 7) and the quarter
    // turn about x then takes it to (0, -7, 0). In the other order it would end at (0, 0, 7).
    rotation.Translate({0, 0, 7});
    cone.Transform(rotation);
    EXPECT_DOUBLE_EQ(cone.GetHalfAngle(), 0.5);
    EXPECT_DOUBLE_EQ(cone.GetRadius(), 2.0);
    ExpectNear(cone.GetOrigin(), {0, -7, 0});
    ExpectNear(CVertex() + cone.GetAxis(), {0, -1, 0});

    CMatrix scale = CMatrix::Identity4();
    scale.Scale({2, 2, 2});
    // Uniform scaling by 2 doubles the radius from 2 to 4, keeps the half angle and must leave the
    // axis at unit length.
    cone.Transform(scale);
    EXPECT_NEAR(cone.GetHalfAngle(), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(cone.GetRadius(), 4.0);
    ExpectNear(CVertex() + cone.GetAxis(), {0, -1, 0});
}

TEST(ExtrusionSurface, OwnsACopyOfItsProfile)
{
    const CEdge profile({0, 0, 0}, {1, 0, 0});
    CExtrusionSurface surface(profile, {0, 0, 3});
    ASSERT_NE(surface.GetProfile(), nullptr);
    EXPECT_NE(surface.GetProfile(), &profile);
    CMatrix m = CMatrix::Identity4();
    m.Translate({0, 5, 0});
    // Moves only the surface's own copy of the edge; the caller's profile still starts at the
    // origin afterwards.
    surface.Transform(m);
    EXPECT_EQ(surface.GetProfile()->GetStartPoint(), CVertex(0, 5, 0));
    EXPECT_EQ(profile.GetStartPoint(), CVertex(0, 0, 0));
    EXPECT_EQ(surface.GetDirection(), CVektor(0, 0, 1));

    // One read back from a file has no profile; transforming it must not fail.
    CExtrusionSurface empty;
    empty.Transform(m);
    EXPECT_EQ(empty.GetProfile(), nullptr);
}

TEST(Conic, EllipseEvaluationTangentsAndLineCrossings)
{
    // The coefficients stand for x² + 4y² - 4 = 0, an ellipse with half axes 2 along x and 1 along
    // y, running from (2, 0) to (0, 1).
    const CConic ellipse(1, 0, 4, 0, 0, -4, {2, 0, 0}, {0, 1, 0});
    EXPECT_EQ(ellipse.GetKind(), CConic::KIND_ELLIPSE);
    EXPECT_DOUBLE_EQ(ellipse.GetCoefficients()[1 + 1], 1.0); // scaled by the largest magnitude 4
    ExpectNear(ellipse.GetPoint(0), {2, 0, 0});
    ExpectNear(ellipse.GetPoint(kPi / 2), {0, 1, 0});
    ExpectNear(CVertex() + ellipse.GetTangent(0), {0, 1, 0});
    EXPECT_EQ(ellipse.TangentAt(2, 0), CVektor(0, 1, 0));
    EXPECT_EQ(ellipse.GetStartTangent(), CVektor(0, 1, 0));
    EXPECT_EQ(ellipse.GetEndTangent(), CVektor(-1, 0, 0));
    // This line meets the ellipse at parameters 3 and 7 and the answer is the point at 3. The next
    // one has -2 and 2, and gets the point at 2.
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
    // End coordinates within about 1e-13 of 1 and -1 become exactly those values, and z is set to
    // 0. The ends are not pulled onto the curve: (1, 2) is not on this unit circle.
    const CConic conic(2, 0, 2, 0, 0, -2, {1.0000000000001, 2, 9}, {-0.9999999999999, 0.5, 9});
    EXPECT_EQ(conic.GetStartPoint(), CVertex(1, 2, 0));
    EXPECT_EQ(conic.GetEndPoint(), CVertex(-1, 0.5, 0));
    // An "ellipse" whose equation has no real points, and all-zero coefficients.
    const CConic imaginary(1, 0, 1, 0, 0, 1, {}, {});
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
