/*
 * Carries output lines and COutputEvent events to one sink on the UI thread. Route filters the
 * channel, then delivers a line directly on the thread SetMainThread recorded and queues it as a
 * task from another thread. Until that thread is recorded, no running thread matches the default
 * id, so pane lines are queued.
 */
#include "foundation/OutputRouting.h"

#include "foundation/Output.h"
#include "foundation/events/CEventManager.h"
#include "foundation/events/UITaskQueue.h"

#include <atomic>
#include <optional>
#include <thread>

namespace {

std::atomic<std::thread::id> g_mainThread{};

// UI thread only.
IOutputSink* g_sink = nullptr;
std::optional<CEventHandlerToken> g_outputEvents;

bool IsPaneChannel(std::int32_t channel)
{
    return channel == OUTPUT_APPLICATION || channel == OUTPUT_PROJECT;
}

// On the UI thread.
void Deliver(std::int32_t channel, const CString& text)
{
    // Events come here without passing Route, hence the second channel check; a queued task can
    // run after the removal, hence the null check.
    if (g_sink && IsPaneChannel(channel))
        g_sink->AddOutputLine(channel, text);
}

void Route(std::int32_t channel, const CString& text)
{
    if (!IsPaneChannel(channel))
        return;
    if (IsMainThread()) {
        Deliver(channel, text);
        return;
    }
    RunOnMainThread([channel, text] { Deliver(channel, text); });
}

} // namespace

void SetMainThread()
{
    g_mainThread.store(std::this_thread::get_id(), std::memory_order_release);
}

bool IsMainThread()
{
    return g_mainThread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void InstallOutputRouting(IOutputSink* sink)
{
    g_sink = sink;
    g_outputEvents.emplace(CEventManager::AddHandler<COutputEvent>(
        [](COutputEvent* e) { Deliver(e->m_nChannel, e->m_strText); }));
    SetOutputCallback(Route);
}

void RemoveOutputRouting()
{
    SetOutputCallback(nullptr);
    g_outputEvents.reset();
    g_sink = nullptr;
}
