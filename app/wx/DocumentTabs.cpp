#include "app/wx/DocumentTabs.h"
#include "app/wx/DialogFolders.h"

#include "app/core/CommandTable.h"
#include "app/core/MainFrameLayout.h"
#include "app/wx/Clipboard.h"
#include "app/wx/MainFrame.h"
#include "app/wx/TolmirApp.h"
#include "app/wx/Workspace.h"
#include "app/wx/WxText.h"
#include "document/DocStrings.h"
#include "document/TolmirDoc.h"
#include "foundation/StringHelpers.h"
#include "foundation/StringTable.h"
#include "inspector/SelectedObject.h"
#include "view/wx/DocumentView.h"

#include <wx/aui/auibook.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace {

constexpr std::int32_t kFileClose = 57602;
constexpr std::int32_t kFileSaveAs = 57604;
constexpr std::int32_t kImportCad = 31447;
constexpr std::int32_t kUndoHistory = 31445;
constexpr std::int32_t kCancelled = 8;
constexpr std::int32_t kExport3D = 31446;
constexpr std::int32_t kExportDrawing = 31449;
constexpr std::int32_t kRelativeMotion = 31430;
constexpr std::int32_t kNewCalibrationPlan = 31431;
constexpr std::int32_t kToggleVisible = 19011;
constexpr std::uint32_t kDrawingExportTitle = 30514;
constexpr std::uint32_t kDrawingExportFilter = 30515;
const wxString kCadFormatKey = "Settings/CAD Format";

wxString ProjectFilter()
{
    return _("Tolmir Projects (*.prj)") + "|*.prj";
}

// The "Replace existing geometry" box (4070) of the import dialog, ticked at first.
class CReplaceHook : public wxFileDialogCustomizeHook {
public:
    void AddCustomControls(wxFileDialogCustomize& customizer) override
    {
        m_box = customizer.AddCheckBox(ResText(docstr::kReplaceGeometry));
        m_box->SetValue(true);
    }
    void TransferDataFromCustomControls() override { m_replace = m_box->GetValue(); }
    bool Replace() const { return m_replace; }

private:
    wxFileDialogCheckBox* m_box = nullptr;
    bool m_replace = true;
};

} // namespace

CDocumentTabs::CDocumentTabs(CMainFrame& frame, wxAuiNotebook& notebook, CWorkspace& workspace)
    : m_frame(frame), m_notebook(notebook), m_workspace(workspace)
{
    m_notebook.Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, &CDocumentTabs::OnPageClose, this);
    m_frame.DragAcceptFiles(true);
    m_frame.Bind(wxEVT_DROP_FILES, &CDocumentTabs::OnDropFiles, this);
    SetDocumentShell(this);
}

CDocumentTabs::~CDocumentTabs()
{
    SetDocumentShell(nullptr);
    m_frame.Unbind(wxEVT_DROP_FILES, &CDocumentTabs::OnDropFiles, this);
    for (SOpen& open : m_open)
        open.doc->OnCloseDocument();
    m_open.clear();
}

