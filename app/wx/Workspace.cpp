#include "app/wx/Workspace.h"

#include "app/core/ApplicationLook.h"
#include "app/wx/WxText.h"
#include "platform/UserFolders.h"

#include <wx/filehistory.h>
#include <wx/fileconf.h>
#include <wx/log.h>

namespace {
constexpr const char* kLookKey = "/ApplicationLook";
constexpr const char* kLayoutKey = "/Workspace/Layout";
constexpr const char* kPlacementKey = "/Workspace/Window";
constexpr const char* kRecentGroup = "/RecentFiles";
} // namespace

CWorkspace::CWorkspace()
{
    const wxString folder = ToWx(GetUserDataFolder());
    const wxString file = folder.empty() ? wxString() : folder + "/workspace.ini";
    wxLogNull quiet;
    m_config = std::make_unique<wxFileConfig>("Tolmir", wxEmptyString, file, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    m_history = std::make_unique<wxFileHistory>(kRecentFileCount);
    m_config->SetPath(kRecentGroup);
    m_history->Load(*m_config);
    m_config->SetPath("/");
}

CWorkspace::~CWorkspace() = default;

std::int32_t CWorkspace::ReadApplicationLook() const
{
    long look = LOOK_DEFAULT;
    m_config->Read(kLookKey, &look, LOOK_DEFAULT);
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
    Flush();
    m_bReset = true;
}

void CWorkspace::SaveRecentFiles()
{
    m_config->DeleteGroup(kRecentGroup);
    m_config->SetPath(kRecentGroup);
    m_history->Save(*m_config);
    m_config->SetPath("/");
    Flush();
}

void CWorkspace::Flush()
{
    // A folder that could not be made was reported at start-up; no dialog per write.
    wxLogNull quiet;
    m_config->Flush();
}
