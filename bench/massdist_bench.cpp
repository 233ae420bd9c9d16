// Mass distribution: the refresh of the plan's curves (derived points, section volumes and
// group comparisons), the project record of many long curves and the text import.

#include "AllocationCounter.h"

#include "massdist/Massenverteilung.h"
#include "platform/Archive.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>
#include <string>

namespace {

// A finished product and the curves of its passes, `points` points each, `sections` sections,
// three filters on every curve and a marked group of sections, elongation connected.
void FillPlanCurves(CMassenverteilung& md, int points, int sections)
{
    std::vector<double> pos;
    // Runs to k == sections inclusive, so both ends get a position: 20 sections give 21 positions,
    // 0, 50, ... 1000.
    for (int k = 0; k <= sections; ++k)
        pos.push_back(1000.0 * k / sections);
    md.SetSectionPositions(pos);
    md.SetElongation([](int pass) { return 1.0 + 0.1 * (pass + 2); });
    const std::int32_t types[16] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 4, 1, 2, 6, 7, 8, 9};
    for (int c = 0; c < 16; ++c) {
        SMDCurveProps props;
        props.nType = types[c];
        CMasListItem curve(nullptr, props);
        std::vector<CPoint2D>& p = curve.PointsForUpdate().Points();
        for (int i = 0; i < points; ++i) {
            // Dividing by points - 1 puts the last point exactly on 1000, the last section
            // position; it needs at least two points per curve.
            const double x = 1000.0 * i / (points - 1);
            // The phase c makes the 16 curves differ from each other, and the values stay between
            // 300 and 700.
            p.emplace_back(x, 500.0 + 200.0 * std::sin(x * 0.01 + c));
        }
        curve.AddFilter(CFilter(2.0, 0.0, 100.0, 200.0));
        curve.AddFilter(CFilter(0.5, 10.0, 400.0, 700.0));
        curve.AddFilter(CFilter(1.1, 0.0));
        // One mark per section position, hence sections + 1. The fixed indices below reach 7, so
        // fewer than 7 sections would write past the end.
        std::vector<std::int32_t> marks(static_cast<std::size_t>(sections + 1), 0);
        marks[2] = 1;
        marks[3] = 2;
        marks[7] = 1;
        curve.SetMarks(marks, 1);
        md.InsertCurve(md.Curves().GetSize(), curve);
    }
}

void BM_MassDistRefresh(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const int sections = static_cast<int>(state.range(1));
    CMassenverteilung md;
    FillPlanCurves(md, points, sections);
    SetMassDistColdDisplay(true);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        // Every cache is dropped before the first curve is updated, so no curve is derived while
        // another still holds results of the previous iteration. This loop is timed, but its
        // allocations are not counted.
        for (CMasListItem& c : md.Curves().m_items)
            c.InvalidateCache();
        const std::uint64_t before = bench_alloc::Count();
        for (CMasListItem& c : md.Curves().m_items)
            c.UpdateDerived(true);
        allocations += bench_alloc::Count() - before;
        benchmark::DoNotOptimize(md.Curves()[0].GetSectionLabels().data());
    }
    // The switch was set outside this benchmark's own objects, so it is put back for whatever runs
    // next in the process.
    SetMassDistColdDisplay(false);
    state.counters["allocs/refresh"] = benchmark::Counter(static_cast<double>(allocations) / state.iterations());
    // Points and sections of one curve, not of all 16: 1000 and 20 give 1020.
    state.counters["items"] = points + sections;
}
BENCHMARK(BM_MassDistRefresh)
    ->Args({1000, 20})
    ->Args({4000, 20})
    ->Args({1000, 80})
    ->Args({4000, 80})
    ->Unit(benchmark::kMicrosecond);

// Filled on the first call and shared by the write and read benchmarks: 100 curves of 10,000
// points, a million in all. Callers get the one instance by reference, so a change made by one
// would alter the record the other measures.
CMassenverteilung& LongCurves()
{
    static CMassenverteilung md;
    if (md.Curves().GetSize() == 0)
        for (int c = 0; c < 100; ++c) {
            CMasListItem curve(nullptr);
            std::vector<CPoint2D>& p = curve.PointsForUpdate().Points();
            for (int i = 0; i < 10000; ++i)
                p.emplace_back(0.1 * i, 100.0 + c + std::sin(i * 0.001));
            curve.AddFilter(CFilter(2.0, 0.0, 10.0, 20.0));
            md.InsertCurve(c, curve);
        }
    return md;
}

void BM_MassDistRecordWrite(benchmark::State& state)
{
    // Fetched before the loop, so that building the curves on a first call is not timed.
    CMassenverteilung& md = LongCurves();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A new archive per iteration starts empty, so bytes is the size of one record and not a
        // running total.
        CArchive ar(CArchive::store);
        ar.WriteObject(&md);
        bytes = ar.GetData().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MassDistRecordWrite)->Unit(benchmark::kMillisecond);

void BM_MassDistRecordRead(benchmark::State& state)
{
    CArchive out(CArchive::store);
    out.WriteObject(&LongCurves());
    // The archives below read through a span over this buffer, so it has to outlive the loop.
    const std::vector<std::uint8_t> bytes = out.Detach();
    for (auto _ : state) {
        CArchive ar{std::span<const std::uint8_t>(bytes)};
        // The result goes out of scope in the loop body, so releasing it counts towards the read
        // time.
        auto md = ar.ReadOwnedObjectAs<CMassenverteilung>();
        benchmark::DoNotOptimize(md.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_MassDistRecordRead)->Unit(benchmark::kMillisecond);

void BM_MassDistTextImport(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    std::string text;
    // The longest line takes 17 bytes (two numbers of up to 7 characters, the semicolon, CR and
    // LF), so 24 per line avoids regrowth.
    text.reserve(static_cast<std::size_t>(lines) * 24);
    char line[64];
    for (int i = 0; i < lines; ++i) {
        // A wavy curve: no two neighbours are merged by the clean-up.
        std::snprintf(line, sizeof line, "%g;%g\r\n", 0.05 * i, 300.0 + 100.0 * std::sin(i * 0.37));
        text += line;
    }
    std::uint64_t allocations = 0;
    std::size_t kept = 0;
    for (auto _ : state) {
        std::istringstream in(text);
        // Taken after the stream has been set up: its copy of the text is timed but not counted as
        // an allocation of the import.
        const std::uint64_t before = bench_alloc::Count();
        auto curve = CMassenverteilung::ImportCurveFromText(in);
        allocations += bench_alloc::Count() - before;
        // An import that returns nothing shows up as points = 0.
        kept = curve ? curve->Points().size() : 0;
        benchmark::DoNotOptimize(kept);
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations) / state.iterations());
    state.counters["points"] = static_cast<double>(kept);
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_MassDistTextImport)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
