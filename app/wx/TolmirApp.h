#pragma once
// The application object: runs the start-up against the toolkit, the idle processing, the
// application commands, and owns the workspace for the run.

#include "app/core/AppStartup.h"
#include "app/core/UpdateCheck.h"
#include "foundation/ProgressModel.h"
#include "app/wx/PollTimer.h"
#include "app/wx/Workspace.h"
#include "platform/MemoryPolicy.h"

#include <wx/app.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CAutosave;
class CMainFrame;
struct SRecoveryCopy;

class CTolmirApp : public wxApp, public IAppToolkit {
public:
    CTolmirApp();
    ~CTolmirApp() override;

    bool OnInit() override;
    int OnExit() override;

    // The start-up of the application (OnInit without the toolkit's own); false when
    // it must end. Tests call it to start (and, after CloseMainFrame, restart) the program.
    bool Start();
    // Closes the main frame (as its close button does) and ends the run's state.
    void CloseMainFrame();

    CMainFrame* MainFrame() const { return m_frame; }
    CWorkspace& Workspace() { return *m_workspace; }
    CProgressModel* Progress() const { return m_progress.get(); }

    // Where the files of the command line go. Without one, the output pane says why each file
    // was not opened.
    using OpenHook = std::function<void(const std::vector<wxString>&)>;
    void SetOpenHook(OpenHook hook) { m_openHook = std::move(hook); }
    void SetCommandLineFiles(std::vector<wxString> files) { m_commandLineFiles = std::move(files); }
    // A test hook that makes the main frame fail.
    void SetFrameFactory(std::function<CMainFrame*()> factory) { m_frameFactory = std::move(factory); }
    // Records the messages instead of showing dialogs (tests): the string id (0 for a text of
    // its own) and the text.
    using MessageRecorder = std::function<void(std::uint32_t, const wxString&)>;
    void SetMessageRecorder(MessageRecorder recorder) { m_messageRecorder = std::move(recorder); }
    // Answers the OK/Cancel questions instead of the user (tests); true is OK.
    void SetConfirmHook(std::function<bool(std::uint32_t)> hook) { m_confirmHook = std::move(hook); }

    // The recovery copies of this run (none before the start and after the frame closed).
    CAutosave* Autosave() const { return m_autosave.get(); }
    // Decides on each recovery copy an earlier run left instead of the user (tests).
    enum class ERecoveryChoice { open, discard, later };
    using RecoveryHook = std::function<ERecoveryChoice(const SRecoveryCopy&)>;
    void SetRecoveryHook(RecoveryHook hook) { m_recoveryHook = std::move(hook); }
    // What an earlier run left is offered once the main frame is on the screen and its start-up
    // tasks have run; until the offer is decided this is true.
    bool RecoveryOfferPending() const { return m_offer != EOffer::none; }
    // The interval of the recovery copies in seconds, in the workspace (0 switches them off).
    static constexpr const char* kAutosaveIntervalKey = "Autosave/Interval";

    // Asks whether to reset the workspace (what it resets, and that it happens at the next
    // start); OK removes the stored layout and placement.
    void OnResetRegistry();
    // The main frame tells the application it is closing.
    void OnFrameClosing(CMainFrame* frame);
    // Off: the update check never starts (tests of the windows stay off the network).
    void AllowUpdateChecks(bool allow) { m_updateChecksAllowed = allow; }
    // Command 31468: switches the start-up check on again and checks now.
    void OnCheckForUpdates();
    // The update check's configuration: the address under "Update/address" of the workspace
    // (the build's default when the key is missing), the program's version.
    update::SUpdateCheckSettings UpdateCheckSettings() const;
    // Command 3930: the configured product page in the default browser.
    void OpenWebPage() const;

    // IAppToolkit.
    void ShowMessage(std::uint32_t stringId, EMessageIcon icon) override;
    void ShowMessageText(const CString& text, EMessageIcon icon) override;
    bool SetPreferredUILanguages(const std::vector<std::string>& locales) override;
    void OpenWorkspace() override;
    bool CreateMainFrame() override;
    double ScreenScale() override;
    bool ProcessCommandLine() override;
    void ShowMainFrame() override;
    void InstallProgressCallbacks() override;
    void StartIdleTimer() override;
    IOutputSink* OutputSink() override;
    bool StartUpdateCheck() override;

    // The folder of the translation catalogs; beside the executable unless set.
    static void SetCatalogFolder(const wxString& folder);

    // Notes the time of every key, mouse or touch input (the idle memory release waits for it).
    int FilterEvent(wxEvent& event) override;

private:
    void OnIdle(wxIdleEvent& event);
    void OnWakeTimer();
    // Begins this run's recovery copies and offers those an earlier run left.
    void StartAutosave();
    // Offers the copies when the frame is ready for it (called by the wake timer).
    void OfferRecoveryWhenShown();
    void OfferRecovery();
    void RestoreCopy(const SRecoveryCopy& copy);
    // Writes the recovery copies that are due, when no command or modal window is in the middle
    // of a change.
    void PollAutosave();

    std::unique_ptr<CWorkspace> m_workspace;
    std::unique_ptr<CAppRun> m_run;
    std::unique_ptr<CAutosave> m_autosave;
    RecoveryHook m_recoveryHook;
    // The offer: waiting for the frame's start-up tasks, then for the frame on the screen, then
    // shown.
    enum class EOffer { none, afterTasks, afterShow, shown };
    EOffer m_offer = EOffer::none;
    unsigned m_starts = 0;
    std::shared_ptr<CProgressModel> m_progress;
    CMainFrame* m_frame = nullptr; // owned by the toolkit's window list
    CPollTimer m_wakeTimer; // the 100 ms poll: autosave, indicators, a missed wake
    std::int64_t m_lastInputMs = 0; // ChangeStampNow of the last user input
    platform::CIdleMemoryRelease m_idleRelease;
    OpenHook m_openHook;
    std::vector<wxString> m_commandLineFiles;
    std::function<CMainFrame*()> m_frameFactory;
    void ShowMessageBox(std::uint32_t stringId, const wxString& text, EMessageIcon icon);

    MessageRecorder m_messageRecorder;
    std::function<bool(std::uint32_t)> m_confirmHook;
    // Running checks; aborted and joined when the frame closes.
    std::unique_ptr<update::CUpdateChecker> m_updates;
    bool m_updateChecksAllowed = true;
    update::CUpdateChecker& Updates();
};

wxDECLARE_APP(CTolmirApp);
