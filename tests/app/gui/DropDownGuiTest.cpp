// The drop-down menus of the toolbars, opened in the real frame as a user opens them: a click on
// the button's arrow, a look at the menu while it is shown, Escape to close it. Each item must be
// of the kind its command gives it and show the command's state; a toolkit check that fails
// while the menu is made or updated fails the test (GuiMain's handler). And the program's own
// handler of such checks: it logs them and the program goes on.
#include "GuiFixture.h"
#include "ShownMenu.h"

#include "app/core/PlanEditor.h"
#include "app/wx/OutputWnd.h"
#include "app/wx/PlanEditorWnd.h"
#include "app/wx/ToolkitAsserts.h"
#include "foundation/Log.h"
#include "foundation/Output.h"
#include "view/TolmirView.h"

#include <wx/aui/auibar.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace planedit;

namespace {

// Clicks the arrow of `button` on `bar` and reads the menu it shows (ShownMenu.h).
SShownMenu OpenDropDown(wxAuiToolBar& bar, std::int32_t button)
{
    return ReadShownMenu(bar, [&] {
        const wxRect rect = bar.GetToolRect(ToolkitCommandId(button));
        wxUIActionSimulator sim;
        sim.MouseMove(bar.ClientToScreen(wxPoint(rect.GetRight() - 3, rect.GetTop() + rect.GetHeight() / 2)));
        PumpToolkit(50);
        sim.MouseClick();
    });
}

// Log lines of the run from the moment a test starts recording.
struct SLogRecorder : CLogSink {
    void Write(std::int32_t, std::string_view text) override
    {
        const std::lock_guard lock(mutex);
        if (recording)
            lines.emplace_back(text);
    }
    std::mutex mutex;
    bool recording = false;
    std::vector<std::string> lines;
};

// Registered before main, while no other thread can log (the sink list takes no lock).
SLogRecorder& g_logRecorder = [] () -> SLogRecorder& {
    auto owned = std::make_unique<SLogRecorder>();
    SLogRecorder& recorder = *owned;
    LogSinks().Add(LOG_DEBUG, std::move(owned));
    return recorder;
}();

class DropDownGui : public GuiTest {
protected:
    void NewProject()
    {
        SendCommand(ID_FILE_NEW);
        Pump(300);
        ASSERT_NE(Frame().GetActiveDocument(), nullptr);
    }
};

} // namespace

// Every drop-down of the frame's toolbars with a project open. The iso quantities are the
// items that asserted: their command checks the quantity in use, and a plain item cannot be
// checked.
TEST_F(DropDownGui, EveryToolbarDropDownShowsItsItemsOfTheirKindAndState)
{
    NewProject();
    int menus = 0;
    for (const SDropDownDesc& drop : MainFrameDropDowns()) {
        if (drop.items.empty())
            continue; // a popup window, not a menu
        SCOPED_TRACE(drop.button);
        wxAuiToolBar* bar = nullptr;
        for (const SToolbarDesc& desc : MainFrameToolbars())
            for (std::int32_t button : desc.buttons)
                if (button == drop.button)
                    bar = Frame().Toolbar(desc.windowId);
        ASSERT_NE(bar, nullptr);
        // The mass distribution's tools work in its view.
        if (!bar->GetToolEnabled(ToolkitCommandId(drop.button))) {
            SendCommand(ID_VIEW_MASS_DISTRIBUTION);
            Pump(300);
        }
        ASSERT_TRUE(bar->GetToolEnabled(ToolkitCommandId(drop.button))) << "the arrow cannot be clicked";
        const SShownMenu shown = OpenDropDown(*bar, drop.button);
        ASSERT_TRUE(shown.opened);
        EXPECT_TRUE(shown.closedByEscape);
        ++menus;
        ASSERT_EQ(shown.items.size(), drop.items.size());
        int checked = 0;
        for (std::size_t i = 0; i < drop.items.size(); ++i) {
            const SShownItem& item = shown.items[i];
            SCOPED_TRACE(item.command);
            EXPECT_EQ(item.command, drop.items[i]);
            const CCommandTable& commands = Frame().Commands();
            EXPECT_EQ(item.kind, commands.IsCheckable(item.command) ? wxITEM_CHECK : wxITEM_NORMAL);
            EXPECT_EQ(item.checked, commands.IsChecked(item.command).value_or(false));
            EXPECT_EQ(item.enabled, commands.IsEnabled(item.command));
            checked += item.checked ? 1 : 0;
        }
        // The iso list marks the quantity the view shows, and only that one.
        if (drop.button == 20453) {
            EXPECT_EQ(checked, 1);
            EXPECT_EQ(shown.items.size(), 24u);
        }
    }
    EXPECT_EQ(menus, 5);
}

