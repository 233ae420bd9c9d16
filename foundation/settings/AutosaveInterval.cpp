/*
 * Holds the process's one autosave interval and reports accepted changes to one listener.
 */
#include "foundation/settings/AutosaveInterval.h"

namespace {

std::int32_t g_seconds = kAutosaveDefaultSeconds;
std::function<void(std::int32_t)> g_listener;

} // namespace

std::int32_t GetAutosaveInterval()
{
    return g_seconds;
}

bool SetAutosaveInterval(std::int32_t seconds)
{
    if (seconds < 0 || seconds > kAutosaveMaxSeconds)
        return false;
    // Stored before the call, so a listener that reads the interval gets the new value.
    g_seconds = seconds;
    if (g_listener)
        g_listener(seconds);
    return true;
}

void SetAutosaveIntervalListener(std::function<void(std::int32_t)> listener)
{
    g_listener = std::move(listener);
}
