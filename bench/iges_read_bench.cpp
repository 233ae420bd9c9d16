// The IGES reader on generated files of trimmed surfaces: time per MB as the file grows and
// with the parameter data against the directory order, and the build passes at 2 and 4 threads
// each beside one thread on 2,000, 20,000 and 160,000 entities. The reads of BM_IgesRead also give the memory
// a read takes: its peak above what was held before (the file's bytes are the benchmark's and
// not counted in it) against the memory its result holds afterwards.

#include "AllocationCounter.h"
#include "IgesFileText.h"
#include "ThreadRows.h"
#include "exchange/CadJob.h"
#include "exchange/iges/IGSFile.h"
#include "geometry/core/GroupArray.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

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

// Args: threads of the build loops, entities. Each iteration reads the file on one thread and
// on N (ThreadRows.h): wall_*, cpu_* the whole read, build_1t / build_Nt (ms) the build passes
// alone, whose speed-up is build_speedup; the read before them runs on one thread at any count.
// The row's time is the N-thread read's wall clock.
void BM_IgesBuildThreads(benchmark::State& state)
{
    const std::string& text = Text(static_cast<int>(state.range(1)), false);
    const int threads = static_cast<int>(state.range(0));
    bench_threads::CSideBySide rows;
    std::vector<double> build1, buildN;
    for (auto _ : state) {
        SIgesReadStats one, many;
        const bench_threads::STimes t1 = bench_threads::Timed([&] { one = ReadOnce(text, 1).stats; });
        const bench_threads::STimes tn = bench_threads::Timed([&] { many = ReadOnce(text, threads).stats; });
        rows.Add(t1, tn);
        build1.push_back(one.buildSeconds);
        buildN.push_back(many.buildSeconds);
        state.SetIterationTime(tn.wall);
    }
    rows.Report(state);
    const double b1 = bench_threads::Median(build1), bn = bench_threads::Median(buildN);
    state.counters["build_1t"] = 1e3 * b1;
    state.counters["build_Nt"] = 1e3 * bn;
    state.counters["build_speedup"] = b1 / std::max(bn, 1e-12);
}
BENCHMARK(BM_IgesBuildThreads)
    ->ArgsProduct({{2, 4}, {2000, 20000, 160000}})
    ->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

} // namespace