// The calibration-plan editor's toolbar: the technology and orientation menus check the one in
// use, the copy menu holds plain commands.
TEST_F(DropDownGui, ThePlanEditorsDropDownsShowTheirItemsOfTheirKindAndState)
{
    NewProject();
    SendCommand(ID_VIEW_EDITOR);
    auto* pane = dynamic_cast<CCPEditWnd*>(Frame().Pane(ID_EDITOR_PANE));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(PumpUntil([pane] { return pane->MenusInstalled() && pane->IsShownOnScreen(); }));
    Pump(200);
    for (const std::int32_t button : {kCmdTechnologyMenu, kCmdCopyMenu, kCmdOrientationMenu}) {
        SCOPED_TRACE(button);
        // Copying works for the values that are copied from pass to pass: the user picks one.
        if (button == kCmdCopyMenu) {
            pane->RunCommand(kTypeFlashRadius);
            Pump(200);
            ASSERT_TRUE(pane->ToolBar()->GetToolEnabled(ToolkitCommandId(kCmdCopyMenu)));
        }
        const SShownMenu shown = OpenDropDown(*pane->ToolBar(), button);
        ASSERT_TRUE(shown.opened);
        EXPECT_TRUE(shown.closedByEscape);
        const std::vector<std::int32_t> items = CCPEditWnd::MenuItems(button);
        ASSERT_EQ(shown.items.size(), items.size());
        int checked = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const SShownItem& item = shown.items[i];
            SCOPED_TRACE(item.command);
            EXPECT_EQ(item.command, items[i]);
            EXPECT_EQ(item.kind, button == kCmdCopyMenu ? wxITEM_NORMAL : wxITEM_CHECK);
            bool state = false;
            EXPECT_EQ(item.enabled, pane->CommandState(item.command, state));
            EXPECT_EQ(item.checked, button != kCmdCopyMenu && state);
            checked += item.checked ? 1 : 0;
        }
        EXPECT_EQ(checked, button == kCmdCopyMenu ? 0 : 1);
    }
}

// In the program a failed toolkit check is written to the log and to the output pane, and the
// program goes on: here the very check the iso list met, a plain item asked to show a check.
TEST_F(DropDownGui, TheProgramLogsAFailedToolkitCheckAndGoesOn)
{
    SLogRecorder& log = g_logRecorder;
    {
        const std::lock_guard lock(log.mutex);
        log.lines.clear();
        log.recording = true;
    }
    const wxAssertHandler_t testHandler = wxSetAssertHandler(nullptr);
    InstallToolkitAssertReport();
    wxMenu menu;
    menu.Append(ToolkitCommandId(20750), "plain");
    menu.Check(ToolkitCommandId(20750), true);
    wxSetAssertHandler(testHandler);
    {
        const std::lock_guard lock(log.mutex);
        log.recording = false;
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(log.lines[0].starts_with("Toolkit check failed: ")) << log.lines[0];
        EXPECT_NE(log.lines[0].find("can't check this item"), std::string::npos) << log.lines[0];
    }
    Pump(200);
    const COutputLines& lines = Frame().OutputPane()->List(OUTPUT_APPLICATION)->Lines();
    ASSERT_GT(lines.Count(), 0u);
    EXPECT_EQ(lines.Line(lines.Count() - 1).ToUtf8(), log.lines[0]);
    // The frame is still there and answers.
    SendCommand(ID_FILE_NEW);
    Pump(200);
    EXPECT_NE(Frame().GetActiveDocument(), nullptr);
}
