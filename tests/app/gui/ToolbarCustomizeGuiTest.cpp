#include "GuiFixture.h"

#include "app/core/ToolbarCustomize.h"
#include "app/wx/CustomizeDialog.h"
#include "app/wx/Workspace.h"
#include "app/wx/WxText.h"

#include <wx/aui/auibar.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/listctrl.h>
#include <wx/menu.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using ToolbarCustomizeGui = GuiTest;

constexpr int kZoomBar = 462;
constexpr int kZoomIndex = 2; // in the dialog's list of toolbars

CDlgCustomizeToolbars* OpenDialog()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<CDlgCustomizeToolbars*>(window); dialog && dialog->IsModal())
            return dialog;
    return nullptr;
}

// Runs command 2030 and lets `edit` work in the open dialog before it closes with `close`.
void Customize(const std::function<void(CDlgCustomizeToolbars&)>& edit, int close)
{
    bool seen = false;
    wxTheApp->CallAfter([&] {
        CDlgCustomizeToolbars* dialog = OpenDialog();
        if (!dialog)
            return;
        seen = true;
        edit(*dialog);
        dialog->EndModal(close);
    });
    wxCommandEvent event(wxEVT_MENU, ID_TOOLBAR_CUSTOMIZE);
    event.SetEventObject(wxGetApp().MainFrame());
    wxGetApp().MainFrame()->GetEventHandler()->ProcessEvent(event);
    EXPECT_TRUE(seen) << "command 2030 opened no dialog";
}

std::string WorkspaceFile(const std::filesystem::path& folder)
{
    std::ifstream in(folder / "workspace.ini");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(ToolbarCustomizeGui, CustomizeEntriesSitInTheToolbarsMenu)
{
    wxMenuItem* item = Frame().GetMenuBar()->FindItem(ID_TOOLBAR_CUSTOMIZE);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemLabelText(), ResText(IDS_TOOLBAR_CUSTOMIZE));
    // The last entry of View > Toolbars, below the toolbars' check items.
    wxMenu* toolbars = item->GetMenu();
    EXPECT_EQ(toolbars->FindItemByPosition(toolbars->GetMenuItemCount() - 1), item);
    EXPECT_EQ(toolbars->GetMenuItemCount(), MainFrameToolbars().size() + 2);
    Frame().GetMenuBar()->UpdateMenus();
    EXPECT_TRUE(item->IsEnabled());
}

TEST_F(ToolbarCustomizeGui, HiddenButtonLeavesItsToolbarAndStaysHiddenAfterRestartUntilReset)
{
    wxAuiToolBar* zoom = Frame().Toolbar(kZoomBar);
    ASSERT_EQ(zoom->GetToolCount(), 8);
    const int fullWidth = zoom->GetBestSize().x;

    // Cancel keeps every button, whatever was unticked.
    Customize([](CDlgCustomizeToolbars& dialog) {
        dialog.SelectToolbar(kZoomIndex);
        dialog.ButtonList()->CheckItem(0, false);
    }, wxID_CANCEL);
    EXPECT_EQ(zoom->GetToolCount(), 8);

    Customize([](CDlgCustomizeToolbars& dialog) {
        dialog.SelectToolbar(kZoomIndex);
        ASSERT_EQ(dialog.ButtonList()->GetItemCount(), 8);
        EXPECT_FALSE(dialog.ResetButton()->IsEnabled());
        dialog.ButtonList()->CheckItem(2, false); // 20501
        dialog.ButtonList()->CheckItem(3, false); // 20502
        EXPECT_TRUE(dialog.ResetButton()->IsEnabled());
        dialog.ButtonList()->CheckItem(3, true);
    }, wxID_OK);
    EXPECT_EQ(zoom->GetToolCount(), 7);
    EXPECT_EQ(zoom->FindTool(20501), nullptr);
    EXPECT_NE(zoom->FindTool(20502), nullptr);
    // One 16-px button narrower on the screen too.
    EXPECT_LT(zoom->GetBestSize().x, fullWidth);
    EXPECT_LE(fullWidth - zoom->GetBestSize().x, 40);
    Pump();
    EXPECT_EQ(zoom->GetSize().x, zoom->GetBestSize().x);
    EXPECT_NE(WorkspaceFile(m_folders->ConfigFolder()).find("Hidden462=20501"), std::string::npos);

    Restart();
    zoom = Frame().Toolbar(kZoomBar);
    EXPECT_EQ(zoom->GetToolCount(), 7);
    EXPECT_EQ(zoom->FindTool(20501), nullptr);
    EXPECT_FALSE(Frame().ToolbarButtons().IsShown(kZoomBar, 20501));

    // Reset All shows every button, and every toolbar, again.
    Frame().ShowPane(Frame().Toolbar(463), false);
    Customize([](CDlgCustomizeToolbars& dialog) {
        EXPECT_FALSE(dialog.ToolbarList()->IsChecked(3));
        dialog.SelectToolbar(kZoomIndex);
        EXPECT_FALSE(dialog.ButtonList()->IsItemChecked(2));
        wxCommandEvent press(wxEVT_BUTTON, dialog.ResetAllButton()->GetId());
        press.SetEventObject(dialog.ResetAllButton());
        dialog.ResetAllButton()->GetEventHandler()->ProcessEvent(press);
        EXPECT_TRUE(dialog.ButtonList()->IsItemChecked(2));
        EXPECT_TRUE(dialog.ToolbarList()->IsChecked(3));
    }, wxID_OK);
    EXPECT_EQ(zoom->GetToolCount(), 8);
    EXPECT_TRUE(Frame().Manager().GetPane(Frame().Toolbar(463)).IsShown());
    EXPECT_TRUE(Frame().ToolbarButtons().IsDefault());
    Restart();
    EXPECT_EQ(Frame().Toolbar(kZoomBar)->GetToolCount(), 8);
}

TEST_F(ToolbarCustomizeGui, UntickedToolbarIsHiddenAndAHiddenDropDownButtonComesBackWorking)
{
    Customize([](CDlgCustomizeToolbars& dialog) {
        dialog.SelectToolbar(kZoomIndex);
        dialog.ButtonList()->CheckItem(1, false); // 20700, the viewpoint drop-down
        dialog.ToolbarList()->Check(4, false);
        wxCommandEvent untick(wxEVT_CHECKLISTBOX, dialog.ToolbarList()->GetId());
        untick.SetInt(4);
        dialog.ToolbarList()->GetEventHandler()->ProcessEvent(untick);
    }, wxID_OK);
    EXPECT_FALSE(Frame().Manager().GetPane(Frame().Toolbar(464)).IsShown());
    EXPECT_EQ(Frame().Toolbar(kZoomBar)->FindTool(20700), nullptr);

    CToolbarCustomization all = Frame().ToolbarButtons();
    all.ResetAll();
    Frame().ApplyToolbarButtons(all);
    wxAuiToolBarItem* viewpoints = Frame().Toolbar(kZoomBar)->FindTool(20700);
    ASSERT_NE(viewpoints, nullptr);
    EXPECT_TRUE(viewpoints->HasDropDown());
    EXPECT_EQ(Frame().Toolbar(kZoomBar)->GetToolIndex(20700), 1);
}

} // namespace
