/*
 * Puts the page of one mass distribution curve into a test project and checks what edits, commands
 * and buttons leave behind in the curve, the grid rows, the undo list and the curve events. The
 * fixture adds curves straight to the document under a lock, shows a page by curve id and collects
 * the events sent after that. Actions then go through the grid pane, the page or its commands, and
 * the expectations look the curve up again by id. Some row rebuilds and page removals happen in
 * Idle(), so a check before that call can differ from the same check after it.
 */
#include "PageFixtures.h"

#include "inspector/SelectedMassDissCurve.h"
#include "massdist/MasListItem.h"
#include "massdist/MassDistEvents.h"
#include "massdist/Massenverteilung.h"

#include <cfloat>

using namespace pagetest;
using C = CSelectedMassDissCurve;

namespace {

// Eight positions in every pass, so that the finished product has composite rows 1 - 2 to 7 - 8.
std::unique_ptr<CKaliberplan> EightPositionPlan()
{
    // Two fixed columns and six from the loop make the eight positions; the first values in the
    // loop run 1200, 1100 and so on down to 700.
    std::vector<plantest::STechColumn> columns{{0.0, 0.0}, {0.0, 30.0}};
    for (int k = 0; k < 6; ++k)
        columns.push_back({1200.0 - 100.0 * k, 40.0});
    return plantest::BuildTechnologyPlan(SECTION_ROUND, {SECTION_OVAL, SECTION_ROUND}, columns);
}

// Members are built in the order project, events, token and destroyed in reverse. The handler
// behind the token writes into events through this, so events must be declared before it.
struct CurvePage : ::testing::Test {
    SProject project{EightPositionPlan()};
    std::vector<std::pair<int, std::vector<std::int32_t>>> events; // kind, ids
    CEventHandlerToken token{CEventManager::AddHandler<CMDCurveChangedEvent>(
        [this](CMDCurveChangedEvent* e) { events.push_back({e->m_nKind, e->m_curves}); })};

    CMassenverteilung& MD() { return *project.doc.GetMassenverteilung(); }
    // A user curve of the given points appended to the list; its id.
    std::int32_t AddCurve(const char* name, std::vector<CPoint2D> points, bool visible = true,
                          std::int32_t type = MDTYPE_USER)
    {
        // The lock covers the insertion and the new section positions and is released when the
        // function returns.
        CCPOwnerLock lock(&project.doc);
        SMDCurveProps props;
        props.strName = CString(name);
        props.nType = type;
        props.bVisible = visible ? 1 : 0;
        CMasListItem curve(&MD(), props);
        *curve.GetPointsUpdate() = CPoint2DArray(std::move(points));
        // Inserting at the current size appends, so list indexes follow the order of the AddCurve
        // calls: the first curve has index 0, the second index 1. Tests that call RemoveCurve with
        // an index depend on this.
        MD().InsertCurve(MD().Curves().GetSize(), curve);
        std::vector<double> positions;
        // Positions 0, 40, 80 up to 280, one for each of the plan's eight positions.
        for (int i = 0; i < 8; ++i)
            positions.push_back(40.0 * i);
        MD().SetSectionPositions(positions);
        // The id comes from the local object, while the tests find the inserted curve with it, so
        // insertion has to keep the id.
        return curve.GetId();
    }
    CMasListItem* Curve(std::int32_t id) { return MD().Curves().FindById(id); }
    // Clears the events after the page is set, so whatever showing it sends is not counted by the
    // test. The undo list is not cleared, and its records add up over several Show calls. Returns
    // null if another kind of object ends up selected.
    C* Show(std::int32_t id)
    {
        project.ui.SetSelectedObject(std::make_unique<C>(id), &project.doc);
        events.clear();
        return dynamic_cast<C*>(project.ui.GetSelectedObject());
    }
    C* Page() { return dynamic_cast<C*>(project.ui.GetSelectedObject()); }
    // Needs a selected object; there is no null check, so it must not be called once the pane is
    // empty.
    std::int64_t Command(std::uint32_t id) { return project.ui.GetSelectedObject()->OnCommand(id); }
    // Gives the row names of the group called "Composite" in grid order. The result is empty both
    // when there is no such group and when it has no rows.
    std::vector<std::string> CompositeRows()
    {
        std::vector<std::string> rows;
        for (int i = 0; i < project.Grid().GetPropertyCount(); ++i) {
            CPropertyItem* group = project.Grid().GetProperty(i);
            if (group->GetName().ToUtf8() == "Composite")
                for (int j = 0; j < group->GetSubItemsCount(); ++j)
                    rows.push_back(group->GetSubItem(j)->GetName().ToUtf8());
        }
        return rows;
    }
    // Searches the sub-items of every group and takes the first with this name. Null means that no
    // row has the name or that the row is of another kind. Fetch the row again after Idle(),
    // because the composite rows are rebuilt there.
    CMultiButtonProperty* CompositeRow(const std::string& name)
    {
        for (int i = 0; i < project.Grid().GetPropertyCount(); ++i) {
            CPropertyItem* group = project.Grid().GetProperty(i);
            for (int j = 0; j < group->GetSubItemsCount(); ++j)
                if (group->GetSubItem(j)->GetName().ToUtf8() == name)
                    return dynamic_cast<CMultiButtonProperty*>(group->GetSubItem(j));
        }
        return nullptr;
    }
};

const std::vector<CPoint2D> kThree = {{0, 400}, {100, 500}, {200, 450}};

} // namespace

