/*
 * Checks the rules a plan applies between neighbouring passes and positions: reduction limits, the
 * choice and use of spread tables, zone lengths, spread ratios, and the volumes and lengths that
 * follow. Many tests build a plan and then overwrite single sections directly, after any type
 * change, because a type change redistributes the column and would disturb the values a case
 * fixes. The spread rules read a position together with the same position one pass earlier; the
 * zone rules walk to its neighbours within the pass. Position 2 is the usual subject since it has
 * neighbours on both sides.
 */
#include "PlanFixtures.h"
#include "rolling/SpreadTables.h"
#include "rolling/Walzposition.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using plantest::BuildPlan;

// Sets the shape, then the ratio and reduction directly (no validation, no notification).
void Overwrite(CKaliberplan& plan, int pass, int position, std::uint32_t type, double ratio, double reduction)
{
    CWalzposition* p = plan.GetPosition(pass, position);
    // The type change goes first: it redistributes the column, which could undo a ratio or
    // reduction written earlier. The section is fetched afterwards so that the pointer refers to
    // the one now in place.
    p->ChangeSectionType(type);
    CQuerschnitt* s = p->GetQuerschnitt();
    SCSData d = s->GetCSdata();
    d.type = type;
    d.ratio = ratio;
    d.reduction = reduction;
    s->OverwriteCSdata(d);
}

void SetSpreadTable(CKaliberplan& plan, int pass, int position, int table)
{
    CWalzposition* p = plan.GetPosition(pass, position);
    SRPParams params = p->GetParams();
    params.spread_table = static_cast<std::uint8_t>(table);
    p->SetParamsDirect(params);
}

std::vector<plantest::SPositionSpec> FourPositions(std::uint32_t type)
{
    return {{type, 400.0, 0.0}, {type, 300.0, 50.0}, {type, 250.0, 60.0}, {type, 200.0, 80.0}};
}

TEST(PassTechnology, ThermalLimits)
{
    auto plan = BuildPlan(2, FourPositions(SECTION_ROUND));
    // Default stock: expansion 0.015, shrinkage 0.0015, N = 2.
    EXPECT_DOUBLE_EQ(plan->ThermalFactor(1), 1.01425);
    // Pass 1's factor is 1.015 - 0.0015 / 2 = 1.01425. Squaring its ratio to the full expansion
    // turns a linear shrinkage into one of area, about 0.15 %, which serves as a floor for the
    // lower limit.
    const double natural = 1.0 - std::pow(1.01425 / 1.015, 2);
    EXPECT_NEAR(natural, 0.00148, 5e-6);
    const auto [lower, upper] = plan->GetReductionLimits(1, 0);
    const SLimitRecord record = plan->GetLimits()->Lookup(CGrenzabnahme::Key(SECTION_ROUND, SECTION_ROUND));
    EXPECT_NEAR(lower, std::max(natural, record.min_reduction), 1e-15);
    // The upper limit is raised to the lower one where the record's maximum falls below it, so the
    // range cannot turn inside out.
    EXPECT_DOUBLE_EQ(upper, std::max(lower, record.max_reduction));
}

TEST(PassTechnology, EquivalentReductionInvertsTheTable)
{
    struct Case {
        int table;
        double previousRatio;
        double expected;
        const char* why;
    };
    const Case cases[] = {
        {0, 1.32, 0.08, "a row of table 0"},
        {0, 1.365, 0.0895, "halfway along a segment"},
        {0, 0.9, 0.0, "below a first row at y = 1: a0, no division by zero"},
        {1, 0.95, 0.1, "table 1's a0"},
        {5, 0.5, 0.0, "table 5"},
        {3, 1.0, 0.0, "table 3 below its first row keeps the slope through y = 1"},
        {3, 1.15, 0.02, "halfway to the first row of table 3"},
        {0, 4.73, 0.368 + 0.027, "beyond the last row along the last segment"},
    };
    auto plan = BuildPlan(2, FourPositions(SECTION_OVAL));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The ratio is set in pass 1 and the table in pass 2: the equivalent reduction reads the
        // earlier pass's shape through the current pass's table.
        Overwrite(*plan, 1, 2, SECTION_OVAL, c.previousRatio, 0.1);
        SetSpreadTable(*plan, 2, 2, c.table);
        const double m = plan->EquivalentReduction(2, 2);
        EXPECT_TRUE(std::isfinite(m));
        EXPECT_NEAR(m, c.expected, 1e-12);
    }
}

