// The IGES reader on generated files of trimmed surfaces: time per MB as the file grows and
// with the parameter data against the directory order, and the build passes at 1, 2 and 4
// threads (the build_s counter: the passes alone).

#include "IgesFileText.h"
#include "exchange/CadJob.h"
#include "exchange/iges/IGSFile.h"
#include "geometry/core/GroupArray.h"

#include <benchmark/benchmark.h>

#include <map>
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

SIgesReadStats ReadOnce(const std::string& text, int threads)
{
    CCadJob job(CString("bench.igs"));
    CIGSFile file(job);
    file.SetThreadCount(threads);
    file.SetBytes(text);
    if (file.ReadGlobalSection() && file.ReadDirectorySection())
        benchmark::DoNotOptimize(file.ReadEntitiesAndBuild());
    return file.Stats();
}

// Args: entities, P data against the directory order (0 / 1).
void BM_IgesRead(benchmark::State& state)
{
    const std::string& text = Text(static_cast<int>(state.range(0)), state.range(1) != 0);
    SIgesReadStats stats;
    for (auto _ : state)
        stats = ReadOnce(text, 0);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["trimmed"] = static_cast<double>(stats.trimmed);
    state.counters["read_s"] = stats.readSeconds;
    state.counters["build_s"] = stats.buildSeconds;
}
BENCHMARK(BM_IgesRead)->Args({20000, 0})->Args({20000, 1})->Args({160000, 0})->Args({160000, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

// Arg: threads of the build loops, 20,000 entities.
void BM_IgesBuildThreads(benchmark::State& state)
{
    const std::string& text = Text(20000, false);
    SIgesReadStats stats;
    for (auto _ : state)
        stats = ReadOnce(text, static_cast<int>(state.range(0)));
    state.counters["build_s"] = stats.buildSeconds;
}
BENCHMARK(BM_IgesBuildThreads)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

} // namespace
