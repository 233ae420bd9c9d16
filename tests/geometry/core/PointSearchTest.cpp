#include "geometry/core/PointSearch.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <span>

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
    // Keys made once by the caller give the same answers; keys of another array's length are refused.
    const CVertexArray other(RandomPoints(rng, 200, 10.0));
    const CVertexArray mine(RandomPoints(rng, 50, 12.0));
    PointKeyList keys;
    other.SortByKey(keys, 7, CVektor());
    std::vector<std::int32_t> fresh, kept;
    EXPECT_EQ(mine.NearestIndicesSorted(other, keys, kept), mine.NearestIndicesSorted(other, fresh));
    EXPECT_EQ(kept, fresh);
    keys.pop_back();
    EXPECT_THROW(mine.NearestIndicesSorted(other, keys, kept), CInvalidArgException);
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

// Long arrays are compacted in blocks: the points kept in order and the map made one from old
// to new indices, as one pass would; a map not compressed, or pointing outside, is refused
// with the array as it was.
TEST(PointSearch, CompactInBlocksAsOnePass)
{
    const std::size_t n = 200000;
    std::vector<CVertex> pts(n);
    std::vector<std::int32_t> rep(n);
    std::mt19937 rng(4);
    for (std::size_t i = 0; i < n; ++i) {
        pts[i] = CVertex(double(i), 0.0, 0.0);
        rep[i] = i > 0 && rng() % 3 == 0 ? rep[rng() % i] : std::int32_t(i); // a point standing for itself
    }
    std::vector<CVertex> expectedPoints;
    std::vector<std::int32_t> number(n, -1);
    for (std::size_t i = 0; i < n; ++i)
        if (rep[i] == std::int32_t(i)) {
            number[i] = std::int32_t(expectedPoints.size());
            expectedPoints.push_back(pts[i]);
        }
    for (const std::vector<std::int32_t>& bad :
         {std::vector<std::int32_t>(n, 0), std::vector<std::int32_t>(n, std::int32_t(n))}) {
        std::vector<std::int32_t> map = bad;
        map[0] = bad[0] == 0 ? 1 : 0; // 0 -> 1 -> 0: not compressed; else every index outside
        map[1] = 0;
        std::vector<CVertex> copy = pts;
        EXPECT_THROW(CompactToRepresentatives(copy, map), CInvalidArgException);
        EXPECT_EQ(copy.size(), n);
        EXPECT_EQ(copy[n - 1].x, double(n - 1));
    }
    for (const int threads : {1, 3}) {
        platform::SetParallelThreadCount(threads);
        std::vector<CVertex> compact = pts;
        std::vector<std::int32_t> map = rep;
        EXPECT_EQ(CompactToRepresentatives(compact, map), int(n - expectedPoints.size()));
        ASSERT_EQ(compact.size(), expectedPoints.size());
        for (std::size_t i = 0; i < compact.size(); ++i)
            ASSERT_EQ(compact[i].x, expectedPoints[i].x);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(map[i], number[std::size_t(rep[i])]) << i;
    }
    platform::SetParallelThreadCount(0);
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

namespace {

// Welding as a scan over all points in key order (distance to (1, 1, 1), then index), each
// point against the later points of its key window: what the grid search must reproduce.
std::vector<std::int32_t> WeldByKeyScan(const std::vector<CVertex>& points, double tolerance)
{
    const std::size_t n = points.size();
    std::vector<std::pair<double, std::int32_t>> keys;
    for (std::size_t i = 0; i < n; ++i)
        keys.emplace_back(points[i].Component(4), std::int32_t(i));
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return !std::isnan(a.first) && (std::isnan(b.first) || a.first < b.first);
    });
    std::vector<std::int32_t> rep(n);
    for (std::size_t i = 0; i < n; ++i)
        rep[i] = std::int32_t(i);
    struct SCand {
        double d2;
        std::int32_t a, b, lighter;
    };
    std::vector<SCand> cands;
    for (std::size_t k = 0; k < n; ++k) {
        const std::int32_t b = keys[k].second;
        if (rep[b] != b)
            continue;
        for (std::size_t l = k + 1; l < n && keys[l].first - keys[k].first <= tolerance; ++l) {
            const std::int32_t d = keys[l].second;
            const double s = points[b].SquaredDistanceTo(points[d]);
            if ((s != 0.0 && !(s < tolerance * tolerance)) || rep[d] != d)
                continue;
            if (s == 0.0)
                rep[d] = b;
            else
                cands.push_back({s, std::min(b, d), std::max(b, d), 0});
        }
    }
    const auto root = [&rep](std::int32_t i) {
        while (rep[i] != i)
            i = rep[i];
        return i;
    };
    for (std::size_t i = 0; i < n; ++i)
        rep[i] = root(std::int32_t(i));
    std::vector<std::int32_t> weight(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (rep[i] != std::int32_t(i))
            ++weight[rep[i]];
    for (SCand& c : cands) {
        c.a = rep[c.a];
        c.b = rep[c.b];
        ++weight[c.a];
        ++weight[c.b];
    }
    for (SCand& c : cands) {
        if (weight[c.b] > weight[c.a] || (weight[c.b] == weight[c.a] && c.b < c.a))
            std::swap(c.a, c.b);
        c.lighter = weight[c.b];
    }
    std::stable_sort(cands.begin(), cands.end(), [](const SCand& x, const SCand& y) {
        return x.lighter != y.lighter ? x.lighter < y.lighter : x.d2 < y.d2;
    });
    for (const SCand& c : cands)
        if (rep[c.a] == c.a && rep[c.b] == c.b)
            rep[c.b] = c.a;
    for (std::size_t i = 0; i < n; ++i)
        rep[i] = root(std::int32_t(i));
    return rep;
}

} // namespace

