// Removal and compaction, regions and their classification, seams, boundary loops, point
// freedom and the zipping of gaps.
#include "MeshFixture.h"

#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using meshfix::GridMesh;
using meshfix::MakeMesh;

// The unit-cell grid linked by parameter corners.
std::unique_ptr<CTrirep> Grid(int n)
{
    auto mesh = GridMesh(n, [](int, int) { return false; });
    mesh->LinkParamNeighbours();
    return mesh;
}

const CVertex& P(const CTrirep& m, const CTripel& t, int corner)
{
    return m.GetParamPoints()[std::size_t(t.param[corner])];
}

// Flags every edge (both copies) for which pick(a, b) holds of its parameter ends.
template <class Pick>
void FlagEdges(CTrirep& mesh, std::uint16_t flags, Pick pick)
{
    for (CTripel& t : mesh.Triangles())
        for (int k = 0; k < 3; ++k)
            if (pick(P(mesh, t, (k + 1) % 3), P(mesh, t, (k + 2) % 3)))
                t.edgeFlags[k] |= flags;
}

bool OnSquare(const CVertex& a, const CVertex& b, double lo, double hi)
{
    const auto side = [](double x, double y, double c) { return x == c && y == c; };
    const auto within = [lo, hi](double x) { return x >= lo && x <= hi; };
    return within(a.x) && within(a.y) && within(b.x) && within(b.y) &&
           (side(a.x, b.x, lo) || side(a.x, b.x, hi) || side(a.y, b.y, lo) || side(a.y, b.y, hi));
}

// A 4 x 4 grid whose border is the outer trim loop and whose middle 2 x 2 square is a hole.
std::unique_ptr<CTrirep> DiscWithHole()
{
    auto mesh = Grid(4);
    FlagEdges(*mesh, EDGE_PARFACE | EDGE_OUTERLOOP, [](const CVertex& a, const CVertex& b) { return OnSquare(a, b, 0, 4); });
    FlagEdges(*mesh, EDGE_PARFACE, [](const CVertex& a, const CVertex& b) { return OnSquare(a, b, 1, 3); });
    return mesh;
}

bool InHole(const CTrirep& m, const CTripel& t)
{
    const CVertex c = t.ParamCentroid();
    (void)m;
    return c.x > 1 && c.x < 3 && c.y > 1 && c.y < 3;
}

TEST(TrirepRemoval, DuplicatesInAnyOrderLeaveTheFirst)
{
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}});
    mesh->RemoveDuplicateTriangles();
    ASSERT_EQ(mesh->GetElementCount(), 1);
    EXPECT_EQ(mesh->GetTriangles()[0].point[0], 0);
    EXPECT_EQ(mesh->GetTriangles()[0].point[1], 1);
}

TEST(TrirepRemoval, CollapsedParameterEdgeJoinsTheNeighboursAndPointsAreRenumbered)
{
    std::vector<CVertex> pts;
    for (int i = 0; i < 8; ++i)
        pts.emplace_back(i, i * i, 0);
    auto mesh = MakeMesh(pts, {{0, 1, 2}, {5, 2, 2}, {2, 6, 7}});
    auto t = mesh->Triangles();
    for (CTripel& tri : t)
        tri.neighbour[0] = tri.neighbour[1] = tri.neighbour[2] = -1;
    t[0].neighbour[0] = 1;
    t[1].neighbour[1] = 0;
    t[1].neighbour[2] = 2;
    t[1].edgeFlags[1] = EDGE_U_DIRECTION;
    t[1].edgeFlags[2] = EDGE_V_DIRECTION;
    t[2].neighbour[1] = 1;
    t[1].visited = 1;
    mesh->RemoveDegenerateTriangles();
    ASSERT_EQ(mesh->GetElementCount(), 2);
    t = mesh->Triangles();
    EXPECT_EQ(t[0].neighbour[0], 1);
    EXPECT_EQ(t[1].neighbour[1], 0);
    EXPECT_EQ(t[0].edgeFlags[0], EDGE_U_DIRECTION | EDGE_V_DIRECTION);
    EXPECT_EQ(t[1].edgeFlags[1], EDGE_U_DIRECTION | EDGE_V_DIRECTION);
    EXPECT_EQ(t[1].index, 1);
    // Points 3, 4 and 5 are gone; 6 and 7 move down to 3 and 4 in both arrays.
    ASSERT_EQ(mesh->GetParamPoints().size(), 5u);
    ASSERT_EQ(mesh->GetPoints().size(), 5u);
    EXPECT_EQ(t[1].param[1], 3);
    EXPECT_EQ(t[1].point[2], 4);
    EXPECT_EQ(mesh->GetPoints()[4].x, 7.0);
    EXPECT_EQ(mesh->GetParamPoints()[3].y, 36.0);
}

