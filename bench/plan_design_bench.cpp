// The automatic pass design's search and the plan record.
//
// CalcRules: the largest search the options allow (three passes in the first tool, automatic:
// pass counts 4 to 7, 1 + 7 + 49 + 343 sequences per column) on finished products of 15 and
// 200 positions, on one thread and on all; the grid must not depend on the thread count, and
// the counters show the allocations of a whole search (none per sequence).
// Plan record: writing and reading the fifteen-pass fixture; a load builds no contour.

#include "AllocationCounter.h"
#include "platform/Archive.h"
#include "platform/ParallelFor.h"
#include "rolling/ContourBuildCount.h"
#include "rolling/Kaliberplan.h"
#include "testsupport/TechnologyPlan.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

namespace {

// Builds a synthetic pass plan and times the rule search on it, then times storing and reloading a
// ready-made plan. The search runs first on one thread for a reference grid, and each timed grid
// is compared with it. The write and read runs share one storing helper, so the loader gets the
// bytes that the write run measures.
std::unique_ptr<CKaliberplan> SearchPlan(int positions)
{
    auto plan = std::make_unique<CKaliberplan>();
    plan->SetLimits(std::make_unique<CGrenzabnahme>());
    auto stock = std::make_unique<CAusgangsmaterial>();
    stock->LoadDefaults();
    plan->SetStock(std::move(stock));
    plan->SetRollDimensions(std::make_unique<CWalzenabmessung>());
    auto finished = std::make_unique<CWalzprodukt>();
    const std::uint32_t shapes[] = {SECTION_ROUND, SECTION_OVAL, SECTION_SQUARE, SECTION_RECTANGLE, SECTION_FLAT_SQUARE};
    for (int j = 0; j < positions; ++j) {
        SRPParams params{};
        params.length = j == 0 ? 0.0 : 20.0;
        SCSData d;
        CQuerschnitt::InitSectionData(d);
        // Shape and area depend on j alone, so the plan is the same on every run. As 37 and 100
        // share no factor, the areas first repeat after 100 positions: j = 1 gives 300 + 1400 *
        // 0.37 = 818, j = 3 gives 111 % 100 = 11 and so 454.
        d.type = shapes[j % 5];
        d.ratio = 1.5;
        d.target_area = 300.0 + 1400.0 * static_cast<double>((j * 37) % 100) / 100.0;
        finished->AddPosition(CWalzposition::CWalzpositionFromData(params, d));
    }
    plan->ReplaceFinishedProduct(0, std::move(finished));
    plan->LinkChildren();
    plan->SetFixedPassCountFlag(0);
    plan->SetPrePassCount(3);
    return plan;
}

void BM_CalcRules(benchmark::State& state)
{
    const int positions = static_cast<int>(state.range(0));
    // An argument of 0 stands for all processors; the counter then shows the real number.
    const int threads = state.range(1) == 0 ? platform::ParallelProcessorCount() : static_cast<int>(state.range(1));
    auto plan = SearchPlan(positions);
    platform::SetParallelThreadCount(1);
    // Computed before the timed loop, so the one-thread search adds nothing to the figures.
    const CIntGrid reference = plan->CalcRules();
    platform::SetParallelThreadCount(threads);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench_alloc::Count();
        CIntGrid grid = plan->CalcRules();
        // Read before the comparison, so only the search is counted. Assigned, not summed: the
        // counter shows the last iteration.
        allocations = bench_alloc::Count() - before;
        if (grid.Cells() != reference.Cells() || grid.GetColumns() != reference.GetColumns()) {
            state.SkipWithError("the grid depends on the thread count");
            break;
        }
        benchmark::DoNotOptimize(grid);
    }
    platform::SetParallelThreadCount(0);
    state.counters["threads"] = threads;
    state.counters["allocs_per_search"] = static_cast<double>(allocations);
    // Worked out from the plan's size, not counted by the search: 15 positions give 13 * 400 =
    // 5200.
    state.counters["sequences"] = static_cast<double>((positions - 2) * (1 + 7 + 49 + 343));
}
BENCHMARK(BM_CalcRules)
    ->ArgsProduct({{15, 200}, {1, 2, 4, 0}})
    ->ArgNames({"positions", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

std::vector<std::uint8_t> StorePlan(const CKaliberplan& plan)
{
    CArchive out;
    out.WriteObject(&plan);
    return out.Detach();
}

void BM_PlanWrite(benchmark::State& state)
{
    const auto plan = testsupport::FifteenPassPlan();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto data = StorePlan(*plan);
        bytes = data.size();
        benchmark::DoNotOptimize(data.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PlanWrite)->Unit(benchmark::kMillisecond);

void BM_PlanRead(benchmark::State& state)
{
    const auto data = StorePlan(*testsupport::FifteenPassPlan());
    // Taken after the fixture is built and stored, so contours made on the way there do not count
    // as the load's.
    const SContourBuildCount before = ContourBuildCount();
    for (auto _ : state) {
        // The outer braces matter: with parentheses this line would declare a function. A new
        // archive per iteration starts again at the first byte.
        CArchive in{std::span<const std::uint8_t>(data)};
        const auto plan = in.ReadOwnedObjectAs<CKaliberplan>();
        benchmark::DoNotOptimize(plan.get());
    }
    const SContourBuildCount after = ContourBuildCount();
    // Covers all iterations together, so a single contour built in any of them marks the run as
    // failed.
    const auto built = (after.product - before.product) + (after.groove - before.groove);
    if (built != 0)
        state.SkipWithError("a load built contours");
    state.counters["bytes"] = static_cast<double>(data.size());
    state.counters["contours_built"] = static_cast<double>(built);
}
BENCHMARK(BM_PlanRead)->Unit(benchmark::kMillisecond);

} // namespace
