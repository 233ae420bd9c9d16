#include "app/wx/MainFrame.h"

#include "app/core/AppStrings.h"
#include "app/core/ApplicationLook.h"
#include "app/core/CommandIcons.h"
#include "app/core/MainFrameLayout.h"
#include "app/core/MainFrameMenus.h"
#include "app/wx/CommonDialogs.h"
#include "app/wx/CustomizeDialog.h"
#include "app/wx/DocumentTabs.h"
#include "view/wx/FirstShowSize.h"
#include "app/wx/FocusCommands.h"
#include "app/wx/OutputWnd.h"
#include "app/wx/PlanEditorWnd.h"
#include "app/wx/Popups.h"
#include "app/wx/ProjectExplorer.h"
#include "app/wx/Clipboard.h"
#include "app/wx/PropertiesWnd.h"
#include "app/wx/TolmirApp.h"
#include "app/wx/WindowsDialog.h"
#include "app/wx/LockKeys.h"
#include "app/wx/Workspace.h"
#include "app/wx/WxText.h"
#include "document/MassDistCommands.h"
#include "foundation/Log.h"
#include "foundation/events/CCADEvent.h"
#include "foundation/events/UITaskQueue.h"
#include "foundation/settings/GlobalSettings.h"
#include "foundation/settings/IsoColorSettings.h"
#include "document/TolmirDoc.h"
#include "inspector/SelectedObject.h"
#include "inspector/explorer/DocumentEntries.h"
#include "rolling/CPOwner.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzprodukt.h"
#include "view/TolmirView.h"
#include "view/wx/PageSetup.h"

#include <wx/artprov.h>
#include <wx/bmpbndl.h>
#include <wx/dc.h>
#include <wx/display.h>
#include <wx/filehistory.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/weakref.h>

#include <algorithm>
#include <vector>

namespace {

const wxSize kDefaultFrameSize(1280, 800);

// Toolbars without the gradient of the default art.
class CPlainToolBarArt : public wxAuiGenericToolBarArt {
public:
    explicit CPlainToolBarArt(const wxColour& background) : m_background(background) {}
    wxAuiToolBarArt* Clone() override { return new CPlainToolBarArt(m_background); }
    void DrawBackground(wxDC& dc, wxWindow*, const wxRect& rect) override
    {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(m_background));
        dc.DrawRectangle(rect);
    }
    void DrawPlainBackground(wxDC& dc, wxWindow* wnd, const wxRect& rect) override { DrawBackground(dc, wnd, rect); }

private:
    wxColour m_background;
};

int W(std::int32_t command)
{
    return ToolkitCommandId(command);
}

wxColour Rgb(std::uint32_t rgb)
{
    return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

wxString MenuText(int command)
{
    // Isolines carry the quantity's name.
    for (const SIsoQuantity& q : IsoQuantities())
        if (static_cast<int>(q.command) == command) {
            const wxString name = ResText(q.nameId);
            return name.empty() ? wxString::FromUTF8(q.key) : name;
        }
    return ShortText(static_cast<std::uint32_t>(command));
}

void AppendMenuItems(wxMenu& menu, std::span<const SMenuItemDesc> items)
{
    for (const SMenuItemDesc& item : items) {
        if (item.command == 0)
            menu.AppendSeparator();
        else if (item.checkable)
            menu.AppendCheckItem(W(item.command), MenuText(item.command), LongText(static_cast<std::uint32_t>(item.command)));
        else
            menu.Append(W(item.command), MenuText(item.command), LongText(static_cast<std::uint32_t>(item.command)));
    }
}

wxPanel* MakePlaceholderPane(wxWindow* parent, int id)
{
    auto* pane = new wxPanel(parent, id);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(pane, wxID_ANY, ResText(IDS_PANE_PLACEHOLDER)), 0, wxALL, 8);
    pane->SetSizer(sizer);
    return pane;
}

wxString PaneName(int windowId)
{
    return wxString::Format("pane%d", windowId);
}

} // namespace

CMainFrame::CMainFrame(CWorkspace& workspace)
    : wxFrame(nullptr, wxID_ANY, "Tolmir", wxDefaultPosition, kDefaultFrameSize),
      m_workspace(workspace),
      m_look(workspace.ReadApplicationLook())
{
    m_manager.SetManagedWindow(this);
    AddManagedHandler(&CMainFrame::OnDocClosed);
    AddManagedHandler(&CMainFrame::OnViewSetupsChanged);
}

