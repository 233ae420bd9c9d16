#pragma once
// The UI task queue: worker threads hand functions to the UI thread, which runs them in
// idle time after the queued events.

#include <functional>

// Any thread. On the UI thread, inside a task that idle processing is running, the task runs
// at once (before this returns); otherwise it is queued for the next idle pass. An empty
// function is ignored.
void RunOnMainThread(std::function<void()> task);

// Runs the tasks queued so far, in queuing order, and records the calling thread as the UI
// thread. Tasks queued by other threads meanwhile wait for the next call. A pass nested in a
// task (a modal loop) first runs the rest of the pass around it, then the tasks queued since.
// When a task throws, the tasks after it go back to the front of the queue and the exception
// propagates. UI thread only (idle processing).
void RunUITasks();

// Refuses tasks from now on (a task queued later is destroyed without running) and destroys
// the queued ones. The queue itself is never destroyed, so a worker may still queue while the
// process exits. Called once on the application's way out; UI thread.
void ShutdownUITasks();
