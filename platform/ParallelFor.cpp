#include "platform/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(_OPENMP)
#include <omp.h>
#endif

namespace platform {

namespace {

std::atomic<int> g_threadSetting {0}; // <= 0: the processor count

// Depth of the loops the calling thread is inside of (0 outside any iteration).
thread_local int t_loopDepth = 0;

class CLoopDepth {
public:
    CLoopDepth() { ++t_loopDepth; }
    ~CLoopDepth() { --t_loopDepth; }
    CLoopDepth(const CLoopDepth&) = delete;
    CLoopDepth& operator=(const CLoopDepth&) = delete;
};

// The first failure by iteration index: later indices stop starting once one failed.
class CLoopFailure {
public:
    explicit CLoopFailure(std::int64_t count) : m_first(count) {}

    bool Skips(std::int64_t index) const { return index > m_first.load(std::memory_order_relaxed); }

    void Record(std::int64_t index, std::exception_ptr e)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_error && m_errorIndex < index)
            return;
        m_error = std::move(e);
        m_errorIndex = index;
        m_first.store(index, std::memory_order_relaxed);
    }

    void RethrowIfAny()
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    std::atomic<std::int64_t> m_first;
    std::mutex m_mutex;
    std::exception_ptr m_error;
    std::int64_t m_errorIndex = 0;
};

void RunOne(detail::ParallelBody body, void* context, std::int64_t index, int thread, CLoopFailure& failure)
{
    if (failure.Skips(index))
        return;
    try {
        body(context, index, thread);
    } catch (...) {
        failure.Record(index, std::current_exception());
    }
}

// Block of thread t of n over count iterations: sizes differ by at most one, lower threads first.
void StaticBlock(std::int64_t count, int n, int t, std::int64_t& begin, std::int64_t& end)
{
    const std::int64_t base = count / n;
    const std::int64_t extra = count % n;
    begin = t * base + std::min<std::int64_t>(t, extra);
    end = begin + base + (t < extra ? 1 : 0);
}

void RunTeamMember(std::int64_t count, ParallelSchedule schedule, int n, int t, detail::ParallelBody body,
                   void* context, std::atomic<std::int64_t>& next, CLoopFailure& failure)
{
    CLoopDepth depth;
    if (schedule == ParallelSchedule::kStatic) {
        std::int64_t begin = 0;
        std::int64_t end = 0;
        StaticBlock(count, n, t, begin, end);
        for (std::int64_t i = begin; i < end; ++i)
            RunOne(body, context, i, t, failure);
    } else {
        for (std::int64_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed))
            RunOne(body, context, i, t, failure);
    }
}

} // namespace

void SetParallelThreadCount(int n)
{
    g_threadSetting.store(n, std::memory_order_relaxed);
}

int ParallelProcessorCount()
{
#if defined(_OPENMP)
    return std::max(1, omp_get_num_procs());
#else
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
#endif
}

int ParallelThreadCount()
{
    const int n = g_threadSetting.load(std::memory_order_relaxed);
    return n > 0 ? n : ParallelProcessorCount();
}

bool InParallelLoop()
{
    return t_loopDepth > 0;
}

void detail::RunParallelFor(std::int64_t count, ParallelSchedule schedule, int threads, ParallelBody body,
                            void* context)
{
    if (count <= 0)
        return;
    int n = threads > 0 ? threads : ParallelThreadCount();
    if (t_loopDepth > 0)
        n = 1;
    n = static_cast<int>(std::min<std::int64_t>(n, count));

    CLoopFailure failure(count);
    std::atomic<std::int64_t> next {0};
    if (n == 1) {
        RunTeamMember(count, schedule, 1, 0, body, context, next, failure);
        failure.RethrowIfAny();
        return;
    }

#if defined(_OPENMP)
    // The team is asked for n threads but may get fewer; the blocks follow the real size.
#pragma omp parallel num_threads(n)
    {
        RunTeamMember(count, schedule, omp_get_num_threads(), omp_get_thread_num(), body, context, next,
                      failure);
    }
#else
    std::vector<std::thread> team;
    team.reserve(static_cast<std::size_t>(n - 1));
    try {
        for (int t = 1; t < n; ++t)
            team.emplace_back(RunTeamMember, count, schedule, n, t, body, context, std::ref(next),
                              std::ref(failure));
    } catch (...) {
        // Threads that could not be started leave their static blocks undone: run them here.
        for (int t = static_cast<int>(team.size()) + 1; t < n && schedule == ParallelSchedule::kStatic; ++t)
            RunTeamMember(count, schedule, n, t, body, context, next, failure);
    }
    RunTeamMember(count, schedule, n, 0, body, context, next, failure);
    for (std::thread& member : team)
        member.join();
#endif
    failure.RethrowIfAny();
}

} // namespace platform
