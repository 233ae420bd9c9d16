/*
 * Exercises toolbar customization end to end: through the modal dialog, through the frame's own
 * calls and through a hand-written workspace.ini, then checks the resulting toolbars, menu
 * entries, file text and pixels. Customize() is the usual way in: it opens the dialog by its menu
 * command, runs a lambda inside it and closes it, so the expectations that follow see the frame
 * after the dialog has ended. Tests of persistence call Restart() and fetch their toolbar pointers
 * again from the new frame. Where a control changed by code sends no event, the matching event is
 * sent by hand.
 */
#include "GuiFixture.h"
#include "WindowCapture.h"

#include "app/core/ApplicationLook.h"
#include "app/core/ToolbarCustomize.h"
#include "app/wx/CustomizeDialog.h"
#include "app/wx/Workspace.h"
#include "app/wx/WxText.h"

#include <wx/aui/auibar.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace {

using ToolbarCustomizeGui = GuiTest;

constexpr int kZoomBar = 462;
// Rows and ids run in step here: row 2 is toolbar 462, row 3 is 463 and row 4 is 464. The five
// built-in toolbars fill rows 0 to 4, so the first user toolbar lands in row 5.
constexpr int kZoomIndex = 2; // in the dialog's list of toolbars

// The search goes by type and by IsModal(), so a dialog object that exists but is not in its modal
// loop is passed over. Null means that no such dialog is running.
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
    // Queued before the command is sent, because ProcessEvent below does not return while the
    // modal dialog is up. The dialog's own event loop runs this lambda, and `seen` records that it
    // found the dialog.
    wxTheApp->CallAfter([&] {
        CDlgCustomizeToolbars* dialog = OpenDialog();
        if (!dialog)
            return;
        seen = true;
        // A failed ASSERT inside `edit` returns from `edit` alone, so EndModal still runs and the
        // test does not hang in the modal loop.
        edit(*dialog);
        dialog->EndModal(close);
    });
    wxCommandEvent event(wxEVT_MENU, ID_TOOLBAR_CUSTOMIZE);
    event.SetEventObject(wxGetApp().MainFrame());
    wxGetApp().MainFrame()->GetEventHandler()->ProcessEvent(event);
    EXPECT_TRUE(seen) << "command 2030 opened no dialog";
}

// Reads the whole file as one text for substring checks. A file that cannot be opened gives an
// empty string, not a failure.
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
    // One entry for each built-in toolbar and two more, the customize entry being the last of
    // them.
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

    // Unticking leaves the row in the list, so the indexes stay put while buttons are switched.
    // Row 2 ends unticked and row 3 is ticked again, which takes the toolbar from 8 buttons to 7.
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
    // The pump lets the frame lay its panes out again. Only then can the real width be compared
    // with the best width, which the toolbar already reports for 7 buttons.
    Pump();
    EXPECT_EQ(zoom->GetSize().x, zoom->GetBestSize().x);
    // The key joins "Hidden" and the toolbar's id, and its value lists the hidden command ids.
    EXPECT_NE(WorkspaceFile(m_folders->ConfigFolder()).find("Hidden462=20501"), std::string::npos);

    Restart();
    // The restart builds a new frame, so the old pointer must not be used any more. Across a
    // dialog closed with OK the same toolbar object is refilled, and the pointer stays good.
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
        // ProcessEvent runs the handler before it returns, so the ticks can be checked on the next
        // lines while the dialog is still open.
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
        // Check() changes the tick without sending wxEVT_CHECKLISTBOX. The event is sent by hand,
        // with the row as its int, so that the dialog learns of the change as it would from a
        // click.
        wxCommandEvent untick(wxEVT_CHECKLISTBOX, dialog.ToolbarList()->GetId());
        untick.SetInt(4);
        dialog.ToolbarList()->GetEventHandler()->ProcessEvent(untick);
    }, wxID_OK);
    EXPECT_FALSE(Frame().Manager().GetPane(Frame().Toolbar(464)).IsShown());
    EXPECT_EQ(Frame().Toolbar(kZoomBar)->FindTool(20700), nullptr);

    // Works on a copy and hands it to the frame, the same route without the dialog. The drop-down
    // must come back at its old index 1 and with its arrow, not as a plain button appended at the
    // end.
    CToolbarCustomization all = Frame().ToolbarButtons();
    all.ResetAll();
    Frame().ApplyToolbarButtons(all);
    wxAuiToolBarItem* viewpoints = Frame().Toolbar(kZoomBar)->FindTool(20700);
    ASSERT_NE(viewpoints, nullptr);
    EXPECT_TRUE(viewpoints->HasDropDown());
    EXPECT_EQ(Frame().Toolbar(kZoomBar)->GetToolIndex(20700), 1);
}

