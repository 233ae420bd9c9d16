#pragma once
// Change stamps: when a document was last edited, in milliseconds of the steady clock. Never
// CPU time: a program that waits for the user uses none, so "1000 ms after the last edit"
// would never come.

#include <atomic>
#include <chrono>
#include <cstdint>

inline std::int64_t ChangeStampNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Marks an edit now. A stamp never moves back: one set ahead (a caller that holds the rebuild
// off until then) stays until that time has come.
inline void TouchChangeStamp(std::atomic<std::int64_t>& stamp)
{
    const std::int64_t now = ChangeStampNow();
    std::int64_t seen = stamp.load(std::memory_order_relaxed);
    while (seen < now && !stamp.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}
