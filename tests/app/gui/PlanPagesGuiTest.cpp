// The pages of the pass plan in the real frame, as a new user meets them: the explorer's list
// entries open their pages and toolbars, grey toolbar buttons say why, computed rows follow an
// edit, and a spin click on a refused value neither moves the page nor passes in silence.

#include "ExplorerClick.h"
#include "GuiFixture.h"

#include "app/wx/DocumentTabs.h"
#include "app/wx/ProjectExplorer.h"
#include "app/wx/PropertiesWnd.h"
#include "app/wx/WxText.h"
#include "document/TolmirDoc.h"
#include "inspector/PlanPageStrings.h"
#include "inspector/PropertyItem.h"
#include "inspector/SelectedFP.h"
#include "inspector/SelectedInitialContactItem.h"
#include "inspector/SelectedRP.h"
#include "inspector/SelectedRawMaterial.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/Kaliberplan.h"
#include "testsupport/TechnologyPlan.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <numbers>

namespace {

class PlanPagesGui : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        Frame().Documents()->askSave = [](const wxString&) { return int(wxNO); };
        explorer = dynamic_cast<CProjectExplorerWnd*>(Frame().Pane(ID_EXPLORER_PANE));
        ASSERT_NE(explorer, nullptr);
        pane = dynamic_cast<CPropertiesWnd*>(Frame().GetPropertiesWnd());
        ASSERT_NE(pane, nullptr);
        Frame().ShowPane(pane, true);
        Frame().Raise();
        SendCommand(ID_FILE_NEW);
        doc = Frame().GetActiveDocument();
        ASSERT_NE(doc, nullptr);
        Pump();
    }
    void TearDown() override
    {
        Frame().SetSelectedObject(nullptr);
        GuiTest::TearDown();
    }
    CProjectExplorerEntry* FindText(std::uint32_t id) const
    {
        for (CProjectExplorerEntry* entry : explorer->Explorer().GetAllEntries())
            if (entry->GetText() == LoadResString(id))
                return entry;
        return nullptr;
    }
    // Three passes of five positions, the given cell selected.
    void UseThreePassPlan(std::pair<int, int> selected)
    {
        std::unique_ptr<CKaliberplan> plan = testsupport::RoundOvalRoundPlan();
        plan->TakeSnapshot();
        CCPOwnerLock lock(doc);
        lock.GetPlan()->RestoreSnapshot(plan->GetSnapshot());
        lock.GetPlan()->SetSelectedPosition(selected.first, selected.second);
    }
    wxPropertyGrid& Grid() const { return *pane->GetGridCtrl()->GetGrid(); }
    wxPGProperty* Mirror(std::uint64_t data) const { return pane->FindMirror(pane->GetGrid().FindItemByData(data)); }
    // Where the row's value column lies on the screen.
    wxRect ScreenValueRect(std::uint64_t data) const
    {
        const wxRect value = pane->ValueRect(Mirror(data));
        return wxRect(Grid().ClientToScreen(Grid().CalcScrolledPosition(value.GetTopLeft())), value.GetSize());
    }
    // A click on the "+" half of the row's spin buttons, through the display server.
    void ClickSpinUp(std::uint64_t data)
    {
        const wxRect value = pane->ValueRect(Mirror(data));
        const SGridRect spin = CNumberWithUnitProp::SpinButtonsIn(
            SGridRect{value.x, value.y, value.x + value.width, value.y + value.height});
        const wxPoint at = Grid().ClientToScreen(
            Grid().CalcScrolledPosition(wxPoint(spin.left + spin.Width() * 3 / 4, (spin.top + spin.bottom) / 2)));
        wxUIActionSimulator sim;
        sim.MouseMove(at);
        ASSERT_TRUE(PumpUntil([at] { return wxGetMousePosition() == at; }));
        // A user's pointer rests a moment before the click; GTK widens an overlaid scrollbar
        // under a resting pointer.
        Pump(500);
        sim.MouseClick();
        Pump(300);
    }
    std::size_t UndoCount() const { return doc->GetUndoList().size(); }

    CProjectExplorerWnd* explorer = nullptr;
    CPropertiesWnd* pane = nullptr;
    CTolmirDoc* doc = nullptr;
};

} // namespace

