// One triangle: copy rules, geometry, plane and triangle cuts, section-plane index range.
#include "MeshFixture.h"

#include "geometry/core/Plane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using meshfix::MakeMesh;

TEST(Tripel, FreshIsInactiveWithoutNeighboursAndCopiesTakeEveryField)
{
    static_assert(!std::is_polymorphic_v<CTripel>);
    CTripel fresh;
    EXPECT_EQ(fresh.neighbour[0], -1);
    EXPECT_EQ(fresh.neighbour[2], -1);
    EXPECT_FALSE(fresh.IsActive());

    CTripel t;
    t.patch = 4;
    t.work[0] = 7;
    t.work[1] = 9;
    t.edgeFlags[2] = EDGE_PARFACE;
    CTripel target;
    target.work[0] = 3;
    target = t;
    for (const CTripel& c : {CTripel(t), target}) {
        EXPECT_EQ(c.patch, 4);
        EXPECT_EQ(c.work[0], 7);
        EXPECT_EQ(c.work[1], 9);
        EXPECT_EQ(c.edgeFlags[2], EDGE_PARFACE);
    }
}

TEST(Tripel, Geometry)
{
    auto mesh = MakeMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}});
    const CTripel& t = mesh->GetTriangles()[0];
    EXPECT_DOUBLE_EQ(t.ParamArea(), 2.0);
    EXPECT_DOUBLE_EQ(t.SpaceArea(), 2.0);
    EXPECT_EQ(t.Normal(), CVektor(0, 0, 1));
    EXPECT_NEAR(t.ParamCentroid().x, 2.0 / 3, 1e-15);
    EXPECT_EQ(t.MinProjection(), 0.0);
    const SBox3D box = t.Bounds();
    EXPECT_EQ(box.xmin, 0.0);
    EXPECT_EQ(box.xmax, 2.0);
    EXPECT_EQ(box.ymax, 2.0);
    EXPECT_EQ(box.zmax, 0.0);
    const CPlane plane = PlaneOfTriangle(t);
    EXPECT_EQ(plane.GetOrigin(), CVertex(0, 0, 0));
    EXPECT_EQ(plane.GetNormal(), CVektor(0, 0, 1));
}

