/*
 * Checks how a plan handles a change hint: which cached drawings and surfaces it drops, which
 * dirty bits it sets, and what its owner hears in which order. The fixture fills the caches of a
 * three-pass plan and clears the marks, a test sends a hint or edits data, and Freed lists what
 * has gone. Expected lists are built from short tokens and put into Freed's order by Canon, so
 * both compare as text. Further tests cover the release of the owner lock and compare the batched
 * length recalculation with one setter call per position.
 */
#include "rolling/Kaliberplan.h"

#include "PlanFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <tuple>

using namespace plantest;

namespace {

// Sorts tokens into the order Freed lists them and drops duplicates.
std::string Canon(const std::string& tokens)
{
    std::istringstream in(tokens);
    std::vector<std::string> list;
    for (std::string t; in >> t;)
        list.push_back(t);
    // The key is the position (-1 for the product itself, so its tokens come first), then the
    // kind, then the slot digit. Surfaces precede drawings in a product, but templates precede
    // surfaces in a position: "1:s0 d0 1:t0 s0 d0" becomes "s0 d0 1:t0 1:s0". Only one digit is
    // read for the slot, so slot numbers must stay below 10.
    const auto key = [](const std::string& t) {
        const auto colon = t.find(':');
        if (colon == std::string::npos)
            return std::make_tuple(-1, t[0] == 's' ? 0 : 1, t[1] - '0');
        const char kind = t[colon + 1];
        return std::make_tuple(std::stoi(t.substr(0, colon)), kind == 't' ? 0 : 1, t[colon + 2] - '0');
    };
    std::sort(list.begin(), list.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    // std::unique drops only neighbouring duplicates, so it has to follow the sort.
    list.erase(std::unique(list.begin(), list.end()), list.end());
    std::string out;
    for (const auto& t : list)
        out += (out.empty() ? "" : " ") + t;
    return out;
}

const std::string kProductSide = "s0 s1 d0 d1";
const std::string kToolSide = "s2 s3 s4 s5 d2 d3 d4 d5";
// Must stay below the two strings it joins: variables of one source file are initialized from top
// to bottom.
const std::string kBothSides = kProductSide + " " + kToolSide;

// Two templates and one surface; with the three slots of PositionTool this makes up all six slots
// of a position.
std::string PositionProduct(int j)
{
    const std::string p = std::to_string(j) + ":";
    return p + "t0 " + p + "t1 " + p + "s0";
}
std::string PositionTool(int j)
{
    const std::string p = std::to_string(j) + ":";
    return p + "t2 " + p + "s1 " + p + "s2";
}
// Leaves out t2, unlike PositionTool: a changed groove drops these two surfaces in the next pass
// too, but that pass keeps its tool template.
std::string ToolSurfaces(int j)
{
    const std::string p = std::to_string(j) + ":";
    return p + "s1 " + p + "s2";
}
// Covers exactly the three positions of ThreeRounds, as AllTemplates does; a plan with more
// columns would need both extended.
std::string Every(std::string (*what)(int))
{
    return what(0) + " " + what(1) + " " + what(2);
}
std::string AllOfPosition(int j) { return PositionProduct(j) + " " + PositionTool(j); }
std::string AllTemplates() { return "0:t0 0:t1 0:t2 1:t0 1:t1 1:t2 2:t0 2:t1 2:t2"; }

// The token lists may be in any order, since the test passes them through Canon. planDirty is
// compared as a whole, so a surplus bit fails just as a missing one does.
struct SHintCase {
    CPChangeHint hint;
    const char* why;
    std::vector<std::string> freed; // products 0 to 3
    std::uint32_t planDirty;
    bool toolsBuiltCleared;
};

class PlanNotify : public ::testing::Test {
protected:
    // A test may also call this halfway to start over with a newly built plan; the owner object
    // stays the same.
    void SetUp() override
    {
        plan = BuildPlan(3, ThreeRounds());
        owner.plan = plan.get();
        plan->SetOwner(&owner);
        Reset();
    }
    // Restores caches and marks, not data: section values, volumes and lengths changed by an
    // earlier hint remain, and so does owner.onChange. The marks are cleared after the filling, so
    // that nothing the filling does can count as an effect of the hint.
    void Reset()
    {
        FillCaches(*plan);
        plan->SetDirty(0);
        plan->SetToolsBuilt(true);
        plan->ForEachPass([](CWalzprodukt* p) { p->SetDirty(0); });
        owner.calls.clear();
    }

    std::unique_ptr<CKaliberplan> plan;
    CRecordingOwner owner;
};

// Every hint sent for pass 1 and position 1 of a plan of three passes (products 0 to 3, three
// positions each), all caches filled.
TEST_F(PlanNotify, EachHintFreesExactlyItsCachesAndReachesTheOwnerLast)
{
    const std::string none;
    const std::vector<std::string> nothing(4, none);
    const std::string allSides = kBothSides + " " + Every(AllOfPosition);
    const std::string allTools = kToolSide + " " + Every(PositionTool);
    // The rows hold for pass 1 and position 1. For CP_POSITION_TOOL_SIDE product 1 loses its tool
    // side with 1:t2, 1:s1 and 1:s2, and product 2 only 1:s1 and 1:s2. Rows expecting 35 also drop
    // the product side, those expecting 34 leave it alone, and both kinds clear the tools-built
    // flag. The flash radii row changes section values that Reset does not restore, so keep it
    // last.
    const std::vector<SHintCase> cases = {
        {CP_VALUES, "values only", nothing, 0, false},
        {static_cast<CPChangeHint>(2), "owner only", nothing, 0, false},
        {CP_FRONT_VIEWS, "front views everywhere", {"d4 d5", "d4 d5", "d4 d5", "d4 d5"}, 0, false},
        {CP_PRODUCT_TOOLS, "one product's tool side", {none, kToolSide, none, none}, 34, true},
        {CP_ALL_TOOLS, "every tool side", {kToolSide, kToolSide, kToolSide, kToolSide}, 34, true},
        {CP_POSITION_TOOLS,
         "tool surfaces of every position",
         std::vector<std::string>(4, Every(ToolSurfaces)),
         0,
         false},
        {CP_PRODUCT_SIDES,
         "every section of the product, and the next pass's tool surfaces",
         {none, allSides, Every(ToolSurfaces), none},
         35,
         true},
        {CP_PRODUCT_GROOVES,
         "every groove of the product",
         {none, allTools, Every(ToolSurfaces), none},
         34,
         true},
        {CP_ALL_GROOVES, "every groove", {allTools, allTools, allTools, allTools}, 34, true},
        {CP_POSITION_TOOL_SIDE,
         "one groove",
         {none, kToolSide + " " + PositionTool(1), ToolSurfaces(1), none},
         34,
         true},
        {CP_TOOL_GEOMETRY, "dirty bits only", nothing, 34, true},
        {static_cast<CPChangeHint>(11), "owner only", nothing, 0, false},
        {CP_ALL_PRODUCT_SIDES, "everything", {allSides, allSides, allSides, allSides}, 35, true},
        {CP_COLUMN_PRODUCT_SIDE,
         "the column in every product",
         std::vector<std::string>(4, kBothSides + " " + AllOfPosition(1)),
         35,
         true},
        {CP_POSITION_PRODUCT_SIDE,
         "one section",
         {none, kBothSides + " " + AllOfPosition(1), ToolSurfaces(1), none},
         35,
         true},
        {static_cast<CPChangeHint>(15), "owner only", nothing, 0, false},
        {CP_SECTION_POSITIONS, "the product's dirty bit", nothing, 0, false},
        {CP_PASS_CACHES, "all but the finished product", {kBothSides, kBothSides, kBothSides, none}, 35, true},
        {CP_PRODUCT_CACHES, "product and tool caches of the product", {none, kBothSides, none, none}, 35, true},
        {CP_REFRESH, "refresh bit", nothing, 4, false},
        // CP_REDUCTION recalculates its column, nesting further hints: its own test below.
        // CP_FP_COLUMN and CP_FP_GEOMETRY recalculate through the finished product: own test below.
        {CP_FP_REMOVE, "owner only", nothing, 0, false},
        {CP_FP_INSERT, "owner only", nothing, 0, false},
        {CP_FP_APPEND, "owner only", nothing, 0, false},
        // CP_STOCK_SHAPE spreads the stock area over the passes: StockShape... below.
        {CP_DRAWING_SCALES,
         "every drawing and template",
         std::vector<std::string>(4, "d0 d1 d2 d3 d4 d5 " + AllTemplates()),
         0,
         false},
        {CP_SHEET_LAYOUT, "owner only", nothing, 0, false},
        {CP_FLASH_RADII, "radii written without notification", nothing, 0, false},
    };
    for (const SHintCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "hint " << c.hint << ": " << c.why);
        Reset();
        std::vector<std::string> seenByOwner;
        std::uint32_t dirtySeenByOwner = 0;
        // Records the state at the moment the owner is told; matching it with the state after the
        // call shows that nothing is dropped later.
        owner.onChange = [&](const SHintCall&) {
            seenByOwner = Freed(*plan);
            dirtySeenByOwner = plan->GetDirty();
        };
        plan->NotifyChange(c.hint, 1, 1);
        std::vector<std::string> expected;
        for (const auto& f : c.freed)
            expected.push_back(Canon(f));
        EXPECT_EQ(Freed(*plan), expected);
        EXPECT_EQ(plan->GetDirty(), c.planDirty);
        EXPECT_EQ(plan->GetToolsBuilt(), !c.toolsBuiltCleared);
        // Exactly one call is allowed, so a hint that sets off others cannot be a row of this
        // table.
        ASSERT_EQ(owner.calls, (std::vector<SHintCall>{{c.hint, 1, 1}}));
        EXPECT_EQ(seenByOwner, expected) << "the owner is told after the plan has applied the hint";
        EXPECT_EQ(dirtySeenByOwner, c.planDirty);
    }
    // The callback refers to locals of this test while the owner lives on in the fixture, so it is
    // removed before they go.
    owner.onChange = nullptr;
}

// Hint 20 sets the refresh bit and redistributes its column at once: column 1 takes the
// thermal reductions, each written with notification, so every changed pass reports its
// section and its own hint 20 (nested, innermost first) before the owner hears of the first.
TEST_F(PlanNotify, ReductionHintRecalculatesItsColumnNested)
{
    // The reduction is the loss of area when lengths shrink with the thermal factor: factors of
    // 1.02 and then 1.01 give 1 - (1.01 / 1.02)^2, about 0.0195.
    const auto thermal = [&](int i) {
        const double q = plan->ThermalFactor(i) / plan->ThermalFactor(i - 1);
        return 1.0 - q * q;
    };
    // BuildPlan gives every section 0.1. If that were already the thermal value, the checks below
    // would pass without any recalculation.
    for (int i = 1; i <= 3; ++i)
        ASSERT_NE(plan->GetSectionData(i, 1).reduction, thermal(i));
    std::vector<std::string> seenByOwner;
    // Overwritten at each call, so what remains is the view at the last one, the hint sent by the
    // test.
    owner.onChange = [&](const SHintCall&) { seenByOwner = Freed(*plan); };
    plan->NotifyChange(CP_REDUCTION, 1, 1);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(plan->GetSectionData(i, 1).reduction, thermal(i)) << "pass " << i;
    const std::string column = Canon(kBothSides + " " + AllOfPosition(1));
    const std::vector<std::string> expected{"", column, column, column};
    EXPECT_EQ(Freed(*plan), expected);
    EXPECT_EQ(seenByOwner, expected);
    EXPECT_EQ(plan->GetDirty(), DIRTY_REFRESH | DIRTY_GEOMETRY | DIRTY_TOOLS | DIRTY_PRODUCTS);
    EXPECT_FALSE(plan->GetToolsBuilt());
    // Pass 1's hint is still being handled when pass 2 is written, and pass 2's when pass 3 is.
    // The sections therefore come as 1, 2, 3 and the reductions return as 3, 2, 1; the final entry
    // is the hint the test itself sent.
    EXPECT_EQ(owner.calls, (std::vector<SHintCall>{{CP_POSITION_PRODUCT_SIDE, 1, 1},
                                                   {CP_POSITION_PRODUCT_SIDE, 2, 1},
                                                   {CP_POSITION_PRODUCT_SIDE, 3, 1},
                                                   {CP_REDUCTION, 3, 1},
                                                   {CP_REDUCTION, 2, 1},
                                                   {CP_REDUCTION, 1, 1},
                                                   {CP_REDUCTION, 1, 1}}));
    owner.onChange = nullptr;

    // Columns run from 0 to 2, so 3 is just past the end; the refresh bit is set and the owner
    // told all the same.
    Reset();
    plan->NotifyChange(CP_REDUCTION, 1, 3);
    EXPECT_EQ(Freed(*plan), std::vector<std::string>(4, "")) << "no column 3: nothing recalculated";
    EXPECT_EQ(plan->GetDirty(), DIRTY_REFRESH);
    EXPECT_EQ(owner.calls, (std::vector<SHintCall>{{CP_REDUCTION, 1, 3}}));
}

// Hints 21 and 22 reach the plan's recalculation through the finished product: 21
// redistributes the column and then, as 22, recomputes volumes and lengths of every pass.
TEST_F(PlanNotify, FinishedProductHintsRecalculateThroughTheProduct)
{
    const double original = plan->GetSectionData(1, 1).reduction;
    const auto followsTheFinishedProduct = [&] {
        const SRMData& stock = plan->GetStock()->GetData();
        const double end = stock.thermal_expansion + 1.0 - stock.thermal_shrinkage;
        // Product 3 is the source of the values and position 0 has no section before it, so both
        // are left out.
        for (int i = 0; i < 3; ++i)
            for (int j = 1; j < 3; ++j) {
                SCOPED_TRACE(testing::Message() << "pass " << i << " position " << j);
                // A volume scales with the cube of the linear factor: f = 1.01 gives 1.030301
                // times the finished product's volume.
                const double f = plan->ThermalFactor(i) / end;
                const double v = plan->GetPosition(3, j)->GetParams().volume * (f * f * f);
                EXPECT_NEAR(plan->GetPosition(i, j)->GetParams().volume, v, 1e-12 * v);
                const double a0 = plan->GetSectionData(i, j - 1).target_area;
                const double a1 = plan->GetSectionData(i, j).target_area;
                // The position is taken as a frustum between the previous section and its own, V =
                // L * (A0 + A1 + sqrt(A0 * A1)) / 3, solved for L. Areas of 400 and 100 with a
                // volume of 7000 give 21000 / 700 = 30.
                const double length = 3.0 * v / (a0 + a1 + std::sqrt(a0 * a1));
                EXPECT_NEAR(plan->GetPosition(i, j)->GetParams().length, length, 1e-12 * length);
            }
    };
    // Volumes and lengths written with notification: 0 for each volume, 6 for each length.
    const std::vector<SHintCall> volumesAndLengths{
        {CP_VALUES, -1, 1},        {CP_VALUES, -1, 2},        {CP_VALUES, -1, 1},        {CP_VALUES, -1, 2},
        {CP_VALUES, -1, 1},        {CP_VALUES, -1, 2},        {CP_VALUES, -1, 1},        {CP_VALUES, -1, 2},
        {CP_PRODUCT_SIDES, 0, 1},  {CP_PRODUCT_SIDES, 0, 2},  {CP_PRODUCT_SIDES, 1, 1},  {CP_PRODUCT_SIDES, 1, 2},
        {CP_PRODUCT_SIDES, 2, 1},  {CP_PRODUCT_SIDES, 2, 2}};

    plan->NotifyChange(CP_FP_GEOMETRY, 1, 1);
    EXPECT_EQ(plan->GetSectionData(1, 1).reduction, original) << "22 leaves the reductions";
    followsTheFinishedProduct();
    // The volumes come first because the lengths are computed from them. Eight volume hints make
    // two positions in each of four products; the six length hints stop at pass 2, as the finished
    // product keeps its own lengths.
    std::vector<SHintCall> expected = volumesAndLengths;
    expected.push_back({CP_FP_GEOMETRY, 1, 1});
    EXPECT_EQ(owner.calls, expected);

    // Reset would keep the volumes and lengths just recalculated, but the second trace needs them
    // to change again.
    SetUp();
    plan->NotifyChange(CP_FP_COLUMN, 1, 1);
    const double q = plan->ThermalFactor(1) / plan->ThermalFactor(0);
    EXPECT_EQ(plan->GetSectionData(1, 1).reduction, 1.0 - q * q) << "21 redistributes the column first";
    followsTheFinishedProduct();
    // One CP_REDUCTION fewer than after a direct hint 20: the product starts the redistribution
    // itself, so no outer hint closes it.
    expected = {{CP_POSITION_PRODUCT_SIDE, 1, 1}, {CP_POSITION_PRODUCT_SIDE, 2, 1}, {CP_POSITION_PRODUCT_SIDE, 3, 1},
                {CP_REDUCTION, 3, 1},             {CP_REDUCTION, 2, 1},             {CP_REDUCTION, 1, 1}};
    expected.insert(expected.end(), volumesAndLengths.begin(), volumesAndLengths.end());
    expected.push_back({CP_FP_COLUMN, 1, 1});
    EXPECT_EQ(owner.calls, expected);
}

TEST_F(PlanNotify, ProductDirtyBits)
{
    // The bit belongs to the product the pass names, and the position plays no part, hence -1.
    plan->NotifyChange(CP_SECTION_POSITIONS, 2, -1);
    EXPECT_EQ(plan->GetProduct(2)->GetDirty(), DIRTY_SECTION_POSITIONS);
    EXPECT_EQ(plan->GetProduct(1)->GetDirty(), 0u);
    Reset();
    plan->NotifyChange(CP_PRODUCT_CACHES, 2, -1);
    EXPECT_EQ(plan->GetProduct(2)->GetDirty(), DIRTY_MASS_CURVES) << "the product side marks the curve stale";
}

TEST_F(PlanNotify, PassCachesSpareTheFinishedProductButProductCachesAtNDropIt)
{
    // The pass is irrelevant to this hint: -1 empties the same three products as pass 1 does in
    // the table above.
    plan->NotifyChange(CP_PASS_CACHES, -1, -1);
    EXPECT_EQ(Freed(*plan)[3], "");
    EXPECT_EQ(Freed(*plan)[0], Canon(kBothSides));
    Reset();
    plan->NotifyChange(CP_PRODUCT_CACHES, 3, -1);
    EXPECT_EQ(Freed(*plan), (std::vector<std::string>{"", "", "", Canon(kBothSides)}));
}

TEST_F(PlanNotify, AProductHintOutsideTheListReachesOnlyTheOwner)
{
    for (CPChangeHint hint : {CP_PRODUCT_TOOLS, CP_PRODUCT_SIDES, CP_PRODUCT_GROOVES, CP_POSITION_TOOL_SIDE,
                              CP_POSITION_PRODUCT_SIDE, CP_SECTION_POSITIONS, CP_PRODUCT_CACHES}) {
        // These are the values just outside 0 to 3. Pass -1 also tests the hints that reach into
        // the next pass: that would be product 0, which must keep its tool surfaces.
        for (int pass : {-1, 4}) {
            SCOPED_TRACE(testing::Message() << "hint " << hint << " pass " << pass);
            Reset();
            plan->NotifyChange(hint, pass, 1);
            EXPECT_EQ(Freed(*plan), std::vector<std::string>(4, ""));
            EXPECT_EQ(plan->GetDirty(), 0u);
            EXPECT_EQ(owner.calls, (std::vector<SHintCall>{{hint, pass, 1}}));
        }
    }
}

TEST_F(PlanNotify, FlashRadiiFillOnlySectionsWithoutTheirOwnAndTellNobody)
{
    CQuerschnitt* own = plan->GetPosition(2, 1)->GetQuerschnitt();
    SCSData d = own->GetCSdata();
    // The flag marks the radii as the section's own. It is written with notify 0, so the owner's
    // list is still empty when the hint is sent.
    d.flash_radii_set = 1;
    ASSERT_EQ(own->SetCSdata(d, 0), 0);
    plan->NotifyChange(CP_FLASH_RADII, -1, -1);
    // BuildPlan gave every section 3.0, so 5.0 shows a radius that was filled in, while the
    // flagged section below still has its 3.0.
    EXPECT_EQ(plan->GetSectionData(0, 0).flash_corner_radius_front, 5.0);
    EXPECT_EQ(plan->GetSectionData(3, 2).flash_corner_radius_rear, 5.0);
    EXPECT_EQ(plan->GetSectionData(2, 1).flash_corner_radius_front, 3.0);
    EXPECT_EQ(owner.calls, (std::vector<SHintCall>{{CP_FLASH_RADII, -1, -1}}));
}

TEST_F(PlanNotify, StockShapeTurnsTheFirstColumnsAndTheStockProduct)
{
    SRMData stock = plan->GetStock()->GetData();
    stock.shape = SECTION_SQUARE;
    ASSERT_EQ(plan->GetStock()->SetData(stock), 1);
    for (int pass = 0; pass <= 3; ++pass)
        for (int j = 0; j < 3; ++j) {
            SCOPED_TRACE(testing::Message() << "pass " << pass << " position " << j);
            // Column 2 changes its type only in the stock product; in later passes it stays round.
            const bool turned = j <= 1 || pass == 0;
            EXPECT_EQ(plan->GetSectionData(pass, j).type, turned ? SECTION_SQUARE : SECTION_ROUND);
        }
    // Each turned position reports its column after the column's nested recalculation (whose
    // first notified write is pass 1's thermal reduction); the stock hint itself comes last.
    ASSERT_FALSE(owner.calls.empty());
    EXPECT_EQ(owner.calls.back(), (SHintCall{CP_STOCK_SHAPE, -1, -1}));
    EXPECT_EQ(owner.calls.front(), (SHintCall{CP_POSITION_PRODUCT_SIDE, 1, 0}));
    for (int j = 0; j < 3; ++j)
        EXPECT_NE(std::find(owner.calls.begin(), owner.calls.end(), SHintCall{CP_REDUCTION, -1, j}), owner.calls.end())
            << "column " << j;
    // Then the stock area is spread over the passes: the stock product takes the square's
    // area, every later pass (the finished product's own columns 2.. apart) follows its
    // reductions.
    const double stockArea = plan->StockArea();
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(plan->GetSectionData(0, j).target_area, stockArea) << "column " << j;
    for (int pass = 1; pass <= 3; ++pass)
        for (int j = 0; j < (pass == 3 ? 2 : 3); ++j) {
            // The area is the smaller of the reduced previous area and the stock's area for this
            // pass: 1000 reduced by 0.1 gives 900, but a limit of 850 would win. The previous area
            // is already limited in this way, so each pass builds on the one before. The
            // comparison is exact, so regrouping the arithmetic here could make it fail by a
            // rounding error.
            const double b = plan->GetStock()->AreaOfSize(plan->GetStock()->GetSize(4, pass));
            const double follow =
                (1.0 - plan->GetSectionData(pass, j).reduction) * plan->GetSectionData(pass - 1, j).target_area;
            EXPECT_EQ(plan->GetSectionData(pass, j).target_area, std::min(b, follow)) << pass << ", " << j;
        }
}

// What the section's own invalidations free: the position's side, the product's side and,
// for the groove, the tool surfaces of the same position in the next pass.
TEST_F(PlanNotify, SectionInvalidationsFreeTheirSideOnly)
{
    plan->GetPosition(1, 2)->GetQuerschnitt()->InvalidateProductContour();
    EXPECT_EQ(Freed(*plan), (std::vector<std::string>{"", Canon(kProductSide + " " + PositionProduct(2)), "", ""}));
    EXPECT_EQ(plan->GetDirty(), DIRTY_GEOMETRY | DIRTY_PRODUCTS);
    EXPECT_FALSE(plan->GetToolsBuilt());
    Reset();
    plan->GetPosition(1, 2)->GetQuerschnitt()->InvalidateToolContour();
    EXPECT_EQ(Freed(*plan),
              (std::vector<std::string>{"", Canon(kToolSide + " " + PositionTool(2)), Canon(ToolSurfaces(2)), ""}));
    EXPECT_EQ(plan->GetDirty(), DIRTY_GEOMETRY | DIRTY_TOOLS);
    Reset();
    plan->GetPosition(3, 0)->GetQuerschnitt()->InvalidateToolContour();
    EXPECT_EQ(Freed(*plan), (std::vector<std::string>{"", "", "", Canon(kToolSide + " " + PositionTool(0))}))
        << "the finished product has no next pass";
}

TEST_F(PlanNotify, SectionEditsNotifyWithPassAndPosition)
{
    CQuerschnitt* s = plan->GetPosition(1, 2)->GetQuerschnitt();
    SCSData d = s->GetCSdata();
    // Two edits in one call: the radius concerns the groove, the reduction the product side, and
    // they are reported in that order.
    d.flash_corner_radius_front = 4.0;
    d.reduction = 0.2;
    ASSERT_EQ(s->SetCSdata(d, 1), 0);
    // The reduction's hint redistributes column 2 before the owner hears of it: the areas of
    // passes 1 and 2 follow, each reporting its section.
    EXPECT_EQ(owner.calls, (std::vector<SHintCall>{{CP_POSITION_TOOL_SIDE, 1, 2},
                                                   {CP_POSITION_PRODUCT_SIDE, 1, 2},
                                                   {CP_POSITION_PRODUCT_SIDE, 1, 2},
                                                   {CP_POSITION_PRODUCT_SIDE, 2, 2},
                                                   {CP_REDUCTION, 1, 2}}));
    // Column 2 of pass 0 has 200 * 1.75 = 350. The reduction of 0.2 gives pass 1 0.8 * 350 = 280,
    // and pass 2 with its 0.1 gets 0.9 * 280 = 252. Pass 3, the finished product, is not
    // redistributed.
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(plan->GetSectionData(i, 2).target_area,
                  (1.0 - plan->GetSectionData(i, 2).reduction) * plan->GetSectionData(i - 1, 2).target_area)
            << "pass " << i;
    Reset();
    // The copy still holds the area from before the redistribution, 300 instead of 280, so more
    // than the radius changes here, and still without a hint.
    d.flash_corner_radius_front = 4.5;
    ASSERT_EQ(s->SetCSdata(d, 0), 0);
    EXPECT_TRUE(owner.calls.empty()) << "notify 0 tells nobody";
}

TEST_F(PlanNotify, ChangedFinishedProductSectionsGoToTheProductNotTheOwner)
{
    CQuerschnitt* s = plan->GetPosition(3, 1)->GetQuerschnitt();
    SCSData d = s->GetCSdata();
    d.target_area = 250.0; // changes the product
    ASSERT_EQ(s->SetCSdata(d, 1), 0);
    // The owner hears no 21 or 22, only the hints of the recalculation the product started:
    // column 1 redistributed (its nested 20s), then volumes and lengths, which free the sides of
    // every column.
    for (const SHintCall& call : owner.calls)
        EXPECT_TRUE(call.hint != CP_FP_COLUMN && call.hint != CP_FP_GEOMETRY) << call.hint;
    EXPECT_NE(std::find(owner.calls.begin(), owner.calls.end(), SHintCall{CP_REDUCTION, 1, 1}), owner.calls.end());
    // Of the tool templates only the edited column's goes; 0:t2 and 2:t2 stay cached. The tool
    // surfaces go in every column, since CP_PRODUCT_SIDES for pass 2 also drops those of the next
    // pass.
    EXPECT_EQ(Freed(*plan)[3],
              Canon(kBothSides + " " + Every(PositionProduct) + " " + Every(ToolSurfaces) + " 1:t2"));
    Reset();
    // Read again because the recalculation may have changed the section; the earlier copy would
    // write old values back along with the radius.
    d = s->GetCSdata();
    d.flash_corner_radius_rear = 2.0; // the groove only: an ordinary notification for pass N
    ASSERT_EQ(s->SetCSdata(d, 1), 0);
    EXPECT_EQ(owner.calls, (std::vector<SHintCall>{{CP_POSITION_TOOL_SIDE, 3, 1}}));
}

TEST_F(PlanNotify, EachPositionHintIsAppliedBeforeTheNextIsSent)
{
    CWalzposition* p = plan->GetPosition(2, 1);
    SRPParams v = p->GetParams();
    // SetParams decides the order of the hints, not these assignments: hint 3 for the relative
    // motion goes out before hint 17 for the fillet.
    v.fillet_radius_limited = 1;  // (17, -1)
    v.relative_motion = 0.05;     // (3, 2)
    std::vector<std::vector<std::string>> seen;
    owner.onChange = [&](const SHintCall&) { seen.push_back(Freed(*plan)); };
    ASSERT_EQ(p->SetParams(v), 0);
    owner.onChange = nullptr;
    ASSERT_EQ(owner.calls, (std::vector<SHintCall>{{CP_PRODUCT_TOOLS, 2, 1}, {CP_PASS_CACHES, -1, 1}}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"", "", Canon(kToolSide), ""})) << "17 not yet applied";
    EXPECT_EQ(seen[1], (std::vector<std::string>{Canon(kBothSides), Canon(kBothSides), Canon(kBothSides), ""}));
}

