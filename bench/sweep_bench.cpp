// The all-intersection sweep on large slices, and point clustering. The sweep's time must
// grow like n log n: from 10^4 to 10^5 segments about 12-20x, not 100x.
//   BM_ComputeEnvelopes/<segments>: the sweep and the envelopes of a slice; crossings are the
//     points the sweep added.
//   BM_AllIntersection/<segments>: the sweep's splitting stage alone (Init and AllIntersection,
//     no envelope): the like-for-like figure beside the R-tree baseline.
//   BM_PackedRTreePairs/<segments>: the baseline the sweep is measured against, kept here
//     only: the same slice's segments in a packed R-tree (sort-tile-recursive, 16 boxes a
//     node, built once an iteration), every segment's box queried against it and every pair
//     of boxes that meet tested with SegmentsCross2D; crossings are the pairs that cross
//     (neighbours in a row, which share an end, left out). It finds the crossing pairs only:
//     no splitting, merging or envelope.

#include "geometry/core/IntersectionSweep.h"
#include "geometry/core/PointSearch.h"
#include "geometry/core/Solvers.h"
#include "geometry/core/VertexMatrix.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kRows = 100;

// kRows wavy rows side by side over x in [0, 1000], one unit apart, each of segments / kRows
// segments with jittered vertices. Neighbouring rows cross now and then: about one crossing
// per ten segments, at every size.
CVertexMatrix Slice(int segments)
{
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<double> jitter(-0.4, 0.4);
    std::uniform_real_distribution<double> wave(-0.79, 0.79);
    const int perRow = segments / kRows;
    const double dx = 1000.0 / perRow;
    CVertexMatrix m;
    m.Rows().resize(kRows);
    for (int r = 0; r < kRows; ++r) {
        CVertexArray& row = m.Rows()[static_cast<std::size_t>(r)];
        for (int j = 0; j <= perRow; ++j) {
            const double x = (j == 0 || j == perRow) ? j * dx : (j + jitter(rng)) * dx;
            row.Add({x, r + wave(rng), 0.0});
        }
    }
    return m;
}

