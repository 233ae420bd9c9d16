#include "platform/ParallelNeeds.h"

#include "platform/InvalidArgException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using platform::ParallelForNeeds;

namespace {

// A graph in the offsets-and-list form: needs[start[i] .. start[i + 1]) for iteration i.
struct SGraph {
    std::vector<std::int32_t> start {0};
    std::vector<std::int32_t> needs;

    void Add(std::initializer_list<std::int32_t> of)
    {
        needs.insert(needs.end(), of);
        start.push_back(static_cast<std::int32_t>(needs.size()));
    }
    std::size_t Count() const { return start.size() - 1; }
};

// Iterations that mostly need a few close before them (as parts of one entity lie close in a
// file), now and then one far back, some a need twice, some none.
SGraph RandomGraph(std::int32_t count, unsigned seed)
{
    std::mt19937 random(seed);
    SGraph g;
    for (std::int32_t i = 0; i < count; ++i) {
        std::vector<std::int32_t> of;
        const int n = i == 0 ? 0 : int(random() % 4);
        for (int k = 0; k < n; ++k) {
            const std::int32_t back = random() % 8 == 0 ? std::int32_t(random() % std::uint32_t(i)) + 1
                                                         : std::min<std::int32_t>(i, std::int32_t(random() % 12) + 1);
            of.push_back(i - back);
        }
        if (n > 1 && random() % 5 == 0)
            of.push_back(of.front());
        g.needs.insert(g.needs.end(), of.begin(), of.end());
        g.start.push_back(static_cast<std::int32_t>(g.needs.size()));
    }
    return g;
}

} // namespace

TEST(ParallelForNeeds, EachIterationRunsOnceAfterWhatItNeedsAtAnyThreadCount)
{
    // Each iteration's value is made from its needs' values: read too early, a need still
    // holds 0 and the sum differs. Short iterations and slow ones (which others then wait for).
    const SGraph g = RandomGraph(3000, 7);
    std::vector<std::uint64_t> reference;
    for (int threads : {1, 2, 3, 4, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::vector<std::uint64_t> value(g.Count(), 0);
        std::unique_ptr<std::atomic<int>[]> runs(new std::atomic<int>[g.Count()]());
        std::atomic<int> early {0};
        ParallelForNeeds(g.start, g.needs, platform::ParallelCost {2'000}, [&](std::int64_t i, int) {
            const auto at = std::size_t(i);
            ++runs[at];
            std::uint64_t v = std::uint64_t(i) + 1;
            for (std::int32_t k = g.start[at]; k < g.start[at + 1]; ++k) {
                const std::uint64_t need = value[std::size_t(g.needs[std::size_t(k)])];
                early += need == 0 ? 1 : 0;
                v = v * 31 + need;
            }
            if (i % 97 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            value[at] = v;
        }, threads);
        EXPECT_EQ(early.load(), 0);
        for (std::size_t i = 0; i < g.Count(); ++i)
            ASSERT_EQ(runs[i].load(), 1) << "iteration " << i;
        if (reference.empty())
            reference = value;
        EXPECT_EQ(value, reference);
    }
}

TEST(ParallelForNeeds, RefusesNeedsThatDoNotComeFirstBeforeRunningAnything)
{
    struct SCase {
        const char* why;
        std::vector<std::int32_t> start, needs;
    };
    const SCase cases[] = {
        {"an iteration needs itself", {0, 0, 1}, {1}},
        {"an iteration needs a later one", {0, 1, 1}, {1}},
        {"a need below 0", {0, 0, 1}, {-1}},
        {"offsets not from 0", {1, 1}, {0}},
        {"offsets falling", {0, 1, 0}, {0}},
        {"offsets not up to the list's end", {0, 0, 1}, {0, 0}},
        {"no offsets at all", {}, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        int ran = 0;
        EXPECT_THROW(ParallelForNeeds(c.start, c.needs, {}, [&](std::int64_t, int) { ++ran; }, 4), CInvalidArgException);
        EXPECT_EQ(ran, 0);
    }
    int ran = 0;
    ParallelForNeeds(std::vector<std::int32_t> {0}, {}, {}, [&](std::int64_t, int) { ++ran; }, 4);
    EXPECT_EQ(ran, 0); // no iterations
}

TEST(ParallelForNeeds, AFailureEndsTheLoopAndSkipsWhatNeedsIt)
{
    // Iteration 5 fails slowly while others are already waiting for it; iteration 900, which
    // needs nothing, fails too. Everything below 5 runs, nothing that needs 5 does, the loop
    // ends, and the exception of the lower failure arrives, at any thread count.
    SGraph g;
    for (std::int32_t i = 0; i < 1000; ++i) {
        if (i == 0 || i == 900)
            g.Add({});
        else if (i > 5 && i % 2 == 0)
            g.Add({5});
        else
            g.Add({i - 1});
    }
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::unique_ptr<std::atomic<int>[]> runs(new std::atomic<int>[g.Count()]());
        try {
            ParallelForNeeds(g.start, g.needs, platform::ParallelCost {1'000}, [&](std::int64_t i, int) {
                ++runs[std::size_t(i)];
                if (i == 5) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    throw std::runtime_error("5");
                }
                if (i == 900)
                    throw std::runtime_error("900");
            }, threads);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "5");
        }
        for (std::size_t i = 0; i <= 5; ++i)
            EXPECT_EQ(runs[i].load(), 1) << "iteration " << i;
        for (std::size_t i = 6; i < g.Count(); ++i)
            EXPECT_EQ(runs[i].load(), i == 900 ? runs[900].load() : 0) << "iteration " << i;
        EXPECT_LE(runs[900].load(), 1);
    }
}
