/*
 * Shows the page of the rolling position selected in the plan and checks which rows can be edited,
 * what an edit writes into the plan and which plan events refresh the page. Show() selects a pass
 * and position first, as the page takes both from the plan when it is activated. Edits then go
 * through the grid; the tests compare the section data, the undo texts and the recorded plan
 * events, and call Idle() where the page catches up later. A shown page is tied to its position:
 * edits after the selection has moved are dropped, and events of other positions are ignored.
 */
#include "PageFixtures.h"

#include "inspector/PageRegistry.h"
#include "platform/CLocaleNumbers.h"
#include "inspector/SelectedRP.h"
#include "rolling/Querschnitt.h"
#include "rolling/SectionFormulas.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <cmath>

using namespace pagetest;
using R = CSelectedRP;

namespace {

// Round stock, passes round, oval, round: the link is allowed in pass 3 (after the oval).
std::unique_ptr<CKaliberplan> ThreePassPlan()
{
    // Five columns give positions 0 to 4; with the stock as pass 0 the three shapes make passes 1
    // to 3.
    return plantest::BuildTechnologyPlan(SECTION_ROUND, {SECTION_ROUND, SECTION_OVAL, SECTION_ROUND},
                               {{0.0, 0.0}, {0.0, 30.0}, {1200.0, 60.0}, {900.0, 80.0}, {1500.0, 50.0}});
}

struct RPPage : ::testing::Test {
    SProject project{ThreePassPlan()};
    SPlanEvents events;

    CSelectedRP* Show(int pass, int position)
    {
        {
            CCPOwnerLock lock(&project.doc);
            // The selection has to stand before the page is created below, because the page is
            // given no pass or position of its own.
            lock.GetPlan()->SetSelectedPosition(pass, position);
        }
        project.ui.SetSelectedObject(CreatePage("CSelectedRP"), &project.doc);
        // Pending work from activating the page is finished first and its events are thrown away,
        // so a test sees only what its own actions send.
        Idle();
        events.plan.clear();
        return dynamic_cast<CSelectedRP*>(project.ui.GetSelectedObject());
    }
    const SCSData& Section(int pass, int position) { return project.Plan().GetSectionData(pass, position); }
    bool Enabled(std::uint64_t id) { return project.Row(id)->IsEnabled(); }
};

} // namespace

TEST_F(RPPage, ActivatingWithoutSelectionSelectsTheFirstPositionAndShowsTheEditor)
{
    {
        CCPOwnerLock lock(&project.doc);
        // A pass and position of -1 mean that nothing is selected. Show() would set a selection,
        // so this test creates the page itself.
        lock.GetPlan()->SetSelectedPosition(-1, -1);
    }
    project.ui.SetSelectedObject(CreatePage("CSelectedRP"), &project.doc);
    EXPECT_EQ(project.Plan().GetSelectedPosition(), std::make_pair(0, 0));
    EXPECT_EQ(project.ui.editorShown, 1);
    // The caption counts passes from 0, the stock, but cross-sections from 1, so position 0 reads
    // as 1.
    EXPECT_EQ(project.ui.pane.GetCaption().ToUtf8(), "Pass 0, Cross-section 1");
    auto* page = dynamic_cast<CSelectedRP*>(project.ui.GetSelectedObject());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetShownPass(), 0);
    EXPECT_EQ(page->GetDocument(), &project.doc);
}

