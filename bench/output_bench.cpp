// The way of output lines from worker threads to the output pane (a counting sink here), and
// the idle pass that the shell runs many times a second.

#include "AllocationCounter.h"
#include "foundation/Output.h"
#include "foundation/OutputRouting.h"
#include "foundation/events/IdlePass.h"
#include "foundation/events/UITaskQueue.h"

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

namespace {

struct SCountingSink : IOutputSink {
    std::size_t lines = 0;
    void AddOutputLine(std::int32_t, const CString&) override { ++lines; }
};

// state.range(0) lines written by 4 threads while the UI thread drains them.
void BM_OutputLinesFromFourThreads(benchmark::State& state)
{
    const auto total = static_cast<std::size_t>(state.range(0));
    constexpr int kThreads = 4;
    const CString text(u"Position 12: the groove was fitted to the stock.");
    SetMainThread();
    SCountingSink sink;
    InstallOutputRouting(&sink);
    for (auto _ : state) {
        sink.lines = 0;
        std::vector<std::thread> workers;
        for (int t = 0; t < kThreads; ++t)
            workers.emplace_back([&text, total] {
                for (std::size_t i = 0; i < total / kThreads; ++i)
                    WriteOutput(OUTPUT_PROJECT, text);
            });
        while (sink.lines < total / kThreads * kThreads)
            RunIdlePass();
        for (std::thread& w : workers)
            w.join();
    }
    RemoveOutputRouting();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * total));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OutputLinesFromFourThreads)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond)->UseRealTime();

// An idle pass with nothing queued: it must not allocate, however many handlers there are.
void BM_EmptyIdlePass(benchmark::State& state)
{
    SetMainThread();
    SCountingSink sink;
    InstallOutputRouting(&sink); // one subscribed handler at least
    RunIdlePass();
    const std::uint64_t before = bench_alloc::Count();
    for (auto _ : state)
        RunIdlePass();
    state.counters["allocations"] = static_cast<double>(bench_alloc::Count() - before);
    RemoveOutputRouting();
}
BENCHMARK(BM_EmptyIdlePass);

} // namespace
