#include "platform/ParallelNeeds.h"

#include "platform/InvalidArgException.h"

#include <atomic>
#include <memory>

namespace platform {

namespace {

// Where an iteration stands. A thread that waits for one marks it first, so that the thread
// that ends it calls the system to wake it only then: most iterations are never waited for.
constexpr std::int32_t kUnfinished = 0;
constexpr std::int32_t kWaitedFor = 1; // unfinished, and a thread waits for it
constexpr std::int32_t kDone = 2;      // returned
constexpr std::int32_t kAbandoned = 3; // failed, skipped, or above a failure: never returns

struct SNeedsLoop {
    std::span<const std::int32_t> start;
    std::span<const std::int32_t> needs;
    std::unique_ptr<std::atomic<std::int32_t>[]> state;
    // The lowest failing iteration (the count while none failed): everything above it that has
    // not returned is abandoned.
    std::atomic<std::int64_t> firstFailure;
    detail::ParallelBody body;
    void* context;
};

void Finish(std::atomic<std::int32_t>& state, std::int32_t to)
{
    if (state.exchange(to, std::memory_order_acq_rel) == kWaitedFor)
        state.notify_all();
}

// Waits until the iteration returns (true) or is abandoned (false).
bool Await(std::atomic<std::int32_t>& state)
{
    std::int32_t now = state.load(std::memory_order_acquire);
    while (now != kDone) {
        if (now == kAbandoned)
            return false;
        // A failed exchange reloads `now` and decides again.
        if (now == kUnfinished && !state.compare_exchange_weak(now, kWaitedFor, std::memory_order_acq_rel,
                                                               std::memory_order_acquire))
            continue;
        state.wait(kWaitedFor, std::memory_order_acquire);
        now = state.load(std::memory_order_acquire);
    }
    return true;
}

// Iteration `failed` threw: it and every iteration above it that has not returned are
// abandoned, so that none of them waits for an iteration that will never return (one skipped
// without starting included). The stretch above an earlier, higher failure was abandoned then.
void Abandon(SNeedsLoop& loop, std::int64_t failed)
{
    std::int64_t before = loop.firstFailure.load(std::memory_order_acquire);
    while (failed < before && !loop.firstFailure.compare_exchange_weak(before, failed, std::memory_order_acq_rel)) {
    }
    const std::int64_t end = failed < before ? before : failed + 1;
    for (std::int64_t i = failed; i < end; ++i)
        if (loop.state[std::size_t(i)].load(std::memory_order_acquire) != kDone)
            Finish(loop.state[std::size_t(i)], kAbandoned);
}

void RunIteration(void* context, std::int64_t index, int thread)
{
    SNeedsLoop& loop = *static_cast<SNeedsLoop*>(context);
    std::atomic<std::int32_t>& own = loop.state[std::size_t(index)];
    const auto i = std::size_t(index);
    for (std::int32_t k = loop.start[i]; k < loop.start[i + 1]; ++k)
        if (!Await(loop.state[std::size_t(loop.needs[std::size_t(k)])])) {
            Finish(own, kAbandoned);
            return;
        }
    if (loop.firstFailure.load(std::memory_order_acquire) < index) {
        Finish(own, kAbandoned);
        return;
    }
    try {
        loop.body(loop.context, index, thread);
    } catch (...) {
        Abandon(loop, index);
        throw;
    }
    Finish(own, kDone);
}

} // namespace

void detail::RunParallelForNeeds(std::span<const std::int32_t> needStart, std::span<const std::int32_t> needs,
                                 ParallelCost cost, int threads, ParallelBody body, void* context)
{
    if (needStart.empty() || needStart.front() != 0 || std::size_t(needStart.back()) != needs.size())
        AfxThrowInvalidArgException();
    const std::size_t count = needStart.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
        if (needStart[i + 1] < needStart[i])
            AfxThrowInvalidArgException();
        for (std::int32_t k = needStart[i]; k < needStart[i + 1]; ++k)
            if (needs[std::size_t(k)] < 0 || std::size_t(needs[std::size_t(k)]) >= i)
                AfxThrowInvalidArgException();
    }
    if (count == 0)
        return;
    SNeedsLoop loop {needStart, needs, std::make_unique<std::atomic<std::int32_t>[]>(count),
                     std::int64_t(count), body, context};
    RunParallelFor(std::int64_t(count), ParallelSchedule::kDynamic, cost, threads, RunIteration, &loop);
}

} // namespace platform