TEST(TrirepRemoval, DegenerateMeansEqualCornersOrAreaBelowOneMillionth)
{
    struct SCase {
        double area;
        bool kept;
    } cases[] = {{5e-7, false}, {2e-6, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.area);
        auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 2 * c.area, 0}, {5, 5, 5}}, {{0, 1, 2}, {0, 1, 1}});
        mesh->MarkDegenerate();
        EXPECT_EQ(mesh->GetElementCount(), c.kept ? 1 : 0);
        // The unused point 3 goes either way.
        EXPECT_EQ(mesh->GetPoints().size(), c.kept ? 3u : 0u);
    }
}

TEST(TrirepRegions, ComponentsAreSeparatedByTrimEdges)
{
    auto mesh = Grid(4);
    FlagEdges(*mesh, EDGE_PARFACE, [](const CVertex& a, const CVertex& b) { return OnSquare(a, b, 1, 3); });
    EXPECT_EQ(mesh->LabelComponents(), 2);
    for (const CTripel& t : mesh->GetTriangles())
        EXPECT_EQ(t.work[0], InHole(*mesh, t) ? 1 : 0);
    EXPECT_FALSE(mesh->Has(TRIREP_VISIT_INIT));
}

TEST(TrirepRegions, ClassificationAlternatesFromTheOuterLoopOnce)
{
    auto mesh = DiscWithHole();
    mesh->InitVisitedFlags();
    EXPECT_EQ(mesh->ClassifyRegions(), (std::pair<std::int32_t, std::int32_t>(1, 1)));
    EXPECT_TRUE(mesh->Has(TRIREP_REGIONS_CLASSIFIED));
    EXPECT_FALSE(mesh->Has(TRIREP_VISIT_INIT));
    for (const CTripel& t : mesh->GetTriangles())
        EXPECT_EQ(t.active, InHole(*mesh, t) ? 0 : 1);
    EXPECT_EQ(mesh->ClassifyRegions(), (std::pair<std::int32_t, std::int32_t>(0, 0)));

    // A closed mesh has no border triangle to start from.
    auto closed = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}});
    closed->LinkTriangleNeighbours();
    EXPECT_EQ(closed->CountOpenEdges(), 0);
    EXPECT_EQ(closed->ClassifyRegions(), (std::pair<std::int32_t, std::int32_t>(0, 0)));
    EXPECT_FALSE(closed->Has(TRIREP_REGIONS_CLASSIFIED));
}

TEST(TrirepRegions, InvertingTogglesActiveAndInsideOnTrimEdges)
{
    auto mesh = DiscWithHole();
    mesh->ClassifyRegions();
    mesh->InitVisitedFlags();
    mesh->InvertActiveTriangles();
    EXPECT_FALSE(mesh->Has(TRIREP_VISIT_INIT));
    for (const CTripel& t : mesh->GetTriangles()) {
        EXPECT_EQ(t.active, InHole(*mesh, t) ? 1 : 0);
        for (std::uint16_t f : t.edgeFlags)
            if (f & EDGE_PARFACE) {
                EXPECT_EQ((f & EDGE_INSIDE) != 0, t.active != 0);
            }
    }
}

