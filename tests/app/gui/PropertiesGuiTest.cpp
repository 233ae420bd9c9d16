// The properties pane in the real frame, with a page of our own: typed values and clicks reach
// the page with their rows, and the page's toolbar comes and goes with the page.
#include "GuiFixture.h"
#include "app/wx/PropertiesWnd.h"

#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <atomic>
#include <limits>

namespace {

class CGuiPage : public CSelectedObject {
public:
    CGuiPage(std::vector<std::uint64_t>& edits, std::atomic<std::int64_t>& stamp, std::uint32_t toolbar)
        : m_edits(edits), m_stamp(stamp), m_toolbar(toolbar)
    {
    }
    void GetName(CString& caption) override { caption = CString(u"Test page"); }
    std::uint32_t OnPropertyChanged(CPropertyItem* row) override
    {
        m_edits.push_back(row->GetData());
        return 128;
    }
    void FillPropertyGrid() override
    {
        CPropertyItem* group = m_pGrid->AddProperty(CPropertyGrid::AddGroup(30047, nullptr));
        CPropertyGrid::AddNumberWithUnit(31245, 0, 2.5, 31339, 7, group, 0, 100, 0);
        CPropertyGrid::AddCheckbox(31246, 0, 0, 0, 20, group);
        group->AddSubItem(
            std::make_unique<CVertexProperty>(CString(u"Point"), SPropertyVertex{0.1, 1.0 / 3.0, -2}, CString(), 41));
    }
    std::uint32_t GetToolbarID() override { return m_toolbar; }
    std::int64_t OnCommand(std::uint32_t id) override
    {
        m_commands.push_back(id);
        return 0;
    }
    std::atomic<std::int64_t>* GetDocumentChangeStamp() override { return &m_stamp; }
    std::vector<std::uint32_t> m_commands;

private:
    std::vector<std::uint64_t>& m_edits;
    std::atomic<std::int64_t>& m_stamp;
    std::uint32_t m_toolbar;
};

// A group whose three number rows (ids 300 to 302) wait for their first read.
class CWaitingPage : public CSelectedObject {
public:
    explicit CWaitingPage(int& made) : m_made(made) {}
    void GetName(CString& caption) override { caption = CString(u"Waiting rows"); }
    std::uint32_t OnPropertyChanged(CPropertyItem*) override { return 0; }
    void FillPropertyGrid() override
    {
        CPropertyItem* group = m_pGrid->AddProperty(CPropertyGrid::AddGroup(30047, nullptr));
        group->SetSubItemBuilder([this](CPropertyItem& g) {
            ++m_made;
            for (int i = 0; i < 3; ++i)
                CPropertyGrid::AddNumberWithUnit(31245, 0, i + 1.0, 31339, 300 + static_cast<std::uint64_t>(i), &g, 0, 100, 0);
        });
    }

private:
    int& m_made;
};

class PropertiesGui : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        pane = dynamic_cast<CPropertiesWnd*>(Frame().GetPropertiesWnd());
        ASSERT_NE(pane, nullptr);
        Frame().ShowPane(pane, true);
        Frame().Raise();
        Pump();
    }
    void TearDown() override
    {
        Frame().SetSelectedObject(nullptr);
        GuiTest::TearDown();
    }
    void ShowPage(std::uint32_t toolbar)
    {
        Frame().SetSelectedObject(std::make_unique<CGuiPage>(edits, stamp, toolbar));
        Pump();
    }
    // The screen point of a row at `x` pixels into its value column (negative: into its name).
    wxPoint ScreenPoint(std::uint64_t data, int x)
    {
        wxPropertyGrid* pg = pane->GetGridCtrl()->GetGrid();
        wxPGProperty* property = pane->FindMirror(pane->GetGrid().FindItemByData(data));
        const wxRect value = pane->ValueRect(property);
        const wxPoint at(x >= 0 ? value.x + x : 4, value.y + value.height / 2);
        return pg->ClientToScreen(pg->CalcScrolledPosition(at));
    }

    // The user opens the property with the keyboard (the right arrow on the selected row).
    void Open(wxPGProperty* property)
    {
        wxPropertyGrid* pg = pane->GetGridCtrl()->GetGrid();
        pg->SetFocus();
        pg->SelectProperty(property, true);
        Pump();
        wxUIActionSimulator sim;
        sim.Char(WXK_RIGHT);
        PumpUntil([property] { return property->IsExpanded(); });
        Pump();
    }
    // The model rows under the group's mirror, in order; null for a property of no row.
    std::vector<const CPropertyItem*> MirroredRows(wxPGProperty* group)
    {
        std::vector<const CPropertyItem*> rows;
        for (unsigned i = 0; i < group->GetChildCount(); ++i)
            rows.push_back(static_cast<const CPropertyItem*>(group->Item(i)->GetClientData()));
        return rows;
    }

    CPropertiesWnd* pane = nullptr;
    std::vector<std::uint64_t> edits;
    std::atomic<std::int64_t> stamp{0};
};

