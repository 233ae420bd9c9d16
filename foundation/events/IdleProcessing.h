#pragma once
// What the shell's idle handler drives, and how producers on other threads wake it.

// Delivers the queued events, then runs the queued UI tasks. UI thread only.
void RunIdleProcessing();

// Called after an event is posted or a task is queued, on the posting thread, so that the
// shell can wake its idle processing at once (its timer bounds the delay otherwise). Must be
// safe to call from any thread. None is installed by default; null removes it.
using UIWakeCallback = void (*)();
void SetUIWakeCallback(UIWakeCallback callback);

// Calls the installed wake callback, if any.
void WakeUIThread();

// The application's exit path, before main returns: removes the wake callback and shuts the
// event hub and the task queue down, deleting what they hold. Workers that still post or
// queue afterwards (even during static destruction) have their event or task deleted at once.
// UI thread.
void ShutdownIdleProcessing();