TEST_F(RPPage, EnableRulesFollowPassAndPosition)
{
    // The rows that stay editable at positions 0 and 1; they are also part of the full list below.
    const std::uint64_t corrections[] = {R::ROW_HEIGHT_CORRECTION, R::ROW_WIDTH_CORRECTION, R::ROW_DRAFT_FRONT,
                                         R::ROW_DRAFT_REAR,        R::ROW_RESET_FLASH,      R::ROW_FLASH_FRONT,
                                         R::ROW_FLASH_REAR};
    const std::uint64_t all[] = {R::ROW_TYPE,          R::ROW_DRAFT,          R::ROW_GROOVE,
                                 R::ROW_EDGES,         R::ROW_REDUCTION,      R::ROW_LINK,
                                 R::ROW_GROOVE_DEPTH,  R::ROW_DRAFT_ANGLE,    R::ROW_RESET_RADII,
                                 R::ROW_TOP_RADIUS,    R::ROW_DIAGONAL_RADIUS, R::ROW_SIDE_RADIUS,
                                 R::ROW_RESET_FLASH,   R::ROW_FLASH_FRONT,    R::ROW_FLASH_REAR,
                                 R::ROW_HEIGHT_CORRECTION, R::ROW_WIDTH_CORRECTION, R::ROW_DRAFT_FRONT,
                                 R::ROW_DRAFT_REAR,    R::ROW_LENGTH_CORRECTION, R::ROW_RELATIVE_MOTION};
    auto isCorrection = [&](std::uint64_t id) { return std::find(std::begin(corrections), std::end(corrections), id) != std::end(corrections); };

    SCOPED_TRACE("pass 0: nothing");
    // Pass 0 is the stock, where even an inner position such as 3 has nothing to edit.
    Show(0, 3);
    for (std::uint64_t id : all)
        EXPECT_FALSE(Enabled(id)) << id;
    for (std::uint64_t id : {R::ROW_TOTAL_REDUCTION, R::ROW_OLD_REDUCTION, R::ROW_PRODUCT_AREA, R::ROW_FILLING})
        EXPECT_FALSE(Enabled(id)) << "read-only " << id;

    for (int position : {0, 1}) {
        SCOPED_TRACE(position);
        Show(2, position);
        // Goes through the full list, so it proves both sides: the correction rows are enabled and
        // the others are not.
        for (std::uint64_t id : all)
            EXPECT_EQ(Enabled(id), isCorrection(id)) << id;
    }

    // An oval section takes a top and a side radius but no diagonal radius and no edges. The link
    // needs an oval in the pass before, and pass 1 is round.
    Show(2, 3); // oval, middle pass
    EXPECT_TRUE(Enabled(R::ROW_TYPE));
    EXPECT_TRUE(Enabled(R::ROW_REDUCTION));
    EXPECT_FALSE(Enabled(R::ROW_LINK)) << "the pass before is round";
    EXPECT_TRUE(Enabled(R::ROW_TOP_RADIUS));
    EXPECT_TRUE(Enabled(R::ROW_SIDE_RADIUS));
    EXPECT_FALSE(Enabled(R::ROW_DIAGONAL_RADIUS));
    EXPECT_FALSE(Enabled(R::ROW_EDGES)) << "no round edges for ovals";

    // Pass 3 is the last and follows the oval of pass 2, so the link becomes available while the
    // type is fixed. A round section has no top radius to set or reset.
    Show(3, 3); // round finished product after the oval
    EXPECT_FALSE(Enabled(R::ROW_TYPE)) << "the last pass keeps its shape";
    EXPECT_TRUE(Enabled(R::ROW_LINK));
    EXPECT_FALSE(Enabled(R::ROW_TOP_RADIUS));
    EXPECT_FALSE(Enabled(R::ROW_RESET_RADII));
}

