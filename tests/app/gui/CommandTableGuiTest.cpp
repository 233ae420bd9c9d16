// Every command the frame offers (menus, toolbars, their drop-down menus and the document
// view's context menus) has a handler in the frame's table; in stated project states the
// commands are available when they should be, and the commands that had no way in, or no
// handler, do what they are for when chosen from their menu.

#include "GuiFixture.h"

#include "app/core/MainFrameMenus.h"
#include "document/Change.h"

#include "app/core/MainFrameMenus.h"
#include "app/wx/DocumentTabs.h"
#include "app/wx/WindowsDialog.h"
#include "app/wx/WxText.h"
#include "document/MassDistCommands.h"
#include "document/TolmirDoc.h"
#include "foundation/events/CCADEvent.h"
#include "geometry/core/GroupArray.h"
#include "massdist/MasListItem.h"
#include "massdist/Massenverteilung.h"
#include "rolling/CPOwner.h"
#include "rolling/Kaliberplan.h"
#include "view/wx/DocumentView.h"
#include "view/wx/ViewOutputCommands.h"

#include <wx/aui/auibar.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/filedlg.h>
#include <wx/prntbase.h>
#include <wx/testing.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// Where a command is offered, for the failure message.
using Offers = std::map<std::int32_t, std::string>;

void CollectMenu(const wxMenu& menu, const std::string& where, Offers& offers)
{
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator())
            continue;
        if (item->IsSubMenu()) {
            CollectMenu(*item->GetSubMenu(), where + " > " + std::string(item->GetItemLabelText().utf8_str()), offers);
            continue;
        }
        offers.emplace(CommandFromToolkitId(item->GetId()), where + " > " + std::string(item->GetItemLabelText().utf8_str()));
    }
}

Offers CollectFrameOffers(CMainFrame& frame)
{
    Offers offers;
    wxMenuBar* bar = frame.GetMenuBar();
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        CollectMenu(*bar->GetMenu(i), std::string(bar->GetMenuLabelText(i).utf8_str()), offers);
    for (const SToolbarDesc& desc : MainFrameToolbars()) {
        wxAuiToolBar* toolbar = frame.Toolbar(desc.windowId);
        for (size_t i = 0; i < toolbar->GetToolCount(); ++i) {
            const wxAuiToolBarItem* tool = toolbar->FindToolByIndex(static_cast<int>(i));
            if (tool->GetKind() != wxITEM_SEPARATOR)
                offers.emplace(CommandFromToolkitId(tool->GetId()), "toolbar " + std::to_string(desc.windowId));
        }
    }
    for (const SDropDownDesc& drop : MainFrameDropDowns())
        for (std::int32_t item : drop.items)
            offers.emplace(item, "drop-down of " + std::to_string(drop.button));
    return offers;
}

bool WithoutAction(std::int32_t command)
{
    const auto ids = CommandsWithoutAction();
    return std::find(ids.begin(), ids.end(), command) != ids.end();
}

// The title of the modal dialog the command opens (empty when none opens); the dialog is
// answered with Cancel instead of being shown.
class CRecordTitle final : public wxModalExpectation {
public:
    explicit CRecordTitle(wxString& title) : m_title(title) {}
    int Invoke(wxDialog* dialog) const override
    {
        const auto* file = dynamic_cast<wxFileDialog*>(dialog);
        m_title = file ? file->GetMessage() : dialog->GetTitle();
        return wxID_CANCEL;
    }

protected:
    wxString GetDefaultDescription() const override { return "a modal dialog"; }

private:
    wxString& m_title;
};

wxString TitleOfDialogOpenedBy(const std::function<void()>& command)
{
    wxString title;
    const CRecordTitle expect(title);
    wxTestingModalHook hook;
    hook.AddExpectation(expect);
    command();
    return title;
}

class CommandTableGui : public GuiTest {
protected:
    CTolmirDoc& NewProject()
    {
        SendCommand(ID_FILE_NEW);
        Pump();
        CTolmirDoc* doc = Frame().GetActiveDocument();
        EXPECT_NE(doc, nullptr);
        return *doc;
    }
    CDocumentViewWindow& Window(CTolmirDoc& doc) { return *Frame().Documents()->GetViewWindow(doc); }
    // A CAD scene of two objects, the second hidden, shown in the CAD view.
    void ShowCadScene(CTolmirDoc& doc)
    {
        auto group = std::make_unique<CGroupArray>(CString("part"));
        group->Add(std::make_unique<CGeo>());
        group->Add(std::make_unique<CGeo>());
        group->GetAt(1)->SetVisible(0);
        doc.SetGeometryFromObject(std::move(group));
        Pump();
        SendCommand(31518);
        Pump();
    }
    // Whether the menu bar shows the command's item enabled (its update runs first).
    static bool MenuEnabled(std::int32_t command)
    {
        wxMenuBar* bar = Frame().GetMenuBar();
        bar->UpdateMenus();
        const wxMenuItem* item = bar->FindItem(ToolkitCommandId(command));
        return item && item->IsEnabled();
    }
    void TearDown() override
    {
        for (CTolmirDoc* doc : Frame().GetAllDocuments())
            doc->SetModifiedFlag(false); // closes without asking
        GuiTest::TearDown();
    }
};

} // namespace

