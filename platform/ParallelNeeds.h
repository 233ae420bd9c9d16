#pragma once
// A parallel loop whose iterations need others done first: iteration i starts once every
// iteration it needs has returned, and no sooner, however the others stand. What a reader
// builds whose entities are made of other entities (a composite of its curves, a face of its
// surface and its bounds): each starts as soon as its own parts are built, without a barrier
// after each level of the graph that waits for the slowest thread of the team.
//
// - The needs of i are needs[needStart[i] .. needStart[i + 1]), each lower than i: the
//   iterations come in an order in which everything comes after what it needs. needStart holds
//   count + 1 ascending offsets from 0 to needs.size(); lists that do not fit that, or a need
//   that is not lower than its iteration, are an invalid argument, thrown before anything runs.
// - Iterations are handed out in index order as ParallelFor's dynamic schedule hands them out
//   (runs of neighbours by the cost given, the same team size); a thread whose next iteration
//   still needs one that runs elsewhere waits for it, blocked. The lowest unfinished iteration
//   needs nothing unfinished, so the loop always ends. Thread 0 is the calling thread.
// - An exception leaving an iteration: as in ParallelFor, the exception of the lowest failing
//   index is rethrown on the caller after the loop, and iterations with a higher index that
//   have not started are skipped; so is every iteration with a higher index that is still
//   waiting for one it needs.
// - What an iteration's needs wrote is visible to it. The body must give results independent
//   of the thread count: an iteration reads what its needs (and the work before the loop) made
//   and writes only its own output.

#include "platform/ParallelFor.h"

#include <cstdint>
#include <span>
#include <type_traits>

namespace platform {

namespace detail {
void RunParallelForNeeds(std::span<const std::int32_t> needStart, std::span<const std::int32_t> needs,
                         ParallelCost cost, int threads, ParallelBody body, void* context);
} // namespace detail

// Calls body(index, thread) for every index in [0, needStart.size() - 1), each after the ones
// it needs; threads <= 0 means ParallelThreadCount().
template <class Body>
void ParallelForNeeds(std::span<const std::int32_t> needStart, std::span<const std::int32_t> needs, ParallelCost cost,
                      Body&& body, int threads = 0)
{
    static_assert(std::is_invocable_v<Body&, std::int64_t, int>,
                  "the body takes (std::int64_t index, int thread)");
    using Stored = std::remove_reference_t<Body>;
    detail::RunParallelForNeeds(
        needStart, needs, cost, threads,
        [](void* context, std::int64_t index, int thread) { (*static_cast<Stored*>(context))(index, thread); },
        const_cast<void*>(static_cast<const void*>(&body)));
}

} // namespace platform