TEST(TrirepRegions, LargestRegionByParameterAreaStays)
{
    // Regions of area 3 and 5, apart; the first has an inactive neighbour across a trim edge.
    auto mesh = MakeMesh({{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {0, 1, 0}, {-1, 0.5, 0},
                          {10, 0, 0}, {15, 0, 0}, {15, 1, 0}, {10, 1, 0}},
                         {{0, 1, 2}, {0, 2, 3}, {4, 0, 3}, {5, 6, 7}, {5, 7, 8}});
    auto t = mesh->Triangles();
    t[2].active = 0;
    t[2].edgeFlags[0] = EDGE_PARFACE;
    t[1].edgeFlags[1] = EDGE_PARFACE;
    mesh->LinkParamNeighbours();
    ASSERT_EQ(t[1].neighbour[1], 2);
    EXPECT_TRUE(mesh->KeepLargestComponent());
    EXPECT_EQ(mesh->GetTriangleCount(), 2);
    EXPECT_EQ(t[1].edgeFlags[1], 0);
    EXPECT_EQ(t[2].edgeFlags[0], 0);
    EXPECT_TRUE(t[3].active && t[4].active);

    // Without trim edges between inactive triangles nothing is cleared.
    auto apart = MakeMesh({{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {10, 0, 0}, {15, 0, 0}, {15, 2, 0}},
                          {{0, 1, 2}, {3, 4, 5}});
    EXPECT_FALSE(apart->KeepLargestComponent());
    EXPECT_EQ(apart->GetTriangles()[0].active, 0);
    EXPECT_EQ(apart->GetTriangles()[1].active, 1);
}

// A surface seen by its mesh: unit range, closed as asked, with the given distinct knots.
class CFakeOwner : public CMeshSurface {
public:
    CFakeOwner(bool closed, std::vector<double> knots) : m_closed(closed), m_knots(std::move(knots)) {}
    CVertex EvaluateUV(double u, double v) const override { return {u, v, 0}; }
    CVektor NormalInSpans(double, double, std::int32_t, std::int32_t) const override { return {0, 0, 1}; }
    std::int32_t SpanOfU(double) const override { return 0; }
    std::int32_t SpanOfV(double) const override { return 0; }
    double LocalU(double u, std::int32_t) const override { return u; }
    double LocalV(double v, std::int32_t) const override { return v; }
    SParamRange ParamRangeUV() const override { return {0, 1, 0, 1}; }
    bool ClosedInU() const override { return m_closed; }
    bool ClosedInV() const override { return m_closed; }
    double NextDistinctKnotUV(int, double t) const override
    {
        for (double k : m_knots)
            if (k > t)
                return k;
        return m_knots.back();
    }
    double PrevDistinctKnotUV(int, double t) const override
    {
        for (auto it = m_knots.rbegin(); it != m_knots.rend(); ++it)
            if (*it < t)
                return *it;
        return m_knots.front();
    }

private:
    bool m_closed;
    std::vector<double> m_knots;
};

TEST(TrirepSeams, SeamParameterIsAKnotInTheFirstGapElseTheMiddleOfTheWidest)
{
    // Trim edges spanning u in [0, 0.2] and [0.6, 1].
    auto mesh = MakeMesh({{0, 0, 0}, {0.2, 0, 0}, {0.1, 1, 0}, {0.6, 0, 0}, {1, 0, 0}, {0.8, 1, 0}},
                         {{0, 1, 2}, {3, 4, 5}});
    mesh->Triangles()[0].edgeFlags[2] = EDGE_PARFACE;
    mesh->Triangles()[1].edgeFlags[2] = EDGE_PARFACE;
    struct SCase {
        std::vector<double> knots;
        double value;
    } cases[] = {{{0, 0.5, 1}, 0.5}, {{0, 1}, 0.4}, {{0, 0.2, 1}, 0.2}};
    for (const SCase& c : cases) {
        CFakeOwner owner(true, c.knots);
        mesh->SetOwner(&owner);
        double value = -1;
        EXPECT_TRUE(mesh->FindSeamParameter(1, value));
        EXPECT_DOUBLE_EQ(value, c.value);
    }
    // Intervals covering the range leave no gap.
    CFakeOwner owner(true, {0, 1});
    double value = -1;
    auto full = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}}, {{0, 1, 2}});
    full->Triangles()[0].edgeFlags[2] = EDGE_PARFACE;
    full->SetOwner(&owner);
    EXPECT_FALSE(full->FindSeamParameter(1, value));
}

