// The replaced global operator new and delete behind AllocationCounter.h. Sizes come from
// malloc_usable_size, so that unsized deletes are counted too.

#include "AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

// Each thread keeps its own running figures and adds them to the shared ones in batches: one
// shared counter touched by every allocation of every thread made the threads of a parallel
// loop wait for each other's cache line, so multi-threaded benchmarks measured the counter.
// Figures asked for on the thread that did all the allocating are exact; with other threads
// allocating too they are behind by at most one batch per thread.
constexpr std::int64_t kBatchBytes = std::int64_t(1) << 16;
constexpr std::uint64_t kBatchCount = 256;

std::atomic<std::uint64_t> g_count{0};
std::atomic<std::int64_t> g_live{0}; // may dip below 0 while one thread frees what another holds
std::atomic<std::int64_t> g_peak{0};
std::atomic<std::uint64_t> g_epoch{0}; // ResetPeak calls

struct SThreadFigures {
    std::int64_t pending = 0; // bytes allocated minus freed since the last batch
    std::int64_t high = 0; // the most `pending` reached since the last batch
    std::uint64_t count = 0;
    std::uint64_t epoch = 0;
};
constinit thread_local SThreadFigures t_figures;

void RaisePeak(std::int64_t candidate)
{
    std::int64_t peak = g_peak.load(std::memory_order_relaxed);
    while (candidate > peak && !g_peak.compare_exchange_weak(peak, candidate, std::memory_order_relaxed)) {
    }
}

void Flush(SThreadFigures& f)
{
    const std::int64_t before = g_live.fetch_add(f.pending, std::memory_order_relaxed);
    // A high from before the last ResetPeak belongs to the old peak.
    const std::uint64_t epoch = g_epoch.load(std::memory_order_relaxed);
    RaisePeak(before + (f.epoch == epoch ? f.high : f.pending));
    f.epoch = epoch;
    g_count.fetch_add(f.count, std::memory_order_relaxed);
    f.pending = 0;
    f.high = 0;
    f.count = 0;
}

// Hands a finishing thread's figures on.
struct SThreadExit {
    ~SThreadExit() { Flush(t_figures); }
};
thread_local SThreadExit t_exit;

void* Allocate(std::size_t n)
{
    void* p = std::malloc(n ? n : 1);
    if (!p)
        return nullptr;
    (void)&t_exit;
    SThreadFigures& f = t_figures;
    f.pending += static_cast<std::int64_t>(malloc_usable_size(p));
    f.high = std::max(f.high, f.pending);
    if (++f.count >= kBatchCount || f.pending >= kBatchBytes)
        Flush(f);
    return p;
}

void Release(void* p) noexcept
{
    if (!p)
        return;
    SThreadFigures& f = t_figures;
    f.pending -= static_cast<std::int64_t>(malloc_usable_size(p));
    if (f.pending <= -kBatchBytes)
        Flush(f);
    std::free(p);
}

} // namespace

namespace bench_alloc {
std::uint64_t Count() { return g_count.load(std::memory_order_relaxed) + t_figures.count; }
std::uint64_t LiveBytes()
{
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, g_live.load(std::memory_order_relaxed) + t_figures.pending));
}
std::uint64_t PeakBytes()
{
    const std::int64_t own = g_live.load(std::memory_order_relaxed) + t_figures.high;
    return static_cast<std::uint64_t>(std::max<std::int64_t>({0, g_peak.load(std::memory_order_relaxed), own}));
}
void ResetPeak()
{
    Flush(t_figures);
    g_epoch.fetch_add(1, std::memory_order_relaxed);
    t_figures.epoch = g_epoch.load(std::memory_order_relaxed);
    g_peak.store(g_live.load(std::memory_order_relaxed), std::memory_order_relaxed);
}
} // namespace bench_alloc

void* operator new(std::size_t n)
{
    if (void* p = Allocate(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    if (void* p = Allocate(n))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
