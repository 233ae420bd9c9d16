// Where a parallel loop starts to pay: the same small loop on one thread and on two, by the
// work it holds. The crossover is what platform::kParallelMinNanosPerThread stands for (a
// team gets one thread per that much work at most).
//   BM_ParallelForWork/<work ns>/<threads>: 64 iterations of arithmetic worth about `work`
//     nanoseconds of one core in all (calibrated once per run: work_ns is the 1-thread
//     figure measured), run with the cost left unknown so that the team is the one asked
//     for. Wall time: compare the two rows of one size; the smallest size where the 2-thread
//     row is clearly faster is the threshold's measure. The CPU time is the whole process's:
//     a 2-thread row above the 1-thread row's CPU at about its wall time is a thread that only
//     added work. On a loaded machine the crossover moves up: a woken thread waits for a core.

#include "platform/ParallelFor.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace {

constexpr std::int64_t kLoopIterations = 64;

// Dependent arithmetic on one value: `steps` rounds, about a nanosecond each.
double Spin(double x, std::int64_t steps)
{
    for (std::int64_t i = 0; i < steps; ++i)
        x = x * 0.999999 + 1e-7;
    return x;
}

// Rounds of Spin per nanosecond on this machine, measured once.
double RoundsPerNano()
{
    static const double rate = [] {
        constexpr std::int64_t kRounds = 20'000'000;
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Spin(1.0, kRounds));
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        return static_cast<double>(kRounds) / std::max(ns, 1.0);
    }();
    return rate;
}

void BM_ParallelForWork(benchmark::State& state)
{
    const std::int64_t workNs = state.range(0);
    const int threads = static_cast<int>(state.range(1));
    const auto rounds = static_cast<std::int64_t>(RoundsPerNano() * static_cast<double>(workNs) / kLoopIterations);
    std::array<double, kLoopIterations> out {};
    for (auto _ : state) {
        platform::ParallelFor(
            kLoopIterations, platform::ParallelSchedule::kStatic,
            [&](std::int64_t i, int) { out[std::size_t(i)] = Spin(static_cast<double>(i), rounds); }, threads);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["work_ns"] = static_cast<double>(rounds * kLoopIterations) / RoundsPerNano();
}
BENCHMARK(BM_ParallelForWork)
    ->ArgsProduct({{10'000, 30'000, 50'000, 100'000, 200'000, 300'000, 1'000'000}, {1, 2}})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
