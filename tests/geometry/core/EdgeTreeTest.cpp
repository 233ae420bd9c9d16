#include "geometry/core/EdgeTree.h"

#include "geometry/core/VertexArray.h"
#include "PolyPoints.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>

// Readable failures: piece, then line.
void PrintTo(const CKante& k, std::ostream* os)
{
    for (const CVertex* p : {&k.pieceStart, &k.pieceEnd, &k.lineStart, &k.lineEnd})
        *os << "(" << p->x << ", " << p->y << ", " << p->z << ")" << (p == &k.lineEnd ? "" : " ");
}

namespace {

// Every piece of every leaf, in tree order.
void CollectPieces(const CEdgeTree& node, std::vector<CKante>& out)
{
    if (node.IsLeaf()) {
        out.insert(out.end(), node.GetEdges()->Edges().begin(), node.GetEdges()->Edges().end());
        return;
    }
    CollectPieces(*node.GetLow(), out);
    CollectPieces(*node.GetHigh(), out);
}

TEST(KantenArray, MedianIsTheUpperMiddleOfTheSortedEnds)
{
    const CKantenArray edges({CKante({0, 9, 0}, {3, 2, 0}), CKante({2, 5, 0}, {1, 0, 0})});
    // x ends 0 1 2 3 and y ends 0 2 5 9: position 2 of each.
    EXPECT_EQ(edges.MedianXY(), std::make_pair(2.0, 5.0));
    EXPECT_THROW(CKantenArray().MedianXY(), CInvalidArgException);
    EXPECT_THROW(edges[2], CInvalidArgException);
    EXPECT_THROW(edges[-1], CInvalidArgException);
}

TEST(KantenArray, ClassifiesEachPieceBySide)
{
    struct Case {
        double s, e;
        std::uint8_t side;
        const char* why;
    };
    const Case cases[] = {
        {0, 1, kSideLow, "below, touching the split"},
        {1, 0, kSideLow, "starting on the split, going down"},
        {0, 0.5, kSideLow, "wholly below"},
        {2, 1, kSideHigh, "above, touching the split"},
        {1, 2, kSideHigh, "starting on the split, going up"},
        {0, 2, kSideBoth, "crossing upwards"},
        {2, 0, kSideBoth, "crossing downwards"},
        {1, 1, kSideBoth, "lying on the split"},
    };
    std::vector<CKante> pieces;
    for (const Case& c : cases)
        pieces.emplace_back(CVertex(c.s, 7, 0), CVertex(c.e, -7, 0));
    const std::vector<std::uint8_t> sides = CKantenArray(pieces).ClassifySides(0, 1.0);
    ASSERT_EQ(sides.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].why);
        EXPECT_EQ(sides[i], cases[i].side);
    }
}

TEST(KantenArray, DistributeCutsCrossingPiecesAndKeepsTheirLines)
{
    const CKante up({0, 0, 5}, {2, 4, 5});
    const CKante down({2, 4, 5}, {0, 0, 5});
    const CKante below({0, 0, 0}, {1, 3, 0});
    // Runs along the split line: it cannot be cut (the cut divided by zero) and belongs to both.
    const CKante along({1, 0, 0}, {1, 3, 0});
    const CKantenArray edges({up, down, below, along});
    const std::vector<std::uint8_t> sides = edges.ClassifySides(0, 1.0);
    CKantenArray low;
    CKantenArray high;
    edges.Distribute(0, 1.0, sides, low, high);

    const CVertex cut(1, 2, 0); // z of a cut point is 0
    EXPECT_EQ(low.Edges(), (std::vector<CKante>{CKante(up.pieceStart, cut, up.lineStart, up.lineEnd),
                                                CKante(cut, down.pieceEnd, down.lineStart, down.lineEnd), below,
                                                along}));
    EXPECT_EQ(high.Edges(), (std::vector<CKante>{CKante(cut, up.pieceEnd, up.lineStart, up.lineEnd),
                                                 CKante(down.pieceStart, cut, down.lineStart, down.lineEnd),
                                                 along}));
}

