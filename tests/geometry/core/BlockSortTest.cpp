#include "geometry/core/BlockSort.h"
#include "platform/ParallelFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct SItem {
    std::int32_t key;
    std::int32_t order; // the place it came from: ties must keep it
    bool operator==(const SItem&) const = default;
};

} // namespace

// Sorted in blocks and merged in rounds on the platform's threads, with many ties, lengths
// that leave a last block short or a run without partner: std::stable_sort's order at every
// thread count.
TEST(BlockSort, StableAsOneSortAtEveryThreadCount)
{
    std::mt19937 rng(8);
    for (const std::size_t n : {std::size_t(1000), std::size_t(200001), std::size_t(3 * 65536 + 17), std::size_t(1100000)}) {
        std::vector<SItem> items(n);
        for (std::size_t i = 0; i < n; ++i)
            items[i] = {std::int32_t(rng() % 5000), std::int32_t(i)};
        const auto less = [](const SItem& a, const SItem& b) { return a.key < b.key; };
        std::vector<SItem> expected = items;
        std::stable_sort(expected.begin(), expected.end(), less);
        for (const int threads : {1, 3}) {
            platform::SetParallelThreadCount(threads);
            std::vector<SItem> sorted = items;
            StableSortInBlocks(sorted, less);
            EXPECT_TRUE(sorted == expected) << "n " << n << " threads " << threads;
        }
        platform::SetParallelThreadCount(0);
    }
}
