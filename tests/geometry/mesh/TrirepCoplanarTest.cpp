// Planar pieces of a mesh: the box marks, coplanar regions, their boundary polygons and the
// stripping of triangles on planes.
#include "MeshFixture.h"

#include "geometry/core/VertexArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>

namespace {

using meshfix::GridMesh;
using meshfix::MakeMesh;

// The closed box [0, sx] x [0, sy] x [0, sz] of twelve outward triangles, two a face, linked.
std::unique_ptr<CTrirep> Box(double sx, double sy, double sz)
{
    return MakeMesh({{0, 0, 0}, {sx, 0, 0}, {sx, sy, 0}, {0, sy, 0}, {0, 0, sz}, {sx, 0, sz}, {sx, sy, sz}, {0, sy, sz}},
                    {{0, 3, 2}, {0, 2, 1},   // z = 0
                     {4, 5, 6}, {4, 6, 7},   // z = sz
                     {0, 1, 5}, {0, 5, 4},   // y = 0
                     {3, 7, 6}, {3, 6, 2},   // y = sy
                     {0, 4, 7}, {0, 7, 3},   // x = 0
                     {1, 2, 6}, {1, 6, 5}}); // x = sx
}

// Two triangles 10 high on a common edge of length 10, the second folded by `degrees` about it.
std::unique_ptr<CTrirep> Fold(double degrees)
{
    const double a = degrees * std::numbers::pi / 180.0;
    return MakeMesh({{0, 0, 0}, {10, 0, 0}, {5, 10, 0}, {5, -10 * std::cos(a), 10 * std::sin(a)}}, {{0, 1, 2}, {1, 0, 3}});
}

// A strip of panels 10 long in x, each bent by one more degree than the last about its x edge:
// the kink between neighbours is always 1 degree. The panels narrow a little so that the
// largest triangle, the seed, is always the first of the strip that is left.
std::unique_ptr<CTrirep> BentStrip(int panels)
{
    std::vector<CVertex> pts;
    std::vector<std::array<int, 3>> tris;
    double y = 0, z = 0;
    for (int i = 0; i <= panels; ++i) {
        pts.emplace_back(0, y, z);
        pts.emplace_back(10, y, z);
        const double a = i * std::numbers::pi / 180.0, w = 10 - 0.1 * i;
        y += w * std::cos(a);
        z += w * std::sin(a);
        if (i < panels) {
            const int p = 2 * i;
            tris.push_back({p, p + 1, p + 3});
            tris.push_back({p, p + 3, p + 2});
        }
    }
    return MakeMesh(pts, tris);
}

bool IsCornerOfRegion(const CTrirep& mesh, const CVertex& p, std::int32_t region)
{
    for (const CTripel& t : mesh.GetTriangles())
        if (t.active && t.work[0] == region)
            for (std::int32_t c : t.point)
                if (mesh.GetPoints()[std::size_t(c)] == p)
                    return true;
    return false;
}

TEST(TrirepCoplanar, MarkTrianglesInBoxTakesTheBoundsAsInside)
{
    struct SCase {
        double x;
        std::int32_t count;
        const char* why;
    } cases[] = {
        {1.0, 1, "a corner on the upper bound is inside"},
        {1.0000001, 0, "just beyond the upper bound is outside"},
        {0.0, 1, "a corner on the lower bound is inside"},
        {-1e-7, 0, "just below the lower bound is outside"},
        {std::nan(""), 0, "a corner that is not a number is outside"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        // The triangle under test, one inactive inside the box and one active outside it.
        auto mesh = MakeMesh({{c.x, 0.5, 0.5}, {0.5, 0.5, 0.5}, {0.5, 1, 1}, {0.2, 0.2, 0.2}, {0.3, 0.2, 0.2},
                              {0.2, 0.3, 0.2}, {2, 2, 2}, {3, 2, 2}, {2, 3, 2}},
                             {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}});
        mesh->Triangles()[1].active = 0;
        EXPECT_EQ(mesh->MarkTrianglesInBox(SBox3D{0, 1, 0, 1, 0, 1}), c.count + 1);
        EXPECT_EQ(mesh->GetTriangles()[0].visited, c.count);
        EXPECT_EQ(mesh->GetTriangles()[1].visited, 1);
        EXPECT_EQ(mesh->GetTriangles()[2].visited, 0);
        EXPECT_FALSE(mesh->Has(TRIREP_VISIT_INIT));
    }
}

TEST(TrirepCoplanar, RegionsAndTheirClosedPolygons)
{
    struct SCase {
        const char* why;
        std::function<std::unique_ptr<CTrirep>()> make;
        double tolerance;
        std::int32_t regions;
        std::int64_t polygonPoints; // per region; 0: not checked
    } cases[] = {
        {"flat square: its four corners and the first again", [] { return meshfix::UnitSquare(); }, 0.01, 1, 5},
        {"cube: one square per face", [] { return Box(1, 1, 1); }, 0.01, 6, 5},
        {"fold of 1 degree: the far corner is 0.17 off", [] { return Fold(1); }, 0.2, 1, 5},
        {"fold of 1 degree, tolerance below 0.17", [] { return Fold(1); }, 0.1, 2, 4},
        {"bent strip: two panels within 0.2 of the seed plane", [] { return BentStrip(6); }, 0.2, 3, 7},
        {"bent strip: each panel alone below 0.17", [] { return BentStrip(6); }, 0.1, 6, 5},
        {"bent strip: all within a wide tolerance", [] { return BentStrip(6); }, 10.0, 1, 0},
        {"no tolerance: every triangle alone", [] { return Box(1, 1, 1); }, 0.0, 12, 4},
        {"degenerate seed: no plane, its linked neighbour joins",
         [] { return MakeMesh({{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}}, {{0, 1, 2}, {2, 1, 3}}); }, 0.01, 1, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        auto mesh = c.make();
        ASSERT_EQ(mesh->GroupCoplanarTriangles(c.tolerance), c.regions);
        EXPECT_FALSE(mesh->Has(TRIREP_VISIT_INIT));
        for (const CTripel& t : mesh->GetTriangles()) {
            EXPECT_GE(t.work[0], 1);
            EXPECT_LE(t.work[0], c.regions);
        }
        for (std::int32_t r = 1; r <= c.regions; ++r) {
            SCOPED_TRACE(r);
            const auto polygon = mesh->GetRegionBoundary(r);
            ASSERT_TRUE(polygon);
            EXPECT_FALSE(mesh->Has(TRIREP_VISIT_INIT));
            const std::vector<CVertex> pts = polygon->Points();
            if (c.polygonPoints > 0) {
                EXPECT_EQ(polygon->GetSize(), c.polygonPoints);
            }
            ASSERT_GE(pts.size(), 4u);
            EXPECT_EQ(pts.front(), pts.back());
            for (const CVertex& p : pts)
                EXPECT_TRUE(IsCornerOfRegion(*mesh, p, r));
        }
        EXPECT_FALSE(mesh->GetRegionBoundary(0));
        EXPECT_FALSE(mesh->GetRegionBoundary(c.regions + 1));
    }
}

TEST(TrirepCoplanar, CubeFacesAreSquaresOnTheirOwnPlanes)
{
    auto mesh = Box(1, 1, 1);
    ASSERT_EQ(mesh->GroupCoplanarTriangles(0.01), 6);
    for (std::int32_t r = 1; r <= 6; ++r) {
        SCOPED_TRACE(r);
        const std::vector<CVertex> pts = mesh->GetRegionBoundary(r)->Points();
        ASSERT_EQ(pts.size(), 5u);
        // One axis constant: the four distinct corners of one face.
        int flatAxes = 0;
        for (int axis = 0; axis < 3; ++axis) {
            bool flat = true;
            for (const CVertex& p : pts)
                flat = flat && p[axis] == pts[0][axis];
            flatAxes += flat ? 1 : 0;
        }
        EXPECT_EQ(flatAxes, 1);
        for (std::size_t i = 0; i < 4; ++i)
            for (std::size_t j = i + 1; j < 4; ++j)
                EXPECT_NE(pts[i], pts[j]);
    }
}

TEST(TrirepCoplanar, EqualAreasSeedInListOrder)
{
    // 32 triangles of exactly equal area. Alone (tolerance 0) each is its own region, numbered
    // in seed order, which for equal areas is the list order on every run.
    auto grid = GridMesh(4, [](int, int) { return false; });
    ASSERT_EQ(grid->GroupCoplanarTriangles(0.0), 32);
    for (const CTripel& t : grid->GetTriangles())
        EXPECT_EQ(t.work[0], t.index + 1);
    // Grouped by faces, the cube's regions follow the order of the faces in the list.
    auto cube = Box(1, 1, 1);
    ASSERT_EQ(cube->GroupCoplanarTriangles(0.01), 6);
    for (const CTripel& t : cube->GetTriangles())
        EXPECT_EQ(t.work[0], t.index / 2 + 1);
}

TEST(TrirepCoplanar, InactiveTrianglesNeitherGroupNorBound)
{
    // The unit square and, first in the list, an inactive coplanar triangle on its right whose
    // first corner value still says region 1 from an earlier labelling.
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}}, {{1, 4, 3}, {0, 1, 2}, {3, 2, 1}});
    mesh->Triangles()[0].active = 0;
    mesh->Triangles()[0].work[0] = 1;
    ASSERT_NE(mesh->GetTriangles()[0].neighbour[1], -1); // linked to the square
    ASSERT_EQ(mesh->GroupCoplanarTriangles(0.01), 1);
    EXPECT_EQ(mesh->GetTriangles()[0].work[0], 1); // not written
    EXPECT_EQ(mesh->GetTriangles()[0].visited, 1);
    const auto polygon = mesh->GetRegionBoundary(1);
    ASSERT_TRUE(polygon);
    const std::vector<CVertex> pts = polygon->Points();
    EXPECT_EQ(pts.size(), 5u);
    for (const CVertex& p : pts)
        EXPECT_NE(p, CVertex(2, 0, 0));
    EXPECT_DOUBLE_EQ(SignedAreaXY(*polygon), 1.0);

    // Only the inactive triangle holds number 7: no polygon.
    mesh->Triangles()[0].work[0] = 7;
    EXPECT_FALSE(mesh->GetRegionBoundary(7));
}

