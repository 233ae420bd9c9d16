// The circle constructions of the core layer, exercised with real arcs.
#include "geometry/curves/CircleConstructions.h"

#include "geometry/core/Constructions.h"
#include "geometry/curves/Edge.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/core/Plane.h"
#include "geometry/curves/Circle.h"
#include "geometry/GeoExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// The sine of 60 degrees. It appears wherever a unit circle is seen from distance 2, since the
// contact angle is acos(1 / 2), and where two unit circles have centres 1 apart.
const double kHalfSqrt3 = std::sqrt(3.0) / 2.0;

TEST(CircleConstructions, PointAtAngleSnapsTinyTrigValues)
{
    // Angle 0 points to -y and pi / 2 to +x, unlike the angles of the CCircle constructor, which
    // start at +x. The computed cosine of pi / 2 is about 6e-17, not 0, so without the snapping
    // the exact comparison would fail. A negative radius mirrors the point through the centre.
    EXPECT_EQ(CirclePointAtAngle(CCircle({0, 0, 0}, 2.0), std::numbers::pi / 2), CVertex(2, 0, 0));
    EXPECT_EQ(CirclePointAtAngle(CCircle({0, 0, 0}, -2.0), std::numbers::pi / 2), CVertex(-2, 0, 0));
    EXPECT_EQ(CirclePointAtAngle(CCircle({1, 1, 3}, 1.0), 0.0), CVertex(1, 0, 3));
}

TEST(CircleConstructions, TangentPointsSwapWithTheSense)
{
    const CCircle ccw({0, 0, 0}, 1.0), cw({0, 0, 0}, -1.0);
    const CVertex p(2, 0, 0);
    // The tangent line must run the same way as the circle at the contact. Coming from p, a
    // counter-clockwise circle is met at the upper point; leaving it towards p starts at the lower
    // one. A clockwise circle swaps the two.
    ExpectNear(TangentPointFromPoint(p, ccw), {0.5, kHalfSqrt3, 0});
    ExpectNear(CircleTangentPoint(ccw, p), {0.5, -kHalfSqrt3, 0});
    ExpectNear(TangentPointFromPoint(p, cw), {0.5, -kHalfSqrt3, 0});
    ExpectNear(CircleTangentPoint(cw, p), {0.5, kHalfSqrt3, 0});
    // Inside: the circle point towards p; at the centre: the point at angle 0, no NaN.
    ExpectNear(TangentPointFromPoint({0.5, 0, 0}, ccw), {1, 0, 0});
    ExpectNear(CircleTangentPoint(ccw, {0.5, 0, 0}), {1, 0, 0});
    ExpectNear(TangentPointFromPoint({0, 0, 0}, ccw), {1, 0, 0});
    ExpectNear(TangentPointFromPoint({3, 3, 0}, CCircle({3, 3, 0}, 0.0)), {3, 3, 0});
}

