#pragma once
// The application's start-up sequence and its way out, against a toolkit interface: the order
// of the steps, their log lines and what a failure ends are decided here, the windows are the
// toolkit's. Tests drive it with a fake toolkit and no display.

#include "foundation/OutputRouting.h"
#include "platform/CString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class EMessageIcon : std::int32_t { information, warning, error };

class IAppToolkit {
public:
    virtual ~IAppToolkit() = default;

    // A modal message with an OK button: the string `stringId`.
    virtual void ShowMessage(std::uint32_t stringId, EMessageIcon icon) = 0;
    // The same with a text of its own (one that names a file or a system error).
    virtual void ShowMessageText(const CString& text, EMessageIcon icon) = 0;
    // The preferred interface languages, best first (UILanguages.h); false when they cannot be
    // set, the system's language then stays.
    virtual bool SetPreferredUILanguages(const std::vector<std::string>& locales) = 0;
    // Opens the workspace (the application's own configuration) and the recent-file list.
    virtual void OpenWorkspace() = 0;
    // Creates the main frame with its bars and panes; false (nothing left over) on failure.
    virtual bool CreateMainFrame() = 0;
    // The vertical pixels per logical inch of the main window's display, divided by 96.
    virtual double ScreenScale() = 0;
    // Hands the files of the command line to the open hook; false ends the start-up.
    virtual bool ProcessCommandLine() = 0;
    virtual void ShowMainFrame() = 0;
    // Installs the progress callbacks bound to the main frame.
    virtual void InstallProgressCallbacks() = 0;
    // Starts the 100 ms wake-up timer and installs the wake callback of the idle processing.
    virtual void StartIdleTimer() = 0;
    // The output pane of the main frame.
    virtual IOutputSink* OutputSink() = 0;
    // Starts the check for a newer version; false when no check ran.
    virtual bool StartUpdateCheck() = 0;
};

// The screen scale stored by the start-up (1.0 before it).
double GetScreenScale();

// What lives from a successful start-up to the exit: the settings-save handlers.
class CAppRun {
public:
    CAppRun();
    ~CAppRun();
    CAppRun(const CAppRun&) = delete;
    CAppRun& operator=(const CAppRun&) = delete;

private:
    struct SState;
    std::unique_ptr<SState> m_state;
};

// What the user is told when the settings folder cannot be used: the folder, the system's
// reason, and that the run goes on with defaults that will not be kept.
CString SettingsFolderMessage(const std::string& folder, const std::string& reason);

// Runs the start-up in its fixed order, logging each step (level 1); ends with the welcome
// line on the "Application" output, followed by the settings folder's problem, if any (also
// shown as a message once the window is up). Nothing when a step fails and the application must end
// (the main frame, the command line). UI thread.
std::unique_ptr<CAppRun> RunStartup(IAppToolkit& toolkit);

// Before the main frame is destroyed: the progress callbacks, the output routing and the wake
// callback go first, so nothing reaches a window that is going away. UI thread.
void PrepareFrameClose();