void CDocumentTabs::AddCommands(CCommandTable& commands)
{
    auto idle = [this] { return !Busy(); };
    auto active = [this] { return !Busy() && GetActiveDocument() != nullptr; };
    commands.Add(ID_FILE_NEW, [this](std::int32_t) { NewDocument(); }, idle);
    commands.Add(ID_FILE_OPEN, [this](std::int32_t) {
        const wxString path = chooseFile ? chooseFile(false, wxString())
                                         : wxFileSelector(_("Open"), DialogStartFolder(m_workspace, EFileKind::project),
                                                          wxString(), "prj", ProjectFilter(),
                                                          wxFD_OPEN | wxFD_FILE_MUST_EXIST, &m_frame);
        if (path.empty())
            return;
        RememberDialogFolder(m_workspace, EFileKind::project, path);
        OpenDocument(path);
    }, idle);
    // Recent files: the history's menu entries.
    for (int i = 0; i < kRecentFileCount; ++i)
        commands.Add(wxID_FILE1 + i, [this, i](std::int32_t) {
            OpenDocument(m_workspace.RecentFiles().GetHistoryFile(static_cast<size_t>(i)));
        }, [this, i, idle] { return idle() && static_cast<size_t>(i) < m_workspace.RecentFiles().GetCount(); });
    commands.Add(ID_FILE_SAVE, [this](std::int32_t) { Save(*GetActiveDocument()); }, active);
    commands.Add(kFileSaveAs, [this](std::int32_t) { SaveAs(*GetActiveDocument()); }, active);
    commands.Add(kFileClose, [this](std::int32_t) { CloseDocument(*GetActiveDocument()); }, active);
    commands.Add(ID_EDIT_UNDO, [this](std::int32_t) {
        GetActiveDocument()->Undo();
        GetActiveDocument()->Touch();
    }, [this] { return !Busy() && GetActiveDocument() && GetActiveDocument()->CanUndo(); });
    commands.Add(ID_EDIT_REDO, [this](std::int32_t) {
        GetActiveDocument()->Redo();
        GetActiveDocument()->Touch();
    }, [this] { return !Busy() && GetActiveDocument() && GetActiveDocument()->CanRedo(); });
    // The history button: its arrow opens the history popup (the frame's drop-down); the
    // button works while either list holds a record.
    commands.Add(kUndoHistory, [](std::int32_t) {}, [this] {
        return !Busy() && GetActiveDocument() && (GetActiveDocument()->CanUndo() || GetActiveDocument()->CanRedo());
    });
    commands.Add(kImportCad, [this](std::int32_t) {
        CTolmirDoc* doc = GetActiveDocument();
        RunBusy([doc] { doc->OnImportCADGeometry(); });
    }, [active] { return active() && !CCADDocEx::ImportRunning(); });
    // The exports build the plan's surfaces they lack and write while the frame takes no input.
    const auto idleProject = [active] { return active() && !CCADDocEx::ImportRunning(); };
    commands.Add(kExport3D, [this](std::int32_t) {
        CTolmirDoc* doc = GetActiveDocument();
        RunBusy([doc] { doc->OnExportRollGeometry(); });
    }, idleProject);
    commands.Add(kExportDrawing, [this](std::int32_t) {
        CTolmirDoc* doc = GetActiveDocument();
        RunBusy([doc] { doc->OnExportDrawing(); });
    }, idleProject);
    commands.Add(kRelativeMotion, [this](std::int32_t) {
        if (GetActiveDocument()->OnRelativeMotion())
            GetActiveDocument()->Touch();
    }, active);
    commands.Add(kNewCalibrationPlan, [this](std::int32_t) {
        if (GetActiveDocument()->OnNewCalibrationPlan())
            GetActiveDocument()->Touch();
    }, active);
    commands.Add(kToggleVisible, [this](std::int32_t) { GetActiveDocument()->OnCtxMenuCAD(); },
                 [active, this] { return active() && GetActiveDocument()->GetGeometry() != nullptr; });
}

void CDocumentTabs::AddViewCommands(CCommandTable& commands)
{
    // The document view's commands act on the view of the selected tab.
    for (const std::uint32_t id : CDocumentViewWindow::CommandIds()) {
        const auto window = [this] {
            const CTolmirDoc* doc = GetActiveDocument();
            return doc && !Busy() ? GetViewWindow(*doc) : nullptr;
        };
        CCommandTable::Condition checked;
        if (CDocumentViewWindow::IsCheckCommand(id))
            checked = [window, id] {
                CDocumentViewWindow* w = window();
                return w && w->GetCommandState(id).checked;
            };
        commands.Add(
            std::int32_t(id),
            [window](std::int32_t command) {
                if (CDocumentViewWindow* w = window())
                    w->RunCommand(std::uint32_t(command));
            },
            [window, id] {
                CDocumentViewWindow* w = window();
                return w && w->GetCommandState(id).enabled;
            },
            checked);
    }
}

CTolmirDoc* CDocumentTabs::GetActiveDocument() const
{
    const int page = m_notebook.GetSelection();
    // While a tab is being removed the selection may still name it: a window painting then
    // (the editor pane asks on every paint) finds no project.
    if (page == wxNOT_FOUND || static_cast<size_t>(page) >= m_notebook.GetPageCount())
        return nullptr;
    wxWindow* window = m_notebook.GetPage(static_cast<size_t>(page));
    for (const SOpen& open : m_open)
        if (open.page == window)
            return open.doc.get();
    return nullptr;
}

