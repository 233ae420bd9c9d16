#include "geometry/core/PointSearch.h"

#include <cfloat>
#include <gtest/gtest.h>
#include <random>

namespace {

CVertexArray Points(std::initializer_list<CVertex> pts)
{
    return CVertexArray(std::vector<CVertex>(pts));
}

std::vector<CVertex> RandomPoints(std::mt19937& rng, int count, double extent)
{
    std::uniform_real_distribution<double> u(-extent, extent);
    std::vector<CVertex> out;
    for (int i = 0; i < count; ++i)
        out.push_back({u(rng), u(rng), u(rng)});
    return out;
}

// Index of the nearest point, first on ties: what the searches must agree with.
int BruteNearest(const CVertex& p, const std::vector<CVertex>& other)
{
    int best = 0;
    for (int j = 1; j < static_cast<int>(other.size()); ++j)
        if (p.SquaredDistanceTo(other[j]) < p.SquaredDistanceTo(other[best]))
            best = j;
    return best;
}

} // namespace

TEST(PointSearch, SortByKeySelectors)
{
    const CVertexArray a = Points({{3, 0, 0}, {1, 5, 0}, {2, -1, 4}});
    PointKeyList keys;
    a.SortByKey(keys, 0, {});
    EXPECT_EQ(keys, (PointKeyList{{1, 1}, {2, 2}, {3, 0}}));
    a.SortByKey(keys, 6, {0, 1, 0});
    EXPECT_EQ(keys, (PointKeyList{{-1, 2}, {0, 0}, {5, 1}}));
    // Selector 7: along the unit box diagonal (2, 6, 4) / |(2, 6, 4)|.
    a.SortByKey(keys, 7, {});
    const double len = std::sqrt(56.0);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].second, 0);
    EXPECT_DOUBLE_EQ(keys[0].first, 6.0 / len);
    const PointKeyList ref = SortByDistanceToRef(std::vector<CVertex>{{1, 1, 1}, {0, 0, 0}});
    EXPECT_EQ(ref, (PointKeyList{{0.0, 0}, {std::sqrt(3.0), 1}}));
}

