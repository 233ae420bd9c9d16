// Writing STEP: 5,000 bicubic B-spline faces (untrimmed, each bounded by its domain) built into
// records face by face, built and printed face by face (with the memory this takes against the
// file), and the printing of the finished records alone in bytes per second.

#include "AllocationCounter.h"

#include "exchange/step/STEPExport.h"
#include "exchange/step/STEPWriter.h"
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

// The records of every face built and handed on face by face, as the file writer receives them.
void BM_StepWriteBuild(benchmark::State& state)
{
    const std::unique_ptr<CGroupArray> group = MakeFaces();
    const SP21Header header = MakeStepExportHeader("bench.stp", "2026-12-15T00:00:00+0000");
    for (auto _ : state) {
        std::size_t records = 0;
        BuildStepExport(*group, header, nullptr, nullptr,
                        [&records](std::vector<SP21Record>& piece, bool) { records += piece.size(); });
        benchmark::DoNotOptimize(records);
    }
    state.counters["us_per_face"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFaces,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StepWriteBuild)->Unit(benchmark::kMillisecond);

// Records built and printed face by face, the text handed on in pieces of 1 MiB, as WriteStepFile
// writes a file: the time per face and the peak memory beyond the geometry against the file.
void BM_StepWriteFaceByFace(benchmark::State& state)
{
    const std::unique_ptr<CGroupArray> group = MakeFaces();
    const SP21Header header = MakeStepExportHeader("bench.stp", "2026-12-15T00:00:00+0000");
    double peak = 0, bytes = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench_alloc::LiveBytes();
        bench_alloc::ResetPeak();
        std::string text;
        std::size_t written = 0;
        CSTEPWriter writer(text);
        BuildStepExport(*group, header, nullptr, nullptr, [&](std::vector<SP21Record>& piece, bool isHeader) {
            if (isHeader)
                PrintStepFileStart(writer, piece);
            else
                writer.WriteRecords(piece);
            if (text.size() >= (std::size_t(1) << 20)) {
                benchmark::DoNotOptimize(text.data());
                written += text.size();
                text.clear();
            }
        });
        PrintStepFileEnd(writer);
        written += text.size();
        peak = static_cast<double>(bench_alloc::PeakBytes() - before);
        bytes = static_cast<double>(written);
    }
    state.counters["file_MB"] = bytes / (1 << 20);
    state.counters["peak_over_file"] = peak / bytes;
    state.counters["us_per_face"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFaces,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StepWriteFaceByFace)->Unit(benchmark::kMillisecond);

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