TEST_F(CommandTableGui, EveryCommandOfMenusToolbarsAndContextMenusHasAHandler)
{
    Offers offers = CollectFrameOffers(Frame());
    // The document view's context menus in the kinds that have one; the CAD geometry menu's
    // only item is the document's "Visible".
    CTolmirDoc& doc = NewProject();
    CDocumentViewWindow& window = Window(doc);
    CTolmirView& view = window.View();
    const SPoint2 centre{50, 50};
    const std::pair<std::int32_t, bool> kinds[] = {{20350, true}, {20351, false}, {20351, true}, {20352, false}};
    for (const auto& [kind, twoD] : kinds) {
        SendCommand(kind);
        if (view.Is2DMode() != twoD)
            SendCommand(20450);
        Pump();
        const std::optional<SContextMenu> menu = view.OnRButtonUp(centre);
        ASSERT_TRUE(menu.has_value()) << kind << (twoD ? " in 2D" : " in 3D");
        for (const SContextMenu::SItem& item : menu->items)
            if (item.id != 0)
                offers.emplace(std::int32_t(item.id), "context menu " + std::to_string(menu->resource));
    }
    offers.emplace(19011, "context menu 19010");

    // The output, settings and view commands are among them.
    for (std::int32_t id : {31435, 31437, 57606, 57607, 57608, 57609, 3410, 31521, 31506, 31515, 31513, 31518, 20556})
        EXPECT_EQ(offers.count(id), 1u) << id << " is offered nowhere";
    for (const auto& [id, where] : offers) {
        if (WithoutAction(id))
            continue;
        EXPECT_TRUE(Frame().Commands().Has(id)) << id << " (" << where << ") has no handler";
    }
    // What is kept without action stays disabled.
    for (std::int32_t id : CommandsWithoutAction())
        EXPECT_FALSE(Frame().Commands().IsEnabled(id)) << id;
}

TEST_F(CommandTableGui, MenuCommandsAreAvailableInTheStatesTheyBelongTo)
{
    enum EState { none, plan, cad };
    struct SRow {
        std::int32_t id;
        bool enabled[3]; // no project, a new project in its plan view, a CAD scene in the CAD view
    };
    const SRow rows[] = {
        {ID_FILE_NEW, {true, true, true}},         {ID_FILE_OPEN, {true, true, true}},
        {ID_FILE_SAVE, {false, true, true}},       {57604, {false, true, true}},
        {57602, {false, true, true}},              {31447, {false, true, true}},
        {31435, {false, true, true}},              {31437, {false, true, true}},
        {57607, {false, true, true}},              {57608, {false, true, true}},
        {57609, {false, true, true}},              {ID_APP_EXIT, {true, true, true}},
        {ID_EDIT_UNDO, {false, false, false}},     {20350, {false, true, true}},
        {20355, {false, true, true}},              {31518, {false, true, true}},
        {20450, {false, true, false}},             {20503, {false, true, true}},
        {20504, {false, false, true}},             {20505, {false, false, true}},
        {31513, {false, false, true}},             {31515, {false, true, true}},
        {ID_VIEW_CAPTION_BAR, {true, true, true}}, {ID_SETTINGS, {true, true, true}},
        {20550, {false, true, true}},              {20551, {false, true, true}},
        {20554, {false, true, true}},              {20555, {false, true, true}},
        {20556, {false, false, false}},            {ID_WINDOWS_DIALOG, {true, true, true}},
        {2921, {true, true, true}},                {ID_RESET_WORKSPACE, {true, true, true}},
        {ID_APP_ABOUT, {true, true, true}},
    };
    auto check = [&](EState state, const char* name) {
        for (const SRow& row : rows) {
            EXPECT_EQ(Frame().Commands().IsEnabled(row.id), row.enabled[state]) << row.id << " " << name;
            EXPECT_EQ(MenuEnabled(row.id), row.enabled[state]) << row.id << " in the menu, " << name;
        }
    };
    check(none, "no project");
    CTolmirDoc& doc = NewProject();
    Pump(300);
    check(plan, "plan view");
    ShowCadScene(doc);
    check(cad, "CAD view");
}

