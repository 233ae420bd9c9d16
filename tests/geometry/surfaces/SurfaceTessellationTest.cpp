// The structured tessellation of surfaces: segment balancing, the strips and their zipper,
// edge classes, exact counts, reuse of a mesh, and meshes without gaps.
#include "geometry/surfaces/SurfaceTessellation.h"

#include "BezSurfFixtures.h"

#include "geometry/curves/Circle.h"
#include "geometry/curves/Cseg.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/core/Pi.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// A one-row grid of one cell with the counts bottom, top, left, right.
CSubdivisionGrid Cell(int bottom, int top, int left, int right)
{
    // The grid has one entry per node, so one cell takes 2 x 2. The u counts of column 0 belong to
    // the bottom and top edges, the v counts of row 0 to the left and right edges; the remaining
    // fields name no edge of this cell.
    CSubdivisionGrid g(2, 2);
    g(0, 0).u = std::uint8_t(bottom);
    g(0, 1).u = std::uint8_t(top);
    g(0, 0).v = std::uint8_t(left);
    g(1, 0).v = std::uint8_t(right);
    return g;
}

TEST(SurfaceTessellation, BalancingOfOneCell)
{
    // Balancing works in place on the grid. In these rows it only raises counts: the smaller one
    // of a pair goes up and the larger stays.
    struct Case {
        int in[4];  // bottom, top, left, right
        int out[4];
        const char* why;
    };
    // Halving lifts the smaller count to half the larger, truncated: 1 against 7 gives 3. If
    // neither pair is equal after that, one pair is levelled to its maximum, chosen by comparing
    // the sum of each pair times the maximum of the other: for 2, 4, 3, 5 that is 8 * 4 = 32
    // against 6 * 5 = 30, so the v pair is levelled. In the tie row both products are 15.
    const Case cases[] = {
        {{1, 4, 1, 1}, {2, 4, 1, 1}, "halving rule raises 1 against 4 to 2"},
        {{2, 4, 3, 5}, {2, 4, 5, 5}, "(3 + 5) 4 > (2 + 4) 5: the v pair becomes (5, 5)"},
        {{4, 2, 5, 3}, {4, 2, 5, 5}, "the same with the larger counts first"},
        {{2, 3, 2, 3}, {2, 3, 3, 3}, "tie, first column with b0 below the maximum: the v pair"},
        {{3, 3, 1, 7}, {3, 3, 3, 7}, "equal u pair: only the halving rule"},
        {{1, 30, 1, 1}, {15, 30, 1, 1}, "halving to half the larger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CSubdivisionGrid g = Cell(c.in[0], c.in[1], c.in[2], c.in[3]);
        BalanceEdgeSubdivisions(g);
        EXPECT_EQ(g(0, 0).u, c.out[0]);
        EXPECT_EQ(g(0, 1).u, c.out[1]);
        EXPECT_EQ(g(0, 0).v, c.out[2]);
        EXPECT_EQ(g(1, 0).v, c.out[3]);
    }
}

TEST(SurfaceTessellation, BalancingSweepsUntilEveryCellHasAnEqualPair)
{
    // Three cells in a row with counts that pass changes on to their neighbours.
    CSubdivisionGrid g(4, 2);
    // Neighbouring cells share a vertical edge: v[1] = 6 is the right edge of the first cell and
    // the left edge of the second. Raising it for one cell can upset the other, so a single pass
    // may not settle the row.
    const int bottom[] = {1, 9, 2}, top[] = {5, 1, 7}, v[] = {2, 6, 1, 8};
    for (std::uint32_t j = 0; j < 3; ++j) {
        g(j, 0).u = std::uint8_t(bottom[j]);
        g(j, 1).u = std::uint8_t(top[j]);
    }
    // Three cells have four vertical edges, so this loop runs one further than the one above.
    for (std::uint32_t j = 0; j < 4; ++j)
        g(j, 0).v = std::uint8_t(v[j]);
    BalanceEdgeSubdivisions(g);
    for (std::uint32_t j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        const int a0 = g(j, 0).u, a1 = g(j, 1).u, b0 = g(j, 0).v, b1 = g(j + 1, 0).v;
        // The strips need one equal pair in each cell: it gives the number of strips, while the
        // counts of the other pair may differ.
        EXPECT_TRUE(a0 == a1 || b0 == b1);
        // The + 1 allows for the truncated half: 7 against 3 passes, as 7 <= 2 * 3 + 1.
        EXPECT_LE(std::max(a0, a1), 2 * std::min(a0, a1) + 1);
        EXPECT_LE(std::max(b0, b1), 2 * std::min(b0, b1) + 1);
    }
}

TEST(SurfaceTessellation, StripRowCountsTruncate)
{
    // A row of n segments has n + 1 points, and a strip between rows of n and m segments has n + m
    // triangles. Rows 2, 2, 3, 4 thus give 3 + 3 + 4 + 5 = 15 points and 4 + 5 + 7 = 16 triangles.
    struct Case {
        int counts[4]; // bottom, top, left, right (balanced)
        std::int64_t points, triangles;
        const char* why;
    };
    // The truncation applies to the change from the first row, not to the sum. From 4 down to 2
    // over three strips the changes -2/3, -4/3, -2 become 0, -1, -2, hence rows 4, 4, 3, 2.
    // Flooring would give 4, 3, 2, 2 and 15 points instead of 17.
    const Case cases[] = {
        {{1, 1, 1, 1}, 4, 2, "one cell, counts 1"},
        {{2, 4, 3, 3}, 15, 16, "three horizontal strips, rows 2, 2, 3, 4 (2 + 2/3 truncated)"},
        {{3, 3, 2, 4}, 15, 16, "the same in vertical strips"},
        {{4, 2, 3, 3}, 17, 20, "rows 4, 4, 3, 2 (4 - 2/3 truncated toward zero, not floored)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const SStructuredCounts n = CountStructuredMesh(Cell(c.counts[0], c.counts[1], c.counts[2], c.counts[3]));
        EXPECT_EQ(n.points, c.points);
        EXPECT_EQ(n.triangles, c.triangles);
    }
}

TEST(SurfaceTessellation, SingleCellWithCountsOneIsTwoCounterclockwiseTriangles)
{
    CBezSurf plane(CVertex(0, 0, 0), CVertex(1, 0, 0), CVertex(0, 1, 0), CVertex(1, 1, 0), CString("p"));
    plane.GenTrirep(CTridesign(0.1, 1000, 1.5, 1, 0));
    const CTrirep* mesh = plane.GetTrirep();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetState(), TRIREP_BUILT);
    EXPECT_TRUE(mesh->GetPoints().empty()) << "not evaluated yet";
    ASSERT_EQ(mesh->GetElementCount(), 2);
    const CTripel& a = mesh->GetTriangles()[0];
    const CTripel& b = mesh->GetTriangles()[1];
    // p0 p1 in the bottom row (0, 1), q0 q1 in the top row (2, 3).
    EXPECT_EQ((std::array{a.param[0], a.param[1], a.param[2]}), (std::array{1, 2, 0}));
    EXPECT_EQ((std::array{b.param[0], b.param[1], b.param[2]}), (std::array{3, 2, 1}));
    EXPECT_GT(a.ParamArea(), 0.0);
    EXPECT_GT(b.ParamArea(), 0.0);
    // Edge k lies opposite corner k and joins corners k + 1 and k + 2 modulo 3. In a = (1, 2, 0)
    // edge 1 joins points 0 and 1 on the bottom border, so its neighbour is -1; edge 2 joins
    // points 1 and 2, the diagonal, which is edge 0 of b.
    EXPECT_EQ(a.neighbour[1], -1);
    EXPECT_EQ(a.neighbour[2], 1);
    EXPECT_EQ(b.neighbour[0], 0);
    // No edge bits in the design: only the direction flags.
    for (const CTripel& t : mesh->GetTriangles())
        for (std::uint16_t f : t.edgeFlags)
            EXPECT_EQ(f & ~(EDGE_U_DIRECTION | EDGE_V_DIRECTION), 0);
    EXPECT_EQ(a.edgeFlags[1], EDGE_U_DIRECTION); // p0-p1
    EXPECT_EQ(a.edgeFlags[0], EDGE_V_DIRECTION); // q0-p0
    EXPECT_EQ(a.edgeFlags[2], 0);                // the diagonal
}

TEST(SurfaceTessellation, EdgeClassesFollowTheDesignMask)
{
    CBezSurf s = bezsurf_test::Surface({3, 3}, {3});
    s.GenTrirep(CTridesign(0.05, 1000, 1.5, 1, TRIDESIGN_DEFAULT & ~TRIDESIGN_OPTIMIZE));
    const CTrirep& mesh = *s.GetTrirep();
    const auto params = mesh.GetParamPoints();
    const SParamRange r = s.GetParameterRange();
    // Two patches in u have the domain knots 0, 1 and 2; index 1 is the line where the patches
    // meet.
    const double middle = CSurface::DomainKnot(s.GetKnotsU(), 1);
    int border = 0, patch = 0;
    for (const CTripel& t : mesh.GetTriangles())
        for (int k = 0; k < 3; ++k) {
            const CVertex& p = params[std::size_t(t.param[(k + 1) % 3])];
            const CVertex& q = params[std::size_t(t.param[(k + 2) % 3])];
            // An edge lies on an iso line only if both its ends do; inner edges may touch the line
            // with one end.
            const auto on = [](double a, double b, double x) { return std::fabs(a - x) < 1e-12 && std::fabs(b - x) < 1e-12; };
            const std::uint16_t f = t.edgeFlags[k];
            // The full border mask is tested on the sides umin and vmax; edges on umax and vmin
            // fall through to the last condition, which leaves them out.
            if (on(p.x, q.x, r.umin) || on(p.y, q.y, r.vmax)) {
                EXPECT_EQ(f & (EDGE_PRIMARY | EDGE_DOMAIN | EDGE_PATCHRAND | EDGE_PARFACE | EDGE_OUTERLOOP), 0x67);
                ++border;
            } else if (on(p.x, q.x, middle)) {
                // Comparing for equality also proves absence: an edge between patches must not
                // carry the domain, face or outer loop bits.
                EXPECT_EQ(f & 0x7F & ~(EDGE_U_DIRECTION | EDGE_V_DIRECTION), EDGE_PRIMARY | EDGE_PATCHRAND);
                ++patch;
            } else if (!(on(p.x, q.x, r.umax) || on(p.y, q.y, r.vmin))) {
                EXPECT_EQ(f & ~(EDGE_U_DIRECTION | EDGE_V_DIRECTION), EDGE_PRIMARY);
            }
        }
    // Without these two checks the test would pass on a mesh where no edge met the conditions
    // above.
    EXPECT_GT(border, 0);
    EXPECT_GT(patch, 0);
}

// The design the tests mesh with: counts that differ from edge to edge.
CTridesign Fine(double sektol)
{
    // Only sektol varies between the tests that use this design; a smaller value asks for a finer
    // mesh.
    return CTridesign(sektol, 1000, 1.5, 1, TRIDESIGN_DEFAULT & ~TRIDESIGN_OPTIMIZE);
}

TEST(SurfaceTessellation, CountsAreExactAndTrianglesCounterclockwise)
{
    CBezSurf s = bezsurf_test::Surface({3, 3, 3, 3}, {3, 3, 3});
    const auto mesh = MakeStructuredTrirep(Fine(0.01), s);
    // The expected numbers come from the edge counts for the same design, not from the mesh, so a
    // point made twice or a triangle left out shows as a difference.
    const SStructuredCounts n = CountStructuredMesh(s.CalcEdgeSubdivisions(mesh->GetDesign()));
    EXPECT_EQ(std::int64_t(mesh->GetParamPoints().size()), n.points);
    EXPECT_EQ(mesh->GetElementCount(), n.triangles);
    EXPECT_GT(n.triangles, 200);
    // A positive area in the parameter plane means counterclockwise corners; a degenerate triangle
    // of area zero fails as well.
    for (const CTripel& t : mesh->GetTriangles())
        ASSERT_GT(t.ParamArea(), 0.0) << t.index;
}

// The builder links the triangles and marks their iso edges as it makes them: the links and
// flags are those that matching the corners of the finished mesh and comparing its parameter
// points give, over surfaces and designs whose cells are laid out in both directions and whose
// strips widen and narrow.
TEST(SurfaceTessellation, BuiltNeighboursAndIsoEdgesAreThoseOfTheFinishedMesh)
{
    struct Case {
        std::vector<std::uint8_t> du, dv;
        double sektol;
    };
    const Case cases[] = {
        {{3, 3, 3, 3}, {3, 3, 3}, 0.01}, {{3, 3, 3, 3}, {3, 3, 3}, 0.1}, {{3}, {3}, 0.001},
        {{1, 3, 2}, {3, 1}, 0.005},      {{3, 3}, {1}, 0.01},            {{2}, {3, 3, 3}, 0.02},
    };
    // Totals over the cases, to show that linked, open and iso edges were really met. A shared
    // edge counts twice in linked, once from each of its triangles.
    std::int64_t linked = 0, open = 0, iso = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sektol);
        CBezSurf s = bezsurf_test::Surface(c.du, c.dv);
        const auto mesh = MakeStructuredTrirep(Fine(c.sektol), s);
        // The builder's links and flags are copied out first, since the two calls below work on
        // the same triangles.
        std::vector<std::array<std::int32_t, 3>> built;
        std::vector<std::array<std::uint16_t, 3>> flags;
        for (CTripel& t : mesh->Triangles()) {
            built.push_back({t.neighbour[0], t.neighbour[1], t.neighbour[2]});
            flags.push_back({t.edgeFlags[0], t.edgeFlags[1], t.edgeFlags[2]});
            // Only the direction bits are cleared, so MarkIsoEdges has to set them again; the
            // other edge bits stay and take part in the comparison.
            for (std::uint16_t& f : t.edgeFlags)
                f &= std::uint16_t(~(EDGE_U_DIRECTION | EDGE_V_DIRECTION));
        }
        mesh->LinkParamNeighbours();
        mesh->MarkIsoEdges();
        // The saved values are looked up by t.index, so the sizes must agree before the loop.
        ASSERT_EQ(built.size(), mesh->GetTriangles().size());
        for (const CTripel& t : mesh->GetTriangles())
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(built[std::size_t(t.index)][std::size_t(k)], t.neighbour[k]) << t.index << " " << k;
                ASSERT_EQ(flags[std::size_t(t.index)][std::size_t(k)], t.edgeFlags[k]) << t.index << " " << k;
                (t.neighbour[k] < 0 ? open : linked) += 1;
                iso += (t.edgeFlags[k] & (EDGE_U_DIRECTION | EDGE_V_DIRECTION)) != 0 ? 1 : 0;
            }
    }
    EXPECT_GT(linked, 1000);
    EXPECT_GT(open, 0);
    EXPECT_GT(iso, 1000);
}

