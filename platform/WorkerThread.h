#pragma once
// The one way to run work beside the calling thread outside a parallel loop (platform/ParallelFor):
// the CAD import, the document's update thread. One function on one thread, owned and joined
// by the object that started it.
//
// - A start the system refuses throws std::system_error from the constructor; nothing runs.
// - An exception leaving the function ends only that function: it is kept, and Join()
//   rethrows it on the owner's thread, once.
// - The destructor joins and never throws (a kept exception is dropped there); the thread is
//   never detached, so nothing the function uses may die before its owner.
// - Finished() and WaitFor() let the owner serve its own duties (window messages, a quit
//   request) between waits, without spinning.
// - A body that takes a std::stop_token is asked to end by RequestStop() (the destructor asks
//   too before it joins); it checks the token at its own progress points.

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace platform {

class CWorkerThread {
public:
    explicit CWorkerThread(std::function<void()> body);
    explicit CWorkerThread(std::function<void(std::stop_token)> body);
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // True once the function has returned or thrown.
    bool Finished() const;
    // Waits at most `timeout` for the function to end; true when it has.
    bool WaitFor(std::chrono::milliseconds timeout) const;
    // Waits for the end of the thread; rethrows the function's exception, if any, the first time.
    void Join();
    // Asks a body that takes a stop token to end; returns at once.
    void RequestStop() { m_thread.request_stop(); }

private:
    // Shared with the thread, which may still be signalling while the owner wakes.
    struct SState {
        mutable std::mutex mutex;
        mutable std::condition_variable finished;
        bool done = false;
        std::exception_ptr failure;
    };
    std::shared_ptr<SState> m_state;
    std::jthread m_thread;
};

} // namespace platform