CMainFrame::~CMainFrame()
{
    m_docs.reset(); // each closing project still drops its pages here
    RemoveManagedHandlers();
    m_manager.UnInit();
}

bool CMainFrame::Build()
{
    if (!CreateToolBarsAndMenu()) {
        LogMessage(LOG_VERBOSE, "Could not create toolbars and menu.");
        return false;
    }
    m_documents = new wxAuiNotebook(this, W(ID_DOCUMENT_TABS), wxDefaultPosition, wxDefaultSize,
                                    wxAUI_NB_DEFAULT_STYLE | wxAUI_NB_WINDOWLIST_BUTTON);
    m_manager.AddPane(m_documents, wxAuiPaneInfo().Name("documents").CenterPane().PaneBorder(false));
    if (!CreateDockingWindows()) {
        LogMessage(LOG_VERBOSE, "Failed to create docking windows.");
        return false;
    }
    m_manager.Update();
    m_defaultLayout = m_manager.SavePerspective();
    RestoreWorkspace();
    SetApplicationLook(m_look);

    AddFrameCommands();
    // The undo history and the curve shift open from their drop-down arrows.
    SetDropDownPopup(ID_UNDO_DROPDOWN, [this](wxWindow* parent) { return new CDlgUndoHistory(parent, *this); });
    SetDropDownPopup(20659, [this](wxWindow* parent) { return new CDlgMassShift(parent, *this); });
    m_docs = std::make_unique<CDocumentTabs>(*this, *m_documents, m_workspace);
    m_progress.SetCancelHandlers([this] { return m_docs && m_docs->Busy(); }, [this] {
        if (m_docs)
            m_docs->RequestCancel();
    });
    m_docs->AddCommands(m_commands);
    m_docs->AddViewCommands(m_commands);
    m_docs->AddMassDistCommands(m_commands);
    Bind(wxEVT_MENU, &CMainFrame::OnCommand, this);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCommand, this);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &CMainFrame::OnCharHook, this);
    // Menus show what is available from the start, before they are first opened.
    GetMenuBar()->UpdateMenus();

    // After the stored layout is in place, the explorer is shown and gets the focus.
    wxWeakRef<CMainFrame> self(this);
    RunOnMainThread([self] {
        if (self)
            self->ShowExplorer();
    });
    return true;
}

bool CMainFrame::Show(bool show)
{
    if (show)
        AllocateBeforeFirstShow(*this);
    return wxFrame::Show(show);
}

