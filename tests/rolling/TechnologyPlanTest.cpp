// The shared technology plans checked against values worked out here, apart from the code
// under test: thermal columns, area chains, elongations, limits, ratios and volumes.
#include "PlanFixtures.h"
#include "rolling/SpreadTables.h"
#include "rolling/Walzposition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

struct SPlanCase {
    const char* name;
    std::function<std::unique_ptr<CKaliberplan>()> make;
    double coldArea; // of the 50 mm stock as entered
    bool round;
};

const SPlanCase kPlans[] = {
    {"round-oval-round", plantest::RoundOvalRoundPlan, 1963.50, true},
    {"flat", plantest::FlatPlan, 2454.21, false},
    {"fifteen passes", plantest::FifteenPassPlan, 1963.50, true},
};

double Area(const CKaliberplan& plan, int i, int j) { return plan.GetSectionData(i, j).target_area; }
double Red(const CKaliberplan& plan, int i, int j) { return plan.GetSectionData(i, j).reduction; }

// l(i) = e + 1 - i s / N of the default stock.
double Thermal(int i, int N) { return 0.015 + 1.0 - i * 0.0015 / N; }

// The round-to-oval spread from the plan's records, with the contact walk written out.
double RoundToOval(const CKaliberplan& plan, int i, int j)
{
    const double height = 2.0 * plan.GetSectionData(i - 1, j).mean_half_height;
    const double area = Area(plan, i, j);
    const int n = plan.GetLastProduct()->GetSize();
    const auto len = [&](int q) { return plan.GetPosition(i, q)->GetParams().length; };
    const auto stops = [&](int q) { return (Area(plan, i, q) - area) / Area(plan, i, q) > 0.1; };
    double contact = 0.0;
    for (int q = j - 1; q >= 1; --q) {
        if (stops(q)) {
            contact += len(q + 1) / 3.0;
            break;
        }
        contact += len(q + 1);
    }
    for (int q = j + 1; q < n; ++q) {
        if (stops(q)) {
            contact += len(q) / 3.0;
            break;
        }
        contact += len(q);
    }
    return InterpolateSpreadCoefficient(Red(plan, i, j), 370.0 / height, contact / height);
}

class TechnologyPlan : public testing::TestWithParam<SPlanCase> {};

TEST_P(TechnologyPlan, StockAndThermalColumns)
{
    const auto plan = GetParam().make();
    const CAusgangsmaterial& stock = *plan->GetStock();
    EXPECT_NEAR(stock.GetSize(1, 0), 50.55, 1e-12);
    EXPECT_NEAR(stock.AreaOfSize(stock.GetSize(0, 0)), GetParam().coldArea, 0.005);
    const int N = plan->GetPassCount();
    for (int j = 0; j < 2; ++j)
        for (int i = 1; i <= N; ++i) {
            const double q = Thermal(i, N) / Thermal(i - 1, N);
            EXPECT_NEAR(Red(*plan, i, j), 1.0 - q * q, 1e-15) << i << " " << j;
        }
    if (N == 2) {
        EXPECT_NEAR(Red(*plan, 1, 0), 0.00148, 5e-6);
    }
}

TEST_P(TechnologyPlan, ColumnsChainToTheFinishedArea)
{
    const auto plan = GetParam().make();
    const int N = plan->GetPassCount();
    const int n = plan->GetLastProduct()->GetSize();
    const double warm = 50.55;
    const double stockArea = GetParam().round ? std::numbers::pi / 4.0 * warm * warm : 0.9816825 * warm * warm;
    for (int j = 2; j < n; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(Area(*plan, 0, j), stockArea, 1e-9);
        double chain = 1.0;
        for (int i = 1; i <= N; ++i) {
            const double r = Red(*plan, i, j);
            chain *= 1.0 - r;
            const auto [lower, upper] = plan->GetReductionLimits(i, j);
            EXPECT_GE(r, lower - 1e-15) << i;
            EXPECT_LE(r, upper + 1e-15) << i;
            EXPECT_LE(r, 0.6) << i;
            // The passes before the last follow their reductions exactly; the last is the
            // finished area the search closes on.
            const double tolerance = i < N ? 1e-12 : 1e-6;
            EXPECT_NEAR(Area(*plan, i - 1, j) / Area(*plan, i, j) * (1.0 - r), 1.0, tolerance) << i;
        }
        EXPECT_NEAR(chain, Area(*plan, N, j) / stockArea, 1e-6);
    }
}

TEST_P(TechnologyPlan, RatiosFollowTheSpreadTables)
{
    const auto plan = GetParam().make();
    const int N = plan->GetPassCount();
    const int n = plan->GetLastProduct()->GetSize();
    int ovals = 0;
    for (int i = 1; i <= N; ++i)
        for (int j = 2; j < n; ++j) {
            SCOPED_TRACE(testing::Message() << i << " " << j);
            const SCSData& d = plan->GetSectionData(i, j);
            const std::uint32_t before = plan->GetSectionData(i - 1, j).type & SECTION_SHAPE_MASK;
            if (!IsOvalLikeType(d.type)) {
                EXPECT_EQ(d.ratio, 1.0);
                continue;
            }
            ++ovals;
            ASSERT_FALSE(IsOvalLikeType(before)) << "the plans roll oval-likes only from round or flat";
            if (before == SECTION_ROUND && (d.type & SECTION_SHAPE_MASK) == SECTION_OVAL) {
                EXPECT_NEAR(d.ratio, RoundToOval(*plan, i, j), 1e-12);
            } else {
                const int table = plan->GetPosition(i, j)->GetParams().spread_table;
                EXPECT_EQ(d.ratio, LookupSpreadTable(d.reduction, table));
            }
        }
    EXPECT_GT(ovals, 0);
}

TEST_P(TechnologyPlan, VolumesFollowTheThermalFactor)
{
    const auto plan = GetParam().make();
    const int N = plan->GetPassCount();
    const int n = plan->GetLastProduct()->GetSize();
    const double cold = 0.015 + 1.0 - 0.0015;
    for (int j = 1; j < n; ++j) {
        const double vN = plan->GetPosition(N, j)->GetParams().volume;
        EXPECT_GT(vN, 0.0) << j;
        for (int i = 0; i < N; ++i)
            EXPECT_NEAR(plan->GetPosition(i, j)->GetParams().volume, vN * std::pow(Thermal(i, N) / cold, 3),
                        1e-12 * vN)
                << i << " " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TechnologyPlan, testing::ValuesIn(kPlans),
                         [](const testing::TestParamInfo<SPlanCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-' || c == ' ')
                                     c = '_';
                             return name;
                         });

} // namespace