// The id appears as 59432 in workspace.ini, in keys such as UserName59432 and UserButtons59432.
constexpr int kFirstUserBar = ID_USER_TOOLBAR_FIRST;
constexpr std::int32_t kOpen = 57601;       // File > Open, with its icon
constexpr std::int32_t kBlackLook = 20606;  // View > Application Look, a text without an icon

// Calls the button's handlers directly, without mouse or focus. A disabled button would react as
// well, which is why the tests check IsEnabled() separately where it matters.
void Press(wxButton& button)
{
    wxCommandEvent press(wxEVT_BUTTON, button.GetId());
    press.SetEventObject(&button);
    button.GetEventHandler()->ProcessEvent(press);
}

// Shows the commands of the menu whose title is `title` and selects `command` among them.
void SelectCommand(CDlgCustomizeToolbars& dialog, const wxString& title, std::int32_t command)
{
    wxChoice& menus = *dialog.MenuChoice();
    const int menu = menus.FindString(title);
    ASSERT_NE(menu, wxNOT_FOUND) << title;
    menus.SetSelection(menu);
    // SetSelection() sends no event, so the choice event has to be sent by hand for the dialog to
    // fill its command list with the chosen menu. The loop below depends on that list.
    wxCommandEvent choose(wxEVT_CHOICE, menus.GetId());
    choose.SetInt(menu);
    choose.SetEventObject(&menus);
    menus.GetEventHandler()->ProcessEvent(choose);
    wxListCtrl& list = *dialog.CommandList();
    // Each row carries its command id as item data, so the row is found by id and not by its text.
    // The failure after the loop is reached only when no row matches.
    for (long row = 0; row < list.GetItemCount(); ++row)
        if (static_cast<std::int32_t>(list.GetItemData(row)) == command) {
            list.SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            return;
        }
    ADD_FAILURE() << "no command " << command << " in " << title;
}

// Pixels of a toolbar that stand out from its background (its most frequent colour): its
// icons and texts, shown disabled or not.
int InkPixels(wxWindow& bar)
{
    const wxImage image = CaptureClientArea(bar);
    const unsigned char* rgb = image.GetData();
    const int n = image.GetWidth() * image.GetHeight();
    std::map<std::uint32_t, int> colours;
    // Each pixel's red, green and blue are packed into one number, so that equal colours fall on
    // one map entry; (1, 2, 3) becomes 0x010203.
    for (int i = 0; i < n; ++i)
        ++colours[(rgb[3 * i] << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i + 2]];
    const std::uint32_t background =
        std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    int ink = 0;
    // The three channel differences are summed before the comparison, so each pixel adds 1 or 0.
    // On a background of (240, 240, 240) a pixel of (225, 225, 225) differs by 45 and does not
    // count, while (220, 220, 220) differs by 60 and does.
    for (int i = 0; i < n; ++i)
        ink += std::abs(rgb[3 * i] - static_cast<int>(background >> 16)) +
                   std::abs(rgb[3 * i + 1] - static_cast<int>((background >> 8) & 0xFF)) +
                   std::abs(rgb[3 * i + 2] - static_cast<int>(background & 0xFF)) > 48;
    return ink;
}

