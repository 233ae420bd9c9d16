/*
 * Checks the small point and line constructions: interpolation, projection, distances,
 * intersections, point transforms and axis remapping. Much of it pins down what happens when no
 * unique answer exists, as with parallel lines, a zero-length edge or a radius of 0. Some
 * functions need unit directions from the caller and others do not, which the tests show with
 * directions of length 2.
 */
#include "geometry/core/Constructions.h"

#include "geometry/core/Matrix.h"
#include "geometry/core/Plane.h"
#include "geometry/GeoExpect.h"

#include "GeoTestLeaf.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

TEST(Lerp, EvaluatesFromTheNearerEndAndKeepsEndsExact)
{
    const CVertex a(0.1, 0.2, 0.3), b(0.7, 0.9, 1.1);
    EXPECT_EQ(Lerp(a, b, 0.0), a);
    EXPECT_EQ(Lerp(a, b, 1.0), b);
    EXPECT_EQ(Lerp(a, b, 0.25), a + (b - a) * 0.25);
    // Past the middle the step is taken back from b with t - 1, here -0.25. At t = 1 the step is
    // zero and the result is exactly b, which a + (b - a) might miss by rounding.
    EXPECT_EQ(Lerp(a, b, 0.75), b + (b - a) * -0.25);
    EXPECT_EQ(Lerp({0, 0, 0}, {10, 0, 0}, 0.25), CVertex(2.5, 0, 0));
    EXPECT_EQ(Lerp({0, 0, 0}, {10, 0, 0}, -1.0), CVertex(-10, 0, 0));
}

TEST(LinePoints, ProjectionDistanceAndGeometryLine)
{
    const SLine xAxis{{0, 0, 0}, {1, 0, 0}};
    EXPECT_EQ(ProjectPointOnLine(xAxis, {3, 4, 5}), CVertex(3, 0, 0));
    EXPECT_DOUBLE_EQ(DistancePointLine(xAxis, {3, 4, 0}), 4.0);
    // The direction is not normalized: a scaled distance.
    EXPECT_DOUBLE_EQ(DistancePointLine({{0, 0, 0}, {2, 0, 0}}, {3, 4, 0}), 8.0);

    const CGeoTestLeaf edge({1, 1, 0}, {3, 1, 0});
    // The edge ends at x = 3, yet the foot is at x = 7: the projection uses the endless line, not
    // the segment.
    EXPECT_EQ(ProjectPointOnGeoLine(edge, {7, 5, 2}), CVertex(7, 1, 0));
    const SLine line = LineOfGeo(edge);
    EXPECT_EQ(line.origin, CVertex(1, 1, 0));
    // The edge is 2 long, but its line gets a direction of length 1.
    EXPECT_EQ(line.direction, CVektor(1, 0, 0));
    // A zero-length edge has no line: its start point.
    EXPECT_EQ(ProjectPointOnGeoLine(CGeoTestLeaf({1, 1, 0}, {1, 1, 0}), {7, 5, 2}), CVertex(1, 1, 0));
}

TEST(ClosestPointOfLines, ModesPickTheFeet)
{
    const SLine l1{{0, 0, 0}, {1, 0, 0}};
    const SLine l2{{5, 3, 2}, {0, 1, 0}};
    // The feet are (5, 0, 0) on l1 and (5, 0, 2) on l2. Mode 1 gives the first, modes 0 and 2 the
    // second, and mode 7 the point halfway between them.
    ExpectNear(ClosestPointOfLines(l1, l2, 0), {5, 0, 2});
    ExpectNear(ClosestPointOfLines(l1, l2, 1), {5, 0, 0});
    ExpectNear(ClosestPointOfLines(l1, l2, 2), {5, 0, 2});
    ExpectNear(ClosestPointOfLines(l1, l2, 7), {5, 0, 1});
    // Parallel lines take the parameters 0 and 1.
    const SLine p{{0, 2, 0}, {1, 0, 0}};
    // For parallel lines mode 0 gives the point on the first line, unlike the crossing case above.
    // Mode 2 evaluates p at parameter 1, hence (1, 2, 0).
    EXPECT_EQ(ClosestPointOfLines(l1, p, 0), CVertex(0, 0, 0));
    EXPECT_EQ(ClosestPointOfLines(l1, p, 1), CVertex(0, 0, 0));
    EXPECT_EQ(ClosestPointOfLines(l1, p, 2), CVertex(1, 2, 0));
}