TEST(TrirepSeams, SeamBoundaryNeedsBothSidesOfAClosedDirection)
{
    auto mesh = Grid(2);
    FlagEdges(*mesh, EDGE_DOMAIN, [](const CVertex& a, const CVertex& b) { return a.x == b.x && (a.x == 0 || a.x == 2); });
    mesh->MarkIsoEdges();
    CFakeOwner closed(true, {0, 1});
    CFakeOwner open(false, {0, 1});
    mesh->SetOwner(&closed);
    EXPECT_TRUE(mesh->CheckSeamBoundary(1));
    EXPECT_FALSE(mesh->CheckSeamBoundary(2)); // no domain edge runs in u
    mesh->SetOwner(&open);
    EXPECT_FALSE(mesh->CheckSeamBoundary(1));
    // Only one side active.
    mesh->SetOwner(&closed);
    for (CTripel& t : mesh->Triangles())
        t.active = t.ParamCentroid().x < 1 ? 1 : 0;
    EXPECT_FALSE(mesh->CheckSeamBoundary(1));
}

TEST(TrirepLoops, SingleTriangleLoopRunsAgainstItsEdges)
{
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    for (std::uint16_t& f : mesh->Triangles()[0].edgeFlags)
        f = EDGE_PARFACE;
    const auto loop = mesh->TraceBoundaryLoop(0);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->Points(), (std::vector<CVertex>{{0, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}}));
    EXPECT_TRUE(mesh->GetTriangles()[0].visited);
    EXPECT_EQ(mesh->TraceBoundaryLoop(-1), nullptr);

    // Fewer than three distinct points after cleaning: no loop.
    auto thin = MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 1e-9, 0}}, {{0, 1, 2}});
    for (std::uint16_t& f : thin->Triangles()[0].edgeFlags)
        f = EDGE_PARFACE;
    EXPECT_EQ(thin->TraceBoundaryLoop(0), nullptr);
}

TEST(TrirepLoops, OuterLoopAndHoleAreBothExtracted)
{
    auto mesh = DiscWithHole();
    const auto loops = mesh->ExtractBoundaryLoops();
    ASSERT_NE(loops, nullptr);
    ASSERT_EQ(loops->Rows().size(), 2u);
    // Closed polylines on the two squares; collinear points are gone but the start, which
    // lies where the walk began (the middle of a side for the outer square).
    const auto outer = loops->Rows()[0].Points();
    const auto hole = loops->Rows()[1].Points();
    EXPECT_EQ(outer.size(), 6u);
    EXPECT_EQ(outer.front(), CVertex(1, 0, 0));
    EXPECT_EQ(outer.front(), outer.back());
    EXPECT_EQ(hole.front(), hole.back());
    for (const CVertex& p : outer)
        EXPECT_TRUE(p.x == 0 || p.x == 4 || p.y == 0 || p.y == 4);
    for (const CVertex& p : hole)
        EXPECT_TRUE((p.x == 1 || p.x == 3 || p.y == 1 || p.y == 3) && p.x >= 1 && p.x <= 3 && p.y >= 1 && p.y <= 3);
    // Both run against the triangles' edges: clockwise around the active region.
    const auto area = [](const std::vector<CVertex>& l) {
        double a = 0;
        for (std::size_t i = 0; i + 1 < l.size(); ++i)
            a += l[i].x * l[i + 1].y - l[i + 1].x * l[i].y;
        return 0.5 * a;
    };
    EXPECT_DOUBLE_EQ(area(outer), -16.0);
    EXPECT_DOUBLE_EQ(area(hole), 4.0);
}

