/*
 * Checks how conical and extrusion surfaces store their construction data and carry it through
 * matrix transforms. Each test builds a surface directly, applies a matrix where needed and reads
 * the result back through getters. In the cone transform test the steps build on each other, since
 * the scaling acts on the cone already rotated.
 */
#include "geometry/core/Matrix.h"
#include "geometry/surfaces/Conical.h"
#include "geometry/surfaces/ExtrusionSurface.h"

#include "geometry/curves/Edge.h"
#include "geometry/GeoExpect.h"
#include "geometry/core/Pi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TEST(Conical, ConstructionNormalizesAndFillsTheReference)
{
    const CConical created;
    EXPECT_EQ(created.GetAxis(), CVektor(0, 0, 1));
    EXPECT_EQ(created.GetReferenceDirection(), CVektor(1, 0, 0));
    EXPECT_EQ(created.GetRadius(), 1.0);
    EXPECT_EQ(created.GetType(), GEO_NONE);

    const CConical cone({1, 2, 3}, {0, 0, 2}, 5, 0.5, {});
    EXPECT_EQ(cone.GetAxis(), CVektor(0, 0, 1));
    EXPECT_EQ(cone.GetReferenceDirection(), CVektor(1, 0, 0));
    // The reference direction is normalized but not made orthogonal to the axis.
    const CConical skew({0, 0, 0}, {0, 0, 1}, 1, 0, {3, 0, 4});
    // The length of (3, 0, 4) is 5, giving (0.6, 0, 0.8); its dot product with the axis stays 0.8.
    EXPECT_EQ(skew.GetReferenceDirection(), CVektor(0.6, 0, 0.8));
}

TEST(Conical, TransformKeepsOrRemeasuresHalfAngleAndRadius)
{
    CConical cone({0, 0, 0}, {0, 0, 1}, 2, 0.5, {1, 0, 0});
    CMatrix rotation = CMatrix::Identity4();
    rotation.Rotate({1, 0, 0}, kPi / 2);
    // The translation added last acts first on points: the origin goes to (0, 0, 7), and the
    // quarter turn about x then takes it to (0, -7, 0).
    rotation.Translate({0, 0, 7});
    cone.Transform(rotation);
    EXPECT_DOUBLE_EQ(cone.GetHalfAngle(), 0.5);
    EXPECT_DOUBLE_EQ(cone.GetRadius(), 2.0);
    ExpectNear(cone.GetOrigin(), {0, -7, 0});
    ExpectNear(CVertex() + cone.GetAxis(), {0, -1, 0});

    CMatrix scale = CMatrix::Identity4();
    scale.Scale({2, 2, 2});
    cone.Transform(scale);
    EXPECT_NEAR(cone.GetHalfAngle(), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(cone.GetRadius(), 4.0);
    ExpectNear(CVertex() + cone.GetAxis(), {0, -1, 0});
}

TEST(ExtrusionSurface, OwnsACopyOfItsProfile)
{
    const CEdge profile({0, 0, 0}, {1, 0, 0});
    CExtrusionSurface surface(profile, {0, 0, 3});
    // Stops the test on null, because the profile is dereferenced below.
    ASSERT_NE(surface.GetProfile(), nullptr);
    EXPECT_NE(surface.GetProfile(), &profile);
    CMatrix m = CMatrix::Identity4();
    m.Translate({0, 5, 0});
    surface.Transform(m);
    EXPECT_EQ(surface.GetProfile()->GetStartPoint(), CVertex(0, 5, 0));
    EXPECT_EQ(profile.GetStartPoint(), CVertex(0, 0, 0));
    // The length 3 passed in is normalized away, and the translation leaves the direction alone.
    EXPECT_EQ(surface.GetDirection(), CVektor(0, 0, 1));

    // One read back from a file has no profile; transforming it must not fail.
    CExtrusionSurface empty;
    empty.Transform(m);
    EXPECT_EQ(empty.GetProfile(), nullptr);
}

} // namespace
