#include "foundation/settings/SettingsStartup.h"

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/Output.h"
#include "foundation/settings/CadExportSettings.h"
#include "foundation/settings/ColorSetups.h"
#include "foundation/settings/DrawingExportSettings.h"
#include "foundation/settings/GlobalSettings.h"
#include "foundation/settings/SettingsFile.h"
#include "foundation/settings/SettingsStrings.h"
#include "foundation/settings/ViewSetups.h"
#include "platform/SafeWrite.h"
#include "platform/UserFolders.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

std::optional<SSettingsFolderProblem> g_folderProblem; // UI thread

bool FolderFails(const std::string& folder, const std::string& reason)
{
    LogMessage(LOG_WARNING, "Settings folder " + (folder.empty() ? std::string("(none)") : folder) + ": " + reason);
    g_folderProblem = SSettingsFolderProblem{folder, reason};
    return false;
}

// The settings folder, created (private to the user) when missing. An existing one must be the
// user's own; one that others may write into is closed to them.
bool EnsureSettingsFolder()
{
    g_folderProblem.reset();
    const std::filesystem::path folder = platform::UserDataFolderPath();
    if (folder.empty())
        return FolderFails({}, "no home folder is known");
    if (const std::error_code ec = platform::CreatePrivateFolders(folder))
        return FolderFails(folder.string(), ec.message());
    if (const std::error_code ec = platform::SecurePrivateFolder(folder))
        return FolderFails(folder.string(), ec.message() + (ec == std::errc::permission_denied ? " (it belongs to another user)" : ""));
    return true;
}

// Tells the user on the output and in the log.
void Tell(const std::string& text)
{
    LogMessage(LOG_WARNING, text);
    WriteOutput(OUTPUT_APPLICATION, CString::FromUtf8(text));
}

// Reads a profile file through its list's loader when the file exists.
template <class LoadTree>
void LoadProfileFile(const char* fileName, LoadTree loadTree)
{
    CArchive2Node root;
    if (LoadSettingsFile(CString(fileName), root))
        loadTree(root);
}

// Reads one file; on failure keeps a copy of it and writes the values held in its place.
bool LoadOneFile(const SSettingsFileLoader& file)
{
    LogMessage(LOG_VERBOSE, file.logText);
    try {
        file.load();
        return true;
    } catch (const CArchive2Exception& e) {
        LogMessage(LOG_WARNING, std::string("Settings file ") + file.fileName + ": " + e.GetErrorMessage());
    }
    // What the user had is kept before anything is written in its place.
    const CString name(file.fileName);
    const std::string path = GetSettingsFilePath(name).ToUtf8();
    switch (KeepSettingsFile(name)) {
    case ESettingsFileKept::copied:
        break;
    case ESettingsFileKept::moved:
        Tell("The settings file " + path + " could not be read; it was moved to " + path + ".bak.");
        break;
    case ESettingsFileKept::notKept:
        ProtectSettingsFile(name);
        Tell("The settings file " + path +
             " could not be read and not be kept aside; changes of these settings are not saved in this run.");
        return false;
    }
    if (file.save)
        file.save();
    return false;
}

} // namespace

std::vector<SSettingsFileLoader> StandardSettingsFiles()
{
    return {
        {"Reading color setups.", "colors", LoadColorSettingsFile, SaveColorSettingsFile},
        {"Reading view setups.", "view_setups", LoadViewSetups, SaveViewSetups},
        {"Reading settings.", "settings", LoadGlobalSettings, SaveGlobalSettings},
        {"Reading printer settings.", "print_settings", LoadPrintSettings, SavePrintSettings},
        {"Reading 3d export settings.", "cad_export_settings",
         [] { LoadProfileFile("cad_export_settings", LoadCadExportSettings); }, SaveCadExportSettings},
        {"Reading drawing export settings.", "drawing_export_settings",
         [] { LoadProfileFile("drawing_export_settings", LoadDrawingExportSettings); }, SaveDrawingExportSettings},
    };
}

bool LoadSettingsFiles(const std::function<void(std::uint32_t)>& showMessage,
                       std::span<const SSettingsFileLoader> moreFiles)
{
    UpdateGlobalSettings([](SGlobalSettings& s) { s.light_intensity = 0.3f; });
    UnprotectSettingsFiles();
    bool ok = EnsureSettingsFolder();
    if (!ok) {
        // Never write into a folder that failed the checks.
        ProtectAllSettingsFiles();
        if (showMessage)
            showMessage(IDS_ERROR_USER_FOLDER);
    } else {
        // Left by saves that were killed midway.
        platform::RemoveStaleTemporaries(GetUserDataFolder().ToUtf8());
        for (const SSettingsFileLoader& file : StandardSettingsFiles())
            ok = LoadOneFile(file) && ok;
        for (const SSettingsFileLoader& file : moreFiles)
            ok = LoadOneFile(file) && ok;
        LogMessage(LOG_VERBOSE, "Done reading configuration.");
        if (!ok && showMessage)
            showMessage(IDS_ERROR_READ_SETTINGS);
    }
    CreateDefaultViewSetups();
    return ok;
}

CSettingsSaveHandlers::CSettingsSaveHandlers()
{
    m_tokens.emplace_back(CEventManager::AddHandler<CViewSetupsChangedEvent>(&SaveViewSetupsOnChange));
    m_tokens.push_back(CCadExportProfiles::AddSaveOnChangeHandler(SaveCadExportSettings));
    m_tokens.push_back(CDrawingExportProfiles::AddSaveOnChangeHandler(SaveDrawingExportSettings));
    // Every change of the list reaches the file, not only colour edits: kind 4 (the light
    // intensity) belongs to the global settings, which their page saves itself.
    m_tokens.emplace_back(CEventManager::AddHandler<CColorSetupsChangedEvent>([](CColorSetupsChangedEvent* e) {
        if (e->m_nKind != CColorSetupsChangedEvent::KIND_LIGHT)
            SaveColorSettingsFile();
    }));
}

std::optional<SSettingsFolderProblem> SettingsFolderProblem()
{
    return g_folderProblem;
}

void ResetSettingsToStartValues()
{
    g_folderProblem.reset();
    UnprotectSettingsFiles();
    ResetColorSetups();
    GetViewSetups() = SViewSetupList();
    ResetGlobalSettings();
    GetCadExportProfiles().Reset();
    GetDrawingExportProfiles().Reset();
}
