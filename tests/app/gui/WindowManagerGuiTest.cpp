// The main window and the settings dialog at the start, as users meet them: on the bare X
// server of the window tests, and again in a child process started under a window manager
// (openbox), which sizes and maps windows differently. GTK reports the faults that only show
// then as critical messages.

#include "ChildProgram.h"
#include "GuiFixture.h"
#include "WindowManager.h"

#include "app/core/DialogLayouts.h"
#include "app/wx/CommonDialogs.h"
#include "app/wx/PropertiesWnd.h"

#include <gmock/gmock.h>

#include <wx/app.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

using WindowManagerGui = GuiTest;

// The frame started by the fixture keeps its start size, frame included, and is laid out once
// at that size; the settings dialog opens from the menu with its grid beside the tree. Under a
// window manager GTK must not lay either window out at a placeholder size before the manager
// has reported its frame (a menu bar without room, panes and scroll bars squeezed below their
// minimum): each such layout is a critical message.
TEST_F(WindowManagerGui, StartAndSettingsDialogRaiseNoToolkitCritical)
{
    Pump(1500); // mapped, framed by the manager if there is one, laid out
    EXPECT_EQ(TakeGtkCriticals(), std::vector<std::string>{}) << "the start";
    EXPECT_EQ(Frame().GetSize(), wxSize(1280, 800)) << "the start size, frame included";

    // View > Settings..., as the menu opens it: modal, shown until Cancel is pressed.
    wxSize dialogClient;
    wxRect gridRect;
    wxTheApp->CallAfter([&] {
        auto* dialog = dynamic_cast<CDlgSettings*>(wxWindow::FindWindowById(1527));
        if (!dialog) {
            ADD_FAILURE() << "the settings dialog did not open";
            return;
        }
        PumpUntil([dialog] { return dialog->IsShownOnScreen(); }, 2000);
        Pump(500); // framed by the manager, sized and laid out
        dialogClient = dialog->GetClientSize();
        gridRect = dialog->Pane().GetRect();
        wxWindow* cancel = dialog->FindWindow(wxID_CANCEL);
        wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
        click.SetEventObject(cancel);
        cancel->GetEventHandler()->ProcessEvent(click);
    });
    SendCommand(ID_SETTINGS);
    Pump(100);
    EXPECT_EQ(TakeGtkCriticals(), std::vector<std::string>{}) << "the settings dialog";
    EXPECT_GE(dialogClient.x, kSettingsMinWidth / 2);
    EXPECT_GE(dialogClient.y, kSettingsMinHeight / 2);
    const SSettingsLayout layout = LayoutSettingsDialog(dialogClient.x, dialogClient.y);
    EXPECT_EQ(gridRect, wxRect(layout.grid.x, layout.grid.y, layout.grid.width, layout.grid.height))
        << "the grid where the dialog's own size puts it";
}

// The test above in a child process started while openbox runs, as on a desktop: GTK asks the
// display for a window manager only now and then, and would not notice one started by this
// process in time.
TEST(WindowManagerStart, UnderOpenboxRaisesNoToolkitCritical)
{
    CWindowManager manager;
    if (!manager.Started())
        GTEST_SKIP() << "openbox is not installed (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(manager.WaitUntilRunning()) << "openbox did not take the display";
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    const SRun run = RunProgram(self, "", "--gtest_filter=WindowManagerGui.StartAndSettingsDialogRaiseNoToolkitCritical");
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_THAT(run.out, ::testing::HasSubstr("[  PASSED  ] 1 test"));
    EXPECT_THAT(run.err, ::testing::Not(::testing::HasSubstr("CRITICAL"))) << run.err;
}

} // namespace
