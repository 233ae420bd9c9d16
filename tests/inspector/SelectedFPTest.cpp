/*
 * These tests drive the inspector page of one position in the last product through its rows and
 * commands, then check the plan, the undo list and the page itself. Show puts a fresh page into
 * the UI and runs the idle work; Enter and Command then act on whatever page the UI holds. Lengths
 * reads the plan directly, so stored values are checked apart from what the grid displays.
 * Positions are zero-based in the code but one-based in the position row: index 3 shows as 4.
 */
#include "PageFixtures.h"

#include "inspector/SelectedFP.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

using namespace pagetest;
using F = CSelectedFP;

namespace {

// Round stock, an oval pass, a round finished product whose positions have the lengths
// 0, 10, 20, 30, 40.
std::unique_ptr<CKaliberplan> LengthsPlan()
{
    return plantest::BuildTechnologyPlan(SECTION_ROUND, {SECTION_OVAL, SECTION_ROUND},
                                         {{0.0, 0.0}, {0.0, 10.0}, {1200.0, 20.0}, {900.0, 30.0}, {1500.0, 40.0}});
}

struct FPPage : ::testing::Test {
    SProject project{LengthsPlan()};
    std::vector<CSelectedObject*> selections;
    // The handler writes into selections through this, so the token is declared after that vector
    // and destroyed before it. The stored pointers are not owned and may outlive their pages;
    // compare them, but don't dereference old ones.
    CEventHandlerToken token{CEventManager::AddHandler<CSelectionEvent>(
        [this](CSelectionEvent* e) { selections.push_back(e->m_pSelected); })};

    // The UI takes ownership of the new page. The result is looked up again after idle, and is
    // valid only until another page replaces it.
    F* Show(int position)
    {
        project.ui.SetSelectedObject(std::make_unique<F>(position), &project.doc);
        Idle();
        return Page();
    }
    F* Page() { return dynamic_cast<F*>(project.ui.GetSelectedObject()); }
    // The page is looked up on each call, so one replaced by an earlier command is never used. The
    // hint is kept before idle runs, because idle work may change the page.
    std::int64_t Command(std::uint32_t id)
    {
        const std::int64_t hint = Page()->OnCommand(id);
        Idle();
        return hint;
    }
    CWalzprodukt& Last() { return *project.Plan().GetLastProduct(); }
    std::vector<double> Lengths()
    {
        std::vector<double> out;
        for (int i = 0; i < Last().GetSize(); ++i)
            out.push_back(Last().GetAt(i)->GetParams().length);
        return out;
    }
    // std::get throws if the row holds anything but a 32-bit integer, so a changed value type
    // fails the test.
    int Shown() { return std::get<std::int32_t>(project.Row(F::ROW_POSITION)->GetValue()); }
};

} // namespace

TEST_F(FPPage, ColdLengthsAreStoredWarmAndShownCold)
{
    project.Plan().SetColdDimensions(1);
    const double w = project.Plan().GetWarmFactor();
    // With a factor of 1 the cold and warm lengths would be equal and the checks below would prove
    // nothing.
    ASSERT_GT(w, 1.0);
    Show(2);
    EXPECT_EQ(selections.back(), Page()) << "the page announces its position";
    // The second number of the pair is the zero-based position.
    EXPECT_EQ(project.Plan().GetSelectedPosition(), std::make_pair(2, 2));
    project.Enter(F::ROW_LENGTH, 100.0);
    EXPECT_DOUBLE_EQ(Last().GetAt(2)->GetParams().length, 100.0 * w);
    Idle();
    EXPECT_DOUBLE_EQ(project.Value(F::ROW_LENGTH), 100.0);

    CPropertyItem* warm = project.Row(F::ROW_WARM);
    // SetValue changes only the row; OnPropertyChanged makes the page act on it. The stored length
    // stays 100 * w, so switching to warm changes just the number shown.
    warm->SetValue(true);
    project.ui.pane.OnPropertyChanged(warm);
    EXPECT_EQ(project.Plan().GetColdDimensions(), 0);
    EXPECT_DOUBLE_EQ(project.Value(F::ROW_LENGTH), 100.0 * w);
    EXPECT_EQ(project.UndoTexts(), (std::vector<std::string>{"Finished part: Length changed",
                                                             "Finished part: Dimensions defined in changed"}));
    project.ui.pane.OnPropertyChanged(warm); // already warm
    EXPECT_EQ(project.UndoTexts().size(), 2u);
}

TEST_F(FPPage, SplitHalvesThePositionAndShowsTheNextOne)
{
    Show(3);
    // The mean is taken before the split, because afterwards index 3 is the inserted position and
    // the old one has moved to 4.
    const double mean = (Last().GetSectionData(2).area + Last().GetSectionData(3).area) / 2;
    EXPECT_EQ(Command(F::CMD_SPLIT), HINT_DROP_SCENE);
    // The 30 at index 3 becomes 15 + 15, so the total stays 100.
    EXPECT_EQ(Lengths(), (std::vector<double>{0, 10, 20, 15, 15, 40}));
    EXPECT_NEAR(Last().GetSectionData(3).target_area, mean, 1e-9);
    // The products of the passes must grow from 5 to 6 positions too, to keep the same indices as
    // the last one.
    for (int pass = 0; pass < project.Plan().GetPassCount(); ++pass)
        EXPECT_EQ(project.Plan().GetProduct(pass)->GetSize(), 6) << pass;
    EXPECT_EQ(Shown(), 5);
    EXPECT_EQ(project.UndoTexts(), std::vector<std::string>{"Finished part: Split changed"});
}

