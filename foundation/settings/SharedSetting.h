#pragma once
// A process-wide setting that worker threads read while the UI thread changes it. Readers get
// a copy taken under the lock, never a reference into the held value, so a job that takes its
// copy at its start works with one consistent value to its end; a change is one step for the
// readers (they see all of it or none of it).

#include <mutex>
#include <utility>

template <class T>
class CSharedSetting {
public:
    explicit CSharedSetting(T start = T()) : m_value(std::move(start)) {}
    CSharedSetting(const CSharedSetting&) = delete;
    CSharedSetting& operator=(const CSharedSetting&) = delete;

    T Get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    void Set(const T& value)
    {
        std::lock_guard lock(m_mutex);
        m_value = value;
    }

    // Calls `change` with the held value under the lock; the reference is valid only during the
    // call, and `change` must not use this setting's accessors.
    template <class F>
    void Update(F&& change)
    {
        std::lock_guard lock(m_mutex);
        std::forward<F>(change)(m_value);
    }

    // The result of `look` at the held value, under the lock: a part without copying the whole.
    template <class F>
    auto Read(F&& look) const
    {
        std::lock_guard lock(m_mutex);
        return std::forward<F>(look)(std::as_const(m_value));
    }

private:
    mutable std::mutex m_mutex;
    T m_value;
};
