// The pass-plan editor pane, the undo history and the curve-shift popups in the real frame.

#include "GuiFixture.h"
#include "ShownMenu.h"
#include "WindowCapture.h"

#include "inspector/CadUI.h"
#include "inspector/SelectedRP.h"
#include "rolling/UpdateThread.h"

#include "app/core/PlanEditor.h"
#include "app/core/PlanEditorPaint.h"
#include "gfx2d/Graphics.h"
#include "gfx2d/Surfaces.h"
#include "app/wx/PlanEditorWnd.h"
#include "app/wx/Popups.h"
#include "document/TolmirDoc.h"
#include "foundation/events/CCADEvent.h"
#include "foundation/settings/GlobalSettings.h"
#include "inspector/SelectedObject.h"
#include "massdist/Massenverteilung.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"

#include "testsupport/TechnologyPlan.h"
#include "testsupport/view/QuietDoc.h"
#include "tests/document/DensityEdit.h"

#include <wx/aui/auibar.h>
#include <wx/scrolbar.h>
#include <wx/slider.h>
#include <wx/uiaction.h>

using namespace planedit;

namespace {

// Stands in for the rolling-position page: remembers the cell it was opened on.
class CStandInPositionPage final : public CSelectedObject {
public:
    CStandInPositionPage(CTolmirDoc* doc, std::pair<int, int> cell) : m_doc(doc), m_cell(cell) {}
    CTolmirDoc* GetDocument() const override { return m_doc; }
    std::pair<int, int> Cell() const { return m_cell; }

private:
    CTolmirDoc* m_doc;
    std::pair<int, int> m_cell;
};

// The frame interface as the editor and the popups see it: one active project, no pane.
class COneProjectUI : public CCadUI {
public:
    CTolmirDoc* doc = nullptr;
    CPropertiesPane* GetPropertiesWnd() override { return nullptr; }
    CTolmirDoc* GetActiveDocument() override { return doc; }

protected:
    void UpdateAllDocumentViews(std::int32_t) override {}
};

class PlanEditorGui : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        m_token = CEventHandlerToken(CEventManager::AddHandler<CRPSelectionEvent>([this](CRPSelectionEvent* e) {
            m_selections.emplace_back(e->m_nPass, e->m_nPosition);
        }));
    }
    void TearDown() override
    {
        m_token.Reset();
        CCPEditControl::SetPositionPageFactory({});
        m_ui.SetSelectedObject(nullptr);
        if (m_frame)
            m_frame->Destroy();
        m_frame = nullptr;
        Pump(20);
        if (m_ui.doc)
            m_doc.OnCloseDocument();
        m_ui.doc = nullptr;
        GuiTest::TearDown();
    }
    CCPEditWnd& Pane() { return *m_pane; }
    // Three passes of five positions in a pane of 300 x 500 unless told otherwise.
    CTolmirDoc& NewProject(std::unique_ptr<CKaliberplan> plan = testsupport::RoundOvalRoundPlan(),
                           wxSize pane = wxSize(300, 500))
    {
        EXPECT_TRUE(m_doc.OnNewDocument());
        {
            plan->TakeSnapshot();
            CCPOwnerLock lock(&m_doc);
            lock.GetPlan()->RestoreSnapshot(plan->GetSnapshot());
        }
        m_ui.doc = &m_doc;
        m_frame = new wxFrame(nullptr, wxID_ANY, "editor", wxDefaultPosition, pane + wxSize(20, 60));
        m_pane = new CCPEditWnd(m_frame, ID_EDITOR_PANE, m_ui);
        m_frame->Show();
        m_pane->SetSize(pane);
        Pump();
        return m_doc;
    }
    std::pair<int, int> Selection(CTolmirDoc& doc)
    {
        CCPOwnerLock lock(&doc);
        return lock.GetPlan()->GetSelectedPosition();
    }

    CQuietDoc m_doc;
    COneProjectUI m_ui;
    wxFrame* m_frame = nullptr;
    CCPEditWnd* m_pane = nullptr;
    CEventHandlerToken m_token;
    std::vector<std::pair<int, int>> m_selections;
};

// The client point in the middle of a cell's icon, from the layout the paint uses.
wxPoint IconCentre(const SGridLayout& g, SCell cell)
{
    const SPixelRect r = CellRect(g, cell);
    return {r.x + g.W / 2, r.y + g.W / 2};
}

} // namespace