TEST(Tripel, DegenerateAndBrokenTrianglesGiveTheFallbacks)
{
    auto mesh = MakeMesh({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {{0, 1, 2}, {0, 1, 2}});
    const CTripel& line = mesh->GetTriangles()[0];
    EXPECT_EQ(line.Normal(), CVektor(0, 0, 1));
    // Corners dependent as vectors (one at the origin, the others on a line through it).
    const CVertex c = line.MapToParam(CVertex(5, -3, 2));
    EXPECT_EQ(c, line.ParamCentroid());

    // A corner of -1 and a neighbour beyond the array are never read.
    CTripel& broken = mesh->Triangles()[1];
    broken.param[1] = -1;
    broken.point[2] = -1;
    broken.neighbour[0] = 99;
    EXPECT_EQ(broken.ParamArea(), 0.0);
    EXPECT_EQ(broken.SpaceArea(), 0.0);
    EXPECT_EQ(broken.Normal(), CVektor(0, 0, 1));
    EXPECT_TRUE(broken.Bounds().IsEmpty());
    EXPECT_FALSE(broken.IntersectTriangle(line));
    EXPECT_FALSE(broken.CanFlipEdge(0));
    broken.FlipEdge(0);
    EXPECT_FALSE(broken.FlipIfNotDelaunay(0));
    EXPECT_FALSE(broken.TestEdgeSwap(0));
    broken.UpdateNeighbours();
    EXPECT_FALSE(broken.IsCutByPlane(STrianglePlane{CVertex(), CVektor(1, 0, 0)}));

    CTripel alone; // no mesh at all
    EXPECT_EQ(alone.Normal(), CVektor(0, 0, 1));
    EXPECT_EQ(alone.ParamArea(), 0.0);
}

TEST(Tripel, MapToParamSolvesForTheWeights)
{
    auto mesh = std::make_unique<CTrirep>();
    for (const CVertex& p : {CVertex(1, 0, 0), CVertex(0, 1, 0), CVertex(0, 0, 1)})
        mesh->AddPoint(p);
    for (const CVertex& p : {CVertex(0, 0, 0), CVertex(4, 0, 0), CVertex(0, 8, 0)})
        mesh->AddParamPoint(p);
    CTripel t;
    t.param[0] = 0, t.param[1] = 1, t.param[2] = 2;
    t.point[0] = 0, t.point[1] = 1, t.point[2] = 2;
    mesh->AddTriangle(t);
    const CVertex uv = mesh->GetTriangles()[0].MapToParam(CVertex(0.5, 0.25, 0.25));
    EXPECT_DOUBLE_EQ(uv.x, 1.0);
    EXPECT_DOUBLE_EQ(uv.y, 2.0);
}

TEST(Tripel, EdgePointByEdgeDirection)
{
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    CTripel& t = mesh->Triangles()[0];
    // Edge 2 runs from (0, 0) to (1, 0) along u at v = 0.
    t.edgeFlags[2] = EDGE_U_DIRECTION;
    EXPECT_EQ(t.EdgePoint(CVertex(0.2, -1, 7), CVertex(0.6, 1, 0), 2), CVertex(0.4, 0, 7));
    // A segment running along the edge has no crossing: its start's u.
    EXPECT_EQ(t.EdgePoint(CVertex(0.2, 0.5, 0), CVertex(0.6, 0.5, 0), 2), CVertex(0.2, 0, 0));
    // Edge 1 runs from (0, 1) to (0, 0) along v at u = 0.
    t.edgeFlags[1] = EDGE_V_DIRECTION;
    EXPECT_EQ(t.EdgePoint(CVertex(-1, 0, 0), CVertex(1, 1, 0), 1), CVertex(0, 0.5, 0));
    // The diagonal edge 0 by the line intersection.
    const CVertex d = t.EdgePoint(CVertex(0, 0, 0), CVertex(1, 1, 0), 0);
    EXPECT_NEAR(d.x, 0.5, 1e-15);
    EXPECT_NEAR(d.y, 0.5, 1e-15);
}

TEST(Tripel, CutByPlane)
{
    struct Case {
        const char* why;
        double z0, z1, z2;
        bool cut;
    };
    const Case cases[] = {
        {"all three on the plane", 0, 0, 0, false},
        {"one corner touches", 0, 1, 1, false},
        {"one corner on the plane, the others on both sides", 0, 1, -1, false},
        {"an edge in the plane", 0, 0, 1, true},
        {"corners on both sides", -1, 1, 1, true},
        {"all strictly above", 1, 2, 3, false},
        {"all strictly below", -1, -2, -3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto mesh = MakeMesh({{0, 0, c.z0}, {1, 0, c.z1}, {0, 1, c.z2}}, {{0, 1, 2}});
        EXPECT_EQ(mesh->GetTriangles()[0].IsCutByPlane(CPlane(CVertex(), CVektor(0, 0, 1))), c.cut);
    }
}

TEST(Tripel, TrianglesThatCrossAndThatDoNot)
{
    // A horizontal triangle and a vertical one through its middle.
    auto mesh = MakeMesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, -1, -1}, {1, 3, -1}, {1, 1, 2}, {9, 9, 9}},
                         {{0, 1, 2}, {3, 4, 5}});
    const CTripel& flat = mesh->GetTriangles()[0];
    const CTripel& upright = mesh->GetTriangles()[1];
    EXPECT_TRUE(flat.IntersectTriangle(upright));
    EXPECT_TRUE(upright.IntersectTriangle(flat));
    CVertex a, b;
    ASSERT_TRUE(flat.IntersectionSegment(upright, a, b));
    // The vertical triangle meets z = 0 at y from -1/3 ... and the flat one at x = 1 spans
    // y in [0, 3]: the common part runs along x = 1, z = 0.
    EXPECT_NEAR(a.x, 1.0, 1e-12);
    EXPECT_NEAR(b.x, 1.0, 1e-12);
    EXPECT_NEAR(a.z, 0.0, 1e-12);
    EXPECT_NEAR(std::min(a.y, b.y), 0.0, 1e-12);
    EXPECT_NEAR(std::max(a.y, b.y), 7.0 / 3.0, 1e-12);

    // Moved sideways beyond the flat one: the boxes still overlap, the intervals do not.
    auto apart = MakeMesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {3.5, 3.5, -1}, {3.5, 5.5, -1}, {3.5, 4.5, 2}},
                          {{0, 1, 2}, {3, 4, 5}});
    EXPECT_FALSE(apart->GetTriangles()[0].IntersectTriangle(apart->GetTriangles()[1]));
    // Parallel planes.
    auto parallel = MakeMesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 1}, {4, 0, 1}, {0, 4, 1}}, {{0, 1, 2}, {3, 4, 5}});
    EXPECT_FALSE(parallel->GetTriangles()[0].IntersectTriangle(parallel->GetTriangles()[1]));
}