bool CMainFrame::CreateToolBarsAndMenu()
{
    auto* file = new wxMenu;
    file->Append(W(ID_FILE_NEW), _("&New\tCtrl+N"), LongText(ID_FILE_NEW));
    file->Append(W(ID_FILE_OPEN), _("&Open...\tCtrl+O"), LongText(ID_FILE_OPEN));
    file->Append(W(ID_FILE_SAVE), _("&Save\tCtrl+S"), LongText(ID_FILE_SAVE));
    file->Append(W(57604), _("Save &As..."), LongText(57604));
    file->Append(W(57602), _("&Close"), LongText(57602));
    file->AppendSeparator();
    file->Append(W(31447), _("&Import CAD Geometry..."), LongText(31447));
    file->Append(W(31446), _("&Export 3D Geometry..."), LongText(31446));
    file->Append(W(31449), _("Export 2&D Drawing..."), LongText(31449));
    file->Append(W(31437), _("Export Ima&ge..."), LongText(31437));
    file->AppendSeparator();
    file->Append(W(ID_FILE_PRINT), _("&Print...\tCtrl+P"), LongText(ID_FILE_PRINT));
    file->Append(W(57608), _("&Quick Print"), LongText(57608));
    file->Append(W(57609), _("Print Pre&view"), LongText(57609));
    file->Append(W(ID_FILE_PRINT_SETUP), _("Print Set&up..."), LongText(ID_FILE_PRINT_SETUP));
    file->AppendSeparator();
    auto* recent = new wxMenu;
    file->AppendSubMenu(recent, _("Recent &Files"));
    file->AppendSeparator();
    file->Append(W(ID_APP_EXIT), _("E&xit"), LongText(ID_APP_EXIT));
    m_workspace.RecentFiles().UseMenu(recent);
    m_workspace.RecentFiles().AddFilesToMenu(recent);

    auto* edit = new wxMenu;
    edit->Append(W(ID_EDIT_UNDO), _("&Undo\tCtrl+Z"), LongText(ID_EDIT_UNDO));
    edit->Append(W(ID_EDIT_REDO), _("&Redo\tCtrl+Y"), LongText(ID_EDIT_REDO));
    edit->AppendSeparator();
    edit->Append(W(ID_EDIT_COPY), _("&Copy\tCtrl+C"), LongText(ID_EDIT_COPY));
    edit->Append(W(ID_EDIT_PASTE), _("&Paste\tCtrl+V"), LongText(ID_EDIT_PASTE));
    edit->Append(W(31435), _("Copy &Image"), LongText(31435));
    edit->AppendSeparator();
    edit->Append(W(31430), ShortText(31430), LongText(31430));
    edit->Append(W(31431), ShortText(31431), LongText(31431));

    // The document view's commands, then every pane and toolbar as a check item, so a closed
    // one can be brought back.
    auto* view = new wxMenu;
    AppendMenuItems(*view, DocumentViewMenuItems());
    view->AppendSeparator();
    for (const SPaneDesc& desc : MainFramePanes()) {
        const wxString label = desc.viewCommand == ID_VIEW_EXPLORER     ? _("Project &Explorer")
                               : desc.viewCommand == ID_VIEW_PROPERTIES ? _("P&roperties")
                                                                        : ShortText(static_cast<std::uint32_t>(desc.viewCommand));
        view->AppendCheckItem(desc.viewCommand, label, LongText(static_cast<std::uint32_t>(desc.viewCommand)));
    }
    auto* toolbars = new wxMenu;
    for (const SToolbarDesc& desc : MainFrameToolbars())
        toolbars->AppendCheckItem(desc.viewCommand, ShortText(static_cast<std::uint32_t>(desc.viewCommand)),
                                  LongText(static_cast<std::uint32_t>(desc.viewCommand)));
    toolbars->AppendSeparator();
    toolbars->Append(ID_TOOLBAR_CUSTOMIZE, ShortText(ID_TOOLBAR_CUSTOMIZE), LongText(ID_TOOLBAR_CUSTOMIZE));
    view->AppendSubMenu(toolbars, _("&Toolbars"));
    view->Append(ID_VIEW_CAPTION_BAR, _("&Caption Bar"));
    view->AppendSeparator();
    auto* looks = new wxMenu;
    for (std::int32_t id = LOOK_FIRST; id <= LOOK_LAST; ++id)
        looks->AppendRadioItem(id, wxGetTranslation(wxString::FromUTF8(GetApplicationLook(id).name)));
    view->AppendSubMenu(looks, _("Application &Look"));
    view->AppendSeparator();
    view->Append(ID_SETTINGS, _("&Settings..."), LongText(ID_SETTINGS));

    auto* window = new wxMenu;
    for (const SSizePreset& preset : WindowSizePresets())
        window->Append(preset.command, ResText(preset.textId));
    window->AppendSeparator();
    window->Append(ID_WINDOWS_DIALOG, ResText(ID_WINDOWS_DIALOG));
    window->Append(ID_RESET_WORKSPACE, _("&Reset Workspace"), LongText(ID_RESET_WORKSPACE));

    auto* help = new wxMenu;
    help->Append(W(ID_APP_ABOUT), _("&About Tolmir..."), LongText(ID_APP_ABOUT));
    help->Append(ID_CHECK_UPDATES, _("Search &Updates"), LongText(ID_CHECK_UPDATES));
    help->Append(ID_UPDATE_CHECK_OFF, _("&No update check at start-up"), LongText(ID_UPDATE_CHECK_OFF));

    auto* menuBar = new wxMenuBar;
    menuBar->Append(file, _("&File"));
    menuBar->Append(edit, _("&Edit"));
    menuBar->Append(view, _("&View"));
    auto* mass = new wxMenu;
    AppendMenuItems(*mass, MassDistMenuItems());
    menuBar->Append(mass, _("&Mass Distribution"));
    menuBar->Append(window, _("&Window"));
    menuBar->Append(help, _("&Help"));
    menuBar->SetId(W(ID_MENUBAR));
    SetMenuBar(menuBar);
    // The commands of the menus are what the user may put on toolbars.
    m_menuCommands = ScanMenuCommands(*menuBar);
    m_toolbarButtons.SetCommands(MenuCommandSet(m_menuCommands));
    LoadToolbarCustomization(m_workspace, m_toolbarButtons);

    int position = 0;
    for (const SToolbarDesc& desc : MainFrameToolbars()) {
        wxAuiToolBar* bar = CreateToolbar(desc.windowId);
        if (!bar) {
            LogMessage(LOG_VERBOSE, desc.failureLine);
            return false;
        }
        const bool firstRow = position < 2;
        AddToolbarPane(*bar, ResText(desc.captionId), firstRow ? 0 : 1, firstRow ? position : position - 2);
        ++position;
    }
    CreateUserToolbars();

    wxStatusBar* status = CreateStatusBar(4, wxSTB_DEFAULT_STYLE, W(ID_STATUSBAR));
    if (!status) {
        LogMessage(LOG_VERBOSE, "Failed to create statusbar.");
        return false;
    }
    const int widths[] = {-1, 48, 48, 48};
    status->SetStatusWidths(4, widths);

    return true;
}