void BM_ComputeEnvelopes(benchmark::State& state)
{
    const CVertexMatrix slice = Slice(static_cast<int>(state.range(0)));
    std::int64_t added = 0;
    for (auto _ : state) {
        CIntersectionSweep sweep;
        CIntersectionSweep::RowTags tags;
        sweep.Init(slice, tags);
        sweep.ComputeEnvelopes();
        added = sweep.Points().GetSize();
        benchmark::DoNotOptimize(sweep.LowerEnvelope().data());
    }
    std::int64_t given = 0;
    for (const CVertexArray& row : slice.Rows())
        given += row.GetSize();
    state.counters["crossings"] = static_cast<double>(added - given);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ComputeEnvelopes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

void BM_AllIntersection(benchmark::State& state)
{
    const CVertexMatrix slice = Slice(static_cast<int>(state.range(0)));
    int added = 0;
    for (auto _ : state) {
        CIntersectionSweep sweep;
        CIntersectionSweep::RowTags tags;
        sweep.Init(slice, tags);
        added = sweep.AllIntersection();
        benchmark::DoNotOptimize(sweep.Segments().data());
    }
    state.counters["crossings"] = added;
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AllIntersection)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

struct SBox2 {
    double x0, y0, x1, y1;
    bool Meets(const SBox2& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
    void Add(const SBox2& o)
    {
        x0 = std::min(x0, o.x0);
        y0 = std::min(y0, o.y0);
        x1 = std::max(x1, o.x1);
        y1 = std::max(y1, o.y1);
    }
};

// A packed R-tree over boxes: the leaves sorted into vertical slices by x centre and each slice
// by y centre (sort-tile-recursive), levels stored one after the other, a node's children
// consecutive in the level below.
class CPackedRTree {
public:
    static constexpr std::size_t kFanout = 16;

    explicit CPackedRTree(const std::vector<SBox2>& boxes)
    {
        const std::size_t n = boxes.size();
        m_order.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            m_order[i] = std::int32_t(i);
        const auto cx = [&](std::int32_t i) { return boxes[std::size_t(i)].x0 + boxes[std::size_t(i)].x1; };
        const auto cy = [&](std::int32_t i) { return boxes[std::size_t(i)].y0 + boxes[std::size_t(i)].y1; };
        std::sort(m_order.begin(), m_order.end(), [&](std::int32_t a, std::int32_t b) { return cx(a) < cx(b); });
        const std::size_t leaves = (n + kFanout - 1) / kFanout;
        const auto slices = std::size_t(std::ceil(std::sqrt(double(leaves))));
        const std::size_t perSlice = slices * kFanout;
        for (std::size_t s = 0; s < n; s += perSlice)
            std::sort(m_order.begin() + std::ptrdiff_t(s), m_order.begin() + std::ptrdiff_t(std::min(n, s + perSlice)),
                      [&](std::int32_t a, std::int32_t b) { return cy(a) < cy(b); });
        std::vector<SBox2> level;
        level.reserve(n);
        for (const std::int32_t i : m_order)
            level.push_back(boxes[std::size_t(i)]);
        m_levels.push_back(level);
        while (m_levels.back().size() > 1) {
            const std::vector<SBox2>& below = m_levels.back();
            std::vector<SBox2> up;
            for (std::size_t i = 0; i < below.size(); i += kFanout) {
                SBox2 b = below[i];
                for (std::size_t j = i + 1; j < std::min(below.size(), i + kFanout); ++j)
                    b.Add(below[j]);
                up.push_back(b);
            }
            m_levels.push_back(std::move(up));
        }
    }

    // Calls hit(i) for every box i that meets q.
    template <class Hit>
    void Query(const SBox2& q, Hit&& hit) const
    {
        if (m_levels.empty() || m_levels.back().empty())
            return;
        Visit(m_levels.size() - 1, 0, q, hit);
    }

private:
    template <class Hit>
    void Visit(std::size_t level, std::size_t node, const SBox2& q, Hit& hit) const
    {
        const std::vector<SBox2>& boxes = m_levels[level];
        if (!boxes[node].Meets(q))
            return;
        if (level == 0) {
            hit(m_order[node]);
            return;
        }
        const std::size_t first = node * kFanout;
        const std::size_t last = std::min(m_levels[level - 1].size(), first + kFanout);
        for (std::size_t c = first; c < last; ++c)
            Visit(level - 1, c, q, hit);
    }

    std::vector<std::int32_t> m_order; // leaf position -> box
    std::vector<std::vector<SBox2>> m_levels;
};

void BM_PackedRTreePairs(benchmark::State& state)
{
    const CVertexMatrix slice = Slice(static_cast<int>(state.range(0)));
    struct SSeg {
        CVertex a, b;
        std::int32_t row, k;
    };
    std::vector<SSeg> segs;
    for (std::size_t r = 0; r < slice.Rows().size(); ++r) {
        const CVertexArray& row = slice.Rows()[r];
        for (std::int32_t k = 0; k + 1 < row.GetSize(); ++k)
            segs.push_back({row[k], row[k + 1], std::int32_t(r), k});
    }
    std::int64_t crossings = 0;
    for (auto _ : state) {
        std::vector<SBox2> boxes;
        boxes.reserve(segs.size());
        for (const SSeg& s : segs)
            boxes.push_back({std::min(s.a.x, s.b.x), std::min(s.a.y, s.b.y), std::max(s.a.x, s.b.x), std::max(s.a.y, s.b.y)});
        const CPackedRTree tree(boxes);
        crossings = 0;
        for (std::size_t i = 0; i < segs.size(); ++i)
            tree.Query(boxes[i], [&](std::int32_t j) {
                const SSeg& p = segs[i];
                const SSeg& q = segs[std::size_t(j)];
                if (std::size_t(j) <= i || (p.row == q.row && (q.k == p.k + 1 || p.k == q.k + 1)))
                    return;
                if (SegmentsCross2D(p.a, p.b, q.a, q.b))
                    ++crossings;
            });
        benchmark::DoNotOptimize(crossings);
    }
    state.counters["crossings"] = static_cast<double>(crossings);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PackedRTreePairs)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ClusterPoints(benchmark::State& state)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    std::uniform_real_distribution<double> near(-0.0005, 0.0005);
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<CVertex> points;
    points.reserve(n);
    // Nine in ten random; one in ten a near copy of an earlier point.
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 10 == 9)
            points.push_back(points[i / 2] + CVektor(near(rng), near(rng), near(rng)));
        else
            points.push_back({u(rng), u(rng), u(rng)});
    }
    const CVertexArray array(points);
    std::vector<std::int32_t> rep;
    int merged = 0;
    for (auto _ : state) {
        merged = array.ClusterPoints(rep, 0.001);
        benchmark::DoNotOptimize(rep.data());
    }
    state.counters["merged"] = merged;
}
BENCHMARK(BM_ClusterPoints)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
