#include "app/wx/TolmirApp.h"

#include "app/core/AppStrings.h"
#include "inspector/InspectorStrings.h"
#include "app/core/CommandLine.h"
#include "app/core/UILanguages.h"
#include "app/wx/DocumentTabs.h"
#include "app/wx/MainFrame.h"
#include "app/wx/OutputWnd.h"
#include "app/wx/RecoveryDialog.h"
#include "app/wx/WindowOnScreen.h"
#include "app/wx/WxText.h"
#include "document/Autosave.h"
#include "document/DocStrings.h"
#include "document/TolmirDoc.h"
#include "foundation/ChangeStamp.h"
#include "foundation/Output.h"
#include "foundation/VersionInfo.h"
#include "foundation/settings/AutosaveInterval.h"
#include "foundation/settings/GlobalSettings.h"
#include "foundation/events/IdlePass.h"
#include "foundation/events/UITaskQueue.h"
#include "foundation/settings/SettingsStrings.h"
#include "foundation/events/IdleProcessing.h"
#include "view/render/GLContext.h"

#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/uilocale.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/translation.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <clocale>
#include <cstdlib>

wxIMPLEMENT_APP_NO_MAIN(CTolmirApp);

namespace {

constexpr const char* kCatalogName = "tolmir";
// The update check's address in the workspace (the application's configuration).
const wxString kUpdateAddressKey = "Update/address";
wxString g_catalogFolder;

void WakeIdle()
{
    wxWakeUpIdle();
}

} // namespace

CTolmirApp::CTolmirApp()
{
    SetAppName("Tolmir");
    SetAppDisplayName("Tolmir");
    Bind(wxEVT_IDLE, &CTolmirApp::OnIdle, this);
}

CTolmirApp::~CTolmirApp() = default;

void CTolmirApp::SetCatalogFolder(const wxString& folder)
{
    g_catalogFolder = folder;
}

bool CTolmirApp::OnInit()
{
    if (!wxApp::OnInit())
        return false;
    return Start();
}

bool CTolmirApp::Start()
{
    // A view that gets no OpenGL context tells the user in a message box, not only the log.
    SetGLMessageHandler([](std::uint32_t stringId) { wxGetApp().ShowMessage(stringId, EMessageIcon::error); });
    m_run = RunStartup(*this);
    if (!m_run) {
        m_wakeTimer.Stop();
        if (m_frame) {
            PrepareFrameClose();
            if (m_progress)
                m_progress->SetView(nullptr);
            m_frame->Destroy();
            m_frame = nullptr;
        }
        return false;
    }
    StartAutosave();
    m_offer = EOffer::none;
    const unsigned start = ++m_starts;
    if (m_autosave && !m_autosave->LeftCopies().empty()) {
        // Queued behind the frame's own start-up tasks (the explorer takes the focus in one):
        // the offer comes after them, so that nothing of the frame covers it.
        m_offer = EOffer::afterTasks;
        RunOnMainThread([this, start] {
            if (start == m_starts && m_offer == EOffer::afterTasks)
                m_offer = EOffer::afterShow;
        });
    }
    return true;
}

void CTolmirApp::StartAutosave()
{
    std::error_code error;
    const std::filesystem::path folder = CRecoveryStore::DefaultFolder(error);
    if (folder.empty()) {
        WriteOutput(OUTPUT_APPLICATION, FillArgs(docstr::kRecoveryOff, {CString("$XDG_STATE_HOME/Tolmir/recovery"),
                                                                        CString::FromUtf8(error.message())}));
        return;
    }
    m_autosave = std::make_unique<CAutosave>(folder);
    long seconds = kAutosaveDefaultSeconds;
    if (m_workspace) {
        // Written with its default, so that the setting can be found in the workspace file.
        seconds = m_workspace->ReadNumber(kAutosaveIntervalKey, -1);
        if (seconds < 0 || seconds > kAutosaveMaxSeconds) {
            seconds = kAutosaveDefaultSeconds;
            m_workspace->WriteNumber(kAutosaveIntervalKey, seconds);
        }
    }
    // The settings pages change it: stored in the workspace and in force at once.
    SetAutosaveIntervalListener(nullptr);
    SetAutosaveInterval(static_cast<std::int32_t>(seconds));
    SetAutosaveIntervalListener([this](std::int32_t changed) {
        if (m_workspace) {
            m_workspace->WriteNumber(kAutosaveIntervalKey, changed);
            m_workspace->Flush();
        }
        if (m_autosave)
            m_autosave->SetInterval(static_cast<std::int64_t>(changed) * 1000);
    });
    m_autosave->SetInterval(static_cast<std::int64_t>(seconds) * 1000);
    m_autosave->Start();
}