std::vector<CTolmirDoc*> CDocumentTabs::GetAllDocuments() const
{
    std::vector<CTolmirDoc*> all;
    for (const SOpen& open : m_open)
        all.push_back(open.doc.get());
    return all;
}

void CDocumentTabs::AddTab(std::unique_ptr<CTolmirDoc> doc)
{
    auto* view = new CDocumentViewWindow(&m_notebook, *doc, &m_frame);
    static CWxClipboard clipboard; // stateless: one for every view
    view->SetClipboard(&clipboard);
    const wxString title = ToWx(doc->GetTitle());
    m_open.push_back({std::move(doc), view, view});
    m_notebook.AddPage(view, title, true);
}

CTolmirView* CDocumentTabs::GetActiveView() const
{
    const CTolmirDoc* doc = GetActiveDocument();
    CDocumentViewWindow* window = doc ? GetViewWindow(*doc) : nullptr;
    return window ? &window->View() : nullptr;
}

CDocumentViewWindow* CDocumentTabs::GetViewWindow(const CTolmirDoc& doc) const
{
    const int index = IndexOf(&doc);
    return index < 0 ? nullptr : m_open[static_cast<std::size_t>(index)].view;
}

void CDocumentTabs::ActivateFirstView(CTolmirDoc& doc)
{
    if (CDocumentViewWindow* window = GetViewWindow(doc)) {
        const int page = m_notebook.GetPageIndex(window);
        if (page != wxNOT_FOUND)
            m_notebook.SetSelection(static_cast<size_t>(page));
    }
}

void CDocumentTabs::SetActiveViewMode(const SViewDescriptor& desc)
{
    if (CTolmirView* view = GetActiveView())
        view->SetViewMode(desc);
}

int CDocumentTabs::IndexOf(const CTolmirDoc* doc) const
{
    for (std::size_t i = 0; i < m_open.size(); ++i)
        if (m_open[i].doc.get() == doc)
            return static_cast<int>(i);
    return -1;
}

void CDocumentTabs::RemoveTab(int index)
{
    SOpen open = std::move(m_open[static_cast<std::size_t>(index)]);
    m_open.erase(m_open.begin() + index);
    const int page = m_notebook.GetPageIndex(open.page);
    if (page != wxNOT_FOUND)
        m_notebook.DeletePage(static_cast<size_t>(page));
    open.doc->OnCloseDocument();
    open.doc.reset(); // stops the rebuild thread, then frees the project
}

void CDocumentTabs::Remember(const wxString& path)
{
    m_workspace.RecentFiles().AddFileToHistory(path);
}

CTolmirDoc* CDocumentTabs::NewDocument()
{
    auto doc = std::make_unique<CTolmirDoc>();
    if (!doc->OnNewDocument())
        return nullptr;
    CTolmirDoc* result = doc.get();
    AddTab(std::move(doc));
    return result;
}

CTolmirDoc* CDocumentTabs::AddDocument(std::unique_ptr<CTolmirDoc> doc)
{
    CTolmirDoc* result = doc.get();
    if (result)
        AddTab(std::move(doc));
    return result;
}

CTolmirDoc* CDocumentTabs::OpenDocument(const wxString& path)
{
    const wxFileName name(path);
    for (const SOpen& open : m_open)
        if (!open.doc->GetPathName().empty() && wxFileName(ToWx(CString(open.doc->GetPathName().string()))) == name) {
            m_notebook.SetSelection(static_cast<size_t>(m_notebook.GetPageIndex(open.page)));
            return open.doc.get();
        }
    auto doc = std::make_unique<CTolmirDoc>();
    bool opened = false;
    {
        wxBusyCursor wait;
        opened = doc->OnOpenDocument(std::filesystem::path(path.utf8_string()));
    }
    if (!opened) {
        // The document read nothing usable: it is dropped, the others stay as they are.
        ShowMessage(FromWx(path) + u"\n" + doc->GetLastError(), true);
        return nullptr;
    }
    Remember(path);
    CTolmirDoc* result = doc.get();
    AddTab(std::move(doc));
    return result;
}

