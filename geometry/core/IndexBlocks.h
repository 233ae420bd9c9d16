#pragma once
// Loops over the indices [0, n) of a long array in fixed blocks of 65,536, spread over the
// platform's threads (platform/ParallelFor.h, dynamic schedule). The blocks depend on n alone:
// a block's work writes only its own entries, or its own entry of a result kept per block and
// combined in block order afterwards, so results never depend on the thread count.

#include "platform/ParallelFor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace indexblocks {

inline constexpr std::size_t kBlock = std::size_t(1) << 16;

// The number of blocks of n indices.
inline std::size_t Count(std::size_t n)
{
    return (n + kBlock - 1) / kBlock;
}

// body(begin, end, block) for every block of [0, n); nanosPerBlock is the rough cost of one.
template <class Body>
void ForEachBlock(std::size_t n, std::int64_t nanosPerBlock, Body&& body)
{
    platform::ParallelFor(std::int64_t(Count(n)), platform::ParallelSchedule::kDynamic,
                          platform::ParallelCost{nanosPerBlock}, [&](std::int64_t b, int) {
                              const std::size_t begin = std::size_t(b) * kBlock;
                              body(begin, std::min(n, begin + kBlock), std::size_t(b));
                          });
}

} // namespace indexblocks
