/*
 * Tests the pass design of a CKaliberplan: the range of pass counts to try, the shape sequence and
 * cost of one column, the grid of shapes, and the products built from that grid. The steps build
 * on each other, so a failure in RulePassCountRange or ScoreColumn can also show up in the tests
 * of CalcRules and BuildPassesFromRules. In the grid a column is a section position and a row a
 * pass boundary, with the stock shape in row 0 and N + 1 rows for N passes. Columns 0 and 1 keep
 * the stock shape in every row; the search starts at column 2.
 */
#include "rolling/RuleDesign.h"

#include "PlanFixtures.h"
#include "platform/ParallelFor.h"
#include "rolling/Kaliberplan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

using namespace plantest;

namespace {

// A fixed count is first held to 1..5, then the extra passes of the first tool are added: 99
// becomes 5, and with three pre-passes 5 + 2 = 7. The result may not drop below the pre-passes
// plus one, so count 1 with two pre-passes gives 3, not 2. The automatic cases store a 2 that
// leaves no trace in their ranges.
TEST(RuleDesign, PassCountRanges)
{
    struct Case {
        std::uint8_t fixed;
        std::int32_t count;
        std::uint16_t pre;
        int first, last;
        const char* why;
    };
    const Case cases[] = {
        {0, 2, 0, 1, 5, "automatic, standard"},
        {1, 3, 0, 3, 3, "fixed, standard"},
        {0, 2, 2, 3, 6, "automatic, two in the first tool"},
        {1, 1, 2, 3, 3, "fixed: at least the pre-passes and one more"},
        {1, 3, 2, 4, 4, "fixed: n + 1"},
        {0, 2, 3, 4, 7, "automatic, three in the first tool"},
        {1, 5, 3, 7, 7, "fixed: n + 2, the most the grid holds"},
        {1, 99, 3, 7, 7, "a stored count above 5 counts as 5"},
        {1, -4, 0, 1, 1, "a stored count below 1 counts as 1"},
        {0, 2, 7, 1, 5, "a stored pre-pass count other than 0, 2, 3 designs as 0"},
        {1, 2, 1, 2, 2, "pre-pass count 1 designs as 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const SPassCountRange r = RulePassCountRange(c.fixed, c.count, c.pre);
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(r.last, c.last);
    }
}

// Sets the same three values that RulePassCountRange takes, so a test can work out the expected
// number of grid rows from its arguments: DesignPlan(1, 1, 0) has the single count 1 and therefore
// 2 rows.
std::unique_ptr<CKaliberplan> DesignPlan(std::uint8_t fixed, std::int32_t count, std::uint16_t pre)
{
    auto plan = RoundOvalRoundPlan();
    plan->SetFixedPassCountFlag(fixed);
    plan->SetFixedPassCount(count);
    plan->SetPrePassCount(pre);
    return plan;
}

// The placement and its cost as the design defines them, for one bracket.
int PlacementCost(double f, double v, double w)
{
    // v is the largest area the passes can leave, w the smallest. b is a parabola in f: 1 midway
    // between them, 0 when f equals v or w, and negative outside the bracket.
    const double b = 4.0 * (f - w) * (v - f) / ((v - w) * (v - w));
    if (b < -0.4)
        return 20;
    // The cast cuts off the fraction. At the edge of the bracket b = 0 gives 2 * (2 - 2/3) = 2.67,
    // so 2; just above b = -0.4 it gives about 18.67, so 18; near b = 0.5 it has already fallen to
    // 0, which joins the free middle without a jump.
    if (b < 0.5)
        return static_cast<int>(2.0 * (1.0 / (b + 0.5) - 2.0 / 3.0));
    return 0;
}

TEST(RuleDesign, ScoreColumnOfOnePassAndOfTheFirstToolPrefix)
{
    // One pass: the single transition stock -> finished, nothing searched.
    auto plan = DesignPlan(1, 1, 0);
    const CGrenzabnahme& limits = *plan->GetLimits();
    const double c = plan->GetStock()->AreaOfSize(plan->GetStock()->GetSize(1, 0));
    // Column 2 is the first one searched, so its finished area is the target that the bracket is
    // measured against.
    const double f = plan->GetLastProduct()->GetSectionData(2).target_area;
    std::int32_t seq[8] = {};
    int cost = -1;
    plan->ScoreColumn(2, 1, seq, cost);
    EXPECT_EQ(seq[0], SECTION_ROUND);
    EXPECT_EQ(seq[1], SECTION_ROUND);
    // The key holds the shape before the pass in its high hex digit and the shape after it in its
    // low one: 0x11 is round to round.
    SLimitRecord r = limits.Lookup(0x11);
    EXPECT_EQ(cost, r.cost + PlacementCost(f, c * (1 - r.min_reduction), c * (1 - r.max_reduction)));

    // Two in the first tool, three passes: (stock, 8, 21, finished); the last key reads 21 as 5.
    plan->SetPrePassCount(2);
    // Only the limits of the last transition add their own cost here. The two passes of the first
    // tool count through their reductions, which widen the bracket.
    plan->ScoreColumn(2, 3, seq, cost);
    EXPECT_EQ((std::vector<std::int32_t>(seq, seq + 4)), (std::vector<std::int32_t>{1, 8, 21, 1}));
    const SLimitRecord first = limits.Lookup(0x18);
    const SLimitRecord second = limits.Lookup(0x85);
    r = limits.Lookup(0x51);
    // The least reductions multiplied through leave the largest area, the greatest ones the
    // smallest. With reductions of 0.1 and 0.2 in one pass, an area of 100 would give v = 90 and w
    // = 80.
    const double v = c * (1 - first.min_reduction) * (1 - second.min_reduction) * (1 - r.min_reduction);
    const double w = c * (1 - first.max_reduction) * (1 - second.max_reduction) * (1 - r.max_reduction);
    EXPECT_EQ(cost, r.cost + PlacementCost(f, v, w));
}

// One pass means two rows, the stock and the finished product, so no row is left for a searched
// shape.
TEST(RuleDesign, StrategyZeroWithOnePassGoesStraightToTheFinishedShapes)
{
    auto plan = DesignPlan(1, 1, 0);
    const CIntGrid rules = plan->CalcRules();
    ASSERT_EQ(rules.GetColumns(), 5u);
    ASSERT_EQ(rules.GetRows(), 2u);
    for (std::uint32_t j = 0; j < 5; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(rules(j, 0), SECTION_ROUND);
        EXPECT_EQ(rules(j, 1), SECTION_ROUND) << "columns 0 and 1 keep the stock shape; the rest end round";
    }
}

TEST(RuleDesign, StrategyTwoRollsOvalAndRoundEdgedRectangleFirst)
{
    // Both runs need at least three passes: the automatic range starts at 3 and the fixed count 2
    // becomes 2 + 1 = 3. Hence the four rows asserted below, which keep rows 1 and 2 apart from
    // the finished row.
    for (std::uint8_t fixed : {0, 1}) {
        SCOPED_TRACE(fixed ? "fixed" : "automatic");
        auto plan = DesignPlan(fixed, 2, 2);
        const CIntGrid rules = plan->CalcRules();
        ASSERT_GE(rules.GetRows(), 4u);
        for (std::uint32_t j = 0; j < rules.GetColumns(); ++j) {
            SCOPED_TRACE(j);
            const bool searched = j >= 2;
            EXPECT_EQ(rules(j, 1), searched ? 8 : 1);
            EXPECT_EQ(rules(j, 2), searched ? 21 : 1);
            EXPECT_EQ(rules(j, rules.GetRows() - 1), SECTION_ROUND);
        }
    }
}

TEST(RuleDesign, EqualTotalsTakeTheSmallestPassCount)
{
    // Two positions: no column is searched, every total is 0.
    auto plan = BuildPlan(1, {{SECTION_OVAL, 400.0, 0.0}, {SECTION_OVAL, 300.0, 50.0}});
    plan->SetFixedPassCountFlag(0);
    for (std::uint16_t pre : {0, 2, 3}) {
        SCOPED_TRACE(pre);
        plan->SetPrePassCount(pre);
        const CIntGrid rules = plan->CalcRules();
        // With equal totals the first count of the range has to win, which is 1, 3 or 4 passes for
        // 0, 2 or 3 pre-passes.
        EXPECT_EQ(static_cast<int>(rules.GetRows()) - 1, RulePassCountRange(0, 2, pre).first);
        for (std::uint32_t row = 0; row < rules.GetRows(); ++row)
            EXPECT_EQ(rules(1, row), SECTION_ROUND) << "the stock shape, even in the last row";
    }

    // A stock of no area leaves every bracket empty: each sequence costs 20 more, the totals
    // of all counts tie, and every column still gets a sequence of real shapes.
    auto empty = DesignPlan(0, 2, 0);
    // With size and oxide layer at 0 the area c is 0, so v and w are both 0. In the terms of
    // PlacementCost, b is then minus infinity for a positive f, which lands in the branch that
    // returns 20.
    SRMData s = empty->GetStock()->GetData();
    s.size = 0.0;
    s.oxide_layer = 0.0;
    empty->GetStock()->SetDataDirect(s);
    const CIntGrid rules = empty->CalcRules();
    ASSERT_EQ(rules.GetRows(), 2u);
    for (std::uint32_t j = 2; j < rules.GetColumns(); ++j)
        EXPECT_EQ(rules(j, 1), SECTION_ROUND);
    // The -1 entries make it visible if ScoreColumn leaves part of the sequence unwritten.
    std::int32_t seq[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int cost = 0;
    EXPECT_EQ(empty->ScoreColumn(2, 3, seq, cost), 21);
    EXPECT_GE(cost, 20);
    // Entries 0 and 3 are the stock and the finished shape; the search chooses just 1 and 2.
    for (int m = 1; m < 3; ++m)
        EXPECT_NE(std::find(kRuleAlphabet.begin(), kRuleAlphabet.end(), seq[m]), kRuleAlphabet.end());
}

// Automatic with three pre-passes runs through the counts 4 to 7, so the threads have several
// candidates to compare. Ties must not depend on which thread finishes first, so the cells are
// compared exactly.
TEST(RuleDesign, GridIsTheSameForOneAndAllThreads)
{
    auto plan = FifteenPassPlan();
    plan->SetFixedPassCountFlag(0);
    plan->SetPrePassCount(3);
    platform::SetParallelThreadCount(1);
    const CIntGrid one = plan->CalcRules();
    // A count of 0 stands for all threads. It also comes last, so the tests that follow do not
    // inherit the single thread.
    platform::SetParallelThreadCount(0);
    const CIntGrid all = plan->CalcRules();
    EXPECT_EQ(one.GetColumns(), all.GetColumns());
    EXPECT_EQ(one.Cells(), all.Cells());
}

TEST(RuleDesign, BuildPassesFromRules)
{
    auto plan = DesignPlan(0, 2, 0);
    // The grid is taken before the build, because building replaces the passes it was designed
    // from.
    const CIntGrid rules = plan->CalcRules();
    const std::time_t before = std::time(nullptr);
    EXPECT_EQ(plan->BuildPassesFromRules(), 1);
    EXPECT_GE(plan->GetTime(), before);
    const int N = plan->GetPassCount();
    ASSERT_EQ(N + 1, static_cast<int>(rules.GetRows()));
    ASSERT_EQ(plan->GetProducts()->size(), static_cast<std::size_t>(N + 1));
    const int n = plan->GetLastProduct()->GetSize();
    ASSERT_EQ(n, 5);
    // Stops before product N, the finished one; the loop covers the stock and the products between
    // the passes.
    for (int i = 0; i < N; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(plan->GetProduct(i)->GetSize(), n);
        for (int j = 0; j < n; ++j) {
            // The option bits are masked off on both sides, since the built section may lack a bit
            // that the grid asks for: 21 compares as shape 5.
            const SCSData& d = plan->GetSectionData(i, j);
            EXPECT_EQ(d.type & SECTION_SHAPE_MASK,
                      static_cast<std::uint32_t>(rules(static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(i))) &
                          SECTION_SHAPE_MASK);
            // Round edges only above 3 % reduction (shapes without them refuse the bit).
            if (d.type & SECTION_ROUND_EDGES) {
                EXPECT_TRUE(i >= 1 && j >= 2 && d.reduction > 0.03) << j;
            }
        }
    }
}

// InitNew must leave a plan that is complete without further calls: limits, stock, roll dimensions
// and built products. Lengths grow by the warm factor k, so 200 becomes 202.7, and areas by k * k,
// about 1.0272.
TEST(PlanInit, NewPlan)
{
    CKaliberplan plan;
    EXPECT_EQ(plan.InitNew(), 1);
    const double k = plan.GetWarmFactor();
    ASSERT_NEAR(k, 1.0135, 1e-12);
    EXPECT_EQ(plan.GetColdDimensions(), 1);
    EXPECT_EQ(plan.GetLimits()->GetCount(), 49u);
    EXPECT_EQ(plan.GetStock()->GetData().size, 50.0);
    EXPECT_EQ(plan.GetStock()->GetPlan(), &plan);
    const STDData& r = plan.GetRollDimensions()->GetData();
    EXPECT_EQ(plan.GetRollDimensions()->GetName(), CString("Tool segment"));
    EXPECT_EQ(r.cutter_radius, 3.1);
    EXPECT_EQ(r.leading_groove_radius, 5.1);
    EXPECT_EQ(r.segment_width[4], 100.0);
    ASSERT_EQ(plan.GetPassCount(), 2) << "the constructor's fixed count of 2";
    ASSERT_EQ(plan.GetProducts()->size(), 3u);
    const CWalzprodukt* fp = plan.GetLastProduct();
    ASSERT_EQ(fp->GetSize(), 2);
    // The new plan's geometry is built at once, and deriving it puts the starting face at 0.
    EXPECT_DOUBLE_EQ(fp->GetAt(0)->GetParams().length, 0.0);
    EXPECT_DOUBLE_EQ(fp->GetAt(1)->GetParams().length, 200.0 * k);
    EXPECT_DOUBLE_EQ(fp->GetAt(1)->GetParams().fillet_radius, 10.0 * k);
    // Cold size 3 of the stock brought warm again: the stock area without oxide.
    SCSData cold;
    plan.GetStock()->GetProductData(cold, 3);
    EXPECT_NEAR(fp->GetSectionData(1).target_area, cold.target_area * k * k, 1e-9);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(plan.GetSectionData(i, j).type & SECTION_SHAPE_MASK, SECTION_ROUND);
}

} // namespace
