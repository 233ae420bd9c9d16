#include "foundation/events/UITaskQueue.h"

#include "foundation/events/ExitSafeStatic.h"
#include "foundation/events/IdleProcessing.h"

#include <atomic>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Task = std::function<void()>;

struct STaskQueue {
    std::mutex lock; // guards tasks and bShutDown; leaf lock, never held while a task runs
    std::vector<Task> tasks;
    bool bShutDown = false; // tasks are refused from here on
    // Taken out by the passes in progress and not yet run, in queuing order. A pass nested in
    // a task (a modal loop) goes on from here, so it runs the rest of its outer pass first.
    // UI thread only.
    std::deque<Task> pending;
};

STaskQueue& Queue()
{
    return CExitSafeStatic<STaskQueue>::Get();
}

// Read without the lock by any thread: only the UI thread can find its own id here, so every
// other thread takes the queuing path. A default id names no thread, so before the first
// idle pass every call queues.
std::atomic<bool> g_running{false};
std::atomic<std::thread::id> g_uiThread{};

} // namespace

void RunOnMainThread(std::function<void()> task)
{
    if (!task)
        return;
    if (g_running.load(std::memory_order_acquire) &&
        g_uiThread.load(std::memory_order_acquire) == std::this_thread::get_id()) {
        task();
        return;
    }
    STaskQueue& queue = Queue();
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        if (queue.bShutDown)
            return; // refused: the task is destroyed on the way out, after the unlock
        queue.tasks.push_back(std::move(task));
    }
    WakeUIThread();
}

void RunUITasks()
{
    STaskQueue& queue = Queue();
    g_uiThread.store(std::this_thread::get_id(), std::memory_order_release);

    std::vector<Task> taken;
    bool bWasRunning = false;
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        bWasRunning = g_running.exchange(true, std::memory_order_acq_rel);
        taken.swap(queue.tasks);
    }
    // A task may run a nested idle pass (a modal loop); the outer pass keeps running after it.
    struct SRestoreRunning {
        bool bPrevious;
        ~SRestoreRunning() { g_running.store(bPrevious, std::memory_order_release); }
    } restore{bWasRunning};

    queue.pending.insert(queue.pending.end(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    taken.clear();
    try {
        while (!queue.pending.empty()) {
            Task task = std::move(queue.pending.front());
            queue.pending.pop_front();
            task();
        }
    } catch (...) {
        std::vector<Task> rest(std::make_move_iterator(queue.pending.begin()), std::make_move_iterator(queue.pending.end()));
        queue.pending.clear();
        std::lock_guard<std::mutex> guard(queue.lock);
        if (!queue.bShutDown)
            queue.tasks.insert(queue.tasks.begin(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
        throw;
    }
}

void ShutdownUITasks()
{
    STaskQueue& queue = Queue();
    std::vector<Task> dropped;
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        queue.bShutDown = true;
        dropped.swap(queue.tasks);
    }
    queue.pending.clear();
    // `dropped` destroys the tasks here, outside the lock.
}
