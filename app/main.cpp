// Starts the diagnostics (crash handler, fresh log file), then the application window.
// "--version" prints the version line and needs no display.
#include "app/wx/TolmirApp.h"
#include "foundation/CrashReport.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/VersionInfo.h"
#include "foundation/events/IdleProcessing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Tolmir %s\n", GetProductVersion().ToUtf8().c_str());
            return 0;
        }
    }
    if (!HasDisplay()) {
        std::fprintf(stderr, "tolmir: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n");
        return 1;
    }

    const bool crashHandler = InstallCrashHandler();
    try {
        LogSinks().Add(LOG_DEBUG, OpenLogFile());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", DescribeException(e).ToUtf8().c_str());
    }

    wxApp::SetInstance(new CTolmirApp);
    int result = wxEntry(argc, argv);

    // Workers may still post while the process exits: their events and tasks are dropped from
    // here on instead of racing the static destructors.
    ShutdownIdleProcessing();
    if (crashHandler)
        RemoveCrashHandler();
    return result;
}