TEST_F(CurvePage, RowsShowTheCurveAndTheHighlightFollowsThePage)
{
    const std::int32_t a = AddCurve("a", kThree);
    const std::int32_t b = AddCurve("b", kThree);
    Show(a);
    EXPECT_EQ(project.ui.pane.GetCaption().ToUtf8(), "a");
    EXPECT_EQ(project.ui.pane.GetToolbarID(), 469u);
    EXPECT_EQ(Curve(a)->GetProperties().bSelected, 1);
    // A row id joins a zero-based index with a row kind, so index 2 is the third point of kThree,
    // whose area is 450.
    EXPECT_DOUBLE_EQ(project.Value(CSelectedTolmirObject::MakeRowId(2, C::ROW_POINT_AREA)), 450.0);
    EXPECT_EQ(project.Row(C::ROW_NAME)->FormatValue().ToUtf8(), "a");
    Show(a); // the same curve again keeps it
    // A second page for the same curve has replaced the first. If the leaving page took the
    // highlight away after the new one had set it, this would read 0.
    EXPECT_EQ(Curve(a)->GetProperties().bSelected, 1);
    Show(b);
    EXPECT_EQ(Curve(a)->GetProperties().bSelected, 0);
    EXPECT_EQ(Curve(b)->GetProperties().bSelected, 1);
}