void CMainFrame::AddFrameCommands()
{
    m_commands.Add(ID_APP_EXIT, [this](std::int32_t) { Close(); });
    for (const SPaneDesc& desc : MainFramePanes()) {
        wxWindow* pane = Pane(desc.windowId);
        if (desc.windowId == ID_EXPLORER_PANE) {
            // Shown again, it also takes the focus.
            m_commands.Add(desc.viewCommand, [this, pane](std::int32_t) {
                if (IsPaneShown(pane))
                    ShowPane(pane, false);
                else
                    ShowExplorer();
            }, {}, [this, pane] { return IsPaneShown(pane); });
            continue;
        }
        m_commands.Add(desc.viewCommand, [this, pane](std::int32_t) { ShowPane(pane, !IsPaneShown(pane)); }, {},
                       [this, pane] { return IsPaneShown(pane); });
    }
    for (const SToolbarDesc& desc : MainFrameToolbars()) {
        wxWindow* bar = Toolbar(desc.windowId);
        m_commands.Add(desc.viewCommand, [this, bar](std::int32_t) { ShowPane(bar, !IsPaneShown(bar)); }, {},
                       [this, bar] { return IsPaneShown(bar); });
    }
    for (std::int32_t id = ID_USER_TOOLBAR_FIRST; id <= ID_USER_TOOLBAR_LAST; ++id)
        m_commands.Add(id, [this](std::int32_t bar) { ShowPane(Toolbar(bar), !IsPaneShown(Toolbar(bar))); },
                       [this, id] { return Toolbar(id) != nullptr; }, [this, id] { return IsPaneShown(Toolbar(id)); });
    m_commands.Add(ID_TOOLBAR_CUSTOMIZE, [this](std::int32_t) { CustomizeToolbars(); });
    m_commands.Add(ID_RESET_WORKSPACE, [](std::int32_t) { wxGetApp().OnResetRegistry(); });
    m_commands.Add(ID_APP_ABOUT, [this](std::int32_t) { CDlgAbout(this).ShowModal(); });
    // The paper that Print and Print Preview use; it starts as the active project's sheet paper.
    m_commands.Add(
        ID_FILE_PRINT_SETUP, [this](std::int32_t) { RunPrintSetupDialog(this, PrintSourceOf(GetActiveDocument())); },
        [this] { return GetActiveDocument() != nullptr; });
    m_commands.Add(ID_CHECK_UPDATES, [](std::int32_t) { wxGetApp().OnCheckForUpdates(); });
    m_commands.Add(ID_WEB_PAGE, [](std::int32_t) { wxGetApp().OpenWebPage(); });
    m_commands.Add(ID_UPDATE_CHECK_OFF, [](std::int32_t) {
        UpdateGlobalSettings([](SGlobalSettings& s) { s.update_check = false; });
        SaveGlobalSettings();
    });
    for (std::int32_t look = LOOK_FIRST; look <= LOOK_LAST; ++look)
        m_commands.Add(look, [this](std::int32_t id) { SetApplicationLook(id); }, {}, [this, look] { return look == m_look; });
    for (const SSizePreset& preset : WindowSizePresets())
        m_commands.Add(preset.command, [this](std::int32_t id) { ApplySizePreset(id); });
    // Copy and Paste belong to the window with the focus (a text field, the explorer, the output).
    m_commands.Add(ID_EDIT_COPY, [this](std::int32_t id) { RunOnFocus(this, wxID_COPY, id); },
                   [this] { return CanRunOnFocus(this, wxID_COPY, ID_EDIT_COPY); });
    m_commands.Add(ID_EDIT_PASTE, [this](std::int32_t id) { RunOnFocus(this, wxID_PASTE, id); },
                   [this] { return CanRunOnFocus(this, wxID_PASTE, ID_EDIT_PASTE); });
    m_commands.Add(ID_SETTINGS, [this](std::int32_t) {
        CDlgSettings(this, [this](std::int32_t hint) { UpdateAllDocumentViews(hint); }).ShowModal();
    });
    m_commands.Add(ID_WINDOWS_DIALOG, [this](std::int32_t) {
        if (m_docs)
            CDlgWindows(this, *m_docs).ShowModal();
    });
    // The caption bar has no action of its own; its item stays available.
    m_commands.Add(ID_VIEW_CAPTION_BAR, [](std::int32_t) {});
    // The document's commands (new, open, save, print, undo, copy ...) and the views' tools
    // come with the windows that implement them.
}

