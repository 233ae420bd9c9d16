/*
 * Drives the real main frame and compares what it shows, stores and restores with the tables that
 * describe it. The fixture has started the program before a test body runs, so a test that needs
 * other start conditions closes the frame, changes them and starts again. What has to survive a
 * restart must come from the private config folder, because the settings in memory are reset in
 * between. Work from other threads and from the window system arrives only while the event loop
 * runs, hence the pumping before such results are checked.
 */
#include "GuiFixture.h"
#include "WindowCapture.h"

#include "app/core/ApplicationLook.h"
#include "app/core/AppStrings.h"
#include "app/wx/OutputWnd.h"
#include "app/wx/WxText.h"
#include "foundation/Output.h"
#include "foundation/StringHelpers.h"
#include "foundation/VersionInfo.h"
#include "foundation/settings/GlobalSettings.h"

#include <wx/aui/auibar.h>
#include <wx/aui/auibook.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/filehistory.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include <clocale>
#include <cstdlib>
#include <set>
#include <thread>

namespace {

// Gives the helpers outside the fixture the same access as its own member. It dereferences the
// pointer unchecked, so call it only between a successful start and the closing of the frame.
CMainFrame& Frame()
{
    return *wxGetApp().MainFrame();
}

// A window counts as being within itself. A null window, which is what FindFocus() gives when
// nothing of ours has the focus, yields false.
bool IsWithin(const wxWindow* window, const wxWindow* ancestor)
{
    for (; window; window = window->GetParent())
        if (window == ancestor)
            return true;
    return false;
}

// The frame's client area as it is on the screen.
wxImage CaptureFrame()
{
    return CaptureClientArea(Frame());
}

// The number of different colours inside `rect` (frame coordinates).
size_t ColoursIn(const wxImage& image, const wxRect& rect)
{
    std::set<unsigned> colours;
    // Clipping keeps the pixel reads inside the picture. A rectangle wholly outside it becomes
    // empty, the loops do not run and the result is 0.
    const wxRect r = rect.Intersect(wxRect(image.GetSize()));
    // Every second pixel is enough to tell a blank area from a drawn one, so the result is a lower
    // bound. For a 10 x 10 rectangle at 0,0 GetBottom() is 9, and rows and columns 0, 2, 4, 6 and
    // 8 are read.
    for (int y = r.y; y < r.GetBottom(); y += 2)
        for (int x = r.x; x < r.GetRight(); x += 2)
            colours.insert(image.GetRed(x, y) << 16 | image.GetGreen(x, y) << 8 | image.GetBlue(x, y));
    return colours.size();
}

// A window's rectangle in the picture.
wxRect RectInFrame(wxWindow* window)
{
    // The picture starts at the client area's corner, not at the window's, so screen positions are
    // taken relative to that corner.
    const wxPoint origin = Frame().ClientToScreen(wxPoint(0, 0));
    return wxRect(window->GetScreenPosition() - origin, window->GetSize());
}

using MainFrameGui = GuiTest;

TEST_F(MainFrameGui, BarsCarryTheirIdsButtonsAndCaptions)
{
    ASSERT_NE(Frame().GetMenuBar(), nullptr);
    EXPECT_EQ(CommandFromToolkitId(Frame().GetMenuBar()->GetId()), ID_MENUBAR);
    ASSERT_NE(Frame().GetStatusBar(), nullptr);
    EXPECT_EQ(CommandFromToolkitId(Frame().GetStatusBar()->GetId()), ID_STATUSBAR);
    EXPECT_EQ(Frame().GetStatusBar()->GetFieldsCount(), 4);

    // One caption for each toolbar, in the order of MainFrameToolbars(): the loop below walks both
    // together through `index`. A toolbar added or moved there needs the same change here.
    const char* captions[] = {"Standard", "View", "Zoom", "Draw mode", "Mass Distribution"};
    size_t index = 0;
    std::set<std::int32_t> dropDowns;
    for (const SDropDownDesc& d : MainFrameDropDowns())
        dropDowns.insert(d.button);
    for (const SToolbarDesc& desc : MainFrameToolbars()) {
        SCOPED_TRACE(desc.windowId);
        wxAuiToolBar* bar = Frame().Toolbar(desc.windowId);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->GetId(), desc.windowId);
        const wxAuiPaneInfo& info = Frame().Manager().GetPane(bar);
        EXPECT_TRUE(info.IsToolbar());
        EXPECT_TRUE(info.IsShown());
        EXPECT_EQ(info.caption, captions[index++]);
        // Ends the test on a wrong count, so that the index loop below never asks for a tool the
        // bar does not have.
        ASSERT_EQ(bar->GetToolCount(), static_cast<int>(desc.buttons.size()));
        for (size_t i = 0; i < desc.buttons.size(); ++i) {
            wxAuiToolBarItem* tool = bar->FindToolByIndex(static_cast<int>(i));
            EXPECT_EQ(CommandFromToolkitId(tool->GetId()), desc.buttons[i]);
            // Checked both ways: a button in the drop-down table must have the arrow, and one that
            // is not in it must have none.
            EXPECT_EQ(tool->HasDropDown(), dropDowns.count(desc.buttons[i]) == 1) << desc.buttons[i];
        }
    }
    // The menu carries the standard commands under their numbers.
    EXPECT_NE(Frame().GetMenuBar()->FindItem(ToolkitCommandId(ID_FILE_NEW)), nullptr);
    EXPECT_NE(Frame().GetMenuBar()->FindItem(ToolkitCommandId(ID_RESET_WORKSPACE)), nullptr);
}