TEST(SurfaceTessellation, MeshIsKeptUntilAFinerDesignIsAsked)
{
    // The first mesh carries a mark that no rebuilt mesh has: addresses would not do, as the
    // allocator may hand a new mesh the place of the one it replaces.
    const CString mark("built first");
    CBezSurf s = bezsurf_test::Surface({3, 3}, {3});
    s.GenTrirep(Fine(0.1));
    ASSERT_NE(s.GetTrirep(), nullptr);
    s.GetTrirep()->SetName(mark);
    s.GenTrirep(Fine(0.1));
    EXPECT_EQ(s.GetTrirep()->GetName(), mark) << "same design: built once";
    // 0.0995 is 0.5 percent finer than 0.1 and the mesh is kept; 0.098 below is 2 percent finer
    // and forces a new one.
    s.GenTrirep(Fine(0.0995));
    EXPECT_EQ(s.GetTrirep()->GetName(), mark) << "within 1 percent";
    // A kept mesh still reports the design it was built with, not the one last asked for.
    EXPECT_EQ(s.GetTrirep()->GetDesign().sektol, 0.1);
    s.GenTrirep(Fine(0.098));
    EXPECT_NE(s.GetTrirep()->GetName(), mark) << "a finer design builds a new mesh";
    EXPECT_EQ(s.GetTrirep()->GetDesign().sektol, 0.098);
    EXPECT_EQ(s.GetAttachments().size(), 1u) << "exactly one mesh";
}