TEST(TrirepRefine, FreedomIsFixedOnTrimEdgesAlongOnDomainEdgesAndFreeInside)
{
    auto mesh = Grid(2);
    FlagEdges(*mesh, EDGE_DOMAIN | EDGE_U_DIRECTION, [](const CVertex& a, const CVertex& b) { return a.y == 0 && b.y == 0; });
    FlagEdges(*mesh, EDGE_PARFACE, [](const CVertex& a, const CVertex& b) { return a.y == 2 && b.y == 2; });
    // Masks: bottom row 1, top row 0, the rest 3.
    std::vector<std::uint8_t> freedom;
    EXPECT_EQ(mesh->CalcPointFreedom(freedom), 6);
    ASSERT_EQ(freedom.size(), mesh->GetParamPoints().size());
    for (const CTripel& t : mesh->GetTriangles())
        for (int k = 0; k < 3; ++k) {
            const double y = P(*mesh, t, k).y;
            EXPECT_EQ(freedom[std::size_t(t.param[k])], y == 0 ? 1 : y == 2 ? 0 : 3);
        }
}

TEST(TrirepRefine, ZippingJoinsGapsOfPointOneButNotPointThree)
{
    for (const double gap : {0.1, 0.3}) {
        SCOPED_TRACE(gap);
        const double x = 1 + gap;
        auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}},
                             {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}});
        mesh->LinkTriangleNeighbours();
        EXPECT_EQ(mesh->CountOpenEdges(), 8);
        EXPECT_TRUE(mesh->ZipOpenEdges());
        EXPECT_EQ(mesh->CountOpenEdges(), gap < 0.2 ? 6 : 8);
        // Merged points stay in the array, unused, until a removal compacts it.
        EXPECT_EQ(mesh->CountUsedPoints(), gap < 0.2 ? 6 : 8);
    }
}

TEST(TrirepRefine, ZippingSplitsAnEdgeAtAPointOfTheOtherSide)
{
    // A 1 x 2 rectangle beside two stacked squares 0.05 away: the rectangle's right side is
    // split at the squares' middle point.
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0},
                          {1.05, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1.05, 1, 0}, {2, 2, 0}, {1.05, 2, 0}},
                         {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}, {7, 6, 8}, {7, 8, 9}});
    mesh->LinkTriangleNeighbours();
    EXPECT_EQ(mesh->CountOpenEdges(), 10);
    EXPECT_TRUE(mesh->ZipOpenEdges());
    // The outer border: three edges below and above, the rectangle's left side, two on the right.
    EXPECT_EQ(mesh->CountOpenEdges(), 7);
    EXPECT_EQ(mesh->GetElementCount(), 7);
    for (const CTripel& t : mesh->GetTriangles())
        for (int k = 0; k < 3; ++k)
            if (t.neighbour[k] >= 0) {
                const CTripel& u = mesh->GetTriangles()[std::size_t(t.neighbour[k])];
                EXPECT_TRUE(u.neighbour[0] == t.index || u.neighbour[1] == t.index || u.neighbour[2] == t.index);
            }
}

} // namespace