TEST_F(CurvePage, EditsRecordOnlyWhatChangedAndRenamingSendsOnlyANameEvent)
{
    const std::int32_t a = AddCurve("a", kThree);
    Show(a);
    struct SCase {
        const char* what;
        std::uint64_t id;
        PropertyValue value;
        // The size of the undo list after this case, counted from the start of the test. A case
        // that repeats the count of the one before has recorded nothing.
        std::size_t records;
    };
    // The cases run in order on one curve. The name is compared without its outer blanks: " a "
    // equals "a" and records nothing, while " b " is stored as "b" and makes the first record. The
    // new x0 of 12 makes the second, and the two cases after it leave the count at 2.
    const SCase cases[] = {
        {"equal name", C::ROW_NAME, CString(" a "), 0},
        {"new name", C::ROW_NAME, CString(" b "), 1},
        {"equal colour", C::ROW_COLOR, SGridRgb{Curve(a)->GetProperties().nColor}, 1},
        {"equal x0", C::ROW_INITIAL_POINT, 0.0, 1},
        {"new x0", C::ROW_INITIAL_POINT, 12.0, 2},
        {"equal area", CSelectedTolmirObject::MakeRowId(1, C::ROW_POINT_AREA), 500.0, 2},
        {"point outside the list", CSelectedTolmirObject::MakeRowId(7, C::ROW_POINT_AREA), 500.0, 2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Index 7 has no row, as the curve has three points, so that case takes the first branch
        // and tests that the page checks the index by itself.
        CPropertyItem* row = project.Row(c.id);
        if (!row) {
            // A row id of no row: as a stale row would arrive.
            CPropertyItem stale(CString("stale"), c.value, CString(), c.id);
            project.ui.pane.OnPropertyChanged(&stale);
        } else {
            // The row gets its value first and is then announced to the page.
            row->SetValue(c.value);
            project.ui.pane.OnPropertyChanged(row);
        }
        EXPECT_EQ(project.doc.GetUndoList().size(), c.records);
    }
    EXPECT_EQ(Curve(a)->GetProperties().strName.ToUtf8(), "b");
    // The text carries the name from before the change, although the curve is already called "b"
    // here.
    EXPECT_EQ(project.UndoTexts()[0], "Curve a: Name changed");
    // kind 4 for the name, kind 2 for x0; nothing for the equal values
    EXPECT_EQ(events, (decltype(events){{4, {a}}, {2, {a}}}));
    EXPECT_EQ(project.ui.hints.back(), HINT_REPAINT);
}

TEST_F(CurvePage, FilterCommandsAndOpenBounds)
{
    const std::int32_t a = AddCurve("a", kThree);
    Show(a);
    Command(C::CMD_FILTER_X2);
    // Stops the test if the list does not hold exactly one filter, since the next line reads
    // element 0.
    ASSERT_EQ(Curve(a)->GetFilters().m_filters.size(), 1u);
    EXPECT_EQ(Curve(a)->GetFilters().m_filters[0], CFilter(2.0, 0.0));
    EXPECT_EQ(project.UndoTexts(), std::vector<std::string>{"Curve a: Filter x 2"});
    const std::uint64_t minimum = CSelectedTolmirObject::MakeRowId(0, C::ROW_MINIMUM);
    const std::uint64_t maximum = CSelectedTolmirObject::MakeRowId(0, C::ROW_MAXIMUM);
    // A new filter has both bounds open; check state 2 means unticked and open, 1 means ticked
    // with a value.
    EXPECT_EQ(project.Number(minimum)->m_checkState, 2);
    EXPECT_EQ(project.Number(maximum)->m_checkState, 2);
    ASSERT_NE(project.Row(CSelectedTolmirObject::MakeRowId(0, C::ROW_FILTER)), nullptr);

    // The bound is ticked before the number is entered, so that 50 counts as a real lower bound.
    project.Number(minimum)->m_checkState = 1;
    project.Enter(minimum, 50.0);
    EXPECT_EQ(Curve(a)->GetFilters().m_filters[0].m_dLower, 50.0);
    project.Tick(minimum, 2);
    // Unticking stores -DBL_MAX as the lower bound instead of keeping 50. The row does not show
    // that number but the curve's start, which is 0 here.
    EXPECT_EQ(Curve(a)->GetFilters().m_filters[0].m_dLower, -DBL_MAX);
    EXPECT_EQ(project.Value(minimum), 0.0) << "an open bound shows x0";

    // The state starts as enabled, so a false afterwards can only come from the page.
    SCommandState state{C::CMD_DELETE_FILTER, true, std::nullopt};
    Page()->OnUpdateCommandUI(state);
    EXPECT_FALSE(state.enabled) << "no filter row selected";
    // Selecting one of the filter's bound rows is enough to tell the command which filter is
    // meant.
    project.Grid().SetCurSel(project.Row(maximum));
    state.enabled = true;
    Page()->OnUpdateCommandUI(state);
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(Command(C::CMD_DELETE_FILTER), HINT_REPAINT);
    EXPECT_TRUE(Curve(a)->GetFilters().m_filters.empty());
    // There is no Idle() in between: the rows of the deleted filter are already gone when the
    // command returns.
    EXPECT_EQ(project.Row(minimum), nullptr);
}

TEST_F(CurvePage, InitialPointZeroRecordsOnlyAShift)
{
    const std::int32_t a = AddCurve("a", kThree);
    Show(a);
    // The curve starts at 0 already, so there is nothing to shift and neither a record nor an
    // event is made.
    Command(C::CMD_INITIAL_POINT_ZERO);
    EXPECT_TRUE(project.UndoTexts().empty());
    EXPECT_TRUE(events.empty());
    project.Enter(C::ROW_INITIAL_POINT, 30.0);
    // With the start at 30 the same command does shift the curve, and its record follows the one
    // for the typed value.
    Command(C::CMD_INITIAL_POINT_ZERO);
    EXPECT_EQ(Curve(a)->GetProperties().dStart, 0.0);
    EXPECT_EQ(project.UndoTexts().back(), "Curve a: Inital point X=0");
}

TEST_F(CurvePage, DeleteShowsTheNextVisibleCurveOrEmptiesThePane)
{
    const std::int32_t a = AddCurve("a", kThree);
    // The hidden curve stands between a and c. Taking simply the next list entry would show it, so
    // the test passes only if it is skipped.
    AddCurve("hidden", kThree, false);
    const std::int32_t c = AddCurve("c", kThree);
    Show(a);
    Command(C::CMD_DELETE);
    EXPECT_EQ(Curve(a), nullptr);
    // The deletion is the first event, ahead of any that showing the next page may send.
    EXPECT_EQ(events.front(), (std::pair<int, std::vector<std::int32_t>>{1, {a}}));
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(Page()->GetCurveId(), c);
    // A removal still waiting from the deleted curve's page would act here and must not take away
    // the page of c.
    Idle();
    ASSERT_NE(Page(), nullptr) << "the next curve's page stays after idle time";
    EXPECT_EQ(Page()->GetCurveId(), c);

    Command(C::CMD_DELETE); // only the hidden curve is left
    // With no visible curve to show, the page outlives its own command and is removed in the next
    // idle step.
    EXPECT_NE(Page(), nullptr);
    Idle();
    EXPECT_EQ(Page(), nullptr);
}

TEST_F(CurvePage, ACurveRemovedElsewhereClearsThePageOnlyWhenNamedFirst)
{
    const std::int32_t a = AddCurve("a", kThree);
    const std::int32_t b = AddCurve("b", kThree);
    Show(b);
    {
        CCPOwnerLock lock(&project.doc);
        // Index 1 is b, the shown curve. It is taken out of the list directly, and the test then
        // sends the deletion events by hand to choose the order of the ids.
        MD().RemoveCurve(1);
    }
    // Names a first and b second. The page compares its curve with the first id, so this event
    // leaves it in place although its curve no longer exists.
    CEventManager::SendEvent(CMDCurveChangedEvent(&MD(), {a, b}, CMDCurveChangedEvent::KIND_DELETED));
    Idle();
    ASSERT_NE(Page(), nullptr) << "named second";
    // Its edits and commands change nothing now.
    project.Enter(C::ROW_INITIAL_POINT, 5.0);
    // The page still holds the id of b, but the lookup finds no curve. The edit and the command
    // must cope with that and leave the undo list empty.
    Command(C::CMD_FILTER_X4);
    EXPECT_TRUE(project.doc.GetUndoList().empty());
    CEventManager::SendEvent(CMDCurveChangedEvent(&MD(), {b}, CMDCurveChangedEvent::KIND_DELETED));
    EXPECT_NE(Page(), nullptr) << "not inside the handler";
    Idle();
    EXPECT_EQ(Page(), nullptr);
}

TEST_F(CurvePage, CopyShowsTheCopyAndAReplacedPageHearsNothing)
{
    const std::int32_t a = AddCurve("a", kThree);
    Show(a);
    Command(C::CMD_COPY);
    ASSERT_EQ(MD().Curves().GetSize(), 2);
    // With one curve in the list before, the copy stands at index 1.
    const std::int32_t copy = MD().Curves()[1].GetId();
    EXPECT_EQ(events.front(), (std::pair<int, std::vector<std::int32_t>>{0, {copy}}));
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(Page()->GetCurveId(), copy);
    // The old page is gone: deleting its curve now leaves the copy's page.
    {
        CCPOwnerLock lock(&project.doc);
        MD().RemoveCurve(0);
    }
    // If the replaced page still listened, it would take this event for the end of its own curve
    // and have the pane emptied at the next idle step.
    CEventManager::SendEvent(CMDCurveChangedEvent(&MD(), {a}, CMDCurveChangedEvent::KIND_DELETED));
    Idle();
    EXPECT_NE(Page(), nullptr);
}

TEST_F(CurvePage, CompositeButtonsMarkSectionsAndUndoRestoresThem)
{
    const std::int32_t a = AddCurve("a", kThree);
    Show(a);
    // Eight positions give seven neighbouring pairs, each a row of its own while nothing is
    // marked.
    EXPECT_EQ(CompositeRows(), (std::vector<std::string>{"1 - 2", "2 - 3", "3 - 4", "4 - 5", "5 - 6", "6 - 7",
                                                         "7 - 8"}));
    // Must leave no undo record; the list of exactly three texts below would show one.
    CompositeRow("3 - 4")->OnEdit(std::nullopt, {}); // no button under a keyboard edit
    // Looks the row up on every click, since the Idle() at the end replaces the rows. A failed
    // ASSERT_NE leaves this lambda only, not the whole test.
    auto click = [this](const std::string& row, int button) {
        CMultiButtonProperty* r = CompositeRow(row);
        ASSERT_NE(r, nullptr) << row;
        const SGridRect rect{0, 0, 300, 20};
        // Clicks the middle of the button: half way between its left and right edges, and at 10 of
        // the row's height of 20.
        const SGridRect b = r->ButtonRect(rect, button);
        r->OnEdit(SGridPoint{(b.left + b.right) / 2, 10}, rect);
        Idle(); // the rows are rebuilt after the callback
    };
    // Button 0 creates the composite 3 - 4, and button 1 on the two rows below stretches it to 5
    // and then to 6, which gives the single row 3 - 6.
    click("3 - 4", 0);
    click("4 - 5", 1);
    click("5 - 6", 1);
    EXPECT_EQ(CompositeRows(), (std::vector<std::string>{"1 - 2", "2 - 3", "3 - 6   [Composite]", "6 - 7", "7 - 8"}));
    EXPECT_EQ(project.UndoTexts(), (std::vector<std::string>{"Curve a: Create Composite", "Curve a: Expand Composite",
                                                             "Curve a: Expand Composite"}));
    // Marking sections changes the curve and the undo list but sends no curve event.
    EXPECT_TRUE(events.empty());
    // Button 2 on the composite's row dissolves it whole, so the seven single pairs return after
    // one click and one record.
    click("3 - 6   [Composite]", 2);
    EXPECT_EQ(CompositeRows(), (std::vector<std::string>{"1 - 2", "2 - 3", "3 - 4", "4 - 5", "5 - 6", "6 - 7",
                                                         "7 - 8"}));
    ASSERT_TRUE(project.doc.Undo()); // the removal
    ASSERT_TRUE(project.doc.Undo());
    ASSERT_TRUE(project.doc.Undo());
    // Four records exist: create, expand, expand, remove. Undoing three of them leaves the
    // composite as it was first created, with mark 4 set and mark 5 still clear.
    EXPECT_EQ(Curve(a)->GetMarks()[4], 1);
    EXPECT_EQ(Curve(a)->GetMarks()[5], 0);
    ASSERT_TRUE(project.doc.Undo()); // before the composite was created
    EXPECT_EQ(Curve(a)->CountMarkedSections(), 0);
}

TEST_F(CurvePage, PointButtonsInsertAndKeepTwoPoints)
{
    const std::int32_t a = AddCurve("a", {{0, 400}, {100, 500}});
    Show(a);
    // Button 1 deletes a point and is refused here, because a curve keeps at least two.
    Page()->OnPointButton(1, 1);
    EXPECT_EQ(Curve(a)->GetPoints().GetSize(), 2) << "two points stay";
    Page()->OnPointButton(1, 0);
    // Index 9 is no point of the curve, so this call inserts nothing and the count stays at 3.
    Page()->OnPointButton(9, 0);
    EXPECT_EQ(Curve(a)->GetPoints().GetSize(), 3);
    Idle();
    EXPECT_NE(project.Row(CSelectedTolmirObject::MakeRowId(2, C::ROW_POINT_X)), nullptr);
    EXPECT_TRUE(project.doc.GetUndoList().empty());
    // One event for three calls: the refused deletion and the call for point 9 send none.
    EXPECT_EQ(events, (decltype(events){{2, {a}}}));
}

TEST_F(CurvePage, PointRowsAreMadeWhenFirstReadWithEveryPointsTextsAndIds)
{
    const std::int32_t a = AddCurve("a", kThree);
    Show(a);
    CPropertyItem* group = nullptr;
    for (int i = 0; i < project.Grid().GetPropertyCount(); ++i)
        if (project.Grid().GetProperty(i)->GetName().ToUtf8() == "Edit point data")
            group = project.Grid().GetProperty(i);
    ASSERT_NE(group, nullptr);
    // This check has to come before GetSubItemsCount(), because that call makes the rows and ends
    // the waiting state.
    EXPECT_TRUE(group->HasWaitingSubItems()) << "a collapsed group makes its rows when read";
    EXPECT_FALSE(group->IsExpanded());
    ASSERT_EQ(group->GetSubItemsCount(), 3);
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        const CPropertyItem* point = group->GetSubItem(j);
        ASSERT_EQ(point->GetKind(), EPropertyKind::DoublePairButton);
        // Names count from 1 and ids from 0: "Point 1" has the rows with index 0.
        EXPECT_EQ(point->GetName().ToUtf8(), "Point " + std::to_string(j + 1));
        ASSERT_EQ(point->GetSubItemsCount(), 2);
        const CPropertyItem* x = point->GetSubItem(0);
        const CPropertyItem* area = point->GetSubItem(1);
        EXPECT_EQ(x->GetData(), CSelectedTolmirObject::MakeRowId(j, C::ROW_POINT_X));
        EXPECT_EQ(area->GetData(), CSelectedTolmirObject::MakeRowId(j, C::ROW_POINT_AREA));
        EXPECT_EQ(std::get<double>(x->GetValue()), kThree[static_cast<std::size_t>(j)].x);
        EXPECT_EQ(std::get<double>(area->GetValue()), kThree[static_cast<std::size_t>(j)].y);
        // The lookup by id returns the very same row object, so an edit of that row reaches the
        // point it shows.
        EXPECT_EQ(project.Row(x->GetData()), x);
        EXPECT_EQ(x->GetName().ToUtf8(), "X-Position");
        EXPECT_EQ(area->GetName().ToUtf8(), "Area");
        EXPECT_TRUE(x->IsAllowEdit());
    }
}

