// The pages of the pass plan in the real frame, as a new user meets them: the explorer's list
// entries open their pages and toolbars, grey toolbar buttons say why, computed rows follow an
// edit and the rebuild, the lists and pages follow a new plan and an undo, and a spin
// click on a refused value neither moves the page nor passes in silence.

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
#include "inspector/SelectedMassDissCurve.h"
#include "inspector/SelectedRP.h"
#include "inspector/SelectedRawMaterial.h"
#include "inspector/explorer/ExplorerEntry.h"
#include "foundation/TimeFormat.h"
#include "massdist/MasListItem.h"
#include "massdist/Massenverteilung.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"
#include "testsupport/TechnologyPlan.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <ctime>
#include <numbers>
#include <string>
#include <vector>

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
    double Number(std::uint64_t data) const
    {
        return std::get<double>(pane->GetGrid().FindItemByData(data)->GetValue());
    }
    CString Text(std::uint64_t data) const { return std::get<CString>(pane->GetGrid().FindItemByData(data)->GetValue()); }
    bool Rebuilt() const
    {
        CCPOwnerLock lock(doc);
        return lock.GetPlan()->GetDirty() == 0;
    }
    // The settle time of the rebuild thread, then its pass, then the redraw it hands over.
    void WaitForRebuild()
    {
        Pump(1200);
        ASSERT_TRUE(PumpUntil([this] { return Rebuilt(); }, 60000));
        Pump(200);
    }
    // What the user reads in the tree: the row's own text.
    wxString TreeText(const CProjectExplorerEntry& entry) const
    {
        return explorer->Tree()->GetItemText(wxTreeItemId(entry.GetTreeItem()));
    }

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

    // The rebuild thread's pass builds the products of the new stock: the lengths follow it.
    WaitForRebuild();
    double total = 0.0;
    {
        CCPOwnerLock lock(doc);
        const CWalzprodukt* first = lock.GetPlan()->GetProduct(0);
        ASSERT_NE(first, nullptr);
        total = first->TotalLength();
    }
    ASSERT_NE(pane->GetGrid().FindItemByData(CSelectedRawMaterial::ROW_LENGTH_COLD), nullptr);
    const double w = 1.0 + stock.thermal_expansion - stock.thermal_shrinkage;
    EXPECT_NEAR(Number(CSelectedRawMaterial::ROW_LENGTH_COLD), total / w, 1e-9);
    EXPECT_NEAR(Number(CSelectedRawMaterial::ROW_LENGTH_WARM), (1.0 + stock.thermal_expansion) * total / w, 1e-9);

}