namespace {

// Malformed: a 2 x 2 grid whose third triangle is flipped, linked by its 3D corners (the links
// point back), with trim edges on the border. The walk from triangle 0 never returns to its start.
std::unique_ptr<CTrirep> GridWithFlippedTriangle()
{
    auto mesh = Grid(2);
    CTripel& t = mesh->Triangles()[2];
    std::swap(t.param[1], t.param[2]);
    std::swap(t.point[1], t.point[2]);
    mesh->LinkTriangleNeighbours();
    for (CTripel& tri : mesh->Triangles())
        for (int k = 0; k < 3; ++k)
            if (tri.neighbour[k] < 0)
                tri.edgeFlags[k] = EDGE_PARFACE | EDGE_OUTERLOOP;
    return mesh;
}

TEST(TrirepMalformed, WalkAroundAFlippedTriangleEndsWithWhatItReached)
{
    auto mesh = GridWithFlippedTriangle();
    const auto loop = mesh->TraceBoundaryLoop(0);
    ASSERT_NE(loop, nullptr);
    const auto pts = loop->Points();
    EXPECT_NE(pts.front(), pts.back()); // not closed: the bound ended it
    for (const CVertex& p : pts)
        EXPECT_TRUE(std::find(mesh->GetParamPoints().begin(), mesh->GetParamPoints().end(), p) !=
                    mesh->GetParamPoints().end());
    // The extraction over the same mesh comes to an end as well.
    auto again = GridWithFlippedTriangle();
    again->ExtractBoundaryLoops();
    EXPECT_EQ(again->FindUnvisitedBoundaryTriangle(), -1);
}

TEST(TrirepMalformed, ZippingAroundAnEdgeOfThreeTrianglesEnds)
{
    // Three triangles on the edge (0,0)-(1,0), and a fourth whose side holds the edge's middle.
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0}, {0.5, 0, 1}, {0.5, 0.05, 0}, {0.5, 0.05, -1}},
                         {{2, 0, 1}, {3, 1, 0}, {4, 1, 0}, {5, 6, 0}});
    mesh->LinkTriangleNeighbours();
    EXPECT_TRUE(mesh->ZipOpenEdges());
    for (const CTripel& t : mesh->GetTriangles())
        for (int k = 0; k < 3; ++k)
            if (t.neighbour[k] >= 0) {
                const CTripel& u = mesh->GetTriangles()[std::size_t(t.neighbour[k])];
                EXPECT_TRUE(u.neighbour[0] == t.index || u.neighbour[1] == t.index || u.neighbour[2] == t.index);
            }
    EXPECT_GE(mesh->GetElementCount(), 4);
}

TEST(TrirepRefine, ZippingKeepsAThinBorderTriangle)
{
    // Its third corner lies 0.1 from its base, inside the base's span: no gap to close.
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0.5, 0.1, 0}}, {{0, 1, 2}});
    mesh->LinkTriangleNeighbours();
    mesh->ZipOpenEdges();
    EXPECT_EQ(mesh->GetElementCount(), 1);
    EXPECT_EQ(mesh->CountOpenEdges(), 3);
}

} // namespace

namespace {

// Columns of cells: x0 .. x1 wide, `count` cells of height h stacked from y = 0.
void AddColumn(std::vector<CVertex>& pts, std::vector<std::array<int, 3>>& tris, double x0, double x1, int count, double h)
{
    const int base = int(pts.size());
    for (int j = 0; j <= count; ++j) {
        pts.emplace_back(x0, j * h, 0);
        pts.emplace_back(x1, j * h, 0);
    }
    for (int j = 0; j < count; ++j) {
        const int a = base + 2 * j, b = a + 1, c = a + 2, d = a + 3;
        tris.push_back({a, b, d});
        tris.push_back({a, d, c});
    }
}

TEST(TrirepRefine, ZippingColumnsOfDifferentCountsLeavesOnlyTheOuterBorder)
{
    std::vector<CVertex> pts;
    std::vector<std::array<int, 3>> tris;
    AddColumn(pts, tris, 0, 1, 10, 1.0);
    AddColumn(pts, tris, 1.05, 2, 4, 2.5);
    auto mesh = MakeMesh(pts, tris);
    mesh->LinkTriangleNeighbours();
    EXPECT_TRUE(mesh->ZipOpenEdges());
    // Bottom and top two each, the left side 10 edges, the right side 4.
    EXPECT_EQ(mesh->CountOpenEdges(), 18);
    double area = 0;
    for (const CTripel& t : mesh->GetTriangles()) {
        area += t.SpaceArea();
        for (int k = 0; k < 3; ++k)
            if (t.neighbour[k] >= 0) {
                const CTripel& u = mesh->GetTriangles()[std::size_t(t.neighbour[k])];
                EXPECT_TRUE(u.neighbour[0] == t.index || u.neighbour[1] == t.index || u.neighbour[2] == t.index);
            }
    }
    // The right column stretched over the gap at its three merged points, nothing lost.
    EXPECT_GT(area, 19.5);
}

} // namespace
