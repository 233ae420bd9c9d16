#pragma once
// The one parallel loop of the program: iterations 0 .. count - 1 spread over a team of threads.
//
// - Thread 0 of a team is always the calling thread, so work that must stay on the caller
//   (progress reports to the UI) checks the thread number it is handed.
// - Schedules: kStatic splits the range into one contiguous block per thread (block sizes differ
//   by at most one, thread t takes block t); kDynamic hands out iterations to the next free
//   thread: one at a time when the cost is unknown, else runs of neighbouring iterations worth
//   about kParallelNanosPerHandout each, and at least kParallelHandoutsPerThread runs a thread so
//   uneven iterations still spread. Threads taking single cheap iterations meet at the shared
//   counter at every step and run slower together than the caller alone.
// - The team has ParallelThreadCount() threads, or the count the caller passes; never more than
//   there are iterations. A caller that keeps one buffer per thread reads the count once, sizes
//   its buffers and passes that same count, so a changed setting cannot outgrow them.
// - No nesting: a loop started inside an iteration of another runs on the thread that started it,
//   serially, and that thread is thread 0 of its own loop.
// - An exception leaving an iteration ends nothing: it is caught, iterations with a higher index
//   that have not started are skipped, and after the loop the exception of the lowest failing
//   index is rethrown on the caller. Which exception arrives therefore does not depend on the
//   thread count or the timing.
// - In a child made by fork() loops run on the caller alone.
// - Small loops run on fewer threads or on the caller alone: a caller that passes the rough
//   cost of an iteration (ParallelCost) gets one thread per kParallelMinNanosPerThread of work
//   at most. Each thread a loop takes costs the process about 20 us of processor time (waking
//   it, handing out, the caches it fills: bench/parallel_for_bench.cpp, 2 cores); on a busy
//   machine a thread that waits for a core holds up the end of the loop besides. A loop of
//   100 us on two threads ended only a little sooner and took a third more processor time;
//   with 100 us or more of work for each thread, what the threads cost is a fifth of the work
//   or less.
// The body must give results independent of the thread count itself: each iteration writes only
// its own output, or per-thread data that are combined in a fixed order afterwards.
//
// The team's threads belong to the platform: started on the first loop that needs them, kept
// for later loops and blocked (not spinning) in between, so idle workers take no processor
// time from the rest of the machine. A loop started while another thread's loop holds the
// team runs on threads of its own, started for that loop. The same code runs in every build,
// the ThreadSanitizer build included, so races in loop bodies are found there.

#include <cstdint>
#include <type_traits>
#include <utility>

namespace platform {

enum class ParallelSchedule { kStatic, kDynamic };

// What one iteration costs, roughly, in nanoseconds of one core; 0 (unknown) counts as large.
struct ParallelCost {
    std::int64_t nanosPerIteration = 0;
};
// Work each thread of a loop must have, at least, for the loop to take it.
constexpr std::int64_t kParallelMinNanosPerThread = 100'000;
// Work a dynamic loop of known cost hands out at a time, and the fewest runs each thread gets.
constexpr std::int64_t kParallelNanosPerHandout = 10'000;
constexpr std::int64_t kParallelHandoutsPerThread = 4;

// Threads of the next loops: n > 0 that many, n <= 0 the number of processors (the start value).
// Loops already running keep their team.
void SetParallelThreadCount(int n);
// The team size loops use unless told otherwise (at least 1).
int ParallelThreadCount();
// The number of processors this process may run on (at least 1): its CPU affinity set, else
// the machine's count.
int ParallelProcessorCount();
// True while the calling thread runs an iteration of a parallel loop.
bool InParallelLoop();

// While one lives, the loops the constructing thread starts run on that thread alone, as loops
// nested in an iteration do: for a job too small for the team as a whole (an import of a small
// file), whose many short loops each pass the per-loop measure yet together cost more processor
// time than they save. Loops of other threads keep their teams. Scopes nest; one ends on the
// thread that made it.
class CSerialLoops {
public:
    CSerialLoops();
    ~CSerialLoops();
    CSerialLoops(const CSerialLoops&) = delete;
    CSerialLoops& operator=(const CSerialLoops&) = delete;
};

// The team a loop of `count` iterations at `cost` gets, asked for `threads` (<= 0: the setting),
// before the system has its say (a refused thread start makes it smaller).
int ParallelTeamSize(std::int64_t count, ParallelCost cost, int threads = 0);
// The iterations a dynamic loop of `count` at `cost` on a team of `team` hands out at a time.
std::int64_t ParallelHandout(std::int64_t count, ParallelCost cost, int team);

namespace detail {
using ParallelBody = void (*)(void* context, std::int64_t index, int thread);
void RunParallelFor(std::int64_t count, ParallelSchedule schedule, ParallelCost cost, int threads,
                    ParallelBody body, void* context);
} // namespace detail

// Calls body(index, thread) for every index in [0, count); thread is the number of the executing
// thread in the team, 0 being the caller. threads <= 0 means ParallelThreadCount().
template <class Body>
void ParallelFor(std::int64_t count, ParallelSchedule schedule, ParallelCost cost, Body&& body, int threads = 0)
{
    static_assert(std::is_invocable_v<Body&, std::int64_t, int>,
                  "the body takes (std::int64_t index, int thread)");
    using Stored = std::remove_reference_t<Body>;
    detail::RunParallelFor(
        count, schedule, cost, threads,
        [](void* context, std::int64_t index, int thread) { (*static_cast<Stored*>(context))(index, thread); },
        const_cast<void*>(static_cast<const void*>(&body)));
}

// The same, for iterations of unknown (large) cost.
template <class Body>
void ParallelFor(std::int64_t count, ParallelSchedule schedule, Body&& body, int threads = 0)
{
    ParallelFor(count, schedule, ParallelCost {}, std::forward<Body>(body), threads);
}

} // namespace platform
