/*
 * Checks how a plan spreads the area reduction of a column over its passes, and how edits of one
 * pass or of the finished product run through that distribution. Each test builds its own plan
 * with RoundOvalPlan, so edits do not leak from one test to the next. The rule behind most checks
 * is that the factors 1 - reduction of passes 1 to 6, multiplied together, give finished area over
 * stock area. Edits that are refused must leave the column's records exactly as they were.
 */
#include "PlanFixtures.h"
#include "rolling/Fertigprodukt.h"
#include "rolling/SpreadTables.h"
#include "rolling/Walzposition.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Pass 0 is the stock and pass kPasses the finished product, so the loops over reductions start at
// 1. The number is even, which keeps the finished pass out of the oval passes 1, 3 and 5.
constexpr int kPasses = 6;

// Six passes of four positions, round stock; columns 2 and 3 alternate oval (odd passes) and
// round (even passes), the finished product round.
std::unique_ptr<CKaliberplan> RoundOvalPlan()
{
    auto plan = plantest::BuildPlan(kPasses, {{SECTION_ROUND, 1000.0, 0.0},
                                              {SECTION_ROUND, 900.0, 60.0},
                                              {SECTION_ROUND, 600.0, 70.0},
                                              {SECTION_ROUND, 400.0, 80.0}});
    // Visits passes 1, 3 and 5; the stock and the finished pass keep their round type.
    for (int i = 1; i < kPasses; i += 2)
        for (int j = 2; j < 4; ++j)
            plan->GetPosition(i, j)->ChangeSectionType(SECTION_OVAL);
    // The section types have to be final before this point: the reductions, volumes and lengths
    // computed from here on are what the tests compare.
    plan->DistributeStockArea();
    plan->RecomputeVolumes();
    plan->RecomputeLengths();
    plan->RecalcAllColumns();
    return plan;
}

double A(const CKaliberplan& plan, int i, int j) { return plan.GetSectionData(i, j).target_area; }
// The reduction is a fraction of the incoming area: 0.25 means that three quarters of the area
// leave the pass.
double R(const CKaliberplan& plan, int i, int j) { return plan.GetSectionData(i, j).reduction; }

TEST(ColumnTechnology, StockAndThermalColumns)
{
    auto plan = RoundOvalPlan();
    EXPECT_NEAR(plan->GetStock()->GetSize(1, 0), 50.55, 1e-9);
    const double stock = plan->StockArea();
    EXPECT_GT(stock, 0.0);
    for (int j = 0; j < 2; ++j)
        for (int i = 1; i <= kPasses; ++i) {
            // Columns 0 and 1 change area only through the thermal factor, a linear scale that
            // enters squared. If it falls from 1.012 to 1.010, q is about 0.998 and the expected
            // reduction about 0.004.
            const double q = plan->ThermalFactor(i) / plan->ThermalFactor(i - 1);
            EXPECT_DOUBLE_EQ(R(*plan, i, j), 1.0 - q * q) << i << " " << j;
        }
}

TEST(ColumnTechnology, DistributedColumnsReachTheFinishedArea)
{
    auto plan = RoundOvalPlan();
    const double stock = plan->StockArea();
    for (int j = 2; j < 4; ++j) {
        SCOPED_TRACE(j);
        // The plan was already distributed when it was built; running the column again must
        // succeed with 0 and still meet every check below.
        EXPECT_EQ(plan->RecalcPasses(j), 0);
        double chain = 1.0;
        for (int i = 1; i <= kPasses; ++i) {
            const double r = R(*plan, i, j);
            // Multiplies what each pass leaves: reductions of 0.2 and 0.25 give 0.8 * 0.75 = 0.6
            // of the stock area.
            chain *= 1.0 - r;
            const auto [lower, upper] = plan->GetReductionLimits(i, j);
            EXPECT_LE(r, 0.6 + 1e-15) << i;
            // The cap of 0.6 wins over the lower limit: with a lower limit of 0.7 the pass is only
            // required to reach min(0.7, 0.6) = 0.6.
            EXPECT_GE(r, std::min(lower, 0.6) - 1e-12) << i;
            EXPECT_LE(r, upper + 1e-12) << i;
            // The last pass is left out because its area is prescribed, not derived from its
            // reduction. The chain check after the loop covers it with the wider tolerance of
            // 1e-6.
            if (i < kPasses) {
                EXPECT_NEAR(A(*plan, i - 1, j) / A(*plan, i, j), 1.0 / (1.0 - r), 1e-9) << i;
            }
            const double ratio = plan->GetSectionData(i, j).ratio;
            if (IsOvalLikeType(plan->GetSectionData(i, j).type)) {
                EXPECT_DOUBLE_EQ(ratio, plan->CalcSectionRatio(i, j)) << i;
            } else {
                EXPECT_EQ(plan->CalcSectionRatio(i, j), 1.0) << i; // round sections keep no ratio
            }
        }
        EXPECT_NEAR(chain, A(*plan, kPasses, j) / stock, 1e-6);
    }
}