void CMainFrame::OnCommand(wxCommandEvent& event)
{
    if (!m_commands.Run(CommandFromToolkitId(event.GetId())))
        event.Skip();
}

void CMainFrame::OnUpdateCommand(wxUpdateUIEvent& event)
{
    // Only the items of menus and the tools of toolbars: windows send update events under
    // their own ids too, and some of those ids are command numbers.
    wxObject* source = event.GetEventObject();
    auto* bar = dynamic_cast<wxAuiToolBar*>(source);
    auto* menu = dynamic_cast<wxMenu*>(source);
    const wxMenuItem* item = menu ? menu->FindItem(event.GetId()) : nullptr;
    if (!(item && !item->IsSubMenu()) && !(bar && bar->FindTool(event.GetId()))) {
        event.Skip();
        return;
    }
    const std::int32_t command = CommandFromToolkitId(event.GetId());
    // A button that only opens its menu works whenever the menu can open; its items say
    // themselves what is available.
    const SDropDownDesc* drop = bar ? FindDropDown(command) : nullptr;
    if (drop && drop->kind == EDropDownKind::menuOnly) {
        event.Enable(true);
        return;
    }
    event.Enable(m_commands.IsEnabled(command));
    // A plain menu item has no check mark to set (the toolkit refuses it); toolbar buttons
    // take the state or ignore it.
    if (const std::optional<bool> checked = m_commands.IsChecked(command); checked && (!item || item->IsCheckable()))
        event.Check(*checked);
    // Derive names the current mass-distribution profile.
    if (item && command == mdcmd::ID_DERIVE)
        event.SetText(ToWx(mdcmd::DeriveCommandText()));
    // The menu names the newest undo or redo record; with an empty list the text stays.
    if (item && (command == ID_EDIT_UNDO || command == ID_EDIT_REDO))
        if (const CTolmirDoc* doc = GetActiveDocument()) {
            const CString text = command == ID_EDIT_UNDO ? doc->GetUndoText() : doc->GetRedoText();
            if (!text.IsEmpty())
                event.SetText(wxString::FromUTF8(CutMenuText(text.ToUtf8())) +
                              (command == ID_EDIT_UNDO ? "\tCtrl+Z" : "\tCtrl+Y"));
        }
}

bool CMainFrame::IsPaneShown(wxWindow* window)
{
    return window && m_manager.GetPane(window).IsShown();
}

void CMainFrame::ShowPane(wxWindow* window, bool show)
{
    if (!window)
        return;
    wxAuiPaneInfo& info = m_manager.GetPane(window);
    if (!info.IsOk() || info.IsShown() == show)
        return;
    info.Show(show);
    m_manager.Update();
}