// Clouds with exact copies, near copies, points on a lattice (equal keys and equal distances)
// and points that are no finite number: the grid search merges exactly as the key scan does.
TEST(PointSearch, WeldMatchesTheKeyScan)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(-1.0, 1.0);
    for (const double tolerance : {0.0, 1e-7, 1e-4, 0.1, 0.6}) {
        std::vector<CVertex> pts = RandomPoints(rng, 600, 2.0);
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 12; ++j)
                for (int c = 0; c < 1 + (i + j) % 3; ++c)
                    pts.push_back({0.25 * i, 0.25 * j, 0.0});
        for (int i = 0; i < 300; ++i) {
            const CVertex p = pts[std::size_t(i) * 2];
            pts.push_back(p + CVektor(0.3 * tolerance * jitter(rng), 0.3 * tolerance * jitter(rng), 0.0));
            pts.push_back(p + CVektor(0.7 * tolerance, 0.0, 0.0));
            if (i % 50 == 0)
                pts.push_back(p);
        }
        pts.push_back({std::nan(""), 0.0, 0.0});
        pts.push_back({INFINITY, 1.0, 1.0});
        pts.push_back({INFINITY, 1.0, 1.0});
        pts.push_back({1e200, 0.0, 0.0});
        pts.push_back({1e200, 0.0, 0.0});
        // Points whose distance squares to 0 though they differ.
        pts.push_back({0.5, 0.5, 1e-170});
        pts.push_back({0.5, 0.5, 0.0});
        std::shuffle(pts.begin(), pts.end(), rng);
        std::vector<std::int32_t> rep;
        const int merged = WeldPoints(pts, rep, tolerance);
        const std::vector<std::int32_t> expected = WeldByKeyScan(pts, tolerance);
        EXPECT_EQ(rep, expected) << "tolerance " << tolerance;
        int counted = 0;
        for (std::size_t i = 0; i < rep.size(); ++i)
            counted += rep[i] != std::int32_t(i) ? 1 : 0;
        EXPECT_EQ(merged, counted);
        EXPECT_GT(merged, tolerance > 0.0 ? 300 : 100);
    }
    // Points on a sphere about (1, 1, 1): every window of keys is long. Each point comes with
    // a copy and a near copy.
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
    for (const double tolerance : {1e-7, 1e-4, 0.05}) {
        std::vector<CVertex> pts;
        for (int i = 0; i < 1500; ++i) {
            const double a = angle(rng), b = angle(rng) / 2.0;
            const CVertex p(1.0 + 3.0 * std::cos(a) * std::sin(b), 1.0 + 3.0 * std::sin(a) * std::sin(b), 1.0 + 3.0 * std::cos(b));
            pts.push_back(p);
            if (i % 2 == 0)
                pts.push_back(p);
            if (i % 3 == 0)
                pts.push_back(p + CVektor(0.0, 0.4 * tolerance, 0.4 * tolerance));
        }
        std::shuffle(pts.begin(), pts.end(), rng);
        std::vector<std::int32_t> rep;
        const int merged = WeldPoints(pts, rep, tolerance);
        EXPECT_EQ(rep, WeldByKeyScan(pts, tolerance)) << "sphere, tolerance " << tolerance;
        EXPECT_GE(merged, 1250);
    }
}