TEST(ColumnTechnology, VolumesFollowTheThermalFactor)
{
    auto plan = RoundOvalPlan();
    const SRMData& d = plan->GetStock()->GetData();
    // The linear scale of the finished product, whose shrinkage is already taken off: an expansion
    // of 0.015 and a shrinkage of 0.012 give 1.003.
    const double cold = d.thermal_expansion + 1.0 - d.thermal_shrinkage;
    for (int j = 1; j < 4; ++j) {
        const double vN = plan->GetPosition(kPasses, j)->GetParams().volume;
        EXPECT_GT(vN, 0.0);
        // Volume follows the cube of the linear scale. With a thermal factor of 1.012 and a cold
        // value of 1.003, the pass holds about 2.7 % more than the finished volume vN.
        for (int i = 0; i < kPasses; ++i)
            EXPECT_NEAR(plan->GetPosition(i, j)->GetParams().volume, vN * std::pow(plan->ThermalFactor(i) / cold, 3),
                        1e-9 * vN);
    }
}

TEST(ColumnTechnology, UnreachableColumnChangesNothing)
{
    auto plan = RoundOvalPlan();
    plan->SetPrePassCount(1);
    CWalzposition* p = plan->GetPosition(1, 2);
    SCSData d = p->GetQuerschnitt()->GetCSdata();
    d.reduction = 0.95; // the first tool segment alone goes below the finished area
    p->GetQuerschnitt()->SetCSdata(d, 0);
    std::vector<double> before;
    // The snapshot is taken after 0.95 was written, so the comparison below also expects that
    // value to survive the refused recalculation.
    for (int i = 1; i <= kPasses; ++i) {
        before.push_back(R(*plan, i, 2));
        // A table the selection would not give: the spread tables stay untouched too.
        SRPParams params = plan->GetPosition(i, 2)->GetParams();
        params.spread_table = 5;
        plan->GetPosition(i, 2)->SetParamsDirect(params);
    }
    // 20 is the refusal code; SetPassValue returns the same number for an edit it cannot carry
    // out.
    EXPECT_EQ(plan->RecalcPasses(2), 20);
    for (int i = 1; i <= kPasses; ++i) {
        EXPECT_EQ(R(*plan, i, 2), before[i - 1]);
        EXPECT_EQ(plan->GetPosition(i, 2)->GetParams().spread_table, 5) << i;
    }
}

// Copies the records of one column, so a later edit of the plan cannot change the snapshot.
// Element k belongs to pass k + 1; the stock is not included.
std::vector<SCSData> Column(const CKaliberplan& plan, int j)
{
    std::vector<SCSData> out;
    for (int i = 1; i <= kPasses; ++i)
        out.push_back(plan.GetSectionData(i, j));
    return out;
}

// Compares reduction, ratio and target area without tolerance, since an untouched or restored
// record must match exactly. Expects b to have at least as many entries as a, which holds for two
// results of Column.
bool SameRecords(const std::vector<SCSData>& a, const std::vector<SCSData>& b)
{
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].reduction != b[k].reduction || a[k].ratio != b[k].ratio || a[k].target_area != b[k].target_area)
            return false;
    return a.size() == b.size();
}

