// Undo and redo: the records, the two lists and their commands, the history model and restore.

#include "DocFixtures.h"

#include "massdist/MassDistEvents.h"
#include "massdist/Massenverteilung.h"
#include "rolling/Kaliberplan.h"
#include "tests/document/DensityEdit.h"

#include <limits>
#include <stdexcept>

using namespace doctest;

namespace {

// Undo and redo are tested by changing a real project, recording the change and stepping through
// the undo and redo lists. The records swap state, so the same record serves both directions, and
// a step moves it from one list to the other. The fixture opens a new project, then logs plan,
// finished-product, curve and template events as short strings. Tests compare that log, the
// density of the stock, the list sizes and the history rows after each step.
struct Undo_ : ::testing::Test {
    SShellScope shell;
    SProjectOutput output;
    STempFolder folder;
    CHeldClock clock;
    CTestDoc doc;
    std::vector<std::string> events;
    std::vector<CEventHandlerToken> tokens;

    void SetUp() override
    {
        doc.clock = &clock;
        ASSERT_TRUE(doc.OnNewDocument());
        // Drains what creating the project has queued before the handlers exist, so that the log
        // of each test starts empty.
        Idle();
        // The handlers capture the fixture and write to its log. The tokens are declared after the
        // log and are therefore destroyed before it.
        tokens.emplace_back(CEventManager::AddHandler<CCPChangedEvent>([this](CCPChangedEvent* e) {
            events.push_back("plan " + std::to_string(e->m_nKind));
        }));
        tokens.emplace_back(CEventManager::AddHandler<CFPChangedEvent>([this](CFPChangedEvent* e) {
            events.push_back("finished " + std::to_string(e->m_nKind));
        }));
        tokens.emplace_back(CEventManager::AddHandler<CMDCurveChangedEvent>([this](CMDCurveChangedEvent* e) {
            events.push_back("curve " + std::to_string(e->m_nKind));
        }));
        tokens.emplace_back(CEventManager::AddHandler<CTemplateChangedEvent>([this](CTemplateChangedEvent*) {
            events.push_back("template");
        }));
    }
    // Runs while the fixture's members still exist, since events delivered here still reach
    // handlers that append to the log.
    void TearDown() override { Idle(); }

    double Density() { return doc.GetKaliberplan()->GetStock()->GetData().density; }
    std::vector<std::string> Texts()
    {
        std::vector<std::string> t;
        for (const SHistoryRow& row : doc.GetHistoryRows())
            t.push_back(row.text.ToUtf8());
        return t;
    }
};

// A record that fails as often as it is told to, then swaps a number.
struct CFlakyChange : CChange {
    // Held by reference, so the number must outlive every Apply of the record; the tests pass a
    // local variable and step the record only inside the test body.
    int& target;
    int failures;
    int value;
    CFlakyChange(int& t, int f, int v) : CChange(CString("flaky")), target(t), failures(f), value(v) {}
    void Apply() override
    {
        // The count drops on every call, and the throw comes before the swap, so a failed call
        // leaves the target as it was. With failures at 1 the first call throws and the second one
        // swaps.
        if (failures-- > 0)
            throw std::runtime_error("refused");
        // Swapping makes one method do for undo and redo: a target of 1 and a held 2 become 2 and
        // 1, and the next call turns them back.
        std::swap(target, value);
    }
};

} // namespace

TEST_F(Undo_, UndoAndRedoSwapThePlanStateAndMoveTheRecord)
{
    const double original = Density();
    testsupport::EditDensity(doc, 7000.0, "Density");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetUndoText().ToUtf8(), "Undo: Density");
    EXPECT_FALSE(doc.CanRedo());

    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(Density(), original);
    EXPECT_EQ(doc.GetRedoText().ToUtf8(), "Redo: Density");
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_EQ(shell.shell.cleared, 1);
    EXPECT_EQ(shell.shell.viewUpdates, 1);
    // Plan and finished-product events are queued, so the log is compared only after the queue has
    // run.
    Idle();
    EXPECT_EQ(events, (std::vector<std::string> {"plan 2", "finished 3"}));

    ASSERT_TRUE(doc.Redo());
    EXPECT_EQ(Density(), 7000.0);
    EXPECT_FALSE(doc.CanRedo());
    EXPECT_FALSE(doc.Redo());
    EXPECT_EQ(doc.GetUndoText().ToUtf8(), "Undo: Density");

    // A new edit after an undo drops the undone record.
    ASSERT_TRUE(doc.Undo());
    testsupport::EditDensity(doc, 6000.0, "Other");
    EXPECT_FALSE(doc.CanRedo());
    // "Density" went to the redo list with the undo and was dropped there by the new edit, which
    // leaves "Other" alone.
    EXPECT_EQ(doc.GetUndoList().size(), 1u);
}

