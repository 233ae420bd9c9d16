#include "platform/LargeArrays.h"
#include "platform/ParallelFor.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Words = std::vector<std::uint64_t, platform::LargeArrayAllocator<std::uint64_t>>;

std::uint64_t Word(std::size_t k, std::uint64_t seed)
{
    return (k + seed) * 0x9E3779B97F4A7C15ull;
}

void Fill(Words& w, std::uint64_t seed)
{
    for (std::size_t k = 0; k < w.size(); ++k)
        w[k] = Word(k, seed);
}

bool Holds(const Words& w, std::uint64_t seed)
{
    for (std::size_t k = 0; k < w.size(); ++k)
        if (w[k] != Word(k, seed))
            return false;
    return true;
}

} // namespace

// Arrays below, at and far above the threshold, grown by appending and copied, keep every word
// while blocks are freed, reused and the free pages given back around them; blocks never
// overlap (each array keeps its own pattern).
TEST(LargeArrays, ArraysKeepTheirContentsThroughReuseAndRelease)
{
    const std::size_t words[] = {
        1,                                            // operator new
        platform::kLargeArrayBytes / 8 - 1,           // just below the threshold
        platform::kLargeArrayBytes / 8,               // the smallest pooled block
        platform::kLargeArrayBytes / 8 * 3 + 5,       // rounded up within its power of two
        (std::size_t(9) << 20) / 8,                   // a region of its own
    };
    std::vector<Words> arrays;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (std::size_t i = 0; i < std::size(words); ++i) {
            arrays.emplace_back(words[i]);
            Fill(arrays.back(), arrays.size());
        }
        {
            Words grown;
            for (std::size_t k = 0; k < (std::size_t(3) << 20) / 8; ++k)
                grown.push_back(Word(k, 7));
            EXPECT_TRUE(Holds(grown, 7));
            const Words copy = arrays[1];
            EXPECT_TRUE(Holds(copy, 2));
        }
        // Every other array freed, its block free for the next round's arrays of the same size.
        for (std::size_t i = 0; i < arrays.size(); i += 2)
            Words().swap(arrays[i]);
        platform::ReleaseFreeLargeArrayPages();
        for (std::size_t i = 0; i < arrays.size(); ++i)
            EXPECT_TRUE(i % 2 == 0 || Holds(arrays[i], i + 1)) << i;
    }
    const platform::SLargeArrayUse use = platform::LargeArrayUse();
    EXPECT_LE(use.live, use.peak);
    EXPECT_EQ(use.keptFree, 0u); // nothing freed since the release
    arrays.clear();
    platform::ReleaseFreeLargeArrayPages();
    EXPECT_EQ(platform::LargeArrayUse().keptFree, 0u);
}

// Threads of a parallel loop take and free blocks of the same sizes at once: each gets a block
// of its own (its words stay its own) and the pool's count of bytes in use returns to where it was.
TEST(LargeArrays, ParallelArraysAreTheirOwn)
{
    const std::size_t before = platform::LargeArrayUse().live;
    std::vector<char> ok(64, 0);
    platform::ParallelFor(64, platform::ParallelSchedule::kDynamic, [&](std::int64_t i, int) {
        bool good = true;
        for (int round = 0; round < 4; ++round) {
            Words w((std::size_t(100) << 10) + std::size_t(i) * 1000);
            Fill(w, std::uint64_t(i * 10 + round));
            good = good && Holds(w, std::uint64_t(i * 10 + round));
        }
        ok[std::size_t(i)] = good ? 1 : 0;
    }, 4);
    for (std::size_t i = 0; i < ok.size(); ++i)
        EXPECT_EQ(ok[i], 1) << i;
    EXPECT_EQ(platform::LargeArrayUse().live, before);
}

// A request no system can back is refused as an allocation failure, before any size arithmetic.
TEST(LargeArrays, ImpossibleRequestIsRefused)
{
    EXPECT_THROW(platform::AllocateLargeArray(std::size_t(1) << 60), std::bad_alloc);
    EXPECT_THROW(platform::AllocateLargeArray(~std::size_t(0)), std::bad_alloc);
}

#if defined(__SANITIZE_ADDRESS__)
#define TOLMIR_TEST_ARRAYS_FROM_NEW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLMIR_TEST_ARRAYS_FROM_NEW 1
#endif
#endif

