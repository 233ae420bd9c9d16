#pragma once
// The start folder of the shell's file dialogs, and the folder of a chosen file kept per kind in
// the workspace (see app/core/DialogFolders.h).

#include "app/core/DialogFolders.h"

#include <wx/string.h>

class CWorkspace;

// The user's documents folder (XDG_DOCUMENTS_DIR of the user's folder list), else empty.
wxString UserDocumentsFolder();
wxString DialogStartFolder(const CWorkspace& workspace, EFileKind kind, const wxString& preferred = wxString());
// Keeps the folder of `chosenPath` as the kind's last folder.
void RememberDialogFolder(CWorkspace& workspace, EFileKind kind, const wxString& chosenPath);