TEST_F(PlanPagesGui, TheListEntriesOpenTheirPagesAndGreyButtonsSayWhy)
{
    explorer->Tree()->ExpandAll();
    Pump();
    // "Finished product": its page and toolbar, on the last position of the new plan.
    CProjectExplorerEntry* finished = FindText(30523);
    ASSERT_NE(finished, nullptr);
    ClickExplorerEntry(*explorer->Tree(), finished);
    auto* page = dynamic_cast<CSelectedFP*>(Frame().GetSelectedObject());
    ASSERT_NE(page, nullptr) << "a click on the list opens the finished-product page";
    int positions = 0;
    {
        CCPOwnerLock lock(doc);
        positions = lock.GetPlan()->GetLastProduct()->GetSize();
    }
    EXPECT_EQ(page->GetPosition(), positions - 1);
    EXPECT_EQ(pane->GetToolbarID(), 470u);
    wxToolBar* bar = pane->GetToolBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->IsShown());

    // On the first position Append, Copy and Split are grey and their tips say why.
    pane->OnPageCommand(CSelectedFP::CMD_FIRST);
    bar->UpdateWindowUI(wxUPDATE_UI_FROMIDLE);
    Pump();
    const wxString why = ToWx(LoadResString(IDS_OFF_START));
    for (const int command : {CSelectedFP::CMD_APPEND, CSelectedFP::CMD_COPY, CSelectedFP::CMD_SPLIT}) {
        SCOPED_TRACE(command);
        EXPECT_FALSE(bar->GetToolEnabled(command));
        EXPECT_TRUE(bar->GetToolShortHelp(command).Contains(why)) << bar->GetToolShortHelp(command);
    }
    EXPECT_TRUE(bar->GetToolShortHelp(CSelectedFP::CMD_FIRST).Contains(ToWx(LoadResString(IDS_OFF_FIRST))));
    // An enabled button keeps its plain tip.
    EXPECT_TRUE(bar->GetToolEnabled(CSelectedFP::CMD_NEXT));
    EXPECT_EQ(bar->GetToolShortHelp(CSelectedFP::CMD_NEXT), "Next");

    // "Initial contact": the page of the first pass with the toolbar that acts on all passes.
    CProjectExplorerEntry* contact = FindText(30915);
    ASSERT_NE(contact, nullptr);
    ClickExplorerEntry(*explorer->Tree(), contact);
    auto* contactPage = dynamic_cast<CSelectedInitialContactItem*>(Frame().GetSelectedObject());
    ASSERT_NE(contactPage, nullptr) << "a click on the list opens an initial-contact page";
    {
        CCPOwnerLock lock(doc);
        EXPECT_EQ(contactPage->GetPass(), lock.GetPlan()->GetSelectedPosition().first) << "the pass in view";
    }
    EXPECT_EQ(pane->GetToolbarID(), 474u);
}