TEST_F(MainFrameGui, PanesAreDockedWithTheirTitlesAndTheExplorerHasTheFocus)
{
    const struct {
        std::int32_t id;
        const char* caption;
        int direction;
        bool shown;
    } kPanes[] = {
        {31512, "Project explorer", wxAUI_DOCK_LEFT, true},
        {2210, "Output", wxAUI_DOCK_BOTTOM, true},
        {2220, "Properties", wxAUI_DOCK_RIGHT, true},
        {2221, "Calibration plan", wxAUI_DOCK_RIGHT, false},
    };
    for (const auto& p : kPanes) {
        SCOPED_TRACE(p.id);
        wxWindow* pane = Frame().Pane(p.id);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->GetId(), p.id);
        const wxAuiPaneInfo& info = Frame().Manager().GetPane(pane);
        EXPECT_EQ(info.caption, p.caption);
        EXPECT_EQ(info.dock_direction, p.direction);
        EXPECT_EQ(info.IsShown(), p.shown);
        // Docked means not floating, so this holds for the hidden pane too.
        EXPECT_TRUE(info.IsDocked());
    }
    // The editor sits below the properties in the same dock.
    EXPECT_GT(Frame().Manager().GetPane(Frame().Pane(2221)).dock_pos,
              Frame().Manager().GetPane(Frame().Pane(2220)).dock_pos);
    // The focus may settle some events after the start, so it is polled. It may also land on a
    // child of the pane, which is why the parents are searched.
    EXPECT_TRUE(PumpUntil([] { return IsWithin(wxWindow::FindFocus(), Frame().Pane(31512)); }));
}

TEST_F(MainFrameGui, FramePictureShowsEveryPaneAndTheWelcomeLine)
{
    COutputList* application = Frame().OutputPane()->List(OUTPUT_APPLICATION);
    ASSERT_EQ(application->Lines().Count(), 1u);
    EXPECT_EQ(application->Lines().Line(0), FillPattern(u"Welcome to Tolmir %s.", GetProductVersion()));
    EXPECT_EQ(application->GetItemCount(), 1);
    Frame().Raise();
    // The picture is taken from the screen, so the frame has to be on top and painted first.
    Pump(300);

    const wxImage image = CaptureFrame();
    ASSERT_TRUE(image.IsOk());
    image.SaveFile("main_frame.png", wxBITMAP_TYPE_PNG);
    for (std::int32_t id : {31512, 2210, 2220}) {
        SCOPED_TRACE(id);
        // A blank pane would be a single colour.
        EXPECT_GT(ColoursIn(image, RectInFrame(Frame().Pane(id))), 1u);
    }
    // The welcome line is drawn: its row differs from the empty rows below it.
    wxRect row;
    ASSERT_TRUE(application->GetItemRect(0, row));
    const wxRect listRect = RectInFrame(application);
    // GetItemRect() counts from the list's own corner, so the list's place in the picture is
    // added. Text on its background gives at least two colours, an empty row just one.
    EXPECT_GT(ColoursIn(image, wxRect(listRect.GetTopLeft() + row.GetTopLeft(), row.GetSize())), 1u);
}