TEST_F(PropertiesGui, TypedValueReachesThePageWithItsRowAndTheFrameGetsTheHint)
{
    ShowPage(0);
    EXPECT_EQ(Frame().Manager().GetPane(pane).caption, "Test page");
    EXPECT_TRUE(pane->GetGridCtrl()->HasFlag(wxPG_DESCRIPTION));
    auto* number = dynamic_cast<CNumberWithUnitProp*>(pane->GetGrid().FindItemByData(7));
    ASSERT_NE(number, nullptr);
    wxPGProperty* property = pane->FindMirror(number);
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->GetValueAsString(), "2.5 mm");

    wxPropertyGrid* pg = pane->GetGridCtrl()->GetGrid();
    pg->SelectProperty(property, true);
    Pump();
    auto* editor = dynamic_cast<wxTextCtrl*>(pg->GetEditorControl());
    ASSERT_NE(editor, nullptr);
    editor->SetFocus();
    editor->SelectAll();
    Pump();
    wxUIActionSimulator sim;
    sim.Text("7.5");
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(PumpUntil([this] { return !edits.empty(); })) << editor->GetValue();
    EXPECT_EQ(edits, std::vector<std::uint64_t>{7});
    EXPECT_EQ(number->GetNumber(), 7.5);
    EXPECT_GT(stamp.load(), 0); // the frame recorded the change for the page's document
    EXPECT_EQ(property->GetValueAsString(), "7.5 mm");

    // An entry above the limit leaves the value as it was and reaches no page.
    edits.clear();
    pg->SelectProperty(property, true);
    Pump();
    editor = dynamic_cast<wxTextCtrl*>(pg->GetEditorControl());
    ASSERT_NE(editor, nullptr);
    editor->SetValue("1e999");
    pg->CommitChangesFromEditor();
    Pump();
    EXPECT_TRUE(edits.empty());
    EXPECT_EQ(number->GetNumber(), 7.5);
}

TEST_F(PropertiesGui, OpenEditReachesTheOldPageWhenAnotherPageIsShown)
{
    ShowPage(0);
    auto* number = dynamic_cast<CNumberWithUnitProp*>(pane->GetGrid().FindItemByData(7));
    ASSERT_NE(number, nullptr);
    wxPropertyGrid* pg = pane->GetGridCtrl()->GetGrid();
    pg->SelectProperty(pane->FindMirror(number), true);
    Pump();
    auto* editor = dynamic_cast<wxTextCtrl*>(pg->GetEditorControl());
    ASSERT_NE(editor, nullptr);
    editor->SetValue("9");
    CSelectedObject* old = Frame().GetSelectedObject();
    Frame().SetSelectedObject(std::make_unique<CGuiPage>(edits, stamp, 0));
    EXPECT_NE(Frame().GetSelectedObject(), old);
    EXPECT_EQ(edits, std::vector<std::uint64_t>{7}); // before the switch went on, not after
    Pump();
    EXPECT_EQ(edits, std::vector<std::uint64_t>{7});
}

TEST_F(PropertiesGui, CheckBoxClickTicksAndNotifiesButANameClickDoesNot)
{
    ShowPage(0);
    auto* check = dynamic_cast<CCheckboxProperty*>(pane->GetGrid().FindItemByData(20));
    ASSERT_NE(check, nullptr);
    wxUIActionSimulator sim;
    sim.MouseMove(ScreenPoint(20, -1));
    Pump();
    sim.MouseClick();
    Pump(200);
    EXPECT_TRUE(edits.empty());
    EXPECT_EQ(check->GetState(), 0);

    sim.MouseMove(ScreenPoint(20, 6));
    Pump();
    EXPECT_EQ(pane->GetGrid().GetHotRow(), check);
    sim.MouseClick();
    ASSERT_TRUE(PumpUntil([this] { return !edits.empty(); }));
    EXPECT_EQ(edits, std::vector<std::uint64_t>{20});
    EXPECT_EQ(check->GetState(), 1);
}

