// The frame's keys as a user presses them (real key events through the X server): the File
// menu's accelerators, the menus' Alt mnemonics and F10 work with the focus in the project
// explorer and in the document area, and a key a focused window uses itself stays its own.

#include "GuiFixture.h"

#include "app/wx/DocumentTabs.h"
#include "app/wx/ProjectExplorer.h"
#include "document/TolmirDoc.h"
#include "view/wx/CadCanvas.h"
#include "view/wx/DocumentView.h"

#include <wx/menu.h>
#include <wx/uiaction.h>

namespace {

bool IsInside(const wxWindow* window, const wxWindow* ancestor)
{
    for (; window; window = window->GetParent())
        if (window == ancestor)
            return true;
    return false;
}

enum class EFocus { explorer, document };

class KeyboardGui : public GuiTest, public ::testing::WithParamInterface<EFocus> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        Frame().Raise();
        Frame().Documents()->chooseFile = [this](bool save, const wxString&) {
            asked.push_back(save ? 'S' : 'O');
            return wxString(); // cancelled
        };
        // A project, so that the document area has a view and Save has something to save.
        SendCommand(ID_FILE_NEW);
        Pump(200);
    }
    void TearDown() override
    {
        if (App().MainFrame()) {
            Frame().Documents()->chooseFile = nullptr;
            for (CTolmirDoc* doc : Frame().GetAllDocuments())
                doc->SetModifiedFlag(false);
        }
        GuiTest::TearDown();
    }

    // Puts the pointer and the keyboard focus on the window the test is about.
    wxWindow* Focus()
    {
        wxWindow* target = nullptr;
        if (GetParam() == EFocus::explorer) {
            target = dynamic_cast<CProjectExplorerWnd*>(Frame().Pane(ID_EXPLORER_PANE))->Tree();
        } else {
            CTolmirDoc* doc = Frame().GetActiveDocument();
            target = &Frame().Documents()->GetViewWindow(*doc)->Canvas();
        }
        wxUIActionSimulator sim;
        sim.MouseMove(target->GetScreenRect().GetLeftTop() + wxPoint(20, 20));
        Pump(100);
        target->SetFocus();
        Pump(100);
        EXPECT_TRUE(IsInside(wxWindow::FindFocus(), target)) << "the focus is not where the test needs it";
        return target;
    }
    void Press(int key, int modifiers = wxMOD_NONE)
    {
        wxUIActionSimulator sim;
        sim.Char(key, modifiers);
        Pump(300);
    }
    size_t Projects() const { return Frame().GetAllDocuments().size(); }

    std::vector<char> asked;
};

} // namespace

TEST_P(KeyboardGui, FileAcceleratorsWorkWhereverTheFocusIs)
{
    Focus();
    const size_t before = Projects();
    Press('N', wxMOD_CONTROL);
    EXPECT_EQ(Projects(), before + 1) << "Ctrl+N";

    Focus();
    Press('O', wxMOD_CONTROL);
    EXPECT_EQ(asked, std::vector<char>{'O'}) << "Ctrl+O asks for a project file";

    Focus();
    Press('S', wxMOD_CONTROL);
    EXPECT_EQ(asked, (std::vector<char>{'O', 'S'})) << "Ctrl+S asks for the untitled project's name";
}

TEST_P(KeyboardGui, MnemonicsAndF10OpenTheMenus)
{
    Focus();
    const size_t before = Projects();
    Press('F', wxMOD_ALT); // the File menu
    Press('N');            // its item "&New"
    EXPECT_EQ(Projects(), before + 1) << "Alt+F, N";

    Focus();
    Press(WXK_F10);    // the menu bar takes the keys at its first menu, File
    Press(WXK_DOWN);   // into it: its first item, New
    Press(WXK_RETURN);
    EXPECT_EQ(Projects(), before + 2) << "F10, Down, Return";
}

INSTANTIATE_TEST_SUITE_P(Focus, KeyboardGui, ::testing::Values(EFocus::explorer, EFocus::document),
                         [](const ::testing::TestParamInfo<EFocus>& info) {
                             return info.param == EFocus::explorer ? "InTheExplorer" : "InTheDocumentArea";
                         });