// The page of the stock's curve (the plan writes it) stays open while the stock is edited: the
// rebuild thread's pass writes the curve anew, and the page's volume and date rows show the new
// curve.
TEST_F(PlanPagesGui, PlanCurvePageFollowsTheRebuild)
{
    constexpr std::int32_t kStockCurve = 6; // the curve of pass 0
    WaitForRebuild(); // the new project's first pass writes the plan's curves
    const auto stockCurve = [this] {
        CCPOwnerLock lock(doc);
        const CMasListArray& curves = doc->GetMassenverteilung()->Curves();
        for (std::int64_t i = 0; i < curves.GetSize(); ++i)
            if (curves[i].GetProperties().nType == kStockCurve)
                return const_cast<CMasListItem*>(&curves[i]);
        return static_cast<CMasListItem*>(nullptr);
    };
    std::int32_t id = 0;
    std::int64_t written = 0;
    {
        CCPOwnerLock lock(doc);
        CMasListItem* curve = stockCurve();
        ASSERT_NE(curve, nullptr);
        id = curve->GetId();
        written = curve->GetProperties().nTime;
    }
    Frame().SetSelectedObject(std::make_unique<CSelectedMassDissCurve>(id), doc);
    Pump();
    const double volumeBefore = Number(CSelectedMassDissCurve::ROW_VOLUME);
    // The curve's times count whole seconds: the rewrite must come in a later one.
    ASSERT_TRUE(PumpUntil([written] { return static_cast<std::int64_t>(std::time(nullptr)) > written; }, 3000));

    // The stock's diameter from 50 to 55 mm, as the raw-material page stores it while the
    // curve's page stays open beside the table.
    {
        CCPOwnerLock lock(doc);
        CAusgangsmaterial* stock = lock.GetPlan()->GetStock();
        SRMData d = stock->GetData();
        ASSERT_DOUBLE_EQ(d.size, 50.0);
        d.size = 55.0;
        ASSERT_EQ(stock->SetData(d), 1);
    }
    doc->Touch();
    WaitForRebuild();
    const auto* page = dynamic_cast<const CSelectedMassDissCurve*>(Frame().GetSelectedObject());
    ASSERT_NE(page, nullptr) << "the curve's page stays";
    ASSERT_EQ(page->GetCurveId(), id);
    double volume = 0.0;
    std::int64_t time = 0;
    {
        CCPOwnerLock lock(doc);
        CMasListItem* curve = doc->GetMassenverteilung()->Curves().FindById(id);
        ASSERT_NE(curve, nullptr) << "the rebuild keeps the curve and writes its points";
        curve->UpdateDerived(false);
        volume = curve->GetProperties().dVolume / 1000.0;
        time = curve->GetProperties().nTime;
    }
    ASSERT_GT(time, written) << "the rebuild wrote the curve";
    EXPECT_NEAR(volume, volumeBefore * 55.0 * 55.0 / (50.0 * 50.0), volumeBefore * 0.02) << "a thicker bar of the same length";
    EXPECT_NEAR(Number(CSelectedMassDissCurve::ROW_VOLUME), volume, 1e-9);
    EXPECT_EQ(Text(CSelectedMassDissCurve::ROW_DATE), FormatTime(time, LoadResString(30119)));
    // What the user reads in the grid.
    EXPECT_EQ(Mirror(CSelectedMassDissCurve::ROW_DATE)->GetValueAsString(), ToWx(FormatTime(time, LoadResString(30119))));
    EXPECT_TRUE(Mirror(CSelectedMassDissCurve::ROW_VOLUME)->GetValueAsString().StartsWith(
        ToWx(pane->GetGrid().FindItemByData(CSelectedMassDissCurve::ROW_VOLUME)->GetEditText()) + " "));
    doc->SetModifiedFlag(false);
}

// Plan > New calibration plan with one pass more, as Process control's pass count asks: the
// initial-contact list holds one item per new pass with its title, and the open page of a pass
// shows the products of the new plan.
TEST_F(PlanPagesGui, InitialContactListAndPageFollowANewPlan)
{
    Frame().Documents()->askOkCancel = [](const CString&) { return true; };
    explorer->Tree()->ExpandAll();
    Pump();
    CProjectExplorerEntry* contact = FindText(30915);
    ASSERT_NE(contact, nullptr);
    const auto passes = [this] {
        CCPOwnerLock lock(doc);
        return lock.GetPlan()->GetPassCount();
    };
    const int before = passes();
    ASSERT_GE(before, 1);
    ASSERT_EQ(contact->GetChildren().size(), static_cast<std::size_t>(before));
    ClickExplorerEntry(*explorer->Tree(), contact->GetChildren().back().get());
    auto* page = dynamic_cast<CSelectedInitialContactItem*>(Frame().GetSelectedObject());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetPass(), before);
    {
        CCPOwnerLock lock(doc);
        lock.GetPlan()->SetFixedPassCountFlag(1);
        lock.GetPlan()->SetFixedPassCount(before + 1);
    }
    SendCommand(31431); // New calibration plan
    Pump(300);
    const int after = passes();
    ASSERT_EQ(after, before + 1) << "the design takes the fixed pass count";

    ASSERT_EQ(contact->GetChildren().size(), static_cast<std::size_t>(after));
    for (int pass = 1; pass <= after; ++pass) {
        SCOPED_TRACE(pass);
        CString title;
        {
            CCPOwnerLock lock(doc);
            title = lock.GetPlan()->GetProduct(pass)->FormatTitle();
        }
        const CProjectExplorerEntry& item = *contact->GetChildren()[static_cast<std::size_t>(pass - 1)];
        EXPECT_EQ(item.GetText(), title);
        EXPECT_EQ(TreeText(item), ToWx(title));
    }
    CString workpiece, segment;
    {
        CCPOwnerLock lock(doc);
        workpiece = lock.GetPlan()->GetProduct(before - 1)->FormatName(false);
        segment = lock.GetPlan()->GetProduct(before)->FormatTitle();
    }
    EXPECT_EQ(Text(CSelectedInitialContactItem::ID_WORKPIECE), workpiece);
    EXPECT_EQ(Text(CSelectedInitialContactItem::ID_SEGMENT), segment);
    doc->SetModifiedFlag(false);
}

