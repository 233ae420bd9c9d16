// CDocumentTabs, the mass-distribution part: the dialogs, pages and redraws the document's
// mass-distribution commands ask of the shell, and those commands in the frame's table.

#include "app/wx/DocumentTabs.h"
#include "app/wx/DialogFolders.h"

#include "app/core/CommandTable.h"
#include "app/wx/MainFrame.h"
#include "app/wx/WxText.h"
#include "document/MassDistCommands.h"
#include "document/TolmirDoc.h"
#include "inspector/SelectedMassDissCurve.h"
#include "massdist/Massenverteilung.h"
#include "view/TolmirView.h"

#include <wx/app.h>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

namespace {

// "text|pattern|...||" as the toolkit takes it (without the closing "||").
wxString DialogFilter(const CString& filter)
{
    // Takes off every trailing bar, so "Curves|*.crv||" becomes "Curves|*.crv". An empty filter
    // stays empty, since the loop finds no bar to remove.
    wxString f = ToWx(filter);
    while (f.EndsWith("|"))
        f.RemoveLast();
    return f;
}

} // namespace

// Returns false and leaves paths as it was when the user cancels. On OK the old content of paths
// is replaced, not added to.
bool CDocumentTabs::OpenFilesDialog(const SFileDialogSpec& spec, std::vector<CString>& paths)
{
    wxFileDialog dialog(&m_frame, ToWx(spec.title), DialogStartFolder(m_workspace, EFileKind::curves, ToWx(spec.folder)),
                        ToWx(spec.name), DialogFilter(spec.filter), wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
    dialog.SetFilterIndex(spec.filterIndex);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    wxArrayString chosen;
    dialog.GetPaths(chosen);
    // Only the first chosen path goes to the remembered folder. The test guards chosen[0] against
    // an empty list.
    if (!chosen.empty())
        RememberDialogFolder(m_workspace, EFileKind::curves, chosen[0]);
    paths.clear();
    for (const wxString& p : chosen)
        paths.push_back(FromWx(p));
    return !paths.empty();
}

// The caller's path is written only after OK. The toolkit's dialog asks about an existing file
// itself, so a returned path may name a file that the user agreed to replace.
bool CDocumentTabs::SaveFileDialog(const SFileDialogSpec& spec, CString& path)
{
    wxFileDialog dialog(&m_frame, ToWx(spec.title), DialogStartFolder(m_workspace, EFileKind::curves, ToWx(spec.folder)),
                        ToWx(spec.name), DialogFilter(spec.filter), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    RememberDialogFolder(m_workspace, EFileKind::curves, dialog.GetPath());
    path = FromWx(dialog.GetPath());
    return true;
}

// Starts at the folder the caller names and neither reads nor changes the one remembered for curve
// files. On cancel, folder keeps its value.
bool CDocumentTabs::PickFolder(const CString& title, const CString& start, CString& folder)
{
    wxDirDialog dialog(&m_frame, ToWx(title), ToWx(start), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    folder = FromWx(dialog.GetPath());
    return true;
}

// The page is given the curve's id rather than a pointer to the curve, and the frame takes
// ownership of the page.
void CDocumentTabs::ShowCurvePage(CTolmirDoc& doc, std::int32_t curveId)
{
    m_frame.SetSelectedObject(std::make_unique<CSelectedMassDissCurve>(curveId), &doc);
}

void CDocumentTabs::ShowMassDistributionView(CTolmirDoc& doc)
{
    // The project's active view shows the diagram, fitted to the window.
    if (GetActiveDocument() != &doc)
        return;
    if (CTolmirView* view = GetActiveView()) {
        // The mode is switched first, so that ZoomAll fits the diagram and not what the view
        // showed before.
        view->SetViewMode(SViewDescriptor {5, 0x84, nullptr});
        view->ZoomAll();
    }
}

void CDocumentTabs::UpdateAllDocumentViews(std::int32_t hint)
{
    for (CTolmirDoc* doc : GetAllDocuments())
        UpdateAllViews(*doc, hint);
}

void CDocumentTabs::Beep()
{
    wxBell();
}

// Both loops take their ids as closed ranges, so a curve command added between the first and last
// id of a range is entered without a change here. Each condition is false while Busy() holds.
void CDocumentTabs::AddMassDistCommands(CCommandTable& commands)
{
    // The document is looked up when the command runs, not when it is entered in the table, so it
    // acts on whichever project is active then. Without one it does nothing.
    const auto curveCommand = [this](std::int32_t id) {
        if (CTolmirDoc* doc = GetActiveDocument())
            mdcmd::RunCurveCommand(*doc, id);
    };
    // The enabling lambda captures id by value, because the loop variable has moved on by the time
    // the table asks. Only ID_COLD_WARM gets a real last condition, the cold display; the others
    // pass an empty one.
    for (std::int32_t id = mdcmd::ID_COLD_WARM; id <= mdcmd::ID_DELETE_ALL; ++id)
        commands.Add(id, curveCommand, [this, id] { return !Busy() && mdcmd::CurveCommandEnabled(GetActiveDocument(), id); },
                     id == mdcmd::ID_COLD_WARM ? CCommandTable::Condition([] { return IsMassDistColdDisplay(); })
                                               : CCommandTable::Condition());
    for (std::int32_t id = mdcmd::ID_ONLY_THIS; id <= mdcmd::ID_SHIFT_CURVE; ++id)
        commands.Add(id, curveCommand, [this, id] { return !Busy() && mdcmd::CurveCommandEnabled(GetActiveDocument(), id); });
    // The handlers below dereference the active document without a test of their own. This
    // condition, or DeriveEnabled for ID_DERIVE, must therefore have held before they run.
    const auto active = [this] { return !Busy() && GetActiveDocument() != nullptr; };
    commands.Add(mdcmd::ID_DERIVE, [this](std::int32_t id) { mdcmd::OnDerive(*GetActiveDocument(), id); },
                 [this] { return !Busy() && mdcmd::DeriveEnabled(GetActiveDocument()); });
    commands.Add(mdcmd::ID_DERIVE_FILES, [this](std::int32_t id) { mdcmd::OnDerive(*GetActiveDocument(), id); }, active);
    // Views are redrawn only when the command reports success, and then those of all open
    // documents.
    commands.Add(mdcmd::ID_NEW_FINISHED_PART, [this](std::int32_t) {
        if (mdcmd::OnNewFinishedPart(*GetActiveDocument()))
            UpdateAllDocumentViews(kDocViewHint);
    }, active);
    commands.Add(mdcmd::ID_SCAN_PROJECTS, [this](std::int32_t) { mdcmd::OnScanProjects(*GetActiveDocument()); }, active);
}
