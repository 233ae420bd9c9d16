#include "app/wx/DialogFolders.h"

#include "app/wx/Workspace.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

wxString UserDocumentsFolder()
{
    // The toolkit reads the user's folder list ($XDG_CONFIG_HOME/user-dirs.dirs); without an
    // entry it answers the home folder, which is the last candidate anyway.
    return wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Documents);
}

wxString DialogStartFolder(const CWorkspace& workspace, EFileKind kind, const wxString& preferred)
{
    SDialogFolderCandidates c;
    c.preferred = preferred.utf8_string();
    c.last = workspace.ReadText(wxString::FromUTF8(LastFolderKey(kind))).utf8_string();
    c.documents = UserDocumentsFolder().utf8_string();
    c.home = wxGetHomeDir().utf8_string();
    return wxString::FromUTF8(
        ChooseDialogFolder(c, [](const std::string& folder) { return wxFileName::DirExists(wxString::FromUTF8(folder)); }));
}

void RememberDialogFolder(CWorkspace& workspace, EFileKind kind, const wxString& chosenPath)
{
    const std::string folder = FolderOfPath(chosenPath.utf8_string());
    if (!folder.empty())
        workspace.WriteText(wxString::FromUTF8(LastFolderKey(kind)), wxString::FromUTF8(folder));
}
