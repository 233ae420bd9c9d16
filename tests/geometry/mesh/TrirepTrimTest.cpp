// Cutting a mesh along parameter loops: point location, insertion with border snapping,
// loop edges and their sides, channels through fixed edges, and what the trimmed mesh keeps.
#include "MeshFixture.h"

#include "geometry/core/VertexArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace {

// A structured mesh over [0, nx] x [0, ny] with unit cells, each cell split like the surface
// tessellation does ((p1, q0, p0), (q1, q0, p1)). Grid lines at multiples of `patch` are patch
// borders, the outer ones the domain border; every edge is a grid edge (EDGE_PRIMARY).
std::unique_ptr<CTrirep> TrimGrid(int nx, int ny, int patch = 1)
{
    std::vector<CVertex> pts;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            pts.emplace_back(i, j, 0);
    std::vector<std::array<int, 3>> tris;
    const auto at = [nx](int i, int j) { return j * (nx + 1) + i; };
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            tris.push_back({at(i + 1, j), at(i, j + 1), at(i, j)});
            tris.push_back({at(i + 1, j + 1), at(i, j + 1), at(i + 1, j)});
        }
    auto mesh = meshfix::MakeMesh(pts, tris);
    for (CTripel& t : mesh->Triangles())
        for (int k = 0; k < 3; ++k) {
            const CVertex& a = pts[std::size_t(t.param[(k + 1) % 3])];
            const CVertex& b = pts[std::size_t(t.param[(k + 2) % 3])];
            std::uint16_t f = EDGE_PRIMARY;
            const auto onLine = [patch](double c, int n) { return std::fmod(c, patch) == 0.0 || c == n; };
            if (a.x == b.x) {
                f |= EDGE_V_DIRECTION;
                if (onLine(a.x, nx))
                    f |= EDGE_PATCHRAND;
                if (a.x == 0 || a.x == nx)
                    f |= EDGE_DOMAIN;
            }
            if (a.y == b.y) {
                f |= EDGE_U_DIRECTION;
                if (onLine(a.y, ny))
                    f |= EDGE_PATCHRAND;
                if (a.y == 0 || a.y == ny)
                    f |= EDGE_DOMAIN;
            }
            t.edgeFlags[k] = f;
        }
    return mesh;
}

CVertexArray Loop(std::initializer_list<CVertex> pts)
{
    CVertexArray loop;
    for (const CVertex& p : pts)
        loop.Add(p);
    return loop;
}

// Every triangle counterclockwise, every link pointing back across the same two corners.
void ExpectConsistent(const CTrirep& mesh)
{
    const auto tris = mesh.GetTriangles();
    for (const CTripel& t : tris) {
        SCOPED_TRACE(testing::Message() << "triangle " << t.index);
        EXPECT_EQ(t.index, &t - tris.data());
        EXPECT_GT(t.ParamArea(), 0.0);
        for (int k = 0; k < 3; ++k) {
            int back;
            if (t.neighbour[k] < 0)
                continue;
            const CTripel* n = t.LinkedNeighbour(k, back);
            ASSERT_NE(n, nullptr) << "edge " << k;
            EXPECT_EQ(n->param[(back + 1) % 3], t.param[(k + 2) % 3]);
            EXPECT_EQ(n->param[(back + 2) % 3], t.param[(k + 1) % 3]);
        }
    }
}

// Parameter area of the region reached from triangle `seed` without crossing a trim edge.
double RegionArea(const CTrirep& mesh, std::int32_t seed)
{
    std::set<std::int32_t> seen{seed};
    std::vector<std::int32_t> stack{seed};
    double area = 0.0;
    while (!stack.empty()) {
        const CTripel& t = mesh.GetTriangles()[std::size_t(stack.back())];
        stack.pop_back();
        area += t.ParamArea();
        for (int k = 0; k < 3; ++k)
            if (t.neighbour[k] >= 0 && !(t.edgeFlags[k] & EDGE_PARFACE) && seen.insert(t.neighbour[k]).second)
                stack.push_back(t.neighbour[k]);
    }
    return area;
}