void CTolmirApp::OfferRecoveryWhenShown()
{
    // The frame's first show may come late (under a window manager the toolkit waits for the
    // frame's extents, then the manager maps it): a dialog shown before would end up behind it.
    if (m_offer != EOffer::afterShow || !m_frame || !MappedOnDisplay(*m_frame))
        return;
    m_offer = EOffer::shown;
    // Not inside the timer's own event: the dialog runs a loop of its own.
    const unsigned start = m_starts;
    CallAfter([this, start] {
        if (start != m_starts || m_offer != EOffer::shown)
            return;
        OfferRecovery();
        if (start == m_starts)
            m_offer = EOffer::none;
    });
}

void CTolmirApp::OfferRecovery()
{
    if (!m_autosave || m_autosave->LeftCopies().empty() || !m_frame)
        return;
    if (m_recoveryHook) {
        // Copies, not references: each decision changes the list.
        const std::vector<SRecoveryCopy> left = m_autosave->LeftCopies();
        for (const SRecoveryCopy& copy : left) {
            switch (m_recoveryHook(copy)) {
            case ERecoveryChoice::open: RestoreCopy(copy); break;
            case ERecoveryChoice::discard: m_autosave->Discard(copy); break;
            case ERecoveryChoice::later: break;
            }
        }
    } else {
        CRecoveryDialog dialog(m_frame, *m_autosave, [this](const SRecoveryCopy& copy) { RestoreCopy(copy); });
        // Above the frame and focused, with or without a window manager.
        PresentWhenMapped(dialog);
        dialog.ShowModal();
    }
    m_autosave->LeaveRest();
}

void CTolmirApp::RestoreCopy(const SRecoveryCopy& copy)
{
    if (!m_autosave || !m_frame || !m_frame->Documents())
        return;
    if (!copy.hasCopy) {
        // A saved project: opened from its file as any file is (a file that cannot be read is
        // told, and stays on offer).
        if (m_frame->Documents()->OpenDocument(wxString::FromUTF8(copy.original.string())))
            m_autosave->Discard(copy);
        return;
    }
    auto doc = std::make_unique<CTolmirDoc>();
    CString message;
    bool restored = false;
    {
        wxBusyCursor wait;
        restored = m_autosave->Restore(copy, *doc, message);
    }
    if (!restored) {
        // The document read nothing usable: it is dropped, the copy stays on offer.
        WriteOutput(OUTPUT_APPLICATION, message);
        ShowMessageText(message, EMessageIcon::error);
        return;
    }
    m_frame->Documents()->AddDocument(std::move(doc));
}

void CTolmirApp::PollAutosave()
{
    if (!m_autosave || !m_frame || !m_frame->Documents())
        return;
    CDocumentTabs& docs = *m_frame->Documents();
    // A command that pumps messages, or a modal window with its own loop, may be half way
    // through a change of a project: the copy waits until it has ended.
    if (docs.Busy())
        return;
    const wxEventLoopBase* main = GetMainLoop();
    if (main && wxEventLoopBase::GetActive() != main)
        return;
    m_autosave->Poll(docs.GetAllDocuments(), ChangeStampNow());
}

void CTolmirApp::CloseMainFrame()
{
    if (m_frame)
        m_frame->Close(true);
}

void CTolmirApp::OnFrameClosing(CMainFrame* frame)
{
    if (frame != m_frame)
        return;
    m_wakeTimer.Stop();
    m_updates.reset(); // aborts running checks and joins them
    m_offer = EOffer::none;
    if (m_autosave) {
        // The projects were closed (and their copies removed) unless the close could not ask:
        // the copies of those that are still open with changes stay for the next start.
        m_autosave->End(frame->Documents() ? frame->Documents()->GetAllDocuments() : std::vector<CTolmirDoc*>{});
        m_autosave.reset();
    }
    PrepareFrameClose();
    if (m_progress)
        m_progress->SetView(nullptr);
    if (m_workspace)
        m_workspace->SaveRecentFiles();
    m_frame = nullptr;
    m_run.reset();
}

int CTolmirApp::OnExit()
{
    m_wakeTimer.Stop();
    m_updates.reset();
    SetAutosaveIntervalListener(nullptr);
    m_autosave.reset(); // without the frame's close: the copies stay, as after a crash
    m_run.reset();
    m_workspace.reset();
    return wxApp::OnExit();
}