TEST_F(RPPage, ReductionEditNamesAllPositionsAndRelativeMotionItsOwn)
{
    Show(2, 3);
    const double before = project.Value(R::ROW_REDUCTION);
    // Rows show percent while the plan stores fractions: one more here is one percentage point, or
    // 0.01 in the section's reduction.
    project.Enter(R::ROW_REDUCTION, before + 1.0);
    project.Enter(R::ROW_RELATIVE_MOTION, 2.0);
    Idle();
    ASSERT_EQ(project.UndoTexts().size(), 2u);
    // The text names pass 2 and position 3, the position counted from 1 and therefore written as
    // 4.
    EXPECT_EQ(project.UndoTexts()[1], "Cross-section 2, 4: Relative motion changed");
    // The reduction reports pass and position -1, meaning all positions, since other passes have
    // to follow it. The relative motion concerns its own position and names 2 and 3.
    EXPECT_EQ(events.plan, (std::vector<SPlanEvents::SEvent>{{-1, -1, 2}, {2, 3, 2}}));
    EXPECT_NEAR(project.Plan().GetPosition(2, 3)->GetParams().relative_motion, 0.02, 1e-12);
    EXPECT_NEAR(Section(2, 3).reduction * 100, before + 1.0, 1e-6);
    EXPECT_NEAR(project.Value(R::ROW_OLD_REDUCTION), before, 1e-9) << "old rows keep the entry value";
    EXPECT_NEAR(project.Value(R::ROW_REDUCTION), before + 1.0, 1e-6);
}

TEST_F(RPPage, UnchangedOrRejectedEditsRecordNothingAndShowTheStoredValue)
{
    Show(2, 3);
    const double length = project.Value(R::ROW_LENGTH_CORRECTION);
    // Entering the value already shown is no change and must not make a record.
    project.Enter(R::ROW_LENGTH_CORRECTION, length);
    // A length correction below minus half the length (80 mm) is refused by the position.
    project.Enter(R::ROW_LENGTH_CORRECTION, -60.0);
    Idle();
    EXPECT_TRUE(project.UndoTexts().empty());
    EXPECT_TRUE(events.plan.empty());
    // The row is back at the stored value, so the refused -60 does not stay visible. The limit is
    // -40 for a length of 80.
    EXPECT_DOUBLE_EQ(project.Value(R::ROW_LENGTH_CORRECTION), length);
}

TEST_F(RPPage, LinkOnRecalculatesTheColumnAndOffDoesNot)
{
    Show(3, 3);
    // The test does not assume how the plan starts. It toggles the link twice, so both directions
    // occur in either case and the link ends as it began.
    const bool linked = project.Plan().IsRuleLinked(3, 3) != 0;
    project.Tick(R::ROW_LINK, linked ? 0 : 1);
    project.Tick(R::ROW_LINK, linked ? 1 : 0);
    Idle();
    ASSERT_EQ(events.plan.size(), 2u);
    // Switching on recalculates and is reported for all positions; switching off touches the one
    // position.
    const SPlanEvents::SEvent on{-1, -1, 2};
    const SPlanEvents::SEvent off{3, 3, 2};
    EXPECT_EQ(events.plan[0], linked ? off : on);
    EXPECT_EQ(events.plan[1], linked ? on : off);
}

TEST_F(RPPage, UntickedTopRadiusFallsBackToTheComputedValue)
{
    Show(2, 3);
    project.Tick(R::ROW_TOP_RADIUS, 1); // the radius in force becomes the section's own
    EXPECT_EQ(Section(2, 3).top_radius_set, 1);
    project.Tick(R::ROW_TOP_RADIUS, 2);
    Idle();
    EXPECT_EQ(Section(2, 3).top_radius_set, 0);
    EXPECT_EQ(project.Number(R::ROW_TOP_RADIUS)->m_checkState, 2);
    // An unticked row still shows a number, namely the radius now in force for the section.
    EXPECT_DOUBLE_EQ(project.Value(R::ROW_TOP_RADIUS), Section(2, 3).top_radius);
}

TEST_F(RPPage, FlashRadiiEqualToTheRollDefaultAreNoOwnRadii)
{
    Show(2, 3);
    const double def = project.Plan().GetRollDimensions()->GetData().default_flash_corner_radius;
    // The section has radii of its own as long as one of the two differs from the roll default.
    // After both are raised by 1 they match each other and still count as own; the flag drops to 0
    // once both are back at the default.
    project.Enter(R::ROW_FLASH_FRONT, def + 1.0);
    EXPECT_EQ(Section(2, 3).flash_radii_set, 1);
    project.Enter(R::ROW_FLASH_REAR, def + 1.0);
    EXPECT_EQ(Section(2, 3).flash_radii_set, 1) << "equal to each other, not to the default";
    project.Enter(R::ROW_FLASH_FRONT, def);
    project.Enter(R::ROW_FLASH_REAR, def);
    EXPECT_EQ(Section(2, 3).flash_radii_set, 0);
}

