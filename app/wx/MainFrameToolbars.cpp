// The main frame's toolbar customizing: the "Customize ..." entries of every toolbar and the
// dialog's result applied to the bars.

#include "app/wx/MainFrame.h"

#include "app/wx/CustomizeDialog.h"
#include "app/wx/Workspace.h"
#include "app/wx/WxText.h"

#include <wx/aui/auibar.h>
#include <wx/menu.h>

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
    bar.Bind(wxEVT_AUITOOLBAR_RIGHT_CLICK, [&bar](wxAuiToolBarEvent& event) {
        wxMenu menu;
        for (const SToolbarDesc& desc : MainFrameToolbars())
            menu.AppendCheckItem(desc.viewCommand, ShortText(static_cast<std::uint32_t>(desc.viewCommand)),
                                 LongText(static_cast<std::uint32_t>(desc.viewCommand)));
        menu.AppendSeparator();
        menu.Append(ID_TOOLBAR_CUSTOMIZE, ShortText(ID_TOOLBAR_CUSTOMIZE), LongText(ID_TOOLBAR_CUSTOMIZE));
        bar.PopupMenu(&menu, event.GetClickPoint());
    });
}

void CMainFrame::CustomizeToolbars()
{
    std::map<std::int32_t, bool> shown;
    for (const SToolbarDesc& desc : MainFrameToolbars())
        shown[desc.windowId] = IsPaneShown(Toolbar(desc.windowId));
    CDlgCustomizeToolbars dialog(this, m_toolbarButtons, shown);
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
    SaveToolbarCustomization(m_workspace, m_toolbarButtons);
    if (!changed)
        return;
    for (const SToolbarDesc& desc : MainFrameToolbars()) {
        wxAuiToolBar* bar = Toolbar(desc.windowId);
        if (!bar)
            continue;
        bar->Clear();
        FillToolbar(*bar, desc);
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
