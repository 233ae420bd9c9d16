// The technology of the alternating plan of 5, 15 and 30 passes (twenty positions, the argument
// is the pass count) recomputed after one edit, without 3D geometry: a finished target area through the section setter (hints 14 and 21), a
// reduction through SetPassValue, a stock size (hint 26). Each iteration is one edit, switching
// between two values so that every edit is a real change. Counters per edit: product and
// groove contour builds; "rejected" counts edits that did not apply (should stay 0).

#include "rolling/ContourBuildCount.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"
#include "testsupport/TechnologyPlan.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int kColumn = 10; // a thick middle column of the fixture

struct SBuilds {
    SContourBuildCount start = ContourBuildCount();
    void Report(benchmark::State& state, std::int64_t rejected) const
    {
        const SContourBuildCount end = ContourBuildCount();
        const double edits = static_cast<double>(state.iterations());
        state.counters["product_builds"] = static_cast<double>(end.product - start.product) / edits;
        state.counters["groove_builds"] = static_cast<double>(end.groove - start.groove) / edits;
        state.counters["rejected"] = static_cast<double>(rejected);
    }
};

void BM_TechnologyFinishedArea(benchmark::State& state)
{
    auto plan = testsupport::AlternatingPassPlan(static_cast<int>(state.range(0)));
    CQuerschnitt* section = plan->GetPosition(plan->GetPassCount(), kColumn)->GetQuerschnitt();
    const double areas[2] = {section->GetCSdata().target_area * 0.95, section->GetCSdata().target_area};
    std::int64_t rejected = 0;
    int k = 0;
    const SBuilds builds;
    for (auto _ : state) {
        SCSData d = section->GetCSdata();
        d.target_area = areas[k];
        k ^= 1;
        rejected += section->SetCSdata(d, 1) != 0;
    }
    builds.Report(state, rejected);
}
BENCHMARK(BM_TechnologyFinishedArea)->Arg(5)->Arg(15)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_TechnologySetPassValue(benchmark::State& state)
{
    auto plan = testsupport::AlternatingPassPlan(static_cast<int>(state.range(0)));
    const int pass = plan->GetPassCount() / 2 + 1;
    const auto [lower, upper] = plan->GetReductionLimits(pass, kColumn);
    const double values[2] = {lower + 0.6 * (upper - lower), plan->GetSectionData(pass, kColumn).reduction};
    std::int64_t rejected = 0;
    int k = 0;
    const SBuilds builds;
    for (auto _ : state) {
        rejected += plan->SetPassValue(pass, kColumn, values[k]) != 0;
        k ^= 1;
    }
    builds.Report(state, rejected);
}
BENCHMARK(BM_TechnologySetPassValue)->Arg(5)->Arg(15)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_TechnologyStockSize(benchmark::State& state)
{
    auto plan = testsupport::AlternatingPassPlan(static_cast<int>(state.range(0)));
    CAusgangsmaterial* stock = plan->GetStock();
    const double sizes[2] = {50.5, stock->GetData().size};
    std::int64_t rejected = 0;
    int k = 0;
    const SBuilds builds;
    for (auto _ : state) {
        SRMData d = stock->GetData();
        d.size = sizes[k];
        k ^= 1;
        rejected += stock->SetData(d) != 1;
    }
    builds.Report(state, rejected);
}
BENCHMARK(BM_TechnologyStockSize)->Arg(5)->Arg(15)->Arg(30)->Unit(benchmark::kMillisecond);

} // namespace
