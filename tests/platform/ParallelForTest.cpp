/*
 * Checks the contract of ParallelFor: each index runs once, results do not depend on the number of
 * threads, thread 0 is the caller, and the exception of the lowest failing index comes back to the
 * caller. Other tests cover what decides the team size: the thread setting, the affinity set,
 * serial scopes, nesting and the estimated cost of an iteration. The last ones look at the kept
 * threads between loops, with several callers at once and after fork(). Loop bodies write to
 * elements picked by their own index, or to atomics where threads share a value.
 */
#include "platform/ParallelFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

using platform::ParallelFor;
using platform::ParallelSchedule;

namespace {

// Tests that must hold for either schedule loop over this array.
constexpr ParallelSchedule kSchedules[] = {ParallelSchedule::kStatic, ParallelSchedule::kDynamic};

// Restores the thread setting a test changes.
class ThreadSetting {
public:
    // The setting is global to the process. The destructor sets 0, which selects the processor
    // count again, so the guard goes back to that default and not to an earlier explicit setting.
    explicit ThreadSetting(int n) { platform::SetParallelThreadCount(n); }
    ~ThreadSetting() { platform::SetParallelThreadCount(0); }
};

} // namespace

TEST(ParallelFor, EveryIndexOnceAndResultIndependentOfThreadCount)
{
    // 1001 is 7 * 11 * 13, so none of the team sizes above one divides it and the static blocks
    // cannot all be equal.
    constexpr std::int64_t count = 1001;
    // Filled by the first combination, the static schedule on one thread; the later ones are
    // compared with it.
    std::vector<double> reference;
    for (ParallelSchedule schedule : kSchedules) {
        for (int threads : {1, 2, 3, 4, 8, 16}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, schedule " + std::to_string(int(schedule)));
            std::vector<int> hits(count, 0);
            std::vector<double> out(count, 0.0);
            // The inner sum has 1 to 37 terms depending on the index, which makes the iterations
            // uneven in cost. Each sum is built within one iteration, in a fixed order, so the
            // rounding is the same on whichever thread it runs.
            ParallelFor(count, schedule, [&](std::int64_t i, int) {
                ++hits[static_cast<std::size_t>(i)];
                double x = 0.0;
                for (std::int64_t k = 0; k <= i % 37; ++k)
                    x += 1.0 / static_cast<double>(k + i + 1);
                out[static_cast<std::size_t>(i)] = x;
            }, threads);
            // Counts the entries that are exactly 1, so an index left out or run twice lowers the
            // figure.
            EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), count);
            if (reference.empty())
                reference = out;
            EXPECT_EQ(out, reference); // bit for bit
        }
    }
}

TEST(ParallelFor, ThreadZeroIsTheCallerAndNumbersStayInTheTeam)
{
    const std::thread::id caller = std::this_thread::get_id();
    for (ParallelSchedule schedule : kSchedules) {
        constexpr int team = 4;
        std::vector<std::thread::id> who(400);
        // -1 marks an index that never ran, which the lower bound check below then catches.
        std::vector<int> number(400, -1);
        ParallelFor(400, schedule, [&](std::int64_t i, int thread) {
            who[static_cast<std::size_t>(i)] = std::this_thread::get_id();
            number[static_cast<std::size_t>(i)] = thread;
        }, team);
        for (std::size_t i = 0; i < who.size(); ++i) {
            ASSERT_GE(number[i], 0);
            ASSERT_LT(number[i], team);
            // Holds in both directions: number 0 runs on the caller, and no other number does.
            EXPECT_EQ(number[i] == 0, who[i] == caller) << "iteration " << i;
        }
        if (schedule == ParallelSchedule::kStatic) {
            // Contiguous blocks of 100, thread t takes block t.
            for (std::size_t i = 0; i < number.size(); ++i)
                EXPECT_EQ(number[i], static_cast<int>(i / 100)) << "iteration " << i;
        }
    }
}

