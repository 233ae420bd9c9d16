// The importers' second chaining pass: SortChain in the closest-pair mode (mode 2, tolerance
// 1000) on loose edges of one closed polygon, stored in a shuffled order. "touching": the
// edges share their end points exactly, so every scan ends at its first gap of 0; "gapped":
// every joint is open by 1e-4, so every scan visits every pair. Time per call, including the
// copy of the loose edges it starts from.

#include "geometry/core/GroupArray.h"
#include "geometry/curves/Edge.h"
#include "geometry/curves/SortChain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

CGroupArray LooseEdges(int n, double gap)
{
    std::vector<CVertex> corners;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        corners.emplace_back(100 * std::cos(a), 100 * std::sin(a), 0);
    }
    // A fixed shuffle (xorshift), the same on every run.
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        order[static_cast<std::size_t>(i)] = i;
    std::uint32_t s = 2463534242u;
    for (int i = n - 1; i > 0; --i) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        std::swap(order[static_cast<std::size_t>(i)], order[s % static_cast<std::uint32_t>(i + 1)]);
    }
    CGroupArray g;
    for (int i : order) {
        const CVertex& a = corners[static_cast<std::size_t>(i)];
        const CVertex& b = corners[static_cast<std::size_t>((i + 1) % n)];
        const CVektor along = (b - a) * (gap / (b - a).Length());
        g.Add(std::make_unique<CEdge>(a, b - along));
    }
    return g;
}

void Run(benchmark::State& state, double gap)
{
    const CGroupArray loose = LooseEdges(static_cast<int>(state.range(0)), gap);
    std::int32_t left = 0;
    for (auto _ : state) {
        CGroupArray g(loose);
        SortChain(g, 2, 1000.0);
        left = g.GetSize();
        benchmark::DoNotOptimize(left);
    }
    state.counters["curves_left"] = left;
}

void BM_SortChainClosestTouching(benchmark::State& state)
{
    Run(state, 0.0);
}
void BM_SortChainClosestGapped(benchmark::State& state)
{
    Run(state, 1e-4);
}

BENCHMARK(BM_SortChainClosestTouching)->Arg(200)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortChainClosestGapped)->Arg(200)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

} // namespace
