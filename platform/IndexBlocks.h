#pragma once
// Loops over the indices [0, n) of a long array in fixed blocks (65,536 unless a caller names
// its own size), spread over the threads of ParallelFor (dynamic schedule), beside which it lives.
// The blocks depend on n and the block size alone: a block's work writes only its own entries,
// or its own entry of a result kept per block and combined in block order afterwards, so
// results never depend on the thread count.

#include "platform/ParallelFor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace indexblocks {

inline constexpr std::size_t kBlock = std::size_t(1) << 16;

// The number of blocks of `block` indices that cover n.
inline std::size_t CountOf(std::size_t n, std::size_t block)
{
    return (n + block - 1) / block;
}

// body(begin, end, index) for every block of `block` indices of [0, n); nanosPerBlock is the
// rough cost of one.
template <class Body>
void ForEachBlockOf(std::size_t n, std::size_t block, std::int64_t nanosPerBlock, Body&& body)
{
    platform::ParallelFor(std::int64_t(CountOf(n, block)), platform::ParallelSchedule::kDynamic,
                          platform::ParallelCost{nanosPerBlock}, [&](std::int64_t b, int) {
                              const std::size_t begin = std::size_t(b) * block;
                              body(begin, std::min(n, begin + block), std::size_t(b));
                          });
}

// The same with blocks of kBlock.
inline std::size_t Count(std::size_t n)
{
    return CountOf(n, kBlock);
}

template <class Body>
void ForEachBlock(std::size_t n, std::int64_t nanosPerBlock, Body&& body)
{
    ForEachBlockOf(n, kBlock, nanosPerBlock, std::forward<Body>(body));
}

} // namespace indexblocks
