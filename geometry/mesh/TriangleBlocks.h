#pragma once
// Loops over a mesh's triangles in fixed blocks of 16,384, spread over the platform's threads
// (geometry/core/IndexBlocks.h): a block's work writes only its own triangles, or its own entry
// of a result kept per block and combined in block order afterwards, so results never depend on
// the thread count.

#include "platform/IndexBlocks.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace triblocks {

inline constexpr std::size_t kBlock = 16384;

// The number of blocks of n triangles.
inline std::size_t Count(std::size_t n)
{
    return indexblocks::CountOf(n, kBlock);
}

// body(begin, end, block) for every block of [0, n); nanosPerBlock is the rough cost of one.
template <class Body>
void ForEachBlock(std::size_t n, std::int64_t nanosPerBlock, Body&& body)
{
    indexblocks::ForEachBlockOf(n, kBlock, nanosPerBlock, std::forward<Body>(body));
}

} // namespace triblocks