bool CMainFrame::CreateDockingWindows()
{
    for (const SPaneDesc& desc : MainFramePanes()) {
        wxWindow* window = nullptr;
        if (desc.windowId == ID_OUTPUT_PANE)
            window = m_output = new COutputWnd(this);
        else if (desc.windowId == ID_PROPERTIES_PANE) {
            window = m_properties = new CPropertiesWnd(this, *this);
            // The page names the pane.
            m_properties->SetCaptionHandler([this](const wxString& caption) {
                wxAuiPaneInfo& info = m_manager.GetPane(m_properties);
                if (info.IsOk() && info.caption != caption) {
                    info.Caption(caption);
                    m_manager.Update();
                }
            });
        }
        else if (desc.windowId == ID_EDITOR_PANE)
            window = new CCPEditWnd(this, desc.windowId, *this);
        else if (desc.windowId == ID_EXPLORER_PANE) {
            // The geometry entries copy and paste through the toolkit's clipboard.
            static CWxClipboard clipboard;
            window = new CProjectExplorerWnd(this, desc.windowId, *this, &clipboard);
            // Double clicks on plan and mass-distribution entries switch the project's view.
            SetExplorerShowInView([](CTolmirDoc* document, EExplorerView view) {
                if (document)
                    document->ShowInView(CTolmirView::DescriptorForCommand(
                        view == EExplorerView::calibrationPlan ? ID_VIEW_CALIBRATION_PLAN : ID_VIEW_MASS_DISTRIBUTION));
            });
        }
        else
            window = MakePlaceholderPane(this, desc.windowId);
        if (!window) {
            LogMessage(LOG_VERBOSE, desc.failureLine);
            return false;
        }
        wxAuiPaneInfo info;
        info.Name(PaneName(desc.windowId)).Caption(ResText(desc.titleId)).BestSize(desc.width, desc.height)
            .MinSize(desc.width / 2, desc.height / 2).CloseButton(true).MaximizeButton(false).Floatable(true);
        switch (desc.side) {
        case EPaneSide::left:
            info.Left().Layer(1);
            break;
        case EPaneSide::right:
            // The editor sits below the properties in the same dock.
            info.Right().Layer(1).Position(desc.hidden ? 1 : 0);
            break;
        case EPaneSide::bottom:
            info.Bottom().Layer(0);
            break;
        }
        if (desc.hidden)
            info.Hide();
        m_manager.AddPane(window, info);
        m_panes[desc.windowId] = window;
    }
    return true;
}

void CMainFrame::RestoreWorkspace()
{
    const wxString layout = m_workspace.ReadLayout();
    if (!layout.empty() && !m_manager.LoadPerspective(layout, false))
        m_manager.LoadPerspective(m_defaultLayout, false);
    // Captions come from the string table, not from the stored layout (the language may differ).
    for (const SPaneDesc& desc : MainFramePanes())
        m_manager.GetPane(Pane(desc.windowId)).Caption(ResText(desc.titleId));
    for (const SToolbarDesc& desc : MainFrameToolbars())
        m_manager.GetPane(Toolbar(desc.windowId)).Caption(ResText(desc.captionId));
    for (const SUserToolbar& user : m_toolbarButtons.UserToolbars())
        m_manager.GetPane(Toolbar(user.windowId)).Caption(UserToolbarCaption(user));
    m_manager.Update();

    std::vector<SWindowRect> displays;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxRect r = wxDisplay(i).GetGeometry();
        displays.push_back({r.x, r.y, r.width, r.height});
    }
    const std::optional<SWindowPlacement> placement = m_workspace.ReadPlacement();
    if (placement && IsPlacementReachable(placement->rect, displays)) {
        // Wholly on the screen: a window that came back partly below its edge hides its
        // status bar and the panes' lower rows.
        std::vector<SWindowRect> workAreas;
        for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
            const wxRect a = wxDisplay(i).GetClientArea();
            workAreas.push_back({a.x, a.y, a.width, a.height});
        }
        const SWindowRect r = placement->maximized ? placement->rect : FitPlacementOnDisplay(placement->rect, workAreas);
        SetSize(r.x, r.y, r.width, r.height);
        if (placement->maximized)
            Maximize();
        return;
    }
    const wxRect area = wxDisplay(0u).GetClientArea();
    SetSize(std::min(kDefaultFrameSize.x, area.width), std::min(kDefaultFrameSize.y, area.height));
    Centre();
}

wxAuiToolBar* CMainFrame::Toolbar(int windowId) const
{
    const auto it = m_toolbars.find(windowId);
    return it == m_toolbars.end() ? nullptr : it->second;
}

wxWindow* CMainFrame::Pane(int windowId) const
{
    const auto it = m_panes.find(windowId);
    return it == m_panes.end() ? nullptr : it->second;
}