TEST_F(CurvePage, UndoOfATypedPointPutsThePointBackAndRedoTypesItAgain)
{
    const std::int32_t a = AddCurve("a", kThree);
    // Finds the curve by id on each call and returns a copy of its points, so nothing is held
    // across an undo or redo.
    const auto points = [&] { return Curve(a)->GetPoints().Points(); };
    const std::vector<CPoint2D> typed = {{0, 400}, {150, 500}, {200, 300}};
    // x of the second point, then the area of the third, then a rename: three records.
    Show(a);
    project.Enter(CSelectedTolmirObject::MakeRowId(1, C::ROW_POINT_X), 150.0);
    Show(a);
    project.Enter(CSelectedTolmirObject::MakeRowId(2, C::ROW_POINT_AREA), 300.0);
    Show(a);
    CPropertyItem* name = project.Row(C::ROW_NAME);
    ASSERT_NE(name, nullptr);
    name->SetValue(CString("b"));
    project.ui.pane.OnPropertyChanged(name);
    ASSERT_EQ(project.doc.GetUndoList().size(), 3u);
    ASSERT_EQ(points(), typed);

    // Undoing the rename leaves the points as typed; each point record restores its own point.
    ASSERT_TRUE(project.doc.Undo());
    EXPECT_EQ(Curve(a)->GetProperties().strName.ToUtf8(), "a");
    EXPECT_EQ(points(), typed);
    // Takes back the typed area, so the third point returns from 300 to 450 while the second keeps
    // its typed x of 150.
    ASSERT_TRUE(project.doc.Undo());
    EXPECT_EQ(points(), (std::vector<CPoint2D>{{0, 400}, {150, 500}, {200, 450}}));
    ASSERT_TRUE(project.doc.Undo());
    EXPECT_EQ(points(), kThree);
    // The page shown again reads the restored point.
    Show(a);
    EXPECT_DOUBLE_EQ(project.Value(CSelectedTolmirObject::MakeRowId(1, C::ROW_POINT_X)), 100.0);

    // Redo runs in the order of typing: x, then the area, then the name. After two steps the
    // points are as typed and the name is still "a".
    ASSERT_TRUE(project.doc.Redo());
    ASSERT_TRUE(project.doc.Redo());
    EXPECT_EQ(points(), typed);
    ASSERT_TRUE(project.doc.Redo());
    EXPECT_EQ(Curve(a)->GetProperties().strName.ToUtf8(), "b");
    EXPECT_EQ(points(), typed);
}

