// Neighbour links through the point tables, and the local splits of the triangle list.
#include "MeshFixture.h"

#include "geometry/mesh/TrirepTables.h"
#include "platform/ParallelFor.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>

namespace {

using meshfix::MakeMesh;

// Every link points back, and the two triangles run their shared edge in opposite directions.
void ExpectConsistentLinks(const CTrirep& mesh)
{
    const auto tris = mesh.GetTriangles();
    for (const CTripel& t : tris) {
        ASSERT_EQ(t.index, &t - tris.data());
        for (int k = 0; k < 3; ++k) {
            const std::int32_t n = t.neighbour[k];
            if (n < 0)
                continue;
            SCOPED_TRACE(testing::Message() << "triangle " << t.index << " edge " << k);
            ASSERT_LT(std::size_t(n), tris.size());
            const CTripel& u = tris[std::size_t(n)];
            int back = -1;
            for (int j = 0; j < 3; ++j)
                if (u.neighbour[j] == t.index)
                    back = j;
            ASSERT_GE(back, 0);
            EXPECT_EQ(u.param[(back + 1) % 3], t.param[(k + 2) % 3]);
            EXPECT_EQ(u.param[(back + 2) % 3], t.param[(k + 1) % 3]);
        }
    }
}

void Unlink(CTrirep& mesh)
{
    for (CTripel& t : mesh.Triangles())
        t.neighbour[0] = t.neighbour[1] = t.neighbour[2] = -1;
}

TEST(TrirepLinks, PairsAreLinkedOnceFromTheEarlierTriangle)
{
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}});
    Unlink(*mesh);
    mesh->LinkTriangleNeighbours();
    const auto t = mesh->GetTriangles();
    EXPECT_EQ(t[0].neighbour[0], 1);
    EXPECT_EQ(t[1].neighbour[2], 0);
    EXPECT_EQ(t[0].neighbour[1], -1);
    EXPECT_EQ(t[1].neighbour[0], -1);
    Unlink(*mesh);
    mesh->LinkParamNeighbours();
    EXPECT_EQ(mesh->GetTriangles()[0].neighbour[0], 1);
    EXPECT_EQ(mesh->GetTriangles()[1].neighbour[2], 0);
}

TEST(TrirepLinks, AnEdgeWithEqualEndsIsLinkedOnlyByParameterCorners)
{
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 0, 2}});
    Unlink(*mesh);
    mesh->LinkTriangleNeighbours();
    for (const CTripel& t : mesh->GetTriangles())
        EXPECT_EQ(t.neighbour[2], -1);
    mesh->LinkParamNeighbours();
    EXPECT_EQ(mesh->GetTriangles()[0].neighbour[2], 1);
    EXPECT_EQ(mesh->GetTriangles()[1].neighbour[2], 0);
}

// Malformed: three triangles on the edge 0-1. The first links to the second; the third stays
// open there, and the links stay mutual.
TEST(TrirepLinks, EdgeOfThreeTrianglesLinksTheFirstTwo)
{
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0}, {0.5, -2, 1}},
                         {{2, 0, 1}, {3, 1, 0}, {4, 1, 0}});
    mesh->LinkTriangleNeighbours();
    const auto t = mesh->GetTriangles();
    EXPECT_EQ(t[0].neighbour[0], 1);
    EXPECT_EQ(t[1].neighbour[0], 0);
    EXPECT_EQ(t[2].neighbour[0], -1);
    ExpectConsistentLinks(*mesh);
}

// A grid of 100 x 100 cells by points only (more triangles than one block of the parallel
// linking); with `third`, one more triangle on the diagonal 5050-5152 of cell (0, 50).
std::unique_ptr<CTrirep> LinkGrid(bool third)
{
    constexpr int n = 100;
    auto mesh = std::make_unique<CTrirep>();
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            mesh->AddPoint(CVertex(i, j, 0));
    std::vector<std::array<int, 3>> tris;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            tris.push_back({a, b, d});
            tris.push_back({a, d, c});
        }
    if (third)
        tris.push_back({5050, 5152, mesh->AddPoint(CVertex(50.5, 50.5, 1))});
    for (const auto& corners : tris) {
        CTripel t;
        t.active = 1;
        for (int k = 0; k < 3; ++k)
            t.point[k] = corners[std::size_t(k)];
        mesh->AddTriangle(t);
    }
    return mesh;
}