// Under AddressSanitizer the blocks come from operator new and this pool holds no regions.
#ifndef TOLMIR_TEST_ARRAYS_FROM_NEW
namespace {

// The process's mapped bytes (the first figure of /proc/self/statm, in pages).
std::size_t MappedBytes()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (f) {
        if (std::fscanf(f, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(pages) * 4096;
}

} // namespace

// Blocks larger than the room kept free have regions of their own, and those go back whole when
// freed: parts of ever other sizes do not leave their addresses reserved one after the other.
TEST(LargeArrays, BlocksBeyondTheKeptRoomGiveTheirAddressesBack)
{
    const std::size_t before = MappedBytes();
    ASSERT_GT(before, 0u);
    constexpr std::size_t kBlock = platform::kKeptFreeBytes + (std::size_t(8) << 20);
    for (std::size_t k = 0; k < 4; ++k) {
        void* block = platform::AllocateLargeArray(kBlock + k * (std::size_t(4) << 20)); // never touched
        platform::FreeLargeArray(block, kBlock + k * (std::size_t(4) << 20));
    }
    EXPECT_LT(MappedBytes(), before + kBlock);
}
// Once more blocks are freed than the kept room holds, the last ones give their pages back; the
// next block of that size is still one whose pages are held, so a second large read reuses
// resident memory instead of faulting it in again.
TEST(LargeArrays, ResidentBlocksAreReusedBeforeThoseWhosePagesWentBack)
{
    constexpr std::size_t kBytes = (std::size_t(1) << 20) + 12345; // a size no other test uses
    const std::size_t count = platform::kKeptFreeBytes / kBytes + 8;
    std::vector<void*> blocks;
    for (std::size_t k = 0; k < count; ++k)
        blocks.push_back(platform::AllocateLargeArray(kBytes)); // never touched
    for (void* block : blocks)
        platform::FreeLargeArray(block, kBytes);
    const std::size_t kept = platform::LargeArrayUse().keptFree;
    ASSERT_GT(kept, 0u);
    void* again = platform::AllocateLargeArray(kBytes);
    EXPECT_LT(platform::LargeArrayUse().keptFree, kept); // taken from the resident ones
    platform::FreeLargeArray(again, kBytes);
    platform::ReleaseFreeLargeArrayPages();
}

namespace {

// The share of a block's pages the system holds for it (mincore).
double ResidentShare(void* block, std::size_t bytes)
{
    const std::size_t pages = (bytes + 4095) / 4096;
    std::vector<unsigned char> held(pages);
    if (::mincore(block, pages * 4096, held.data()) != 0)
        return -1.0;
    std::size_t n = 0;
    for (unsigned char h : held)
        n += h & 1;
    return double(n) / double(pages);
}

} // namespace

// One large job fills the kept room with blocks of its sizes; the arrays freed after it keep
// their pages and the job's blocks freed longest ago give theirs back, so a pass that runs
// again and again does not fault its arrays in anew after every export.
TEST(LargeArrays, AFullRoomGivesBackTheBlocksFreedLongestAgo)
{
    platform::ReleaseFreeLargeArrayPages();
    constexpr std::size_t kJob = (std::size_t(2) << 20) + 4321; // sizes no other test uses
    constexpr std::size_t kPass = (std::size_t(3) << 20) + 777;
    std::vector<void*> job;
    for (std::size_t k = 0; k < platform::kKeptFreeBytes / kJob + 4; ++k) {
        job.push_back(platform::AllocateLargeArray(kJob));
        std::memset(job.back(), 1, kJob);
    }
    for (void* block : job)
        platform::FreeLargeArray(block, kJob);
    EXPECT_EQ(ResidentShare(job.front(), kJob), 0.0); // beyond the room: freed longest ago
    for (int pass = 0; pass < 3; ++pass) {
        void* array = platform::AllocateLargeArray(kPass);
        std::memset(array, 2, kPass);
        platform::FreeLargeArray(array, kPass);
        EXPECT_EQ(ResidentShare(array, kPass), 1.0) << pass;
    }
    EXPECT_EQ(ResidentShare(job.back(), kJob), 1.0); // freed last of the job's
    EXPECT_LE(platform::LargeArrayUse().keptFree, platform::kKeptFreeBytes);
    platform::ReleaseFreeLargeArrayPages();
}
#endif