TEST_F(CurvePage, DerivedCurvesRefuseMirrorDeleteAndPointEdits)
{
    const std::int32_t a = AddCurve("finished", kThree, true, MDTYPE_FINISHED);
    Show(a);
    // Each state goes in enabled, so the page itself must switch these two off for a curve of the
    // finished type.
    for (std::uint32_t id : {C::CMD_MIRROR, C::CMD_DELETE}) {
        SCommandState state{id, true, std::nullopt};
        Page()->OnUpdateCommandUI(state);
        EXPECT_FALSE(state.enabled) << id;
    }
    // Exporting and importing curves are document commands, offered for every curve.
    for (std::uint32_t id : {C::CMD_EXPORT, C::CMD_IMPORT}) {
        SCommandState state{id, true, std::nullopt};
        Page()->OnUpdateCommandUI(state);
        EXPECT_TRUE(state.enabled) << id;
    }
    SCommandState labels{C::CMD_DELETE_LABELS, true, std::nullopt};
    Page()->OnUpdateCommandUI(labels);
    EXPECT_TRUE(labels.enabled);
    // Sends the command although it is disabled: the page refuses it in the handler as well, not
    // just in the menu state.
    Command(C::CMD_DELETE);
    EXPECT_NE(Curve(a), nullptr);
    EXPECT_FALSE(project.Row(CSelectedTolmirObject::MakeRowId(0, C::ROW_POINT_X))->IsAllowEdit());
    // A derived curve gets no composite rows, although the plan has the same eight positions as in
    // the other tests.
    EXPECT_TRUE(CompositeRows().empty());
}

