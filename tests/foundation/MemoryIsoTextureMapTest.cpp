// The in-memory iso tile store: capacity from the side, tile 0 kept, lowest free number next,
// exhaustion, the tile layout in the layer images, the value range without NaN, upload marks,
// and threads allocating and storing at once.
#include "foundation/MemoryIsoTextureMap.h"

#include "foundation/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Builds a tile whose value at index i is first + i, so a misplaced value shows where it came
// from.
std::vector<float> Values(float first)
{
    std::vector<float> v(CMemoryIsoTextureMap::kTileValues);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = first + float(i);
    return v;
}

TEST(MemoryIsoTextureMap, CapacityFollowsSideAndLayers)
{
    struct Case {
        std::int32_t side, layers, capacity; // 0: refused
        const char* why;
    };
    // The capacity is (side / 32) squared times the layers: 256 gives 8 x 8 x 4 = 256, and 2048
    // gives 64 x 64 x 16 = 65536. The side 8224 is 257 x 32, so it passes the rule about multiples
    // and is refused for its size alone.
    const Case cases[] = {
        {32, 1, 1, "one tile, the store's own"},
        {256, 4, 256, "8 x 8 tiles a layer"},
        {2048, 16, 65536, "the default: 16-bit tile numbers all used"},
        {8192, 1, 65536, "the largest side"},
        {8192, 2, 0, "more tiles than 16 bits number"},
        {8224, 1, 0, "side above 8192"},
        {48, 1, 0, "not a multiple of 32"},
        {0, 1, 0, "no side"},
        {256, 0, 0, "no layer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.capacity == 0) {
            EXPECT_THROW(CMemoryIsoTextureMap(c.side, c.layers), std::invalid_argument);
            continue;
        }
        const CMemoryIsoTextureMap store(c.side, c.layers);
        EXPECT_EQ(store.GetCapacity(), c.capacity);
        EXPECT_EQ(store.GetSide(), c.side);
    }
}

TEST(MemoryIsoTextureMap, TileZeroIsNeverHandedOutAndExhaustionThrows)
{
    CMemoryIsoTextureMap store(64, 1); // tiles 0 .. 3
    EXPECT_EQ(store.AllocPatch(), 1);
    EXPECT_EQ(store.AllocPatch(), 2);
    EXPECT_EQ(store.AllocPatch(), 3);
    EXPECT_THROW(store.AllocPatch(), CMemoryAllocateException);
    // Tile 0 is not counted as used, so the full store of four tiles reports 3.
    EXPECT_EQ(store.GetUsedCount(), 3);
    const std::int32_t zero = 0;
    // The braces form a view from a pointer and a count, which lets a single number be passed
    // without building a vector.
    store.FreePatches({&zero, 1});
    EXPECT_THROW(store.AllocPatch(), CMemoryAllocateException) << "freeing 0 gives nothing back";
    const std::int32_t two = 2;
    store.FreePatches({&two, 1});
    EXPECT_EQ(store.AllocPatch(), 2) << "after exhaustion a freed tile comes back";
}

TEST(MemoryIsoTextureMap, FreedTilesComeBackLowestFirst)
{
    CMemoryIsoTextureMap store(256, 2); // 128 tiles
    for (int i = 1; i <= 70; ++i)
        ASSERT_EQ(store.AllocPatch(), i);
    // Unknown, repeated and never handed out numbers are ignored.
    const std::vector<std::int32_t> freed = {66, 4, 5, 3, 66, -1, 99, 1000, 5};
    store.FreePatches(freed);
    // Of the nine numbers only 66, 4, 5 and 3 are in use and count once each, so 70 - 4 = 66
    // remain.
    EXPECT_EQ(store.GetUsedCount(), 66);
    EXPECT_EQ(store.AllocPatch(), 3);
    EXPECT_EQ(store.AllocPatch(), 4);
    EXPECT_EQ(store.AllocPatch(), 5);
    EXPECT_EQ(store.AllocPatch(), 66) << "the next free range, across a word of the map";
    // 67 to 70 were never freed, so the next free number after 66 is 71.
    EXPECT_EQ(store.AllocPatch(), 71);
}