TEST(PassTechnology, RuleLinkedOnlyAfterAnOvalLikePass)
{
    auto plan = BuildPlan(2, FourPositions(SECTION_OVAL));
    CWalzposition* p = plan->GetPosition(2, 2);
    SRPParams params = p->GetParams();
    params.reduction_linked = 1;
    p->SetParamsDirect(params);
    Overwrite(*plan, 2, 2, SECTION_ROUND, 1.0, 0.1);
    EXPECT_EQ(plan->IsRuleLinked(2, 2), 1);
    EXPECT_EQ(plan->IsRuleLinked(0, 2), 0);
    Overwrite(*plan, 1, 2, SECTION_SQUARE, 1.0, 0.1);
    EXPECT_EQ(plan->IsRuleLinked(2, 2), 0) << "the previous pass does not spread";
    // The lens brings back an earlier pass that spreads, leaving the rhomb in pass 2 as the only
    // reason for the 0.
    Overwrite(*plan, 1, 2, SECTION_LENS, 1.5, 0.1);
    Overwrite(*plan, 2, 2, SECTION_RHOMB, 1.5, 0.1);
    EXPECT_EQ(plan->IsRuleLinked(2, 2), 0) << "an oval-like section has its own reduction";
    // With a round after a lens the shapes would allow the link, so the cleared flag alone decides
    // the last result.
    params.reduction_linked = 0;
    p->SetParamsDirect(params);
    Overwrite(*plan, 2, 2, SECTION_ROUND, 1.0, 0.1);
    EXPECT_EQ(plan->IsRuleLinked(2, 2), 0);
}

TEST(PassTechnology, ZoneLengthReachingTheEndIsOpen)
{
    // Areas 400, 300, 250, 200: every neighbour is more than 10 % thicker than the last one.
    auto plan = BuildPlan(2, FourPositions(SECTION_ROUND));
    // 1e6 marks a zone without an end. The last position has no neighbour on its right to stop the
    // walk, so the thicker 250 on its left does not matter.
    EXPECT_EQ(plan->ZoneLength(2, 3), 1e6);
    // Position 2: left neighbour 300 > 275 stops half-way into position 2's stretch; right
    // neighbour 200 is thinner, and the walk runs off the end.
    EXPECT_EQ(plan->ZoneLength(2, 2), 1e6);
    // Position 1 (300 x 1.1 = 330): position 0 is not walked; right 250 and 200 are thinner.
    EXPECT_EQ(plan->ZoneLength(2, 1), 1e6);
}

TEST(PassTechnology, ZoneLengthStopsAtThickerNeighbours)
{
    // The limit is 200 x 1.1 = 220: the 205 lies within it and is walked over in full, while each
    // 400 ends the walk half-way along the stretch leading to it. A thick last position therefore
    // keeps the zone finite.
    std::vector<plantest::SPositionSpec> positions = {
        {SECTION_ROUND, 400.0, 0.0}, {SECTION_ROUND, 400.0, 50.0}, {SECTION_ROUND, 200.0, 60.0},
        {SECTION_ROUND, 205.0, 70.0}, {SECTION_ROUND, 400.0, 80.0}};
    auto plan = BuildPlan(2, positions);
    // Position 2 (220): left 400 stops at half of 60; right 205 adds 70; then 400 adds half of 80.
    EXPECT_DOUBLE_EQ(plan->ZoneLength(2, 2), 30.0 + 70.0 + 40.0);
}

