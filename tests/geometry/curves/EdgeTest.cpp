/*
 * Pins the exact numbers that CEdge and the single-point and single-direction objects CGeoVertex
 * and CGeoVektor must return. An edge is parametrised from 0 at its start to 1 at its end, and its
 * evaluation, intersection and trimming calls all speak in that parameter, with -1 standing for no
 * hit. Degenerate input such as a zero length, a missing direction or a zero step has a fixed
 * answer instead of NaN. Comparisons are exact where a value must be reproduced without rounding
 * and use a tolerance where pi or divisions come in. Each test builds its own objects, so their
 * order does not matter.
 */
#include "geometry/core/Matrix.h"
#include "geometry/curves/Edge.h"

#include "geometry/core/GeoVektor.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/core/Plane.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/Pi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

TEST(Edge, DefaultsAndEvaluation)
{
    const CEdge unit;
    EXPECT_EQ(unit.GetStartPoint(), CVertex(0, 0, 0));
    EXPECT_EQ(unit.GetEndPoint(), CVertex(1, 0, 0));
    EXPECT_EQ(unit.GetLength(), 1.0);
    EXPECT_EQ(unit.GetStartId(), -1);
    EXPECT_EQ(unit.GetEndId(), -1);
    EXPECT_TRUE(unit.IsEdge());
    EXPECT_EQ(unit.GetType(), GEO_EDGE);

    const CVertex s(0.1, 0.2, 0.3), e(0.7, 0.9, 1.1);
    const CEdge edge(s, e);
    EXPECT_EQ(edge.GetPoint(1.0), e);
    // At 0.75 the point is measured back from the end, not forward from the start. This form
    // returns e itself at parameter 1, where s + (e - s) could be off by a rounding step.
    EXPECT_EQ(edge.GetPoint(0.75), e + (e - s) * (0.75 - 1.0));
    EXPECT_EQ(edge.GetTangent(0.3), e - s);
    EXPECT_DOUBLE_EQ(edge.GetParameter(edge.GetPoint(0.25)), 0.25);
    // The parameter is that of the perpendicular foot and is not clamped to the edge: 5 * 2 / (2 *
    // 2) = 2.5.
    EXPECT_DOUBLE_EQ(CEdge({0, 0, 0}, {2, 0, 0}).GetParameter({5, 3, 0}), 2.5);
    // Distance is taken to the infinite line: the foot lies at x = 5, beyond the end, which leaves
    // sqrt(9 + 16) = 5.
    EXPECT_DOUBLE_EQ(CEdge({0, 0, 0}, {2, 0, 0}).GetDistance({5, -3, 4}), 5.0);
    EXPECT_EQ(CEdge({0, 0, 0}, {2, 0, 0}).GetCenter(), CVertex(1, 0, 0));
}

TEST(Edge, ZeroLengthEdgeGivesNoNaN)
{
    const CEdge point({1, 2, 3}, {1, 2, 3});
    // With no direction to project on, parameter and distance both fall back to 0, so a distance
    // of 0 here does not mean that the point touches the edge.
    EXPECT_EQ(point.GetParameter({5, 5, 5}), 0.0);
    EXPECT_EQ(point.GetDistance({5, 5, 5}), 0.0);
    EXPECT_EQ(point.IntersectRay({{0, 2, 3}, {1, 0, 0}}), 0.0);
    // A missing direction gives the middling value 0.5, neither 0 for parallel nor 1 for
    // perpendicular.
    EXPECT_EQ(point.GetDeviation(CEdge({0, 0, 0}, {1, 0, 0})), 0.5);
}

TEST(Edge, ChangesKeepIdsAndMovePoints)
{
    CEdge edge({0, 0, 0}, {4, 0, 0});
    edge.SetStartId(3);
    edge.SetEndId(4);
    // Reversing swaps the points only. The ids stay with their ends, so the start keeps id 3
    // although it now lies at (4, 0, 0).
    edge.Reverse();
    EXPECT_EQ(edge.GetStartPoint(), CVertex(4, 0, 0));
    EXPECT_EQ(edge.GetStartId(), 3);
    EXPECT_EQ(edge.GetEndId(), 4);
    edge.SetStartParameter(0.25); // from (4,0,0) towards (0,0,0)
    EXPECT_EQ(edge.GetStartPoint(), CVertex(3, 0, 0));
    // Parameters refer to the edge as it is now, already shortened to run from x = 3 to x = 0, so
    // 2.0 gives 3 + 2 * (-3) = -3.
    edge.SetEndParameter(2.0);
    EXPECT_EQ(edge.GetEndPoint(), CVertex(-3, 0, 0));
    edge.Translate({0, 1, 0});
    EXPECT_EQ(edge.GetStartPoint(), CVertex(3, 1, 0));
    EXPECT_EQ(edge.GetEndPoint(), CVertex(-3, 1, 0));
    EXPECT_EQ(edge.GetMinY(), 1.0);
    const SBox3D box = edge.GetBoundingBox();
    EXPECT_EQ(box.xmin, -3.0);
    EXPECT_EQ(box.xmax, 3.0);
}