TEST(EdgeTree, UnitSquareAnswersTheThreeQuestions)
{
    const auto tree = CEdgeTree::Build(kUnitSquare);
    EXPECT_EQ(tree->Locate({0.5, 0.5, 0}, 1, 1), 1);
    EXPECT_EQ(tree->Locate({0.5, 0, 0}, 1, 1), 0);
    EXPECT_EQ(tree->Locate({2, 0.5, 0}, 1, 1), -1);
    EXPECT_DOUBLE_EQ(tree->FirstHit(CKante({-1, 0.5, 0}, {2, 0.5, 0})), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(tree->FirstHit(CKante({2, 0.5, 0}, {-1, 0.5, 0})), 1.0 / 3.0);
    EXPECT_EQ(tree->FirstHit(CKante({0.2, 0.2, 0}, {0.8, 0.8, 0})), CEdgeTree::kNoHit);
    EXPECT_EQ(tree->AnyHit(CKante({0.2, 0.2, 0}, {0.8, 0.8, 0})), 0);
    EXPECT_EQ(tree->AnyHit(CKante({0.5, 0.5, 0}, {0.5, 3, 0})), 1);
}

TEST(EdgeTree, QueryAlongAnEdgeHitsAtOneWhenAnEndLiesOnIt)
{
    const auto tree = CEdgeTree::Build(kUnitSquare);
    EXPECT_EQ(tree->FirstHit(CKante({0.2, 0, 0}, {0.8, 0, 0})), 1.0);
    EXPECT_EQ(tree->FirstHit(CKante({0.8, 0, 0}, {0.3, 0, 0})), 1.0);
    EXPECT_EQ(tree->AnyHit(CKante({0.2, 0, 0}, {0.8, 0, 0})), 1);
    // Along the bottom line but past the square: no end on the edge, no crossing.
    EXPECT_EQ(tree->FirstHit(CKante({2, 0, 0}, {3, 0, 0})), CEdgeTree::kNoHit);
    // Covering the bottom edge: its ends lie on neither; the side edges are crossed first.
    EXPECT_DOUBLE_EQ(tree->FirstHit(CKante({-1, 0, 0}, {2, 0, 0})), 1.0 / 3.0);
}

TEST(EdgeTree, StopsSplittingWhenNoMedianSplitHelps)
{
    const auto single = CEdgeTree::Build(Poly({{0, 0, 0}, {3, 1, 0}}));
    ASSERT_TRUE(single->IsLeaf());
    EXPECT_EQ(single->GetEdges()->GetSize(), 1);
    // Every median split of the square keeps all four edges on one side.
    const auto square = CEdgeTree::Build(kUnitSquare);
    ASSERT_TRUE(square->IsLeaf());
    EXPECT_EQ(square->GetEdges()->GetSize(), 4);
    // Fewer than two points give no edges and a tree that meets nothing.
    const auto empty = CEdgeTree::Build(Poly({{1, 1, 0}}));
    ASSERT_TRUE(empty->IsLeaf());
    EXPECT_EQ(empty->FirstHit(CKante({0, 0, 0}, {2, 2, 0})), CEdgeTree::kNoHit);
    EXPECT_EQ(empty->Locate({1, 1, 0}, 2, 2), -1);
}

TEST(EdgeTree, EdgeOnTheSplitLineStaysWholeInBothChildren)
{
    // An L whose inner vertical edge x = 1 (from (1,0) to (1,1)) lies on the root's x split.
    const CVertexArray ell =
        Poly({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}});
    const auto tree = CEdgeTree::Build(ell);
    ASSERT_FALSE(tree->IsLeaf());
    ASSERT_EQ(tree->GetAxis(), 0);
    ASSERT_EQ(tree->GetSplit(), 1.0);

    std::vector<CKante> pieces;
    CollectPieces(*tree, pieces);
    const CKante inner({1, 0, 0}, {1, 1, 0});
    EXPECT_EQ(std::count(pieces.begin(), pieces.end(), inner), 2);
    for (const CKante& piece : pieces)
        for (const CVertex& p : {piece.pieceStart, piece.pieceEnd})
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));

    EXPECT_DOUBLE_EQ(tree->FirstHit(CKante({0.5, 0.5, 0}, {1.5, 0.5, 0})), 0.5);
    EXPECT_EQ(tree->AnyHit(CKante({0.5, 0.5, 0}, {1.5, 0.5, 0})), 1);
    EXPECT_EQ(tree->Locate({0.5, 0.5, 0}, 2, 2), 1);
    EXPECT_EQ(tree->Locate({1.5, 0.5, 0}, 2, 2), -1);
    EXPECT_EQ(tree->Locate({1, 0.5, 0}, 2, 2), 0);
}

