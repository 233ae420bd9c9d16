// The idle release gives the free memory back once per stretch without input, and the release
// returns the large-array pool's free pages.

#include "platform/LargeArrays.h"
#include "platform/MemoryPolicy.h"

#include <gtest/gtest.h>

#include <vector>

TEST(MemoryPolicy, IdleReleaseComesOncePerIdleStretch)
{
    struct SPoll {
        std::int64_t now, lastInput;
        bool released;
    };
    const std::int64_t t = platform::kIdleReleaseMs;
    const std::vector<SPoll> polls = {
        {t - 1, 0, false},           // not idle long enough
        {t, 0, true},                // idle: released
        {3 * t, 0, false},           // the same stretch: not again
        {3 * t + 5, 3 * t, false},   // input came
        {4 * t + 4, 3 * t, true},    // a new stretch, idle long enough
        {9 * t, 3 * t, false},
    };
    platform::CIdleMemoryRelease release;
    for (const SPoll& p : polls)
        EXPECT_EQ(release.Poll(p.now, p.lastInput), p.released) << "at " << p.now;
}

TEST(MemoryPolicy, ReleaseReturnsThePoolsFreePages)
{
    {
        std::vector<char, platform::LargeArrayAllocator<char>> a(std::size_t(8) << 20, 'x');
    }
    const std::size_t kept = platform::LargeArrayUse().keptFree;
    EXPECT_GE(platform::ReleaseFreeMemory(), kept);
    EXPECT_EQ(platform::LargeArrayUse().keptFree, 0u);
}