TEST_F(CommandTableGui, ViewMenuShowsRollerProductsSelectsHiddenAndShowsAll)
{
    CTolmirDoc& doc = NewProject();
    CTolmirView& view = Window(doc).View();
    ShowCadScene(doc); // through "View Roller Products"
    EXPECT_EQ(view.GetKind(), 1);
    CGroupArray* scene = dynamic_cast<CGroupArray*>(doc.GetGeometry());
    ASSERT_NE(scene, nullptr);
    scene->GetAt(0)->SetSelected(true);
    SendCommand(31513);
    EXPECT_FALSE(scene->GetAt(0)->IsSelected());
    EXPECT_TRUE(scene->GetAt(1)->IsSelected()) << "the hidden object is selected";

    wxMenuItem* showAll = Frame().GetMenuBar()->FindItem(31515);
    ASSERT_NE(showAll, nullptr);
    Frame().GetMenuBar()->UpdateMenus();
    EXPECT_FALSE(showAll->IsChecked());
    SendCommand(31515);
    Frame().GetMenuBar()->UpdateMenus();
    EXPECT_TRUE(showAll->IsChecked());
    EXPECT_TRUE(view.GetCommandState(31515).checked);
    SendCommand(31515);
    EXPECT_FALSE(view.GetCommandState(31515).checked);
}

TEST_F(CommandTableGui, MassDistributionMenuDeletesAllUserCurves)
{
    CTolmirDoc& doc = NewProject();
    // The rebuild writes the plan's own curves first; the finished product's curve stays.
    ASSERT_TRUE(PumpUntil([&doc] {
        CCPOwnerLock lock(&doc);
        return lock.GetPlan()->GetDirty() == 0;
    }, 60000));
    const auto count = [&doc] {
        CCPOwnerLock lock(&doc);
        const CMasListArray& curves = doc.GetMassenverteilung()->Curves();
        std::int64_t n = 0;
        for (std::int64_t i = 0; i < curves.GetSize(); ++i)
            n += curves[i].GetProperties().nType == MDTYPE_FINISHED ? 0 : 1;
        return n;
    };
    const std::int64_t plan = count();
    SendCommand(mdcmd::ID_NEW_CURVE);
    SendCommand(mdcmd::ID_NEW_CURVE);
    ASSERT_EQ(count(), plan + 2);
    EXPECT_TRUE(MenuEnabled(20556));
    int asked = 0;
    Frame().Documents()->askOkCancel = [&asked](const CString&) { return ++asked == 2; }; // Cancel, then OK
    SendCommand(20556);
    EXPECT_EQ(count(), plan + 2) << "cancelled";
    SendCommand(20556);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(MenuEnabled(20556));
    Frame().Documents()->askOkCancel = nullptr;
}

TEST_F(CommandTableGui, OutputCommandsRunFromTheirMenus)
{
    NewProject();
    Pump(300);
    // Copy Image (Edit menu): an image of the configured size on the clipboard.
    if (wxTheClipboard->Open()) {
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
    SendCommand(31435);
    {
        wxClipboardLocker locker;
        ASSERT_TRUE(!!locker);
        wxBitmapDataObject image;
        ASSERT_TRUE(wxTheClipboard->GetData(image));
        EXPECT_EQ(image.GetBitmap().GetSize(), wxSize(1920, 1080));
    }
    // Export Image (File menu): its save dialog.
    EXPECT_EQ(TitleOfDialogOpenedBy([] { SendCommand(31437); }), "Export Image");
    // Print Preview (File menu): the preview window.
    SendCommand(57609);
    Pump(200);
    wxPreviewFrame* preview = nullptr;
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* p = dynamic_cast<wxPreviewFrame*>(top))
            preview = p;
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->IsShown());
    preview->Close(true);
    Pump(100);
}

TEST_F(CommandTableGui, SettingsAndWindowsDialogsOpenFromTheirMenus)
{
    EXPECT_EQ(TitleOfDialogOpenedBy([] { SendCommand(ID_SETTINGS); }), "Settings");
    EXPECT_EQ(TitleOfDialogOpenedBy([] { SendCommand(ID_WINDOWS_DIALOG); }), "Windows");
    // The caption bar stays available and changes nothing.
    EXPECT_TRUE(MenuEnabled(ID_VIEW_CAPTION_BAR));
}