TEST(SurfaceTessellation, AutoDesignFromTheBoxDiagonal)
{
    CBezSurf s = bezsurf_test::Surface({3, 3}, {3});
    const SBox3D box = s.GetBoundingBox();
    const double d = std::sqrt(std::pow(box.xmax - box.xmin, 2) + std::pow(box.ymax - box.ymin, 2) +
                               std::pow(box.zmax - box.zmin, 2));
    s.GenTrirepAuto();
    const CTridesign& design = s.GetTrirep()->GetDesign();
    // Both sizes follow the diagonal down to a floor. A diagonal of 10 gives sektol 0.01 and
    // trisize 5.5; below a diagonal of 1 sektol stays at 0.001.
    EXPECT_DOUBLE_EQ(design.sektol, std::max(0.001 * d, 0.001));
    EXPECT_DOUBLE_EQ(design.trisize, std::max(0.55 * d, 0.01));
    EXPECT_EQ(design.tanangle, 0.6108652381980153);
    EXPECT_EQ(design.criteria, TRIDESIGN_DEFAULT);
}

// Open edges after evaluation and linking by 3D points.
std::int32_t OpenEdgesIn3D(CTrirep& mesh)
{
    // The order matters: linking by 3D points needs them evaluated, and the old links are reset so
    // that none made from parameter corners survives into the count. The mesh is changed, so count
    // its parameter links before calling this.
    mesh.EvaluatePoints();
    for (CTripel& t : mesh.Triangles())
        t.neighbour[0] = t.neighbour[1] = t.neighbour[2] = -1;
    mesh.LinkTriangleNeighbours();
    return mesh.CountOpenEdges();
}