TEST_F(PropertiesGui, PageToolbarShowsItsButtonsAndHidesForAPageWithout)
{
    ShowPage(470);
    wxToolBar* bar = pane->GetToolBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsShown());
    EXPECT_EQ(bar->GetToolsCount(), 10u);
    EXPECT_NE(bar->FindById(20055), nullptr);
    // A toolbar button's command goes to the page.
    wxCommandEvent click(wxEVT_TOOL, 20055);
    click.SetEventObject(bar);
    bar->ProcessWindowEvent(click);
    EXPECT_EQ(static_cast<CGuiPage*>(Frame().GetSelectedObject())->m_commands, std::vector<std::uint32_t>{20055});

    ShowPage(0);
    EXPECT_FALSE(pane->GetToolBar()->IsShown());
    // Clearing the pane keeps what it showed last.
    ShowPage(471);
    EXPECT_EQ(pane->GetToolBar()->GetToolsCount(), 3u);
    Frame().SetSelectedObject(nullptr);
    Pump();
    EXPECT_TRUE(pane->GetToolBar()->IsShown());
    EXPECT_EQ(pane->GetToolbarID(), 471u);
    EXPECT_EQ(pane->GetGridCtrl()->GetGrid()->GetRoot()->GetChildCount(), 0u);
}

TEST_F(PropertiesGui, VertexPopupShowsExactCoordinatesAndGoesWithItsRow)
{
    ShowPage(0);
    auto* vertex = dynamic_cast<CVertexProperty*>(pane->GetGrid().FindItemByData(41));
    ASSERT_NE(vertex, nullptr);
    wxUIActionSimulator sim;
    sim.MouseMove(ScreenPoint(41, 10));
    Pump();
    sim.MouseClick();
    ASSERT_TRUE(PumpUntil([this] { return pane->GetVertexPopup() != nullptr; }));
    CVertexPopup* popup = pane->GetVertexPopup();
    // Untouched coordinates go back exactly as they were when one of them is edited.
    EXPECT_EQ(popup->Edit(1)->GetValue(), "0.33333333333333331");
    popup->Edit(2)->SetValue("4.5");
    Pump();
    EXPECT_EQ(vertex->GetVertex(), (SPropertyVertex{0.1, 1.0 / 3.0, 4.5}));
    EXPECT_EQ(edits, std::vector<std::uint64_t>{41});

    // The page goes while the popup is open: the popup closes and nothing points at the row.
    ShowPage(0);
    EXPECT_EQ(pane->GetVertexPopup(), nullptr);
    Pump(200);
}

TEST_F(PropertiesGui, WaitingRowsAreMadeWhenTheirGroupIsOpenedOrRead)
{
    int made = 0;
    Frame().SetSelectedObject(std::make_unique<CWaitingPage>(made));
    Pump();
    CPropertyItem* group = pane->GetGrid().GetProperty(0);
    ASSERT_NE(group, nullptr);
    wxPGProperty* mirror = pane->FindMirror(group);
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(mirror->IsExpanded());
    EXPECT_EQ(MirroredRows(mirror), std::vector<const CPropertyItem*>{nullptr}) << "one stand-in, so it can be opened";

    Open(mirror);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(mirror->IsExpanded());
    ASSERT_EQ(group->GetMadeSubItemsCount(), 3);
    EXPECT_EQ(MirroredRows(mirror), (std::vector<const CPropertyItem*>{group->GetSubItem(0), group->GetSubItem(1),
                                                                      group->GetSubItem(2)}));
    EXPECT_EQ(pane->FindMirror(group->GetSubItem(1))->GetValueAsString(), "2 mm");
    Open(mirror); // opened again: nothing more is made
    EXPECT_EQ(made, 1);

    // A read of the model makes the rows too, and the mirror shows them in place of the stand-in.
    Frame().SetSelectedObject(std::make_unique<CWaitingPage>(made));
    Pump();
    group = pane->GetGrid().GetProperty(0);
    mirror = pane->FindMirror(group);
    ASSERT_NE(pane->GetGrid().FindItemByData(302), nullptr);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(MirroredRows(mirror), (std::vector<const CPropertyItem*>{group->GetSubItem(0), group->GetSubItem(1),
                                                                      group->GetSubItem(2)}));

    // Rows that go while they wait are never made.
    Frame().SetSelectedObject(std::make_unique<CWaitingPage>(made));
    ShowPage(0);
    EXPECT_EQ(made, 2);
}

} // namespace