TEST_F(Undo_, SavingMarksTheNewestRecordOnly)
{
    ASSERT_TRUE(doc.OnSaveDocument(folder.path / "a.prj")) << "an empty list marks nothing";
    testsupport::EditDensity(doc, 7000.0, "First");
    ASSERT_TRUE(doc.OnSaveDocument(folder.path / "a.prj"));
    EXPECT_FALSE(doc.IsModified());
    testsupport::EditDensity(doc, 7100.0, "Second");
    EXPECT_TRUE(doc.IsModified());
    // Rows run from the initial project through the records, oldest first, and the mark shows as a
    // suffix on the record that was newest when the file was written.
    EXPECT_EQ(Texts(), (std::vector<std::string> {"Initial project  +++++++++", "First(Saved)", "Second"}));
    ASSERT_TRUE(doc.OnSaveDocument(folder.path / "b.prj"));
    EXPECT_EQ(doc.GetUndoList()[0]->GetSavedMarker().ToUtf8(), (folder.path / "a.prj").string()) << "earlier marks stay";
}

TEST_F(Undo_, HistoryRowsAndRestore)
{
    const double original = Density();
    testsupport::EditDensity(doc, 7001.0, "a");
    testsupport::EditDensity(doc, 7002.0, "b");
    testsupport::EditDensity(doc, 7003.0, "c");
    testsupport::EditDensity(doc, 7004.0, "d");
    ASSERT_TRUE(doc.Undo()); // three undo records, one redo record
    const std::vector<SHistoryRow> rows = doc.GetHistoryRows();
    ASSERT_EQ(rows.size(), 5u);
    // A row's value is what RestoreHistory takes. Among the undo rows it is one more than the
    // number of records that stay applied: 1 keeps none, 2 keeps "a", 3 keeps "a" and "b". The
    // current state is 0, and the redo row "d" continues with 4.
    const std::int32_t values[] = {1, 2, 3, 0, 4};
    const std::uint32_t colours[] = {0x000000, 0x000000, 0x000000, 0x0000FF, 0xFF0000};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].value, values[i]);
        EXPECT_EQ(rows[i].color, colours[i]);
    }
    EXPECT_EQ(rows[4].text.ToUtf8(), "d");

    doc.RestoreHistory(rows[3].value); // the current state: nothing
    EXPECT_EQ(Density(), 7003.0);
    doc.RestoreHistory(rows[0].value); // the initial project: undoes all three
    EXPECT_EQ(Density(), original);
    // "d" was there already, and undoing "c", "b" and "a" adds three.
    EXPECT_EQ(doc.GetRedoList().size(), 4u);
    // Values depend on the current position, so the rows are fetched anew after each move; the
    // ones read earlier no longer apply.
    doc.RestoreHistory(doc.GetHistoryRows()[4].value); // "d" again, last of the redo rows
    EXPECT_EQ(Density(), 7004.0);
    EXPECT_FALSE(doc.CanRedo());
    doc.RestoreHistory(doc.GetHistoryRows()[2].value); // "b"
    EXPECT_EQ(Density(), 7002.0);
    doc.RestoreHistory(doc.GetHistoryRows()[2].value); // now the red row
    EXPECT_EQ(Density(), 7002.0);
}

TEST_F(Undo_, ARecordThatThrowsStaysInItsListAndStopsARestore)
{
    int value = 1;
    testsupport::EditDensity(doc, 7001.0, "a");
    doc.RecordChange(std::make_unique<CFlakyChange>(value, 1, 2));
    EXPECT_THROW(doc.Undo(), std::runtime_error);
    EXPECT_EQ(doc.GetUndoList().size(), 2u) << "kept, not dropped";
    // A record moves to the other list only once its Apply has succeeded.
    EXPECT_FALSE(doc.CanRedo());
    EXPECT_TRUE(doc.Undo()); // the second try applies
    EXPECT_EQ(value, 2);

    // Recording this also drops the first flaky record, which the undo had put on the redo list;
    // that is why the redo list later holds one record and not two.
    doc.RecordChange(std::make_unique<CFlakyChange>(value, 1, 3));
    testsupport::EditDensity(doc, 7005.0, "c");
    // The value 1 asks for the initial project, so records are undone from the newest: "c"
    // succeeds, then the flaky one throws and "a" is never reached.
    EXPECT_THROW(doc.RestoreHistory(1), std::runtime_error);
    EXPECT_EQ(doc.GetUndoList().size(), 2u) << "'c' undone, the failing record still there, 'a' untouched";
    EXPECT_EQ(doc.GetRedoList().size(), 1u);
    // Undoing "c" took the density from 7005 back to 7001, the value set by "a".
    EXPECT_EQ(Density(), 7001.0);
}