TEST(ParallelFor, SerialScopeKeepsTheCallersLoopsOnItAndOnlyThose)
{
    // Finds the team size from the highest thread number seen. This relies on the static schedule,
    // where each thread has a block of its own; under the dynamic one a quick thread could take
    // all the indices and hide the others.
    const auto threadsOf = [](int asked) {
        std::vector<int> number(64, -1);
        ParallelFor(64, ParallelSchedule::kStatic, [&](std::int64_t i, int thread) { number[std::size_t(i)] = thread; },
                    asked);
        return *std::max_element(number.begin(), number.end()) + 1;
    };
    // Shows that four threads are to be had here at all; without it the expectations of 1 below
    // would prove nothing.
    ASSERT_EQ(threadsOf(4), 4);
    {
        const platform::CSerialLoops outer;
        EXPECT_EQ(platform::ParallelTeamSize(64, {}, 4), 1);
        EXPECT_EQ(threadsOf(4), 1);
        {
            const platform::CSerialLoops inner;
            EXPECT_EQ(threadsOf(4), 1);
        }
        // The end of the inner scope must not lift the outer one, so scopes have to nest and not
        // just switch a flag off.
        EXPECT_EQ(threadsOf(4), 1); // the outer scope still holds
        // Another thread's loops keep their team while this one holds a scope.
        int elsewhere = 0;
        // The scope binds the thread that opened it, not the process. Joining before the read
        // makes the other thread's result visible here.
        std::thread other([&] { elsewhere = threadsOf(4); });
        other.join();
        EXPECT_EQ(elsewhere, 4);
    }
    EXPECT_EQ(threadsOf(4), 4);
}

TEST(ParallelFor, ThreadSettingSizesTheTeamAndNoLoopNests)
{
    // The outer loop below passes no thread count, so this setting alone decides its team.
    ThreadSetting setting(3);
    EXPECT_EQ(platform::ParallelThreadCount(), 3);
    EXPECT_FALSE(platform::InParallelLoop());
    std::atomic<int> highest {0};
    std::atomic<int> nestedOffThread {0};
    std::atomic<int> notInLoop {0};
    ParallelFor(64, ParallelSchedule::kStatic, [&](std::int64_t, int thread) {
        int seen = highest.load();
        // Raises the shared maximum without a lock: a failed exchange reloads seen, and the loop
        // ends once another thread has stored a number at least as high.
        while (thread > seen && !highest.compare_exchange_weak(seen, thread)) {
        }
        if (!platform::InParallelLoop())
            ++notInLoop;
        const std::thread::id outer = std::this_thread::get_id();
        // Asks for four threads but must stay on the thread already running, where it sees itself
        // as number 0.
        ParallelFor(8, ParallelSchedule::kDynamic, [&](std::int64_t, int inner) {
            if (inner != 0 || std::this_thread::get_id() != outer)
                ++nestedOffThread;
        }, 4);
    });
    // Three threads are numbered 0 to 2.
    EXPECT_EQ(highest.load(), 2);
    EXPECT_EQ(nestedOffThread.load(), 0);
    EXPECT_EQ(notInLoop.load(), 0);
    EXPECT_FALSE(platform::InParallelLoop());

    platform::SetParallelThreadCount(0);
    EXPECT_EQ(platform::ParallelThreadCount(), platform::ParallelProcessorCount());
}

TEST(ParallelFor, ProcessorCountFollowsTheAffinitySet)
{
    // Under taskset or a container's cpuset the team fits the processors allowed, not the machine.
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    // This call sees the full set and the one further down a reduced set, so a count remembered
    // from the first call would fail the test.
    EXPECT_EQ(platform::ParallelProcessorCount(), CPU_COUNT(&saved));
    int first = 0;
    // Processor 0 may be outside the allowed set, and asking for one that is not allowed can make
    // sched_setaffinity fail.
    while (!CPU_ISSET(first, &saved))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int count = platform::ParallelProcessorCount();
    // The mask is put back before the count is judged, so a wrong count cannot leave later tests
    // on one processor.
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(count, 1);
}

TEST(ParallelFor, ExceptionOfTheLowestFailingIndexReachesTheCaller)
{
    for (ParallelSchedule schedule : kSchedules) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            std::vector<std::atomic<int>> ran(200);
            try {
                // With four threads and static blocks of 50, indices 60, 120 and 170 fall to three
                // different threads. Several exceptions can then be pending at once, and the
                // choice must go by index, not by which was thrown first.
                ParallelFor(200, schedule, [&](std::int64_t i, int) {
                    // Marked before the throw, so that index 60 itself counts as having run.
                    ran[static_cast<std::size_t>(i)] = 1;
                    if (i == 120 || i == 60 || i == 170)
                        throw std::runtime_error("iteration " + std::to_string(i));
                }, threads);
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "iteration 60");
            }
            // Every index below the failing one ran.
            for (std::size_t i = 0; i <= 60; ++i)
                EXPECT_EQ(ran[i].load(), 1) << i;
        }
    }
    // The loop is usable again afterwards.
    std::atomic<int> sum {0};
    // 0 to 9 add up to 45, so an exception or stop state left over from the failed loops would
    // show as a smaller sum.
    ParallelFor(10, ParallelSchedule::kDynamic, [&](std::int64_t i, int) { sum += static_cast<int>(i); });
    EXPECT_EQ(sum.load(), 45);
}

