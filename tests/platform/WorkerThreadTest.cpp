/*
 * Checks the life of a worker thread from its owner's side: waiting with a time limit, joining,
 * asking it to stop, and receiving its exception. The bodies share locals with the test by
 * reference. These are declared before the worker, so they outlive it, and the plain ones are read
 * after a join or the destructor, which makes the body's writes visible.
 */
#include "platform/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using platform::CWorkerThread;

TEST(WorkerThread, RunsBesideTheOwnerUntilReleasedAndJoins)
{
    std::atomic<bool> release {false};
    std::thread::id ranOn;
    int result = 0;
    {
        CWorkerThread worker([&] {
            ranOn = std::this_thread::get_id();
            // Holds the body until the owner has seen it unfinished, so the checks before the
            // release do not depend on timing.
            while (!release.load())
                std::this_thread::yield();
            result = 42;
        });
        EXPECT_FALSE(worker.WaitFor(std::chrono::milliseconds(5))) << "the function is held";
        EXPECT_FALSE(worker.Finished());
        release = true;
        // Repeated short waits let a slow machine take as long as it needs.
        while (!worker.WaitFor(std::chrono::milliseconds(100))) {
        }
        EXPECT_TRUE(worker.Finished());
        worker.Join();
        EXPECT_EQ(result, 42);
        EXPECT_NE(ranOn, std::this_thread::get_id());
        worker.Join(); // a second join is no harm
    }
    // The destructor alone joins: the write is seen afterwards.
    int late = 0;
    {
        CWorkerThread worker([&late] {
            // The delay makes it likely that the destructor meets a body still running.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            late = 7;
        });
    }
    EXPECT_EQ(late, 7);
}

TEST(WorkerThread, ExceptionReachesTheOwnerOnJoinOnce)
{
    CWorkerThread worker([] { throw std::runtime_error("worker failed"); });
    try {
        worker.Join();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "worker failed");
    }
    // A body that ended by throwing counts as finished too, and its exception is handed over once:
    // the second join is quiet.
    EXPECT_TRUE(worker.Finished());
    EXPECT_NO_THROW(worker.Join());
    // Not joined explicitly: the destructor drops the failure without throwing.
    EXPECT_NO_THROW({ CWorkerThread dropped([] { throw std::logic_error("dropped"); }); });
}

TEST(WorkerThread, BodyWithStopTokenEndsWhenAskedAndOnDestruction)
{
    std::atomic<int> rounds{0};
    {
        platform::CWorkerThread worker([&rounds](std::stop_token stop) {
            while (!stop.stop_requested()) {
                ++rounds;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // Nobody has asked for a stop yet, so this wait has to run out.
        EXPECT_FALSE(worker.WaitFor(std::chrono::milliseconds(20)));
        worker.RequestStop();
        // The limit is far above the one millisecond round, so it is reached only if the request
        // goes unnoticed.
        EXPECT_TRUE(worker.WaitFor(std::chrono::seconds(10)));
        worker.Join();
    }
    // The destructor alone asks a running body to end, so leaving the scope cannot hang.
    std::atomic<bool> ended{false};
    {
        platform::CWorkerThread worker([&ended](std::stop_token stop) {
            while (!stop.stop_requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ended = true;
        });
    }
    EXPECT_TRUE(ended);
    EXPECT_GT(rounds.load(), 0);
}
