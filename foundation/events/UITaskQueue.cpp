#include "foundation/events/UITaskQueue.h"

#include "foundation/events/ExitSafeStatic.h"
#include "foundation/events/IdleProcessing.h"

#include <atomic>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Task = std::function<void()>;

struct STaskQueue {
    std::mutex lock; // guards tasks; leaf lock, never held while a task runs
    std::vector<Task> tasks;
};

STaskQueue* Queue()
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
    STaskQueue* queue = Queue();
    if (!queue)
        return;
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->tasks.push_back(std::move(task));
    }
    WakeUIThread();
}

void RunUITasks()
{
    STaskQueue* queue = Queue();
    if (!queue)
        return;
    g_uiThread.store(std::this_thread::get_id(), std::memory_order_release);

    std::vector<Task> taken;
    bool bWasRunning = false;
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        bWasRunning = g_running.exchange(true, std::memory_order_acq_rel);
        taken.swap(queue->tasks);
    }
    // A task may run a nested idle pass (a modal loop); the outer pass keeps running after it.
    struct SRestoreRunning {
        bool bPrevious;
        ~SRestoreRunning() { g_running.store(bPrevious, std::memory_order_release); }
    } restore{bWasRunning};

    std::size_t nNext = 0;
    try {
        while (nNext < taken.size())
            taken[nNext++]();
    } catch (...) {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->tasks.insert(queue->tasks.begin(), std::make_move_iterator(taken.begin() + static_cast<std::ptrdiff_t>(nNext)),
                           std::make_move_iterator(taken.end()));
        throw;
    }
}