TEST(Edge, AreaAndVolumeFollowTheDirection)
{
    struct Case {
        CVertex s, e;
        double totalArea, totalVolume, area_m10_1, area_5_9, volume_m10_1;
    };
    // Totals carry the sign of the x direction, while values between limits stay positive either
    // way. For y = 2 over x 0 to 4 the limits -10 and 1 cut down to 0 to 1: area 2 and, turned
    // about the x axis, volume pi * 4 * 1. The sloped edge sweeps a cone of pi * 16 * 4 / 3.
    const Case cases[] = {
        {{0, 2, 0}, {4, 2, 0}, 8, 16 * kPi, 2, 0, 4 * kPi},
        {{4, 2, 0}, {0, 2, 0}, -8, -16 * kPi, 2, 0, 4 * kPi},
        // Sloped: y from 0 to 4 over x from 0 to 4; between -10 and 1 a triangle of area 0.5.
        {{0, 0, 0}, {4, 4, 0}, 8, kPi * 4 * 16 / 3, 0.5, 0, kPi / 3},
        // Parallel to the y axis: nothing between limits, and no area of its own.
        {{1, 0, 0}, {1, 5, 0}, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const CEdge edge(c.s, c.e);
        EXPECT_NEAR(edge.GetTotalArea(), c.totalArea, 1e-12);
        EXPECT_NEAR(edge.GetTotalVolume(), c.totalVolume, 1e-12);
        EXPECT_NEAR(edge.GetArea(-10, 1), c.area_m10_1, 1e-12);
        EXPECT_NEAR(edge.GetArea(5, 9), c.area_5_9, 1e-12);
        EXPECT_NEAR(edge.GetVolume(-10, 1), c.volume_m10_1, 1e-12);
    }
}

TEST(Edge, PlaneIntersection)
{
    const CPlane z0({0, 0, 0}, {0, 0, 1});
    EXPECT_DOUBLE_EQ(CEdge({0, 0, -1}, {0, 0, 3}).IntersectPlane(z0), 0.25);
    // An edge lying in the plane meets it everywhere; the start is reported.
    EXPECT_EQ(CEdge({0, 0, 0}, {5, 0, 0}).IntersectPlane(z0), 0.0);
    EXPECT_EQ(CEdge({0, 0, 1}, {0, 0, 0}).IntersectPlane(z0), 1.0);
    EXPECT_EQ(CEdge({0, 0, 1}, {0, 0, 2}).IntersectPlane(z0), -1.0);
    // The end stops 1e-10 short of the plane and still counts as touching, so the test for a hit
    // has a tolerance.
    EXPECT_EQ(CEdge({0, 0, 1}, {0, 0, 1e-10}).IntersectPlane(z0), 1.0);
}

TEST(Edge, RayIntersection)
{
    const SLine ray{{0, -1, 0}, {0, 1, 0}};
    struct Case {
        const char* name;
        CVertex s, e;
        double expected;
    };
    // An edge lying along the ray reports whichever end is nearer to the ray's origin, hence 0 for
    // one direction and 1 for the other.
    const Case cases[] = {
        {"crossing", {-1, 0, 0}, {1, 0, 0}, 0.5},
        {"lying on the ray", {0, 2, 0}, {0, 5, 0}, 0.0},
        {"lying on the ray, reversed", {0, 5, 0}, {0, 2, 0}, 1.0},
        {"behind the ray's origin", {-1, -2, 0}, {1, -2, 0}, -1.0},
        {"same side", {1, 0, 0}, {2, 3, 0}, -1.0},
        {"end on the ray", {1, 0, 0}, {0, 4, 0}, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CEdge(c.s, c.e).IntersectRay(ray), c.expected, 1e-12) << c.name;

    // Segments hit each other only when each one's ray hits the other.
    const CEdge horizontal({-1, 0, 0}, {1, 0, 0});
    EXPECT_TRUE(horizontal.IsHitBySegment(CEdge({0, -1, 0}, {0, 1, 0})));
    EXPECT_FALSE(horizontal.IsHitBySegment(CEdge({0, 1, 0}, {0, 3, 0})));
    // The horizontal edge's ray does reach x = 5, but the other edge's ray passes it by; one hit
    // of the two is not enough.
    EXPECT_FALSE(horizontal.IsHitBySegment(CEdge({5, -1, 0}, {5, 1, 0})));
}

TEST(Edge, PolylineCounts)
{
    const CEdge edge({0, 0, 0}, {10, 0, 0});
    struct Case {
        int minSegments;
        double maxLength;
        std::int64_t points;
    };
    // The larger demand wins: length 10 in steps of at most 3 needs 4 segments, so 5 points, and a
    // minimum of 7 gives 8. A maximum length of 0 sets no limit, and 1e-300 would ask for 1e301
    // segments, so the count is capped.
    const Case cases[] = {{0, 3, 5}, {0, 1000, 2}, {7, 1000, 8}, {0, 0, 2}, {0, 1e-300, kMaxPolylineSegments + 1}};
    for (const Case& c : cases) {
        const std::unique_ptr<CVertexArray> polyline = edge.GetPolyline(c.minSegments, 0.1, c.maxLength);
        ASSERT_EQ(polyline->GetSize(), c.points) << c.minSegments << " " << c.maxLength;
        EXPECT_EQ((*polyline)[0], CVertex(0, 0, 0));
        EXPECT_EQ((*polyline)[c.points - 1], CVertex(10, 0, 0));
    }
    const std::unique_ptr<CVertexArray> four = edge.GetPolyline(0, 0.1, 3);
    // The steps are equal, 10 / 4 = 2.5, not three of 3 and a remainder.
    EXPECT_EQ((*four)[1], CVertex(2.5, 0, 0));
}

TEST(Edge, DeviationFromDirections)
{
    const CEdge two({0, 0, 0}, {2, 0, 0});
    EXPECT_EQ(two.GetDeviation(CEdge({5, 0, 0}, {9, 0, 0})), 0.0);
    // The scale runs from 0 for equal directions over 1 at a right angle to 4 for opposite ones;
    // length and position play no part.
    EXPECT_DOUBLE_EQ(two.GetDeviation(CEdge({0, 0, 0}, {-2, 0, 0})), 4.0);
    EXPECT_DOUBLE_EQ(two.GetDeviation(CGeoVektor({0, 3, 0})), 1.0);
    EXPECT_DOUBLE_EQ(CGeoVektor({0, 3, 0}).GetDeviation(two), 1.0);
    EXPECT_EQ(two.GetDeviation(CGeoVertex({1, 1, 1})), 0.0);
    // A z component makes the 3D dot product exceed the x-y lengths: clamped to 0.
    EXPECT_EQ(CEdge({0, 0, 0}, {1, 0, 5}).GetDeviation(CEdge({0, 0, 0}, {1, 0, 5})), 0.0);
}

TEST(PointAndVectorObjects, StateAndTransforms)
{
    CGeoVertex created;
    // A default-made vertex has ids 0, whereas one made from a point has -1.
    EXPECT_EQ(created.GetStartId(), 0);
    EXPECT_EQ(created.GetEndId(), 0);
    CGeoVertex vertex({1, 2, 3});
    EXPECT_EQ(vertex.GetStartId(), -1);
    EXPECT_EQ(vertex.GetPoint(0.7), CVertex(1, 2, 3));
    EXPECT_EQ(vertex.GetCenter(), CVertex(1, 2, 3));
    vertex.Translate({1, 1, 1});
    EXPECT_EQ(vertex.GetEndPoint(), CVertex(2, 3, 4));
    // There is one stored point, so setting the end moves the start as well.
    vertex.SetEndPoint({5, 5, 5});
    EXPECT_EQ(vertex.GetStartPoint(), CVertex(5, 5, 5));
    EXPECT_EQ(vertex.GetBoundingBox().zmin, 5.0);
    EXPECT_TRUE(vertex.IsVertex());
    EXPECT_EQ(vertex.GetType(), GEO_VERTEX);

    CGeoVektor vektor({2, 0, 0});
    vektor.Translate({5, 5, 5}); // a direction does not move
    EXPECT_EQ(vektor.GetStartTangent(), CVektor(2, 0, 0));
    CMatrix scale = CMatrix::Identity4();
    scale.Scale({3, 1, 1});
    vektor.Transform(scale);
    EXPECT_EQ(vektor.GetEndTangent(), CVektor(6, 0, 0));
    EXPECT_EQ(vektor.GetType(), GEO_VEKTOR);
}

} // namespace
