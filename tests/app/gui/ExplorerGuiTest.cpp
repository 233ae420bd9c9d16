#include "ExplorerClick.h"
#include "GuiFixture.h"
#include "WindowCapture.h"

#include "app/core/ExplorerRowLayout.h"
#include "app/wx/DocumentTabs.h"
#include "app/wx/ProjectExplorer.h"
#include "document/TolmirDoc.h"
#include "foundation/events/CCADEvent.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/core/GroupArray.h"
#include "inspector/explorer/ExplorerPages.h"
#include "inspector/explorer/GeoEntry.h"
#include "rolling/Kaliberplan.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

namespace {

// A stand-in for a settings page: made when its row is clicked.
class CClickedPage : public CSelectedObject {};

class ExplorerGui : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        Pump();
        explorer = dynamic_cast<CProjectExplorerWnd*>(Frame().Pane(ID_EXPLORER_PANE));
        ASSERT_NE(explorer, nullptr);
        tree = explorer->Tree();
        Frame().Manager().GetPane(explorer).BestSize(420, 600);
        Frame().Manager().Update();
        Pump();
    }
    void TearDown() override
    {
        if (saved)
            RegisterExplorerPage("CSelectedLanguageSettings", *saved);
        GuiTest::TearDown();
    }
    CProjectExplorerEntry* FindText(const char* text) const
    {
        for (CProjectExplorerEntry* entry : explorer->Explorer().GetAllEntries())
            if (entry->GetText() == CString(text))
                return entry;
        return nullptr;
    }
    // Clicks the middle of the entry's label on the screen.
    void Click(const CProjectExplorerEntry* entry, int modifiers = 0) { ClickExplorerEntry(*tree, entry, modifiers); }
    wxImage Capture() const
    {
        return CaptureClientArea(*tree);
    }
    CProjectExplorerWnd* explorer = nullptr;
    CProjectExplorerTreeCtrl* tree = nullptr;
    std::optional<SExplorerPageKind> saved;
};

TEST_F(ExplorerGui, ClickingASettingsRowOpensItsPageAndSelectsTheRow)
{
    ASSERT_TRUE(PumpUntil([this] { return explorer->Explorer().GetRoots().size() >= 2; }));
    SExplorerPageKind page;
    page.make = [](CTolmirDoc*, std::optional<std::int64_t>) -> std::unique_ptr<CSelectedObject> {
        return std::make_unique<CClickedPage>();
    };
    page.shows = [](const CSelectedObject& shown, CTolmirDoc*, std::optional<std::int64_t>) {
        return dynamic_cast<const CClickedPage*>(&shown) != nullptr;
    };
    if (const SExplorerPageKind* real = FindExplorerPage("CSelectedLanguageSettings"))
        saved = *real;
    RegisterExplorerPage("CSelectedLanguageSettings", page);
    tree->ExpandAll();
    Pump();
    CProjectExplorerEntry* language = FindText("Language");
    ASSERT_NE(language, nullptr);
    Click(language);
    EXPECT_NE(dynamic_cast<CClickedPage*>(Frame().GetSelectedObject()), nullptr);
    // The control's selection is the shown entry, and nothing else.
    wxArrayTreeItemIds selected;
    ASSERT_EQ(tree->GetSelections(selected), 1u);
    EXPECT_EQ(selected[0].GetID(), language->GetTreeItem());
    // A click on a row without a page keeps the page and the selection.
    Click(FindText("Global settings"));
    EXPECT_NE(dynamic_cast<CClickedPage*>(Frame().GetSelectedObject()), nullptr);
    ASSERT_EQ(tree->GetSelections(selected), 1u);
    EXPECT_EQ(selected[0].GetID(), language->GetTreeItem());
}

