/*
 * Checks how output lines travel to the output pane. A line written on the UI thread reaches the
 * sink at once, while lines from workers and posted COutputEvent objects wait for the next idle
 * pass. Only channels 12 and 13 are shown, whichever way a line comes in. The fixture declares the
 * test thread to be the UI thread and installs the routing, and RunIdlePass stands for the
 * application's idle time. The last test covers exceptions thrown by handlers and tasks during
 * such a pass.
 */
#include "foundation/OutputRouting.h"

#include "foundation/Output.h"
#include "foundation/events/CEventManager.h"
#include "foundation/events/EventHubFixture.h"
#include "foundation/events/IdlePass.h"
#include "foundation/events/UITaskQueue.h"

#include <gmock/gmock.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct SRecordingSink : IOutputSink {
    std::vector<std::pair<std::int32_t, std::string>> lines;
    void AddOutputLine(std::int32_t channel, const CString& text) override { lines.emplace_back(channel, text.ToUtf8()); }
};

class OutputRouting : public EventHubTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the routing is removed while the
        // event hub still exists.
        EventHubTest::SetUp();
        SetMainThread();
        InstallOutputRouting(&m_sink);
    }
    void TearDown() override
    {
        RemoveOutputRouting();
        EventHubTest::TearDown();
    }
    SRecordingSink m_sink;
};

using Lines = std::vector<std::pair<std::int32_t, std::string>>;

TEST_F(OutputRouting, UIThreadLinesArriveAtOnceOnlyForThePaneChannels)
{
    // The lines for OUTPUT_DEBUG and for the unknown channel 99 are missing from the expected
    // list, and no idle pass is needed for the other two.
    WriteOutput(OUTPUT_APPLICATION, u"a");
    WriteOutput(OUTPUT_DEBUG, u"debug");
    WriteOutput(OUTPUT_PROJECT, u"p");
    WriteOutput(99, u"other");
    EXPECT_EQ(m_sink.lines, (Lines{{12, "a"}, {13, "p"}}));
}

TEST_F(OutputRouting, WorkerLinesArriveInTheNextIdlePassInWritingOrder)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                WriteOutput(OUTPUT_DEBUG, u"never shown");
                WriteOutput(t % 2 ? OUTPUT_PROJECT : OUTPUT_APPLICATION,
                            CString(std::to_string(t) + ":" + std::to_string(i)));
            }
        });
    for (std::thread& w : workers)
        w.join();
    EXPECT_TRUE(m_sink.lines.empty()); // nothing touched the pane off the UI thread
    RunIdlePass();
    ASSERT_EQ(m_sink.lines.size(), static_cast<size_t>(kThreads * kLines));
    // Holds the next line number expected from each thread. Lines of different threads may
    // interleave freely, but within one thread they must arrive as 0, 1, 2 and so on.
    std::vector<int> next(kThreads, 0);
    for (const auto& [channel, text] : m_sink.lines) {
        const int t = std::stoi(text.substr(0, text.find(':')));
        EXPECT_EQ(channel, t % 2 ? 13 : 12);
        EXPECT_EQ(std::stoi(text.substr(text.find(':') + 1)), next[t]++) << "thread " << t;
    }
}

TEST_F(OutputRouting, OutputEventsReachThePaneChannelsOnly)
{
    for (std::int32_t channel : {11, 12, 13, 14})
        CEventManager::PostEvent(std::make_unique<COutputEvent>(channel, CString(std::to_string(channel))));
    RunIdlePass();
    EXPECT_EQ(m_sink.lines, (Lines{{12, "12"}, {13, "13"}}));
}

TEST_F(OutputRouting, LinesOnTheirWayWhenTheRoutingGoesAreDropped)
{
    // Joining at once makes sure that the line has been written, and is waiting, before the
    // routing is removed.
    std::thread([] { WriteOutput(OUTPUT_APPLICATION, u"late"); }).join();
    CEventManager::PostEvent(std::make_unique<COutputEvent>(12, u"late event"));
    RemoveOutputRouting();
    RunIdlePass();
    EXPECT_TRUE(m_sink.lines.empty());
}

TEST_F(OutputRouting, ThrowingTaskOrHandlerIsShownAndTheRestRunsLater)
{
    std::vector<std::string> order;
    // The token keeps the registration for the length of the test, and the handler throws when the
    // event posted below is delivered.
    CEventHandlerToken token(CEventManager::AddHandler<CGeoChangedEvent>([](CGeoChangedEvent*) {
        throw std::runtime_error("handler failed");
    }));
    CEventManager::PostEvent(std::make_unique<CGeoChangedEvent>(1, CGeoChangedEvent::KIND_SELECTION));
    RunOnMainThread([&order] { order.push_back("first"); });
    // The throwing task ends the run of tasks for this pass. The task behind it is kept and waits
    // for the next one.
    RunOnMainThread([] { throw std::runtime_error("task failed"); });
    RunOnMainThread([&order] { order.push_back("after"); });

    bool woken = false;
    // The wake callback captures nothing and reaches the local flag through this static pointer.
    static bool* s_woken = nullptr;
    s_woken = &woken;
    SetUIWakeCallback([] { *s_woken = true; });
    EXPECT_NO_THROW(RunIdlePass());
    // Taken out before the flag it writes to goes out of scope.
    SetUIWakeCallback(nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"first"}));
    // A task is still waiting, so the UI has to be woken; without that it might not run until
    // something else causes an idle pass.
    EXPECT_TRUE(woken);
    // The posted event is handled before the tasks, so its error comes first. Both errors appear
    // on channel 12.
    EXPECT_EQ(m_sink.lines, (Lines{{12, "handler failed"}, {12, "task failed"}}));
    RunIdlePass();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "after"}));
}

} // namespace