TEST_F(RPPage, RadiusLimitsFollowTheEquivalentDiameter)
{
    Show(2, 3);
    const double d = DiameterFromArea(Section(2, 3).area, 0.0);
    // The half diameter lies outside both ranges. With d = 60 the top radius starts at 31, from
    // 30.1 rounded up, and the side radius ends at 29, from 29.9 rounded down.
    EXPECT_EQ(project.Number(R::ROW_TOP_RADIUS)->m_lower, std::ceil(d / 2 + 0.1));
    EXPECT_EQ(project.Number(R::ROW_SIDE_RADIUS)->m_upper, std::floor(d / 2 - 0.1));
    EXPECT_EQ(project.Number(R::ROW_TOP_RADIUS)->m_upper, 1000.0);
}

TEST_F(RPPage, EditAfterTheSelectionMovedIsDropped)
{
    Show(2, 3);
    {
        CCPOwnerLock lock(&project.doc);
        lock.GetPlan()->SetSelectedPosition(2, 4); // the editor moved; its event is not yet here
    }
    // Copied by value, so that it keeps the state before the edit.
    const SCSData before = Section(2, 4);
    project.Enter(R::ROW_HEIGHT_CORRECTION, 3.0);
    Idle();
    EXPECT_TRUE(project.UndoTexts().empty());
    // The edit must reach neither the newly selected position nor the one the page still shows.
    EXPECT_EQ(Section(2, 4).height_correction, before.height_correction);
    EXPECT_EQ(Section(2, 3).height_correction, 0.0);
}

TEST_F(RPPage, OnlyEventsOfTheShownPositionOrOfPositionsThePlanLacksRefresh)
{
    auto* page = Show(2, 3);
    const double shown = project.Value(R::ROW_HEIGHT_CORRECTION);
    // Writes the height into the plan without the page's help and without sending an event here,
    // so the row stays old until an event makes the page read again.
    auto setHeight = [this](double h) {
        CCPOwnerLock lock(&project.doc);
        SCSData cs = Section(2, 3);
        cs.height_correction = h;
        project.Plan().GetPosition(2, 3)->GetQuerschnitt()->SetCSdata(cs, 1);
    };
    auto send = [this](int pass, int position) {
        CEventManager::SendEvent(CCPChangedEvent(&project.doc, pass, position, CCPChangedEvent::KIND_EDITED));
    };
    setHeight(1.5);
    send(2, 4);
    EXPECT_EQ(project.Value(R::ROW_HEIGHT_CORRECTION), shown) << "another position";
    send(2, 3);
    EXPECT_EQ(project.Value(R::ROW_HEIGHT_CORRECTION), 1.5);
    struct SCase {
        int pass;
        int position;
        double height;
    };
    // The plan has passes 0 to 3 and positions 0 to 4, so pass 7 and position 99 do not exist.
    // Each case sets another height than the one before, from 1.5 to 0.5 and then 1.0, so that a
    // missing refresh would show.
    for (const SCase c : {SCase{7, 0, 0.5}, SCase{2, 99, 1.0}}) {
        SCOPED_TRACE(c.pass);
        setHeight(c.height);
        send(c.pass, c.position);
        EXPECT_EQ(project.Value(R::ROW_HEIGHT_CORRECTION), c.height) << "taken as an event for all positions";
    }
    EXPECT_EQ(page->GetShownPosition(), 3);
}

