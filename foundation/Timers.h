#pragma once
// Named performance timers on the steady clock; any thread may start and stop them.

#include "platform/CString.h"

#include <cstddef>
#include <cstdint>

// A new timer id (ids count up); records the name and the start time.
std::int32_t StartTimer(const CString& name);

// Records the stop time and returns the report "Timer <name> took <ms> milliseconds.\n", and
// forgets the timer. The report goes nowhere else. An id that was never started, or was
// stopped already, gives the empty text.
CString StopTimer(std::int32_t id);

// The number of timers started and not yet stopped.
std::size_t RunningTimerCount();

// A timer over a scope: started on construction, stopped (its report dropped) on destruction.
class CTimerScope {
public:
    explicit CTimerScope(const CString& name) : m_id(StartTimer(name)) {}
    ~CTimerScope() { StopTimer(m_id); }
    CTimerScope(const CTimerScope&) = delete;
    CTimerScope& operator=(const CTimerScope&) = delete;

private:
    std::int32_t m_id;
};
