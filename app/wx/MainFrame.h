#pragma once
// The main frame: menu bar, five toolbars, status bar, the document tabs in the middle and
// four docking panes (project explorer, output, properties, pass-plan editor).

#include "inspector/CadUI.h"
#include "app/core/CommandTable.h"
#include "app/core/ToolbarCustomize.h"
#include "app/wx/CommonDialogs.h"
#include "app/wx/CustomizeDialog.h"
#include "app/wx/ProgressWnd.h"
#include "foundation/events/CEventManager.h"

#include <wx/aui/aui.h>
#include <wx/frame.h>

#include <functional>
#include <map>
#include <memory>
#include <span>

class CDocumentTabs;
class COutputWnd;
class CPropertiesWnd;
class CWorkspace;
class wxAuiToolBar;

class CDocClosedEvent;
class CViewSetupsChangedEvent;

class CMainFrame : public wxFrame, public CCadUI, public CEventReceiver<CMainFrame> {
public:
    explicit CMainFrame(CWorkspace& workspace);
    ~CMainFrame() override;

    // Creates the bars and panes and restores the stored workspace; logs the failing step and
    // gives false when one cannot be created.
    virtual bool Build();
    // The first show lays the frame out at its own size from the start (FirstShowSize.h).
    bool Show(bool show = true) override;

    COutputWnd* OutputPane() const { return m_output; }
    CProgressWnd* ProgressWindow() { return &m_progress; }
    wxAuiManager& Manager() { return m_manager; }
    wxAuiToolBar* Toolbar(int windowId) const;
    wxWindow* Pane(int windowId) const;
    std::int32_t ApplicationLook() const { return m_look; }
    // What the menus and toolbars can run: a command without a handler here is shown disabled.
    // Later windows enable theirs by adding the handler.
    CCommandTable& Commands() { return m_commands; }
    // Shows or hides a pane or toolbar window (the View menu's check items).
    void ShowPane(wxWindow* window, bool show);

    void SetApplicationLook(std::int32_t look);
    // Every open project rebuilds its roll-segment geometry and redraws its views (hint 512).
    void RefreshAllDocuments() override;
    // The caps, num and scroll lock indicators of the status bar.
    void UpdateIndicators();
    // Shows, docks and focuses the project explorer.
    void ShowExplorer();
    // Shows and docks the pass-plan editor (the rolling-position page asks for it).
    void ShowPassPlanEditor() override;
    // 2921-2924.
    void ApplySizePreset(int command);
    // A modal message whose buttons run their commands here before it closes.
    void ShowMessageWithButtons(const CString& text, std::span<const SMessageButton> buttons);
    // What the arrow of a popup drop-down button (31445, 20659) opens: the factory makes the
    // popup window with the toolbar as parent, the frame places and shows it. Without a
    // factory the arrow opens nothing.
    using PopupFactory = std::function<wxWindow*(wxWindow* parent)>;
    void SetDropDownPopup(std::int32_t command, PopupFactory factory);

    // The buttons each toolbar shows: the customize dialog (command 2030) edits them, OK applies
    // and keeps them in the workspace.
    void CustomizeToolbars();
    const CToolbarCustomization& ToolbarButtons() const { return m_toolbarButtons; }
    void ApplyToolbarButtons(const CToolbarCustomization& buttons);

    // CCadUI.
    CPropertiesPane* GetPropertiesWnd() override;
    CTolmirDoc* GetActiveDocument() override;
    std::vector<CTolmirDoc*> GetAllDocuments() override;
    void Beep() override;
    CActiveDocumentView* GetActiveDocumentView() override;
    // The open projects (null before Build).
    CDocumentTabs* Documents() const { return m_docs.get(); }

protected:
    void UpdateAllDocumentViews(std::int32_t hint) override;

private:
    bool CreateToolBarsAndMenu();
    // A toolbar with its buttons, its "Customize ..." entries and its drop-downs, not yet docked.
    wxAuiToolBar* CreateToolbar(std::int32_t windowId);
    void AddToolbarPane(wxAuiToolBar& bar, const wxString& caption, int row, int position);
    void FillToolbar(wxAuiToolBar& bar, std::int32_t windowId);
    // Makes and docks the user toolbars that have no window yet, and lists them in the menu.
    void CreateUserToolbars();
    void UpdateToolbarMenu();
    void ApplyToolbarArt(wxAuiToolBar& bar);
    // "Customize ..." at the end of the bar's overflow menu and in its right-click menu.
    void AddCustomizeEntries(wxAuiToolBar& bar);
    bool CreateDockingWindows();
    void AddFrameCommands();
    void OnCommand(wxCommandEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    bool IsPaneShown(wxWindow* window);
    void RestoreWorkspace();
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnToolDropDown(wxAuiToolBarEvent& event);
    // A page of the closing project leaves the properties pane.
    void OnDocClosed(CDocClosedEvent* event);
    // A new current view setup: RefreshAllDocuments.
    void OnViewSetupsChanged(CViewSetupsChangedEvent* event);

    CWorkspace& m_workspace;
    CCommandTable m_commands;
    wxAuiManager m_manager;
    std::int32_t m_look;
    wxString m_defaultLayout;
    std::map<int, wxAuiToolBar*> m_toolbars;
    CToolbarCustomization m_toolbarButtons;
    std::vector<SMenuCommands> m_menuCommands;
    std::map<int, wxWindow*> m_panes;
    std::map<std::int32_t, PopupFactory> m_popups;
    COutputWnd* m_output = nullptr;
    CPropertiesWnd* m_properties = nullptr;
    wxAuiNotebook* m_documents = nullptr;
    CProgressWnd m_progress{this};
    std::unique_ptr<CDocumentTabs> m_docs;
};
