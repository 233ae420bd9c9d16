// The way of output lines from worker threads to the output pane (a counting sink here), and
// the idle pass that the shell runs many times a second.

#include "AllocationCounter.h"
#include "foundation/Output.h"
#include "foundation/OutputRouting.h"
#include "foundation/events/IdlePass.h"
#include "foundation/events/UITaskQueue.h"
#include "platform/WorkerThread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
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
        std::vector<std::unique_ptr<platform::CWorkerThread>> workers;
        for (int t = 0; t < kThreads; ++t)
            workers.push_back(std::make_unique<platform::CWorkerThread>([&text, total] {
                for (std::size_t i = 0; i < total / kThreads; ++i)
                    WriteOutput(OUTPUT_PROJECT, text);
            }));
        while (sink.lines < total / kThreads * kThreads)
            RunIdlePass();
        for (auto& w : workers)
            w->Join();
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

#include "foundation/ProgressModel.h"
#include "foundation/ScanFiles.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

struct SCountingView : IProgressView {
    std::size_t applied = 0;
    void ApplyProgress(const SProgressState&) override { ++applied; }
};

// A worker reports 1,000,000 positions while the UI thread drains: ns per report. The reports
// share one pending task, so the UI thread repaints far fewer times than it is told.
void BM_ProgressReportsFromAWorker(benchmark::State& state)
{
    SetMainThread();
    auto model = std::make_shared<CProgressModel>();
    SCountingView view;
    model->SetView(&view);
    CProgressModel::Install(model);
    constexpr std::int32_t kReports = 1000000;
    for (auto _ : state) {
        view.applied = 0;
        ReportProgress(PROGRESS_LOAD_CAD, kReports);
        std::atomic<bool> done{false};
        platform::CWorkerThread worker([&done] {
            for (std::int32_t i = 1; i <= kReports; ++i)
                ReportProgress(PROGRESS_SET_POS, i);
            done = true;
        });
        while (!done.load())
            RunIdlePass();
        worker.Join();
        RunIdlePass();
        ReportProgress(PROGRESS_END, 0);
    }
    state.counters["repaints"] = static_cast<double>(view.applied);
    CProgressModel::Uninstall();
    model->SetView(nullptr);
    state.SetItemsProcessed(state.iterations() * kReports);
}
BENCHMARK(BM_ProgressReportsFromAWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scanning a tree of state.range(0) files, a tenth of them projects, 100 to a folder.
void BM_ScanProjectFiles(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const auto count = static_cast<int>(state.range(0));
    const fs::path root = fs::temp_directory_path() / ("tolmir-scan-bench-" + std::to_string(::getpid()));
    for (int i = 0; i < count; ++i) {
        const fs::path folder = root / std::to_string(i / 100);
        if (i % 100 == 0)
            fs::create_directories(folder);
        std::ofstream(folder / (std::to_string(i) + (i % 10 == 0 ? ".prj" : ".txt")));
    }
    std::size_t found = 0;
    for (auto _ : state)
        found = ScanProjectFiles(root, ".prj", true).size();
    fs::remove_all(root);
    state.counters["found"] = static_cast<double>(found);
    state.SetComplexityN(count);
}
BENCHMARK(BM_ScanProjectFiles)->Arg(5000)->Arg(20000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

} // namespace