TEST(SurfaceTessellation, CellsMeetWithoutGaps)
{
    CBezSurf s = bezsurf_test::Surface({3, 3, 3, 3}, {3, 3, 3});
    s.GenTrirep(Fine(0.01));
    CTrirep& mesh = *s.GetTrirep();
    const CSubdivisionGrid g = s.CalcEdgeSubdivisions(mesh.GetDesign());
    int border = 0;
    bool differ = false;
    // Without gaps the open edges are exactly the segments on the domain border. For 4 x 3 cells
    // these are the u counts of rows 0 and 3 and, in the next loop, the v counts of columns 0 and
    // 4.
    for (std::uint32_t j = 0; j < 4; ++j) {
        border += g(j, 0).u + g(j, 3).u;
        differ = differ || g(j, 0).u != g(j, 3).u;
    }
    for (std::uint32_t i = 0; i < 3; ++i) {
        border += g(0, i).v + g(4, i).v;
        differ = differ || g(0, i).v != g(4, i).v;
    }
    EXPECT_TRUE(differ) << "the counts differ from edge to edge";
    EXPECT_EQ(mesh.CountOpenEdges(), border) << "linked by parameter corners";
    EXPECT_EQ(OpenEdgesIn3D(mesh), border);
}

TEST(SurfaceTessellation, SurfaceClosedInBothDirectionsHasNoOpenEdge)
{
    // A torus: the circle about (3, 0, 0) revolved about the y axis.
    const CCseg profile(CCircle(CVertex(3, 0, 0), 1.0));
    // The circle closes one direction of the surface, the full turn from 0 to 2 * kPi the other.
    CBezSurf torus(profile, SRevolutionAxis{{0, 0, 0}, {0, 1, 0}, 0.0, 2 * kPi, 1}, CString("torus"));
    ASSERT_TRUE(torus.IsClosedU());
    ASSERT_TRUE(torus.IsClosedV());
    torus.GenTrirep(Fine(0.01));
    CTrirep& mesh = *torus.GetTrirep();
    // A seam is two separate borders in the parameter plane, with different parameter points for
    // the same place in space. Only linking by 3D points joins them.
    EXPECT_GT(mesh.CountOpenEdges(), 0) << "the seams are open in the parameter plane";
    EXPECT_EQ(OpenEdgesIn3D(mesh), 0);
}

} // namespace

