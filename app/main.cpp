// Reads the command line, checks that a window can be opened, starts the diagnostics (crash
// handler, fresh log file), then the application window. Help, the version and a refused
// command line need no display.
#include "app/core/CommandLine.h"
#include "app/wx/DisplayCheck.h"
#include "app/wx/TolmirApp.h"
#include "app/wx/ToolkitAsserts.h"
#include "foundation/AppIdentity.h"
#include "foundation/CrashReport.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/VersionInfo.h"
#include "foundation/events/IdleProcessing.h"
#include "platform/MemoryPolicy.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

int main(int argc, char** argv)
{
    // Before any thread starts: rebuild passes reuse the memory of the last one.
    platform::RetainFreedMemory();
    // The name and version other programs see in our files (not the build's version record).
    SetAppIdentity({CString("Tolmir"), CString("4.30")});
    // The catalogs lie beside the executable, where the toolkit looks for them too.
    std::error_code noPath;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", noPath);
    UseSavedLanguageBeforeToolkit((executable.parent_path() / "locale").string());
    const SCommandLine commandLine = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (commandLine.action) {
    case ECommandLineAction::help:
        std::fputs(CommandLineUsage().c_str(), stdout);
        return CommandLineExitCode(commandLine.action);
    case ECommandLineAction::version:
        std::printf("Tolmir %s\n", GetProductVersion().ToUtf8().c_str());
        return CommandLineExitCode(commandLine.action);
    case ECommandLineAction::refused:
        std::fprintf(stderr, "tolmir: %s\n%s", commandLine.error.c_str(), CommandLineUsage().c_str());
        return CommandLineExitCode(commandLine.action);
    case ECommandLineAction::run:
        break;
    }
    if (const std::string reason = WhyNoDisplay(); !reason.empty()) {
        std::fprintf(stderr, "%s\n", NoDisplayLine(reason).c_str());
        return 1;
    }

    const bool crashHandler = InstallCrashHandler();
    try {
        LogSinks().Add(LOG_DEBUG, OpenLogFile());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", DescribeException(e).ToUtf8().c_str());
    }

    // A failed check of the toolkit is logged and the program goes on; it never ends the run.
    InstallToolkitAssertReport();
    auto* app = new CTolmirApp;
    std::vector<wxString> files;
    for (const std::string& file : commandLine.files)
        files.push_back(wxString::FromUTF8(file));
    app->SetCommandLineFiles(std::move(files));
    wxApp::SetInstance(app);
    // The command line is read above: the toolkit gets the program name only.
    int toolkitArgc = 1;
    int result = wxEntry(toolkitArgc, argv);

    // Workers may still post while the process exits: their events and tasks are dropped from
    // here on instead of racing the static destructors.
    ShutdownIdleProcessing();
    if (crashHandler)
        RemoveCrashHandler();
    return result;
}
