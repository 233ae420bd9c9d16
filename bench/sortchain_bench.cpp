// The importers' second chaining pass: SortChain in the closest-pair mode (mode 2, tolerance
// 1000) on loose edges of one closed polygon, stored in a shuffled order. "touching": the
// edges share their end points exactly, so every scan ends at its first gap of 0; "gapped":
// every joint is open by 1e-4, so every scan visits every pair. "pairs": n / 2 separate corners of
// two edges each on a grid, stored shuffled, chained with tolerance 1 so that every join is of two short edges and the
// time is that of finding the pairs; its sizes 1000, 8000 and 32000 show the growth of the
// search itself (n log n: the partner searches read a fixed few cells each, the heap of bests
// costs log n). The polygon's one growing curve is built once at the end from its pieces, so
// its joins cost the size of each piece. Time per call, including the copy of the loose edges
// it starts from.

#include "geometry/core/GroupArray.h"
#include "geometry/curves/Edge.h"
#include "geometry/curves/SortChain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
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

// n / 2 corners of two touching edges, 10 apart on a grid, in a fixed shuffled order.
CGroupArray LooseCorners(int n)
{
    std::vector<std::unique_ptr<CEdge>> edges;
    const int side = static_cast<int>(std::ceil(std::sqrt(n / 2.0)));
    for (int k = 0; k < n / 2; ++k) {
        const CVertex corner(10.0 * (k % side), 10.0 * (k / side), 0.0);
        edges.push_back(std::make_unique<CEdge>(corner + CVektor(-3, 0, 0), corner));
        edges.push_back(std::make_unique<CEdge>(corner, corner + CVektor(0, 3, 0)));
    }
    std::uint32_t s = 2463534242u;
    for (std::size_t i = edges.size(); i > 1; --i) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        std::swap(edges[i - 1], edges[s % static_cast<std::uint32_t>(i)]);
    }
    CGroupArray g;
    for (auto& e : edges)
        g.Add(std::move(e));
    return g;
}

void Chain(benchmark::State& state, const CGroupArray& loose, double tolerance)
{
    std::int32_t left = 0;
    for (auto _ : state) {
        CGroupArray g(loose);
        SortChain(g, 2, tolerance);
        left = g.GetSize();
        benchmark::DoNotOptimize(left);
    }
    state.counters["curves_left"] = left;
}

void Run(benchmark::State& state, double gap)
{
    Chain(state, LooseEdges(static_cast<int>(state.range(0)), gap), 1000.0);
}

void BM_SortChainClosestTouching(benchmark::State& state)
{
    Run(state, 0.0);
}
void BM_SortChainClosestGapped(benchmark::State& state)
{
    Run(state, 1e-4);
}

void BM_SortChainClosestPairs(benchmark::State& state)
{
    Chain(state, LooseCorners(static_cast<int>(state.range(0))), 1.0); // the corners stay apart
}

BENCHMARK(BM_SortChainClosestTouching)->Arg(200)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortChainClosestGapped)->Arg(200)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortChainClosestPairs)->Arg(1000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

} // namespace