TEST_F(PlanEditorGui, ThePaneReplacesThePlaceholderAndItsMenuButtonsComeWithTheUITask)
{
    auto* pane = dynamic_cast<CCPEditWnd*>(Frame().Pane(ID_EDITOR_PANE));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(PumpUntil([pane] { return pane->MenusInstalled(); }));
    wxAuiToolBar* bar = pane->ToolBar();
    for (const std::int32_t button : {kCmdTechnologyMenu, kCmdCopyMenu, kCmdOrientationMenu}) {
        SCOPED_TRACE(button);
        wxAuiToolBarItem* tool = bar->FindTool(ToolkitCommandId(button));
        ASSERT_NE(tool, nullptr);
        EXPECT_TRUE(tool->HasDropDown());
    }
    EXPECT_EQ(CCPEditWnd::MenuItems(kCmdTechnologyMenu).size(), 19u);
    EXPECT_EQ(CCPEditWnd::MenuItems(kCmdCopyMenu).size(), 5u);
    EXPECT_EQ(pane->Slider()->GetMin(), 20);
    EXPECT_EQ(pane->Slider()->GetValue(), 100);
    EXPECT_EQ(pane->GridControl()->GetId(), kGridWindowId);
}

TEST_F(PlanEditorGui, MouseKeysWheelAndDoubleClickOnTheActiveProject)
{
    CTolmirDoc& doc = NewProject();
    CCPEditControl& grid = *Pane().GridControl();
    const SGridLayout& g = grid.Grid();
    SPlanCounts counts;
    {
        CCPOwnerLock lock(&doc);
        counts = CountPlan(lock.GetPlan());
    }
    ASSERT_GT(counts.positions, 2);
    ASSERT_EQ(g.knownPasses, counts.passes);
    ASSERT_GT(g.W, 1);

    // A click in the cell of pass 1, position 2 selects it.
    grid.SelectAt(IconCentre(g, {1, 2}));
    EXPECT_EQ(Selection(doc), std::make_pair(1, 2));
    // A click below the last position selects nothing and says so.
    const SPixelRect last = CellRect(g, {0, counts.positions - 1});
    grid.SelectAt(wxPoint(last.x + 2, last.y + last.height + 2));
    EXPECT_EQ(Selection(doc), std::make_pair(1, 2)) << "the plan's selection stays";
    Pump();
    ASSERT_EQ(m_selections.size(), 2u);
    EXPECT_EQ(m_selections[1], std::make_pair(-1, -1));

    // Arrows on key up, standing: down walks the positions.
    wxKeyEvent down(wxEVT_KEY_UP);
    down.m_keyCode = WXK_DOWN;
    Pane().GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(Selection(doc), std::make_pair(1, 3));

    // The wheel scrolls 10 pixels a message whatever its delta, never past the end.
    Pane().ScrollTo(0);
    Pane().OnWheel(-240);
    EXPECT_EQ(g.S, std::min(10, std::max(Pane().ScrollRange() - Pane().ScrollPage(), 0)));
    Pane().OnWheel(120);
    EXPECT_EQ(g.S, 0);
    Pane().ScrollTo(1 << 20);
    EXPECT_EQ(g.S, std::max(Pane().ScrollRange() - Pane().ScrollPage(), 0));

    // Double click: the rolling-position page of the project, through the factory.
    CCPEditControl::SetPositionPageFactory([](CTolmirDoc& d) -> std::unique_ptr<CSelectedObject> {
        CCPOwnerLock lock(&d);
        return std::make_unique<CStandInPositionPage>(&d, lock.GetPlan()->GetSelectedPosition());
    });
    grid.OpenPositionPage();
    auto* page = dynamic_cast<CStandInPositionPage*>(m_ui.GetSelectedObject());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetDocument(), &doc);
    EXPECT_EQ(page->Cell(), std::make_pair(1, 3));

    // Without the stand-in: the rolling-position page of the project.
    CCPEditControl::SetPositionPageFactory({});
    grid.OpenPositionPage();
    auto* rp = dynamic_cast<CSelectedRP*>(m_ui.GetSelectedObject());
    ASSERT_NE(rp, nullptr);
    EXPECT_EQ(rp->GetDocument(), &doc);
}