TEST(ParallelFor, EmptyAndSingleRanges)
{
    // A plain int is enough, since the only iteration that runs does so on the caller.
    int calls = 0;
    ParallelFor(0, ParallelSchedule::kStatic, [&](std::int64_t, int) { ++calls; });
    // A negative count is an empty range, not an error.
    ParallelFor(-5, ParallelSchedule::kDynamic, [&](std::int64_t, int) { ++calls; });
    EXPECT_EQ(calls, 0);
    ParallelFor(1, ParallelSchedule::kDynamic, [&](std::int64_t i, int thread) {
        EXPECT_EQ(i, 0);
        EXPECT_EQ(thread, 0);
        ++calls;
    }, 8);
    EXPECT_EQ(calls, 1);
}

TEST(ParallelFor, SmallLoopsGetFewerThreadsAndTheSameResults)
{
    // The rows fit one rule: a thread for each full 100 us of estimated work, at least one, and no
    // more than were asked for or than there are iterations. So 1999 * 100 ns is 199.9 us and
    // stays at one, while 700 us gives seven. A cost of 0 means unknown and gets the full team. In
    // the 2^60 * 2^40 row a wrapped product would be 0, so the estimate must not simply multiply
    // in 64 bits.
    struct Case {
        std::int64_t count, nanos;
        int threads, team;
        const char* why;
    } cases[] = {
        {200, 100, 8, 1, "20 us of work: on the caller alone"},
        {1000, 100, 8, 1, "100 us: on the caller alone (a second thread ends it little sooner)"},
        {1999, 100, 8, 1, "just under 200 us: still alone"},
        {2000, 100, 8, 2, "200 us: two threads of 100 us"},
        {3000, 100, 2, 2, "300 us asked on two: two"},
        {1000, 1000, 8, 8, "1 ms: all eight (125 us each)"},
        {700, 1000, 8, 7, "700 us: seven threads of 100 us"},
        {4, 1'000'000, 8, 4, "never more threads than iterations"},
        {1000, 0, 8, 8, "unknown cost counts as large"},
        {std::int64_t(1) << 60, std::int64_t(1) << 40, 3, 3, "a product beyond 64 bits"},
        {0, 100, 8, 1, "no iterations"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(platform::ParallelTeamSize(c.count, platform::ParallelCost {c.nanos}, c.threads), c.team);
    }
    // The team a small loop really gets, and the same answers as on one thread.
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::vector<int> who(1000, -1);
        // 1000 iterations of 200 ns make 200 us, enough for two threads even when eight are asked
        // for.
        ParallelFor(1000, ParallelSchedule::kStatic, platform::ParallelCost {200},
                    [&](std::int64_t i, int thread) { who[static_cast<std::size_t>(i)] = thread; }, threads);
        const int team = std::min(threads, 2);
        // With a team of two, index 499 gives 998 / 1000 = 0 and index 500 gives 1000 / 1000 = 1,
        // so the blocks meet in the middle.
        for (std::size_t i = 0; i < who.size(); ++i)
            ASSERT_EQ(who[i], static_cast<int>(i * team / who.size())) << "iteration " << i;
    }
}