TEST_F(MainFrameGui, WorkerLineArrivesWithoutAnyInput)
{
    COutputList* project = Frame().OutputPane()->List(OUTPUT_PROJECT);
    // Joining first means that the line is already written when the wait begins; what is timed
    // below is only its way to the pane.
    std::thread([] { WriteOutput(OUTPUT_PROJECT, u"from a worker"); }).join();
    // Only the event loop runs: the wake callback (and at the latest the timer) brings the
    // idle pass that hands the line to the pane.
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (project->Lines().Count() == 0 && std::chrono::steady_clock::now() < end) {
        // Dispatch() would block with an empty queue and could sleep past the deadline, so it is
        // called only when something is pending.
        if (loop->Pending())
            loop->Dispatch();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        wxTheApp->ProcessIdle();
    }
    ASSERT_EQ(project->Lines().Count(), 1u);
    EXPECT_EQ(project->Lines().Line(0), CString(u"from a worker"));
}

// Caps Lock pressed on the keyboard: the status bar's indicator follows within a poll, and
// goes again with the second press.
TEST_F(MainFrameGui, CapsLockIndicatorFollowsTheKey)
{
    wxStatusBar* status = Frame().GetStatusBar();
    ASSERT_NE(status, nullptr);
    Frame().Raise();
    Pump(200);
    ASSERT_EQ(status->GetStatusText(1), "") << "the server starts with Caps Lock off";
    wxUIActionSimulator keyboard;
    // The lock state belongs to the display server and outlives the frame. The second press
    // therefore also puts it back for the tests that follow.
    const auto press = [&keyboard] {
        keyboard.KeyDown(WXK_CAPITAL);
        keyboard.KeyUp(WXK_CAPITAL);
    };
    press();
    EXPECT_TRUE(PumpUntil([status] { return status->GetStatusText(1) == "CAP"; }, 2000));
    EXPECT_EQ(status->GetStatusText(2), "") << "Num Lock stays off";
    press();
    EXPECT_TRUE(PumpUntil([status] { return status->GetStatusText(1).empty(); }, 2000));
}

TEST_F(MainFrameGui, OutputContextCommandsWorkOnTheirOwnTab)
{
    COutputList* application = Frame().OutputPane()->List(OUTPUT_APPLICATION);
    COutputList* project = Frame().OutputPane()->List(OUTPUT_PROJECT);
    WriteOutput(OUTPUT_PROJECT, u"one");
    WriteOutput(OUTPUT_PROJECT, u"zwei \u00e4");
    WriteOutput(OUTPUT_DEBUG, u"never");
    // Lines written on the UI thread are expected at once, without pumping. The count of two also
    // shows that the debug line did not land in this tab.
    ASSERT_EQ(project->Lines().Count(), 2u);

    project->OnCopy();
    {
        wxClipboardLocker locker;
        ASSERT_TRUE(!!locker);
        wxTextDataObject text;
        ASSERT_TRUE(wxTheClipboard->GetData(text));
        // Each line ends with a newline, the last one included, and U+00E4 arrives as the two
        // UTF-8 bytes C3 A4.
        EXPECT_EQ(std::string(text.GetText().utf8_str()), "one\nzwei \xC3\xA4\n");
    }
    project->OnClear();
    EXPECT_EQ(project->GetItemCount(), 0);
    EXPECT_EQ(application->Lines().Count(), 1u); // the welcome line stays

    project->OnHide();
    // Hiding from one tab's menu hides the whole output pane.
    EXPECT_FALSE(Frame().Manager().GetPane(Frame().Pane(ID_OUTPUT_PANE)).IsShown());
}

TEST_F(MainFrameGui, SizePresetsMoveAndSizeTheWindow)
{
    for (const SSizePreset& preset : WindowSizePresets()) {
        SCOPED_TRACE(preset.command);
        SendCommand(preset.command);
        // The window manager may apply the new size later, so the size is polled before the
        // position is compared.
        EXPECT_TRUE(PumpUntil([&] { return Frame().GetSize() == wxSize(preset.width, preset.height); }, 2000))
            << Frame().GetSize().x << " x " << Frame().GetSize().y;
        EXPECT_EQ(Frame().GetPosition(), wxPoint(0, 0));
    }
}