TEST(PointSearch, NearestIndicesStrideSearch)
{
    const CVertexArray a = Points({{0, 0, 0}, {5, 5, 5}});
    const CVertexArray b = Points({{1, 0, 0}, {6, 5, 5}, {2, 0, 0}});
    std::vector<std::int32_t> out;
    EXPECT_EQ(a.NearestIndices(b, out), 0); // both at distance 1: the first wins
    EXPECT_EQ(out, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(a.NearestIndicesSorted(b, out), 0);
    EXPECT_EQ(out, (std::vector<std::int32_t>{0, 1}));

    out = {7};
    EXPECT_EQ(CVertexArray().NearestIndices(b, out), -1);
    EXPECT_EQ(CVertexArray().NearestIndicesSorted(b, out), -1);
    EXPECT_EQ(out, std::vector<std::int32_t>{7}); // untouched
    EXPECT_THROW(a.NearestIndices(CVertexArray(), out), CInvalidArgException);
    EXPECT_THROW(a.NearestIndicesSorted(CVertexArray(), out), CInvalidArgException);
}

TEST(PointSearch, StrideSearchLooksOnlyNearTheCoarseBest)
{
    // m = 8: stride 2. The coarse pass sees 0, 2, 4, 6 and picks 0; the window holds only 1.
    // The true nearest, index 7, lies beyond it: the search is approximate by design.
    const CVertexArray b = Points({{10, 0, 0}, {50, 0, 0}, {40, 0, 0}, {50, 0, 0},
                                   {50, 0, 0}, {50, 0, 0}, {60, 0, 0}, {0.5, 0, 0}});
    const CVertexArray a = Points({{0, 0, 0}});
    std::vector<std::int32_t> out;
    a.NearestIndices(b, out);
    EXPECT_EQ(out[0], 0);
    a.NearestIndicesSorted(b, out); // the sorted search is exact
    EXPECT_EQ(out[0], 7);
}

TEST(PointSearch, SortedSearchMatchesBruteForce)
{
    std::mt19937 rng(12);
    for (int round = 0; round < 20; ++round) {
        const std::vector<CVertex> other = RandomPoints(rng, 1 + round * 7, 10.0);
        const std::vector<CVertex> mine = RandomPoints(rng, 30, 12.0);
        std::vector<std::int32_t> out;
        CVertexArray(mine).NearestIndicesSorted(CVertexArray(other), out);
        for (std::size_t i = 0; i < mine.size(); ++i)
            ASSERT_EQ(out[i], BruteNearest(mine[i], other)) << "round " << round << " point " << i;
    }
    // The point with the smallest key is found when it is the nearest one.
    const CVertexArray b = Points({{0, 0, 0}, {5, 5, 5}, {10, 10, 10}});
    std::vector<std::int32_t> out;
    Points({{-3, -3, -3}}).NearestIndicesSorted(b, out);
    EXPECT_EQ(out[0], 0);
}

TEST(PointSearch, FindOrAddIsInclusive)
{
    CVertexArray a;
    EXPECT_EQ(a.FindOrAdd({1, 2, 3}, 0.5), 0); // empty: appends
    EXPECT_EQ(a.GetSize(), 1);
    EXPECT_EQ(a.FindOrAdd({1.5, 2, 3}, 0.5), 0); // exactly at the tolerance
    EXPECT_EQ(a.FindOrAdd({1.5, 2, 3}, 0.25), 1);
    EXPECT_EQ(a.GetSize(), 2);
    EXPECT_EQ(a.FindOrAdd({1.4, 2, 3}, 0.25), 1); // the nearest, not the first in range
}

TEST(PointSearch, ClusterLighterEndJoinsHeavierAndCompactRemaps)
{
    CVertexArray a = Points({{0, 0, 0}, {0.01, 0, 0}, {1, 0, 0}});
    std::vector<std::int32_t> rep;
    EXPECT_EQ(a.ClusterPoints(rep, 0.1), 1);
    EXPECT_EQ(rep, (std::vector<std::int32_t>{0, 0, 2})); // equal weights: the lower index stays
    a.CompactToRepresentatives(rep);
    EXPECT_EQ(a.Points(), (std::vector<CVertex>{{0, 0, 0}, {1, 0, 0}}));
    EXPECT_EQ(rep, (std::vector<std::int32_t>{0, 0, 1}));

    // Four copies merge at once; a point 2 tol away stays apart.
    CVertexArray copies = Points({{1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1.2, 1, 0}});
    EXPECT_EQ(copies.ClusterPoints(rep, 0.1), 3);
    EXPECT_EQ(rep, (std::vector<std::int32_t>{0, 0, 0, 0, 4}));

    // The heavier point (two copies) stands for its lighter neighbour even with the higher index.
    const std::vector<CVertex> weighted{{0.05, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(WeldPoints(weighted, rep, 0.1), 2);
    EXPECT_EQ(rep, (std::vector<std::int32_t>{1, 1, 1}));

    // u - p - q - r - t on a line, neighbours 0.04 to 0.07 apart: the pairs with a single end
    // (u, t) go first; then p - q (weights 2 and 2, nearer) before q - r (2 and 2): q, taken by
    // p, no longer pulls r into p's cluster.
    const std::vector<CVertex> chain{{0, 0, 0}, {0.04, 0, 0}, {0.11, 0, 0}, {-0.07, 0, 0}, {0.18, 0, 0}};
    EXPECT_EQ(WeldPoints(chain, rep, 0.1), 3);
    EXPECT_EQ(rep, (std::vector<std::int32_t>{0, 0, 2, 0, 2}));
}

TEST(PointSearch, ClusteringMergesOnlyPointsWithinTolerance)
{
    std::mt19937 rng(5);
    std::vector<CVertex> pts = RandomPoints(rng, 400, 1.0);
    for (int i = 0; i < 100; ++i) // near copies of earlier points
        pts.push_back(pts[i * 3] + CVektor(0.001 * (i % 3), 0, 0.0005));
    std::vector<std::int32_t> rep;
    const int merged = WeldPoints(pts, rep, 0.01);
    EXPECT_GE(merged, 60);
    int counted = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        ASSERT_EQ(rep[rep[i]], rep[i]) << "path compressed";
        if (rep[i] != static_cast<std::int32_t>(i)) {
            ++counted;
            EXPECT_LT(pts[i].DistanceTo(pts[rep[i]]), 0.01);
        }
    }
    EXPECT_EQ(counted, merged);
}

TEST(PointSearch, CompactRefusesABadMapAndKeepsUnmergedArrays)
{
    CVertexArray a = Points({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    std::vector<std::int32_t> rep{0, 1, 2};
    a.CompactToRepresentatives(rep);
    EXPECT_EQ(a.GetSize(), 3);
    std::vector<std::int32_t> wrongSize{0, 0};
    EXPECT_THROW(a.CompactToRepresentatives(wrongSize), CInvalidArgException);
    std::vector<std::int32_t> uncompressed{0, 0, 1};
    EXPECT_THROW(a.CompactToRepresentatives(uncompressed), CInvalidArgException);
    EXPECT_EQ(a.GetSize(), 3);
}

TEST(PointSearch, SnapCoordinates)
{
    CVertexArray a = Points({{0.004, 7, 1}, {0.006, 7.004, 2}, {1.0, -3, 3}, {1.005, 7.004, 4}, {1.005, 50, 5}});
    a.SnapCoordinates(0.01);
    const std::vector<CVertex> expected{
        {0, 7.004, 1}, {0, 7.004, 2}, {1.005, -3, 3}, {1.005, 7.004, 4}, {1.005, 50, 5}};
    EXPECT_EQ(a.Points(), expected);

    // A group of one value is never changed, not even to 0; a group anchors at its first key.
    CVertexArray alone = Points({{0.004, 0, 0}, {0.5, 0, 0}, {0.508, 0, 0}, {0.516, 0, 0}});
    alone.SnapCoordinates(0.01);
    EXPECT_EQ(alone[0].x, 0.004);
    EXPECT_EQ(alone[1].x, 0.5); // group 0.5, 0.508: all distinct, the first value
    EXPECT_EQ(alone[2].x, 0.5);
    EXPECT_EQ(alone[3].x, 0.516); // 0.516 - 0.5 > tol: a group of its own
}
