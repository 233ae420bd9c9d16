/*
 * Checks the pool that hands out integer indices from a list of free ranges, each written as first
 * index and count. Allocate takes the lowest free index from the front of the list, Free puts one
 * back in order and joins neighbours, and Compact tidies a list that was filled by hand. The tests
 * set the list directly through Ranges() and compare it afterwards.
 */
#include "foundation/Exceptions.h"
#include "foundation/FixedMemoryPool.h"

#include <gtest/gtest.h>

using Ranges = std::vector<CFixedMemoryPool::SRange>;

TEST(FixedMemoryPool, AllocatesLowestFirstAndRaisesWhenEmpty)
{
    CFixedMemoryPool pool(0, 3);
    EXPECT_EQ(pool.Allocate(), 0);
    EXPECT_EQ(pool.Allocate(), 1);
    EXPECT_EQ(pool.Allocate(), 2);
    EXPECT_TRUE(pool.Ranges().empty());
    try {
        pool.Allocate();
        FAIL() << "an empty pool handed out an index";
    } catch (const CMemoryAllocateException& e) {
        EXPECT_STREQ(e.File(), "FixedMemoryPool");
        EXPECT_EQ(e.GetErrorMessage(), "No free index is left in the pool.");
    }
    // The failed call must leave the list as it was, still empty, so that the pool can go on after
    // the exception.
    EXPECT_TRUE(pool.Ranges().empty());

    // Freeing 1 gives {1, 1}; freeing 0 then extends that range downwards to {0, 2}. Index 2 stays
    // in use.
    pool.Free(1);
    pool.Free(0);
    EXPECT_EQ(pool.Ranges(), (Ranges{{0, 2}}));
}

TEST(FixedMemoryPool, AllocationShrinksOrRemovesTheFirstRange)
{
    CFixedMemoryPool pool;
    // A range of count 1 disappears once its index is taken, while {7, 2} shrinks from the front
    // to {8, 1}.
    pool.Ranges() = {{5, 1}, {7, 2}};
    EXPECT_EQ(pool.Allocate(), 5);
    EXPECT_EQ(pool.Ranges(), (Ranges{{7, 2}}));
    EXPECT_EQ(pool.Allocate(), 7);
    EXPECT_EQ(pool.Ranges(), (Ranges{{8, 1}}));
}

TEST(FixedMemoryPool, FreeKeepsRangesOrderedAndMergesNeighbours)
{
    const struct {
        Ranges before;
        std::int64_t index;
        Ranges after;
    } cases[] = {
        {{}, 4, {{4, 1}}},
        {{{5, 2}}, 4, {{4, 3}}},                   // joins the range after it
        {{{1, 2}}, 3, {{1, 3}}},                   // joins the range before it
        {{{0, 2}, {3, 4}}, 2, {{0, 7}}},           // closes the gap between two
        {{{0, 1}, {9, 1}}, 5, {{0, 1}, {5, 1}, {9, 1}}},
        {{{2, 1}}, 0, {{0, 1}, {2, 1}}},
    };
    for (const auto& c : cases) {
        CFixedMemoryPool pool;
        pool.Ranges() = c.before;
        pool.Free(c.index);
        EXPECT_EQ(pool.Ranges(), c.after) << "freeing " << c.index;
    }
}

TEST(FixedMemoryPool, CompactChainsMergesAndDropsEmptyRanges)
{
    CFixedMemoryPool pool;
    // {0, 1} and {1, 1} join to {0, 2}, the empty {2, 0} adds nothing, and {2, 2} extends the
    // result to {0, 4}. {6, 0} is dropped, and {8, 1} stays apart because 4 to 7 are not free.
    pool.Ranges() = {{0, 1}, {1, 1}, {2, 0}, {2, 2}, {6, 0}, {8, 1}};
    pool.Compact();
    EXPECT_EQ(pool.Ranges(), (Ranges{{0, 4}, {8, 1}}));
}
