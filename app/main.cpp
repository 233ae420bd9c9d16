// Until the application shell exists the program starts its diagnostics the way the shell will
// (crash handler, fresh log file), prints its version line and exits.
#include "foundation/CrashReport.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/VersionInfo.h"
#include "foundation/events/IdleProcessing.h"

#include <cstdio>

int main()
{
    const bool crashHandler = InstallCrashHandler();
    try {
        LogSinks().Add(LOG_DEBUG, OpenLogFile());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", DescribeException(e).ToUtf8().c_str());
    }

    std::printf("Tolmir %s\n", GetProductVersion().ToUtf8().c_str());

    // Workers may still post while the process exits: their events and tasks are dropped from
    // here on instead of racing the static destructors.
    ShutdownIdleProcessing();
    if (crashHandler)
        RemoveCrashHandler();
    return 0;
}
