#pragma once
// Rows that set a run on N threads beside the same run on one thread. Each iteration runs both,
// one right after the other, so a busy machine slows both alike and the ratios hold where the
// absolute times drift. Counters (milliseconds, medians of the iterations):
//   wall_1t, cpu_1t   the run on one thread: wall clock, processor time of the whole process;
//   wall_Nt, cpu_Nt   the same run on the row's thread count;
//   speedup           wall_1t / wall_Nt: above 1 the threads shortened the run;
//   cpu_ratio         cpu_Nt / cpu_1t: what the threads cost in processor time.
// A row with cpu_ratio above 1 and speedup near 1 has threads that add work and give nothing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>
#include <sys/resource.h>

namespace bench_threads {

// Processor seconds of the whole process (every thread), user and system.
inline double ProcessSeconds()
{
    rusage use {};
    ::getrusage(RUSAGE_SELF, &use);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

struct STimes {
    double wall = 0.0; // seconds
    double cpu = 0.0;  // seconds
};

// run() timed by the wall clock and the process's processor time.
template <class Run>
STimes Timed(Run&& run)
{
    const double cpu = ProcessSeconds();
    const auto wall = std::chrono::steady_clock::now();
    run();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(), ProcessSeconds() - cpu};
}

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

// The times of the iterations of one row, both thread counts.
class CSideBySide {
public:
    void Add(const STimes& one, const STimes& many)
    {
        m_wall1.push_back(one.wall);
        m_cpu1.push_back(one.cpu);
        m_wallN.push_back(many.wall);
        m_cpuN.push_back(many.cpu);
    }

    void Report(benchmark::State& state) const
    {
        const double wall1 = Median(m_wall1), cpu1 = Median(m_cpu1), wallN = Median(m_wallN), cpuN = Median(m_cpuN);
        state.counters["wall_1t"] = 1e3 * wall1;
        state.counters["cpu_1t"] = 1e3 * cpu1;
        state.counters["wall_Nt"] = 1e3 * wallN;
        state.counters["cpu_Nt"] = 1e3 * cpuN;
        state.counters["speedup"] = wall1 / std::max(wallN, 1e-12);
        state.counters["cpu_ratio"] = cpuN / std::max(cpu1, 1e-12);
    }

private:
    std::vector<double> m_wall1, m_cpu1, m_wallN, m_cpuN;
};

} // namespace bench_threads
