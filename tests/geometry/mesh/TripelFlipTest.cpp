// Edge flips and the tests that decide them, moving a vertex onto an edge, back links.
#include "MeshFixture.h"

#include <gtest/gtest.h>

namespace {

using meshfix::MakeMesh;

CVertex ParamCorner(const CTrirep& mesh, std::size_t tri, int k)
{
    return mesh.GetParamPoints()[std::size_t(mesh.GetTriangles()[tri].param[k])];
}

// The unit square with a third triangle below its bottom edge, whose flags must survive.
std::unique_ptr<CTrirep> SquareWithSkirt()
{
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.5, -1, 0}}, {{0, 1, 2}, {3, 2, 1}, {0, 4, 1}});
    mesh->Triangles()[0].edgeFlags[2] = EDGE_PRIMARY | EDGE_U_DIRECTION; // (0,0)-(1,0)
    mesh->Triangles()[2].edgeFlags[1] = EDGE_PRIMARY | EDGE_U_DIRECTION;
    mesh->Triangles()[0].edgeFlags[0] = EDGE_PRIMARY;
    mesh->Triangles()[1].edgeFlags[0] = EDGE_PRIMARY;
    return mesh;
}

TEST(TripelFlip, UnitSquareDiagonalIsExchanged)
{
    auto mesh = SquareWithSkirt();
    ASSERT_TRUE(mesh->GetTriangles()[0].CanFlipEdge(0));
    mesh->Triangles()[0].FlipEdge(0);

    const CVertex first[3] = {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const CVertex second[3] = {{1, 1, 0}, {0, 0, 0}, {1, 0, 0}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(ParamCorner(*mesh, 0, k), first[k]);
        EXPECT_EQ(ParamCorner(*mesh, 1, k), second[k]);
    }
    const CTripel& t = mesh->GetTriangles()[0];
    const CTripel& n = mesh->GetTriangles()[1];
    EXPECT_GT(t.ParamArea(), 0.0);
    EXPECT_GT(n.ParamArea(), 0.0);
    EXPECT_EQ(t.point[1], 3); // the 3D corners follow
    // The new diagonal: no flags, each side pointing at the other.
    EXPECT_EQ(t.neighbour[2], 1);
    EXPECT_EQ(t.edgeFlags[2], EDGE_NONE);
    EXPECT_EQ(n.neighbour[2], 0);
    EXPECT_EQ(n.edgeFlags[2], EDGE_NONE);
    // The bottom edge moved to the other triangle with its flags and its outer neighbour,
    // whose back link now names that triangle.
    EXPECT_EQ(n.neighbour[0], 2);
    EXPECT_EQ(n.edgeFlags[0], EDGE_PRIMARY | EDGE_U_DIRECTION);
    EXPECT_EQ(mesh->GetTriangles()[2].neighbour[1], 1);
}

TEST(TripelFlip, Refusals)
{
    struct Case {
        const char* why;
        std::uint16_t flags;
        CVertex fourth;
        bool unlink;
    };
    const Case cases[] = {
        {"face boundary", EDGE_PARFACE, {1, 1, 0}, false},
        {"patch border", EDGE_PATCHRAND, {1, 1, 0}, false},
        {"quadrilateral not convex", EDGE_NONE, {2, -0.5, 0}, false},
        {"neighbour does not point back", EDGE_NONE, {1, 1, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto mesh = meshfix::UnitSquare(c.fourth);
        mesh->Triangles()[0].edgeFlags[0] = c.flags;
        if (c.unlink)
            mesh->Triangles()[1].neighbour[0] = -1;
        EXPECT_FALSE(mesh->GetTriangles()[0].CanFlipEdge(0));
    }
    auto single = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    EXPECT_FALSE(single->GetTriangles()[0].CanFlipEdge(0));
    EXPECT_FALSE(single->GetTriangles()[0].FlipKeepsAngle(0));
}

TEST(TripelFlip, DelaunayFlipOnlyWhereAllowed)
{
    // (0.8, 0.8) lies inside the circle through the first triangle's corners.
    auto inside = meshfix::UnitSquare(CVertex(0.8, 0.8, 0));
    EXPECT_TRUE(inside->Triangles()[0].TestEdgeSwap(0));
    EXPECT_TRUE(inside->Triangles()[0].FlipIfNotDelaunay(0));
    EXPECT_EQ(ParamCorner(*inside, 0, 1), CVertex(0.8, 0.8, 0));

    // (1, 1) lies on that circle: nothing to gain.
    auto onCircle = meshfix::UnitSquare();
    EXPECT_FALSE(onCircle->Triangles()[0].TestEdgeSwap(0));
    EXPECT_FALSE(onCircle->Triangles()[0].FlipIfNotDelaunay(0));

    auto fixed = meshfix::UnitSquare(CVertex(0.8, 0.8, 0));
    fixed->Triangles()[0].edgeFlags[0] = EDGE_DOMAIN;
    EXPECT_FALSE(fixed->Triangles()[0].FlipIfNotDelaunay(0));

    auto primary = meshfix::UnitSquare(CVertex(0.8, 0.8, 0));
    for (std::uint16_t& f : primary->Triangles()[0].edgeFlags)
        f = EDGE_PRIMARY;
    EXPECT_FALSE(primary->Triangles()[0].FlipIfNotDelaunay(0));
    EXPECT_EQ(ParamCorner(*primary, 0, 1), CVertex(1, 0, 0));
}

TEST(TripelFlip, FlipKeepsAngleComparesTheFoldBeforeAndAfter)
{
    // The far corner raised: the fold along (1,0)-(0,1) is about 54.7 degrees, along
    // (0,0)-(1,1) 60 degrees. Flipping towards the larger fold is refused, back allowed.
    auto mesh = meshfix::UnitSquare(CVertex(1, 1, 1));
    EXPECT_FALSE(mesh->GetTriangles()[0].FlipKeepsAngle(0));
    mesh->Triangles()[0].FlipEdge(0);
    EXPECT_TRUE(mesh->GetTriangles()[0].FlipKeepsAngle(2));
    auto flat = meshfix::UnitSquare();
    EXPECT_TRUE(flat->GetTriangles()[0].FlipKeepsAngle(0));
}

TEST(TripelFlip, MoveVertexOntoEdgeCarriesTheEdgeFlags)
{
    auto mesh = SquareWithSkirt();
    mesh->Triangles()[0].edgeFlags[0] = EDGE_PARFACE | EDGE_INSIDE;
    mesh->Triangles()[1].edgeFlags[0] = EDGE_PARFACE | EDGE_OUTSIDE;
    mesh->Triangles()[0].MoveVertexOntoEdge(0, 0, CVertex(0.4, 0.4, 0));
    EXPECT_EQ(mesh->GetParamPoints()[0], CVertex(0.4, 0.4, 0));
    const CTripel& t = mesh->GetTriangles()[0]; // (a, (1,1), (0,1))
    const CTripel& n = mesh->GetTriangles()[1]; // ((1,1), a, (1,0))
    EXPECT_EQ(t.edgeFlags[1], EDGE_PARFACE | EDGE_INSIDE);   // a-(0,1)
    EXPECT_EQ(n.edgeFlags[0], EDGE_PARFACE | EDGE_INSIDE);   // a-(1,0)
    EXPECT_EQ(mesh->GetTriangles()[2].edgeFlags[1], EDGE_PARFACE | EDGE_OUTSIDE); // outer copy

    // Refused: no vertex, or one that is a corner of neither triangle.
    auto other = SquareWithSkirt();
    other->Triangles()[0].MoveVertexOntoEdge(0, -1, CVertex(0.4, 0.4, 0));
    other->Triangles()[0].MoveVertexOntoEdge(0, 4, CVertex(0.4, 0.4, 0));
    EXPECT_EQ(ParamCorner(*other, 0, 1), CVertex(1, 0, 0));
    EXPECT_EQ(other->GetParamPoints()[4], CVertex(0.5, -1, 0));
}

TEST(TripelFlip, UpdateNeighboursRestoresBackLinks)
{
    auto mesh = SquareWithSkirt();
    mesh->Triangles()[1].neighbour[0] = -1;
    mesh->Triangles()[2].neighbour[1] = 7;
    mesh->Triangles()[0].UpdateNeighbours();
    EXPECT_EQ(mesh->GetTriangles()[1].neighbour[0], 0);
    EXPECT_EQ(mesh->GetTriangles()[2].neighbour[1], 0);
}

} // namespace