TEST_F(MainFrameGui, LookLayoutAndRecentFilesComeBackAfterRestart)
{
    EXPECT_EQ(Frame().ApplicationLook(), LOOK_DEFAULT);
    SendCommand(20607);
    EXPECT_EQ(Frame().ApplicationLook(), 20607);
    Frame().Manager().GetPane(Frame().Pane(2220)).Hide();
    Frame().Manager().Update();
    // Six files go into a list that keeps five, newest first: plan6 ends up at index 0, plan2 at
    // index 4, and plan1 drops out.
    for (int i = 1; i <= 6; ++i)
        App().Workspace().RecentFiles().AddFileToHistory(wxString::Format("/projects/plan%d.prj", i));

    Restart();
    EXPECT_EQ(Frame().ApplicationLook(), 20607);
    // The check marks are set by the menu's update handlers, so these have to run before the marks
    // are read.
    Frame().GetMenuBar()->UpdateMenus();
    EXPECT_TRUE(Frame().GetMenuBar()->FindItem(20607)->IsChecked());
    EXPECT_FALSE(Frame().GetMenuBar()->FindItem(20605)->IsChecked());
    EXPECT_FALSE(Frame().Manager().GetPane(Frame().Pane(2220)).IsShown());
    wxFileHistory& recent = App().Workspace().RecentFiles();
    ASSERT_EQ(recent.GetCount(), 5u);
    EXPECT_EQ(recent.GetHistoryFile(0), "/projects/plan6.prj");
    EXPECT_EQ(recent.GetHistoryFile(4), "/projects/plan2.prj");
}

TEST_F(MainFrameGui, ResetWorkspaceGivesTheDefaultLayoutAtTheNextStart)
{
    Frame().Manager().GetPane(Frame().Pane(2220)).Hide();
    Frame().Manager().Update();
    // Shows first that the hidden pane is stored at all; otherwise its return after the reset
    // would prove nothing.
    Restart();
    ASSERT_FALSE(Frame().Manager().GetPane(Frame().Pane(2220)).IsShown());

    m_confirm = false; // Cancel keeps it
    SendCommand(ID_RESET_WORKSPACE);
    Restart();
    ASSERT_FALSE(Frame().Manager().GetPane(Frame().Pane(2220)).IsShown());

    m_confirm = true;
    SendCommand(ID_RESET_WORKSPACE);
    // The layout of this run stays until the next start.
    EXPECT_FALSE(Frame().Manager().GetPane(Frame().Pane(2220)).IsShown());
    // The frame closes here with the pane still hidden. The reset has to outlast that close, or
    // the old layout would come back.
    Restart();
    EXPECT_TRUE(Frame().Manager().GetPane(Frame().Pane(2220)).IsShown());
}

TEST_F(MainFrameGui, DamagedStoredWorkspaceGivesDefaults)
{
    // The file is written only once the frame is gone, so that the frame's own closing cannot
    // replace it.
    Close();
    {
        std::FILE* f = std::fopen((m_folders->ConfigFolder() / "workspace.ini").c_str(), "w");
        ASSERT_NE(f, nullptr);
        // Three kinds of damage in one file: a look number that is not accepted, a layout text
        // that cannot be read, and a window position far off the screen.
        std::fputs("ApplicationLook=31000\n[Workspace]\nLayout=no layout at all\nWindow=-9000 -9000 800 600 0\n", f);
        std::fclose(f);
    }
    ResetSettingsToStartValues();
    ASSERT_TRUE(App().Start());
    Pump();
    EXPECT_EQ(Frame().ApplicationLook(), LOOK_DEFAULT);
    EXPECT_TRUE(Frame().Manager().GetPane(Frame().Pane(2220)).IsShown());
    const wxRect onScreen = wxRect(wxGetDisplaySize());
    EXPECT_TRUE(onScreen.Contains(Frame().GetPosition())) << Frame().GetPosition().x << "," << Frame().GetPosition().y;
}

} // namespace

