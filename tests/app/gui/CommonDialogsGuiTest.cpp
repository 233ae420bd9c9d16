/*
 * Drives the message, settings and file dialogs and the clipboard wrapper through real wx controls
 * under the test's main frame. Where a dialog runs modally, the input is queued with CallAfter
 * first, because the call that opens the dialog returns only once it has closed; results come back
 * through variables the queued lambdas capture by reference. Recent formats, print settings and
 * clipboard contents outlive the single dialog or wrapper object, so the order of the steps that
 * change and read them matters.
 */
#include "GuiFixture.h"

#include "app/core/FileFormats.h"
#include "app/wx/Clipboard.h"
#include "app/wx/CommonDialogs.h"
#include "app/wx/PropertiesWnd.h"
#include "app/wx/WxText.h"
#include "foundation/settings/GlobalSettings.h"
#include "inspector/explorer/ExplorerEntry.h"
#include "inspector/explorer/SettingsEntries.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/propgrid/propgrid.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <vector>

namespace {

using CommonDialogsGui = GuiTest;

TEST_F(CommonDialogsGui, PressedButtonRunsItsCommandBeforeTheDialogCloses)
{
    constexpr int kCommand = 2410; // a frame command without an action of its own
    bool ranWhileOpen = false;
    int runs = 0;
    auto handler = [&](wxCommandEvent&) {
        ++runs;
        // IsModal holds only while the modal loop has not been ended, so this tells a command sent
        // from the open dialog from one sent after it closed.
        auto* dialog = dynamic_cast<wxDialog*>(wxWindow::FindWindowById(1510));
        ranWhileOpen = dialog && dialog->IsModal();
    };
    Frame().Bind(wxEVT_MENU, handler, kCommand);
    const SMessageButton buttons[] = {{u"Keep", 0}, {u"Run it", kCommand}, {u"Third", 0}};
    // The press happens inside the modal loop.
    wxTheApp->CallAfter([] {
        auto* button = dynamic_cast<wxButton*>(wxWindow::FindWindowById(6763));
        ASSERT_NE(button, nullptr);
        wxCommandEvent press(wxEVT_BUTTON, button->GetId());
        press.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(press);
    });
    ShowMessageWithButtons(&Frame(), u"Continue?", buttons);
    // Unbind finds the handler by the address of the same lambda object, hence the named variable;
    // left bound, it would refer to locals that are gone.
    Frame().Unbind(wxEVT_MENU, handler, kCommand);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(ranWhileOpen);
}

TEST_F(CommonDialogsGui, MessageDialogShowsOnlyTheButtonsItIsGiven)
{
    const SMessageButton one[] = {{u"OK", 0}};
    // The dialog is never shown here: IsShown reports a control's own flag, whatever the state of
    // its parent.
    CDlgMessage single(&Frame(), u"One button", one);
    EXPECT_TRUE(single.Button(0)->IsShown());
    EXPECT_FALSE(single.Button(1)->IsShown());
    EXPECT_FALSE(single.Button(2)->IsShown());
    EXPECT_EQ(single.Button(0)->GetLabel(), "OK");

    const SMessageButton three[] = {{u"A", 0}, {u"B", 0}, {u"C", 0}};
    CDlgMessage dialog(&Frame(), u"Three buttons", three);
    const wxSize client = dialog.GetClientSize();
    const wxRect second = dialog.Button(1)->GetRect();
    const wxRect third = dialog.Button(2)->GetRect();
    // GetRight and GetBottom name the last pixel inside the rectangle, hence the extra 1: in a
    // client 300 wide, a button at 215 of width 80 ends at 294 and leaves 300 - 294 - 1 = 5.
    EXPECT_EQ(client.x - second.GetRight() - 1, client.y - second.GetBottom() - 1); // right margin = bottom margin
    // Both halves are rounded down separately: client 300 and width 75 give 150 - 37 = 113, where
    // (300 - 75) / 2 would give 112.
    EXPECT_EQ(third.x, client.x / 2 - third.width / 2);
    EXPECT_EQ(dialog.GetTitle().BeforeFirst(' '), "Tolmir");
}

TEST_F(CommonDialogsGui, SettingsDialogLaysOutItsControls)
{
    CDlgSettings dialog(&Frame());
    dialog.SetClientSize(800, 600);
    // The expected numbers follow from 800 x 600 with gaps of 5: the button starts at 600 - 5 - 23
    // = 572, the tree ends 5 above it (5 + 562 = 567), and the pane takes 800 - 210 - 5 = 585.
    dialog.ApplyLayout();
    EXPECT_EQ(dialog.Tree()->GetRect(), wxRect(5, 5, 200, 562));
    EXPECT_EQ(dialog.FindWindow(6980)->GetRect(), wxRect(210, 5, 585, 562));
    EXPECT_EQ(dialog.FindWindow(wxID_CANCEL)->GetRect(), wxRect(715, 572, 80, 23));
    EXPECT_EQ(dialog.GetMinSize(), wxSize(400, 300));
}

// View > Settings... as a user meets it: the explorer's global settings pages in the tree, the
// first one shown at once; an edit typed into the grid is stored and saved as in the explorer;
// Cancel takes it back (in memory and in the settings file), OK keeps it.
TEST_F(CommonDialogsGui, SettingsDialogShowsTheGlobalPagesAndCancelTakesTheEditsBack)
{
    std::vector<wxString> expected;
    {
        // The expected texts come from the explorer's own entries, so a renamed page does not
        // break the test; only the first root and its direct children count.
        const auto roots = MakeSettingsRoots();
        ASSERT_FALSE(roots.empty());
        expected.push_back(ToWx(roots.front()->GetText()));
        for (const auto& child : roots.front()->GetChildren())
            expected.push_back(ToWx(child->GetText()));
    }
    ASSERT_EQ(expected.size(), 6u);
    const std::int32_t topBefore = GetPrintSettings().top;

    // Types `value` into the print page's top margin, then presses `button`; inside the modal loop.
    const auto editThenPress = [&](int button, const char* value, std::vector<wxString>& shown, int& firstRows,
                                   int& typedTop) {
        // This runs while SendCommand below is still inside the dialog, so the references to the
        // caller's variables are valid.
        wxTheApp->CallAfter([&, button, value] {
            auto* dialog = dynamic_cast<CDlgSettings*>(wxWindow::FindWindowById(1527));
            ASSERT_NE(dialog, nullptr);
            // The button is pressed however the steps end, so that the modal loop returns.
            const auto steps = [&] {
                wxTreeCtrl* tree = dialog->Tree();
                wxTreeItemIdValue cookie;
                const wxTreeItemId group = tree->GetFirstChild(tree->GetRootItem(), cookie);
                ASSERT_TRUE(group.IsOk());
                shown.push_back(tree->GetItemText(group));
                wxTreeItemId print;
                for (wxTreeItemId item = tree->GetFirstChild(group, cookie); item.IsOk();
                     item = tree->GetNextChild(group, cookie)) {
                    shown.push_back(tree->GetItemText(item));
                    // The group is entry 1 and the first page entry 2, so a size of 3 marks the
                    // second page; with fewer pages `print` stays invalid and the check below
                    // stops the steps.
                    if (shown.size() == 3)
                        print = item; // the explorer's second page: the print margins
                }
                // Read before another page is selected, so it counts the rows the dialog filled in
                // by itself.
                firstRows = dialog->Pane().GetGrid().GetPropertyCount();
                ASSERT_TRUE(print.IsOk());
                tree->SelectItem(print);
                Pump();
                auto* top = dialog->Pane().GetGrid().FindItemByData(326);
                ASSERT_NE(top, nullptr);
                // The pane's grid holds the item, the wx grid a property that mirrors it; only the
                // latter can be selected and typed into.
                wxPGProperty* property = dialog->Pane().FindMirror(top);
                ASSERT_NE(property, nullptr);
                wxPropertyGrid* pg = dialog->Grid();
                // Selecting the property creates its editor control; without a selection
                // GetEditorControl returns null.
                pg->SelectProperty(property, true);
                Pump();
                auto* editor = dynamic_cast<wxTextCtrl*>(pg->GetEditorControl());
                ASSERT_NE(editor, nullptr);
                editor->SetValue(value);
                // SetValue changes only the text in the control; the commit passes it on to the
                // property as a finished edit would.
                pg->CommitChangesFromEditor();
                Pump();
                // Taken before the button is pressed, so an edit stored at once can be told from
                // one stored by OK.
                typedTop = GetPrintSettings().top;
            };
            steps();
            auto* press = dynamic_cast<wxButton*>(dialog->FindWindow(button));
            ASSERT_NE(press, nullptr);
            wxCommandEvent click(wxEVT_BUTTON, button);
            click.SetEventObject(press);
            press->GetEventHandler()->ProcessEvent(click);
        });
        SendCommand(ID_SETTINGS);
    };

    std::vector<wxString> shown;
    // -1 equals neither typed value, so steps that end early cannot pass for a stored edit.
    int firstRows = 0, typedTop = -1;
    editThenPress(wxID_CANCEL, "17", shown, firstRows, typedTop);
    EXPECT_EQ(shown, expected) << "the explorer's global settings, in its order and words";
    EXPECT_GT(firstRows, 0) << "the first page fills the grid when the dialog opens";
    EXPECT_EQ(typedTop, 17) << "an edit is stored at once, as in the explorer";
    EXPECT_EQ(GetPrintSettings().top, topBefore) << "Cancel takes it back";
    // Start values replace the settings in memory first, so the comparison tests what
    // LoadPrintSettings brings back and not what was left there.
    SetPrintSettings(SPrintSettings{});
    LoadPrintSettings();
    EXPECT_EQ(GetPrintSettings().top, topBefore) << "and saves the settings as they were";

    // The lambda appends to `shown` and finds the print page by its size: with the six old entries
    // the count would begin at 7 and never be 3.
    shown.clear();
    editThenPress(wxID_OK, "12", shown, firstRows, typedTop);
    EXPECT_EQ(typedTop, 12);
    EXPECT_EQ(GetPrintSettings().top, 12) << "OK keeps the edit";
    SetPrintSettings(SPrintSettings{});
    LoadPrintSettings();
    EXPECT_EQ(GetPrintSettings().top, 12);
    EXPECT_EQ(wxWindow::FindWindowById(1527), nullptr) << "the dialog is gone with its page";
}

TEST_F(CommonDialogsGui, AcceptedFileChoiceCompletesTheNameAndRemembersTheFormat)
{
    CFileDialogExt dialog(false, 0, "EDX|*.edx|IGES|*.igs");
    // A copy, since AcceptChoice reorders the list and the old first code is needed afterwards.
    const std::array<std::int32_t, 10> before = RecentFormats().Codes();
    // The filter index counts from 0, so 1 is the IGES pair and the bare name gets .igs.
    EXPECT_EQ(dialog.AcceptChoice("/tmp/part", 1), "/tmp/part.igs");
    EXPECT_EQ(RecentFormats().Codes()[0], 2);
    RecentFormats().Use(before[0]); // back as it was for later tests
    // The next dialog starts with that name.
    CFileDialogExt next(true, 0, "EDX|*.edx");
    // The remembered name keeps its .igs although this dialog offers only *.edx.
    EXPECT_EQ(next.Dialog().GetFilename(), "part.igs");
}

TEST_F(CommonDialogsGui, GeometryBlockOnTheClipboardAndBack)
{
    CWxClipboard clipboard;
    ASSERT_TRUE(clipboard.DataToClipboard({1, 2, 0x0102030405060708ull}, 7));
    {
        // The locker closes the clipboard at the end of this block, which leaves it free for
        // ReadPrivateData.
        wxClipboardLocker locker;
        ASSERT_TRUE(!!locker);
        wxCustomDataObject raw{wxDataFormat(sarvo::kPrivateClipboardFormat)};
        ASSERT_TRUE(wxTheClipboard->GetData(raw));
        // One kind byte and three ids of 8 bytes: 1 + 3 * 8 = 25. The third id starts at 1 + 2 * 8
        // = 17, and 8 there shows that its lowest byte comes first.
        ASSERT_EQ(raw.GetSize(), 25u);
        EXPECT_EQ(static_cast<const std::uint8_t*>(raw.GetData())[0], 7);
        EXPECT_EQ(static_cast<const std::uint8_t*>(raw.GetData())[17], 8);
    }
    const auto read = clipboard.ReadPrivateData();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind, 7);
    EXPECT_EQ(read->ids, (std::vector<std::uint64_t>{1, 2, 0x0102030405060708ull}));