// Every edge of the grid links its two triangles, the border stays open, at every thread count;
// with a third triangle on an edge the links are those made in order (the first two triangles
// of the edge link each other, the third stays open there), the rest as before.
TEST(TrirepLinks, LargeMeshesLinkAsInOrderAtEveryThreadCount)
{
    for (const bool third : {false, true})
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(testing::Message() << "third " << third << " threads " << threads);
            platform::SetParallelThreadCount(threads);
            auto mesh = LinkGrid(third);
            mesh->LinkTriangleNeighbours();
            platform::SetParallelThreadCount(0);
            const auto tris = mesh->GetTriangles();
            const auto points = mesh->GetPoints();
            std::int32_t open = 0;
            for (const CTripel& t : tris)
                for (int k = 0; k < 3; ++k) {
                    const std::int32_t nb = t.neighbour[k];
                    const CVertex& a = points[std::size_t(t.point[(k + 1) % 3])];
                    const CVertex& b = points[std::size_t(t.point[(k + 2) % 3])];
                    const bool border = (a.x == b.x && (a.x == 0 || a.x == 100)) || (a.y == b.y && (a.y == 0 || a.y == 100));
                    if (nb < 0) {
                        ++open;
                        continue;
                    }
                    ASSERT_FALSE(border) << t.index << " " << k;
                    const CTripel& u = tris[std::size_t(nb)];
                    ASSERT_TRUE(u.neighbour[0] == t.index || u.neighbour[1] == t.index || u.neighbour[2] == t.index);
                }
            // 400 border edges, and the third triangle's three edges.
            EXPECT_EQ(open, third ? 403 : 400);
            // The diagonal 5050-5152 is edge 1 of triangle 2 (50 * 100) and edge 2 of the next.
            const std::int32_t first = 2 * (50 * 100);
            EXPECT_EQ(tris[std::size_t(first)].neighbour[1], first + 1);
            EXPECT_EQ(tris[std::size_t(first) + 1].neighbour[2], first);
        }
}

TEST(TrirepTables, RowsListEachTriangleOnceInAscendingPosition)
{
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}, {3, 3, 1}});
    const CPointTriangleTable table = BuildPointTriangleTable(mesh->GetTriangles());
    EXPECT_EQ(table.Rows(), 4);
    const auto row1 = table.Row(1);
    EXPECT_EQ(std::vector<std::int32_t>(row1.begin(), row1.end()), (std::vector<std::int32_t>{0, 1, 2}));
    const auto row3 = table.Row(3);
    EXPECT_EQ(std::vector<std::int32_t>(row3.begin(), row3.end()), (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(table.Row(-1).empty());
    EXPECT_TRUE(table.Row(4).empty());
    EXPECT_TRUE(table.Has(2, 1));
    EXPECT_FALSE(table.Has(0, 1));

    // The shared edge 1-2 is entered once, the border edges once each; both cells are set.
    mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}});
    mesh->LinkParamNeighbours();
    const CPointAdjacency edges = BuildEdgeTable(mesh->GetTriangles());
    const auto adj1 = edges.Row(1);
    EXPECT_EQ(std::vector<std::int32_t>(adj1.begin(), adj1.end()), (std::vector<std::int32_t>{0, 2, 3}));
    EXPECT_TRUE(edges.Has(2, 1));
    EXPECT_FALSE(edges.Has(0, 3));
}