void CMainFrame::SetApplicationLook(std::int32_t look)
{
    wxBusyCursor wait;
    m_look = NormalizeApplicationLook(look);
    const SApplicationLook& art = GetApplicationLook(m_look);
    wxAuiDockArt* dock = m_manager.GetArtProvider();
    const wxColour active = Rgb(art.activeCaption);
    const wxColour inactive = Rgb(art.inactiveCaption);
    dock->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_COLOUR, active);
    dock->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_GRADIENT_COLOUR, active.ChangeLightness(130));
    dock->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_COLOUR, inactive);
    dock->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_GRADIENT_COLOUR, inactive.ChangeLightness(115));
    dock->SetColour(wxAUI_DOCKART_BACKGROUND_COLOUR, Rgb(art.background));
    dock->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_TEXT_COLOUR, *wxWHITE);
    dock->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_TEXT_COLOUR, inactive.GetLuminance() < 0.5 ? *wxWHITE : *wxBLACK);
    dock->SetMetric(wxAUI_DOCKART_GRADIENT_TYPE, art.gradient == ECaptionGradient::none       ? wxAUI_GRADIENT_NONE
                                                 : art.gradient == ECaptionGradient::vertical ? wxAUI_GRADIENT_VERTICAL
                                                                                              : wxAUI_GRADIENT_HORIZONTAL);
    if (m_documents) {
        if (art.simpleTabs)
            m_documents->SetArtProvider(new wxAuiSimpleTabArt);
        else
            m_documents->SetArtProvider(new wxAuiGenericTabArt);
    }
    for (const auto& [id, bar] : m_toolbars)
        ApplyToolbarArt(*bar);
    if (m_output)
        m_output->UpdateFonts();
    m_manager.Update();
    Refresh(true);
    m_workspace.WriteApplicationLook(m_look);
}

void CMainFrame::ApplyToolbarArt(wxAuiToolBar& bar)
{
    const SApplicationLook& art = GetApplicationLook(m_look);
    if (art.plainToolbars)
        bar.SetArtProvider(new CPlainToolBarArt(Rgb(art.background)));
    else
        bar.SetArtProvider(new wxAuiDefaultToolBarArt);
}

void CMainFrame::UpdateIndicators()
{
    wxStatusBar* status = GetStatusBar();
    if (!status)
        return;
    const SLockKeys keys = ReadLockKeys();
    const std::pair<bool, const char*> kKeys[] = {{keys.caps, "CAP"}, {keys.num, "NUM"}, {keys.scroll, "SCRL"}};
    int field = 1;
    for (const auto& [on, text] : kKeys) {
        const wxString shown = on ? wxString(text) : wxString();
        if (status->GetStatusText(field) != shown)
            status->SetStatusText(shown, field);
        ++field;
    }
}

void CMainFrame::ShowExplorer()
{
    wxWindow* explorer = Pane(ID_EXPLORER_PANE);
    if (!explorer)
        return;
    wxAuiPaneInfo& info = m_manager.GetPane(explorer);
    if (!info.IsShown()) {
        info.Show().Dock();
        m_manager.Update();
    }
    explorer->SetFocus();
}

void CMainFrame::ShowPassPlanEditor()
{
    wxWindow* editor = Pane(ID_EDITOR_PANE);
    if (!editor)
        return;
    wxAuiPaneInfo& info = m_manager.GetPane(editor);
    if (!info.IsShown()) {
        info.Show().Dock();
        m_manager.Update();
    }
}

void CMainFrame::ApplySizePreset(int command)
{
    for (const SSizePreset& preset : WindowSizePresets()) {
        if (preset.command != command)
            continue;
        if (IsMaximized())
            Maximize(false);
        SetSize(0, 0, preset.width, preset.height);
        Refresh(true);
        Update();
        return;
    }
}

void CMainFrame::ShowMessageWithButtons(const CString& text, std::span<const SMessageButton> buttons)
{
    ::ShowMessageWithButtons(this, text, buttons);
}

CPropertiesPane* CMainFrame::GetPropertiesWnd()
{
    return m_properties;
}

void CMainFrame::UpdateAllDocumentViews(std::int32_t hint)
{
    if (!m_docs)
        return;
    for (CTolmirDoc* doc : m_docs->GetAllDocuments())
        m_docs->UpdateAllViews(*doc, hint);
}

CActiveDocumentView* CMainFrame::GetActiveDocumentView()
{
    return m_docs ? m_docs->GetActiveView() : nullptr;
}

void CMainFrame::RefreshAllDocuments()
{
    if (!m_docs)
        return;
    for (CTolmirDoc* doc : m_docs->GetAllDocuments()) {
        {
            CCPOwnerLock lock(doc);
            if (CKaliberplan* plan = lock.GetPlan())
                plan->AddDirty(DIRTY_TOOLS);
        }
        // Without the document lock: the views take their own lock before the document's.
        m_docs->UpdateAllViews(*doc, 512);
    }
}

