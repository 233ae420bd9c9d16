#pragma once
// The one parallel loop of the program: iterations 0 .. count - 1 spread over a team of threads.
//
// - Thread 0 of a team is always the calling thread, so work that must stay on the caller
//   (progress reports to the UI) checks the thread number it is handed.
// - Schedules: kStatic splits the range into one contiguous block per thread (block sizes differ
//   by at most one, thread t takes block t); kDynamic hands out one iteration at a time to the
//   next free thread.
// - The team has ParallelThreadCount() threads, or the count the caller passes; never more than
//   there are iterations. A caller that keeps one buffer per thread reads the count once, sizes
//   its buffers and passes that same count, so a changed setting cannot outgrow them.
// - No nesting: a loop started inside an iteration of another runs on the thread that started it,
//   serially, and that thread is thread 0 of its own loop.
// - An exception leaving an iteration ends nothing: it is caught, iterations with a higher index
//   that have not started are skipped, and after the loop the exception of the lowest failing
//   index is rethrown on the caller. Which exception arrives therefore does not depend on the
//   thread count or the timing.
// The body must give results independent of the thread count itself: each iteration writes only
// its own output, or per-thread data that are combined in a fixed order afterwards.
//
// Builds with OpenMP use its runtime. Without OpenMP (the ThreadSanitizer build: the OpenMP
// runtimes are not instrumented and report false races) the same contract is kept with plain
// threads started per loop, so races in loop bodies are still found there.

#include <cstdint>
#include <type_traits>
#include <utility>

namespace platform {

enum class ParallelSchedule { kStatic, kDynamic };

// Threads of the next loops: n > 0 that many, n <= 0 the number of processors (the start value).
// Loops already running keep their team.
void SetParallelThreadCount(int n);
// The team size loops use unless told otherwise (at least 1).
int ParallelThreadCount();
// The number of processors the runtime sees (at least 1).
int ParallelProcessorCount();
// True while the calling thread runs an iteration of a parallel loop.
bool InParallelLoop();

namespace detail {
using ParallelBody = void (*)(void* context, std::int64_t index, int thread);
void RunParallelFor(std::int64_t count, ParallelSchedule schedule, int threads, ParallelBody body,
                    void* context);
} // namespace detail

// Calls body(index, thread) for every index in [0, count); thread is the number of the executing
// thread in the team, 0 being the caller. threads <= 0 means ParallelThreadCount().
template <class Body>
void ParallelFor(std::int64_t count, ParallelSchedule schedule, Body&& body, int threads = 0)
{
    static_assert(std::is_invocable_v<Body&, std::int64_t, int>,
                  "the body takes (std::int64_t index, int thread)");
    using Stored = std::remove_reference_t<Body>;
    detail::RunParallelFor(
        count, schedule, threads,
        [](void* context, std::int64_t index, int thread) { (*static_cast<Stored*>(context))(index, thread); },
        const_cast<void*>(static_cast<const void*>(&body)));
}

} // namespace platform
