/*
 * Keeps the program's settings in a wxFileConfig and the recent files in a wxFileHistory that is
 * loaded from and saved to the same configuration. Writes change the configuration in memory, and
 * Flush puts it on disk. The look, the frame state, a reset and the recent files are flushed at
 * once, while WriteNumber, WriteText and RemoveKey leave their change for the next Flush, at the
 * latest the one in the destructor.
 */
#include "app/wx/Workspace.h"

#include "app/core/ApplicationLook.h"
#include "app/wx/WxText.h"
#include "platform/UserFolders.h"

#include <filesystem>
#include <unistd.h>

#include <wx/filehistory.h>
#include <wx/fileconf.h>
#include <wx/log.h>

namespace {
// The leading slash makes these keys independent of the configuration's current path.
constexpr const char* kLookKey = "/ApplicationLook";
constexpr const char* kLayoutKey = "/Workspace/Layout";
constexpr const char* kPlacementKey = "/Workspace/Window";
constexpr const char* kRecentGroup = "/RecentFiles";
} // namespace

CWorkspace::CWorkspace()
{
    // A settings folder that cannot be used (told at start-up) gives a workspace in memory
    // only: no file is made anywhere else, and nothing is written at the exit.
    const std::filesystem::path folder = platform::UserDataFolderPath();
    // With an error code, is_directory answers false on failure instead of throwing; creating a
    // file in the folder takes both write and search permission.
    std::error_code ec;
    m_bUsable = !folder.empty() && std::filesystem::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
    wxLogNull quiet;
    if (m_bUsable)
        m_config = std::make_unique<wxFileConfig>("Tolmir", wxEmptyString, ToWx(CString((folder / "workspace.ini").string())),
                                                  wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    else
        m_config = std::make_unique<wxFileConfig>("Tolmir", wxEmptyString, wxEmptyString, wxEmptyString, 0);
    // Saved by Flush only, never by the destructor, whose failure would stop the exit with a box.
    m_config->DisableAutoSave();
    m_history = std::make_unique<wxFileHistory>(kRecentFileCount);
    // The history loads from the current path. The path goes back to the root afterwards, because
    // callers' keys without a leading slash, such as "Settings/CAD Format", are resolved against
    // it.
    m_config->SetPath(kRecentGroup);
    m_history->Load(*m_config);
    m_config->SetPath("/");
}

CWorkspace::~CWorkspace()
{
    Flush();
}

std::int32_t CWorkspace::ReadApplicationLook() const
{
    long look = LOOK_DEFAULT;
    m_config->Read(kLookKey, &look, LOOK_DEFAULT);
    // The range is checked before the cast: with a 64-bit long, a stored 4294987896 would wrap to
    // 20600 and pass for a valid look; it becomes 0 instead, which is normalized like other values
    // out of range.
    return NormalizeApplicationLook(look < INT32_MIN || look > INT32_MAX ? 0 : static_cast<std::int32_t>(look));
}

void CWorkspace::WriteApplicationLook(std::int32_t look)
{
    m_config->Write(kLookKey, static_cast<long>(look));
    Flush();
}

wxString CWorkspace::ReadLayout() const
{
    return m_config->Read(kLayoutKey, wxString());
}

std::optional<SWindowPlacement> CWorkspace::ReadPlacement() const
{
    return ParseWindowPlacement(std::string(m_config->Read(kPlacementKey, wxString()).utf8_str()));
}

void CWorkspace::WriteFrameState(const wxString& layout, const SWindowPlacement& placement)
{
    if (m_bReset)
        return;
    m_config->Write(kLayoutKey, layout);
    m_config->Write(kPlacementKey, wxString::FromUTF8(FormatWindowPlacement(placement)));
    Flush();
}

void CWorkspace::Reset()
{
    m_config->DeleteGroup("/Workspace");
    m_config->DeleteGroup("/Toolbars"); // the buttons the user hid
    Flush();
    // Only WriteFrameState heeds this flag; the other values can still be written after a reset.
    m_bReset = true;
}

void CWorkspace::SaveRecentFiles()
{
    // The group is emptied first so that nothing of the list stored before remains in it.
    m_config->DeleteGroup(kRecentGroup);
    m_config->SetPath(kRecentGroup);
    m_history->Save(*m_config);
    m_config->SetPath("/");
    Flush();
}

void CWorkspace::Flush()
{
    // A folder that could not be made was reported at start-up; no dialog per write.
    if (!m_bUsable)
        return;
    wxLogNull quiet;
    m_config->Flush();
}

long CWorkspace::ReadNumber(const wxString& key, long fallback) const
{
    long value = fallback;
    m_config->Read(key, &value, fallback);
    return value;
}

void CWorkspace::WriteNumber(const wxString& key, long value)
{
    m_config->Write(key, value);
}

wxString CWorkspace::ReadText(const wxString& key) const
{
    return m_config->Read(key, wxString());
}

wxString CWorkspace::ReadTextOr(const wxString& key, const wxString& fallback) const
{
    return m_config->Read(key, fallback);
}

void CWorkspace::WriteText(const wxString& key, const wxString& value)
{
    m_config->Write(key, value);
}

std::optional<wxString> CWorkspace::FindText(const wxString& key) const
{
    wxString value;
    // Read reports whether the key exists, which keeps a stored empty text apart from a missing
    // key; ReadText returns an empty text for both.
    if (!m_config->Read(key, &value))
        return std::nullopt;
    return value;
}

void CWorkspace::RemoveKey(const wxString& key)
{
    // The false keeps the group even when its last entry goes.
    if (m_config->HasEntry(key))
        m_config->DeleteEntry(key, false);
}
