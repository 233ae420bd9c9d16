#pragma once
// A repeating timer of the UI thread that leaves the toolkit's idle round alone.
//
// A wxTimer on GTK wakes the toolkit's idle processing after every tick, and each idle round
// asks every menu and toolbar item for its state: a 100 ms poll would cost that ten times a
// second while the program waits for the user. This timer is a plain GLib timeout on the main
// context: its tick runs the callback and nothing else. Whoever needs an idle round asks for
// one (wxWakeUpIdle). UI thread only; stopped when destroyed.

#include <functional>

class CPollTimer {
public:
    CPollTimer() = default;
    CPollTimer(const CPollTimer&) = delete;
    CPollTimer& operator=(const CPollTimer&) = delete;
    ~CPollTimer() { Stop(); }

    // Calls `tick` every `milliseconds` from the main loop (and modal loops) until Stop; a
    // running timer is restarted.
    void Start(unsigned milliseconds, std::function<void()> tick);
    void Stop();
    bool IsRunning() const { return m_source != 0; }

private:
    static int OnTick(void* self);
    std::function<void()> m_tick;
    unsigned m_source = 0;
};
