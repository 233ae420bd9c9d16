/*
 * Brings the application up as one fixed chain of steps against the toolkit interface, and
 * detaches the window's callbacks before it closes. RunStartup registers the texts, reads the
 * settings, takes the language from them, builds the frame and only then routes output to the
 * frame's pane. The CAppRun it returns holds the settings-save handlers, so the caller keeps it
 * until the exit. A null result means that the main frame or the command line ended the start-up.
 */
#include "app/core/AppStartup.h"

#include "app/core/AppStrings.h"
#include "inspector/InspectorStrings.h"
#include "foundation/ProgressModel.h"
#include "app/core/UILanguages.h"
#include "foundation/Log.h"
#include "foundation/Output.h"
#include "foundation/StringHelpers.h"
#include "foundation/StringTable.h"
#include "foundation/VersionInfo.h"
#include "foundation/events/IdleProcessing.h"
#include "foundation/settings/GlobalSettings.h"
#include "foundation/settings/SettingsStartup.h"
#include "foundation/settings/SettingsStrings.h"
#include "exchange/ExchangeHooks.h"
#include "drawing/templates/TemplateBuilder.h"
#include "massdist/MDSettings.h"

namespace {

// A plain double without a lock, so it must be read and written on that thread only.
double g_screenScale = 1.0; // UI thread

void Log(const char* text)
{
    LogMessage(LOG_VERBOSE, text);
}

EMessageIcon IconOf(std::uint32_t stringId)
{
    return stringId == IDS_ERROR_READ_SETTINGS ? EMessageIcon::error : EMessageIcon::warning;
}

} // namespace

struct CAppRun::SState {
    CSettingsSaveHandlers saveHandlers;
    CEventHandlerToken massDisSave = AddMassDisSaveHandler();
};

// Both are defined here because the unique_ptr needs the complete SState to create and destroy it.
CAppRun::CAppRun() : m_state(std::make_unique<SState>()) {}
CAppRun::~CAppRun() = default;

CString SettingsFolderMessage(const std::string& folder, const std::string& reason)
{
    // Filled one part at a time, so a "%s" inside the folder's name stays as it is.
    const std::u16string pattern = LoadResString(IDS_SETTINGS_FOLDER_UNUSABLE).Str();
    // With the pattern "A %s B %s", at is 2: the folder follows "A ", and FillPattern puts the
    // reason into " B %s".
    const std::size_t at = pattern.find(u"%s");
    // A text without a placeholder is shown as it stands, with neither folder nor reason.
    if (at == std::u16string::npos)
        return CString(pattern);
    const CString shownFolder = CString::FromUtf8(folder.empty() ? std::string("(none)") : folder);
    return CString(pattern.substr(0, at)) + shownFolder +
           FillPattern(CString(pattern.substr(at + 2)), CString::FromUtf8(reason));
}

double GetScreenScale()
{
    return g_screenScale;
}

std::unique_ptr<CAppRun> RunStartup(IAppToolkit& toolkit)
{
    RegisterAppStrings();
    RegisterInspectorStrings();
    Log("Tolmir started.");
    Log("AFX OLE initialized.");
    Log("Isoline Mode Parameter loaded.");

    // An unusable folder is told once the window is up, with the folder and the reason.
    bool folderUnusable = false;
    const SSettingsFileLoader moreFiles[] = {MassDisSettingsLoader()};
    // The callback only notes a folder problem, since the output pane does not exist yet; other
    // problems are shown at once.
    LoadSettingsFiles(
        [&toolkit, &folderUnusable](std::uint32_t id) {
            if (id == IDS_ERROR_USER_FOLDER)
                folderUnusable = true;
            else
                toolkit.ShowMessage(id, IconOf(id));
        },
        moreFiles);
    Log("Archive data read.");
    InstallExchangeHooks();
    InstallDrawingBuilder();

    // The language is itself a setting, so the settings files must have been read by now.
    const std::vector<std::string> languages = PreferredUILanguages(GetGlobalSettings().language);
    if (!languages.empty() && !toolkit.SetPreferredUILanguages(languages))
        toolkit.ShowMessage(IDS_LANGUAGE_FAILED, EMessageIcon::error);
    Log("Language loaded.");

    SetMainThread();
    Log("OnInitInstance() finished.");

    toolkit.OpenWorkspace();
    Log("SetRegistryKey:Brunok finished.");
    Log("Document template initialized.");

    if (!toolkit.CreateMainFrame()) {
        Log("Creating MainFrame failed.");
        return nullptr;
    }
    Log("MainFrame created.");
    g_screenScale = toolkit.ScreenScale();

    if (!toolkit.ProcessCommandLine())
        return nullptr;
    toolkit.ShowMainFrame();
    toolkit.InstallProgressCallbacks();
    Log("MainFrame initialized.");

    // Created after the last step that can fail, so an abandoned start-up registers no save
    // handlers.
    auto run = std::make_unique<CAppRun>();
    toolkit.StartIdleTimer();
    // Has to come before the first WriteOutput, or the welcome line would miss the pane.
    InstallOutputRouting(toolkit.OutputSink());

    WriteOutput(OUTPUT_APPLICATION, FillPattern(LoadResString(IDS_WELCOME), GetProductVersion()));
    if (folderUnusable) {
        // Without details the general text is used, so the user is told either way.
        const std::optional<SSettingsFolderProblem> problem = SettingsFolderProblem();
        const CString text = problem ? SettingsFolderMessage(problem->folder, problem->reason)
                                     : LoadResString(IDS_ERROR_USER_FOLDER);
        WriteOutput(OUTPUT_APPLICATION, text);
        toolkit.ShowMessageText(text, EMessageIcon::warning);
    }

    // With the setting off, StartUpdateCheck is not called at all.
    if (GetGlobalSettings().update_check && toolkit.StartUpdateCheck())
        Log("Checked for new version.");
    return run;
}

void PrepareFrameClose()
{
    CProgressModel::Uninstall();
    RemoveOutputRouting();
    SetUIWakeCallback(nullptr);
}