TEST(PassEdit, UnchangedAndBelowTheLimit)
{
    auto plan = RoundOvalPlan();
    const auto before = Column(*plan, 2);
    const double r = R(*plan, 3, 2);
    // A difference of 5e-7 counts as no change and gives 1, while a value under the lower limit
    // gives 20. Neither may touch the column.
    EXPECT_EQ(plan->SetPassValue(3, 2, r + 5e-7), 1);
    const double lower = plan->GetReductionLimits(3, 2).first;
    EXPECT_EQ(plan->SetPassValue(3, 2, lower - 0.01), 20);
    EXPECT_TRUE(SameRecords(before, Column(*plan, 2)));
}

TEST(PassEdit, AcceptedEditKeepsTheChain)
{
    auto plan = RoundOvalPlan();
    const auto [lower, upper] = plan->GetReductionLimits(2, 2);
    // Lies 30 % of the way up from the lower limit: limits of 0.1 and 0.4 would give 0.19.
    const double x = lower + 0.3 * (upper - lower);
    // If x happened to match the current reduction, the edit would report 1 for unchanged and the
    // test would show nothing.
    ASSERT_GT(std::fabs(x - R(*plan, 2, 2)), 1e-3);
    ASSERT_EQ(plan->SetPassValue(2, 2, x), 0);
    // The edited pass keeps the requested value; the other passes have to make up the difference
    // so that the chain still ends at the finished area.
    EXPECT_DOUBLE_EQ(R(*plan, 2, 2), x);
    double chain = 1.0;
    for (int i = 1; i <= kPasses; ++i) {
        EXPECT_LE(R(*plan, i, 2), 0.6);
        chain *= 1.0 - R(*plan, i, 2);
    }
    EXPECT_NEAR(chain, A(*plan, kPasses, 2) / plan->StockArea(), 1e-6);
}

TEST(PassEdit, RejectedEditRestoresTheColumn)
{
    // 0.9 in pass 3 leaves too little for the finished area even at the floor of every later
    // pass; the searches' quiet trial values must not stay behind.
    auto plan = RoundOvalPlan();
    const auto before = Column(*plan, 2);
    EXPECT_EQ(plan->SetPassValue(3, 2, 0.9), 20);
    EXPECT_TRUE(SameRecords(before, Column(*plan, 2)));
    // A restored record claims no contour it does not hold: the searches' spread dropped the
    // contours it saw change.
    for (int i = 1; i <= kPasses; ++i) {
        const CQuerschnitt* s = plan->GetPosition(i, 2)->GetQuerschnitt();
        if (s->GetCSdata().product_valid == 1) {
            EXPECT_NE(s->GetContourSlot(SLOT_PRODUCT_BOTTOM), nullptr) << i;
        }
    }
}

TEST(PassEdit, DefaultRelativeMotion)
{
    auto plan = RoundOvalPlan();
    plan->SetDefaultRelativeMotion();
    for (int i = 1; i <= kPasses; ++i)
        for (int j = 2; j < 4; ++j) {
            // An oval section reduced by 0.2 contributes 7 / 40 * 0.2 = 0.035; a round one, or a
            // reduction of 0.06 or less, contributes 0. The motion is the mean over a column and
            // its left neighbour. Column 1 is round, so column 2 would get 0.0175 in that example.
            const auto share = [&](int q) {
                const SCSData& d = plan->GetSectionData(i, q);
                return d.reduction > 0.06 && IsOvalLikeType(d.type) ? 7.0 / 40.0 * d.reduction : 0.0;
            };
            EXPECT_DOUBLE_EQ(plan->GetPosition(i, j)->GetParams().relative_motion, (share(j - 1) + share(j)) / 2.0);
        }
    // Pass 1 is oval at column 2 with a real reduction: the motion is not trivially zero.
    EXPECT_GT(plan->GetPosition(1, 3)->GetParams().relative_motion, 0.0);
}