TEST_F(ToolbarCustomizeGui, UserToolbarWithMenuCommandsRunsThemAndComesBackAfterRestartUntilDeleted)
{
    Customize([](CDlgCustomizeToolbars& dialog) {
        // The asker stands in for the name prompt, so no second modal window blocks the test. The
        // tab at the end of its answer must be gone from the caption, while the ampersand must
        // survive.
        dialog.SetNameAsker([](const wxString& proposal) -> std::optional<wxString> {
            EXPECT_EQ(proposal, "Custom 1");
            return wxString("Shop floor & kit\t");
        });
        Press(*dialog.NewToolbarButton());
        ASSERT_EQ(dialog.ToolbarRows().back(), kFirstUserBar);
        EXPECT_EQ(dialog.ToolbarList()->GetSelection(), 5); // the new toolbar, ready to fill
        EXPECT_TRUE(dialog.DeleteToolbarButton()->IsEnabled());
        SelectCommand(dialog, "File", kOpen);
        EXPECT_TRUE(dialog.AddCommandButton()->IsEnabled());
        Press(*dialog.AddCommandButton());
        // The second press must add nothing: Open and the look make the 2 rows expected below, not
        // 3.
        Press(*dialog.AddCommandButton()); // once per toolbar
        SelectCommand(dialog, "View", kBlackLook);
        Press(*dialog.AddCommandButton());
        EXPECT_EQ(dialog.ButtonList()->GetItemCount(), 2);
        EXPECT_EQ(dialog.ButtonList()->GetItemText(1), "Black"); // as its menu names it
    }, wxID_OK);

    wxAuiToolBar* bar = Frame().Toolbar(kFirstUserBar);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetToolCount(), 2);
    EXPECT_EQ(Frame().Manager().GetPane(bar).caption, "Shop floor & kit");
    EXPECT_TRUE(Frame().Manager().GetPane(bar).IsShown());
    EXPECT_TRUE(Frame().Manager().GetPane(bar).IsToolbar());
    // Docked below the built-in toolbars, and listed with them under View > Toolbars.
    EXPECT_GT(bar->GetScreenPosition().y, Frame().Toolbar(462)->GetScreenPosition().y);
    wxMenuItem* entry = Frame().GetMenuBar()->FindItem(ToolkitCommandId(kFirstUserBar));
    ASSERT_NE(entry, nullptr);
    // GetItemLabelText() strips mnemonic marks, so a single "&" left unescaped in the menu label
    // would be missing here.
    EXPECT_EQ(entry->GetItemLabelText(), "Shop floor & kit");

    // A click on the look's button (its text, drawn) runs the menu command.
    Pump();
    const wxRect look = bar->GetToolRect(kBlackLook);
    ASSERT_GT(look.width, 40) << "the button shows its text";
    wxUIActionSimulator mouse;
    // A real click at the middle of the button, unlike Press(), goes through the toolbar's own hit
    // testing. The pump between move and click lets the toolbar handle the move first.
    mouse.MouseMove(bar->ClientToScreen(look.GetPosition() + wxPoint(look.width / 2, look.height / 2)));
    Pump(50);
    mouse.MouseClick();
    EXPECT_TRUE(PumpUntil([] { return Frame().ApplicationLook() == kBlackLook; }));

    Restart();
    bar = Frame().Toolbar(kFirstUserBar);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetToolCount(), 2);
    EXPECT_NE(bar->FindTool(ToolkitCommandId(kOpen)), nullptr);
    EXPECT_NE(bar->FindTool(kBlackLook), nullptr);
    EXPECT_EQ(Frame().Manager().GetPane(bar).caption, "Shop floor & kit");
    EXPECT_TRUE(Frame().Manager().GetPane(bar).IsShown());
    const std::string file = WorkspaceFile(m_folders->ConfigFolder());
    // The ids stand in the order in which they were added, so the order of the buttons is stored
    // along with them.
    EXPECT_NE(file.find("UserButtons59432=57601,20606"), std::string::npos) << file;

    // Renamed: the toolbar's caption and its menu entry follow.
    Customize([](CDlgCustomizeToolbars& dialog) {
        dialog.SetNameAsker([](const wxString& proposal) -> std::optional<wxString> {
            EXPECT_EQ(proposal, "Shop floor & kit");
            return wxString("Press line");
        });
        // Row 5 is the user toolbar, the first row after the built-in ones. On a rename the
        // proposed name is the current one, not a new "Custom" name.
        dialog.SelectToolbar(5);
        Press(*dialog.RenameToolbarButton());
        EXPECT_EQ(dialog.ToolbarList()->GetString(5), "Press line");
    }, wxID_OK);
    EXPECT_EQ(Frame().Manager().GetPane(bar).caption, "Press line");
    EXPECT_EQ(Frame().GetMenuBar()->FindItem(ToolkitCommandId(kFirstUserBar))->GetItemLabelText(), "Press line");

    // Hidden from its own entry, deleted in the dialog: gone from the frame, the menu and the file.
    SendCommand(kFirstUserBar);
    EXPECT_FALSE(Frame().Manager().GetPane(bar).IsShown());
    Customize([](CDlgCustomizeToolbars& dialog) {
        EXPECT_FALSE(dialog.ToolbarList()->IsChecked(5));
        dialog.SelectToolbar(5);
        Press(*dialog.DeleteToolbarButton());
        EXPECT_EQ(dialog.ToolbarRows().size(), 5u);
    }, wxID_OK);
    EXPECT_EQ(Frame().Toolbar(kFirstUserBar), nullptr);
    EXPECT_EQ(Frame().GetMenuBar()->FindItem(ToolkitCommandId(kFirstUserBar)), nullptr);
    Restart();
    EXPECT_EQ(Frame().Toolbar(kFirstUserBar), nullptr);
    // Searching for the bare id covers every key that ends in it, the name as well as the buttons.
    EXPECT_EQ(WorkspaceFile(m_folders->ConfigFolder()).find("59432"), std::string::npos);
}