TEST(TrirepCoplanar, GridBoundaryEnclosesTheRegion)
{
    // The walk grows the boundary triangle by triangle in one pass. Edges where it meets
    // itself (around the list's start, where runs are not searched) stay in the list: the
    // polygon then goes out and back along interior edges, and a hole is reached over such a
    // bridge and run round clockwise. Either way the signed area is that of the region.
    struct SCase {
        const char* why;
        std::function<bool(int, int)> skip;
        double area;
        std::vector<CVertex> notch; // points of the outer polygon besides the border
    } cases[] = {
        {"4 x 4 cells", [](int, int) { return false; }, 16.0, {}},
        {"one border cell missing", [](int i, int j) { return i == 2 && j == 0; }, 15.0, {{2, 1, 0}, {3, 1, 0}}},
        {"2 x 2 hole", [](int i, int j) { return (i == 1 || i == 2) && (j == 1 || j == 2); }, 12.0,
         {{1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        auto mesh = GridMesh(4, c.skip);
        ASSERT_EQ(mesh->GroupCoplanarTriangles(0.01), 1);
        const auto polygon = mesh->GetRegionBoundary(1);
        ASSERT_TRUE(polygon);
        const std::vector<CVertex> pts = polygon->Points();
        EXPECT_EQ(pts.front(), pts.back());
        EXPECT_DOUBLE_EQ(SignedAreaXY(*polygon), c.area);
        const auto has = [&pts](const CVertex& p) { return std::find(pts.begin(), pts.end(), p) != pts.end(); };
        for (int i = 0; i <= 4; ++i)
            for (int j = 0; j <= 4; ++j)
                if (i == 0 || i == 4 || j == 0 || j == 4) {
                    EXPECT_TRUE(has(CVertex(i, j, 0))) << i << " " << j;
                }
        for (const CVertex& p : c.notch)
            EXPECT_TRUE(has(p)) << p.x << " " << p.y;
    }
}

TEST(TrirepCoplanar, RandomFlatGridsAreBoundedByTheirRegionArea)
{
    std::mt19937 rng(20261214);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const int n = 2 + int(rng() % 8);
        std::vector<int> skip(std::size_t(n * n));
        for (int& s : skip)
            s = rng() % 4 == 0;
        auto mesh = GridMesh(n, [&](int i, int j) { return skip[std::size_t(j * n + i)] != 0; });
        // Cells joined only at a corner are not linked: separate regions.
        const std::int32_t regions = mesh->GroupCoplanarTriangles(0.01);
        for (std::int32_t r = 1; r <= regions; ++r) {
            double area = 0;
            for (const CTripel& t : mesh->GetTriangles())
                if (t.work[0] == r)
                    area += t.SpaceArea();
            const auto polygon = mesh->GetRegionBoundary(r);
            ASSERT_TRUE(polygon);
            EXPECT_NEAR(SignedAreaXY(*polygon), area, 1e-9) << "region " << r;
        }
    }
}

TEST(TrirepCoplanar, RemoveTrianglesOnPlanesStripsSymmetryAndEndFaces)
{
    auto mesh = Box(100, 10, 10);
    // An inactive triangle away from every plane goes with the first pass.
    const std::int32_t far[3] = {mesh->AddPoint({50, 5, 5}), mesh->AddPoint({51, 5, 5}), mesh->AddPoint({50, 6, 5})};
    CTripel inactive;
    std::copy(std::begin(far), std::end(far), inactive.point);
    mesh->AddTriangle(inactive);
    const SBox3D before = mesh->GetBoundingBox();

    mesh->RemoveTrianglesOnPlanes();

    ASSERT_EQ(mesh->GetElementCount(), 4);
    for (const CTripel& t : mesh->GetTriangles()) {
        bool onY = true, onZ = true;
        for (std::int32_t c : t.point) {
            onY = onY && mesh->GetPoints()[std::size_t(c)].y == 10;
            onZ = onZ && mesh->GetPoints()[std::size_t(c)].z == 10;
        }
        EXPECT_TRUE(onY || onZ);
    }
    // The kept faces y = 10 and z = 10 use six of the eight corners; the rest are gone.
    EXPECT_EQ(mesh->GetPoints().size(), 6u);
    EXPECT_FALSE(mesh->Has(TRIREP_VISIT_INIT));
    // The remembered box is still that of the whole mesh.
    const SBox3D after = mesh->GetBoundingBox();
    EXPECT_EQ(after.xmin, before.xmin);
    EXPECT_EQ(after.xmax, 100.0);
    EXPECT_EQ(after.ymin, 0.0);
    EXPECT_EQ(after.zmin, 0.0);
}

TEST(TrirepCoplanar, TrianglesReachingOutOfTheSlabStay)
{
    // Corners on z = 0.1 lie in the slab (bounds included); a corner at 0.11 keeps the triangle.
    auto mesh = MakeMesh({{0, 5, 0.1}, {1, 5, 0}, {0, 6, 0.05}, {0, 5, 0.11}, {1, 5, 0.0}, {0, 6, 0.1}},
                         {{0, 1, 2}, {3, 4, 5}});
    // End planes far away: give the mesh a wider remembered box.
    mesh->SetBox(SBox3D{-10, 10, -10, 10, -10, 10});
    mesh->Note(ETrirepEvent::BoxComputed);
    mesh->RemoveTrianglesOnPlanes();
    ASSERT_EQ(mesh->GetElementCount(), 1);
    EXPECT_EQ(mesh->GetPoints()[std::size_t(mesh->GetTriangles()[0].point[0])], CVertex(0, 5, 0.11));
}

// Arbitrary lists: random links (missing, out of range, to themselves, not pointing back),
// corners -1 or past the points, random active flags, stale region numbers, odd tolerances.
TEST(TrirepCoplanar, MalformedMeshesEndWithoutHarm)
{
    std::mt19937 rng(31);
    const double tolerances[] = {0.0, -1.0, 0.05, 1.0, 1e9, std::nan("")};
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        auto mesh = std::make_unique<CTrirep>();
        const int points = 6 + int(rng() % 6);
        std::uniform_int_distribution<int> coord(0, 3);
        for (int i = 0; i < points; ++i)
            mesh->AddPoint(CVertex(coord(rng) * 0.1, coord(rng) * 0.1, coord(rng) * 0.05));
        if (round % 7 == 0)
            mesh->Points()[0] = CVertex(std::nan(""), 0, 0);
        const int count = 1 + int(rng() % 24);
        std::uniform_int_distribution<int> corner(-1, points);
        std::uniform_int_distribution<int> link(-2, count + 1);
        for (int i = 0; i < count; ++i) {
            CTripel t;
            t.active = std::uint8_t(rng() % 4 != 0);
            t.work[0] = int(rng() % 4);
            for (int k = 0; k < 3; ++k)
                t.point[k] = rng() % 8 == 0 ? corner(rng) : int(rng() % points);
            mesh->AddTriangle(t);
        }
        if (round % 2 == 0)
            mesh->LinkTriangleNeighbours();
        // Then break some links, or all at random.
        for (CTripel& t : mesh->Triangles())
            for (std::int32_t& nb : t.neighbour)
                if (round % 2 == 1 || rng() % 5 == 0)
                    nb = link(rng);

        const std::int32_t regions = mesh->GroupCoplanarTriangles(tolerances[round % 6]);
        EXPECT_GE(regions, 0);
        EXPECT_LE(regions, count);
        for (std::int32_t r = -1; r <= regions + 1; ++r) {
            const auto polygon = mesh->GetRegionBoundary(r);
            if (polygon) {
                EXPECT_LE(polygon->GetSize(), 3 * count + 4);
            }
        }
        EXPECT_FALSE(mesh->Has(TRIREP_VISIT_INIT));
        const std::int32_t before = mesh->GetElementCount();
        mesh->RemoveTrianglesOnPlanes();
        EXPECT_LE(mesh->GetElementCount(), before);
        EXPECT_FALSE(mesh->Has(TRIREP_VISIT_INIT));
    }
}

} // namespace