namespace {

// The German catalog, then English again for the tests after it.
TEST_F(MainFrameGui, GermanInterfaceKeepsNumbersInTheCLocale)
{
    // Closed and started by hand, because Restart() resets the settings and would lose the
    // language set in between.
    Close();
    UpdateGlobalSettings([](SGlobalSettings& s) { s.language = 2; });
    ASSERT_TRUE(App().Start());
    Pump();
    EXPECT_EQ(Frame().GetMenuBar()->GetMenuLabel(0), "&Datei");
    EXPECT_EQ(Frame().Manager().GetPane(Frame().Pane(ID_EXPLORER_PANE)).caption, "Projekt-Explorer");
    EXPECT_EQ(Frame().OutputPane()->List(OUTPUT_APPLICATION)->Lines().Line(0),
              FillPattern(u"Willkommen bei Tolmir %s.", GetProductVersion()));
    // Under a German numeric locale the next line would give "0,500000", and numbers written as
    // text would change with the interface language.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_EQ(std::to_string(0.5), "0.500000");

    Close();
    UpdateGlobalSettings([](SGlobalSettings& s) { s.language = 1; });
    ASSERT_TRUE(App().Start());
    Pump();
    EXPECT_EQ(Frame().GetMenuBar()->GetMenuLabel(0), "&File");
}

TEST_F(MainFrameGui, CommandLineFilesGoToTheOpenHook)
{
    Close();
    std::vector<wxString> opened;
    App().SetOpenHook([&opened](const std::vector<wxString>& files) { opened = files; });
    App().SetCommandLineFiles({"/a/one.prj", "/b/two.prj"});
    ASSERT_TRUE(App().Start());
    // The hook holds a reference to the local `opened`, so it is removed before the test ends. The
    // file list is emptied as well, or the next start would get it again.
    App().SetOpenHook(nullptr);
    App().SetCommandLineFiles({});
    EXPECT_EQ(opened, (std::vector<wxString>{"/a/one.prj", "/b/two.prj"}));
}

// Records every key it is offered and consumes only Q, so that one page shows both outcomes.
class CKeyPage : public CSelectedObject {
public:
    bool PreTranslateKeyDown(std::int32_t key, std::uint32_t) override
    {
        keys.push_back(key);
        return key == 'Q';
    }
    std::vector<std::int32_t> keys;
};

TEST_F(MainFrameGui, KeyDownGoesToThePropertyPageFirst)
{
    auto page = std::make_unique<CKeyPage>();
    // The frame takes over the page. The plain pointer is for reading the recorded keys while the
    // frame still holds it.
    CKeyPage* raw = page.get();
    Frame().SetSelectedObject(std::move(page));
    for (int key : {'Q', 'W'}) {
        wxKeyEvent down(wxEVT_CHAR_HOOK);
        down.m_keyCode = key;
        down.SetEventObject(&Frame());
        // A new event starts out not skipped. For W the flag must therefore have been set by the
        // frame's handler, while for Q it stays unset.
        Frame().GetEventHandler()->ProcessEvent(down);
        // A consumed key goes no further.
        EXPECT_EQ(down.GetSkipped(), key != 'Q') << static_cast<char>(key);
    }
    EXPECT_EQ(raw->keys, (std::vector<std::int32_t>{'Q', 'W'}));
}

} // namespace

#include "foundation/Progress.h"

#include <wx/dialog.h>
#include <wx/gauge.h>

namespace {

TEST_F(MainFrameGui, ProgressFromAWorkerDrivesTheWindowOnTheUIThread)
{
    std::thread([] {
        ReportProgress(PROGRESS_LOAD_CAD, 250);
        ReportProgress(PROGRESS_SET_POS, 300); // beyond the range: the bar shows its end
    }).join();
    // The worker has already ended, so the dialog can only come from the queued reports, handled
    // here on the UI thread.
    ASSERT_TRUE(PumpUntil([] { return Frame().ProgressWindow()->Dialog() != nullptr; }));
    wxDialog* dialog = Frame().ProgressWindow()->Dialog();
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(dialog->GetTitle(), "Loading CAD geometry ...");
    EXPECT_EQ(Frame().ProgressWindow()->Gauge()->GetRange(), 250);
    // The reported position 300 is cut to the range of 250.
    EXPECT_EQ(Frame().ProgressWindow()->Gauge()->GetValue(), 250);
    EXPECT_FALSE(dialog->FindWindow(2)->IsEnabled()); // Cancel

    std::thread([] { ReportProgress(PROGRESS_END, 0); }).join();
    EXPECT_TRUE(PumpUntil([] { return Frame().ProgressWindow()->Dialog() == nullptr; }));
}

} // namespace