TEST(MemoryIsoTextureMap, StoredTileLiesWhereTheTextureCoordinatesPointAndMarksItsLayer)
{
    CMemoryIsoTextureMap store(64, 3); // 2 x 2 tiles a layer
    // Hands out tiles 1 to 6, because StorePatch refuses a number that is not in use. Tile 7 stays
    // free for the checks below.
    for (int i = 1; i <= 6; ++i)
        store.AllocPatch();
    // Handing out a tile does not mark its layer; only storing does.
    EXPECT_TRUE(store.TakeMarkedLayers().empty());
    // Tile 6: layer 1, column 0, row 1.
    store.StorePatch(6, Values(0.0f));
    EXPECT_EQ(store.TakeMarkedLayers(), std::vector<std::int32_t>{1});
    EXPECT_TRUE(store.TakeMarkedLayers().empty()) << "taking clears the marks";
    std::vector<float> layer(64 * 64);
    store.ReadLayer(1, layer);
    // Samples the first, an inner and the last row and column of the tile. For i = 13 and j = 7
    // the layer index is (32 + 7) * 64 + 13 = 2509 and the value is 7 * 32 + 13 = 237.
    for (int j : {0, 7, 31})
        for (int i : {0, 13, 31})
            EXPECT_EQ(layer[std::size_t((32 + j) * 64 + i)], float(j * 32 + i)) << i << " " << j;
    // Row 32, column 32 is the first value of tile 7, right beside tile 6, so a row written too
    // long would show here.
    EXPECT_EQ(layer[std::size_t(32 * 64 + 32)], 0.0f) << "tile 7 untouched";
    EXPECT_EQ(store.ReadTile(6), Values(0.0f));

    EXPECT_THROW(store.StorePatch(7, Values(0.0f)), std::out_of_range) << "not handed out";
    EXPECT_THROW(store.StorePatch(0, Values(0.0f)), std::out_of_range);
    // A tile holds 32 x 32 = 1024 values; a buffer of 1000 is refused although the tile number is
    // valid.
    EXPECT_THROW(store.StorePatch(6, std::vector<float>(1000)), std::invalid_argument);
}

TEST(MemoryIsoTextureMap, ValueRangeIgnoresNaN)
{
    CMemoryIsoTextureMap store(64, 1);
    const std::pair<float, float> empty = store.GetValueRange();
    // The empty range has its minimum above its maximum, so the first real value replaces both
    // ends.
    EXPECT_EQ(empty, std::make_pair(3.4028235e38f, -3.4028235e38f)) << "no value yet: finite, not infinite";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> a(1024, nan);
    a[3] = -2.5f;
    a[700] = 4.0f;
    const std::int32_t t = store.AllocPatch();
    store.StorePatch(t, a);
    EXPECT_EQ(store.GetValueRange(), std::make_pair(-2.5f, 4.0f));
    store.StorePatch(t, std::vector<float>(1024, nan));
    EXPECT_EQ(store.GetValueRange(), std::make_pair(-2.5f, 4.0f)) << "an all-NaN tile changes nothing";
    // The NaN is left out of the range but still stored. It is tested with isnan because NaN
    // compares unequal even to itself.
    EXPECT_TRUE(std::isnan(store.ReadTile(t)[3]));
    store.ResetValueRange();
    EXPECT_EQ(store.GetValueRange(), empty);
    // A maximum that restarted at 0 instead of the lowest finite float would stay at 0 here, since
    // each value is negative.
    store.StorePatch(t, std::vector<float>(1024, -7.0f));
    EXPECT_EQ(store.GetValueRange(), std::make_pair(-7.0f, -7.0f)) << "only negative values after a reset";
}

TEST(MemoryIsoTextureMap, ThreadsAllocatingAndStoringAtOnce)
{
    // The threads make 4 x 60 = 240 allocations in total, so the 255 tiles suffice even if nothing
    // were given back in time, and AllocPatch cannot throw for lack of tiles.
    CMemoryIsoTextureMap store(256, 4); // 255 tiles to hand out
    constexpr int kThreads = 4, kEach = 60;
    // The outer vector has its full size before the threads start and each thread touches only its
    // own element, so the lists need no lock.
    std::vector<std::vector<std::int32_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&store, &taken, k] {
            for (int i = 0; i < kEach; ++i) {
                const std::int32_t tile = store.AllocPatch();
                taken[std::size_t(k)].push_back(tile);
                store.StorePatch(tile, Values(float(tile)));
                // Giving back every third tile lets other threads receive the same number again,
                // which mixes reuse with fresh allocation.
                if (i % 3 == 0) {
                    store.FreePatches({&tile, 1});
                    taken[std::size_t(k)].pop_back();
                }
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::vector<int> owner(256, -1);
    for (int k = 0; k < kThreads; ++k)
        for (const std::int32_t tile : taken[std::size_t(k)]) {
            ASSERT_GT(tile, 0);
            EXPECT_EQ(owner[std::size_t(tile)], -1) << "tile " << tile << " handed out twice";
            owner[std::size_t(tile)] = k;
            // Each tile was filled from its own number, so value 5 must be the number plus 5.
            // Another tile's data written here would differ.
            EXPECT_EQ(store.ReadTile(tile)[5], float(tile) + 5.0f);
        }
    // Each thread gives back 20 of its 60 tiles, which leaves 4 x 40 = 160 in use.
    EXPECT_EQ(store.GetUsedCount(), kThreads * (kEach - kEach / 3));
}

} // namespace
