#pragma once
// Change stamps: when a document was last edited, in milliseconds of the steady clock. Never
// CPU time: a program that waits for the user uses none, so "1000 ms after the last edit"
// would never come.

#include <chrono>
#include <cstdint>

inline std::int64_t ChangeStampNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