TEST_F(ToolbarCustomizeGui, ResetWorkspaceKeepsTheUserToolbarsOfThisRunOnlyAndTheLabelsGoOff)
{
    CToolbarCustomization changed = Frame().ToolbarButtons();
    // The test relies on the first toolbar created getting the first user id, so no user toolbar
    // may exist yet.
    ASSERT_EQ(changed.CreateUserToolbar("Mine"), kFirstUserBar);
    ASSERT_TRUE(changed.AddButton(kFirstUserBar, kOpen));
    changed.SetTextLabels(true);
    Frame().ApplyToolbarButtons(changed);
    m_confirm = true;
    SendCommand(ID_RESET_WORKSPACE);
    // The reset leaves the running frame's toolbar alone; its effect on toolbars and labels is
    // checked after the restart.
    EXPECT_NE(Frame().Toolbar(kFirstUserBar), nullptr);
    Restart();
    EXPECT_EQ(Frame().Toolbar(kFirstUserBar), nullptr);
    EXPECT_TRUE(Frame().ToolbarButtons().UserToolbars().empty());
    EXPECT_FALSE(Frame().Toolbar(kZoomBar)->HasFlag(wxAUI_TB_TEXT));
}

TEST_F(ToolbarCustomizeGui, MenuCommandOnABuiltInToolbarComesOffAgain)
{
    Customize([](CDlgCustomizeToolbars& dialog) {
        dialog.SelectToolbar(kZoomIndex);
        SelectCommand(dialog, "File", kOpen);
        Press(*dialog.AddCommandButton());
        EXPECT_EQ(dialog.ButtonList()->GetItemCount(), 9);
    }, wxID_OK);
    wxAuiToolBar* zoom = Frame().Toolbar(kZoomBar);
    EXPECT_EQ(zoom->GetToolCount(), 9);
    // An added command goes behind the toolbar's own 8 buttons, 0 to 7, and so gets index 8.
    // Removing it must leave no trace, which IsDefault() confirms at the end.
    EXPECT_EQ(zoom->GetToolIndex(ToolkitCommandId(kOpen)), 8);
    Customize([](CDlgCustomizeToolbars& dialog) {
        dialog.SelectToolbar(kZoomIndex);
        dialog.ButtonList()->SetItemState(8, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        Press(*dialog.RemoveButton());
        EXPECT_EQ(dialog.ButtonList()->GetItemCount(), 8);
    }, wxID_OK);
    EXPECT_EQ(zoom->GetToolCount(), 8);
    EXPECT_TRUE(Frame().ToolbarButtons().IsDefault());
}

TEST_F(ToolbarCustomizeGui, StandardToolbarListsTheUndoCommandAndTheUndoHistoryApart)
{
    Customize([](CDlgCustomizeToolbars& dialog) {
        dialog.SelectToolbar(0);
        wxListCtrl& list = *dialog.ButtonList();
        ASSERT_EQ(list.GetItemCount(), 10);
        // A set drops duplicates: two rows with the same text would leave 9 entries instead of 10.
        // Rows 7 and 9 show the long texts of their commands, whereas row 8 keeps the short
        // "Redo".
        std::set<wxString> texts;
        for (long row = 0; row < list.GetItemCount(); ++row)
            texts.insert(list.GetItemText(row));
        EXPECT_EQ(texts.size(), 10u);
        EXPECT_EQ(list.GetItemText(7), LongText(57643));
        EXPECT_EQ(list.GetItemText(9), LongText(31445));
        EXPECT_EQ(list.GetItemText(8), "Redo");
    }, wxID_CANCEL);
}

TEST_F(ToolbarCustomizeGui, TextLabelsPutEachButtonsTextUnderItsIconUntilSwitchedOff)
{
    const auto setLabels = [](bool on) {
        Customize([on](CDlgCustomizeToolbars& dialog) {
            dialog.TextLabelsCheck()->SetValue(on);
            // SetValue() sends no event either, so the tick is sent by hand. Its int carries the
            // new state, which is what IsChecked() on the event reads.
            wxCommandEvent tick(wxEVT_CHECKBOX, dialog.TextLabelsCheck()->GetId());
            tick.SetInt(on);
            tick.SetEventObject(dialog.TextLabelsCheck());
            dialog.TextLabelsCheck()->GetEventHandler()->ProcessEvent(tick);
        }, wxID_OK);
        Pump();
    };
    wxAuiToolBar* zoom = Frame().Toolbar(kZoomBar);
    Pump();
    const wxSize plain = zoom->GetSize();
    const int plainInk = InkPixels(*zoom);

    setLabels(true);
    const wxSize labelled = zoom->GetSize();
    // A line of text under the icons, and each button as wide as its text at least.
    EXPECT_GE(labelled.y - plain.y, 10);
    EXPECT_GT(labelled.x, plain.x);
    EXPECT_TRUE(zoom->HasFlag(wxAUI_TB_TEXT));
    EXPECT_GT(InkPixels(*zoom), plainInk + 100);
    EXPECT_NE(WorkspaceFile(m_folders->ConfigFolder()).find("TextLabels=1"), std::string::npos);

    Restart();
    zoom = Frame().Toolbar(kZoomBar);
    Pump();
    EXPECT_EQ(zoom->GetSize(), labelled);

    setLabels(false);
    // Switching the labels off must restore the exact size and the exact ink count, so leftover
    // padding or text would show up.
    EXPECT_EQ(zoom->GetSize(), plain);
    EXPECT_EQ(InkPixels(*zoom), plainInk);
}

// Opens a toolbar's menu by a click of `button` at `at`, picks its last entry by the keyboard
// and gives whether the customize dialog opened (it is closed at once).
bool CustomizeFromToolbarMenu(wxAuiToolBar& bar, wxPoint at, wxMouseButton button)
{
    bool menuOpen = false;
    bool dialogSeen = false;
    const auto onOpen = [&menuOpen](wxMenuEvent& event) {
        menuOpen = true;
        event.Skip();
    };
    bar.Bind(wxEVT_MENU_OPEN, onOpen);
    int keysAt = -1;
    int ticks = 0;
    wxTimer timer;
    // The popup menu and the modal dialog each run an event loop of their own, in which the code
    // below cannot go on. The timer still fires there, so it sends the keys and closes the dialog.
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        ++ticks;
        if (CDlgCustomizeToolbars* dialog = OpenDialog()) {
            dialogSeen = true;
            dialog->EndModal(wxID_CANCEL);
            return;
        }
        // Keys go out once, guarded by `keysAt`, and not before the menu has reported itself open
        // and the sixth tick has come, about 120 ms after the start.
        if (menuOpen && keysAt < 0 && ticks > 5) {
            // Up from no selection goes to the last entry: "Customize ...".
            wxUIActionSimulator keys;
            keys.Char(WXK_UP);
            keys.Char(WXK_RETURN);
            keysAt = ticks;
        }
    });
    timer.Start(20);
    wxUIActionSimulator mouse;
    mouse.MouseMove(bar.ClientToScreen(at));
    PumpToolkit(50);
    mouse.MouseClick(button);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end && !dialogSeen)
        PumpToolkit(20);
    timer.Stop();
    // The handler refers to a local variable while the toolbar outlives this function, so it must
    // come off. Unbind finds a functor by its address, hence the named `onOpen` in both calls.
    bar.Unbind(wxEVT_MENU_OPEN, onOpen);
    PumpToolkit(50);
    return dialogSeen;
}

