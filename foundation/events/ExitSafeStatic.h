#pragma once
// A process-wide object created on first use that can still be asked for after static
// destruction has taken it down: a late token destructor, or a post from a thread that
// outlives main, then finds null instead of a destroyed object.

#include <atomic>

template <class T>
class CExitSafeStatic {
public:
    CExitSafeStatic() = delete;

    // The object, or null once it has been destroyed at exit.
    static T* Get()
    {
        if (s_bGone.load(std::memory_order_acquire))
            return nullptr;
        static SHolder holder;
        return &holder.value;
    }

private:
    struct SHolder {
        T value;
        ~SHolder() { s_bGone.store(true, std::memory_order_release); }
    };
    // Trivially destructible and constant-initialised, so readable at any time.
    static constinit inline std::atomic<bool> s_bGone{false};
};