void CMainFrame::OnDocClosed(CDocClosedEvent* event)
{
    const CSelectedObject* page = GetSelectedObject();
    if (page && event->m_pDoc && page->GetDocument() == event->m_pDoc)
        SetSelectedObject(nullptr);
}

void CMainFrame::OnViewSetupsChanged(CViewSetupsChangedEvent* event)
{
    if (event->m_nKind == CViewSetupsChangedEvent::KIND_CURRENT)
        RefreshAllDocuments();
}

std::vector<CTolmirDoc*> CMainFrame::GetAllDocuments()
{
    return m_docs ? m_docs->GetAllDocuments() : std::vector<CTolmirDoc*>{};
}

void CMainFrame::Beep()
{
    wxBell();
}

CTolmirDoc* CMainFrame::GetActiveDocument()
{
    return m_docs ? m_docs->GetActiveDocument() : nullptr;
}

void CMainFrame::OnClose(wxCloseEvent& event)
{
    // A close while an import pumps is answered by the pump (the import is dropped), and the
    // frame closes once the import has ended; modified projects are offered for saving.
    if (m_docs && m_docs->Busy() && event.CanVeto()) {
        m_docs->RequestQuit();
        event.Veto();
        return;
    }
    if (m_docs && !m_docs->CloseAll() && event.CanVeto()) {
        event.Veto();
        return;
    }
    SetSelectedObject(nullptr);
    wxGetApp().OnFrameClosing(this);
    const wxRect rect = GetRect();
    SWindowPlacement placement;
    placement.rect = {rect.x, rect.y, rect.width, rect.height};
    placement.maximized = IsMaximized();
    m_workspace.WriteFrameState(m_manager.SavePerspective(), placement);
    event.Skip(); // the frame destroys itself
}

void CMainFrame::OnCharHook(wxKeyEvent& event)
{
    if (PreTranslateKeyDown(event.GetKeyCode(), static_cast<std::uint32_t>(event.GetModifiers())))
        return;
    event.Skip();
}

void CMainFrame::SetDropDownPopup(std::int32_t command, PopupFactory factory)
{
    m_popups[command] = std::move(factory);
}

// Where a drop-down button's popup opens, in screen coordinates: below the button at its left
// edge, or beside it at its top on a vertical bar.
static wxPoint DropDownPopupPosition(const wxAuiToolBar& bar, const wxRect& button)
{
    const bool vertical = bar.HasFlag(wxAUI_TB_VERTICAL) || bar.GetSize().GetHeight() > bar.GetSize().GetWidth();
    return bar.ClientToScreen(vertical ? button.GetTopRight() + wxPoint(1, 0) : button.GetBottomLeft() + wxPoint(0, 1));
}

void CMainFrame::OnToolDropDown(wxAuiToolBarEvent& event)
{
    const SDropDownDesc* drop = FindDropDown(CommandFromToolkitId(event.GetId()));
    auto* bar = dynamic_cast<wxAuiToolBar*>(event.GetEventObject());
    if (drop && bar && drop->kind == EDropDownKind::popupDialog) {
        // A split button: only its arrow opens the popup, a click elsewhere runs the command.
        const auto popup = m_popups.find(drop->button);
        if (!event.IsDropDownClicked() || popup == m_popups.end()) {
            event.Skip();
            return;
        }
        wxWindow* window = popup->second ? popup->second(bar) : nullptr;
        if (!window)
            return; // a popup that cannot be made shows nothing
        window->Move(DropDownPopupPosition(*bar, event.GetItemRect()));
        window->Show();
        return;
    }
    if (!drop || !bar || drop->items.empty() || (!event.IsDropDownClicked() && drop->kind != EDropDownKind::menuOnly)) {
        event.Skip();
        return;
    }
    // Each item of the kind its command gives it: a command with a check state (the iso
    // quantity in use, a label mode) is a check item, which the update handler may check; the
    // toolkit refuses to check a plain one. Check items, not radio items: they show exactly
    // the state the command reports, also when none is in use.
    wxMenu menu;
    for (std::int32_t item : drop->items) {
        const wxString text = MenuText(item);
        const wxString help = LongText(static_cast<std::uint32_t>(item));
        if (m_commands.IsCheckable(item))
            menu.AppendCheckItem(W(item), text, help);
        else
            menu.Append(W(item), text, help);
    }
    const wxRect rect = event.GetItemRect();
    bar->SetToolSticky(event.GetId(), true);
    bar->PopupMenu(&menu, rect.GetBottomLeft());
    bar->SetToolSticky(event.GetId(), false);
}
