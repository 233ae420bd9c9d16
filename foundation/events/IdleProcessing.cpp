/*
 * Joins the event hub and the UI task queue into one idle pass and one shutdown.
 */
#include "foundation/events/IdleProcessing.h"

#include "foundation/events/CEventManager.h"
#include "foundation/events/UITaskQueue.h"

#include <atomic>

namespace {
constinit std::atomic<UIWakeCallback> g_wake{nullptr};
}

void RunIdleProcessing()
{
    CEventManager::ProcessEvents();
    RunUITasks();
}

void SetUIWakeCallback(UIWakeCallback callback)
{
    g_wake.store(callback);
}

void ShutdownIdleProcessing()
{
    SetUIWakeCallback(nullptr);
    CEventManager::Shutdown();
    ShutdownUITasks();
}

void WakeUIThread()
{
    // Loaded once, so a removal on another thread cannot null the pointer between test and call.
    if (UIWakeCallback callback = g_wake.load())
        callback();
}