struct STrimSummary {
    int left = 0, right = 0;     // trim-edge copies marked inside / outside
    double length = 0.0;         // of the inside copies
    std::int32_t insideSeed = -1, outsideSeed = -1;
};

// Checks that both copies of every trim edge carry opposite sides and sums them up.
STrimSummary Summarise(const CTrirep& mesh)
{
    STrimSummary s;
    const auto params = mesh.GetParamPoints();
    for (const CTripel& t : mesh.GetTriangles())
        for (int k = 0; k < 3; ++k) {
            const std::uint16_t f = t.edgeFlags[k];
            if (!(f & EDGE_PARFACE))
                continue;
            const bool inside = (f & EDGE_INSIDE) != 0;
            EXPECT_NE(inside, (f & EDGE_OUTSIDE) != 0) << "triangle " << t.index << " edge " << k;
            int back;
            if (const CTripel* n = t.LinkedNeighbour(k, back)) {
                EXPECT_TRUE(n->edgeFlags[back] & EDGE_PARFACE);
                EXPECT_EQ((n->edgeFlags[back] & EDGE_INSIDE) != 0, !inside);
            }
            if (inside) {
                ++s.left;
                s.length += params[std::size_t(t.param[(k + 1) % 3])].DistanceTo(params[std::size_t(t.param[(k + 2) % 3])]);
                s.insideSeed = t.index;
            } else {
                ++s.right;
                s.outsideSeed = t.index;
            }
        }
    return s;
}

double Perimeter(const CVertexArray& loop)
{
    double l = 0.0;
    for (std::int64_t i = 0; i + 1 < loop.GetSize(); ++i)
        l += loop.GetAt(i).DistanceTo(loop.GetAt(i + 1));
    return l;
}

std::int32_t FindParam(const CTrirep& mesh, const CVertex& p)
{
    const auto params = mesh.GetParamPoints();
    for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i].SquaredDistanceTo(p) < 1e-24)
            return std::int32_t(i);
    return -1;
}

