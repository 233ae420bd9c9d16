// The edge search tree over a large outline: building it, and casting hatch-like lines through
// it for their first crossing.

#include "geometry/core/EdgeTree.h"
#include "geometry/core/VertexArray.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// A closed, wavy outline of n edges around (500, 500), like the section of a forged part, each
// point off the smooth curve by less than a tenth of an edge length.
CVertexArray WavyOutline(int n)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-0.002, 0.002);
    std::vector<CVertex> pts;
    pts.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        const double r = 400 + 60 * std::sin(7 * a) + noise(rng);
        pts.emplace_back(500 + r * std::cos(a), 500 + r * std::sin(a), 0.0);
    }
    pts.push_back(pts.front());
    return CVertexArray(std::move(pts));
}

// Segments across the whole box at random heights and slopes.
std::vector<CKante> Queries(int count)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> y(0.0, 1000.0);
    std::vector<CKante> queries;
    queries.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        queries.emplace_back(CVertex(-1.0, y(rng), 0.0), CVertex(1001.0, y(rng), 0.0));
    return queries;
}

void BM_EdgeTreeBuild(benchmark::State& state)
{
    const CVertexArray outline = WavyOutline(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto tree = CEdgeTree::Build(outline);
        benchmark::DoNotOptimize(tree.get());
    }
}
BENCHMARK(BM_EdgeTreeBuild)->Arg(100000)->Unit(benchmark::kMillisecond);

// One iteration is 10^4 first-hit queries.
void BM_EdgeTreeFirstHit(benchmark::State& state)
{
    const auto tree = CEdgeTree::Build(WavyOutline(static_cast<int>(state.range(0))));
    const std::vector<CKante> queries = Queries(10000);
    for (auto _ : state) {
        double sum = 0.0;
        for (const CKante& q : queries)
            sum += tree->FirstHit(q);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(queries.size()));
}
BENCHMARK(BM_EdgeTreeFirstHit)->Arg(100000)->Unit(benchmark::kMillisecond);

// The hatching asks AnyHit before each FirstHit; one iteration is 10^4 queries.
void BM_EdgeTreeAnyHit(benchmark::State& state)
{
    const auto tree = CEdgeTree::Build(WavyOutline(static_cast<int>(state.range(0))));
    const std::vector<CKante> queries = Queries(10000);
    for (auto _ : state) {
        int hits = 0;
        for (const CKante& q : queries)
            hits += tree->AnyHit(q);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(queries.size()));
}
BENCHMARK(BM_EdgeTreeAnyHit)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