    // A block of the same format that another copy of the program placed: not ours.
    {
        wxClipboardLocker locker;
        auto* foreign = new wxCustomDataObject(wxDataFormat(sarvo::kPrivateClipboardFormat));
        // Well formed on purpose, kind 7 and the single id 1 in 1 + 8 bytes, so a refusal cannot
        // be due to its layout.
        const std::uint8_t bytes[9] = {7, 1, 0, 0, 0, 0, 0, 0, 0};
        foreign->SetData(sizeof bytes, bytes);
        // The clipboard takes ownership of the object, so it is not deleted here.
        wxTheClipboard->SetData(foreign);
    }
    EXPECT_FALSE(clipboard.ReadPrivateData());
}

TEST_F(CommonDialogsGui, ImageWithNegativePitchArrivesUpright)
{
    // 3 x 2 pixels, 24 bits, blue-green-red; the bottom row comes first in memory.
    const std::uint8_t memory[2][12] = {
        {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0},   // bottom row: red
        {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0},   // top row: blue, green, red
    };
    sarvo::SClipboardImage image;
    image.width = 3;
    image.height = 2;
    image.bitsPerPixel = 24;
    // A row is 3 * 3 = 9 bytes padded to 12. `bits` points at the top row, memory[1], and adding
    // -12 reaches the row below it, memory[0]; starting at memory[0] would step out of the array.
    image.pitch = -12;
    image.bits = memory[1];
    CWxClipboard clipboard;
    ASSERT_NO_THROW(clipboard.ImageToClipboard(&Frame(), image));

    wxClipboardLocker locker;
    ASSERT_TRUE(!!locker);
    wxBitmapDataObject data;
    ASSERT_TRUE(wxTheClipboard->GetData(data));
    const wxImage back = data.GetBitmap().ConvertToImage();
    ASSERT_EQ(back.GetSize(), wxSize(3, 2));
    // Bytes 255, 0, 0 are blue only when read blue first, and they lie in the second row of
    // memory, so this pixel checks both channel and row order.
    EXPECT_EQ(wxColour(back.GetRed(0, 0), back.GetGreen(0, 0), back.GetBlue(0, 0)), *wxBLUE);
    EXPECT_EQ(wxColour(back.GetRed(1, 0), back.GetGreen(1, 0), back.GetBlue(1, 0)), wxColour(0, 255, 0));
    EXPECT_EQ(wxColour(back.GetRed(0, 1), back.GetGreen(0, 1), back.GetBlue(0, 1)), *wxRED);
}

} // namespace