TEST(CPOwnerLock, ReleasesOnEveryPath)
{
    CRecordingOwner owner;
    CKaliberplan plan;
    owner.plan = &plan;
    {
        CCPOwnerLock lock(&owner);
        EXPECT_EQ(owner.depth, 1);
        EXPECT_EQ(lock.GetPlan(), &plan);
        lock.Release();
        EXPECT_EQ(owner.depth, 0);
    }
    EXPECT_EQ(owner.depth, 0) << "an early release is not repeated";
    // The exception leaves the block with the lock still held, so only its destructor, run during
    // unwinding, can bring the depth back to 0.
    EXPECT_THROW(
        {
            CCPOwnerLock lock(&owner);
            throw std::runtime_error("edit failed");
        },
        std::runtime_error);
    EXPECT_EQ(owner.depth, 0);
    // A destructor does not run for an object whose constructor threw, so the lock taken before
    // the plan was requested has to be given back during construction.
    owner.throwOnGetPlan = true;
    EXPECT_THROW(CCPOwnerLock lock(&owner), std::runtime_error);
    EXPECT_EQ(owner.depth, 0) << "a failure while fetching the plan releases the lock too";
    // A null owner is accepted and yields no plan.
    CCPOwnerLock none(nullptr);
    EXPECT_EQ(none.GetPlan(), nullptr);
}

} // namespace