// A large flat cloud (every window of keys long): the choice of the grid is made on the keys
// unsorted and the grid pairs in blocks on the platform's threads; at every thread count the
// merge is the key scan's, and the one of the given sorted key list.
TEST(PointSearch, LargeWeldMatchesTheKeyScanAtEveryThreadCount)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> jitter(-0.04, 0.04);
    const double tolerance = 0.1;
    std::vector<CVertex> pts;
    for (int i = 0; i < 120000; ++i) {
        const CVertex p(0.5 * (i % 400), 0.5 * (i / 400), 0.0);
        pts.push_back(p);
        if (i % 3 == 0)
            pts.push_back(p); // a copy
        if (i % 4 == 0)
            pts.push_back(p + CVektor(jitter(rng), jitter(rng), 0.0)); // a near copy
    }
    std::shuffle(pts.begin(), pts.end(), rng);
    ASSERT_GE(pts.size(), std::size_t(1) << 17);
    const std::vector<std::int32_t> expected = WeldByKeyScan(pts, tolerance);
    for (const int threads : {1, 3, 8}) {
        platform::SetParallelThreadCount(threads);
        std::vector<std::int32_t> rep, fromKeys;
        WeldPoints(pts, rep, tolerance);
        WeldPoints(pts, SortByDistanceToRef(pts), fromKeys, tolerance);
        EXPECT_TRUE(rep == expected) << "threads " << threads;
        EXPECT_TRUE(fromKeys == expected) << "threads " << threads;
    }
    platform::SetParallelThreadCount(0);
}

// Extending the key list of the first points gives the list of all points as sorting them all
// does: added points with the same key as known ones come after them, keys that are no number
// last in index order; the welds on either list agree.
TEST(PointSearch, ExtendedKeysEqualTheFullSort)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> cell(0, 6);
    std::vector<CVertex> points;
    for (int i = 0; i < 400; ++i)
        points.push_back({cell(rng) * 0.5, cell(rng) * 0.5 + (i % 7 == 0 ? 4e-7 : 0.0), 1.0});
    points[17] = {nan, 0, 0};
    points[250] = {0, nan, 0};
    points[300] = {inf, 0, 0};
    points[390] = {1, 1, 1}; // key 0
    for (const std::size_t known : {std::size_t(0), std::size_t(1), std::size_t(200), std::size_t(280), points.size()}) {
        SCOPED_TRACE(known);
        PointKeyList keys = SortByDistanceToRef(std::span(points).first(known));
        ExtendKeysByDistanceToRef(points, keys);
        const PointKeyList full = SortByDistanceToRef(points);
        ASSERT_EQ(keys.size(), full.size());
        for (std::size_t k = 0; k < keys.size(); ++k) {
            EXPECT_EQ(keys[k].second, full[k].second) << k;
        }
        std::vector<std::int32_t> byKeys;
        std::vector<std::int32_t> plain;
        EXPECT_EQ(WeldPoints(points, keys, byKeys, 1e-6), WeldPoints(points, plain, 1e-6));
        EXPECT_EQ(byKeys, plain);
    }
    PointKeyList tooLong = SortByDistanceToRef(points);
    EXPECT_THROW(ExtendKeysByDistanceToRef(std::span(points).first(10), tooLong), CInvalidArgException);
    std::vector<std::int32_t> rep;
    EXPECT_THROW(WeldPoints(std::span(points).first(10), tooLong, rep, 1e-6), CInvalidArgException);
}
