#include "foundation/events/UITaskQueue.h"

#include "foundation/events/EventHubFixture.h"
#include "foundation/events/CEventManager.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Log = std::vector<std::string>;
using UITaskQueue = EventHubTest;

void OnWorker(const std::function<void()>& work)
{
    std::thread worker(work);
    worker.join();
}

TEST_F(UITaskQueue, WorkerTasksRunAfterTheEventsOfTheNextIdle)
{
    Log log;
    CEventHandlerToken token(CEventManager::AddHandler<CGeoChangedEvent>([&log](CGeoChangedEvent*) {
        log.push_back("event");
        RunOnMainThread([&log] { log.push_back("queued by handler"); }); // not inside a task: queued
    }));
    OnWorker([&log] {
        RunOnMainThread([&log] { log.push_back("task 1"); });
        CEventManager::PostEvent(std::make_unique<CGeoChangedEvent>(1, CGeoChangedEvent::KIND_SELECTION));
        RunOnMainThread([&log] { log.push_back("task 2"); });
    });
    EXPECT_TRUE(log.empty());
    RunIdleProcessing();
    EXPECT_EQ(log, (Log{"event", "task 1", "task 2", "queued by handler"}));
}

TEST_F(UITaskQueue, TaskQueuedInsideARunningTaskRunsAtOnce)
{
    Log log;
    RunOnMainThread([&log] {
        log.push_back("outer begins");
        RunOnMainThread([&log] { log.push_back("inner"); });
        // A worker never runs tasks, even while the UI thread is running them.
        OnWorker([&log] { RunOnMainThread([&log] { log.push_back("from worker"); }); });
        // A nested idle pass (a modal loop) leaves the outer pass running.
        RunUITasks();
        RunOnMainThread([&log] { log.push_back("after nested pass"); });
        log.push_back("outer ends");
    });
    EXPECT_TRUE(log.empty()); // outside a task the UI thread queues too
    RunUITasks();
    EXPECT_EQ(log, (Log{"outer begins", "inner", "from worker", "after nested pass", "outer ends"}));
}

// A task that runs a modal loop: the nested pass runs the rest of the outer pass first, then
// what was queued since; the outer pass then runs nothing twice.
TEST_F(UITaskQueue, NestedPassKeepsQueuingOrder)
{
    Log log;
    OnWorker([&log] {
        RunOnMainThread([&log] {
            log.push_back("task 1");
            OnWorker([&log] { RunOnMainThread([&log] { log.push_back("task 3"); }); });
            RunIdleProcessing();
            log.push_back("task 1 ends");
        });
        RunOnMainThread([&log] { log.push_back("task 2"); });
    });
    RunUITasks();
    EXPECT_EQ(log, (Log{"task 1", "task 2", "task 3", "task 1 ends"}));
    RunUITasks();
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(UITaskQueue, FailingTaskLosesNoOtherTask)
{
    Log log;
    RunOnMainThread([&log] { log.push_back("a"); });
    RunOnMainThread([] { throw std::runtime_error("task failed"); });
    RunOnMainThread(std::function<void()>()); // ignored
    RunOnMainThread([&log] { log.push_back("c"); });
    EXPECT_THROW(RunUITasks(), std::runtime_error);
    EXPECT_EQ(log, (Log{"a"}));

    // No longer running: the UI thread queues again, behind the tasks left over.
    RunOnMainThread([&log] { log.push_back("d"); });
    EXPECT_EQ(log, (Log{"a"}));
    RunUITasks();
    EXPECT_EQ(log, (Log{"a", "c", "d"}));
}

std::atomic<int> g_nQueueWakes{0};

TEST_F(UITaskQueue, WakeCallbackFollowsEveryPostAndQueuedTask)
{
    g_nQueueWakes = 0;
    OnWorker([] { CEventManager::PostGlobalSettingChanged(CGlobalSettingChangedEvent::SETTING_DISPLAY); });
    EXPECT_EQ(g_nQueueWakes.load(), 0); // none installed by default

    SetUIWakeCallback([] { ++g_nQueueWakes; });
    OnWorker([] {
        CEventManager::PostGlobalSettingChanged(CGlobalSettingChangedEvent::SETTING_ISO_DISPLAY);
        CEventManager::PostEvent(std::make_unique<CViewSetupsChangedEvent>(2, CViewSetupsChangedEvent::KIND_CURRENT));
        RunOnMainThread([] { RunOnMainThread([] {}); }); // the inner one runs at once: no wake
    });
    EXPECT_EQ(g_nQueueWakes.load(), 3);
    RunIdleProcessing();
    EXPECT_EQ(g_nQueueWakes.load(), 3);

    SetUIWakeCallback(nullptr);
    CEventManager::PostGlobalSettingChanged(CGlobalSettingChangedEvent::SETTING_ISO_OTHER);
    EXPECT_EQ(g_nQueueWakes.load(), 3);
}

} // namespace