// RecomputeLengths stores a product's lengths first and drops the product's sides once for
// them: the caches freed, the dirty bits and what the owner hears must be those of setting
// each length on its own (the reference plan below, one SetParams per position in the same
// order).
TEST_F(PlanNotify, RecomputedLengthsFreeAndTellAsOneSetterPerPosition)
{
    auto reference = BuildPlan(3, ThreeRounds());
    CRecordingOwner referenceOwner;
    referenceOwner.plan = reference.get();
    reference->SetOwner(&referenceOwner);
    // New volumes (without notification) so that every length after the first changes.
    for (CKaliberplan* p : {plan.get(), reference.get()})
        for (int i = 0; i < p->GetPassCount(); ++i)
            for (int j = 1; j < p->GetProduct(i)->GetSize(); ++j) {
                CWalzposition* position = p->GetPosition(i, j);
                SRPParams v = position->GetParams();
                // The volumes run from 22000 (pass 0, position 1) to 28000 (pass 2, position 2);
                // the finished product is left alone.
                v.volume = 20000.0 * (1.0 + 0.1 * (i + j));
                position->SetParamsDirect(v);
            }
    // Reset serves only the fixture's plan, so the same preparation is repeated by hand for the
    // reference, whose owner has heard nothing yet.
    Reset();
    FillCaches(*reference);
    reference->SetDirty(0);
    reference->SetToolsBuilt(true);
    reference->ForEachPass([](CWalzprodukt* p) { p->SetDirty(0); });

    std::vector<std::vector<std::string>> seen;
    owner.onChange = [&](const SHintCall&) { seen.push_back(Freed(*plan)); };
    // Has to run before the reference is edited, because the loop below hands it the lengths found
    // here. The test therefore compares caches, marks and hints, not the length formula.
    plan->RecomputeLengths();
    owner.onChange = nullptr;
    std::vector<std::vector<std::string>> seenByReference;
    referenceOwner.onChange = [&](const SHintCall&) { seenByReference.push_back(Freed(*reference)); };
    for (int i = 0; i < plan->GetPassCount(); ++i)
        for (int j = 0; j < plan->GetProduct(i)->GetSize(); ++j)
            reference->GetPosition(i, j)->SetParams(plan->GetPosition(i, j)->GetParams());
    referenceOwner.onChange = nullptr;

    // Position 0 goes through SetParams as well but has not changed, so it adds no hint: 3 passes
    // * 2 positions = 6.
    EXPECT_EQ(owner.calls.size(), 6u) << "two changed lengths in each of three passes";
    EXPECT_EQ(owner.calls, referenceOwner.calls);
    EXPECT_EQ(Freed(*plan), Freed(*reference));
    EXPECT_EQ(plan->GetDirty(), reference->GetDirty());
    EXPECT_EQ(plan->GetToolsBuilt(), reference->GetToolsBuilt());
    // Goes one product further than the loops above, so the finished product's marks and lengths
    // must agree too.
    for (int i = 0; i <= plan->GetPassCount(); ++i) {
        EXPECT_EQ(plan->GetProduct(i)->GetDirty(), reference->GetProduct(i)->GetDirty()) << "pass " << i;
        for (int j = 0; j < plan->GetProduct(i)->GetSize(); ++j)
            EXPECT_EQ(plan->GetPosition(i, j)->GetParams().length, reference->GetPosition(i, j)->GetParams().length);
    }
    // The owner hears each position after its product's drop: what it sees at the last call
    // of a pass is what the reference showed then.
    ASSERT_EQ(seen.size(), seenByReference.size());
    // Calls 1, 3 and 5 are the last ones of passes 0, 1 and 2. At the first call of a pass the
    // batched plan already holds both new lengths and the reference only one, so those calls are
    // not compared.
    for (std::size_t k = 1; k < seen.size(); k += 2)
        EXPECT_EQ(seen[k], seenByReference[k]) << "call " << k;
}
