#pragma once
// A stable sort of a long array on the platform's threads: fixed blocks of the array (their
// number depends on its length alone) are sorted side by side, each in place, then merged in
// rounds, neighbouring runs pairwise and side by side, through one buffer of the array's size.
// Each sort and merge is stable (a merge takes the earlier run's item on ties), so the order is
// the one std::stable_sort gives, at every thread count.

#include "platform/ParallelFor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace blocksort {

// Blocks hold at least this many items; there are at most kMostBlocks of them.
inline constexpr std::size_t kSmallestBlock = std::size_t(1) << 16;
inline constexpr std::size_t kMostBlocks = 16;
// What sorting or merging a block of items costs, roughly.
inline constexpr std::int64_t kNanosPerBlock = 5'000'000;

} // namespace blocksort

template <class T, class Less>
void StableSortInBlocks(std::vector<T>& items, const Less& less)
{
    using namespace blocksort;
    const std::size_t n = items.size();
    if (n < 2 * kSmallestBlock) {
        std::stable_sort(items.begin(), items.end(), less);
        return;
    }
    const std::size_t blocks = std::min(kMostBlocks, n / kSmallestBlock);
    const std::size_t length = (n + blocks - 1) / blocks;
    const auto edge = [&](std::size_t b) { return std::min(n, b * length); };
    platform::ParallelFor(std::int64_t(blocks), platform::ParallelSchedule::kDynamic, platform::ParallelCost{kNanosPerBlock},
                          [&](std::int64_t b, int) {
                              std::stable_sort(items.begin() + std::ptrdiff_t(edge(std::size_t(b))),
                                               items.begin() + std::ptrdiff_t(edge(std::size_t(b) + 1)), less);
                          });
    std::vector<T> buffer(n);
    std::vector<T>* from = &items;
    std::vector<T>* to = &buffer;
    for (std::size_t run = 1; run < blocks; run *= 2) {
        // Runs of `run` blocks, merged two by two; a last run without partner is copied.
        const std::size_t merges = (blocks + 2 * run - 1) / (2 * run);
        platform::ParallelFor(std::int64_t(merges), platform::ParallelSchedule::kDynamic, platform::ParallelCost{kNanosPerBlock},
                              [&](std::int64_t m, int) {
                                  const std::size_t first = std::size_t(m) * 2 * run;
                                  const auto at = [&](std::vector<T>& v, std::size_t b) {
                                      return v.begin() + std::ptrdiff_t(edge(std::min(b, blocks)));
                                  };
                                  std::merge(at(*from, first), at(*from, first + run), at(*from, first + run),
                                             at(*from, first + 2 * run), at(*to, first), less);
                              });
        std::swap(from, to);
    }
    if (from != &items)
        items.swap(buffer);
}