TEST(CircleConstructions, LineAndCircleCrossingsBySide)
{
    const CCircle unit({0, 0, 0}, 1.0);
    const SLine x{{-5, 0, 0}, {1, 0, 0}};
    struct Case {
        double side;
        CVertex lineFirst, circleFirst;
    };
    // Seen along the line, a positive side picks the far crossing when the line comes first and
    // the near one when the circle does. Side 0 is treated like a negative side.
    const Case cases[] = {
        {1.0, {1, 0, 0}, {-1, 0, 0}},
        {-1.0, {-1, 0, 0}, {1, 0, 0}},
        {0.0, {-1, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        ExpectNear(LineCircleIntersection(x, unit, c.side), c.lineFirst);
        ExpectNear(CircleLineIntersection(unit, x, c.side), c.circleFirst);
    }
    // A negative radius flips the choice.
    ExpectNear(LineCircleIntersection(x, CCircle({0, 0, 0}, -1.0), 1.0), {-1, 0, 0});
    // A line that misses gives the circle point nearest to it.
    const SLine y3{{-5, 3, 0}, {1, 0, 0}};
    // With no crossing the side has no influence, and both argument orders must agree.
    ExpectNear(LineCircleIntersection(y3, unit, 1.0), {0, 1, 0});
    ExpectNear(CircleLineIntersection(unit, y3, 1.0), {0, 1, 0});
    // Zero radius on a line through the centre.
    ExpectNear(LineCircleIntersection(x, CCircle({0, 0, 0}, 0.0), 1.0), {0, 0, 0});
}

TEST(CircleConstructions, TwoCircles)
{
    const CCircle a({0, 0, 0}, 1.0), b({1, 0, 0}, 1.0);
    // A positive side picks the crossing to the left of the way from the first centre to the
    // second.
    ExpectNear(CircleCircleIntersection(a, b, 1.0), {0.5, kHalfSqrt3, 0});
    ExpectNear(CircleCircleIntersection(a, b, -1.0), {0.5, -kHalfSqrt3, 0});
    // Circles too far apart to meet: the result is the point of the second circle nearest to the
    // first.
    ExpectNear(CircleCircleIntersection(a, CCircle({3, 0, 0}, 1.0), 1.0), {2, 0, 0});
    // Nested: the nearest point of the larger circle.
    ExpectNear(CircleCircleIntersection(CCircle({0, 0, 0}, 5.0), CCircle({1, 0, 0}, 1.0), 1.0), {5, 0, 0});
    // Concentric: the first circle's point towards the middle of its ends.
    const CCircle quarter({0, 0, 0}, 2.0, 0.0, std::numbers::pi / 2);
    // The quarter's middle is at 45 degrees, so both coordinates are 2 * cos(45 degrees) =
    // sqrt(2).
    ExpectNear(CircleCircleIntersection(quarter, CCircle({0, 0, 0}, 1.0), 1.0), {std::sqrt(2.0), std::sqrt(2.0), 0});
    ExpectNear(CircleCircleIntersection(CCircle({0, 0, 0}, 0.0), CCircle({0, 0, 0}, 0.0), 1.0), {0, 0, 0});
}

TEST(CircleConstructions, PickingAndTouchingByKind)
{
    const CGeoVertex vertex({2, 2, 0});
    const CEdge edge({0, 0, 0}, {2, 0, 0});
    const CCircle circle({0, 0, 0}, 1.0);
    const CPlane plane({0, 0, 0}, {0, 0, 1});

    CVertex r;
    ASSERT_TRUE(TouchPointOnGeo(vertex, {0, 0, 0}, r));
    // For a vertex the result is the midpoint between it and the given point, not the vertex
    // itself.
    ExpectNear(r, {1, 1, 0});
    ASSERT_TRUE(TouchPointOnGeo(edge, {5, 3, 0}, r));
    // The foot of the perpendicular lies beyond the edge's end at x = 2: the edge stands for its
    // unbounded line.
    ExpectNear(r, {5, 0, 0});
    ASSERT_TRUE(TouchPointOnGeo(circle, {2, 0, 0}, r));
    ExpectNear(r, {0.5, -kHalfSqrt3, 0});
    // A recognizable value, so that a write to r in the failing call would show.
    r = {7, 7, 7};
    EXPECT_FALSE(TouchPointOnGeo(plane, {2, 0, 0}, r));
    EXPECT_EQ(r, CVertex(7, 7, 7));

    const SLine vertical{{1, -5, 0}, {0, 1, 0}};
    ASSERT_TRUE(PickPointOnGeo(vertex, vertical, r));
    // A vertex is projected onto the line. An edge gives the crossing of the two lines, and a
    // circle the far crossing along the line's direction.
    ExpectNear(r, {1, 2, 0});
    ASSERT_TRUE(PickPointOnGeo(edge, vertical, r));
    ExpectNear(r, {1, 0, 0});
    ASSERT_TRUE(PickPointOnGeo(circle, {{-5, 0, 0}, {1, 0, 0}}, r));
    ExpectNear(r, {1, 0, 0});
    EXPECT_FALSE(PickPointOnGeo(plane, vertical, r));
}

TEST(CircleConstructions, IntersectionPointOfGeosByKindOfTheSecond)
{
    const CGeoVertex vertex({2, 0, 0});
    const CEdge xAxis({-5, 0, 0}, {5, 0, 0});
    const CEdge vertical({1, -5, 0}, {1, 5, 0});
    const CCircle unit({0, 0, 0}, 1.0);
    const CPlane plane;
    const CCircle neighbour({1, 0, 0}, 1.0);
    struct Case {
        const char* name;
        const CGeo& a;
        const CGeo& b;
        double side;
        CVertex expected;
    };
    // The kind of the second object selects the construction and the first only supplies its data,
    // so swapping circle and vertex yields the other tangent point. A plane in first place still
    // succeeds and writes the origin over the preset (9, 9, 9).
    const Case cases[] = {
        {"circle meets vertex: tangent point", unit, vertex, 1, {0.5, -kHalfSqrt3, 0}},
        {"circle meets edge", unit, xAxis, 1, {-1, 0, 0}},
        {"edge meets edge", xAxis, vertical, 1, {1, 0, 0}},
        {"vertex meets circle", vertex, unit, 1, {0.5, kHalfSqrt3, 0}},
        {"edge meets circle", xAxis, unit, 1, {1, 0, 0}},
        {"circle meets circle", unit, neighbour, 1, {0.5, kHalfSqrt3, 0}},
        {"plane meets circle: origin", plane, unit, 1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        CVertex r(9, 9, 9);
        EXPECT_TRUE(IntersectionPointOfGeos(c.a, c.b, c.side, r)) << c.name;
        ExpectNear(r, c.expected);
    }
    CVertex untouched(9, 9, 9);
    // In second place the plane makes the call fail, and the output must stay as it was.
    EXPECT_FALSE(IntersectionPointOfGeos(unit, plane, 1, untouched));
    EXPECT_EQ(untouched, CVertex(9, 9, 9));
}

TEST(EdgeFromCircles, CommonTangentsBySense)
{
    struct Case {
        CVertex c1;
        double r1;
        CVertex c2;
        double r2;
        CVertex start, end;
    };
    // The expected points are c + r * n with one shared normal n, where n.x = (r1 - r2) / 10 and
    // n.y is negative. Radii 1 and 3 give n = (-0.2, -0.98) and the end x 10 - 0.6 = 9.4; radii 1
    // and -1 give n.x = 0.2 and, through the negative radius, an end above the axis.
    const Case cases[] = {
        {{0, 0, 0}, 1, {10, 0, 0}, 1, {0, -1, 0}, {10, -1, 0}},
        {{0, 0, 0}, -1, {10, 0, 0}, -1, {0, 1, 0}, {10, 1, 0}},
        // Different radii: outer tangent touching both circles on their right.
        {{0, 0, 0}, 1, {10, 0, 0}, 3, {-0.2, -0.9797958971132712, 0}, {9.4, -2.9393876913398137, 0}},
        // Opposite senses: the crossing tangent.
        {{0, 0, 0}, 1, {10, 0, 0}, -1, {0.2, -0.9797958971132712, 0}, {9.8, 0.9797958971132712, 0}},
    };
    for (const Case& c : cases) {
        const CCircle k1(c.c1, c.r1), k2(c.c2, c.r2);
        const CEdge edge(k1, k2);
        ExpectNear(edge.GetStartPoint(), c.start);
        ExpectNear(edge.GetEndPoint(), c.end);
        EXPECT_EQ(edge.GetStartId(), -1);
        // Tangent to both: the distance of each centre from the edge's line is its radius.
        EXPECT_NEAR(edge.GetDistance(c.c1), std::fabs(c.r1), 1e-12);
        // The distance is positive on either side of the edge, though the centre lies left of it
        // for a positive radius and right of it for a negative one.
        EXPECT_NEAR(edge.GetDistance(c.c2), std::fabs(c.r2), 1e-12);
    }
    // Coincident centres with different radii: defined numbers, no NaN.
    const CEdge degenerate(CCircle({0, 0, 0}, 1.0), CCircle({0, 0, 0}, 2.0));
    EXPECT_TRUE(std::isfinite(degenerate.GetStartPoint().x) && std::isfinite(degenerate.GetEndPoint().y));
}

} // namespace
