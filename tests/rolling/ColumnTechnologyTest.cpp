#include "PlanFixtures.h"
#include "rolling/SpreadTables.h"
#include "rolling/Walzposition.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kPasses = 6;

// Six passes of four positions, round stock; columns 2 and 3 alternate oval (odd passes) and
// round (even passes), the finished product round.
std::unique_ptr<CKaliberplan> RoundOvalPlan()
{
    auto plan = plantest::BuildPlan(kPasses, {{SECTION_ROUND, 1000.0, 0.0},
                                              {SECTION_ROUND, 900.0, 60.0},
                                              {SECTION_ROUND, 600.0, 70.0},
                                              {SECTION_ROUND, 400.0, 80.0}});
    for (int i = 1; i < kPasses; i += 2)
        for (int j = 2; j < 4; ++j)
            plan->GetPosition(i, j)->ChangeSectionType(SECTION_OVAL);
    plan->DistributeStockArea();
    plan->RecomputeVolumes();
    plan->RecomputeLengths();
    plan->RecalcAllColumns();
    return plan;
}

double A(const CKaliberplan& plan, int i, int j) { return plan.GetSectionData(i, j).target_area; }
double R(const CKaliberplan& plan, int i, int j) { return plan.GetSectionData(i, j).reduction; }

TEST(ColumnTechnology, StockAndThermalColumns)
{
    auto plan = RoundOvalPlan();
    EXPECT_NEAR(plan->GetStock()->GetSize(1, 0), 50.55, 1e-9);
    const double stock = plan->StockArea();
    EXPECT_GT(stock, 0.0);
    for (int j = 0; j < 2; ++j)
        for (int i = 1; i <= kPasses; ++i) {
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
        EXPECT_EQ(plan->RecalcPasses(j), 0);
        double chain = 1.0;
        for (int i = 1; i <= kPasses; ++i) {
            const double r = R(*plan, i, j);
            chain *= 1.0 - r;
            const auto [lower, upper] = plan->GetReductionLimits(i, j);
            EXPECT_LE(r, 0.6 + 1e-15) << i;
            EXPECT_GE(r, std::min(lower, 0.6) - 1e-12) << i;
            EXPECT_LE(r, upper + 1e-12) << i;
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
    const double cold = d.thermal_expansion + 1.0 - d.thermal_shrinkage;
    for (int j = 1; j < 4; ++j) {
        const double vN = plan->GetPosition(kPasses, j)->GetParams().volume;
        EXPECT_GT(vN, 0.0);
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
    for (int i = 1; i <= kPasses; ++i)
        before.push_back(R(*plan, i, 2));
    EXPECT_EQ(plan->RecalcPasses(2), 20);
    for (int i = 1; i <= kPasses; ++i)
        EXPECT_EQ(R(*plan, i, 2), before[i - 1]);
}

} // namespace