TEST(EdgeTree, FindsCrossingsAtRoundedCutsAndSplitCorners)
{
    // Cut points are rounded, and so are the parts of a query cut at a split: a crossing that
    // lies just at a cut must still be found from whichever cell holds the edge.
    auto tenth = [](int k) { return k * 0.1; };
    // Tenths round: the vertex (0.2, 1.4) lies where an x and a y split meet.
    const CVertexArray tenths = Poly({{tenth(28), tenth(25), 0}, {tenth(7), tenth(23), 0}, {tenth(8), tenth(7), 0},
                                      {tenth(9), tenth(8), 0}, {tenth(1), tenth(7), 0}, {tenth(2), tenth(14), 0},
                                      {tenth(24), tenth(7), 0}, {tenth(28), tenth(25), 0}});
    struct Case {
        const char* why;
        CVertexArray polygon;
        CKante query;
        double t;
    };
    const Case cases[] = {
        // The slanted edge is cut at y = 1.25 where it meets x = 1.1; that cut point, rounded up
        // to the next double, becomes an x split. The query's part beyond that split starts just
        // past the crossing and lies wholly on one side of the edge.
        {"a crossing at the rounded cut point that became a split",
         Poly({{1.25, 1.5, 0}, {0.5, 0.25, 0}, {0.75, 1.25, 0}, {0.75, 1.75, 0}, {1.25, 1.5, 0}}),
         CKante({0.751, 1.25, 0}, {2.25, 1.25, 0}), (1.1 - 0.751) / (2.25 - 0.751)},
        // 1.8900000000000001 is the double after 1.89.
        {"a query through a vertex on the corner of two splits", tenths,
         CKante({-1.34, 1.8900000000000001, 0}, {tenth(24), tenth(7), 0}), 7.0 / 17.0},
        {"the same query backwards, starting on a vertex", tenths,
         CKante({tenth(24), tenth(7), 0}, {-1.34, 1.8900000000000001, 0}), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto tree = CEdgeTree::Build(c.polygon);
        EXPECT_NEAR(tree->FirstHit(c.query), c.t, 1e-12);
        EXPECT_EQ(tree->AnyHit(c.query), 1);
    }
}

// The same questions answered by testing every edge.
struct BruteForce {
    const CVertexArray& poly;

    double FirstHit(const CVertex& a, const CVertex& b) const
    {
        double best = CEdgeTree::kNoHit;
        for (std::int64_t i = 0; i + 1 < poly.GetSize(); ++i)
            best = std::min(best, Meet(a, b, poly[i], poly[i + 1]));
        return best;
    }

    static double Side(const CVertex& o, const CVertex& d, const CVertex& p)
    {
        return (d.x - o.x) * (p.y - o.y) - (d.y - o.y) * (p.x - o.x);
    }

    static double Meet(const CVertex& a, const CVertex& b, const CVertex& c, const CVertex& d)
    {
        if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x) ||
            std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y))
            return CEdgeTree::kNoHit;
        if (Side(c, d, a) * Side(c, d, b) > 0 || Side(a, b, c) * Side(a, b, d) > 0)
            return CEdgeTree::kNoHit;
        const double denom = Side({0, 0, 0}, CVertex(b.x - a.x, b.y - a.y, 0), CVertex(d.x - c.x, d.y - c.y, 0));
        if (std::fabs(denom) > 1e-15)
            return Side(c, d, a) / denom;
        auto within = [&](const CVertex& q) { return (q.x - c.x) * (q.x - d.x) + (q.y - c.y) * (q.y - d.y) <= 0; };
        return within(a) || within(b) ? 1.0 : CEdgeTree::kNoHit;
    }

    // Whether a-b meets an edge it nearly runs along, with a cross product of their directions
    // too small to place the crossing.
    bool MeetsNearlyParallel(const CVertex& a, const CVertex& b) const
    {
        for (std::int64_t i = 0; i + 1 < poly.GetSize(); ++i) {
            const CVertex& c = poly[i];
            const CVertex& d = poly[i + 1];
            const double lx = b.x - a.x;
            const double ly = b.y - a.y;
            const double dx = d.x - c.x;
            const double dy = d.y - c.y;
            if (std::fabs(lx * dy - ly * dx) <= 1e-9 * std::hypot(lx, ly) * std::hypot(dx, dy) &&
                Meet(a, b, c, d) != CEdgeTree::kNoHit)
                return true;
        }
        return false;
    }

    // Even-odd rule: crossings of the ray from p towards +x.
    int Inside(const CVertex& p) const
    {
        bool inside = false;
        for (std::int64_t i = 0; i + 1 < poly.GetSize(); ++i) {
            const CVertex& c = poly[i];
            const CVertex& d = poly[i + 1];
            if ((c.y > p.y) != (d.y > p.y) && p.x < c.x + (p.y - c.y) * (d.x - c.x) / (d.y - c.y))
                inside = !inside;
        }
        return inside ? 1 : -1;
    }
};

