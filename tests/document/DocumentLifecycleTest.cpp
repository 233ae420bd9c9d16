// The four lifecycles of the project document, its sheet and its events, and its rebuild
// thread: started through the platform, stopped by closing even in the middle of a rebuild.

#include "DocFixtures.h"

#include "massdist/MassDistEvents.h"
#include "massdist/Massenverteilung.h"
#include "platform/LargeArrays.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"
#include "testsupport/TechnologyPlan.h"

#include <algorithm>
#include <chrono>
#include <thread>

using namespace doctest;

namespace {

// Members go in reverse order, so `tokens` is destroyed before `events`, which the handlers write,
// and the shell is taken away last. Documents are locals of the test bodies and are gone before
// TearDown runs.
struct Lifecycle : ::testing::Test {
    SShellScope shell;
    SProjectOutput output;
    STempFolder folder;
    std::vector<std::string> events; // in delivery order
    std::vector<CEventHandlerToken> tokens;

    void SetUp() override
    {
        // What an earlier test left posted is delivered before the handlers exist, so it can't
        // land in `events`.
        Idle();
        tokens.emplace_back(CEventManager::AddHandler<CDocChangedEvent>([this](CDocChangedEvent* e) {
            events.push_back("changed " + std::to_string(e->m_nKind));
        }));
        // The text records whether the document still had its plan at the moment of delivery,
        // which lets a test tell a close announced before the plan is deleted from one announced
        // after.
        tokens.emplace_back(CEventManager::AddHandler<CDocClosedEvent>([this](CDocClosedEvent* e) {
            events.push_back(std::string("closed") + (e->m_pDoc->GetKaliberplan() ? " with plan" : ""));
        }));
        tokens.emplace_back(CEventManager::AddHandler<CDocDetailChangedEvent>([this](CDocDetailChangedEvent* e) {
            events.push_back("detail " + std::to_string(e->m_nDetail));
        }));
    }
    // Events and UI tasks the test left behind run out here, after its documents are destroyed,
    // instead of in the next test.
    void TearDown() override { Idle(); }
};

// Waits up to five seconds for a flag another thread sets.
bool WaitFor(const std::atomic<bool>& flag)
{
    // 500 rounds of 10 ms make the five seconds; a flag that is already set returns without
    // sleeping.
    for (int i = 0; i < 500 && !flag.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Read once more, so a flag set during the last sleep still counts.
    return flag.load();
}

} // namespace

TEST_F(Lifecycle, NewProjectInstallsPlanAndMassDistributionAndStartsTheRebuild)
{
    CTestDoc doc;
    EXPECT_EQ(doc.GetChangeStamp(), 0);
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_NE(doc.GetKaliberplan(), nullptr);
    // The owner is the document's CCPOwner base part, whose address may differ from the document's
    // own, so the cast picks the pointer to compare with.
    EXPECT_EQ(doc.GetKaliberplan()->GetOwner(), static_cast<CCPOwner*>(&doc));
    ASSERT_NE(doc.GetMassenverteilung(), nullptr);
    EXPECT_TRUE(doc.GetMassenverteilung()->HasElongation());
    EXPECT_TRUE(doc.UpdateThreadRunning());
    EXPECT_TRUE(output.Has("New project created."));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(events.empty()) << "kind 2 is posted, not sent";
    Idle();
    EXPECT_EQ(events, std::vector<std::string> {"changed 2"});
}

TEST_F(Lifecycle, OpenSaveAndCloseInOrder)
{
    const auto path = folder.path / "shaft.prj";
    {
        // This document lives only in the inner block: its destructor ends the rebuild thread
        // before the file is opened again.
        CTestDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        ASSERT_TRUE(doc.OnSaveDocument(path));
        EXPECT_EQ(doc.GetTitle().ToUtf8(), "shaft.prj");
    }
    // Delivers what the first document posted and drops it, so the list below holds the events of
    // the opened document alone.
    Idle();
    events.clear();
    CTestDoc doc;
    doc.SetBuildOnRead(false);
    ASSERT_TRUE(doc.OnOpenDocument(path)) << doc.GetLastError().ToUtf8();
    EXPECT_EQ(doc.GetTitle().ToUtf8(), "shaft.prj");
    EXPECT_TRUE(output.Has("Project shaft.prj loaded"));
    EXPECT_TRUE(doc.UpdateThreadRunning());
    Idle();
    EXPECT_EQ(events, std::vector<std::string> {"changed 2"});

    // A save under the same name leaves the title as it was, so only the detail event comes and no
    // "changed 1".
    events.clear();
    ASSERT_TRUE(doc.OnSaveDocument(path));
    Idle();
    EXPECT_EQ(events, std::vector<std::string> {"detail 0"});

    // Saved under another name: the new name is told, so the explorer's root can follow it.
    events.clear();
    ASSERT_TRUE(doc.OnSaveDocument(folder.path / "tour.prj"));
    Idle();
    EXPECT_EQ(doc.GetTitle().ToUtf8(), "tour.prj");
    EXPECT_EQ(events, (std::vector<std::string> {"changed 1", "detail 0"}));

    // No Idle() stands between the close and the check, so only events sent at once can be in the
    // list. "with plan" shows that handlers of the closed event can still read the plan, which is
    // null when the call returns.
    events.clear();
    doc.OnCloseDocument();
    EXPECT_EQ(events, (std::vector<std::string> {"closed with plan", "changed 3"})) << "both sent, closed first";
    EXPECT_EQ(doc.GetKaliberplan(), nullptr);
}

TEST_F(Lifecycle, ClosingDuringARebuildWaitsForItsEnd)
{
    // Declared before the document, so both flags outlive the rebuild thread that sets them
    // through the captured references.
    std::atomic<bool> inside {false}, finished {false};
    auto doc = std::make_unique<CTestDoc>();
    // Set before OnNewDocument, which starts the thread that calls it.
    doc->build = [&](CKaliberplan&) {
        inside = true;
        // Keeps the pass busy long enough for the close to arrive in the middle of it; a close
        // that didn't wait would find `finished` still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished = true;
    };
    ASSERT_TRUE(doc->OnNewDocument());
    ASSERT_TRUE(WaitFor(inside)) << "the rebuild of a new plan starts without the settle time";
    doc->OnCloseDocument(); // takes the lock to delete the plan: waits for the pass
    EXPECT_TRUE(finished.load());
    doc.reset(); // joins the thread, which ends for want of a plan
}

TEST_F(Lifecycle, TheRebuildWritesThePlanCurvesAndSectionPositionsAndAnnouncesThem)
{
    std::vector<std::vector<std::int32_t>> announced;
    tokens.emplace_back(CEventManager::AddHandler<CMDCurveChangedEvent>([&announced](CMDCurveChangedEvent* e) {
        if (e->m_nKind == CMDCurveChangedEvent::KIND_ADDED)
            announced.push_back(e->m_curves);
    }));
    CTestDoc doc;
    // Keeps the document's own mass distribution step, which CTestDoc otherwise replaces with one
    // that returns false. The product build still does nothing, so the curves come from the plan's
    // data.
    doc.planCurves = true;
    ASSERT_TRUE(doc.OnNewDocument());
    // The dirty flags are read under the document lock and the lock is released between polls, so
    // the rebuild can take it and finish.
    const auto rebuilt = [&doc] {
        CCPOwnerLock lock(&doc);
        return lock.GetPlan()->GetDirty() == 0;
    };
    for (int i = 0; i < 500 && !rebuilt(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(rebuilt());
    Idle();
    // Held to the end of the test, so the plan and the curves compared below stay as they are.
    CCPOwnerLock lock(&doc);
    const CKaliberplan& plan = *lock.GetPlan();
    const CMassenverteilung& md = *doc.GetMassenverteilung();
    std::vector<std::int32_t> types;
    for (std::int64_t i = 0; i < md.Curves().GetSize(); ++i)
        types.push_back(md.Curves()[i].GetProperties().nType);
    std::vector<std::int32_t> expected;
    // Seven pass curves at most: three passes give MDTYPE_PASS_FIRST + 2, + 1 and + 0, and nine
    // passes stop at + 6. Both lists are sorted before the comparison, so the order of the curves
    // doesn't matter.
    for (int pass = std::min(plan.GetPassCount(), 7) - 1; pass >= 0; --pass)
        expected.push_back(MDTYPE_PASS_FIRST + pass);
    std::sort(types.begin(), types.end());
    expected.push_back(MDTYPE_FINISHED);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(types, expected) << "one curve for the finished product and one for every pass";
    const CWalzprodukt& finished = *plan.GetLastProduct();
    // A running sum that starts at 0 and takes in no length of position 0: lengths 40 and 60 at
    // positions 1 and 2 give 0, 40, 100.
    std::vector<double> positions(1, 0.0);
    for (int j = 1; j < finished.GetSize(); ++j)
        positions.push_back(positions.back() + finished.GetAt(j)->GetParams().length);
    EXPECT_EQ(md.StoredSectionPositions(), positions);
    EXPECT_EQ(announced, (std::vector<std::vector<std::int32_t>> {{-1}})) << "all curves, once";
}

TEST_F(Lifecycle, OnlySheetHintsAndThisDocumentsEventsEmptyTheSheet)
{
    CTestDoc doc, other;
    ASSERT_TRUE(doc.OnNewDocument());
    // Puts one widget on a new page, so `filled` turns false exactly when something empties the
    // sheet. Called again after each step that should have emptied it.
    auto fill = [&] {
        doc.GetSheetContainer()->BeginGroup();
        auto box = std::make_unique<CSchablone>();
        doc.GetSheetContainer()->AddChild(std::make_unique<C2DTemplate>(*box, 1.0), 5);
    };
    auto filled = [&] { return !doc.GetSheetContainer()->GetChildren().empty(); };
    fill();
    doc.OnPlanChanged(CP_DRAWING_SCALES, -1, -1);
    EXPECT_TRUE(filled()) << "hint 27 is not the document's";
    doc.OnPlanChanged(CP_SHEET_LAYOUT, -1, -1);
    EXPECT_FALSE(filled());

    fill();
    // SendEvent delivers before it returns, so the sheet can be checked without Idle().
    CCPChangedEvent forOther(&other, -1, -1, CCPChangedEvent::KIND_EDITED);
    CEventManager::SendEvent(forOther);
    EXPECT_TRUE(filled());
    CCPChangedEvent forThis(&doc, -1, -1, CCPChangedEvent::KIND_EDITED);
    CEventManager::SendEvent(forThis);
    EXPECT_FALSE(filled());

    fill();
    // This event empties the sheet although it names the other document: unlike the plan event
    // above, it isn't filtered by document.
    CTDChangedEvent anyDoc(&other, 0);
    CEventManager::SendEvent(anyDoc);
    EXPECT_FALSE(filled());
}

TEST_F(Lifecycle, SheetIsBuiltOnceWithPagesByLayoutType)
{
    CTestDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    const int passes = doc.GetKaliberplan()->GetPassCount();
    // With a single pass, types 0, 3 and 7 would all expect one page and couldn't be told apart.
    // Four passes give 4, 1, 1 and 5 pages.
    ASSERT_GT(passes, 1);
    struct SCase {
        int type;
        std::size_t pages;
    } cases[] = {{0, std::size_t(passes)}, {3, 1}, {7, 1}, {5, std::size_t(passes) + 1}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.type);
        STemplateLayout layout = doc.GetSheetContainer()->GetLayout();
        layout.layoutType = c.type;
        doc.GetSheetContainer()->ApplyLayout(layout); // hint 28 empties the sheet
        C2DTemplateContainer* sheet = doc.GetTemplateDrawing();
        EXPECT_EQ(sheet->GetGroups().size(), c.pages);
        // The address of the first widget stands for the built sheet: a second build would make
        // new widgets. It is null on both sides when the sheet is empty.
        const auto* first = sheet->GetChildren().empty() ? nullptr : sheet->GetChildren().front().widget.get();
        EXPECT_EQ(doc.GetTemplateDrawing(), sheet);
        EXPECT_EQ(sheet->GetChildren().empty() ? nullptr : sheet->GetChildren().front().widget.get(), first)
            << "a second call without a change builds nothing";
    }
}

TEST_F(Lifecycle, RedrawsAndEventsNamingAClosedDocumentAreDropped)
{
    auto doc = std::make_unique<CTestDoc>();
    ASSERT_TRUE(doc->OnNewDocument());
    // The new plan's pass (on the thread, or here if it has not begun) queues its own redraw:
    // it ends and is delivered before the counting starts.
    doc->FinishPendingRebuild();
    Idle();
    EXPECT_EQ(shell.shell.viewUpdates, 1) << "the new plan's pass";
    // Kept only to ask IsAlive after the document is destroyed; it is never dereferenced.
    CTolmirDoc* address = doc.get();
    EXPECT_TRUE(CTolmirDoc::IsAlive(address));
    doc->RedrawFromRebuild();
    doc->RedrawFromRebuild();
    Idle();
    // The one update of the new plan plus one for each of the two calls: queued redraws aren't
    // merged.
    EXPECT_EQ(shell.shell.viewUpdates, 3);
    doc->RedrawFromRebuild(); // queued for the UI thread, which meets the document gone
    doc.reset();
    EXPECT_FALSE(CTolmirDoc::IsAlive(address));
    Idle();
    EXPECT_EQ(shell.shell.viewUpdates, 3);
}

// The passes keep their meshes' memory for the next pass while the project is open; closing the
// project gives it back: the large-array pool holds no free page after the close.
TEST_F(Lifecycle, ClosingAProjectGivesBackTheMemoryItsPassesKept)
{
    // The plain document, because CTestDoc's build makes no products and would leave no meshes to
    // give back.
    CTolmirDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    {
        const std::unique_ptr<CKaliberplan> plan = testsupport::FifteenPassPlan();
        plan->TakeSnapshot();
        // Snapshot and dirty flags change under one lock, so no pass sees the new plan without its
        // flags. The block ends before FinishPendingRebuild, which may have to wait for a pass on
        // the thread.
        CCPOwnerLock lock(&doc);
        lock.GetPlan()->RestoreSnapshot(plan->GetSnapshot());
        lock.GetPlan()->SetDirty(DIRTY_PRODUCTS | DIRTY_TOOLS);
    }
    doc.FinishPendingRebuild(); // the pass with its meshes, here or on the thread
    const platform::SLargeArrayUse open = platform::LargeArrayUse();
    doc.OnCloseDocument();
    const platform::SLargeArrayUse closed = platform::LargeArrayUse();
    EXPECT_EQ(closed.keptFree, 0u);
    EXPECT_LE(closed.live, open.live);
    if (open.live > 0) { // not under AddressSanitizer, where every array comes from operator new
        EXPECT_GT(open.live - closed.live, std::size_t(1) << 20) << "the meshes were in the pool";
    }
}