void CTolmirApp::OnIdle(wxIdleEvent& event)
{
    RunIdlePass();
    event.Skip();
}

int CTolmirApp::FilterEvent(wxEvent& event)
{
    if (event.GetEventCategory() & wxEVT_CATEGORY_USER_INPUT)
        m_lastInputMs = ChangeStampNow();
    return Event_Skip;
}

void CTolmirApp::OnWakeTimer()
{
    if (m_frame)
        m_frame->UpdateIndicators();
    OfferRecoveryWhenShown();
    PollAutosave();
    // Idle a while: what the last work kept for reuse (a preview's pictures, a closed
    // project's meshes) goes back to the system.
    m_idleRelease.Poll(ChangeStampNow(), m_lastInputMs);
    // What is posted or queued wakes the idle round itself (WakeIdle); the poll only bounds the
    // delay of a missed wake, by the idle pass, which costs nothing when nothing waits.
    RunIdlePass();
}

void CTolmirApp::OnResetRegistry()
{
    bool ok = false;
    if (m_confirmHook) {
        ok = m_confirmHook(IDS_RESET_WORKSPACE_QUESTION);
    } else {
        wxMessageDialog ask(m_frame, ResText(IDS_RESET_WORKSPACE_QUESTION), GetAppDisplayName(),
                            wxOK | wxCANCEL | wxCANCEL_DEFAULT | wxICON_WARNING);
        ok = ask.ShowModal() == wxID_OK;
    }
    if (ok && m_workspace) {
        m_workspace->Reset();
        WriteOutputId(OUTPUT_APPLICATION, IDS_RESET_WORKSPACE_DONE);
    }
}

void CTolmirApp::ShowMessage(std::uint32_t stringId, EMessageIcon icon)
{
    ShowMessageBox(stringId, ResText(stringId), icon);
}

void CTolmirApp::ShowMessageText(const CString& text, EMessageIcon icon)
{
    ShowMessageBox(0, ToWx(text), icon);
}

void CTolmirApp::ShowMessageBox(std::uint32_t stringId, const wxString& text, EMessageIcon icon)
{
    if (m_messageRecorder) {
        m_messageRecorder(stringId, text);
        return;
    }
    const long style = icon == EMessageIcon::error     ? wxICON_ERROR
                       : icon == EMessageIcon::warning ? wxICON_WARNING
                                                       : wxICON_INFORMATION;
    wxMessageDialog dialog(m_frame, text, GetAppDisplayName(), wxOK | wxCENTRE | style);
    dialog.ShowModal();
}

// GTK's own texts (the stock buttons of message boxes, the print dialog) come from its catalogs
// through the C library, which picks them by the messages category of the locale alone: that
// category follows the chosen language, while numbers stay in the "C" locale.
static void SelectToolkitMessageLanguage(const wxString& chosen)
{
    if (chosen == "en") {
        std::setlocale(LC_MESSAGES, "C");
        ::unsetenv("LANGUAGE");
        return;
    }
    const wxLanguageInfo* info = wxUILocale::FindLanguageInfo(chosen);
    wxString name = info ? info->CanonicalName : chosen;
    if (!name.Contains("_")) // "de": the language's own region, de_DE
        name += "_" + name.Upper();
    for (const wxString& candidate : {name + ".UTF-8", name + ".utf8", name})
        if (std::setlocale(LC_MESSAGES, candidate.utf8_str())) {
            // Also for a locale of another region of the language (de_AT for "de").
            ::setenv("LANGUAGE", chosen.utf8_str(), 1);
            return;
        }
}

bool CTolmirApp::SetPreferredUILanguages(const std::vector<std::string>& locales)
{
    // Translations only: the C library's locale (and so number formatting) stays "C".
    const wxString folder = g_catalogFolder.empty()
                                ? wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + "/locale"
                                : g_catalogFolder;
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(folder);
    // The first language that has a catalog with texts in it; English, the language of the
    // program's own texts, needs none. A language without one is shown in English throughout:
    // the toolkit's stock texts follow the same choice, so no window mixes two languages.
    const wxString chosen = wxString::FromUTF8(ChooseCatalogLanguage(locales, folder.utf8_string(), kCatalogName));
    SetResStringTranslator(nullptr);
    auto translations = std::make_unique<wxTranslations>();
    translations->SetLanguage(chosen);
    if (chosen != "en") {
        // The toolkit's own catalog: its stock buttons and dialogs in the same language.
        translations->AddStdCatalog();
        translations->AddCatalog(kCatalogName);
    }
    wxTranslations::Set(translations.release());
    SelectToolkitMessageLanguage(chosen);
    // Every string of the table, whenever its layer registered it, is shown through the catalog.
    SetResStringTranslator([](const CString& english) {
        const wxTranslations* current = wxTranslations::Get();
        const wxString* shown = current ? current->GetTranslatedString(ToWx(english), kCatalogName) : nullptr;
        return shown ? FromWx(*shown) : english;
    });
    return true;
}

