/*
 * Checks planes given by a point and a normal: how they are built, measured against, transformed,
 * intersected and fitted to points. A recurring rule is that degenerate input yields a defined
 * value, such as a zero normal, a zero direction or a fallback frame, instead of NaN or an
 * exception. Constructors normalize the normal, whereas Transform leaves it scaled. Results are
 * compared exactly where the arithmetic allows it and within small tolerances elsewhere.
 */
#include "geometry/core/Matrix.h"
#include "geometry/core/Plane.h"

#include "geometry/core/VertexArray.h"
#include "geometry/GeoExpect.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>

namespace {

TEST(Plane, ConstructionDistanceAndReverse)
{
    EXPECT_EQ(CPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}).GetNormal(), CVektor(0, 0, 1));
    // Three points on one line span no plane, and the normal is then the zero vector.
    EXPECT_EQ(CPlane({0, 0, 0}, {1, 1, 1}, {2, 2, 2}).GetNormal(), CVektor());
    EXPECT_EQ(CPlane({1, 2, 3}, {0, 0, 5}).GetNormal(), CVektor(0, 0, 1));

    CPlane plane({0, 0, 1}, {0, 0, 1});
    // The distance is signed: z = -2 lies 3 below the plane z = 1, against the normal, and Reverse
    // flips the sign.
    EXPECT_DOUBLE_EQ(plane.GetDistance({0, 0, -2}), -3.0);
    plane.Reverse();
    EXPECT_DOUBLE_EQ(plane.GetDistance({0, 0, -2}), 3.0);
    EXPECT_EQ(CPlane().GetDistance({4, 5, 6}), 0.0);

    // A plane has a single point, so setting the end point moves what GetStartPoint returns.
    plane.SetEndPoint({7, 7, 7});
    EXPECT_EQ(plane.GetStartPoint(), CVertex(7, 7, 7));
    EXPECT_TRUE(plane.IsPlane());
    EXPECT_EQ(plane.GetType(), GEO_PLANE);
}

TEST(Plane, TransformDoesNotRenormalize)
{
    CPlane plane({1, 0, 0}, {0, 0, 1});
    CMatrix m = CMatrix::Identity4();
    m.Translate({0, 0, 4});
    // The scale acts first and then the shift, so the origin gets z = 0 * 2 + 4 = 4. The normal
    // ignores the shift but takes the factor 2, so it is no longer of unit length afterwards.
    m.Scale({1, 1, 2});
    plane.Transform(m);
    EXPECT_EQ(plane.GetOrigin(), CVertex(1, 0, 4));
    EXPECT_EQ(plane.GetNormal(), CVektor(0, 0, 2));
}

TEST(Plane, ProjectDirectionFrame)
{
    const CPlane plane({0, 0, 0}, {0, 0, 1});
    // The part of (-2, 0, 5) in the plane points along -x, yet u is +x: the frame keeps the line
    // of the direction, not its sense.
    const SPlaneFrame f = plane.ProjectDirection({-2, 0, 5});
    EXPECT_EQ(f.u, CVektor(1, 0, 0));
    EXPECT_EQ(f.v, CVektor(0, 1, 0));
    EXPECT_EQ(f.n, CVektor(0, 0, 1));
    const SPlaneFrame zero = plane.ProjectDirection({});
    EXPECT_EQ(zero.u, CVektor(1, 0, 0));
    EXPECT_EQ(zero.v, CVektor(0, 1, 0));
}

TEST(Plane, ProjectDirectionAlongTheNormalFallsBackLikeNoDirection)
{
    // Along the normal nothing of the direction lies in the plane: the frame must still be
    // whole, and the same as for no direction instead of one picked by rounding.
    for (const CVektor& normal : {CVektor(0, 0, 1), CVektor(1, 2, 3), CVektor(-0.3, 0.1, -2)}) {
        const CPlane plane({1, 2, 3}, normal);
        // The normal is read back because the constructor normalized it, so n * k is parallel to
        // what the plane really holds.
        const CVektor n = plane.GetNormal();
        const SPlaneFrame none = plane.ProjectDirection({});
        // Neither the sign nor the length of the direction may matter, even at 1e-30.
        for (double k : {5.0, -3.0, 1e-30}) {
            SCOPED_TRACE(k);
            const SPlaneFrame f = plane.ProjectDirection(n * k);
            EXPECT_EQ(f.u, none.u);
            EXPECT_EQ(f.v, none.v);
            EXPECT_NEAR(f.u.Length(), 1.0, 1e-15);
            EXPECT_NEAR(f.u.Dot(n), 0.0, 1e-15);
            ExpectNear(f.u.Cross(f.v), n, 1e-15);
        }
    }
}