TEST_F(CurvePage, DeleteLabelsEmptiesThePagesCurveOnlyAndRedrawsTheViews)
{
    const std::int32_t a = AddCurve("a", kThree);
    const std::int32_t b = AddCurve("b", kThree);
    for (std::int32_t id : {a, b}) {
        CCPOwnerLock lock(&project.doc);
        Curve(id)->AddMeasureLabel(SMDMeasureLabel{});
        Curve(id)->AddMeasureLabel(SMDMeasureLabel{});
    }
    Show(a);
    // Adding the labels may have marked the document as modified, so the flag is reset to show
    // that the deletion sets it.
    project.doc.SetModifiedFlag(false);
    EXPECT_EQ(Command(C::CMD_DELETE_LABELS), 514); // the document's curve hint: every view redraws
    EXPECT_TRUE(Curve(a)->GetMeasureLabels().empty());
    EXPECT_EQ(Curve(b)->GetMeasureLabels().size(), 2u);
    EXPECT_TRUE(project.doc.IsModified());
    EXPECT_EQ(events, (decltype(events){{CMDCurveChangedEvent::KIND_DATA, {a}}}));
    // Nothing left to delete: nothing happens.
    events.clear();
    // The return value 0 asks for no redraw, unlike the 514 of the first call.
    EXPECT_EQ(Command(C::CMD_DELETE_LABELS), 0);
    EXPECT_TRUE(events.empty());
}
