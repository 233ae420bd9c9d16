// The window tests share one toolkit start for the whole run (the toolkit cannot start twice
// in a process); each test starts and closes the application's main frame itself.
#include "GtkDiagnostics.h"
#include "app/wx/TolmirApp.h"
#include "foundation/events/IdleProcessing.h"

#include <gtest/gtest.h>

#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // No accessibility bus under the test server.
    ::setenv("NO_AT_BRIDGE", "1", 1);
    // Every critical message of the toolkit fails the test that caused it (GuiTest's TearDown).
    CollectGtkCriticals();
    wxApp::SetInstance(new CTolmirApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "test_app_gui: the toolkit could not start (is there a display?)\n");
        return 1;
    }
    CTolmirApp::SetCatalogFolder(TOLMIR_CATALOG_FOLDER);
    wxImage::AddHandler(new wxPNGHandler);
    // A failed assertion of the toolkit fails the test, never opens a dialog that waits for a click.
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
        ADD_FAILURE() << "toolkit assertion " << cond << " failed in " << func << " (" << file << ":" << line
                      << "): " << msg;
    });
    // Toolkit errors go to the test's output, never into a dialog that waits for a click.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    int result = 0;
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        result = RUN_ALL_TESTS();
    }
    // Tests outside the window fixture are held to the same rule.
    for (const std::string& line : TakeGtkCriticals()) {
        std::fprintf(stderr, "test_app_gui: toolkit critical outside a window test: %s\n", line.c_str());
        result = 1;
    }
    wxEntryCleanup();
    ShutdownIdleProcessing();
    return result;
}