TEST_F(PlanEditorGui, CommandsOfTheToolbarTypeOrientationAndCopy)
{
    CTolmirDoc& doc = NewProject();
    CCPEditControl& grid = *Pane().GridControl();
    bool checked = false;
    Pane().RunCommand(kTypeHeightCorrection);
    EXPECT_EQ(grid.GetTechnologyType(), kTypeHeightCorrection);
    EXPECT_TRUE(Pane().CommandState(kTypeHeightCorrection, checked) && checked);
    EXPECT_TRUE(Pane().CommandState(kCmdCopyAllPasses, checked));
    Pane().RunCommand(kTypeReduction);
    EXPECT_FALSE(Pane().CommandState(kCmdCopyAllPasses, checked)) << "the reduction is not copied";

    // Lying down: the passes are rows.
    const int standingW = grid.Grid().W;
    Pane().RunCommand(kCmdHorizontal);
    EXPECT_EQ(GetGlobalSettings().editor_orientation, 1);
    EXPECT_EQ(grid.Grid().orientation, 1);
    EXPECT_TRUE(Pane().CommandState(kCmdHorizontal, checked) && checked);
    EXPECT_NE(grid.Grid().W, standingW);
    Pane().RunCommand(kCmdVertical);
    EXPECT_EQ(grid.Grid().orientation, 0);

    // A shape change from the context menu's command, with one undo record.
    grid.SelectAt(IconCentre(grid.Grid(), {1, 2}));
    ASSERT_EQ(Selection(doc), std::make_pair(1, 2));
    std::uint32_t before = 0;
    {
        CCPOwnerLock lock(&doc);
        before = lock.GetPlan()->GetPosition(1, 2)->GetQuerschnitt()->GetShape();
    }
    const std::int32_t command = before == SECTION_RECTANGLE ? 20801 : 20806;
    wxCommandEvent menu(wxEVT_MENU, ToolkitCommandId(command));
    grid.GetEventHandler()->ProcessEvent(menu);
    EXPECT_EQ(doc.GetUndoList().size(), 1u);
}