TEST(IntersectLines2D, CaseOrderOfExactComparisons)
{
    struct Case {
        const char* name;
        CVertex p1, p2, p3, p4, expected;
    };
    const Case cases[] = {
        {"general", {0, 0, 0}, {2, 2, 0}, {0, 2, 0}, {2, 0, 0}, {1, 1, 0}},
        {"line 1 vertical", {0, 0, 0}, {0, 5, 0}, {-1, 3, 0}, {4, 3, 0}, {0, 3, 0}},
        {"line 1 vertical, line 2 oblique", {1, 0, 0}, {1, 5, 0}, {0, 0, 0}, {2, 4, 0}, {1, 2, 0}},
        {"line 1 vertical, line 2 vertical too", {1, 0, 5}, {1, 5, 5}, {3, 7, 0}, {3, 9, 0}, {1, 7, 0}},
        {"line 1 horizontal", {0, 2, 0}, {5, 2, 0}, {1, 0, 0}, {3, 4, 0}, {2, 2, 0}},
        {"line 1 horizontal, line 2 horizontal", {0, 2, 0}, {5, 2, 0}, {1, 6, 0}, {3, 6, 0}, {1, 2, 0}},
        {"line 2 vertical", {0, 0, 0}, {2, 1, 0}, {4, -9, 0}, {4, 9, 0}, {4, 2, 0}},
        {"line 2 horizontal", {0, 0, 0}, {2, 1, 0}, {-9, 3, 0}, {9, 3, 0}, {6, 3, 0}},
        {"collinear overlap: p2", {0, 0, 0}, {4, 4, 0}, {2, 2, 0}, {6, 6, 0}, {4, 4, 0}},
        {"collinear, p3 beyond: p3 keeps its z", {0, 0, 0}, {1, 1, 0}, {3, 3, 7}, {5, 5, 7}, {3, 3, 7}},
    };
    for (const Case& c : cases) {
        // The odd start value shows that the function really wrote a result.
        CVertex result(-99, -99, -99);
        EXPECT_TRUE(IntersectLines2D(c.p1, c.p2, c.p3, c.p4, result)) << c.name;
        ExpectNear(result, c.expected);
    }
    // Parallel, apart, and no end beyond the other segment: the result is left as it was.
    CVertex untouched(-99, -99, -99);
    EXPECT_FALSE(IntersectLines2D({3, 3, 0}, {4, 4, 0}, {1, 1, 0}, {0, 0, 0}, untouched));
    EXPECT_EQ(untouched, CVertex(-99, -99, -99));
}

TEST(IntersectLinePlane, CrossingAndParallel)
{
    // Neither the plane's normal nor the line's direction has unit length, and the crossing still
    // comes out at z = 5. A parallel line yields the default point.
    const CPlane z5({0, 0, 5}, {0, 0, 2});
    ExpectNear(IntersectLinePlane({{1, 2, 0}, {0, 0, 2}}, z5), {1, 2, 5});
    EXPECT_EQ(IntersectLinePlane({{1, 2, 0}, {1, 0, 0}}, z5), CVertex());
}

TEST(PointTransforms, AffineTransformAndRotation)
{
    CMatrix m = CMatrix::Identity4();
    m.Translate({1, 2, 3});
    // The rotation acts first: (1, 0, 0) becomes (0, 1, 0), and the translation then gives (1, 3,
    // 3).
    m.Rotate({0, 0, 1}, std::numbers::pi / 2);
    CVertex p(1, 0, 0);
    TransformPoint(p, m);
    ExpectNear(p, {1, 3, 3}, 1e-15);
    ExpectNear(CVertex(1, 0, 5).RotatedAboutAxis({0, 0, 2}, std::numbers::pi / 2), {0, 1, 5}, 1e-15);
}

TEST(AxisRemapping, PermuteAndWrap)
{
    struct Case {
        int c1, c2, c3;
        CVertex expected;
    };
    // With the start value (1, 2, 3), codes 1 to 3 pick a component, and 4 to 6 pick the same
    // three again. A third code of 0 takes the axis not yet used, as in {3, 1, 0}, while a first
    // code of 0 and the code 7 give 0.
    const Case cases[] = {
        {3, 1, 0, {3, 1, 2}}, {1, 2, 3, {1, 2, 3}}, {0, 2, 3, {0, 2, 3}},
        {5, 4, 6, {2, 1, 3}}, {2, 3, 7, {2, 3, 0}},
    };
    for (const Case& c : cases) {
        CVertex v(1, 2, 3);
        PermuteAxes(v, c.c1, c.c2, c.c3);
        EXPECT_EQ(v, c.expected) << c.c1 << c.c2 << c.c3;
    }

    double w[3] = {0, std::numbers::pi, 2};
    // An arc of pi at radius 2 is a quarter turn, so index 1 becomes 2 and index 2 becomes 0 up to
    // rounding. Axes count from 0 here, but from 1 in PermuteAxes.
    EXPECT_NEAR(WrapAngularCoordinate(w, 2, 1, 2), 0.0, 1e-15);
    EXPECT_EQ(w[0], 0.0);
    EXPECT_NEAR(w[1], 2.0, 1e-15);
    EXPECT_NEAR(w[2], 0.0, 1e-15);
    // The same axis twice, or a radius of 0, leaves the values as they are.
    CVertex same(1, 2, 3);
    WrapAngularCoordinate(same, 2, 1, 1);
    WrapAngularCoordinate(same, 0, 1, 2);
    EXPECT_EQ(same, CVertex(1, 2, 3));
}

} // namespace