namespace {

// A clockwise polygon of 12 points about the centre, closed.
CVertexArray Hole(double cu, double cv, double r)
{
    CVertexArray loop;
    for (int k = 0; k <= 12; ++k) {
        // The negative angle makes the polygon clockwise. With k % 12 the 13th point repeats the
        // first exactly; computed from the full turn, rounding in the sine could leave the loop
        // not quite closed.
        const double a = -2 * kPi * (k % 12) / 12;
        loop.Add(CVertex(cu + r * std::cos(a), cv + r * std::sin(a), 0));
    }
    return loop;
}

TEST(SurfaceTessellation, LoopSetOnAMeshedSurfaceTrimsTheNextMesh)
{
    const CCseg profile(CCircle(CVertex(3, 0, 0), 1.0));
    CBezSurf torus(profile, SRevolutionAxis{{0, 0, 0}, {0, 1, 0}, 0.0, 2 * kPi, 1}, CString("torus"));
    torus.GenTrirep(Fine(0.01));
    // GetElementCount counts the stored triangles and GetTriangleCount the active ones, so they
    // agree until trimming switches some off.
    ASSERT_EQ(torus.GetTrirep()->GetTriangleCount(), torus.GetTrirep()->GetElementCount());

    const CVertexArray hole = Hole(2.9, 3.1, 0.7);
    ASSERT_EQ(torus.AddInnerTrimLoop(&hole), 1);
    ASSERT_EQ(torus.GetTrimType(), TRIM_DOMAIN_HOLES);
    EXPECT_EQ(torus.GetTrirep(), nullptr) << "setting the loop dropped the mesh";
    torus.GenTrirep(Fine(0.01));
    CTrirep& mesh = *torus.GetTrirep();
    EXPECT_TRUE(mesh.Has(TRIREP_FROM_SURFACE | TRIREP_REGIONS_CLASSIFIED | TRIREP_EDGES_MARKED));
    EXPECT_LT(mesh.GetTriangleCount(), mesh.GetElementCount()) << "the hole's triangles are inactive";
    for (const CTripel& t : mesh.GetTriangles()) {
        if (!t.active)
            continue;
        const CVertex c = t.ParamCentroid();
        // The sides of the 12-sided hole come as near to its centre as 0.7 cos(15 degrees), about
        // 0.676, so 0.6 leaves a margin for active triangles just outside.
        EXPECT_GT(std::hypot(c.x - 2.9, c.y - 3.1), 0.6) << t.index;
    }

    // Without the inactive triangles and linked by 3D points, only the hole's edges are open.
    mesh.Note(ETrirepEvent::VisitUsed);
    mesh.InitVisitedFlags();
    mesh.RemoveDegenerateTriangles();
    // Linked in 3D the torus has no border of its own, so there must be as many open edges as
    // edges flagged EDGE_INSIDE.
    EXPECT_EQ(OpenEdgesIn3D(mesh), [&] {
        int inside = 0;
        for (const CTripel& t : mesh.GetTriangles())
            for (std::uint16_t f : t.edgeFlags)
                inside += (f & EDGE_INSIDE) ? 1 : 0;
        return inside;
    }());
    // Equal numbers alone would not show that these are the same edges, so the flag is checked on
    // each open edge.
    int open = 0;
    for (const CTripel& t : mesh.GetTriangles())
        for (int k = 0; k < 3; ++k)
            if (t.neighbour[k] < 0) {
                ++open;
                EXPECT_TRUE(t.edgeFlags[k] & EDGE_INSIDE) << t.index << " " << k;
            }
    EXPECT_GE(open, 12);
}

} // namespace