TEST(ParallelFor, DynamicLoopsOfKnownCostHandOutRunsOfNeighbours)
{
    // The expected run is the smaller of 10 us of work and a quarter of a thread's share, but at
    // least 1. For 400 iterations on two threads, 10 us would be 100 indices, yet 400 / (2 * 4) =
    // 50 is smaller. For a cost of 1 ns on eight threads, 100000 / 32 = 3125 wins over 10000.
    struct Case {
        std::int64_t count, nanos;
        int team;
        std::int64_t handout;
        const char* why;
    } cases[] = {
        {100'000, 100, 2, 100, "runs of 10 us"},
        {400, 100, 2, 50, "never fewer than four runs a thread"},
        {100'000, 1, 8, 3125, "cheap iterations: four runs a thread"},
        {100'000, 0, 2, 1, "unknown cost: one at a time"},
        {1000, 1'000'000, 4, 1, "costly iterations: one at a time"},
        {100'000, 100, 1, 1, "a team of one takes everything in one go"},
        {3, 1, 8, 1, "fewer iterations than threads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(platform::ParallelHandout(c.count, platform::ParallelCost {c.nanos}, c.team), c.handout);
    }
    // Runs cover every index once, the last one cut at the end, whatever the team, and the
    // exception of the lowest failing index still wins inside a run.
    for (const std::int64_t count : {std::int64_t(1), std::int64_t(1000), std::int64_t(4099)}) {
        for (int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::to_string(count) + " iterations, " + std::to_string(threads) + " threads");
            std::vector<std::atomic<int>> hits(static_cast<std::size_t>(count));
            ParallelFor(count, ParallelSchedule::kDynamic, platform::ParallelCost {100},
                        [&](std::int64_t i, int) { ++hits[static_cast<std::size_t>(i)]; }, threads);
            for (std::size_t i = 0; i < hits.size(); ++i)
                ASSERT_EQ(hits[i].load(), 1) << "iteration " << i;
            // The failing indices below do not exist in the loop of one iteration.
            if (count < 1000)
                continue;
            try {
                ParallelFor(count, ParallelSchedule::kDynamic, platform::ParallelCost {100}, [&](std::int64_t i, int) {
                    // 205 and 206 are neighbours and normally share a run, so a run has to stop at
                    // its first exception or keep the earlier one. 777 lies in a different run and
                    // may fail first.
                    if (i == 777 || i == 205 || i == 206)
                        throw std::runtime_error("iteration " + std::to_string(i));
                }, threads);
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "iteration 205");
            }
        }
    }
}

TEST(ParallelFor, LoopsOfSeveralCallersAtOnceEachCompleteAlone)
{
    // One caller holds the kept team; the others get threads of their own. Every loop must see
    // each of its indices once.
    std::vector<std::thread> callers;
    std::atomic<int> wrong {0};
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&wrong, c] {
            for (int round = 0; round < 20; ++round) {
                std::vector<std::atomic<int>> hits(300);
                // Adding the caller's number to the round lets both schedules run side by side and
                // gives each caller both in turn.
                ParallelFor(300, kSchedules[(c + round) % 2], [&](std::int64_t i, int) { ++hits[std::size_t(i)]; }, 4);
                for (const std::atomic<int>& h : hits)
                    if (h.load() != 1)
                        ++wrong;
            }
        });
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(ParallelFor, IdleTeamTakesNoProcessorTime)
{
    // The kept threads block between loops: while the caller sleeps, the process uses next to
    // no processor time (spinning workers would take most of the sleep on each core).
    ParallelFor(64, ParallelSchedule::kDynamic, [](std::int64_t, int) {}, 8);
    const auto cpu = [] {
        // This clock adds up the time of all the process's threads, so workers that are not the
        // caller count too.
        timespec t {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    // The least of three sleeps: spinning workers take time in every one, while a thread of the
    // process that a loaded machine let finish late (the team winding down, the sanitizer's own)
    // takes it in one only.
    double least = 1.0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double before = cpu();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // A single worker spinning on a free core would add about 0.1 s per sleep, five times the
        // limit checked below.
        least = std::min(least, cpu() - before);
    }
    EXPECT_LT(least, 0.02) << "seconds of processor time while idle";
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so this test cannot
// count on a team started by them and starts its own.
TEST(ParallelForDeathTest, LoopInAForkedChildRunsWithoutTheParentsThreads)
{
    // Start the kept team, then loop in a child made by fork(): it must finish on the caller,
    // neither waiting for threads the child does not have nor starting new ones.
    ParallelFor(64, ParallelSchedule::kStatic, [](std::int64_t, int) {}, 4);
    // "fast" forks the running process, team and all (the other style starts a new one).
    const std::string style = testing::FLAGS_gtest_death_test_style;
    // The style is a global flag, so the value saved above is put back at the end for other death
    // tests.
    testing::FLAGS_gtest_death_test_style = "fast";
    // The block runs in the child, and its exit code is the only result the parent sees. fork()
    // copies just the calling thread, so a loop that handed work to the parent's team would wait
    // forever.
    EXPECT_EXIT(
        {
            std::atomic<int> sum {0};
            std::atomic<int> offCaller {0};
            ParallelFor(100, ParallelSchedule::kDynamic, [&](std::int64_t i, int thread) {
                // 0 to 99 add up to 4950; together with no iteration off thread 0, that gives exit
                // code 0. _Exit then ends the child without running static destructors or exit
                // handlers.
                sum += int(i);
                offCaller += thread != 0 ? 1 : 0;
            }, 4);
            std::_Exit(sum.load() == 4950 && offCaller.load() == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    testing::FLAGS_gtest_death_test_style = style;
}