TEST_F(ToolbarCustomizeGui, OverflowArrowAndRightClickOfferCustomize)
{
    wxAuiToolBar& zoom = *Frame().Toolbar(kZoomBar);
    Pump();
    const wxSize size = zoom.GetClientSize();
    // The arrow sits at the right end of the bar, so 6 pixels in from that edge at half height
    // hits it.
    EXPECT_TRUE(CustomizeFromToolbarMenu(zoom, wxPoint(size.x - 6, size.y / 2), wxMOUSE_BTN_LEFT)) << "overflow arrow";
    const wxRect first = zoom.GetToolRect(20500);
    EXPECT_TRUE(CustomizeFromToolbarMenu(zoom, first.GetPosition() + wxPoint(first.width / 2, first.height / 2),
                                         wxMOUSE_BTN_RIGHT))
        << "right click";
}

TEST_F(ToolbarCustomizeGui, HostileWorkspaceFileGivesASaneFrame)
{
    // The program is closed first, so that the next start reads the text written here. The inner
    // block ends the stream, which flushes the file before Start().
    Close();
    {
        std::ofstream out(m_folders->ConfigFolder() / "workspace.ini");
        // Of the seven entries for 59432 only 57601, taken once, and 20606 may become buttons,
        // hence the count of 2 below. The others are a repeat, a word, a number beyond 32 bits, a
        // negative number and an id that is no menu command.
        out << "[Toolbars]\n"
               "UserName59432=Good one\n"
               "UserButtons59432=57601,57601,abc,99999999999,-5,20606,1\n"
               "UserName59441="
            << std::string(5000, 'W') << "\n"
            << "UserButtons59441=";
        for (int i = 0; i < 100000; ++i)
            out << i << ',';
        // 59500 lies outside the user ids, and 59433 has buttons but no name, so neither gives a
        // toolbar. For 462, 20501 is already its own button and Open is added once, while 20502 is
        // hidden: 8 - 1 + 1 = 8.
        out << "\n"
               "UserName59500=Unknown id\n"
               "UserName1=Not a user toolbar\n"
               "UserButtons59433=57601\n"
               "Added462=20501,57601,57601,-1\n"
               "Hidden462=20502,junk,99999\n"
               "TextLabels=maybe\n";
    }
    ResetSettingsToStartValues();
    ASSERT_TRUE(App().Start());
    Pump();
    ASSERT_NE(Frame().Toolbar(kFirstUserBar), nullptr);
    EXPECT_EQ(Frame().Toolbar(kFirstUserBar)->GetToolCount(), 2);
    ASSERT_NE(Frame().Toolbar(ID_USER_TOOLBAR_LAST), nullptr);
    EXPECT_EQ(Frame().Manager().GetPane(Frame().Toolbar(ID_USER_TOOLBAR_LAST)).caption, wxString(kMaxToolbarNameLength, 'W'));
    // Every command of the menus once; no other number made a button.
    const int menuCommands = static_cast<int>(Frame().ToolbarButtons().Buttons(ID_USER_TOOLBAR_LAST).size());
    EXPECT_EQ(Frame().Toolbar(ID_USER_TOOLBAR_LAST)->GetToolCount(), menuCommands);
    // The file names 100000 numbers for this toolbar, so a count below 400 shows that they were
    // filtered against the menus.
    EXPECT_LT(menuCommands, 400);
    EXPECT_EQ(Frame().Toolbar(59433), nullptr);
    EXPECT_EQ(Frame().Toolbar(59500), nullptr);
    EXPECT_EQ(Frame().ToolbarButtons().UserToolbars().size(), 2u);
    wxAuiToolBar* zoom = Frame().Toolbar(kZoomBar);
    EXPECT_EQ(zoom->GetToolCount(), 8); // seven of its own and Open
    EXPECT_EQ(zoom->FindTool(20502), nullptr);
    EXPECT_FALSE(zoom->HasFlag(wxAUI_TB_TEXT));
    EXPECT_TRUE(Frame().IsShown());
}

} // namespace