namespace {

TEST(SurfaceTessellation, GeneralTrimmingKeepsFaceFlagsOffTheDomainBorder)
{
    CBezSurf s = bezsurf_test::Surface({3, 3}, {3, 3});
    const SParamRange r = s.GetParameterRange();
    // The loop is closed but stays clear of the domain border, so it cannot pass for the domain
    // itself and makes the trimming general.
    CVertexArray outer;
    for (const CVertex& p : {CVertex(0.3, 0.3, 0), CVertex(1.7, 0.3, 0), CVertex(1.7, 1.7, 0), CVertex(0.3, 1.7, 0),
                             CVertex(0.3, 0.3, 0)})
        outer.Add(p);
    ASSERT_EQ(s.SetOuterTrimLoop(&outer), 1);
    ASSERT_EQ(s.GetTrimType(), TRIM_GENERAL);
    s.GenTrirep(Fine(0.05));
    const CTrirep& mesh = *s.GetTrirep();
    const auto params = mesh.GetParamPoints();
    int domain = 0, outerLoop = 0;
    for (const CTripel& t : mesh.GetTriangles())
        for (int k = 0; k < 3; ++k) {
            const CVertex& p = params[std::size_t(t.param[(k + 1) % 3])];
            const CVertex& q = params[std::size_t(t.param[(k + 2) % 3])];
            // Both ends must lie on the same side; an edge cutting a corner joins two different
            // sides and does not count.
            const bool onBorder = (p.x == r.umin && q.x == r.umin) || (p.y == r.vmin && q.y == r.vmin) ||
                                  (p.x == r.umax && q.x == r.umax) || (p.y == r.vmax && q.y == r.vmax);
            if (onBorder) {
                EXPECT_TRUE(t.edgeFlags[k] & EDGE_DOMAIN);
                // The face ends at the loop, not at the domain border, so border edges keep the
                // domain class but must not pass for the outline of the face.
                EXPECT_FALSE(t.edgeFlags[k] & (EDGE_PARFACE | EDGE_OUTERLOOP)) << t.index << " " << k;
                ++domain;
            }
            if (t.active && (t.edgeFlags[k] & EDGE_PARFACE))
                outerLoop += (t.edgeFlags[k] & EDGE_OUTERLOOP) ? 1 : 0;
        }
    EXPECT_GT(domain, 0);
    EXPECT_GT(outerLoop, 0) << "the loop's edges carry EDGE_OUTERLOOP";
    // Triangles outside the loop stay stored but are inactive.
    EXPECT_LT(mesh.GetTriangleCount(), mesh.GetElementCount());
}

} // namespace