TEST(PassTechnology, CalcSpreadKeepsRoundAndSquareRatios)
{
    auto plan = BuildPlan(2, FourPositions(SECTION_ROUND));
    CWalzposition* p = plan->GetPosition(2, 2);
    const double before = p->GetQuerschnitt()->GetCSdata().ratio;
    // For a round the call returns 1 though it leaves the ratio alone, so 1 does not mean that
    // something changed.
    EXPECT_EQ(p->CalcSpread(), 1);
    EXPECT_EQ(p->GetQuerschnitt()->GetCSdata().ratio, before);

    auto loose = CWalzposition::CWalzpositionFromData(SRPParams{}, plantest::SectionRecord(SECTION_OVAL, 100.0));
    EXPECT_EQ(loose->CalcSpread(), 0) << "not in a plan";
}

TEST(PassTechnology, CalcSpreadLensAfterLens)
{
    auto plan = BuildPlan(2, FourPositions(SECTION_LENS));
    SetSpreadTable(*plan, 2, 2, 0);
    // Previous ratio 2.25 stands for a = 0.2; a reduction of 0.15 spreads no further.
    Overwrite(*plan, 1, 2, SECTION_LENS, 2.25, 0.1);
    Overwrite(*plan, 2, 2, SECTION_LENS, 1.5, 0.15);
    CWalzposition* p = plan->GetPosition(2, 2);
    EXPECT_EQ(p->CalcSpread(), 1);
    // 1.001 is the result for a lens whose reduction, 0.15, stays under the 0.2 already equivalent
    // to the incoming shape; it keeps the ratio just above 1.
    EXPECT_DOUBLE_EQ(p->GetQuerschnitt()->GetCSdata().ratio, 1.001);
    EXPECT_DOUBLE_EQ(plan->CalcSectionRatio(2, 2), 1.001);

    // A reduction beyond the equivalent one: the rest, relative to what is left, in the table.
    Overwrite(*plan, 2, 2, SECTION_LENS, 1.5, 0.6);
    // Of the 0.8 left after the equivalent reduction, 0.6 - 0.2 = 0.4 is new, so the table is read
    // at 0.4 / 0.8 = 0.5.
    const double expected = LookupSpreadTable((0.6 - 0.2) / 0.8, 0);
    EXPECT_DOUBLE_EQ(plan->CalcSectionRatio(2, 2), expected);
    EXPECT_EQ(p->CalcSpread(), 1);
    EXPECT_DOUBLE_EQ(p->GetQuerschnitt()->GetCSdata().ratio, expected);
}

TEST(PassTechnology, CalcSpreadRoundToOval)
{
    auto plan = BuildPlan(2, FourPositions(SECTION_OVAL));
    Overwrite(*plan, 1, 2, SECTION_ROUND, 1.0, 0.1);
    Overwrite(*plan, 2, 2, SECTION_OVAL, 1.5, 0.25);
    SetSpreadTable(*plan, 2, 2, 2);
    const double ratioDb1 = plan->CalcSectionRatio(2, 2);
    EXPECT_DOUBLE_EQ(ratioDb1, plan->RoundToOvalSpread(2, 2, 0.25));
    // Makes sure the rule and the table give different numbers for these inputs, or the database
    // switch below would prove nothing.
    EXPECT_NE(ratioDb1, LookupSpreadTable(0.25, 2)) << "the round-to-oval rule, not the table";
    CWalzposition* p = plan->GetPosition(2, 2);
    EXPECT_EQ(p->CalcSpread(), 1);
    EXPECT_DOUBLE_EQ(p->GetQuerschnitt()->GetCSdata().ratio, ratioDb1);
    plan->SetDatabase(0);
    EXPECT_DOUBLE_EQ(plan->CalcSectionRatio(2, 2), LookupSpreadTable(0.25, 2));
    EXPECT_EQ(p->CalcSpread(), 1);
    EXPECT_DOUBLE_EQ(p->GetQuerschnitt()->GetCSdata().ratio, LookupSpreadTable(0.25, 2));
}