bool CDocumentTabs::Save(CTolmirDoc& doc)
{
    if (doc.GetPathName().empty())
        return SaveAs(doc);
    if (!doc.OnSaveDocument(doc.GetPathName())) {
        ShowMessage(CString(doc.GetPathName().string()) + u"\n" + doc.GetLastError(), true);
        return false;
    }
    return true;
}

bool CDocumentTabs::SaveAs(CTolmirDoc& doc)
{
    const wxString current = ToWx(doc.GetTitle());
    // A saved project offers its own folder, a new one where the last project went.
    const wxString own = ToWx(CString(doc.GetPathName().parent_path().string()));
    wxString path = chooseFile ? chooseFile(true, current)
                               : wxFileSelector(_("Save As"), DialogStartFolder(m_workspace, EFileKind::project, own),
                                                current, "prj", ProjectFilter(), wxFD_SAVE | wxFD_OVERWRITE_PROMPT, &m_frame);
    if (path.empty())
        return false;
    RememberDialogFolder(m_workspace, EFileKind::project, path);
    if (wxFileName(path).GetExt().empty())
        path += ".prj";
    if (!doc.OnSaveDocument(std::filesystem::path(path.utf8_string()))) {
        ShowMessage(FromWx(path) + u"\n" + doc.GetLastError(), true);
        return false;
    }
    Remember(path);
    TitleChanged(doc);
    return true;
}

bool CDocumentTabs::CloseDocument(CTolmirDoc& doc, bool ask)
{
    const int index = IndexOf(&doc);
    if (index < 0)
        return true;
    if (ask && doc.IsModified()) {
        const wxString question = wxString::Format(_("Save changes to %s?"), ToWx(doc.GetTitle()));
        const int answer = askSave ? askSave(question)
                                   : wxMessageBox(question, "Tolmir", wxYES_NO | wxCANCEL | wxICON_QUESTION, &m_frame);
        if (answer == wxCANCEL)
            return false;
        if (answer == wxYES && !Save(doc))
            return false;
    }
    RemoveTab(index);
    return true;
}

bool CDocumentTabs::CloseAll()
{
    while (!m_open.empty())
        if (!CloseDocument(*m_open.back().doc))
            return false;
    return true;
}

void CDocumentTabs::RunBusy(const std::function<void()>& work)
{
    ++m_busy;
    try {
        work();
    } catch (...) {
        if (--m_busy == 0) {
            m_disabler.reset();
            m_cancelRequested = false;
        }
        throw;
    }
    if (--m_busy == 0) {
        m_disabler.reset();
        m_cancelRequested = false;
    }
    if (m_quitRequested && m_busy == 0) {
        m_quitRequested = false;
        m_frame.Close();
    }
}

void CDocumentTabs::OnPageClose(wxAuiNotebookEvent& event)
{
    // The document decides (it may ask to save); the tab goes with it.
    event.Veto();
    if (Busy())
        return;
    wxWindow* window = m_notebook.GetPage(static_cast<size_t>(event.GetSelection()));
    for (SOpen& open : m_open)
        if (open.page == window) {
            CTolmirDoc* doc = open.doc.get();
            wxTheApp->CallAfter([this, doc] {
                if (IndexOf(doc) >= 0)
                    CloseDocument(*doc);
            });
            return;
        }
}

void CDocumentTabs::OnDropFiles(wxDropFilesEvent& event)
{
    if (Busy())
        return;
    for (int i = 0; i < event.GetNumberOfFiles(); ++i) {
        const wxString& file = event.GetFiles()[i];
        if (wxFileName(file).GetExt().Lower() == "prj")
            OpenDocument(file);
    }
}

void CDocumentTabs::ShowMessage(const CString& text, bool error)
{
    wxGetApp().ShowMessageText(text, error ? EMessageIcon::error : EMessageIcon::warning);
}

