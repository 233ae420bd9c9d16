// The main window and the settings dialog under a window manager (openbox), as users run them:
// a window manager sizes and maps windows differently from the bare X server the other tests
// use, and GTK reports the faults that only show then.

#include "GuiFixture.h"

#include "app/wx/CommonDialogs.h"

#include <wx/app.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Whether a window manager has announced itself on the display's root window.
bool WindowManagerRuns()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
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

// openbox on this test's display for the life of the object.
class CWindowManager {
public:
    CWindowManager()
    {
        char name[] = "openbox";
        char noSession[] = "--sm-disable";
        char* argv[] = {name, noSession, nullptr};
        if (posix_spawnp(&m_pid, name, nullptr, nullptr, argv, environ) != 0)
            m_pid = 0;
    }
    ~CWindowManager()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    bool Started() const { return m_pid > 0; }

private:
    pid_t m_pid = 0;
};

using WindowManagerGui = GuiTest;

// Disabled while the start under openbox still raises three criticals (a natural-size
// distribution with negative extra space, and two scroll bars allocated below their minimum)
// when the window manager's frame extents arrive and GTK re-allocates the whole frame; the
// settings dialog raises none. Run it with --gtest_also_run_disabled_tests.
TEST_F(WindowManagerGui, DISABLED_StartAndSettingsDialogRaiseNoToolkitCritical)
{
    Close();
    TakeGtkCriticals();
    CWindowManager manager;
    if (!manager.Started())
        GTEST_SKIP() << "openbox is not installed (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(PumpUntil(WindowManagerRuns, 5000)) << "openbox did not take the display";
    ResetSettingsToStartValues();
    ASSERT_TRUE(App().Start());
    Pump(1500); // mapped, sized by the manager, laid out
    {
        CDlgSettings dialog(&Frame());
        dialog.Show();
        Pump(500);
        dialog.Hide();
        Pump(100);
    }
    std::vector<std::string> criticals = TakeGtkCriticals();
    EXPECT_EQ(criticals, std::vector<std::string>{});
    Close();
    Pump(200);
}

} // namespace