namespace {

TEST_F(MainFrameGui, LinesAndProgressAfterTheFrameClosedGoNowhere)
{
    // These reports are made while the frame exists but are not pumped before it closes, so their
    // handling may meet a frame that is going or gone.
    std::thread([] {
        WriteOutput(OUTPUT_APPLICATION, u"on its way while the frame closes");
        ReportProgress(PROGRESS_LOAD_CAD, 10);
    }).join();
    Close();
    std::thread([] {
        WriteOutput(OUTPUT_APPLICATION, u"after the close");
        EXPECT_EQ(ReportProgress(PROGRESS_SHOW, 0), 0); // no callbacks any more
    }).join();
    Pump(200); // the queued tasks run and find no window
    EXPECT_EQ(App().MainFrame(), nullptr);
}

} // namespace

namespace {

// Sends the drop-down event of `command`'s button as the toolbar sends it for a click.
void ClickDropDown(std::int32_t command, bool onArrow)
{
    // Looks for the bar that holds the button, since the event has to come from that bar. The
    // rectangle sent with it is in the bar's own coordinates.
    for (const SToolbarDesc& desc : MainFrameToolbars()) {
        wxAuiToolBar* bar = Frame().Toolbar(desc.windowId);
        if (!bar || !bar->FindTool(ToolkitCommandId(command)))
            continue;
        wxAuiToolBarEvent event(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, ToolkitCommandId(command));
        event.SetEventObject(bar);
        event.SetDropDownClicked(onArrow);
        event.SetItemRect(bar->GetToolRect(ToolkitCommandId(command)));
        bar->ProcessWindowEvent(event);
        return;
    }
    // Ends only this helper, not the calling test, whose own checks still run.
    FAIL() << "no button " << command;
}

} // namespace

TEST_F(MainFrameGui, PopupDropDownOpensItsWindowBelowTheButtonOnTheArrowOnly)
{
    int made = 0;
    wxWindow* popup = nullptr;
    wxWindow* parent = nullptr;
    // The factory refers to locals of this test, so an empty one replaces it at the end, before
    // they go out of scope.
    Frame().SetDropDownPopup(31445, [&](wxWindow* bar) {
        ++made;
        parent = bar;
        popup = new wxDialog(bar, wxID_ANY, "history", wxDefaultPosition, wxSize(120, 80));
        return popup;
    });
    ClickDropDown(31445, false); // the button itself: its command, no popup
    EXPECT_EQ(made, 0);
    ClickDropDown(31445, true);
    ASSERT_EQ(made, 1);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->IsShown());
    auto* bar = dynamic_cast<wxAuiToolBar*>(parent);
    ASSERT_NE(bar, nullptr);
    const wxRect button = bar->GetToolRect(ToolkitCommandId(31445));
    // GetBottom() is the last row inside the button, so one more is the first row below it: a
    // button at top 2 with height 24 ends at 25, and the popup starts at 26.
    const wxPoint expected = bar->ClientToScreen(wxPoint(button.GetLeft(), button.GetBottom() + 1));
    Pump();
    EXPECT_LE(std::abs(popup->GetScreenPosition().x - expected.x), 1);
    EXPECT_LE(std::abs(popup->GetScreenPosition().y - expected.y), 1);
    popup->Destroy();

    // A factory that makes nothing shows nothing; a button without a factory opens nothing.
    Frame().SetDropDownPopup(31445, [&](wxWindow*) {
        ++made;
        return nullptr;
    });
    // The count rises to 2 because the factory is asked again, though it returns null. The other
    // button has no factory, so the count stays there.
    ClickDropDown(31445, true);
    EXPECT_EQ(made, 2);
    ClickDropDown(20659, true);
    EXPECT_EQ(made, 2);
    Frame().SetDropDownPopup(31445, {});
    Pump();
}
