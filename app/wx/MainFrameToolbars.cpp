// The main frame's toolbars: making and filling them, the user's own toolbars, the
// "Customize ..." entries of every toolbar and the dialog's result applied to the bars.

#include "app/wx/MainFrame.h"

#include "app/core/CommandIcons.h"
#include "app/wx/CommandBitmaps.h"
#include "app/wx/CustomizeDialog.h"
#include "app/wx/Workspace.h"
#include "app/wx/WxText.h"

#include <wx/aui/auibar.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include <algorithm>
#include <vector>

namespace {

wxString ToolbarName(std::int32_t windowId)
{
    return wxString::Format("toolbar%d", windowId);
}

// A command of the menus without an icon of its own shows its text on its button, drawn in the
// button text colour over a clear background.
wxBitmapBundle TextButtonBitmap(const wxWindow& bar, const wxString& text)
{
    wxBitmap probe(1, 1);
    wxMemoryDC dc(probe);
    dc.SetFont(bar.GetFont());
    const wxSize extent = dc.GetTextExtent(text);
    const int height = std::max(bar.FromDIP(16), extent.y);
    wxBitmap bitmap(std::max(extent.x, 1) + 4, height, 24);
    dc.SelectObject(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(text, 2, (height - extent.y) / 2);
    dc.SelectObject(wxNullBitmap);
    wxImage image = bitmap.ConvertToImage();
    image.InitAlpha();
    const wxColour ink = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    for (int i = 0, n = image.GetWidth() * image.GetHeight(); i < n; ++i) {
        // The darker the pixel on white, the more of the ink it takes.
        alpha[i] = static_cast<unsigned char>(255 - std::min({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}));
        rgb[3 * i] = ink.Red();
        rgb[3 * i + 1] = ink.Green();
        rgb[3 * i + 2] = ink.Blue();
    }
    return wxBitmapBundle::FromBitmap(wxBitmap(image));
}

// A user toolbar's entry in the menus: an "&" of its name is shown, not taken as a mnemonic.
wxString MenuEntry(const SUserToolbar& user)
{
    wxString text = UserToolbarCaption(user);
    text.Replace("&", "&&");
    return text;
}

} // namespace

wxAuiToolBar* CMainFrame::CreateToolbar(std::int32_t windowId)
{
    auto* bar = new wxAuiToolBar(this, ToolkitCommandId(windowId), wxDefaultPosition, wxDefaultSize,
                                 wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_GRIPPER | wxAUI_TB_OVERFLOW);
    m_toolbars[windowId] = bar;
    FillToolbar(*bar, windowId);
    AddCustomizeEntries(*bar);
    bar->Bind(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, &CMainFrame::OnToolDropDown, this);
    // The buttons that only open their menu have no command of their own.
    bar->Bind(wxEVT_TOOL, [this, bar](wxCommandEvent& event) {
        const SDropDownDesc* drop = FindDropDown(CommandFromToolkitId(event.GetId()));
        if (drop && drop->kind == EDropDownKind::menuOnly && event.GetEventObject() == bar) {
            wxAuiToolBarEvent open(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, event.GetId());
            open.SetEventObject(bar);
            open.SetDropDownClicked(true);
            open.SetItemRect(bar->GetToolRect(event.GetId()));
            OnToolDropDown(open);
            return;
        }
        event.Skip();
    });
    bar->Realize();
    return bar;
}

void CMainFrame::FillToolbar(wxAuiToolBar& bar, std::int32_t windowId)
{
    const bool labels = m_toolbarButtons.TextLabels();
    const long style = bar.GetWindowStyleFlag();
    bar.SetWindowStyleFlag(labels ? style | wxAUI_TB_TEXT : style & ~wxAUI_TB_TEXT);
    const SToolbarDesc* own = m_toolbarButtons.FindToolbar(windowId);
    for (std::int32_t button : m_toolbarButtons.ShownButtons(windowId)) {
        const auto id = static_cast<std::uint32_t>(button);
        const bool added = m_toolbarButtons.IsAddedButton(windowId, button);
        const wxString text = ButtonText(button, added, m_menuCommands);
        // Without an icon the button is its text: no label under it as well.
        const bool textOnly = added && !FindCommandIcon(button);
        const SMenuCommand* item = added ? FindMenuCommand(button, m_menuCommands) : nullptr;
        const bool checkable = item && item->checkable;
        bar.AddTool(ToolkitCommandId(button), textOnly ? wxString() : text, textOnly ? TextButtonBitmap(bar, text) : CommandBitmap(button, wxSize(16, 16)),
                    text, checkable ? wxITEM_CHECK : wxITEM_NORMAL);
        bar.SetToolLongHelp(ToolkitCommandId(button), LongText(id));
        if (const SDropDownDesc* drop = own && !added ? FindDropDown(button) : nullptr) {
            bar.SetToolDropDown(ToolkitCommandId(button), true);
            bar.SetToolShortHelp(ToolkitCommandId(button), ShortText(drop->textId));
            bar.SetToolLongHelp(ToolkitCommandId(button), LongText(drop->textId));
        }
    }
}

void CMainFrame::AddToolbarPane(wxAuiToolBar& bar, const wxString& caption, int row, int position)
{
    m_manager.AddPane(&bar, wxAuiPaneInfo()
                                .Name(ToolbarName(CommandFromToolkitId(bar.GetId())))
                                .Caption(caption)
                                .ToolbarPane()
                                .Top()
                                .Row(row)
                                .Position(position));
}

void CMainFrame::CreateUserToolbars()
{
    int position = 0;
    for (const SUserToolbar& user : m_toolbarButtons.UserToolbars()) {
        if (Toolbar(user.windowId))
            continue;
        wxAuiToolBar* bar = CreateToolbar(user.windowId);
        ApplyToolbarArt(*bar);
        bar->Realize();
        AddToolbarPane(*bar, UserToolbarCaption(user), 2, position++);
    }
    UpdateToolbarMenu();
}

void CMainFrame::UpdateToolbarMenu()
{
    wxMenuItem* customize = GetMenuBar() ? GetMenuBar()->FindItem(ID_TOOLBAR_CUSTOMIZE) : nullptr;
    wxMenu* menu = customize ? customize->GetMenu() : nullptr;
    if (!menu)
        return;
    // Taken out of the menu's own list only once that list is no longer walked.
    std::vector<wxMenuItem*> old;
    for (wxMenuItem* item : menu->GetMenuItems())
        if (IsUserToolbarId(CommandFromToolkitId(item->GetId())))
            old.push_back(item);
    for (wxMenuItem* item : old)
        menu->Destroy(item);
    size_t at = MainFrameToolbars().size();
    for (const SUserToolbar& user : m_toolbarButtons.UserToolbars())
        menu->InsertCheckItem(at++, ToolkitCommandId(user.windowId), MenuEntry(user));
}

void CMainFrame::AddCustomizeEntries(wxAuiToolBar& bar)
{
    // The overflow arrow lists the buttons that do not fit, then "Customize ...".
    wxAuiToolBarItem separator;
    separator.SetKind(wxITEM_SEPARATOR);
    wxAuiToolBarItem customize;
    customize.SetKind(wxITEM_NORMAL);
    customize.SetId(ID_TOOLBAR_CUSTOMIZE);
    customize.SetLabel(ShortText(ID_TOOLBAR_CUSTOMIZE));
    wxAuiToolBarItemArray prepend;
    wxAuiToolBarItemArray append;
    append.Add(separator);
    append.Add(customize);
    bar.SetCustomOverflowItems(prepend, append);

    // A right click anywhere on a bar: every toolbar to show or hide, then "Customize ...".
    bar.Bind(wxEVT_AUITOOLBAR_RIGHT_CLICK, [this, &bar](wxAuiToolBarEvent& event) {
        wxMenu menu;
        for (const SToolbarDesc& desc : MainFrameToolbars())
            menu.AppendCheckItem(desc.viewCommand, ShortText(static_cast<std::uint32_t>(desc.viewCommand)),
                                 LongText(static_cast<std::uint32_t>(desc.viewCommand)));
        for (const SUserToolbar& user : m_toolbarButtons.UserToolbars())
            menu.AppendCheckItem(ToolkitCommandId(user.windowId), MenuEntry(user));
        menu.AppendSeparator();
        menu.Append(ID_TOOLBAR_CUSTOMIZE, ShortText(ID_TOOLBAR_CUSTOMIZE), LongText(ID_TOOLBAR_CUSTOMIZE));
        bar.PopupMenu(&menu, event.GetClickPoint());
    });
}

void CMainFrame::CustomizeToolbars()
{
    std::map<std::int32_t, bool> shown;
    for (const auto& [windowId, bar] : m_toolbars)
        shown[windowId] = IsPaneShown(bar);
    CDlgCustomizeToolbars dialog(this, m_toolbarButtons, shown, m_menuCommands);
    if (dialog.ShowModal() != wxID_OK)
        return;
    ApplyToolbarButtons(dialog.Buttons());
    for (const auto& [windowId, show] : dialog.ToolbarsShown())
        ShowPane(Toolbar(windowId), show);
}

void CMainFrame::ApplyToolbarButtons(const CToolbarCustomization& buttons)
{
    const bool changed = !(buttons == m_toolbarButtons);
    m_toolbarButtons = buttons;
    m_toolbarButtons.SetCommands(MenuCommandSet(m_menuCommands));
    SaveToolbarCustomization(m_workspace, m_toolbarButtons);
    if (!changed)
        return;
    // User toolbars that were deleted leave the frame; new ones join it below the others.
    for (auto it = m_toolbars.begin(); it != m_toolbars.end();) {
        if (IsUserToolbarId(it->first) && !m_toolbarButtons.FindUserToolbar(it->first)) {
            m_manager.DetachPane(it->second);
            it->second->Destroy();
            it = m_toolbars.erase(it);
        } else {
            ++it;
        }
    }
    CreateUserToolbars();
    for (const SUserToolbar& user : m_toolbarButtons.UserToolbars())
        m_manager.GetPane(Toolbar(user.windowId)).Caption(UserToolbarCaption(user));
    for (const auto& [windowId, bar] : m_toolbars) {
        bar->Clear();
        FillToolbar(*bar, windowId);
        bar->Realize();
        bar->InvalidateBestSize();
        // A docked toolbar keeps the size the manager gave it unless told the new one.
        wxAuiPaneInfo& info = m_manager.GetPane(bar);
        if (info.IsOk())
            info.BestSize(bar->GetBestSize());
    }
    m_manager.Update();
    // The buttons put back ask again whether they are enabled or checked.
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
}
