// The main window and the settings dialog at the start, as users meet them: on the bare X
// server of the window tests, and again in a child process started under a window manager
// (openbox), which sizes and maps windows differently. GTK reports the faults that only show
// then as critical messages.

#include "ChildProgram.h"
#include "GuiFixture.h"
#include "PlanProject.h"
#include "WindowManager.h"

#include "app/core/DialogLayouts.h"
#include "app/wx/CommonDialogs.h"
#include "app/wx/PropertiesWnd.h"
#include "view/wx/ViewOutputCommands.h"

#include "testsupport/TechnologyPlan.h"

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

    // With a project open, as users mostly open it.
    SendCommand(ID_FILE_NEW);
    Pump(300);
    ASSERT_NE(Frame().GetActiveDocument(), nullptr);
    EXPECT_EQ(TakeGtkCriticals(), std::vector<std::string>{}) << "the new project";

    // View > Settings..., as the menu opens it: modal, shown until Cancel is pressed.
    wxSize dialogClient;
    wxRect gridRect, dialogRect;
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
        dialogRect = dialog->GetScreenRect();
        PressButton(*dialog, wxID_CANCEL);
    });
    SendCommand(ID_SETTINGS);
    Pump(100);
    EXPECT_EQ(TakeGtkCriticals(), std::vector<std::string>{}) << "the settings dialog";
    EXPECT_GE(dialogClient.x, kSettingsMinWidth / 2);
    EXPECT_GE(dialogClient.y, kSettingsMinHeight / 2);
    const SSettingsLayout layout = LayoutSettingsDialog(dialogClient.x, dialogClient.y);
    EXPECT_EQ(gridRect, wxRect(layout.grid.x, layout.grid.y, layout.grid.width, layout.grid.height))
        << "the grid where the dialog's own size puts it";
    // Over the middle of the frame, not at the screen's corner.
    const wxRect frame = Frame().GetScreenRect();
    const wxPoint middle(frame.x + frame.width / 2, frame.y + frame.height / 2);
    const wxPoint dialogMiddle(dialogRect.x + dialogRect.width / 2, dialogRect.y + dialogRect.height / 2);
    EXPECT_NEAR(dialogMiddle.x, middle.x, 40) << "dialog " << dialogRect.x << ", " << dialogRect.y;
    EXPECT_NEAR(dialogMiddle.y, middle.y, 40) << "dialog " << dialogRect.x << ", " << dialogRect.y;
    Frame().GetActiveDocument()->SetModifiedFlag(false);
}

// File > Print Preview of a plan's 3D products, zoomed in and closed again: the preview frame is
// laid out at its own size from its first show, and the terminal the program was started from
// gets nothing of it (no toolkit warning, no line of the program's log).
TEST_F(WindowManagerGui, PrintPreviewOfThe3DViewWritesNothingToTheTerminal)
{
    CTolmirDoc* made = NewPlanProject(testsupport::RoundOvalRoundPlan);
    ASSERT_NE(made, nullptr);
    CTolmirDoc& doc = *made;
    // Opened twice, as users open it again after a look.
    for (int open = 0; open < 2; ++open) {
        SendCommand(ID_VIEW_FILE_PRINT_PREVIEW);
        wxPreviewFrame* frame = OpenPreviewFrame();
        ASSERT_NE(frame, nullptr);
        wxPrintPreviewBase* preview = PreviewOf(*frame);
        ASSERT_NE(preview, nullptr);
        // Framed by the manager, the page rendered and shown; then zoomed in.
        for (const int zoom : {20, 150}) {
            preview->SetZoom(zoom);
            for (int i = 0; i < 100; ++i) {
                preview->GetCanvas()->Refresh();
                preview->GetCanvas()->Update();
                Pump(20);
            }
        }
        frame->Close(true);
        Pump(200);
    }
    EXPECT_EQ(TakeGtkCriticals(), std::vector<std::string>{});
    doc.SetModifiedFlag(false);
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
    // Each in a process of its own: the first window of its kind is the one GTK lays out before
    // the manager has framed it.
    for (const char* test : {"StartAndSettingsDialogRaiseNoToolkitCritical", "PrintPreviewOfThe3DViewWritesNothingToTheTerminal"}) {
        SCOPED_TRACE(test);
        const SRun run = RunThisProgram("", std::string("--gtest_filter=WindowManagerGui.") + test);
        EXPECT_EQ(run.code, 0) << run.out;
        EXPECT_THAT(run.out, ::testing::HasSubstr("[  PASSED  ] 1 test"));
        EXPECT_THAT(run.err, ::testing::Not(::testing::HasSubstr("CRITICAL"))) << run.err;
        EXPECT_THAT(run.err, ::testing::Not(::testing::HasSubstr("Gtk-WARNING"))) << run.err;
        EXPECT_THAT(run.err, ::testing::Not(::testing::ContainsRegex("x: [0-9]+, y: [0-9]+"))) << run.err;
    }
}

} // namespace
