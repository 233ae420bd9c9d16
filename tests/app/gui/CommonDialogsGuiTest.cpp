#include "GuiFixture.h"

#include "app/core/FileFormats.h"
#include "app/wx/Clipboard.h"
#include "app/wx/CommonDialogs.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/propgrid/propgrid.h>
#include <wx/treectrl.h>

namespace {

using CommonDialogsGui = GuiTest;

TEST_F(CommonDialogsGui, PressedButtonRunsItsCommandBeforeTheDialogCloses)
{
    constexpr int kCommand = 2410; // a frame command without an action of its own
    bool ranWhileOpen = false;
    int runs = 0;
    auto handler = [&](wxCommandEvent&) {
        ++runs;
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
    Frame().Unbind(wxEVT_MENU, handler, kCommand);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(ranWhileOpen);
}

TEST_F(CommonDialogsGui, MessageDialogShowsOnlyTheButtonsItIsGiven)
{
    const SMessageButton one[] = {{u"OK", 0}};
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
    EXPECT_EQ(client.x - second.GetRight() - 1, client.y - second.GetBottom() - 1); // right margin = bottom margin
    EXPECT_EQ(third.x, client.x / 2 - third.width / 2);
    EXPECT_EQ(dialog.GetTitle().BeforeFirst(' '), "Tolmir");
}

TEST_F(CommonDialogsGui, SettingsDialogLaysOutItsControls)
{
    CDlgSettings dialog(&Frame());
    dialog.SetClientSize(800, 600);
    dialog.ApplyLayout();
    EXPECT_EQ(dialog.Tree()->GetRect(), wxRect(5, 5, 200, 562));
    EXPECT_EQ(dialog.Grid()->GetRect(), wxRect(210, 5, 585, 562));
    EXPECT_EQ(dialog.FindWindow(wxID_CANCEL)->GetRect(), wxRect(715, 572, 80, 23));
    EXPECT_EQ(dialog.GetMinSize(), wxSize(400, 300));
}

TEST_F(CommonDialogsGui, AcceptedFileChoiceCompletesTheNameAndRemembersTheFormat)
{
    CFileDialogExt dialog(false, 0, "EDX|*.edx|IGES|*.igs");
    const std::array<std::int32_t, 10> before = RecentFormats().Codes();
    EXPECT_EQ(dialog.AcceptChoice("/tmp/part", 1), "/tmp/part.igs");
    EXPECT_EQ(RecentFormats().Codes()[0], 2);
    RecentFormats().Use(before[0]); // back as it was for later tests
    // The next dialog starts with that name.
    CFileDialogExt next(true, 0, "EDX|*.edx");
    EXPECT_EQ(next.Dialog().GetFilename(), "part.igs");
}

TEST_F(CommonDialogsGui, GeometryBlockOnTheClipboardAndBack)
{
    CWxClipboard clipboard;
    ASSERT_TRUE(clipboard.DataToClipboard({1, 2, 0x0102030405060708ull}, 7));
    {
        wxClipboardLocker locker;
        ASSERT_TRUE(!!locker);
        wxCustomDataObject raw{wxDataFormat(sarvo::kPrivateClipboardFormat)};
        ASSERT_TRUE(wxTheClipboard->GetData(raw));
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
        const std::uint8_t bytes[9] = {7, 1, 0, 0, 0, 0, 0, 0, 0};
        foreign->SetData(sizeof bytes, bytes);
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
    EXPECT_EQ(wxColour(back.GetRed(0, 0), back.GetGreen(0, 0), back.GetBlue(0, 0)), *wxBLUE);
    EXPECT_EQ(wxColour(back.GetRed(1, 0), back.GetGreen(1, 0), back.GetBlue(1, 0)), wxColour(0, 255, 0));
    EXPECT_EQ(wxColour(back.GetRed(0, 1), back.GetGreen(0, 1), back.GetBlue(0, 1)), *wxRED);
}

} // namespace