TEST(TrirepLinks, IsoEdgesPairsAndUsedPoints)
{
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1 + 5e-7, 0}, {7, 7, 7}}, {{0, 1, 2}, {3, 2, 1}});
    mesh->LinkParamNeighbours();
    CTripel& t0 = mesh->Triangles()[0];
    t0.edgeFlags[2] = EDGE_DOMAIN;
    mesh->MarkIsoEdges();
    // Edge 2 of triangle 0 is the bottom (same v), edge 1 the left side (same u); flags are added.
    EXPECT_EQ(t0.edgeFlags[2], EDGE_DOMAIN | EDGE_U_DIRECTION);
    EXPECT_EQ(t0.edgeFlags[1], EDGE_V_DIRECTION);
    EXPECT_EQ(t0.edgeFlags[0], 0);
    // The top (1, 1 + 5e-7)-(0, 1) is within 1e-6 of constant v.
    EXPECT_EQ(mesh->GetTriangles()[1].edgeFlags[2], EDGE_U_DIRECTION);

    EXPECT_EQ(mesh->CollectNeighbourPairs(), (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 1}}));
    EXPECT_EQ(mesh->CountUsedPoints(), 4);
    std::vector<std::int32_t> map;
    mesh->Triangles()[0].active = 0;
    EXPECT_EQ(mesh->MapUsedParamPoints(map, true), 3);
    EXPECT_EQ(map, (std::vector<std::int32_t>{-1, 0, 1, 2}));
    EXPECT_EQ(mesh->MapUsedParamPoints(map, false), 4);
    EXPECT_EQ(map, (std::vector<std::int32_t>{0, 1, 2, 3}));

    // Marks after initialisation mirror the active flags.
    mesh->InitVisitedFlags();
    EXPECT_EQ(mesh->FindUnvisitedTriangle(), 1);
    EXPECT_EQ(mesh->FindUnvisitedBoundaryTriangle(), -1);
    mesh->Triangles()[1].edgeFlags[1] = EDGE_PARFACE;
    EXPECT_EQ(mesh->FindUnvisitedBoundaryTriangle(), 1);
    // Removing the marked triangles after initialisation drops the inactive ones.
    mesh->RemoveDegenerateTriangles();
    ASSERT_EQ(mesh->GetElementCount(), 1);
    EXPECT_EQ(mesh->GetTriangles()[0].neighbour[0], -1); // its neighbour was removed
    EXPECT_EQ(mesh->GetParamPoints().size(), 3u);
    EXPECT_EQ(mesh->GetTriangles()[0].param[0], 2);
}

CTripel& Tri(CTrirep& mesh, int i)
{
    return mesh.Triangles()[std::size_t(i)];
}

double TotalParamArea(const CTrirep& mesh)
{
    double a = 0.0;
    for (const CTripel& t : mesh.GetTriangles())
        a += t.ParamArea();
    return a;
}

TEST(TrirepRefine, PointInTriangleGivesThreeCounterclockwiseTrianglesKeepingTheOuterEdges)
{
    auto mesh = meshfix::UnitSquare();
    mesh->LinkParamNeighbours();
    CTripel& t0 = Tri(*mesh, 0);
    t0.edgeFlags[0] = 1;
    t0.edgeFlags[1] = 2;
    t0.edgeFlags[2] = 4;
    t0.work[0] = t0.work[1] = 9;
    const std::int32_t p = mesh->AddParamPoint({0.25, 0.25, 0});
    mesh->InsertPointInTriangle(0, p);
    ASSERT_EQ(mesh->GetElementCount(), 4);
    ExpectConsistentLinks(*mesh);
    EXPECT_NEAR(TotalParamArea(*mesh), 1.0, 1e-12);
    // Triangle 0 keeps edge 0, the copies at the end edges 1 and 2.
    const std::uint16_t outer[3][3] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 4}};
    const int owner[3] = {0, 2, 3};
    for (int i = 0; i < 3; ++i) {
        const CTripel& t = mesh->GetTriangles()[std::size_t(owner[i])];
        SCOPED_TRACE(owner[i]);
        EXPECT_GT(t.ParamArea(), 0.0);
        EXPECT_EQ(t.param[i], p);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(t.edgeFlags[k], outer[i][k]);
        EXPECT_EQ(t.work[0], 9) << "the work values go with the triangle's pieces";
        EXPECT_EQ(t.work[1], 9);
    }
    // The square's other triangle now links to the one holding its side.
    EXPECT_EQ(mesh->GetTriangles()[1].neighbour[0], 0);
}

