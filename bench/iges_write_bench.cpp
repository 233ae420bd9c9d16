// Writing IGES files of 2,000 and 16,000 trimmed bicubic surfaces (a 114, the 106 of each loop,
// a 142 per loop and the 144: six entities a surface, outer loop and one hole), into memory
// (the writer's frame and entities) and through the driver to disk. The time per entity should
// not grow with the file, the writer should make no allocation per parameter piece (a real is
// formatted on the stack) and write at 50 MB/s or more. Compare CPU time: the machine may be
// shared.

#include "AllocationCounter.h"
#include "WavyBicubic.h"
#include "exchange/CadJob.h"
#include "exchange/iges/IgesWriter.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexArray.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int kEntitiesPerSurface = 6; // 114, two 106, two 142, 144

std::unique_ptr<CGroupArray> TrimmedSurfaces(int n)
{
    auto group = std::make_unique<CGroupArray>(CString("bench"));
    CVertexArray hole;
    for (const CVertex& p : {CVertex(0.4, 0.4, 0), CVertex(0.4, 0.6, 0), CVertex(0.6, 0.6, 0), CVertex(0.6, 0.4, 0),
                             CVertex(0.4, 0.4, 0)})
        hole.Add(p);
    for (int i = 0; i < n; ++i) {
        SWavy wavy;
        wavy.x0 = 4.0 * (i % 100);
        wavy.amplitude = 0.5 + 0.001 * i;
        auto surface = std::make_unique<CBezSurf>(WavyBicubic(1, wavy));
        surface->AddInnerTrimLoop(&hole);
        group->Add(std::move(surface));
    }
    return group;
}

struct SWriteResult {
    std::size_t bytes = 0;
    std::int32_t entities = 0;
    std::uint64_t allocations = 0;
};

SWriteResult WriteToMemory(const CGroupArray& group, std::string* text = nullptr)
{
    CCadJob job{CString("bench.igs")};
    CIgesWriter writer(job);
    const std::uint64_t before = bench_alloc::Count();
    writer.WriteStartSection();
    writer.WriteGlobalSection();
    writer.BeginParameterSection();
    writer.WriteGeometry(&group);
    writer.WriteTerminateSection();
    SWriteResult result{writer.ByteCount(), writer.EntityCount(), bench_alloc::Count() - before};
    if (text)
        *text = writer.FileBytes();
    return result;
}

void BM_IgesWriteMemory(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::unique_ptr<CGroupArray> group = TrimmedSurfaces(n);
    // One write first, untimed: it counts the parameter pieces, and both sizes are then timed on
    // a heap that has held a file (else the large file's single run pays every first touch).
    std::string text;
    WriteToMemory(*group, &text);
    const auto pieces = static_cast<std::size_t>(std::count(text.begin(), text.end(), ',') + std::count(text.begin(), text.end(), ';'));
    text = std::string();
    SWriteResult last;
    for (auto _ : state)
        last = WriteToMemory(*group);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * last.bytes));
    state.counters["entities"] = last.entities;
    state.counters["file_MB"] = static_cast<double>(last.bytes) / (1 << 20);
    state.counters["per_entity"] = benchmark::Counter(static_cast<double>(state.iterations()) * last.entities,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_surface"] = static_cast<double>(last.allocations) / n;
    state.counters["allocs_per_piece"] = static_cast<double>(last.allocations) / static_cast<double>(pieces);
}
BENCHMARK(BM_IgesWriteMemory)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_IgesWriteFile(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::unique_ptr<CGroupArray> group = TrimmedSurfaces(n);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tolmir-bench-" + std::to_string(::getpid()) + ".igs")).string();
    std::uintmax_t size = 0;
    for (auto _ : state) {
        CCadJob job{CString(path)};
        WriteIgesFile(job, *group, SIgesWriteOptions());
        if (!job.Log().Entries().empty()) {
            state.SkipWithError("the export logged a message");
            break;
        }
        size = std::filesystem::file_size(path);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["per_entity"] = benchmark::Counter(static_cast<double>(state.iterations()) * n * kEntitiesPerSurface,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IgesWriteFile)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);

} // namespace