TEST_F(Undo_, SheetLayoutRecordSwapsLayouts)
{
    C2DTemplateContainer& sheet = *doc.GetSheetContainer();
    const STemplateLayout before = sheet.GetLayout();
    STemplateLayout after = before;
    after.layoutType = 7;
    sheet.ApplyLayout(after);
    doc.RecordChange(std::make_unique<CTPChange>(CString("Layout"), &doc, before));
    ASSERT_TRUE(doc.Undo());
    EXPECT_TRUE(sheet.GetLayout() == before);
    ASSERT_TRUE(doc.Redo());
    EXPECT_TRUE(sheet.GetLayout() == after);
    // No Idle call precedes this check, so the log can hold only events delivered during the calls
    // themselves.
    EXPECT_EQ(events, (std::vector<std::string> {"template", "template"})) << "sent at once";
}

TEST_F(Undo_, CurveRecordSwapsThePointsOnlyWhenItHoldsThem)
{
    const std::vector<CPoint2D> original = {{0, 400}, {100, 500}};
    const std::vector<CPoint2D> moved = {{0, 400}, {120, 300}};
    for (const auto points : {CMDCurveChange::EPoints::Restored, CMDCurveChange::EPoints::Kept}) {
        const bool restored = points == CMDCurveChange::EPoints::Restored;
        SCOPED_TRACE(restored ? "with points" : "without points");
        CMassenverteilung& md = *doc.GetMassenverteilung();
        md.InsertCurve(0, CMasListItem(&md, SMDCurveProps{}));
        CMasListItem& curve = md.Curves()[0];
        *curve.GetPointsUpdate() = CPoint2DArray(original);
        // A copy taken before the points move, so it keeps the original points whatever happens to
        // the curve afterwards.
        const CMasListItem saved = curve;
        curve.GetPointsUpdate()->Points() = moved;
        // Gives the curve derived data for the moved points; without it the later check that undo
        // discards such data would prove nothing.
        curve.UpdateDerived(true);
        auto record = std::make_unique<CMDCurveChange>(CString("Point"), &doc, saved, points);
        EXPECT_EQ(record->HoldsPoints(), restored);
        doc.RecordChange(std::move(record));
        ASSERT_TRUE(doc.Undo());
        EXPECT_EQ(md.Curves()[0].GetPoints().Points(), restored ? original : moved);
        EXPECT_FALSE(md.Curves()[0].HasDerived()) << "derived data of the points before goes";
        ASSERT_TRUE(doc.Redo());
        // Both cases end here: a record with points swaps them back in, one without never changed
        // them.
        EXPECT_EQ(md.Curves()[0].GetPoints().Points(), moved);
        // Clears the list for the second pass, which inserts its own curve at index 0.
        md.RemoveCurve(0);
    }
}

TEST_F(Undo_, CurveRecordSwapsPropertiesFiltersAndMarksAndPostsItsEvent)
{
    CMassenverteilung& md = *doc.GetMassenverteilung();
    SMDCurveProps props;
    props.strName = CString("before");
    md.InsertCurve(0, CMasListItem(&md, props));
    CMasListItem& curve = md.Curves()[0];
    // Copied ahead of both edits, so it holds the old name and no filters.
    const CMasListItem saved = curve;
    SMDCurveProps edited = curve.GetProperties();
    edited.strName = CString("after");
    curve.SetProperties(edited);
    curve.AddFilter(CFilter(2.0, 1.0));
    doc.RecordChange(std::make_unique<CMDCurveChange>(CString("Curve"), &doc, saved));
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(md.Curves()[0].GetProperties().strName.ToUtf8(), "before");
    EXPECT_TRUE(md.Curves()[0].GetFilters().m_filters.empty());
    Idle();
    EXPECT_EQ(events, std::vector<std::string> {"curve 2"});
    ASSERT_TRUE(doc.Redo());
    EXPECT_EQ(md.Curves()[0].GetProperties().strName.ToUtf8(), "after");
    EXPECT_EQ(md.Curves()[0].GetFilters().m_filters.size(), 1u);

    md.RemoveCurve(0); // a record whose curve is gone changes nothing
    // The undo still reports success although there is no curve left to swap with.
    EXPECT_TRUE(doc.Undo());
    EXPECT_EQ(md.Curves().GetSize(), 0);
}