TEST(FinishedProductEdit, NothingToApplyOrUnchanged)
{
    CKaliberplan empty;
    CFertigprodukt proposed;
    EXPECT_EQ(empty.SetFinishedProduct(proposed), 0) << "no list: nothing applied";

    auto plan = RoundOvalPlan();
    const std::uint32_t dirty = plan->GetDirty();
    auto same = CWalzprodukt::CWalzproduktCopy(*plan->GetLastProduct());
    for (int k = 0; k < same->GetSize(); ++k)
        same->GetAt(k)->GetQuerschnitt()->SetPlan(plan.get()); // equality asks for the same plan
    // Here 0 means that nothing was applied and 1 that the product was taken over, the reverse of
    // SetPassValue, where 0 is success and 1 unchanged.
    EXPECT_EQ(plan->SetFinishedProduct(*same), 0);
    EXPECT_EQ(plan->GetDirty(), dirty);
}

TEST(FinishedProductEdit, NewAreaKeepsTheMatchedTechnology)
{
    auto plan = RoundOvalPlan();
    // Clears the flags left from building the plan, so the bits checked below can only come from
    // the edit.
    plan->SetDirty(0);
    auto proposed = CWalzprodukt::CWalzproduktCopy(*plan->GetLastProduct());
    CQuerschnitt* s = proposed->GetAt(3)->GetQuerschnitt();
    SCSData d = s->GetCSdata();
    d.target_area = 350.0;
    d.flash_corner_radius_front = 7.0; // not one of the four kept values: the match's stays
    s->OverwriteCSdata(d);
    SRPParams params = proposed->GetAt(3)->GetParams();
    params.length = 85.0;        // kept
    params.fillet_radius = 4.0;  // kept
    params.relative_motion = 0.3; // the match's stays
    proposed->GetAt(3)->SetParamsDirect(params);
    // Both old values are read before the edit, because SetFinishedProduct changes the last
    // product they come from.
    const double oldFlash = plan->GetSectionData(kPasses, 3).flash_corner_radius_front;
    const double oldMotion = plan->GetPosition(kPasses, 3)->GetParams().relative_motion;
    ASSERT_EQ(plan->SetFinishedProduct(*proposed), 1);
    EXPECT_EQ(plan->GetPosition(kPasses, 3)->GetParams().length, 85.0);
    EXPECT_EQ(plan->GetPosition(kPasses, 3)->GetParams().fillet_radius, 4.0);
    EXPECT_EQ(plan->GetPosition(kPasses, 3)->GetParams().relative_motion, oldMotion);
    EXPECT_EQ(plan->GetSectionData(kPasses, 3).type, SECTION_ROUND);
    // The mask picks out three bits that must be set; other bits may be set as well.
    EXPECT_EQ(plan->GetDirty() & (32u | 2u | 1u), 32u | 2u | 1u);
    EXPECT_FALSE(plan->GetToolsBuilt());
    EXPECT_EQ(plan->GetSectionData(kPasses, 3).target_area, 350.0);
    EXPECT_EQ(plan->GetSectionData(kPasses, 3).flash_corner_radius_front, oldFlash);
    // The changed column was redistributed to the new finished area.
    double chain = 1.0;
    for (int i = 1; i <= kPasses; ++i)
        chain *= 1.0 - R(*plan, i, 3);
    EXPECT_NEAR(chain, 350.0 / plan->StockArea(), 1e-6);
    EXPECT_EQ(plan->GetProduct(2)->GetSize(), 4);
}

TEST(ColumnTechnology, ColumnOutsideTheProductChangesNothing)
{
    auto plan = RoundOvalPlan();
    std::vector<std::vector<SCSData>> before;
    for (int j = 0; j < 4; ++j)
        before.push_back(Column(*plan, j));
    // One index below the range, the first one past the last column 3, and one far beyond.
    for (int j : {-1, 4, 100}) {
        // A column that does not exist also returns 0, so the code alone proves nothing; the
        // comparison of all four columns does.
        EXPECT_EQ(plan->RecalcPasses(j), 0) << j;
        plan->UpdateColumn(j);
    }
    for (int j = 0; j < 4; ++j)
        EXPECT_TRUE(SameRecords(before[static_cast<std::size_t>(j)], Column(*plan, j))) << j;
}

} // namespace
