#pragma once
// The open projects of the main frame: one notebook tab per document (titled by its file, a
// placeholder page until the document views exist), the file commands New, Open, Save,
// Save As, Close, recent files, dropped and command-line ".prj" files, Undo and Redo, the CAD
// import, the project exports and plan commands, and the shell side of the document
// (IDocumentShell).
//
// While an import or a tessellation pumps messages, input to every window is disabled
// (wxWindowDisabler), so no command, close or second import starts; painting, idle work and
// the progress window go on. A close request met then is remembered: the pump reports it, the
// import is dropped, and the frame closes once the command has ended.
//
// Closing a modified project (its tab, the frame, quitting) asks whether to save it first.

#include "document/DocShell.h"

#include <wx/string.h>

#include <functional>
#include <memory>
#include <vector>

class CCommandTable;
class CDocumentViewWindow;
class CTolmirView;
class CMainFrame;
class CTolmirDoc;
class CWorkspace;
class wxAuiNotebook;
class wxAuiNotebookEvent;
class wxDropFilesEvent;
class wxWindow;
class wxWindowDisabler;

class CDocumentTabs : public IDocumentShell {
public:
    CDocumentTabs(CMainFrame& frame, wxAuiNotebook& notebook, CWorkspace& workspace);
    ~CDocumentTabs() override;
    CDocumentTabs(const CDocumentTabs&) = delete;
    CDocumentTabs& operator=(const CDocumentTabs&) = delete;

    void AddCommands(CCommandTable& commands);
    // The commands of the document views (view kinds, 2D pages, display).
    void AddViewCommands(CCommandTable& commands);
    // The mass-distribution commands of the active project (MassDistShell.cpp).
    void AddMassDistCommands(CCommandTable& commands);

    // The document of the selected tab, or none.
    CTolmirDoc* GetActiveDocument() const;
    std::vector<CTolmirDoc*> GetAllDocuments() const;
    // The view of the selected tab, or none; the view window of a document.
    CTolmirView* GetActiveView() const;
    CDocumentViewWindow* GetViewWindow(const CTolmirDoc& doc) const;

    CTolmirDoc* NewDocument();
    // A project opened elsewhere (a recovery copy) in a tab of its own.
    CTolmirDoc* AddDocument(std::unique_ptr<CTolmirDoc> doc);
    // A project already open is brought to front. Null when it cannot be opened (said in a box).
    CTolmirDoc* OpenDocument(const wxString& path);
    bool Save(CTolmirDoc& doc);
    bool SaveAs(CTolmirDoc& doc);
    // Asks to save a modified project first (unless `ask` is false); false when cancelled or the
    // save failed.
    bool CloseDocument(CTolmirDoc& doc, bool ask = true);
    // Every document, asking for each modified one; false (and the rest kept) when cancelled.
    bool CloseAll();
    // True while a command pumps messages (an import, a tessellation).
    bool Busy() const { return m_busy > 0; }
    // The frame's close request while busy: answered by the next pump.
    void RequestQuit() { m_quitRequested = true; }
    bool QuitRequested() const { return m_quitRequested; }
    // The progress window's Cancel: the pumping command stops at its next pump, as on a quit,
    // but the frame stays.
    void RequestCancel()
    {
        if (Busy())
            m_cancelRequested = true;
    }

    // Answers instead of the dialogs (tests). chooseFile: the path for Open (save false) or
    // Save As (save true), empty to cancel. askSave: wxYES, wxNO or wxCANCEL.
    std::function<wxString(bool save, const wxString& current)> chooseFile;
    std::function<int(const wxString& question)> askSave;
    std::function<std::int32_t(SImportFileChoice& choice, bool askReplace)> importDialog;
    std::function<std::int32_t(std::uint32_t titleId, SImportFileChoice& choice)> exportDialog;
    std::function<bool(const CString& question)> askOkCancel;

    // IDocumentShell.
    void ShowMessage(const CString& text, bool error) override;
    void UpdateAllViews(CTolmirDoc& doc, std::int32_t hint) override;
    void ClearProperties() override;
    void TitleChanged(CCADDocEx& doc) override;
    bool PumpWaitingMessages() override;
    std::int32_t ImportFileDialog(SImportFileChoice& choice, bool askReplace) override;
    CTolmirDoc* GetActiveViewDocument() override { return GetActiveDocument(); }
    void ActivateFirstView(CTolmirDoc& doc) override;
    void SetActiveViewMode(const SViewDescriptor& desc) override;
    std::int32_t ExportFileDialog(std::uint32_t titleId, const CString& folder, SImportFileChoice& choice) override;
    bool AskOkCancel(const CString& text) override;
    // The mass-distribution commands' part of the shell (MassDistShell.cpp).
    bool OpenFilesDialog(const SFileDialogSpec& spec, std::vector<CString>& paths) override;
    bool SaveFileDialog(const SFileDialogSpec& spec, CString& path) override;
    bool PickFolder(const CString& title, const CString& start, CString& folder) override;
    void ShowCurvePage(CTolmirDoc& doc, std::int32_t curveId) override;
    void ShowMassDistributionView(CTolmirDoc& doc) override;
    void UpdateAllDocumentViews(std::int32_t hint) override;
    void Beep() override;

private:
    struct SOpen {
        std::unique_ptr<CTolmirDoc> doc;
        wxWindow* page = nullptr;
        CDocumentViewWindow* view = nullptr; // the page
    };
    void AddTab(std::unique_ptr<CTolmirDoc> doc);
    int IndexOf(const CTolmirDoc* doc) const;
    void RemoveTab(int index);
    void Remember(const wxString& path);
    void RunBusy(const std::function<void()>& work);
    void OnPageClose(wxAuiNotebookEvent& event);
    void OnDropFiles(wxDropFilesEvent& event);

    CMainFrame& m_frame;
    wxAuiNotebook& m_notebook;
    CWorkspace& m_workspace;
    std::vector<SOpen> m_open;
    int m_busy = 0;
    bool m_quitRequested = false;
    bool m_cancelRequested = false;
    std::unique_ptr<wxWindowDisabler> m_disabler;
};
