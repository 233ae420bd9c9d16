// How the whole STEP read (ReadStepFile: parse, entities, geometry) grows with the file: generated
// files of 1e4, 1e5 and 1e6 CARTESIAN_POINTs listed by one product's shape representation in a
// millimetre context, and files whose shape representation is one list of 1e4 to 1e6 references
// to a single point. Each reports the time per instance, the bytes read per second and the peak
// of the allocations per instance; the files are written once into the temporary folder.

#include "AllocationCounter.h"
#include "StepFileText.h"

#include "exchange/step/STEPException.h"
#include "exchange/step/STEPReader.h"
#include "foundation/Output.h"
#include "geometry/core/GroupArray.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <malloc.h>
#include <map>
#include <string>
#include <unistd.h>

namespace {

using benchstep::Put;
namespace fs = std::filesystem;

constexpr const char* kContext = "#7=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n"
                                 "#8=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#7))"
                                 "REPRESENTATION_CONTEXT('',''));\n";

// points: `count` distinct points, each listed once; else one point listed `count` times.
std::string MakeFile(std::size_t count, bool points)
{
    using u64 = unsigned long long;
    std::string out = benchstep::FileStart("scaling.stp", "2026-12-15T00:00:00") + benchstep::kProductRecords + kContext;
    out.reserve(count * (points ? 64 : 12) + 4096);
    std::string items;
    items.reserve(count * 10);
    for (u64 i = 0; i < count; ++i) {
        const u64 n = 10 + (points ? i : 0);
        if (points || i == 0)
            Put(out, "#%llu=CARTESIAN_POINT('',(%.4f,%.4f,%.4f));\n", n, 0.001 * static_cast<double>(i % 100000),
                0.5 * static_cast<double>(i % 977), -0.25 * static_cast<double>(i % 13));
        Put(items, "%s#%llu", i == 0 ? "" : ",", n);
    }
    out += "#6=SHAPE_REPRESENTATION('',(" + items + "),#8);\nENDSEC;\nEND-ISO-10303-21;\n";
    return out;
}

// The file of one shape, written once per process; its path and size.
const std::pair<std::string, std::uint64_t>& FileOf(std::size_t count, bool points)
{
    // Removed again when the process ends.
    static struct SFiles {
        std::map<std::pair<std::size_t, bool>, std::pair<std::string, std::uint64_t>> byShape;
        ~SFiles()
        {
            std::error_code ec;
            for (const auto& [shape, file] : byShape)
                fs::remove(file.first, ec);
        }
    } files;
    auto& entry = files.byShape[{count, points}];
    if (entry.first.empty()) {
        const std::string text = MakeFile(count, points);
        const fs::path path = fs::temp_directory_path() / ("tolmir_scaling_" + std::to_string(::getpid()) + "_" +
                                                           (points ? "p" : "r") + std::to_string(count) + ".stp");
        std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        entry = {path.string(), text.size()};
    }
    return entry;
}

void ReadScaled(benchmark::State& state, bool points)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto& [path, bytes] = FileOf(count, points);
    SetOutputCallback([](std::int32_t, const CString&) {});
    double peak = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench_alloc::LiveBytes();
        bench_alloc::ResetPeak();
        std::unique_ptr<CGroupArray> group;
        try {
            CSTEPReader reader(path);
            ReadStepFile(reader, group);
        } catch (const CSTEPException& e) {
            state.SkipWithError(("the file did not read: " + e.StepMessage()).c_str());
            break;
        }
        benchmark::DoNotOptimize(group.get());
        peak = static_cast<double>(bench_alloc::PeakBytes() - before);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["file_MB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["peak_B_per_inst"] = peak / static_cast<double>(count);
    state.counters["us_per_inst"] = benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StepReadPoints(benchmark::State& state) { ReadScaled(state, true); }
BENCHMARK(BM_StepReadPoints)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same on a heap that keeps the memory an earlier read freed: the read without the first
// touch of fresh pages, which the allocator asks of the system anew for every large file and
// which some virtual machines make very slow. What remains grows with the file alone.
void BM_StepReadPointsWarmHeap(benchmark::State& state)
{
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    mallopt(M_MMAP_MAX, 0); // large blocks from the heap too, so that they are kept
    try { // fills the heap once
        std::unique_ptr<CGroupArray> group;
        CSTEPReader reader(FileOf(static_cast<std::size_t>(state.range(0)), true).first);
        ReadStepFile(reader, group);
    } catch (const CSTEPException&) {
        // ReadScaled reports it
    }
    ReadScaled(state, true);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024); // the allocator's defaults
    mallopt(M_MMAP_MAX, 65536);
}
BENCHMARK(BM_StepReadPointsWarmHeap)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StepReadReferenceList(benchmark::State& state) { ReadScaled(state, false); }
BENCHMARK(BM_StepReadReferenceList)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
