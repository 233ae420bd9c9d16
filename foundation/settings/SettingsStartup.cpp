#include "foundation/settings/SettingsStartup.h"

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/settings/CadExportSettings.h"
#include "foundation/settings/ColorSetups.h"
#include "foundation/settings/DrawingExportSettings.h"
#include "foundation/settings/GlobalSettings.h"
#include "foundation/settings/SettingsFile.h"
#include "foundation/settings/SettingsStrings.h"
#include "foundation/settings/ViewSetups.h"
#include "platform/UserFolders.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

// The settings folder, created (private to the user) when missing.
bool EnsureSettingsFolder()
{
    const CString folder = GetUserDataFolder();
    if (folder.IsEmpty())
        return false;
    const std::string path = folder.ToUtf8();
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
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
    if (BackupSettingsFile(CString(file.fileName)) && file.save)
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
    GetGlobalSettings().light_intensity = 0.3f;
    bool ok = EnsureSettingsFolder();
    if (!ok) {
        if (showMessage)
            showMessage(IDS_ERROR_USER_FOLDER);
    } else {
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

void ResetSettingsToStartValues()
{
    ResetColorSetups();
    GetViewSetups() = SViewSetupList();
    ResetGlobalSettings();
    GetCadExportProfiles().Reset();
    GetDrawingExportProfiles().Reset();
}