TEST_F(PlanEditorGui, HistoryRestoresTheInitialProjectAndTheRedoRowAndNotTheCurrentRow)
{
    CTolmirDoc& doc = NewProject();
    for (double density : {7000.0, 7100.0, 7200.0, 7300.0})
        testsupport::EditDensity(doc, density);
    ASSERT_TRUE(doc.Undo()); // three undo records, one redo record
    auto* history = new CDlgUndoHistory(m_frame, m_ui);
    CColorListCtrl& list = *history->List();
    ASSERT_EQ(list.GetItemCount(), 5);
    EXPECT_EQ(list.GetItemText(0), "Initial project  +++++++++");
    EXPECT_EQ(list.GetRowTextColor(0), 0u);
    EXPECT_EQ(list.GetRowTextColor(3), 0x0000FFu) << "the current state is red";
    EXPECT_EQ(list.GetRowTextColor(4), 0xFF0000u) << "the undone edit is blue";

    list.SetItemState(3, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_FALSE(history->CanRestore()) << "the red row is the current state";
    history->Restore();
    EXPECT_EQ(doc.GetUndoList().size(), 3u);

    list.SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    history->Restore();
    EXPECT_TRUE(doc.GetUndoList().empty());
    EXPECT_EQ(doc.GetRedoList().size(), 4u);
    EXPECT_EQ(list.GetItemCount(), 5);

    list.SetItemState(4, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    history->Restore();
    EXPECT_EQ(doc.GetUndoList().size(), 4u) << "the last redo row redoes all";
    history->OnCancelPopup();
    Pump();
}

TEST_F(PlanEditorGui, MassShiftJogsThePreviewAndAFocusLossUndoesAnUnappliedShift)
{
    CTolmirDoc& doc = NewProject();
    CMassenverteilung& md = *doc.GetMassenverteilung();
    {
        CCPOwnerLock lock(&doc);
        md.Curves().m_items.emplace_back(&md);
        SMDCurveProps props = md.Curves()[0].GetProperties();
        props.bSelected = 1;
        md.Curves()[0].SetProperties(props);
    }
    auto curve = [&] {
        CCPOwnerLock lock(&doc);
        return md.Curves()[0].GetProperties();
    };

    auto* shift = new CDlgMassShift(m_frame, m_ui);
    shift->Slider()->SetValue(50);
    shift->OnSliderScroll(wxEVT_SCROLL_THUMBTRACK);
    EXPECT_EQ(shift->Field()->GetValue(), "5");
    EXPECT_EQ(shift->GetShift(), 0.0) << "dragging only previews";
    EXPECT_EQ(curve().dShift, 5.0);
    shift->OnSliderScroll(wxEVT_SCROLL_THUMBRELEASE);
    EXPECT_EQ(shift->GetShift(), 5.0);
    EXPECT_EQ(shift->Slider()->GetValue(), 0) << "back to the centre";

    // A spin step from a typed 1.26: 1.3 rounded, plus 0.1.
    shift->Field()->ChangeValue("1.26");
    shift->Field()->MarkDirty();
    shift->OnSpinDelta(1);
    EXPECT_NEAR(shift->GetShift(), 1.4, 1e-12);

    // Apply keeps the shift in the offset.
    const double start = curve().dStart;
    shift->OnApply();
    EXPECT_NEAR(curve().dStart, start + 1.4, 1e-12);
    EXPECT_EQ(curve().dShift, 0.0);

    // A shift left unapplied is undone when the popup loses the focus.
    shift->OnFieldValue(3000);
    EXPECT_EQ(curve().dShift, 3.0);
    wxActivateEvent away(wxEVT_ACTIVATE, false);
    shift->GetEventHandler()->ProcessEvent(away);
    EXPECT_TRUE(shift->IsClosing());
    EXPECT_EQ(curve().dShift, 0.0);
    EXPECT_NEAR(curve().dStart, start + 1.4, 1e-12);
    Pump();
}

TEST_F(PlanEditorGui, FloatEditSendsItsValueOnEnterAndRefusesMaxAboveItsRange)
{
    auto* dialog = new wxDialog(&Frame(), wxID_ANY, "field");
    auto* field = new CFloatEdit(dialog, 77);
    long sent = 0;
    dialog->Bind(EVT_FLOAT_EDIT_VALUE, [&](wxCommandEvent& e) { sent = e.GetExtraLong(); }, 77);
    field->SetDecimals(2);
    field->SetValue(2.25);
    EXPECT_EQ(field->GetValue(), "2.25");
    wxKeyEvent enter(wxEVT_KEY_DOWN);
    enter.m_keyCode = WXK_RETURN;
    field->GetEventHandler()->ProcessEvent(enter);
    Pump();
    EXPECT_EQ(sent, 2250);

    std::vector<wxString> boxes;
    CFloatEdit::SetErrorHook([&](const wxString&, const wxString& text) { boxes.push_back(text); });
    field->ChangeValue("max");
    field->MarkDirty();
    EXPECT_TRUE(field->ParseValue(true));
    EXPECT_EQ(field->GetNumber(), floatfield::kMaximum);
    field->SetRange(true, -1000.0, 1000.0);
    field->ChangeValue("max");
    field->MarkDirty();
    EXPECT_FALSE(field->ParseValue(true));
    EXPECT_EQ(field->GetLastError(), floatfield::kAboveMaximum);
    EXPECT_EQ(boxes.size(), 1u);
    CFloatEdit::SetErrorHook({});
    dialog->Destroy();
    Pump();
}

// The pointer resting on a cell is told which pass and cross-section it is and its shape (the
// oval's grey is its type colour, not a disabled cell), and the value the cell may shorten.
TEST_F(PlanEditorGui, ThePointerOnACellIsToldItsPassCrossSectionAndShape)
{
    NewProject();
    m_frame->Raise();
    Pump();
    CCPEditControl& grid = *Pane().GridControl();
    const SGridLayout& g = grid.Grid();
    const auto moveTo = [&grid](wxPoint at) {
        const wxPoint screen = grid.ClientToScreen(at);
        wxUIActionSimulator sim;
        sim.MouseMove(screen);
        PumpUntil([screen] { return wxGetMousePosition() == screen; });
        Pump(100);
    };
    moveTo(IconCentre(g, {1, 2})); // pass 1, cross-section 3
    EXPECT_EQ(grid.GetToolTipText(), "Pass 1, Cross-section 3: Oval");
    moveTo(IconCentre(g, {2, 0})); // pass 2, cross-section 1
    EXPECT_EQ(grid.GetToolTipText(), "Pass 2, Cross-section 1: Circle");
    // Another technology type: its value in full on a second line.
    grid.SetTechnologyType(kTypeReduction);
    moveTo(IconCentre(g, {1, 2}));
    EXPECT_TRUE(grid.GetToolTipText().StartsWith("Pass 1, Cross-section 3: Oval\nReduction: ")) << grid.GetToolTipText();
    EXPECT_TRUE(grid.GetToolTipText().EndsWith(" %")) << grid.GetToolTipText();
}

namespace {

// Pixels darker than mid-grey in a rectangle of a captured image (text strokes).
int DarkPixels(const wxImage& image, const SPixelRect& r)
{
    int dark = 0;
    for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, image.GetHeight()); ++y)
        for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, image.GetWidth()); ++x)
            dark += image.GetBlue(x, y) < 0x80;
    return dark;
}

} // namespace

