// The IGES reader on generated files of trimmed surfaces: time per MB as the file grows and
// with the parameter data against the directory order, and the build passes at 1, 2 and 4
// threads on 20,000 and 160,000 entities (the build_s counter: the passes alone). The reads of BM_IgesRead also give the memory
// a read takes: its peak above what was held before (the file's bytes are the benchmark's and
// not counted in it) against the memory its result holds afterwards.

#include "AllocationCounter.h"
#include "IgesFileText.h"
#include "exchange/CadJob.h"
#include "exchange/iges/IGSFile.h"
#include "geometry/core/GroupArray.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace {

const std::string& Text(int entities, bool reverse)
{
    static std::map<std::pair<int, bool>, std::string> texts;
    auto& text = texts[{entities, reverse}];
    if (text.empty())
        text = benchiges::TrimmedSurfaces(entities / 8, reverse);
    return text;
}

struct SIgesRead {
    SIgesReadStats stats;
    std::uint64_t peak = 0; // most held during the read, above what was held before
    std::uint64_t result = 0; // held by the result once the reader is gone
};

SIgesRead ReadOnce(const std::string& text, int threads)
{
    SIgesRead out;
    const std::uint64_t before = bench_alloc::LiveBytes();
    bench_alloc::ResetPeak();
    std::unique_ptr<CGroupArray> group;
    {
        CCadJob job(CString("bench.igs"));
        CIGSFile file(job);
        file.SetThreadCount(threads);
        file.SetBytes(text);
        if (file.ReadGlobalSection() && file.ReadDirectorySection())
            group = file.ReadEntitiesAndBuild();
        out.stats = file.Stats();
    }
    benchmark::DoNotOptimize(group.get());
    out.result = bench_alloc::LiveBytes() - std::min(before, bench_alloc::LiveBytes());
    out.peak = bench_alloc::PeakBytes() - std::min(before, bench_alloc::PeakBytes());
    return out;
}

// Args: entities, P data against the directory order (0 / 1).
void BM_IgesRead(benchmark::State& state)
{
    const std::string& text = Text(static_cast<int>(state.range(0)), state.range(1) != 0);
    SIgesRead read;
    for (auto _ : state)
        read = ReadOnce(text, 0);
    const SIgesReadStats& stats = read.stats;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["trimmed"] = static_cast<double>(stats.trimmed);
    state.counters["read_s"] = stats.readSeconds;
    state.counters["build_s"] = stats.buildSeconds;
    // A real read holds the file's bytes too; the target is a peak of at most the file plus
    // what its geometry holds (peak_ratio <= 1).
    state.counters["peak_MB"] = static_cast<double>(read.peak) / 1e6;
    state.counters["result_MB"] = static_cast<double>(read.result) / 1e6;
    state.counters["peak_ratio"] = static_cast<double>(text.size() + read.peak) / static_cast<double>(text.size() + read.result);
}
BENCHMARK(BM_IgesRead)->Args({20000, 0})->Args({20000, 1})->Args({160000, 0})->Args({160000, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

// Args: threads of the build loops, entities. The speed-up of the build is build_s at one
// thread over build_s at N; the read before it runs on one thread at any count. The CPU time
// is the whole process's: a row whose CPU rises above the 1-thread row's without a shorter
// wall time has threads that only add work.
void BM_IgesBuildThreads(benchmark::State& state)
{
    const std::string& text = Text(static_cast<int>(state.range(1)), false);
    SIgesReadStats stats;
    for (auto _ : state)
        stats = ReadOnce(text, static_cast<int>(state.range(0))).stats;
    state.counters["build_s"] = stats.buildSeconds;
    state.counters["read_s"] = stats.readSeconds;
}
BENCHMARK(BM_IgesBuildThreads)
    ->ArgsProduct({{1, 2, 4}, {20000, 160000}})
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