TEST_F(PlanPagesGui, RawMaterialAreasFollowTheDiameterSpin)
{
    Frame().SetSelectedObject(std::make_unique<CSelectedRawMaterial>(), doc);
    Pump();
    const auto shown = [this](std::uint64_t data) { return Mirror(data)->GetValueAsString(); };
    const wxString coldBefore = shown(CSelectedRawMaterial::ROW_AREA_COLD);
    ClickSpinUp(CSelectedRawMaterial::ROW_SIZE);
    SRMData stock{};
    {
        CCPOwnerLock lock(doc);
        stock = lock.GetPlan()->GetStock()->GetData();
    }
    ASSERT_DOUBLE_EQ(stock.size, 50.1) << "the spin stepped the diameter";
    const double c = 1.0 + stock.thermal_expansion;
    const double warm = stock.size * c - 2.0 * stock.oxide_layer;
    const auto text = [this](std::uint64_t data) {
        return ToWx(pane->GetGrid().FindItemByData(data)->GetEditText());
    };
    EXPECT_NE(shown(CSelectedRawMaterial::ROW_AREA_COLD), coldBefore);
    EXPECT_NEAR(std::get<double>(pane->GetGrid().FindItemByData(CSelectedRawMaterial::ROW_AREA_COLD)->GetValue()),
                std::numbers::pi / 4 * 50.1 * 50.1, 1e-9);
    EXPECT_NEAR(std::get<double>(pane->GetGrid().FindItemByData(CSelectedRawMaterial::ROW_AREA_WARM)->GetValue()),
                std::numbers::pi / 4 * warm * warm, 1e-9);
    EXPECT_TRUE(shown(CSelectedRawMaterial::ROW_AREA_COLD).StartsWith(text(CSelectedRawMaterial::ROW_AREA_COLD) + " "));
    EXPECT_TRUE(shown(CSelectedRawMaterial::ROW_AREA_WARM).StartsWith(text(CSelectedRawMaterial::ROW_AREA_WARM) + " "));
    EXPECT_EQ(text(CSelectedRawMaterial::ROW_AREA_COLD), "1971.4");
}

TEST_F(PlanPagesGui, ASpinOnAScrolledPageStepsItsOwnRowAndARefusalSaysWhy)
{
    UseThreePassPlan({2, 2});
    Frame().SetSelectedObject(std::make_unique<CSelectedRP>(), doc);
    Pump();
    // The page scrolled down to the reduction row, as a user has it in a short pane.
    Grid().Scroll(0, 3);
    Grid().EnsureVisible(Mirror(CSelectedRP::ROW_REDUCTION));
    Pump();
    int top = 0;
    Grid().GetViewStart(nullptr, &top);
    ASSERT_GT(top, 0) << "the page must be scrolled for the click to tell rows apart";
    const wxRect before = ScreenValueRect(CSelectedRP::ROW_REDUCTION);
    const auto reduction = [this] {
        return std::get<double>(pane->GetGrid().FindItemByData(CSelectedRP::ROW_REDUCTION)->GetValue());
    };
    const double start = reduction();
    const double grooveDepth =
        std::get<double>(pane->GetGrid().FindItemByData(CSelectedRP::ROW_GROOVE_DEPTH)->GetValue());
    ClickSpinUp(CSelectedRP::ROW_REDUCTION);
    EXPECT_NEAR(reduction(), start + 0.1, 1e-9) << "the click stepped the row under the pointer";
    EXPECT_EQ(std::get<double>(pane->GetGrid().FindItemByData(CSelectedRP::ROW_GROOVE_DEPTH)->GetValue()), grooveDepth)
        << "and no other row";
    EXPECT_EQ(doc->GetUndoList().size(), 1u);
    EXPECT_EQ(ScreenValueRect(CSelectedRP::ROW_REDUCTION), before) << "the page moved under the pointer";

    // A typed reduction the plan cannot take: the row keeps its value and the description box
    // says why and what the pass takes.
    wxPGProperty* property = Mirror(CSelectedRP::ROW_REDUCTION);
    Grid().SelectProperty(property, true);
    Pump();
    auto* editor = dynamic_cast<wxTextCtrl*>(Grid().GetEditorControl());
    ASSERT_NE(editor, nullptr);
    editor->SetValue("59");
    Grid().CommitChangesFromEditor();
    ASSERT_TRUE(PumpUntil([this] { return !pane->GetLastRefusal().IsEmpty(); }));
    EXPECT_NEAR(reduction(), start + 0.1, 1e-9);
    EXPECT_EQ(doc->GetUndoList().size(), 1u);
    Pump();
    wxString description;
    for (wxWindow* child : pane->GetGridCtrl()->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            description += text->GetLabel() + " ";
    description.Replace("\n", " "); // the box wraps its text
    EXPECT_TRUE(description.Contains("59.00 %")) << description;
    EXPECT_TRUE(description.Contains("0.15 % to 40.00 %")) << description;
}