// A reduction the plan refuses says why and what the pass takes; the next taken edit clears it.
TEST_F(RPPage, ARefusedReductionSaysWhyAndWhatThePassTakes)
{
    Show(2, 3);
    const double before = project.Value(R::ROW_REDUCTION);
    // The limits are fractions and the messages show percent, hence the factor 100 in the helper
    // below.
    const auto [lower, upper] = project.Plan().GetReductionLimits(2, 3);
    const auto percent = [](double fraction) { return platform::FormatC("%.2f", fraction * 100); };
    struct SCase {
        double entered;
        std::string says;
    };
    // The two values fail for different reasons: 0 is below what this pass takes by itself, while
    // 59 is turned down because of the other passes. The texts differ accordingly, and the second
    // also names the reduction that stays.
    const SCase cases[] = {
        {0.0, "Reduction 0.00 % refused: this pass takes no less than " + percent(lower) + " %."},
        {59.0, "Reduction 59.00 % refused: with it the other passes cannot reach the area of the finished product. "
               "The reduction stays " +
                   platform::FormatC("%.2f", before) + " %; this pass takes " + percent(lower) + " % to " +
                   percent(upper) + " % when the other passes can follow."},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.entered);
        project.Enter(R::ROW_REDUCTION, c.entered);
        EXPECT_EQ(project.ui.pane.GetLastRefusal().ToUtf8(), c.says);
        // The row returns to the old value within the edit, without an Idle() call.
        EXPECT_DOUBLE_EQ(project.Value(R::ROW_REDUCTION), before);
        EXPECT_TRUE(project.UndoTexts().empty());
    }
    project.Enter(R::ROW_REDUCTION, before + 0.1);
    EXPECT_TRUE(project.ui.pane.GetLastRefusal().IsEmpty());
    // The single record belongs to the accepted edit; the refused ones before it left nothing.
    EXPECT_EQ(project.UndoTexts().size(), 1u);
}

// The computed rows follow a rebuild that changed what they show; the rows the user types into
// are left alone.
TEST_F(RPPage, ARebuildRewritesTheComputedRowsOnly)
{
    CSelectedRP* page = Show(2, 3);
    ASSERT_NE(page, nullptr);
    const double lengthCorrection = project.Value(R::ROW_LENGTH_CORRECTION);
    // The value is put into the row but not announced to the page, so the row now differs from the
    // plan.
    project.Number(R::ROW_LENGTH_CORRECTION)->SetValue(lengthCorrection + 7.0); // being typed
    {
        // What a rebuild pass writes into the plan: new areas and filling of the shown section,
        // a new finished area of the column.
        CCPOwnerLock lock(&project.doc);
        // Pass 2 holds the shown section, and the last pass supplies the finished area for the
        // total reduction.
        for (const int pass : {2, project.Plan().GetPassCount()}) {
            CQuerschnitt* section = project.Plan().GetPosition(pass, 3)->GetQuerschnitt();
            SCSData d = section->GetCSdata();
            d.area *= 0.97;
            d.impression_area *= 1.02;
            d.filling_ratio = 0.875;
            section->OverwriteCSdata(d);
        }
    }
    page->OnDocumentRebuilt();
    const SCSData& d = Section(2, 3);
    const double stock = project.Plan().GetSectionData(0, 3).area;
    const double finished = project.Plan().GetSectionData(project.Plan().GetPassCount(), 3).area;
    // The filling ratio of 0.875 appears as 87.5. The total reduction compares the finished area
    // with the stock: 970 left of 1000 would be 3 percent, and a stock area of 0 gives 0.
    const std::pair<std::uint64_t, double> rows[] = {{R::ROW_PRODUCT_AREA, d.area},
                                                     {R::ROW_IMPRESSION_AREA, d.impression_area},
                                                     {R::ROW_FILLING, 87.5},
                                                     {R::ROW_TOTAL_REDUCTION, stock > 0 ? (1.0 - finished / stock) * 100.0 : 0.0}};
    for (const auto& [id, value] : rows)
        EXPECT_NEAR(project.Value(id), value, 1e-9) << id;
    EXPECT_EQ(project.Value(R::ROW_LENGTH_CORRECTION), lengthCorrection + 7.0) << "a typed row is not rewritten";
}
