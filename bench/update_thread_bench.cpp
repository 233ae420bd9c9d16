// Rebuild passes of the fifteen-pass project as the program runs them: the project opened from
// its file through CTolmirDoc, whose own update thread (CPlanUpdater) runs every pass under the
// document lock, the mass-distribution refresh included. An iteration marks the products stale
// under the lock, as an edit does, and waits until the thread has cleared the word.
// Counters (of the process, so the loop threads of the pass count too): faults, the minor page
// faults of a pass, and cpu_ms, its processor time; the iteration time is the wall time.
// BM_UpdateThreadSteadyPass: every pass after the first of the document's thread.
// BM_UpdateThreadFirstPass: the first pass of a project opened after the process gave its free
// memory back (platform::ReleaseFreeMemory, as after the last project closed).
// BM_WindowLockWait: the window's thread while passes run after a stream of edits: every 2 ms
// it takes the document lock as a view, a page or the explorer does (CCPOwnerLock) and reads
// the plan; every 100 ms it edits (marks the products stale), twenty times, then waits for the
// last pass. Counters: the longest wait for the lock, its 99th percentile, the looks taken.

#include "FifteenPassProject.h"
#include "platform/MemoryPolicy.h"
#include "rolling/Walzprodukt.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

struct SUsage {
    std::int64_t faults = 0;
    double cpuMs = 0.0;
};

SUsage ProcessUsage()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return {usage.ru_minflt, ms(usage.ru_utime) + ms(usage.ru_stime)};
}

std::filesystem::path ProjectFile()
{
    static const std::filesystem::path path = [] {
        const auto p = std::filesystem::temp_directory_path() /
                       ("tolmir_bench_fifteen_" + std::to_string(::getpid()) + ".prj");
        const std::vector<std::uint8_t>& bytes = benchsupport::FifteenPassProjectBytes();
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }();
    return path;
}

std::unique_ptr<CTolmirDoc> OpenProject()
{
    auto doc = std::make_unique<CTolmirDoc>();
    if (!doc->OnOpenDocument(ProjectFile()))
        throw std::runtime_error("the fifteen-pass project did not open");
    return doc;
}

// Marks products and tools stale as an edit does and waits for the update thread's pass.
void RunPassOnThread(CTolmirDoc& doc)
{
    {
        CCPOwnerLock lock(&doc);
        lock.GetPlan()->SetDirty(DIRTY_PRODUCTS | DIRTY_TOOLS);
    }
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        CCPOwnerLock lock(&doc);
        if (lock.GetPlan()->GetDirty() == 0)
            break;
    }
    CEventManager::ProcessEvents();
}

void Report(benchmark::State& state, const SUsage& sum, int passes)
{
    state.counters["faults"] = double(sum.faults) / passes;
    state.counters["cpu_ms"] = sum.cpuMs / passes;
}

void BM_UpdateThreadSteadyPass(benchmark::State& state)
{
    auto doc = OpenProject();
    RunPassOnThread(*doc); // the thread's first pass
    SUsage sum;
    int passes = 0;
    for (auto _ : state) {
        const SUsage before = ProcessUsage();
        RunPassOnThread(*doc);
        const SUsage after = ProcessUsage();
        sum.faults += after.faults - before.faults;
        sum.cpuMs += after.cpuMs - before.cpuMs;
        ++passes;
    }
    Report(state, sum, passes);
    doc->OnCloseDocument();
}
BENCHMARK(BM_UpdateThreadSteadyPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

void BM_UpdateThreadFirstPass(benchmark::State& state)
{
    SUsage sum;
    int passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = OpenProject();
        platform::ReleaseFreeMemory();
        state.ResumeTiming();
        const SUsage before = ProcessUsage();
        RunPassOnThread(*doc);
        const SUsage after = ProcessUsage();
        state.PauseTiming();
        sum.faults += after.faults - before.faults;
        sum.cpuMs += after.cpuMs - before.cpuMs;
        ++passes;
        doc->OnCloseDocument();
        doc.reset();
        state.ResumeTiming();
    }
    Report(state, sum, passes);
}
BENCHMARK(BM_UpdateThreadFirstPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WindowLockWait(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    constexpr int kEdits = 20;
    constexpr auto kEditEvery = std::chrono::milliseconds(100);
    constexpr auto kReadEvery = std::chrono::milliseconds(2);
    auto doc = OpenProject();
    RunPassOnThread(*doc);
    std::vector<double> waits;
    for (auto _ : state) {
        waits.clear();
        int edits = 0;
        bool stale = false;
        auto nextEdit = Clock::now();
        for (;;) {
            const auto before = Clock::now();
            CCPOwnerLock lock(doc.get());
            waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
            CKaliberplan* plan = lock.GetPlan();
            if (stale && plan->GetDirty() == 0)
                stale = false;
            if (edits < kEdits && Clock::now() >= nextEdit) {
                plan->SetDirty(DIRTY_PRODUCTS | DIRTY_TOOLS);
                stale = true;
                ++edits;
                nextEdit += kEditEvery;
            } else if (edits == kEdits && !stale) {
                break;
            }
            lock.Release();
            CEventManager::ProcessEvents();
            std::this_thread::sleep_for(kReadEvery);
        }
    }
    std::sort(waits.begin(), waits.end());
    state.counters["max_wait_ms"] = waits.back();
    state.counters["p99_wait_ms"] = waits[waits.size() * 99 / 100];
    state.counters["looks"] = static_cast<double>(waits.size());
    doc->OnCloseDocument();
}
BENCHMARK(BM_WindowLockWait)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