TEST(Plane, SlabBoxOnTheDominantAxisOfTheNormal)
{
    // The normal is largest in z, so only z is limited, to 5 - 2 = 3 and 5 + 2 = 7. The small tilt
    // in y is ignored.
    const SBox3D slab = CPlane({3, 4, 5}, {0, 0.1, 1}).GetSlabBox(2.0);
    EXPECT_EQ(slab, (SBox3D{-DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, 3, 7}));
}

TEST(Plane, IntersectPlanesLineAndParallelCase)
{
    const SLine line = IntersectPlanes(CPlane({0, 0, 0}, {0, 0, 1}), CPlane({2, 0, 0}, {1, 0, 0}));
    EXPECT_EQ(line.direction, CVektor(0, 1, 0));
    EXPECT_EQ(line.origin, CVertex(2, 0, 0));

    // A tilt of one millionth still counts as parallel. Callers recognize this case by the zero
    // direction, as the origin returned is just (0, 0, 0).
    const SLine parallel = IntersectPlanes(CPlane({0, 0, 0}, {0, 0, 1}), CPlane({0, 0, 3}, {0, 0.000001, 1}));
    EXPECT_EQ(parallel.direction, CVektor());
    EXPECT_EQ(parallel.origin, CVertex());
    EXPECT_EQ(IntersectPlanes(CPlane(), CPlane({0, 0, 0}, {1, 0, 0})).direction, CVektor());

    // Oblique planes: the point lies on both and is the nearest to the coordinate origin.
    const CPlane a({0, 0, 3}, {0, 1, 1}), b({1, 0, 0}, {1, 0, 0});
    const SLine oblique = IntersectPlanes(a, b);
    EXPECT_NEAR(a.GetDistance(oblique.origin), 0.0, 1e-12);
    EXPECT_NEAR(b.GetDistance(oblique.origin), 0.0, 1e-12);
    // The point nearest to the coordinate origin is the one whose position vector is perpendicular
    // to the line.
    EXPECT_NEAR((oblique.origin - CVertex()).Dot(oblique.direction), 0.0, 1e-12);
}

TEST(Plane, FitPlaneOfPointArrays)
{
    struct Case {
        std::vector<CVertex> points;
        CVertex origin;
        CVektor normal;
    };
    const double s = std::sqrt(0.5);
    // The origin is the mean of the points. Fewer than three points give the z axis as normal,
    // while three on a line give a zero normal. The two squares differ in winding:
    // counter-clockwise seen from above gives +z, clockwise -z. The last case lies in the plane z
    // = x.
    const Case cases[] = {
        {{}, {0, 0, 0}, {0, 0, 1}},
        {{{1, 1, 1}, {3, 1, 1}}, {2, 1, 1}, {0, 0, 1}},
        {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {1, 1, 1}, {0, 0, 0}},
        {{{0, 0, 2}, {2, 0, 2}, {2, 2, 2}, {0, 2, 2}}, {1, 1, 2}, {0, 0, 1}},
        {{{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}}, {1, 1, 0}, {0, 0, -1}},
        {{{0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {0, 1, 0}}, {0.5, 0.5, 0.5}, {-s, 0, s}},
    };
    for (const Case& c : cases) {
        const CVertexArray array(c.points);
        const std::unique_ptr<CPlane> plane = array.FitPlane();
        EXPECT_EQ(plane->GetOrigin(), c.origin);
        ExpectNear(plane->GetNormal(), c.normal);
    }
}

} // namespace
