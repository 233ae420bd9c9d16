/*
 * Detects a window manager through the root window property it announces itself with, and runs
 * openbox as a child process from constructor to destructor.
 */
#include "WindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

bool WindowManagerRuns()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // With True the atom is only looked up, not created; None means that no client has ever used
    // the name.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    bool found = false;
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &after, &data) == Success) {
            found = count == 1;
            XFree(data);
        }
    }
    XCloseDisplay(display);
    return found;
}

CWindowManager::CWindowManager()
{
    char name[] = "openbox";
    char noSession[] = "--sm-disable";
    char* argv[] = {name, noSession, nullptr};
    if (posix_spawnp(&m_pid, name, nullptr, nullptr, argv, environ) != 0)
        m_pid = 0;
}

CWindowManager::~CWindowManager()
{
    // A failed spawn leaves 0 here, and kill() with 0 would signal the test's whole process group.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    // Waiting reaps the child, and a signal that interrupts the wait only repeats it.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
}

bool CWindowManager::WaitUntilRunning() const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!WindowManagerRuns()) {
        if (!Started() || std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