// Five passes: the captions name the columns and rows as painted, the pointer finds the cell of
// pass 2 under "Cross-section 3" and its right click opens that cell's shape menu, and the last
// pass stays in reach however narrow the pane, its captions shortened rather than cut.
TEST_F(PlanEditorGui, FivePassesCaptionedColumnsAndRowsLeadThePointerToTheShapeMenu)
{
    CTolmirDoc& doc = NewProject(testsupport::AlternatingPassPlan(5), wxSize(600, 520)); // pass 2 oval
    m_frame->Raise();
    Pump(100);
    CCPEditControl& grid = *Pane().GridControl();
    const SGridLayout& g = grid.Grid();
    ASSERT_GT(g.captionLeft, 0);
    ASSERT_TRUE(Pane().ScrollBar()->IsShown()) << "twenty rows scroll";

    // The caption texts the paint draws.
    gfx2d::SurfacePtr probe = gfx2d::MakeImageSurface(1, 1);
    gfx2d::CGraphics painter(probe.get());
    std::vector<std::string> columns, rows;
    for (int c = 0; c <= 5; ++c)
        columns.push_back(FitCaption(painter, g, true, c));
    for (int r = 0; r < 4; ++r)
        rows.push_back(FitCaption(painter, g, false, r));
    EXPECT_EQ(columns, (std::vector<std::string>{"Pass 0", "Pass 1", "Pass 2", "Pass 3", "Pass 4", "Pass 5"}));
    EXPECT_EQ(rows, (std::vector<std::string>{"Cross-section 1", "Cross-section 2", "Cross-section 3", "Cross-section 4"}));

    // On the screen: text in every column caption and the first rows' captions, the band's grey
    // between them; scrolled down, the column captions stay.
    for (const int scroll : {0, 1 << 20}) {
        SCOPED_TRACE(testing::Message() << "scroll " << scroll);
        Pane().ScrollTo(scroll);
        Pump(100);
        const wxImage shot = CaptureClientArea(grid);
        for (int c = 0; c <= 5; ++c)
            EXPECT_GT(DarkPixels(shot, ColumnCaptionRect(g, c)), 10) << "column " << c;
        EXPECT_EQ(shot.GetBlue(g.captionLeft + 1, 1), 0xF0);
        for (int r = 0; r < 3 && scroll == 0; ++r)
            EXPECT_GT(DarkPixels(shot, RowCaptionRect(g, r)), 10) << "row " << r;
    }
    Pane().ScrollTo(0);
    Pump(50);

    // The pointer on the cell of column "Pass 2" and row "Cross-section 3": the oval's menu.
    const int column = static_cast<int>(std::find(columns.begin(), columns.end(), "Pass 2") - columns.begin());
    const int row = static_cast<int>(std::find(rows.begin(), rows.end(), "Cross-section 3") - rows.begin());
    const SShownMenu menu = ReadShownMenu(grid, [&] {
        const wxPoint screen = grid.ClientToScreen(IconCentre(g, {column, row}));
        wxUIActionSimulator sim;
        sim.MouseMove(screen);
        PumpUntil([screen] { return wxGetMousePosition() == screen; });
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
    });
    EXPECT_TRUE(menu.opened && menu.closedByEscape);
    EXPECT_EQ(menu.Checked(), (std::vector<std::int32_t>{20801})) << "the oval's shape is checked";
    EXPECT_EQ(Selection(doc), std::make_pair(2, 2));

    // A narrow pane: the last pass's cells lie inside the grid and its captions are shortened.
    m_pane->SetSize(180, 520);
    Pump(100);
    ASSERT_LT(grid.GetClientSize().x, 180);
    const SPixelRect last = CellRect(g, {5, 2});
    EXPECT_LE(last.x + last.width, grid.GetClientSize().x);
    grid.SelectAt(IconCentre(g, {5, 2}));
    EXPECT_EQ(Selection(doc), std::make_pair(5, 2));
    EXPECT_EQ(FitCaption(painter, g, true, 5), "5");
    EXPECT_EQ(FitCaption(painter, g, false, 2), "CS 3");
    const wxImage narrow = CaptureClientArea(grid);
    EXPECT_GT(DarkPixels(narrow, ColumnCaptionRect(g, 5)), 3) << "the last column's caption";
}