TEST_F(FPPage, MergeMirrorAndRemove)
{
    Show(1);
    Command(F::CMD_MERGE);
    // Position 1 absorbs the next one, 10 + 20 = 30, and the page stays at index 1.
    EXPECT_EQ(Lengths(), (std::vector<double>{0, 30, 30, 40}));
    EXPECT_EQ(Shown(), 2);
    Command(F::CMD_MIRROR);
    EXPECT_EQ(Last().GetSize(), 7);
    // The mirrored half repeats the lengths backwards without the leading 0: four positions become
    // 2 * 4 - 1 = 7, and the total doubles from 100 to 200.
    EXPECT_EQ(Lengths(), (std::vector<double>{0, 30, 30, 40, 40, 30, 30}));
    Show(1);
    EXPECT_EQ(Command(F::CMD_REMOVE), 0) << "the first two positions stay";
    Show(6);
    Command(F::CMD_REMOVE);
    EXPECT_EQ(Last().GetSize(), 6);
    EXPECT_EQ(Page()->GetPosition(), 5);
    // Merge, mirror and the second removal count; the refused removal leaves no undo entry.
    EXPECT_EQ(project.UndoTexts().size(), 3u);
}

TEST_F(FPPage, CommandsCheckTheirRuleAgain)
{
    struct SCase {
        int position;
        std::uint32_t command;
    };
    // Split reads the position before, Merge the one after; Next and Previous stop at the ends.
    for (const SCase c : {SCase{0, F::CMD_SPLIT}, SCase{0, F::CMD_MERGE}, SCase{4, F::CMD_MERGE},
                          SCase{4, F::CMD_NEXT}, SCase{0, F::CMD_PREVIOUS}, SCase{0, F::CMD_APPEND}}) {
        SCOPED_TRACE(c.command);
        Show(c.position);
        // The state starts as enabled, so a false afterwards can only come from the page. The
        // command is then sent anyway, which must change neither the lengths nor the position.
        SCommandState state{c.command, true, std::nullopt};
        Page()->OnUpdateCommandUI(state);
        EXPECT_FALSE(state.enabled);
        Command(c.command);
        EXPECT_EQ(Lengths(), (std::vector<double>{0, 10, 20, 30, 40}));
        EXPECT_EQ(Page()->GetPosition(), c.position);
    }
    EXPECT_TRUE(project.UndoTexts().empty());
    Show(2);
    EXPECT_EQ(Command(F::CMD_NEXT), HINT_REPAINT);
    EXPECT_EQ(Shown(), 4);
    EXPECT_EQ(project.Plan().GetSelectedPosition(), std::make_pair(2, 3));
}

TEST_F(FPPage, LeftMovesTheBoundaryWithoutUndo)
{
    Show(3);
    project.Enter(F::ROW_OFFSET, 5.0);
    auto* buttons = dynamic_cast<CMultiButtonProperty*>(project.Row(F::ROW_OFFSET)->GetParent()->GetSubItem(1));
    ASSERT_NE(buttons, nullptr);
    const SGridRect rect{0, 0, 200, 20};
    const SGridRect left = buttons->ButtonRect(rect, 0);
    // The click lands in the middle of the first button. ButtonRect and OnEdit need the same
    // rectangle, or the point could miss it.
    buttons->OnEdit(SGridPoint{(left.left + left.right) / 2, 10}, rect);
    // The offset of 5 moves from position 3 to position 4: 30 becomes 25 and 40 becomes 45, so
    // their sum stays 70.
    EXPECT_EQ(Lengths(), (std::vector<double>{0, 10, 20, 25, 45}));
    EXPECT_TRUE(project.UndoTexts().empty());
}

TEST_F(FPPage, RemovalElsewhereKeepsTheIndexInsideTheProduct)
{
    Show(4);
    {
        // The inner scope releases the lock before the event goes out.
        CCPOwnerLock lock(&project.doc);
        project.Plan().OnFinishedProductChanged(CP_FP_REMOVE, 4);
    }
    CEventManager::SendEvent(CFPChangedEvent(&project.doc, CFPChangedEvent::KIND_REMOVED, 4));
    // Index 4 no longer exists among the four positions left, so the page falls back to 3. No idle
    // run is needed for this.
    EXPECT_EQ(Page()->GetPosition(), 3);
    EXPECT_EQ(Shown(), 4);
    // Events for positions the product lacks leave the page where it is.
    CEventManager::SendEvent(CFPChangedEvent(&project.doc, CFPChangedEvent::KIND_PROPERTY, 40));
    CEventManager::SendEvent(CFPChangedEvent(&project.doc, CFPChangedEvent::KIND_ADDED, 40));
    EXPECT_EQ(Shown(), 4);
    EXPECT_EQ(Page()->GetPosition(), 3);
}
