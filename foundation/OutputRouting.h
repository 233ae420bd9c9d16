#pragma once
// Routes output lines to the output pane. The pane must only be touched on the UI thread, but
// lines come from any thread: a line written on the UI thread reaches the pane at once, a line
// of another thread travels as one UI task and arrives in the next idle pass, in the order of
// writing per thread. COutputEvent events of the hub reach the pane the same way. Only the two
// pane channels (12, 13) arrive; every other channel is dropped.

#include "platform/CString.h"

#include <cstdint>

// The pane's side: one call per line, on the UI thread only.
class IOutputSink {
public:
    virtual ~IOutputSink() = default;
    virtual void AddOutputLine(std::int32_t channel, const CString& text) = 0;
};

// Records the calling thread as the UI thread (the main thread of the start-up).
void SetMainThread();
// True on the thread recorded by SetMainThread.
bool IsMainThread();

// Installs the routing to `sink` as the output callback and subscribes it to COutputEvent.
// UI thread; the sink must stay alive until RemoveOutputRouting.
void InstallOutputRouting(IOutputSink* sink);

// Removes the output callback and the subscription and forgets the sink, so lines still on
// their way (queued UI tasks, posted events) are dropped. UI thread; call it before the sink
// dies.
void RemoveOutputRouting();