void CDocumentTabs::UpdateAllViews(CTolmirDoc& doc, std::int32_t hint)
{
    if (CDocumentViewWindow* window = GetViewWindow(doc))
        window->View().OnUpdate(hint);
    // The page of this project follows a rebuild as the views do.
    if (hint == kDocViewHint)
        if (CSelectedObject* page = m_frame.GetSelectedObject(); page && page->GetDocument() == &doc)
            page->OnDocumentRebuilt();
}

void CDocumentTabs::ClearProperties()
{
    m_frame.SetSelectedObject(nullptr);
}

void CDocumentTabs::TitleChanged(CCADDocEx& doc)
{
    CTolmirDoc* project = doc.AsTolmirDoc();
    const int index = IndexOf(project);
    if (index < 0)
        return;
    const int page = m_notebook.GetPageIndex(m_open[static_cast<std::size_t>(index)].page);
    if (page != wxNOT_FOUND)
        m_notebook.SetPageText(static_cast<size_t>(page), ToWx(doc.GetTitle()));
}

bool CDocumentTabs::PumpWaitingMessages()
{
    // Input stays off until the command that pumps has ended; paint, idle work and the
    // progress window go on (its Cancel stays live).
    if (!m_disabler)
        m_disabler = std::make_unique<wxWindowDisabler>(m_frame.ProgressWindow()->Dialog());
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        while (loop->Pending())
            loop->Dispatch();
    }
    wxTheApp->ProcessPendingEvents();
    while (wxTheApp->ProcessIdle()) {
    }
    return m_quitRequested || m_cancelRequested;
}

std::int32_t CDocumentTabs::ImportFileDialog(SImportFileChoice& choice, bool askReplace)
{
    if (importDialog)
        return importDialog(choice, askReplace);
    wxFileDialog dialog(&m_frame, ResText(docstr::kImportTitle), DialogStartFolder(m_workspace, EFileKind::cadImport), wxString(),
                        ResText(docstr::kImportFilter).BeforeLast('|').BeforeLast('|'), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    dialog.SetFilterIndex(static_cast<int>(m_workspace.ReadNumber(kCadFormatKey, 1)) - 1);
    CReplaceHook hook;
    if (askReplace)
        dialog.SetCustomizeHook(hook);
    if (dialog.ShowModal() != wxID_OK)
        return kCancelled;
    const wxString path = dialog.GetPath();
    RememberDialogFolder(m_workspace, EFileKind::cadImport, path);
    m_workspace.WriteNumber(kCadFormatKey, dialog.GetFilterIndex() + 1);
    choice.path = FromWx(path);
    choice.type = GetFileType(GetFileExtension(choice.path));
    if (choice.type == 0)
        choice.type = dialog.GetFilterIndex();
    choice.replace = askReplace ? hook.Replace() : true;
    return 0;
}

std::int32_t CDocumentTabs::ExportFileDialog(std::uint32_t titleId, const CString& folder, SImportFileChoice& choice)
{
    if (exportDialog)
        return exportDialog(titleId, choice);
    // The drawing export writes IGES only; the 3D export every format of the import list.
    const std::uint32_t filterId = titleId == kDrawingExportTitle ? kDrawingExportFilter : docstr::kImportFilter;
    const EFileKind kind = titleId == kDrawingExportTitle ? EFileKind::drawingExport : EFileKind::cadExport;
    wxFileDialog dialog(&m_frame, ResText(titleId), DialogStartFolder(m_workspace, kind, ToWx(folder)), wxString(),
                        ResText(filterId).BeforeLast('|').BeforeLast('|'), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return kCancelled;
    RememberDialogFolder(m_workspace, kind, dialog.GetPath());
    choice.path = FromWx(dialog.GetPath());
    choice.type = GetFileType(GetFileExtension(choice.path));
    if (choice.type == 0)
        choice.type = titleId == kDrawingExportTitle ? 2 : dialog.GetFilterIndex();
    return 0;
}

bool CDocumentTabs::AskOkCancel(const CString& text)
{
    if (askOkCancel)
        return askOkCancel(text);
    return wxMessageBox(ToWx(text), wxTheApp->GetAppDisplayName(), wxOK | wxCANCEL | wxICON_QUESTION, &m_frame) == wxOK;
}
