/*
 * Checks that the explorer branch of a document mirrors it: opening builds the tree, events remake
 * or update entries, and closing removes the root. The pane makes its entries through
 * MakeDocumentEntry and passes them to a recording tree, whose outline and log the tests compare.
 * Some tests change the document, others send hand-made events without changing it, which shows
 * what an entry takes from the event and what it reads from the document. Sent events act at once;
 * posted ones need ProcessEvents.
 */
#include "document/DocFixtures.h"
#include "document/TolmirDoc.h"
#include "foundation/events/CCADEvent.h"
#include "geometry/core/GroupArray.h"
#include "inspector/explorer/DocumentEntries.h"
#include "inspector/explorer/ExplorerFixtures.h"
#include "massdist/MassDistEvents.h"
#include "massdist/Massenverteilung.h"
#include "massdist/MasListItem.h"
#include "rolling/CPOwner.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzprodukt.h"

#include <gtest/gtest.h>


using namespace explorer_test;

namespace {

struct DocumentEntriesFixture : ::testing::Test {
    DocumentEntriesFixture()
    {
        // Attached before the document opens, so that the entries made for it reach the recording
        // tree too.
        pane.AttachTree(&tree);
        // Fatal assertions cannot be used in a constructor, so a failed open is reported but does
        // not stop the test.
        EXPECT_TRUE(doc.OnNewDocument());
        doc.FinishPendingRebuild(); // the new plan's pass, before the test reads the plan
        CEventManager::ProcessEvents(); // the document's own "opened" event, before the pane listens
    }
    ~DocumentEntriesFixture() override
    {
        // Repeats the close in the test that has already closed the document. Events are then
        // drained while the document still exists; one left in the queue could bring a dangling
        // document pointer into the next test.
        doc.OnCloseDocument();
        CEventManager::ProcessEvents();
    }
    // Declaration order is construction order. doc comes last and is destroyed first, while the
    // pane, the tree and the frame it was shown in are still there.
    doctest::SShellScope shell;
    CFrame frame;
    CRecordingTree tree;
    CTolmirProjectExplorer pane{frame, &MakeDocumentEntry, nullptr};
    doctest::CTestDoc doc;
};

CMasListItem Curve(CMassenverteilung* md, const char* name, std::int32_t type, std::uint32_t color, bool visible)
{
    SMDCurveProps props;
    props.strName = CString(name);
    props.nType = type;
    props.nColor = color;
    props.bVisible = visible ? 1 : 0;
    return CMasListItem(md, props);
}

// Searches depth first with its own stack, testing the start entry too. Children are pushed in
// order and popped from the back, so the last of several siblings is found first: of two finished
// product items this returns the second. The const_cast lets a test change the entry it finds.
// Null means no match.
template <class E>
E* Find(const CProjectExplorerEntry* under)
{
    std::vector<const CProjectExplorerEntry*> todo{under};
    while (!todo.empty()) {
        const CProjectExplorerEntry* entry = todo.back();
        todo.pop_back();
        if (auto* found = dynamic_cast<E*>(const_cast<CProjectExplorerEntry*>(entry)))
            return found;
        for (const auto& child : entry->GetChildren())
            todo.push_back(child.get());
    }
    return nullptr;
}

TEST_F(DocumentEntriesFixture, ANewDocumentShowsTheWholeTreeUntilItCloses)
{
    // The initial-contact rows carry the titles of the rolled products (their wording is the
    // plan's own).
    std::string titles[2];
    {
        // The plan is read under its lock, and the titles are copied out as strings so that the
        // lock ends before the tree is examined. Pass 1 is product 1; product 0 is not a row here.
        CCPOwnerLock lock(&doc);
        ASSERT_EQ(lock.GetPlan()->GetPassCount(), 2);
        for (int pass = 1; pass <= 2; ++pass)
            titles[pass - 1] = "      " + (*lock.GetPlan()->GetProducts())[static_cast<std::size_t>(pass)]->FormatTitle().ToUtf8();
    }
    // Two spaces stand for one level, so the six put before the titles place them beneath "Initial
    // contact".
    EXPECT_EQ(tree.Outline(), (std::vector<std::string>{
                                  "Untitled", "  Calibration plan", "    Raw material", "    Tool dimensions",
                                  "    Process control", "    Initial contact", titles[0], titles[1],
                                  "    Finished product", "      1] Circle", "      2] Circle", "    Roller products",
                                  "  Mass distribution", "  2D drawing", "    Layout", "    Titleblock", "  CAD Geometry",
                                  "  Spineline"}));
    std::vector<std::int32_t> icons;
    // Entries come in the same order as the outline, so the repeated 922 belongs to the two
    // contact rows and the repeated 913 to the two finished items.
    for (CProjectExplorerEntry* entry : pane.GetAllEntries())
        icons.push_back(entry->GetIconId());
    EXPECT_EQ(icons, (std::vector<std::int32_t>{947, 912, 949, 957, 946, 915, 922, 922, 919, 913, 913, 952, 941, 955,
                                                925, 956, 616, 953}));
    auto* item = Find<CTolmirFinishedPartItemEntry>(pane.GetRoots().front().get());
    ASSERT_NE(item, nullptr);
    EXPECT_NE(item->GetColor(), 0xFFFFFFu);
    // A save under a new name keeps the entry's text; closing removes the root.
    doc.SetTitle(CString("renamed.prj"));
    EXPECT_EQ(pane.GetRoots().front()->GetText(), CString("Untitled"));
    // No ProcessEvents follows, so the root has to be gone by the time the close returns.
    doc.OnCloseDocument();
    EXPECT_TRUE(pane.GetRoots().empty());
    EXPECT_TRUE(tree.top.empty());
}

TEST_F(DocumentEntriesFixture, FinishedProductItemsAreMadeAgainWhenAPositionGoes)
{
    CProjectExplorerEntry* list = Find<CTolmirFinishedPartEntry>(pane.GetRoots().front().get());
    ASSERT_EQ(list->GetChildren().size(), 2u);
    // The item of index 0 goes: the one behind it must not keep index 1 (a click would show
    // another position), so the list is made again from the plan. The old item is marked by its
    // text: a new item may well be allocated where the old one was.
    list->GetChildren()[1]->SetText(CString("stale"));
    // The plan itself is untouched and still has both positions, so the remade list has two items
    // again, with indices 0 and 1.
    CEventManager::PostEvent(std::make_unique<CFPChangedEvent>(&doc, CFPChangedEvent::KIND_REMOVED, 0));
    CEventManager::ProcessEvents();
    ASSERT_EQ(list->GetChildren().size(), 2u);
    EXPECT_NE(list->GetChildren()[1]->GetText(), CString("stale"));
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(static_cast<CTolmirFinishedPartItemEntry*>(list->GetChildren()[i].get())->GetIndex(), static_cast<int>(i));
    // Another document's event is ignored.
    doctest::CTestDoc other;
    const CProjectExplorerEntry* kept = list->GetChildren()[1].get();
    CEventManager::SendEvent(CFPChangedEvent(&other, CFPChangedEvent::KIND_ADDED, 0));
    EXPECT_EQ(list->GetChildren()[1].get(), kept);
}

TEST_F(DocumentEntriesFixture, CurveItemsFollowTheirEvents)
{
    CMassenverteilung* md = doc.GetMassenverteilung();
    CProjectExplorerEntry* list = Find<CTolmirMassDisEntry>(pane.GetRoots().front().get());
    // Inserting curves does not create entries by itself: after both inserts and the event for b,
    // the list holds one child.
    md->InsertCurve(0, Curve(md, "a", 4, 0x0000FF, true));
    md->InsertCurve(1, Curve(md, "b", 99, 0x00FF00, false));
    const std::int32_t a = md->Curves()[0].GetId();
    const std::int32_t b = md->Curves()[1].GetId();
    CEventManager::SendEvent(CMDCurveChangedEvent(md, {b, 12345}, CMDCurveChangedEvent::KIND_ADDED));
    ASSERT_EQ(list->GetChildren().size(), 1u); // an id without a curve adds nothing
    // The id -1 stands for all curves: a gets its missing item, b is not added twice, and the
    // items end up in curve order although b came first.
    CEventManager::SendEvent(CMDCurveChangedEvent(md, {-1}, CMDCurveChangedEvent::KIND_ADDED));
    ASSERT_EQ(list->GetChildren().size(), 2u);
    auto* itemA = static_cast<CTolmirMassDisItemEntry*>(list->GetChildren()[0].get());
    auto* itemB = static_cast<CTolmirMassDisItemEntry*>(list->GetChildren()[1].get());
    EXPECT_EQ(itemA->GetCurveId(), a); // list order
    // The icon depends on the curve type, 940 for type 4 and 942 for type 99. The state icon 624
    // marks the curve that is not visible.
    EXPECT_EQ(itemA->GetIconId(), 940);
    EXPECT_EQ(itemB->GetIconId(), 942);
    EXPECT_EQ(itemA->GetColor(), 0x0000FFu);
    EXPECT_TRUE(itemA->GetStateIcons().empty());
    EXPECT_EQ(itemB->GetStateIcons(), (std::vector<std::int32_t>{624}));

    // A rename reaches only its own item.
    md->Curves()[0].SetProperties([&] {
        SMDCurveProps p = md->Curves()[0].GetProperties();
        p.strName = CString("renamed");
        return p;
    }());
    tree.ClearLog();
    CEventManager::SendEvent(CMDCurveChangedEvent(md, {a}, CMDCurveChangedEvent::KIND_NAME));
    EXPECT_EQ(tree.log, (std::vector<std::string>{"text renamed"}));
    // An empty id list removes nothing; it does not mean all curves as -1 does. The next event
    // removes b's item although the curve is still in the distribution, so deletion follows the
    // ids in the event.
    CEventManager::SendEvent(CMDCurveChangedEvent(md, {}, CMDCurveChangedEvent::KIND_DELETED));
    CEventManager::SendEvent(CMDCurveChangedEvent(md, {b}, CMDCurveChangedEvent::KIND_DELETED));
    ASSERT_EQ(list->GetChildren().size(), 1u);
    EXPECT_EQ(list->GetChildren()[0]->GetText(), CString("renamed"));
}

TEST_F(DocumentEntriesFixture, TheGeometryEntryIsMadeAgainWithTheDocumentGeometry)
{
    // This pointer is used again after both geometry changes, so the entry itself has to survive
    // them; what gets replaced is its children.
    CProjectExplorerEntry* cad = Find<CProjectExplorerEntryCADGeo>(pane.GetRoots().front().get());
    EXPECT_TRUE(cad->GetChildren().empty());
    auto group = std::make_unique<CGroupArray>(CString("imported"));
    group->Add(std::make_unique<CGroupArray>(CString("inner")));
    doc.SetGeometry(std::move(group));
    CEventManager::ProcessEvents();
    ASSERT_EQ(cad->GetChildren().size(), 1u);
    EXPECT_EQ(cad->GetChildren()[0]->GetText(), CString("imported"));
    // A group inside the geometry becomes a child entry of its parent group's entry.
    EXPECT_EQ(cad->GetChildren()[0]->GetChildren().size(), 1u);
    // Null geometry is valid and leaves the entry in place without children.
    doc.SetGeometry(nullptr);
    CEventManager::ProcessEvents();
    EXPECT_TRUE(cad->GetChildren().empty());
}

} // namespace