CVertexArray RandomPolygon(std::mt19937& rng, int n, bool starShaped)
{
    std::uniform_real_distribution<double> coord(0.0, 10.0);
    std::vector<CVertex> pts;
    if (starShaped) {
        // Sorted angles around the centre give a simple polygon.
        std::vector<double> angles(n);
        std::uniform_real_distribution<double> angle(0.0, 2 * std::numbers::pi);
        for (double& a : angles)
            a = angle(rng);
        std::sort(angles.begin(), angles.end());
        std::uniform_real_distribution<double> radius(1.0, 5.0);
        for (double a : angles) {
            const double r = radius(rng);
            pts.emplace_back(5 + r * std::cos(a), 5 + r * std::sin(a), 0.25);
        }
    } else {
        for (int i = 0; i < n; ++i)
            pts.emplace_back(coord(rng), coord(rng), 0.25);
    }
    pts.push_back(pts.front());
    return CVertexArray(std::move(pts));
}

TEST(EdgeTree, AgreesWithTestingEveryEdge)
{
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<double> coord(-1.0, 11.0);
    for (const int n : {3, 5, 20, 100, 400}) {
        for (const bool star : {true, false}) {
            // Random vertices make an outline that crosses itself about n^2 / 10 times, each
            // crossing one more cut: 100 are plenty for that kind.
            if (!star && n > 100)
                continue;
            SCOPED_TRACE(testing::Message() << n << (star ? " star-shaped" : " random") << " vertices");
            const CVertexArray poly = RandomPolygon(rng, n, star);
            const auto tree = CEdgeTree::Build(poly);
            const BruteForce brute{poly};
            for (int q = 0; q < 200; ++q) {
                const CVertex a(coord(rng), coord(rng), 0);
                const CVertex b(coord(rng), coord(rng), 0);
                const double expected = brute.FirstHit(a, b);
                EXPECT_NEAR(tree->FirstHit(CKante(a, b)), expected, 1e-9) << q;
                EXPECT_EQ(tree->AnyHit(CKante(a, b)), expected <= 1.5 ? 1 : 0) << q;
                EXPECT_EQ(tree->Locate(a, 10, 10), brute.Inside(a)) << q;
            }
            // The vertices are the split coordinates: the ray to one ends on a split.
            for (std::int64_t i = 0; i + 1 < poly.GetSize(); ++i)
                EXPECT_EQ(tree->Locate(poly[i], 10, 10), 0) << i;
        }
    }
}

TEST(EdgeTree, AgreesWithTestingEveryEdgeFarFromTheOrigin)
{
    // Large coordinates make the cuts of the queries round more coarsely; a long outline makes
    // most nodes lie beside a query.
    std::mt19937 rng(7);
    const CVektor offset(1e6, -2e6, 0);
    CVertexArray poly = RandomPolygon(rng, 1000, true);
    for (CVertex& p : poly)
        p += offset;
    const auto tree = CEdgeTree::Build(poly);
    const BruteForce brute{poly};
    std::uniform_real_distribution<double> coord(-1.0, 11.0);
    for (int q = 0; q < 300; ++q) {
        const CVertex a = CVertex(coord(rng), coord(rng), 0) + offset;
        const CVertex b = CVertex(coord(rng), coord(rng), 0) + offset;
        const double expected = brute.FirstHit(a, b);
        EXPECT_NEAR(tree->FirstHit(CKante(a, b)), expected, 1e-9) << q;
        EXPECT_EQ(tree->AnyHit(CKante(a, b)), expected <= 1.5 ? 1 : 0) << q;
    }
}

// Every split of the inner nodes, (axis, coordinate), and every piece end: the vertices and the
// rounded cut points.
void CollectSplits(const CEdgeTree& node, std::vector<std::pair<int, double>>& splits, std::vector<CVertex>& ends)
{
    if (node.IsLeaf()) {
        for (const CKante& piece : node.GetEdges()->Edges()) {
            ends.emplace_back(piece.pieceStart.x, piece.pieceStart.y, 0);
            ends.emplace_back(piece.pieceEnd.x, piece.pieceEnd.y, 0);
        }
        return;
    }
    splits.emplace_back(node.GetAxis(), node.GetSplit());
    CollectSplits(*node.GetLow(), splits, ends);
    CollectSplits(*node.GetHigh(), splits, ends);
}