void CTolmirApp::OpenWorkspace()
{
    m_workspace = std::make_unique<CWorkspace>();
}

bool CTolmirApp::CreateMainFrame()
{
    CMainFrame* frame = m_frameFactory ? m_frameFactory() : new CMainFrame(*m_workspace);
    if (!frame || !frame->Build()) {
        if (frame)
            frame->Destroy();
        return false;
    }
    m_frame = frame;
    SetTopWindow(frame);
    return true;
}

double CTolmirApp::ScreenScale()
{
    return m_frame ? wxScreenDC().GetPPI().GetHeight() / 96.0 : 1.0;
}

bool CTolmirApp::ProcessCommandLine()
{
    if (m_commandLineFiles.empty())
        return true;
    if (m_openHook) {
        m_openHook(m_commandLineFiles);
        return true;
    }
    // Said or opened once the output pane is up (the start-up installs it later).
    for (const wxString& file : m_commandLineFiles) {
        if (m_frame && wxFileExists(file)) {
            wxWeakRef<CMainFrame> frame(m_frame);
            RunOnMainThread([frame, file] {
                if (frame && frame->Documents())
                    frame->Documents()->OpenDocument(file);
            });
            continue;
        }
        const CString note = CString::FromUtf8(CommandLineFileNote(std::string(file.utf8_str())));
        RunOnMainThread([note] { WriteOutput(OUTPUT_APPLICATION, note); });
    }
    return true;
}

void CTolmirApp::ShowMainFrame()
{
    m_frame->Show();
}

void CTolmirApp::InstallProgressCallbacks()
{
    m_progress = std::make_shared<CProgressModel>();
    m_progress->SetView(m_frame->ProgressWindow());
    CProgressModel::Install(m_progress);
}

void CTolmirApp::StartIdleTimer()
{
    SetUIWakeCallback(WakeIdle);
    m_wakeTimer.Start(100, [this] { OnWakeTimer(); });
}

IOutputSink* CTolmirApp::OutputSink()
{
    return m_frame ? m_frame->OutputPane() : nullptr;
}

update::CUpdateChecker& CTolmirApp::Updates()
{
    if (!m_updates)
        m_updates = std::make_unique<update::CUpdateChecker>([this] { return UpdateCheckSettings(); },
                                                             [](const CString& message) {
            CMainFrame* frame = wxGetApp().MainFrame();
            if (!frame)
                return;
            std::vector<SMessageButton> buttons;
            for (const update::SUpdateButton& b : update::kUpdateButtons)
                buttons.push_back({LoadResString(b.label), b.command});
            frame->ShowMessageWithButtons(message, buttons);
        });
    return *m_updates;
}

update::SUpdateCheckSettings CTolmirApp::UpdateCheckSettings() const
{
    update::SUpdateCheckSettings s;
    const wxString fallback = wxString::FromUTF8(update::DefaultUpdateAddress());
    s.address = m_workspace ? std::string(m_workspace->ReadTextOr(kUpdateAddressKey, fallback).utf8_str())
                            : update::DefaultUpdateAddress();
    s.version = GetProductVersion();
    return s;
}

bool CTolmirApp::StartUpdateCheck()
{
    // Start-up never waits: the check runs on its worker and reports by itself.
    if (!m_updateChecksAllowed)
        return false;
    Updates().StartCheck();
    return true;
}

void CTolmirApp::OnCheckForUpdates()
{
    if (m_updateChecksAllowed)
        Updates().OnCheckForUpdates();
}

void CTolmirApp::OpenWebPage() const
{
    // Only the configured page is opened, never an address the server sent.
    const std::string url = update::WebPageUrl(UpdateCheckSettings().address, GetGlobalSettings().language);
    if (!url.empty())
        wxLaunchDefaultBrowser(wxString::FromUTF8(url));
}