TEST(TrirepLocate, VertexEdgeInsideOutside)
{
    auto mesh = TrimGrid(2, 2);
    struct Case {
        const char* why;
        CVertex p;
        bool vertex, edge, inside;
    };
    const Case cases[] = {
        {"a grid point", {1, 1, 0}, true, false, true},
        {"within 1e-8 squared of a grid point", {1 + 9e-5, 1, 0}, true, false, true},
        {"within 2e-8 squared of an edge", {1.5, 1 + 1.4e-4, 0}, false, true, true},
        {"beyond 2e-8 squared of the edge", {1.5, 1 + 1.5e-4, 0}, false, false, true},
        {"inside a triangle", {0.3, 0.6, 0}, false, false, true},
        {"just outside a border edge, projecting onto it", {2 + 1e-5, 0.5, 0}, false, true, true},
        {"outside the mesh", {3, 3, 0}, false, false, false},
        {"outside beyond a corner", {2.1, -0.1, 0}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (const std::int32_t start : {-1, 0, 7}) {
            const CTrirep::SPointLocation at = mesh->LocatePoint(c.p, start);
            EXPECT_EQ(at.vertex >= 0, c.vertex);
            EXPECT_EQ(at.edge >= 0 && !c.vertex, c.edge);
            EXPECT_EQ(at.triangle >= 0, c.inside);
            if (at.vertex >= 0) {
                EXPECT_LT(mesh->GetParamPoints()[std::size_t(at.vertex)].SquaredDistanceTo(c.p), 1e-8);
                EXPECT_TRUE(mesh->GetTriangles()[std::size_t(at.triangle)].param[(at.edge + 2) % 3] == at.vertex);
            }
        }
    }
}

TEST(TrirepInsertPoint, ReusesSnapsAndSplits)
{
    auto mesh = TrimGrid(2, 2);
    const std::size_t triangles = mesh->GetTriangles().size(), points = mesh->GetParamPoints().size();

    // A point that coincides with a grid point reuses it: nothing splits.
    EXPECT_EQ(mesh->InsertPoint({1, 1 + 5e-5, 0}, 0), 4);
    EXPECT_EQ(mesh->GetTriangles().size(), triangles);
    EXPECT_EQ(mesh->InsertPoint({5, 5, 0}, 0), -1);
    EXPECT_EQ(mesh->GetParamPoints().size(), points);

    // Near a patch border: snapped exactly onto the knot line, splitting both triangles there.
    const std::int32_t snapped = mesh->InsertPoint({1 + 1e-4, 0.25, 0}, 0);
    ASSERT_EQ(snapped, std::int32_t(points));
    EXPECT_EQ(mesh->GetParamPoints()[std::size_t(snapped)], CVertex(1, 0.25, 0));
    EXPECT_EQ(mesh->GetTriangles().size(), triangles + 2);
    int halves = 0;
    for (const CTripel& t : mesh->GetTriangles())
        for (int k = 0; k < 3; ++k)
            if (t.param[(k + 1) % 3] == snapped || t.param[(k + 2) % 3] == snapped) {
                const bool onBorder = mesh->GetParamPoints()[std::size_t(t.param[(k + 1) % 3])].x == 1.0 &&
                                      mesh->GetParamPoints()[std::size_t(t.param[(k + 2) % 3])].x == 1.0;
                EXPECT_EQ((t.edgeFlags[k] & EDGE_PATCHRAND) != 0, onBorder);
                halves += onBorder ? 1 : 0;
            }
    EXPECT_EQ(halves, 4); // two halves, each held by two triangles

    // Near the domain border from outside: onto the border, splitting the one triangle there.
    const std::int32_t border = mesh->InsertPoint({0.5, -1e-4, 0}, 0);
    EXPECT_EQ(mesh->GetParamPoints()[std::size_t(border)], CVertex(0.5, 0, 0));
    EXPECT_EQ(mesh->GetTriangles().size(), triangles + 3);

    // Inside a triangle: three triangles share the new point.
    mesh->Note(ETrirepEvent::Evaluated);
    const std::int32_t inner = mesh->InsertPoint({0.2, 0.3, 0}, 0);
    EXPECT_EQ(mesh->GetTriangles().size(), triangles + 5);
    EXPECT_EQ(mesh->GetParamPoints()[std::size_t(inner)], CVertex(0.2, 0.3, 0));
    EXPECT_FALSE(mesh->Has(TRIREP_EVALUATED));
    ExpectConsistent(*mesh);
}

TEST(TrirepTrimByLoop, MarksBothSidesAndClosesTheRegion)
{
    struct Case {
        const char* why;
        int cells, patch;
        CVertexArray loop;
        bool reversed;
    };
    const Case cases[] = {
        {"counterclockwise, every cell a patch", 4, 1,
         Loop({{0.5, 0.5, 0}, {3.5, 0.7, 0}, {3.3, 3.4, 0}, {0.6, 3.2, 0}, {0.5, 0.5, 0}}), false},
        {"clockwise: the enclosed side is outside", 4, 1,
         Loop({{0.5, 0.5, 0}, {0.6, 3.2, 0}, {3.3, 3.4, 0}, {3.5, 0.7, 0}, {0.5, 0.5, 0}}), true},
        {"long segments across one big patch (channels)", 6, 6,
         Loop({{0.3, 0.2, 0}, {5.7, 1.1, 0}, {4.9, 5.6, 0}, {0.8, 4.3, 0}, {0.3, 0.2, 0}}), false},
        {"through grid points and along grid lines", 4, 2,
         Loop({{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {2, 3.5, 0}, {1, 3, 0}, {1, 1, 0}}), false},
        {"touching the domain border", 4, 2,
         Loop({{0, 2, 0}, {3, 0.5, 0}, {3.5, 3.5, 0}, {0, 2, 0}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto mesh = TrimGrid(c.cells, c.cells, c.patch);
        mesh->Note(ETrirepEvent::RegionsClassified);
        const std::size_t points = mesh->GetParamPoints().size();
        mesh->TrimByLoop(c.loop);
        EXPECT_FALSE(mesh->Has(TRIREP_REGIONS_CLASSIFIED));
        ExpectConsistent(*mesh);

        // Each loop point is a mesh point; the closing point is no extra one.
        for (std::int64_t i = 0; i < c.loop.GetSize(); ++i)
            EXPECT_GE(FindParam(*mesh, c.loop.GetAt(i)), 0) << "loop point " << i;
        EXPECT_GE(mesh->GetParamPoints().size(), points);

        const STrimSummary s = Summarise(*mesh);
        const double area = std::abs(SignedAreaXY(c.loop));
        EXPECT_NEAR(s.length, Perimeter(c.loop), 1e-9);
        ASSERT_GE(s.insideSeed, 0);
        ASSERT_GE(s.outsideSeed, 0);
        const double total = double(c.cells) * c.cells;
        const double enclosed = c.reversed ? total - area : area;
        EXPECT_NEAR(RegionArea(*mesh, s.insideSeed), enclosed, 1e-9);
        EXPECT_NEAR(RegionArea(*mesh, s.outsideSeed), total - enclosed, 1e-9);
        // The region is cut free: all trim edges lie on the loop, as many inside as outside
        // copies away from the domain border.
        EXPECT_GE(s.left, int(c.loop.GetSize()) - 1);
    }
}

TEST(TrirepTrimByLoop, StarLoopsCutExactRegions)
{
    // Star-shaped loops (simple polygons) of many points on a grid with patch borders every
    // two or three cells: long channels, crossings of knot lines and of grid points.
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    for (int round = 0; round < 48; ++round) {
        SCOPED_TRACE(round);
        auto mesh = TrimGrid(8, 8, 2 + round % 2);
        // Every other round on a lattice of quarter cells: points on grid points and knot
        // lines, segments along grid lines.
        const bool lattice = round % 4 >= 2;
        const int n = lattice ? 5 + round % 4 : 6 + round % 20;
        CVertexArray loop;
        for (int i = 0; i < n; ++i) {
            const double angle = 2 * M_PI * (i + (lattice ? 0.5 : 0.8 * next())) / n;
            const double radius = lattice ? 2.5 + 1.5 * next() : 0.4 + 3.4 * next();
            double x = 4 + radius * std::cos(angle), y = 4 + radius * std::sin(angle);
            if (lattice) {
                x = std::round(4 * x) / 4;
                y = std::round(4 * y) / 4;
            }
            loop.Add({x, y, 0});
        }
        loop.Add(loop.GetAt(0));
        mesh->TrimByLoop(loop);
        ExpectConsistent(*mesh);
        const STrimSummary s = Summarise(*mesh);
        EXPECT_NEAR(s.length, Perimeter(loop), 1e-9);
        ASSERT_GE(s.insideSeed, 0);
        EXPECT_NEAR(RegionArea(*mesh, s.insideSeed), SignedAreaXY(loop), 1e-9);
        EXPECT_NEAR(RegionArea(*mesh, s.outsideSeed), 64 - SignedAreaXY(loop), 1e-9);
    }
}

TEST(TrirepTrimByLoop, LoopPointsOnTheGridAddNoPoint)
{
    auto mesh = TrimGrid(3, 3);
    const std::size_t points = mesh->GetParamPoints().size(), triangles = mesh->GetTriangles().size();
    mesh->TrimByLoop(Loop({{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2 + 1e-7, 0}, {1, 1, 0}}));
    EXPECT_EQ(mesh->GetParamPoints().size(), points);
    EXPECT_EQ(mesh->GetTriangles().size(), triangles);
    const STrimSummary s = Summarise(*mesh);
    EXPECT_EQ(s.left, 4);
    EXPECT_EQ(s.right, 4);
    // The edges keep their grid bits next to the trim bits.
    for (const CTripel& t : mesh->GetTriangles())
        for (const std::uint16_t f : t.edgeFlags) {
            if (f & EDGE_PARFACE) {
                EXPECT_EQ(f & (EDGE_PATCHRAND | EDGE_PRIMARY), EDGE_PATCHRAND);
            }
        }
}

TEST(TrirepTrimByLoop, SecondLoopCrossingATrimEdgeSplitsIt)
{
    auto mesh = TrimGrid(4, 4, 4);
    const CVertexArray first = Loop({{0.5, 0.5, 0}, {2.5, 0.6, 0}, {2.4, 2.5, 0}, {0.6, 2.4, 0}, {0.5, 0.5, 0}});
    const CVertexArray second = Loop({{1.5, 1.4, 0}, {3.5, 1.5, 0}, {3.4, 3.5, 0}, {1.6, 3.3, 0}, {1.5, 1.4, 0}});
    mesh->TrimByLoop(first);
    mesh->TrimByLoop(second);
    ExpectConsistent(*mesh);
    // Trim edges are not flipped away: the second loop gets points where it crosses the first,
    // and both loops are whole chains of trim edges.
    const STrimSummary s = Summarise(*mesh);
    EXPECT_NEAR(s.length, Perimeter(first) + Perimeter(second), 1e-9);
    // (2.5, 0.6)-(2.4, 2.5) meets (1.5, 1.4)-(3.5, 1.5) near u = 2.45.
    int onBoth = 0;
    const auto params = mesh->GetParamPoints();
    for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i].x > 2.4 && params[i].x < 2.5 && params[i].y > 1.4 && params[i].y < 1.5)
            ++onBoth;
    EXPECT_EQ(onBoth, 1);
}

TEST(TrirepTrimByLoop, InsertsLoopPointsCoarseToFine)
{
    // Seven points (the last closing the loop): levels of 2^(k-1) - 1 + j 2^k, coarsest first,
    // give the order 3, 1, 5, 0, 2, 4, 6; the closing point reuses the first.
    auto mesh = TrimGrid(4, 4, 4);
    const std::size_t base = mesh->GetParamPoints().size();
    const CVertexArray loop = Loop({{0.5, 0.5, 0}, {2.1, 0.4, 0}, {3.6, 0.6, 0}, {3.5, 3.3, 0}, {2.2, 3.6, 0},
                                    {0.4, 3.4, 0}, {0.5, 0.5, 0}});
    mesh->TrimByLoop(loop);
    const int order[] = {3, 1, 5, 0, 2, 4};
    for (std::size_t j = 0; j < 6; ++j)
        EXPECT_EQ(mesh->GetParamPoints()[base + j], loop.GetAt(order[j])) << j;
    EXPECT_EQ(mesh->GetParamPoints().size(), base + 6);
}

TEST(TrirepTrimByLoop, PointOutsideTheMeshDropsOut)
{
    auto mesh = TrimGrid(4, 4, 2);
    mesh->TrimByLoop(Loop({{0.5, 0.5, 0}, {3.5, 0.5, 0}, {5, 2, 0}, {3.5, 3.5, 0}, {0.5, 3.5, 0}, {0.5, 0.5, 0}}));
    ExpectConsistent(*mesh);
    // The points before and after the dropped one are joined directly.
    const CVertexArray joined = Loop({{0.5, 0.5, 0}, {3.5, 0.5, 0}, {3.5, 3.5, 0}, {0.5, 3.5, 0}, {0.5, 0.5, 0}});
    const STrimSummary s = Summarise(*mesh);
    EXPECT_NEAR(s.length, Perimeter(joined), 1e-9);
    EXPECT_NEAR(RegionArea(*mesh, s.insideSeed), SignedAreaXY(joined), 1e-9);
    EXPECT_LT(FindParam(*mesh, {5, 2, 0}), 0);
}

TEST(TrirepTrimByLoop, CrossingAPatchBorderSplitsBothTriangles)
{
    auto mesh = TrimGrid(2, 1);
    // One segment from the left patch into the right one, crossing the knot line u = 1.
    mesh->TrimByLoop(Loop({{0.2, 0.3, 0}, {1.7, 0.6, 0}, {0.4, 0.8, 0}, {0.2, 0.3, 0}}));
    ExpectConsistent(*mesh);
    for (const double y : {0.46, 0.6 + 0.2 * 0.7 / 1.3}) {
        SCOPED_TRACE(y);
        const std::int32_t x = FindParam(*mesh, {1, y, 0});
        ASSERT_GE(x, 0);
        int border = 0;
        for (const CTripel& t : mesh->GetTriangles())
            for (int k = 0; k < 3; ++k) {
                const std::int32_t e0 = t.param[(k + 1) % 3], e1 = t.param[(k + 2) % 3];
                if ((e0 == x || e1 == x) && (t.edgeFlags[k] & EDGE_PATCHRAND))
                    ++border;
            }
        EXPECT_EQ(border, 4); // both halves of the border edge, seen from both sides
    }
}

// TrimGrid(3, 1) with the upper triangle of the middle cell turned clockwise (links kept by edge).
std::unique_ptr<CTrirep> TrimGridWithFlippedTriangle()
{
    auto mesh = TrimGrid(3, 1, 3);
    CTripel& t = mesh->Triangles()[3];
    std::swap(t.param[1], t.param[2]);
    std::swap(t.point[1], t.point[2]);
    std::swap(t.neighbour[1], t.neighbour[2]);
    std::swap(t.edgeFlags[1], t.edgeFlags[2]);
    return mesh;
}

int CountTrimEdges(const CTrirep& mesh)
{
    int n = 0;
    for (const CTripel& t : mesh.GetTriangles())
        for (const std::uint16_t f : t.edgeFlags)
            n += (f & EDGE_PARFACE) ? 1 : 0;
    return n;
}

TEST(TrirepInsertConstraint, NoCrossedEdgeLeavesTheSegmentUnmarked)
{
    auto mesh = TrimGridWithFlippedTriangle();
    const std::int32_t a = mesh->InsertPoint({0.5, 0.25, 0}, 0);
    const std::int32_t b = mesh->InsertPoint({2.5, 0.25, 0}, 5);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const std::size_t triangles = mesh->GetTriangles().size();
    EXPECT_EQ(mesh->InsertConstraint(a, b, 0), -1);
    EXPECT_EQ(mesh->GetTriangles().size(), triangles);
    EXPECT_EQ(CountTrimEdges(*mesh), 0);

    // Trimming across the malformed triangle ends, with what it could reach.
    auto trimmed = TrimGridWithFlippedTriangle();
    const CVertexArray loop = Loop({{0.5, 0.25, 0}, {2.5, 0.25, 0}, {2.5, 0.75, 0}, {0.5, 0.75, 0}, {0.5, 0.25, 0}});
    trimmed->TrimByLoop(loop);
    EXPECT_LE(trimmed->GetTriangles().size(), 6 + 2 * std::size_t(loop.GetSize()));
}

TEST(TrirepForceEdge, SideWithoutPositiveEarChangesNothing)
{
    auto mesh = TrimGrid(2, 1, 2);
    const std::int32_t a = mesh->AddParamPoint({0.0, 0.0, 0});
    const std::int32_t x = mesh->AddParamPoint({0.5, 0.0, 0});
    const std::int32_t b = mesh->AddParamPoint({1.0, 0.0, 0});
    std::vector<std::int32_t> records{0};
    const CTripel before = mesh->GetTriangles()[0];
    EXPECT_EQ(mesh->TriangulateSide({{a, -1, 0}, {x, -1, 0}, {b, -1, 0}}, records), -1);
    EXPECT_EQ(records.size(), 1u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(mesh->GetTriangles()[0].param[k], before.param[k]);

    // A real ear takes the last free record and gets the polygon edges' flags and neighbours.
    const std::int32_t top = mesh->AddParamPoint({0.5, -1.0, 0});
    records = {0, 1};
    EXPECT_EQ(mesh->TriangulateSide({{a, -1, 0}, {top, -1, EDGE_DOMAIN}, {b, 3, EDGE_PATCHRAND}}, records), 1);
    const CTripel& t = mesh->GetTriangles()[1];
    EXPECT_EQ(t.param[0], a);
    EXPECT_EQ(t.param[1], top);
    EXPECT_EQ(t.param[2], b);
    EXPECT_EQ(t.edgeFlags[2], EDGE_DOMAIN);
    EXPECT_EQ(t.edgeFlags[0], EDGE_PATCHRAND);
    EXPECT_EQ(t.neighbour[0], 3);
    EXPECT_EQ(t.edgeFlags[1], EDGE_NONE);
    EXPECT_EQ(records.size(), 1u);
}

TEST(TrirepSwapPass, ParamPassReachesDelaunayAndSkipsGridTriangles)
{
    // A strip of six unit cells split by its long diagonal into two fans of slivers; points
    // 0..6 run along the bottom, 7..13 along the top.
    std::vector<CVertex> pts;
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i <= 6; ++i)
            pts.emplace_back(i, row, 0);
    std::vector<std::array<int, 3>> tris;
    for (int i = 0; i < 6; ++i) {
        tris.push_back({0, 8 + i, 7 + i});
        tris.push_back({13, i, i + 1});
    }
    auto mesh = meshfix::MakeMesh(pts, tris);
    mesh->SwapPassParam();
    ExpectConsistent(*mesh);
    const auto params = mesh->GetParamPoints();
    int longest = 0;
    for (const CTripel& t : mesh->GetTriangles())
        for (int k = 0; k < 3; ++k) {
            const CVertex& s = params[std::size_t(t.param[(k + 1) % 3])];
            const CVertex& f = params[std::size_t(t.param[(k + 2) % 3])];
            longest = std::max(longest, int(std::lround(s.DistanceTo(f) * 100)));
        }
    EXPECT_LE(longest, 142); // only cell sides and cell diagonals are left

    // The same fan with every edge a grid edge stays as it is.
    auto grid = meshfix::MakeMesh(pts, tris);
    for (CTripel& t : grid->Triangles())
        for (std::uint16_t& f : t.edgeFlags)
            f = EDGE_PRIMARY;
    grid->SwapPassParam();
    for (std::size_t i = 0; i < tris.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(grid->GetTriangles()[i].param[k], tris[i][std::size_t(k)]);
}

TEST(TrirepSwapPass, SpacePassFlipsOnlyWhatItMay)
{
    // Two flat triangles on a long shared edge: the far corner lies inside the circumcircle.
    struct Case {
        const char* why;
        std::uint16_t sharedFlags;
        bool active, allPrimary, flips;
    };
    const Case cases[] = {
        {"free edge", EDGE_NONE, true, false, true},
        {"patch border", EDGE_PATCHRAND, true, false, false},
        {"trim edge", EDGE_PARFACE, true, false, false},
        {"inactive triangles", EDGE_NONE, false, false, false},
        {"grid triangles", EDGE_PRIMARY, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto mesh = meshfix::MakeMesh({{0, -1, 0}, {3, 0, 0}, {-3, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {3, 2, 1}});
        for (CTripel& t : mesh->Triangles()) {
            t.active = c.active ? 1 : 0;
            t.edgeFlags[0] = c.sharedFlags;
            if (c.allPrimary)
                t.edgeFlags[1] = t.edgeFlags[2] = EDGE_PRIMARY;
        }
        mesh->SwapPass3D();
        const CTripel& t = mesh->GetTriangles()[0];
        const bool diagonalAD = (t.point[0] == 0 || t.point[1] == 0 || t.point[2] == 0) &&
                                (t.point[0] == 3 || t.point[1] == 3 || t.point[2] == 3);
        EXPECT_EQ(diagonalAD, c.flips);
        ExpectConsistent(*mesh);
    }
}

TEST(TrirepSmoothPoints, StopsBeforeAFoldAndKeepsTrimPoints)
{
    // A point inside a notched ring whose mean lies beyond the notch: it may only go part way.
    auto mesh = meshfix::MakeMesh({{0, -0.8, 0}, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, -0.5, 0}, {-1, 1, 0}},
                                  {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {0, 5, 1}});
    for (CTripel& t : mesh->Triangles())
        t.edgeFlags[0] = EDGE_PARFACE | EDGE_INSIDE; // the ring is the trim loop
    const std::vector<CVertex> ring(mesh->GetParamPoints().begin() + 1, mesh->GetParamPoints().end());
    mesh->Note(ETrirepEvent::Evaluated);
    mesh->SmoothPoints();
    const CVertex p = mesh->GetParamPoints()[0];
    EXPECT_EQ(p.x, 0.0);
    EXPECT_LT(p.y, -0.5);
    EXPECT_GT(p.y, -0.52); // bisection to 0.01 of the way
    for (const CTripel& t : mesh->GetTriangles())
        EXPECT_GE(t.ParamArea(), 1e-12);
    for (std::size_t i = 0; i < ring.size(); ++i)
        EXPECT_EQ(mesh->GetParamPoints()[i + 1], ring[i]);
    EXPECT_FALSE(mesh->Has(TRIREP_EVALUATED));

    // A free point in a convex ring moves to the mean of its neighbours.
    auto square = meshfix::MakeMesh({{0.3, 0.2, 0}, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}},
                                    {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}});
    for (CTripel& t : square->Triangles())
        t.edgeFlags[0] = EDGE_PARFACE;
    square->SmoothPoints();
    EXPECT_NEAR(square->GetParamPoints()[0].x, 0.0, 1e-12);
    EXPECT_NEAR(square->GetParamPoints()[0].y, 0.0, 1e-12);
}

// Smoothing near chosen triangles: the points beyond two edges from them keep their places,
// where smoothing the whole mesh moves them.
TEST(TrirepSmoothPoints, NearChosenTrianglesLeavesTheFarMeshInPlace)
{
    constexpr int n = 8;
    const auto make = [] {
        auto mesh = meshfix::GridMesh(n, [](int, int) { return false; });
        // Interior points off the mean of their neighbours; the border is a trim loop.
        for (int j = 1; j < n; ++j)
            for (int i = 1; i < n; ++i)
                mesh->ParamPoints()[std::size_t(j * (n + 1) + i)] = CVertex(i + 0.2, j + 0.1, 0);
        for (CTripel& t : mesh->Triangles())
            for (int k = 0; k < 3; ++k)
                if (t.neighbour[k] < 0)
                    t.edgeFlags[k] = EDGE_PARFACE | EDGE_INSIDE;
        return mesh;
    };
    const auto at = [](const CTrirep& mesh, int i, int j) { return mesh.GetParamPoints()[std::size_t(j * (n + 1) + i)]; };

    auto whole = make();
    whole->SmoothPoints();
    EXPECT_NE(at(*whole, 6, 6), CVertex(6.2, 6.1, 0));

    auto near = make();
    const std::int32_t firstCell[] = {0, 1}; // the two triangles of cell (0, 0)
    near->SmoothPointsNear(firstCell);
    EXPECT_NE(at(*near, 1, 1), CVertex(1.2, 1.1, 0));
    for (int j = 1; j < n; ++j)
        for (int i = 1; i < n; ++i)
            if (std::max(i, j) >= 4) {
                EXPECT_EQ(at(*near, i, j), CVertex(i + 0.2, j + 0.1, 0)) << i << ", " << j;
            }
    for (const CTripel& t : near->GetTriangles())
        EXPECT_GT(t.ParamArea(), 0.0);

    auto none = make();
    const std::vector<CVertex> before(none->GetParamPoints().begin(), none->GetParamPoints().end());
    none->SmoothPointsNear({});
    EXPECT_TRUE(std::equal(before.begin(), before.end(), none->GetParamPoints().begin(), none->GetParamPoints().end()));
}

} // namespace
