// The all-intersection sweep on large slices, and point clustering. The sweep's time must
// grow like n log n: from 10^4 to 10^5 segments about 12-20x, not 100x.

#include "geometry/core/IntersectionSweep.h"
#include "geometry/core/PointSearch.h"
#include "geometry/core/VertexMatrix.h"

#include <benchmark/benchmark.h>
#include <random>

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