TEST_F(ExplorerGui, ShiftClickSelectsAGeometryRangeAndRowsShowBandAndStateIcon)
{
    CTolmirDoc* doc = Frame().Documents()->NewDocument();
    ASSERT_NE(doc, nullptr);
    // The new plan's rebuild pass ends before the clicks: its curves join the mass-distribution
    // branch, which moves every row below it, the geometry's too.
    ASSERT_TRUE(PumpUntil([doc] {
        CCPOwnerLock lock(doc);
        return lock.GetPlan()->GetDirty() == 0;
    }, 120000));
    Pump();
    auto group = std::make_unique<CGroupArray>(CString("parts"));
    std::vector<CGeo*> points;
    for (int i = 0; i < 4; ++i) {
        auto point = std::make_unique<CGeoVertex>(CVertex(i, 0, 0));
        point->SetName(CString("point " + std::to_string(i)));
        points.push_back(point.get());
        group->Add(std::move(point));
    }
    points[1]->SetColor(0x0000C0);
    points[2]->SetVisible(0);
    doc->SetGeometry(std::move(group));
    ASSERT_TRUE(PumpUntil([&] {
        for (CProjectExplorerEntry* e : explorer->Explorer().GetAllEntries())
            if (auto* g = dynamic_cast<CProjectExplorerEntryGeo*>(e); g && g->GetGeoId() == points[3]->GetId())
                return true;
        return false;
    }));
    tree->ExpandAll();
    // The settings roots closed again: the rows clicked are the geometry's, all in view.
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie); item.IsOk();
         item = tree->GetNextChild(tree->GetRootItem(), cookie))
        if (tree->GetItemText(item) == "Global settings" || tree->GetItemText(item) == "Profiles")
            tree->Collapse(item);
    Pump();
    auto entryOf = [this](const CGeo* geo) -> CProjectExplorerEntry* {
        for (CProjectExplorerEntry* e : explorer->Explorer().GetAllEntries())
            if (auto* g = dynamic_cast<CProjectExplorerEntryGeo*>(e); g && g->GetGeoId() == geo->GetId())
                return e;
        return nullptr;
    };

    Click(entryOf(points[0]));
    EXPECT_TRUE(points[0]->IsSelected());
    Click(entryOf(points[2]), wxMOD_SHIFT);
    EXPECT_TRUE(points[0]->IsSelected() && points[1]->IsSelected() && points[2]->IsSelected());
    EXPECT_FALSE(points[3]->IsSelected());
    Pump();
    wxArrayTreeItemIds selected;
    EXPECT_EQ(tree->GetSelections(selected), 3u);

    // Nothing selected, so the rows keep the window colours under the band; then read back.
    Click(entryOf(points[3]));
    tree->Refresh();
    Pump(200);
    const wxImage image = Capture();
    auto overlayOf = [this](const CProjectExplorerEntry* entry) {
        wxRect label;
        int right = 0, bottom = 0;
        EXPECT_TRUE(tree->RowOf(entry, label, right, bottom));
        return LayoutExplorerRow(SRowRect{label.x, label.y, label.width, label.height}, right, bottom,
                                 entry->GetColor(), entry->GetStateIcons(), [](std::int32_t id) { return id > 0; });
    };
    // The band fades from white to the raised colour (red 0xC0 + 100 capped, green and blue
    // 100) over the right half of the row; three quarters in, on the window's white.
    const SRowOverlay band = overlayOf(entryOf(points[1]));
    const int bx = band.band.x + band.band.width * 3 / 4, by = band.band.y + band.band.height / 2;
    ASSERT_TRUE(wxRect(image.GetSize()).Contains(bx, by));
    // The stops are interpolated unpremultiplied: colour and alpha each run linearly.
    const double f = double(bx - band.gradientFrom) / double(band.gradientTo - band.gradientFrom);
    const double expected = (255 * (1 - f) + 100 * f) * f + 255 * (1 - f);
    EXPECT_NEAR(image.GetRed(bx, by), 255, 10);
    EXPECT_NEAR(image.GetGreen(bx, by), expected, 10);
    EXPECT_NEAR(image.GetBlue(bx, by), expected, 10);
    // Left of the band the row keeps the window colour.
    EXPECT_EQ(image.GetGreen(band.gradientFrom - 2, by), 255);
    // The hidden point's state icon sits where the layout puts it.
    const SRowOverlay hidden = overlayOf(entryOf(points[2]));
    ASSERT_EQ(hidden.icons.size(), 1u);
    const SRowRect r = hidden.icons[0].rect;
    const wxImage icon = ExplorerIconBitmap(624).ConvertToImage().Scale(r.width, r.height);
    const int cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    EXPECT_NEAR(image.GetRed(cx, cy), icon.GetRed(r.width / 2, r.height / 2), 10);
    EXPECT_NEAR(image.GetGreen(cx, cy), icon.GetGreen(r.width / 2, r.height / 2), 10);
    EXPECT_NEAR(image.GetBlue(cx, cy), icon.GetBlue(r.width / 2, r.height / 2), 10);

    Frame().Documents()->CloseDocument(*doc, false);
    Pump();
}

} // namespace
