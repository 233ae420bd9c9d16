#include "foundation/Timers.h"

#include <chrono>
#include <unordered_map>
#include <mutex>

namespace {

struct TimerEntry {
    CString name;
    std::int64_t start = 0; // steady-clock nanoseconds
    std::int64_t stop = 0;
};

struct TimerTable {
    std::mutex lock; // leaf lock, held only around the table and the counter
    std::int32_t nextId = 0;
    std::unordered_map<std::int32_t, TimerEntry> entries; // running timers only
};

TimerTable& Timers()
{
    static TimerTable table;
    return table;
}

std::int64_t NowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::int32_t StartTimer(const CString& name)
{
    TimerTable& table = Timers();
    std::int32_t id;
    {
        std::lock_guard guard(table.lock);
        id = table.nextId++;
    }
    const std::int64_t start = NowNanoseconds();
    std::lock_guard guard(table.lock);
    table.entries[id] = TimerEntry{name, start, 0};
    return id;
}

CString StopTimer(std::int32_t id)
{
    const std::int64_t now = NowNanoseconds();
    TimerTable& table = Timers();
    std::lock_guard guard(table.lock);
    const auto it = table.entries.find(id);
    if (it == table.entries.end())
        return {};
    it->second.stop = now;
    const double milliseconds = static_cast<double>(now - it->second.start) * 1e-6;
    CString report = CString::Format("Timer %s took %g milliseconds.\n", it->second.name, milliseconds);
    // A stopped timer is of no further use; keeping it would grow the table with every use.
    table.entries.erase(it);
    return report;
}

std::size_t RunningTimerCount()
{
    TimerTable& table = Timers();
    std::lock_guard guard(table.lock);
    return table.entries.size();
}