TEST(EdgeTree, AgreesWithTestingEveryEdgeOnSplitLinesAndVertices)
{
    // Vertices on a grid tie on both axes, so splits fall on vertices and on each other's cut
    // points; a grid of tenths or thirds makes the cut points round. The queries run along the
    // split lines and the vertex coordinates, in both directions, start or end on vertices and
    // on cut points, and pass through the corners where two splits meet.
    std::mt19937 rng(1214);
    for (const double step : {0.25, 0.1, 1.0 / 3.0}) {
        for (const int n : {4, 8, 30, 120}) {
            for (const bool star : {true, false}) {
                SCOPED_TRACE(testing::Message() << n << (star ? " star-shaped" : " random") << " vertices on a grid of "
                                                << step);
                CVertexArray poly = RandomPolygon(rng, n, star);
                for (CVertex& p : poly)
                    p = CVertex(std::round(p.x / step) * step, std::round(p.y / step) * step, p.z);
                const auto tree = CEdgeTree::Build(poly);
                const BruteForce brute{poly};

                std::vector<std::pair<int, double>> splits;
                std::vector<CVertex> ends;
                CollectSplits(*tree, splits, ends);
                std::vector<std::pair<int, double>> lines = splits;
                for (const CVertex& p : poly) {
                    lines.emplace_back(0, p.x);
                    lines.emplace_back(1, p.y);
                }
                std::uniform_int_distribution<std::size_t> pick(0, ends.size() - 1);
                std::uniform_int_distribution<std::size_t> pickSplit(0, splits.size() - 1);
                std::uniform_real_distribution<double> coord(-1.0, 11.0);
                auto gridValue = [&] { return std::round(coord(rng) / step) * step; };
                // An end along a line: a piece end's coordinate, a grid value or anything.
                auto along = [&](int axis) {
                    switch (rng() % 3) {
                    case 0:
                        return ends[pick(rng)][axis];
                    case 1:
                        return gridValue();
                    default:
                        return coord(rng);
                    }
                };
                auto check = [&](const CVertex& a, const CVertex& b) {
                    // Where a query nearly runs along an edge, testing every edge gives a crossing
                    // anywhere along their overlap: no single answer to compare.
                    if (brute.MeetsNearlyParallel(a, b))
                        return;
                    const double expected = brute.FirstHit(a, b);
                    EXPECT_NEAR(tree->FirstHit(CKante(a, b)), expected, 1e-9)
                        << "(" << a.x << ", " << a.y << ") -> (" << b.x << ", " << b.y << ")";
                    EXPECT_EQ(tree->AnyHit(CKante(a, b)), expected <= 1.5 ? 1 : 0)
                        << "(" << a.x << ", " << a.y << ") -> (" << b.x << ", " << b.y << ")";
                };
                for (const auto& [axis, v] : lines) {
                    for (int q = 0; q < 4; ++q) {
                        CVertex a(0, 0, 0);
                        CVertex b(0, 0, 0);
                        a[axis] = v;
                        b[axis] = v;
                        a[1 - axis] = along(1 - axis);
                        b[1 - axis] = along(1 - axis);
                        check(a, b);
                    }
                }
                for (int q = 0; q < 300; ++q) {
                    // Between piece ends, from the grid to one, and on past one.
                    const CVertex& u = ends[pick(rng)];
                    const CVertex& v = ends[pick(rng)];
                    const CVertex w(gridValue(), gridValue(), 0);
                    check(u, v);
                    check(w, v);
                    check(v, w);
                    check(v + (v - u) * 0.5, u);
                    // Through the corner of two splits on different axes.
                    const auto [axis1, v1] = splits.empty() ? std::make_pair(0, 0.0) : splits[pickSplit(rng)];
                    const auto [axis2, v2] = splits.empty() ? std::make_pair(1, 0.0) : splits[pickSplit(rng)];
                    if (axis1 != axis2) {
                        CVertex corner(0, 0, 0);
                        corner[axis1] = v1;
                        corner[axis2] = v2;
                        check(u, corner + (corner - u) * 0.7);
                        check(corner + (corner - u) * 0.7, u);
                    }
                }
            }
        }
    }
}

} // namespace
