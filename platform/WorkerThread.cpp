/*
 * Runs one function on its own thread and keeps how it ended. The thread records the outcome in a
 * state block shared with the owner; Finished and WaitFor read it under the mutex, and Join passes
 * on a kept exception.
 */
#include "platform/WorkerThread.h"

#include <utility>

namespace platform {

CWorkerThread::CWorkerThread(std::function<void()> body)
    : CWorkerThread(std::function<void(std::stop_token)>([body = std::move(body)](std::stop_token) { body(); }))
{
}

CWorkerThread::CWorkerThread(std::function<void(std::stop_token)> body) : m_state(std::make_shared<SState>())
{
    m_thread = std::jthread([state = m_state, body = std::move(body)](std::stop_token stop) {
        std::exception_ptr failure;
        try {
            body(std::move(stop));
        } catch (...) {
            failure = std::current_exception();
        }
        // Both fields change under one lock, so whoever sees `done` also finds the failure in
        // place.
        const std::lock_guard lock(state->mutex);
        state->failure = std::move(failure);
        state->done = true;
        state->finished.notify_all();
    });
}

CWorkerThread::~CWorkerThread()
{
    // std::jthread requests stop and joins.
}

bool CWorkerThread::Finished() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->done;
}

bool CWorkerThread::WaitFor(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_state->mutex);
    return m_state->finished.wait_for(lock, timeout, [this] { return m_state->done; });
}

void CWorkerThread::Join()
{
    if (m_thread.joinable())
        m_thread.join();
    // Needs no lock, since the joined thread can no longer write. The exchange empties the slot,
    // so a second Join returns normally.
    if (std::exception_ptr failure = std::exchange(m_state->failure, nullptr))
        std::rethrow_exception(failure);
}

} // namespace platform