TEST_F(CommandTableGui, WindowsDialogActivatesSavesAndClosesTheChosenProjects)
{
    CTolmirDoc& first = NewProject();
    CTolmirDoc& second = NewProject();
    ASSERT_EQ(Frame().GetActiveDocument(), &second);
    CDlgWindows dialog(&Frame(), *Frame().Documents());
    wxListBox* list = dialog.List();
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(list->GetString(0), ToWx(first.GetTitle()));
    wxArrayInt selected;
    ASSERT_EQ(list->GetSelections(selected), 1);
    EXPECT_EQ(selected[0], 1) << "the active project is chosen";

    list->DeselectAll();
    list->SetSelection(0);
    std::vector<bool> askedSave;
    Frame().Documents()->chooseFile = [&askedSave](bool save, const wxString&) {
        askedSave.push_back(save);
        return wxString(); // cancelled
    };
    dialog.SaveSelected();
    EXPECT_EQ(askedSave, std::vector<bool>{true}) << "an untitled project asks for its name";
    Frame().Documents()->chooseFile = nullptr;

    first.SetModifiedFlag(false);
    list->DeselectAll();
    list->SetSelection(0);
    dialog.CloseSelected();
    ASSERT_EQ(Frame().GetAllDocuments().size(), 1u);
    EXPECT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(Frame().GetAllDocuments().front(), &second);

    CTolmirDoc& third = NewProject();
    ASSERT_EQ(Frame().GetActiveDocument(), &third);
    CDlgWindows again(&Frame(), *Frame().Documents());
    again.List()->DeselectAll();
    again.List()->SetSelection(0);
    EXPECT_TRUE(again.Activate());
    EXPECT_EQ(Frame().GetActiveDocument(), &second);
}

#include "app/wx/PropertiesWnd.h"
#include "inspector/SelectedMassDissCurve.h"
#include "inspector/SelectedSpineLine.h"

#include <wx/toolbar.h>

namespace {

// The state the page's toolbar shows for a button, after the toolbar's own update.
bool PageButtonEnabled(std::int32_t command)
{
    auto* pane = dynamic_cast<CPropertiesWnd*>(wxGetApp().MainFrame()->Pane(ID_PROPERTIES_PANE));
    wxToolBar* bar = pane ? pane->GetToolBar() : nullptr;
    if (!bar || !bar->FindById(command))
        return false;
    bar->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    return bar->GetToolEnabled(command);
}

} // namespace

TEST_F(CommandTableGui, PageToolbarsOfTheCurveAndTheSpineLineOfferTheirCommands)
{
    CTolmirDoc& doc = NewProject();
    Frame().SetSelectedObject(std::make_unique<CSelectedSpineLine>(), &doc);
    Pump();
    EXPECT_TRUE(PageButtonEnabled(CSelectedSpineLine::CMD_IMPORT)) << "20305";
    EXPECT_TRUE(PageButtonEnabled(CSelectedSpineLine::CMD_APPEND)) << "20301";

    SendCommand(mdcmd::ID_NEW_CURVE);
    std::int32_t id = 0;
    {
        // The new curve is the last one, beside the curves the plan writes for itself.
        CCPOwnerLock lock(&doc);
        const CMasListArray& curves = doc.GetMassenverteilung()->Curves();
        id = curves[curves.GetSize() - 1].GetId();
    }
    Frame().SetSelectedObject(std::make_unique<CSelectedMassDissCurve>(id), &doc);
    Pump();
    for (std::int32_t command : {20652, 20653, 20654, 20655, 20656})
        EXPECT_TRUE(PageButtonEnabled(command)) << command;
    // The frame's curve commands follow the page's curve.
    EXPECT_TRUE(Frame().Commands().IsEnabled(20657));
    EXPECT_TRUE(MenuEnabled(20556));
}

// The view kinds of the View menu are check items that show the kind on screen, the roller
// products (shown in the kind of the CAD import) among them; the Undo item names its record,
// cut short before the shortcut column.
TEST_F(CommandTableGui, ViewKindItemsAreCheckedByTheKindShownAndUndoTextsAreCut)
{
    wxMenuBar* bar = Frame().GetMenuBar();
    const auto item = [bar](std::int32_t command) {
        bar->UpdateMenus();
        return bar->FindItem(ToolkitCommandId(command));
    };
    CTolmirDoc& doc = NewProject();
    ASSERT_NE(item(31518), nullptr);
    EXPECT_TRUE(item(31518)->IsCheckable());
    EXPECT_FALSE(item(31518)->IsChecked()) << "the plan is shown";
    EXPECT_TRUE(item(20350)->IsChecked());
    ShowCadScene(doc); // through 31518
    EXPECT_TRUE(item(31518)->IsChecked());
    EXPECT_TRUE(item(20355)->IsChecked());
    EXPECT_FALSE(item(20350)->IsChecked());

    // An edit whose record has a long name.
    struct CNamedChange final : CChange {
        using CChange::CChange;
        void Apply() override {}
    };
    doc.RecordChange(std::make_unique<CNamedChange>(CString(std::string(80, 'x').c_str())));
    Pump();
    const wxString text = item(ID_EDIT_UNDO)->GetItemLabelText();
    EXPECT_LE(text.length(), kMaxUndoMenuChars) << text;
    EXPECT_TRUE(text.EndsWith(wxString::FromUTF8("\u2026"))) << text;
    EXPECT_EQ(item(ID_EDIT_UNDO)->GetItemLabel().AfterLast('\t'), "Ctrl+Z");
}