TEST(TrirepRefine, PointOnABorderEdgeSplitsOneTriangleAndReturnsThePoint)
{
    auto mesh = meshfix::UnitSquare();
    mesh->LinkParamNeighbours();
    Tri(*mesh, 0).edgeFlags[2] = EDGE_DOMAIN; // the bottom side (0,0)-(1,0)
    const std::int32_t p = mesh->AddParamPoint({0.5, 0, 0});
    EXPECT_EQ(mesh->InsertPointOnEdge(0, 2, p), p);
    ASSERT_EQ(mesh->GetElementCount(), 3);
    ExpectConsistentLinks(*mesh);
    EXPECT_NEAR(TotalParamArea(*mesh), 1.0, 1e-12);
    for (const CTripel& t : mesh->GetTriangles())
        EXPECT_GT(t.ParamArea(), 0.0);
    // Both halves of the split edge keep its flags.
    EXPECT_EQ(Tri(*mesh, 0).edgeFlags[2], EDGE_DOMAIN);
    EXPECT_EQ(Tri(*mesh, 2).edgeFlags[2], EDGE_DOMAIN);
    EXPECT_EQ(Tri(*mesh, 0).neighbour[2], -1);
    EXPECT_EQ(Tri(*mesh, 2).neighbour[2], -1);
}

TEST(TrirepRefine, PointOnAnInnerEdgeSplitsBothTrianglesAndReturnsTheBackSlot)
{
    auto mesh = meshfix::UnitSquare();
    mesh->LinkParamNeighbours();
    Tri(*mesh, 0).edgeFlags[0] = EDGE_PATCHRAND;
    Tri(*mesh, 1).edgeFlags[0] = EDGE_PATCHRAND;
    const std::int32_t p = mesh->AddParamPoint({0.5, 0.5, 0});
    EXPECT_EQ(mesh->InsertPointOnEdge(0, 0, p), 0);
    ASSERT_EQ(mesh->GetElementCount(), 4);
    ExpectConsistentLinks(*mesh);
    EXPECT_NEAR(TotalParamArea(*mesh), 1.0, 1e-12);
    int onDiagonal = 0;
    for (const CTripel& t : mesh->GetTriangles()) {
        EXPECT_GT(t.ParamArea(), 0.0);
        EXPECT_NE(t.neighbour[0], -1);
        onDiagonal += t.edgeFlags[0] == EDGE_PATCHRAND ? 1 : 0;
        // p is a corner of every piece.
        EXPECT_TRUE(t.param[0] == p || t.param[1] == p || t.param[2] == p);
    }
    EXPECT_EQ(onDiagonal, 4);

    // The 3D form changes only the point corners.
    auto flat = meshfix::UnitSquare();
    flat->LinkTriangleNeighbours();
    const std::int32_t q = flat->AddPoint({0.5, 0.5, 0});
    flat->InsertPointOnEdge3D(0, 0, q);
    ASSERT_EQ(flat->GetElementCount(), 4);
    for (const CTripel& t : flat->GetTriangles())
        EXPECT_TRUE(t.point[0] == q || t.point[1] == q || t.point[2] == q);
}

TEST(TrirepRefine, ManyInsertionsKeepTheListConsistent)
{
    auto mesh = meshfix::UnitSquare();
    mesh->LinkParamNeighbours();
    // Alternate splits inside triangles and on their first edge.
    for (int i = 0; i < 200; ++i) {
        const std::int32_t t = i % mesh->GetElementCount();
        const CVertex c = mesh->GetTriangles()[std::size_t(t)].ParamCentroid();
        if (i % 2 == 0) {
            mesh->InsertPointInTriangle(t, mesh->AddParamPoint(c));
        } else {
            const CTripel& tri = mesh->GetTriangles()[std::size_t(t)];
            const CVertex a = mesh->GetParamPoints()[std::size_t(tri.param[1])];
            const CVertex b = mesh->GetParamPoints()[std::size_t(tri.param[2])];
            mesh->InsertPointOnEdge(t, 0, mesh->AddParamPoint(a + (b - a) * 0.5));
        }
    }
    ExpectConsistentLinks(*mesh);
    EXPECT_NEAR(TotalParamArea(*mesh), 1.0, 1e-9);
    for (const CTripel& t : mesh->GetTriangles())
        EXPECT_GT(t.ParamArea(), 0.0);
}

} // namespace
