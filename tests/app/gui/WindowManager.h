#pragma once
// A window manager (openbox) on the test's display, and what the display says about windows.

#include <sys/types.h>

// Whether a window manager has announced itself on the display's root window.
bool WindowManagerRuns();

// openbox on this test's display for the life of the object.
class CWindowManager {
public:
    CWindowManager();
    ~CWindowManager();
    CWindowManager(const CWindowManager&) = delete;
    CWindowManager& operator=(const CWindowManager&) = delete;
    bool Started() const { return m_pid > 0; }
    // Until the manager has taken the display (at most five seconds); false when it did not.
    bool WaitUntilRunning() const;

private:
    pid_t m_pid = 0;
};
