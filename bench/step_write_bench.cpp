// Writing STEP: 5,000 bicubic B-spline faces (untrimmed, each bounded by its domain) built into
// records, and the printing of the finished records alone in bytes per second.

#include "exchange/step/STEPExport.h"
#include "geometry/core/GroupArray.h"
#include "geometry/curves/Knotenvektor.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kFaces = 5000;

std::unique_ptr<CGroupArray> MakeFaces()
{
    auto group = std::make_unique<CGroupArray>();
    for (int f = 0; f < kFaces; ++f) {
        const double x0 = 12.0 * (f % 100);
        const double y0 = 12.0 * (f / 100);
        CPointGrid net(4, 4);
        for (std::uint32_t i = 0; i < 4; ++i)
            for (std::uint32_t j = 0; j < 4; ++j)
                net(i, j) = CVertex(x0 + 10.0 * i / 3, y0 + 10.0 * j / 3, 0.5 * ((i * 7 + j * 3) % 5));
        group->Add(std::make_unique<CNurbsSurf>(4, 4, CKnotenvektor(4, 1), CKnotenvektor(4, 1), net, CFaceLoops(),
                                                CString()));
    }
    return group;
}

void BM_StepWriteBuild(benchmark::State& state)
{
    const std::unique_ptr<CGroupArray> group = MakeFaces();
    const SP21Header header = MakeStepExportHeader("bench.stp", "2026-12-15T00:00:00+0000");
    for (auto _ : state) {
        SP21File file = BuildStepExport(*group, header, nullptr);
        benchmark::DoNotOptimize(file.data.size());
    }
    state.counters["us_per_face"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFaces,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StepWriteBuild)->Unit(benchmark::kMillisecond);

void BM_StepWritePrint(benchmark::State& state)
{
    const std::unique_ptr<CGroupArray> group = MakeFaces();
    const SP21File file = BuildStepExport(*group, MakeStepExportHeader("bench.stp", "x"), nullptr);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = PrintStepFile(file);
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_StepWritePrint)->Unit(benchmark::kMillisecond);

} // namespace