TEST(Tripel, IntersectPlaneGivesTwoCrossingsWithTheirNeighbours)
{
    auto mesh = meshfix::UnitSquare();
    const CTripel& t = mesh->GetTriangles()[0]; // (0,0) (1,0) (0,1); neighbour 1 across edge 0
    CVertex p, q;
    std::int32_t np = 0, nq = 0;
    // The plane x = 0.5 crosses edge 0 (to the square's other half) and edge 2 (open side).
    ASSERT_EQ(t.IntersectPlane(STrianglePlane{CVertex(0.5, 0, 0), CVektor(1, 0, 0)}, p, np, q, nq), 0);
    EXPECT_EQ(np, 1);
    EXPECT_NEAR(p.y, 0.5, 1e-15);
    EXPECT_EQ(nq, -1);
    EXPECT_NEAR(q.y, 0.0, 1e-15);
    // Through corner 0 and across the opposite edge: the corner comes with no neighbour.
    ASSERT_EQ(t.IntersectPlane(STrianglePlane{CVertex(), CVektor(1, -1, 0).Normalized()}, p, np, q, nq), 0);
    EXPECT_EQ(np, 1);
    EXPECT_EQ(q, CVertex(0, 0, 0));
    EXPECT_EQ(nq, -1);
    // Beside the triangle.
    EXPECT_EQ(t.IntersectPlane(STrianglePlane{CVertex(2, 0, 0), CVektor(1, 0, 0)}, p, np, q, nq), 5);
}

TEST(Tripel, SectionIndexRangeNearTheFirstAndLastPlane)
{
    // Ten planes over [0, 10] at 0.5, 1.5, ..., 9.5.
    CSectionParams family;
    family.rangeStart = 0;
    family.rangeEnd = 10;
    family.planeCount = 10;
    family.firstPlane = 0.5;
    family.lastPlane = 9.5;
    struct Case {
        const char* why;
        double m, M;
        std::int32_t shift, first, last;
        double firstPlane;
    };
    const Case cases[] = {
        {"below the first plane", 0.2, 0.4, 0, 0, -1, 0.5},
        {"across the first plane", 0.3, 0.7, 0, 0, 0, 0.5},
        {"touching the first plane", 0.5, 0.7, 0, 0, 0, 0.5},
        {"shifted: the plane moved below it", 0.5, 0.7, 1, 1, -1, 0.5},
        {"beyond the last plane", 9.6, 9.9, 0, 10, -1, 0.5},
        {"across the last plane", 9.4, 10.0, 0, 9, 10, 0.5},
        {"two middle planes", 2.2, 3.7, 0, 2, 3, 0.5},
        {"first plane placed inside span 1", 1.1, 1.6, 0, 0, 1, 1.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        family.shift = c.shift;
        family.firstPlane = c.firstPlane;
        auto mesh = MakeMesh({{c.m, 0, 0}, {c.M, 0, 0}, {c.m, 1, 0}}, {{0, 1, 2}});
        CTripel& t = mesh->Triangles()[0];
        t.GetSectionIndexRange(family);
        EXPECT_EQ(t.work[1], c.last);
        if (c.last >= 0) {
            EXPECT_EQ(t.work[0], c.first);
        }
    }
}

TEST(Tripel, SectionIndexRangeOfAnEmptyOrHugeRangeStaysInRange)
{
    // Before: the quotient was converted to int32 unclamped, undefined for NaN and 1e300.
    CSectionParams family;
    family.planeCount = 4;
    for (const double end : {0.0, 1e-300}) {
        family.rangeEnd = end;
        auto mesh = MakeMesh({{-1e300, 0, 0}, {1e300, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
        CTripel& t = mesh->Triangles()[0];
        t.GetSectionIndexRange(family);
        EXPECT_GE(t.work[0], 0);
        EXPECT_LE(t.work[1], 5);
    }
}

} // namespace