// Finished product > Append on the last position, then Edit > Undo (which clears the pane):
// the list holds the positions of the product again, each item naming its section, and opens the
// page of the last position with that position's values.
TEST_F(PlanPagesGui, FinishedProductListFollowsAnUndo)
{
    explorer->Tree()->ExpandAll();
    Pump();
    CProjectExplorerEntry* finished = FindText(30523);
    ASSERT_NE(finished, nullptr);
    ClickExplorerEntry(*explorer->Tree(), finished);
    auto* page = dynamic_cast<CSelectedFP*>(Frame().GetSelectedObject());
    ASSERT_NE(page, nullptr);
    const std::size_t count = finished->GetChildren().size();
    ASSERT_GE(count, 2u);
    ASSERT_EQ(page->GetPosition(), static_cast<int>(count) - 1);
    pane->OnPageCommand(CSelectedFP::CMD_APPEND);
    Pump(300);
    ASSERT_EQ(finished->GetChildren().size(), count + 1);

    SendCommand(ID_EDIT_UNDO);
    // The undo's rebuild done, as after a user's look at the list: its events reach the tree
    // before the click below.
    WaitForRebuild();
    SCSData cs{};
    {
        CCPOwnerLock lock(doc);
        const CWalzprodukt* last = lock.GetPlan()->GetLastProduct();
        ASSERT_EQ(static_cast<std::size_t>(last->GetSize()), count);
        cs = last->GetAt(static_cast<int>(count) - 1)->GetQuerschnitt()->GetCSdata();
        // Shown cold or warm as the plan's flag says.
        if (lock.GetPlan()->GetColdDimensions())
            CQuerschnitt::ScaleSection(cs, 1.0 / lock.GetPlan()->GetWarmFactor());
    }
    ASSERT_EQ(finished->GetChildren().size(), count) << "the list of the product after the undo";
    for (std::size_t i = 0; i < count; ++i) {
        const CProjectExplorerEntry& item = *finished->GetChildren()[i];
        EXPECT_NE(item.GetText().ToUtf8().find(std::to_string(i + 1)), std::string::npos) << item.GetText().ToUtf8();
        EXPECT_EQ(TreeText(item), ToWx(item.GetText()));
    }
    ClickExplorerEntry(*explorer->Tree(), finished);
    page = dynamic_cast<CSelectedFP*>(Frame().GetSelectedObject());
    ASSERT_NE(page, nullptr) << "the list opens the page of its last position";
    EXPECT_EQ(page->GetPosition(), static_cast<int>(count) - 1);
    EXPECT_EQ(std::get<std::int32_t>(pane->GetGrid().FindItemByData(CSelectedFP::ROW_POSITION)->GetValue()),
              static_cast<int>(count));
    EXPECT_NEAR(Number(CSelectedFP::ROW_AREA), cs.target_area, 1e-9);
    doc->SetModifiedFlag(false);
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
