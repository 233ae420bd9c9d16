/*
 * Checks named timers that are started for an id and stopped for a text report. The running timers
 * are shared by the whole process, so the tests compare ids and counts with values taken at their
 * own start. A stop both reports and forgets the timer, also when several threads do so at once.
 */
#include "foundation/Timers.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(Timers, ConsecutiveIdsAndReportText)
{
    const std::int32_t first = StartTimer(u"Voxel");
    const std::int32_t second = StartTimer(u"Schnitt \u00e4");
    EXPECT_EQ(second, first + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));

    const std::string report = StopTimer(first).ToUtf8();
    const std::string head = "Timer Voxel took ", tail = " milliseconds.\n";
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    ASSERT_EQ(report.rfind(head, 0), 0u) << report;
    ASSERT_GT(report.size(), head.size() + tail.size()) << report;
    ASSERT_EQ(report.compare(report.size() - tail.size(), tail.size(), tail), 0) << report;
    const std::string number = report.substr(head.size(), report.size() - head.size() - tail.size());
    std::size_t used = 0;
    const double ms = std::stod(number, &used);
    // The whole middle part must be read as the number, with nothing left over between it and the
    // unit.
    EXPECT_EQ(used, number.size()) << report;
    EXPECT_GE(ms, 2.0);
    EXPECT_EQ(StopTimer(second).ToUtf8().rfind("Timer Schnitt \xC3\xA4 took ", 0), 0u);
}

TEST(Timers, UnknownIdGivesNoReport)
{
    EXPECT_TRUE(StopTimer(-5).IsEmpty());
}

TEST(Timers, StoppedTimersAreForgotten)
{
    // Other timers may still be running in the process, so the count is compared with this value
    // and not with zero.
    const std::size_t before = RunningTimerCount();
    const std::int32_t kept = StartTimer(u"kept");
    for (int i = 0; i < 1000; ++i)
        StopTimer(StartTimer(u"short"));
    EXPECT_EQ(RunningTimerCount(), before + 1);
    EXPECT_FALSE(StopTimer(kept).IsEmpty());
    EXPECT_EQ(RunningTimerCount(), before);
    EXPECT_TRUE(StopTimer(kept).IsEmpty()); // a second stop has nothing to report
}

TEST(Timers, ThreadsGetDistinctIds)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 50;
    std::vector<std::vector<std::int32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const std::int32_t id = StartTimer(u"worker");
                // Each thread appends only to its own list, and the outer vector never grows, so
                // no lock is needed.
                ids[t].push_back(id);
                EXPECT_FALSE(StopTimer(id).IsEmpty());
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::vector<std::int32_t> all;
    for (const auto& v : ids)
        all.insert(all.end(), v.begin(), v.end());
    // Sorting puts equal ids side by side, so finding no equal neighbours proves all 200 distinct.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}