TEST(PassTechnology, ContactLengthWalk)
{
    // Pass 2 areas 400, 300, 250, 200 at position 3 (200): position 2 is 25 % thicker, so a
    // third of position 3's 80 mm; no position after it.
    auto plan = BuildPlan(2, FourPositions(SECTION_OVAL));
    Overwrite(*plan, 1, 3, SECTION_ROUND, 1.0, 0.1);
    const SCSData& incoming = plan->GetSectionData(1, 3);
    // The incoming round's full height scales both arguments: the roll diameter and the contact
    // length of 80 / 3 = 26.7 mm enter as multiples of it.
    const double height = 2.0 * incoming.mean_half_height;
    const double diameter = plan->GetRollDimensions()->GetData().outer_diameter;
    EXPECT_DOUBLE_EQ(plan->RoundToOvalSpread(2, 3, 0.3),
                     InterpolateSpreadCoefficient(0.3, diameter / height, (80.0 / 3.0) / height));
}

} // namespace

namespace {

// The thin zone is half of each 10 mm stretch beside position 2, 5 + 5 = 10. A neighbour of 400
// stops the walk while the area stays under 400 / 1.1, about 364.
TEST(PassTechnology, SpreadTableTree)
{
    // Column 2 of five positions with short stretches; the neighbours are 400 mm² (times the
    // passes' growth), so a column-2 area under 360 sits in a thin zone of 10 mm, one above
    // runs to the end (1e6).
    struct Case {
        const char* why;
        int pass;
        int prePasses;
        std::uint32_t shapes[4]; // passes 0..3 of column 2
        double areas[4];
        int table;
    };
    // Square edges follow roughly from the root of the area: 2000 gives about 45 mm and table 4,
    // while 7000 and 8000 give more than 80 mm and table 3. Paired rows repeat the shapes and
    // change just the areas, so that the size or the zone decides.
    const Case cases[] = {
        {"first segment after a round", 1, 2, {SECTION_ROUND, SECTION_OVAL, SECTION_ROUND, SECTION_ROUND}, {500, 300, 250, 200}, 0},
        {"first segment after a square: the stock's edge 45 mm", 1, 2, {SECTION_SQUARE, SECTION_OVAL, SECTION_ROUND, SECTION_ROUND}, {500, 300, 250, 200}, 4},
        {"rhomb to square", 2, 0, {SECTION_ROUND, SECTION_RHOMB, SECTION_SQUARE, SECTION_ROUND}, {500, 300, 250, 200}, 5},
        {"square to rhomb", 2, 0, {SECTION_ROUND, SECTION_SQUARE, SECTION_RHOMB, SECTION_ROUND}, {500, 300, 250, 200}, 5},
        {"oval between squares, the first 84.5 mm", 2, 0, {SECTION_SQUARE, SECTION_OVAL, SECTION_SQUARE, SECTION_ROUND}, {7000, 300, 250, 200}, 3},
        {"oval between squares, the first 45 mm", 2, 0, {SECTION_SQUARE, SECTION_OVAL, SECTION_SQUARE, SECTION_ROUND}, {2000, 300, 250, 200}, 4},
        {"round after oval in a thin zone", 2, 0, {SECTION_ROUND, SECTION_OVAL, SECTION_ROUND, SECTION_ROUND}, {300, 250, 200, 150}, 2},
        {"lens after oval in a thin zone", 2, 0, {SECTION_ROUND, SECTION_OVAL, SECTION_LENS, SECTION_ROUND}, {300, 250, 200, 150}, 1},
        {"round after oval, zone open to the end", 2, 0, {SECTION_ROUND, SECTION_OVAL, SECTION_ROUND, SECTION_ROUND}, {3000, 2500, 2000, 1500}, 0},
        {"oval after round in a thin zone", 2, 0, {SECTION_ROUND, SECTION_ROUND, SECTION_OVAL, SECTION_ROUND}, {300, 250, 200, 150}, 1},
        {"oval after round, zone open to the end", 2, 0, {SECTION_ROUND, SECTION_ROUND, SECTION_OVAL, SECTION_ROUND}, {3000, 2500, 2000, 1500}, 0},
        {"oval after a 45 mm square", 2, 0, {SECTION_ROUND, SECTION_SQUARE, SECTION_OVAL, SECTION_ROUND}, {3000, 2000, 1500, 1000}, 4},
        {"oval after a 90 mm square", 2, 0, {SECTION_ROUND, SECTION_SQUARE, SECTION_OVAL, SECTION_ROUND}, {9000, 8000, 6000, 4000}, 3},
        {"round after round", 2, 0, {SECTION_ROUND, SECTION_ROUND, SECTION_ROUND, SECTION_ROUND}, {300, 250, 200, 150}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto plan = BuildPlan(3, {{SECTION_ROUND, 400.0, 0.0},
                                  {SECTION_ROUND, 400.0, 10.0},
                                  {SECTION_ROUND, 400.0, 10.0},
                                  {SECTION_ROUND, 400.0, 10.0},
                                  {SECTION_ROUND, 400.0, 10.0}});
        plan->SetPrePassCount(static_cast<std::uint16_t>(c.prePasses));
        // Types and areas need separate loops: in a single one, the type change of a later pass
        // could overwrite an area already set for an earlier pass.
        for (int i = 0; i < 4; ++i)
            plan->GetPosition(i, 2)->ChangeSectionType(c.shapes[i]);
        // The type changes redistributed the column; the case's areas go in afterwards.
        for (int i = 0; i < 4; ++i) {
            CQuerschnitt* s = plan->GetPosition(i, 2)->GetQuerschnitt();
            SCSData d = s->GetCSdata();
            d.target_area = c.areas[i];
            s->OverwriteCSdata(d);
        }
        plan->SelectSpreadTable(c.pass, 2);
        EXPECT_EQ(plan->GetPosition(c.pass, 2)->GetParams().spread_table, c.table);
    }
}

TEST(PassTechnology, DistributionCapsAtSixTenths)
{
    // 5 % of the stock area in two passes needs more than the cap allows: both passes stay at
    // exactly 0.6, written quietly, and the column does not reach its finished area.
    auto plan = plantest::BuildTechnologyPlan(SECTION_ROUND, {SECTION_OVAL, SECTION_ROUND},
                                              {{0.0, 0.0}, {0.0, 30.0}, {100.0, 60.0}, {900.0, 80.0}});
    plantest::CRecordingOwner owner;
    plan->SetOwner(&owner);
    // Two equal passes down to 5 % would each need 1 - sqrt(0.05), about 0.78. At 0.6 twice, 0.4 x
    // 0.4 = 16 % remains, so the call returns 0.
    EXPECT_EQ(plan->RecalcPasses(2), 0);
    EXPECT_EQ(plan->GetSectionData(1, 2).reduction, 0.6);
    EXPECT_EQ(plan->GetSectionData(2, 2).reduction, 0.6);
    for (const auto& call : owner.calls)
        EXPECT_NE(call.hint, CP_REDUCTION);
    // The recorder is declared after the plan and destroyed before it, so the plan has to let go
    // of it before the test ends.
    plan->SetOwner(nullptr);
}

TEST(PassTechnology, ZeroAreasLeaveLengthsAndVolumesFinite)
{
    // Two neighbouring sections without area (only a direct overwrite can do that): the
    // lengths that would divide by their cone stay as they were, and no record takes a NaN.
    auto plan = plantest::RoundOvalRoundPlan();
    for (int i : {1, 2})
        for (int j : {2, 3}) {
            CQuerschnitt* s = plan->GetPosition(i, j)->GetQuerschnitt();
            SCSData d = s->GetCSdata();
            d.target_area = 0.0;
            s->OverwriteCSdata(d);
        }
    // Saved before recomputing, since the stretch between the two emptied sections must keep
    // exactly this length.
    const double length = plan->GetPosition(1, 3)->GetParams().length;
    plan->RecomputeVolumes();
    plan->RecomputeLengths();
    EXPECT_EQ(plan->GetPosition(1, 3)->GetParams().length, length);
    // Goes over the stock and each pass, since a NaN or infinity from the emptied sections could
    // spread into other records.
    plan->ForEachPass([](CWalzprodukt* product) {
        for (int j = 0; j < product->GetSize(); ++j) {
            EXPECT_TRUE(std::isfinite(product->GetAt(j)->GetParams().length)) << j;
            EXPECT_TRUE(std::isfinite(product->GetAt(j)->GetParams().volume)) << j;
            EXPECT_TRUE(std::isfinite(product->GetSectionData(j).target_area)) << j;
        }
    });
}

} // namespace
