/*
 * Repeats a callback through one GLib source, whose id is zero while stopped.
 */
#include "app/wx/PollTimer.h"

#include <glib.h>

void CPollTimer::Start(unsigned milliseconds, std::function<void()> tick)
{
    Stop();
    m_tick = std::move(tick);
    m_source = g_timeout_add(milliseconds, &CPollTimer::OnTick, this);
}

void CPollTimer::Stop()
{
    if (m_source != 0)
        g_source_remove(m_source);
    m_source = 0;
}

int CPollTimer::OnTick(void* self)
{
    auto* timer = static_cast<CPollTimer*>(self);
    // A copy: the callback may stop or restart the timer.
    const std::function<void()> tick = timer->m_tick;
    if (tick)
        tick();
    // Harmless after Stop within the callback: GLib doesn't call a removed source again.
    return G_SOURCE_CONTINUE;
}
