// The shared technology plans checked against values worked out here, apart from the code
// under test: thermal columns, area chains, elongations, limits, ratios and volumes.
#include "PlanFixtures.h"
#include "foundation/Output.h"
#include "rolling/SpreadTables.h"
#include "rolling/Walzposition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

// One parameter of the suite. The plan is held as a factory, so each test builds its own and
// cannot see changes made by another; round selects the formula for the warm stock area.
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
    // The height is that of the section entering the pass, while the areas compared below are
    // those leaving it. As b is clamped to 6 .. 14, 370 / height has an effect only for heights
    // between about 26.4 and 61.7.
    const double height = 2.0 * plan.GetSectionData(i - 1, j).mean_half_height;
    const double area = Area(plan, i, j);
    const int n = plan.GetLastProduct()->GetSize();
    const auto len = [&](int q) { return plan.GetPosition(i, q)->GetParams().length; };
    // True where column q is thicker than column j by more than a tenth of its own area: against
    // 900, an area of 1000 gives 0.1 and the walk goes on, 1001 gives 0.1009 and ends it. A
    // thinner neighbour gives a negative value and never stops it.
    const auto stops = [&](int q) { return (Area(plan, i, q) - area) / Area(plan, i, q) > 0.1; };
    double contact = 0.0;
    // A position's length reaches from section q - 1 to section q, so the walk down adds len(q +
    // 1) and the walk up adds len(q). The piece leading to the stopping column counts by a third:
    // lengths of 60 and then 30, with the stop at the end of the second, add 60 + 10 = 70.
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
    // Sections 0 and 1 get the thermal reduction alone. Area goes with the square of the linear
    // factor: for N = 2 the first pass has q = 1.01425 / 1.015, and 1 - q * q is about 0.001477,
    // which the rounded figure below confirms.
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
    // The flat stock fills 0.9816825 of its square, the factor that also gives 2454.21 from 50 *
    // 50; here it is applied to the warm size.
    const double stockArea = GetParam().round ? std::numbers::pi / 4.0 * warm * warm : 0.9816825 * warm * warm;
    for (int j = 2; j < n; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(Area(*plan, 0, j), stockArea, 1e-9);
        // Product of the area fractions the passes leave. It ties the reductions to the two ends
        // of the column without using the areas in between.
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
            // Ends the test here because neither expectation below covers an oval-like section
            // rolled from another one.
            ASSERT_FALSE(IsOvalLikeType(before)) << "the plans roll oval-likes only from round or flat";
            if (before == SECTION_ROUND && (d.type & SECTION_SHAPE_MASK) == SECTION_OVAL) {
                EXPECT_NEAR(d.ratio, RoundToOval(*plan, i, j), 1e-12);
            } else {
                const int table = plan->GetPosition(i, j)->GetParams().spread_table;
                // Compared without tolerance, since the expected value is the same lookup on the
                // same recorded inputs; the round-to-oval branch redoes a sum, which may differ in
                // the last bits.
                EXPECT_EQ(d.ratio, LookupSpreadTable(d.reduction, table));
            }
        }
    // Without this, a plan with no oval-like pass would succeed with nothing but ratios of 1
    // checked.
    EXPECT_GT(ovals, 0);
}

TEST_P(TechnologyPlan, VolumesFollowTheThermalFactor)
{
    const auto plan = GetParam().make();
    const int N = plan->GetPassCount();
    const int n = plan->GetLastProduct()->GetSize();
    // Equals Thermal(N, N) = 1.0135, which makes the finished volume the reference. Volumes go
    // with the cube of the linear factor: for N = 2 a stock position holds (1.015 / 1.0135)^3,
    // about 1.00445 times the finished volume.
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
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so "round-oval-round" becomes "round_oval_round".
                             // Names must stay distinct after the replacement.
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-' || c == ' ')
                                     c = '_';
                             return name;
                         });

// The areas of one column, pass by pass.
std::vector<double> ColumnAreas(const CKaliberplan& plan, int j)
{
    std::vector<double> out;
    for (int i = 0; i <= plan.GetPassCount(); ++i)
        out.push_back(Area(plan, i, j));
    return out;
}

std::vector<int> Sizes(const CKaliberplan& plan)
{
    std::vector<int> out;
    plan.ForEachPass([&out](CWalzprodukt* p) { out.push_back(p->GetSize()); });
    return out;
}

// Recomputes the finished volumes as frustums between neighbouring sections, then derives those of
// the earlier passes by the thermal factor. Areas of 400 and 900 over a length of 30 give 30 *
// (400 + 900 + 600) / 3 = 19000. Section 0 has no predecessor, so j starts at 1.
void ExpectVolumesConsistent(const CKaliberplan& plan)
{
    const int N = plan.GetPassCount();
    const CWalzprodukt& last = *plan.GetLastProduct();
    const double cold = 0.015 + 1.0 - 0.0015;
    for (int j = 1; j < last.GetSize(); ++j) {
        const double a0 = Area(plan, N, j - 1), a1 = Area(plan, N, j);
        const double vN = last.GetAt(j)->GetParams().length * (a0 + a1 + std::sqrt(a0 * a1)) / 3.0;
        EXPECT_NEAR(last.GetAt(j)->GetParams().volume, vN, 1e-9 * vN) << j;
        for (int i = 0; i < N; ++i)
            EXPECT_NEAR(plan.GetPosition(i, j)->GetParams().volume, vN * std::pow(Thermal(i, N) / cold, 3), 1e-9 * vN)
                << i << " " << j;
    }
}

TEST(FinishedProductColumns, RemoveTakesTheColumnFromEveryProduct)
{
    auto plan = plantest::RoundOvalRoundPlan();
    const auto fourth = ColumnAreas(*plan, 4);
    // Cleared first, so that the flag tested at the end can only have been set by the removal.
    plan->GetLastProduct()->SetDirty(0);
    EXPECT_EQ(plan->OnFinishedProductChanged(CP_FP_REMOVE, 3), 1);
    // Unlike an insertion, a removal also changes the finished product itself: all three products
    // go from five positions to four, and column 4 moves to index 3.
    EXPECT_EQ(Sizes(*plan), std::vector<int>(3, 4));
    EXPECT_EQ(ColumnAreas(*plan, 3), fourth);
    EXPECT_NE(plan->GetLastProduct()->GetDirty() & DIRTY_SECTION_POSITIONS, 0u);
}

TEST(FinishedProductColumns, InsertCopiesEachPassesPosition)
{
    // The finished product is split first, as its page does; the passes follow.
    auto plan = plantest::RoundOvalRoundPlan();
    const auto third = ColumnAreas(*plan, 3);
    CWalzprodukt* last = plan->GetLastProduct();
    // From here on positions 3 and 4 both stand for the old one, and each gets half its length so
    // that the total is kept. The plan is told only afterwards, and then adds the sixth position
    // to the other products alone.
    last->InsertPosition(3, CWalzposition::CWalzpositionCopy(*last->GetAt(3)));
    SRPParams half = last->GetAt(3)->GetParams();
    half.length /= 2.0;
    last->GetAt(3)->SetParamsDirect(half);
    last->GetAt(4)->SetParamsDirect(half);
    EXPECT_EQ(plan->OnFinishedProductChanged(CP_FP_INSERT, 3), 1);
    EXPECT_EQ(Sizes(*plan), std::vector<int>(3, 6));
    EXPECT_EQ(ColumnAreas(*plan, 3), third);
    EXPECT_EQ(ColumnAreas(*plan, 4), third);
    // A copied position has to belong to the product of its own pass, and its section to this
    // plan, not to whatever the copy was made from.
    EXPECT_EQ(plan->GetPosition(1, 3)->GetProduct(), plan->GetProduct(1));
    EXPECT_EQ(plan->GetPosition(1, 3)->GetQuerschnitt()->GetPlan(), plan.get());
    EXPECT_NE(last->GetDirty() & DIRTY_SECTION_POSITIONS, 0u);
    ExpectVolumesConsistent(*plan);
}

TEST(FinishedProductColumns, AppendCopiesIntoEveryProduct)
{
    auto plan = plantest::RoundOvalRoundPlan();
    const auto second = ColumnAreas(*plan, 2);
    EXPECT_EQ(plan->OnFinishedProductChanged(CP_FP_APPEND, 2), 1);
    EXPECT_EQ(Sizes(*plan), std::vector<int>(3, 6));
    EXPECT_EQ(ColumnAreas(*plan, 5), second);
    EXPECT_NE(plan->GetLastProduct()->GetDirty() & DIRTY_SECTION_POSITIONS, 0u);
    ExpectVolumesConsistent(*plan);
}

TEST(FinishedProductColumns, MissingPositionChangesNothing)
{
    CKaliberplan empty;
    EXPECT_EQ(empty.OnFinishedProductChanged(CP_FP_REMOVE, 0), 0);

    auto plan = plantest::RoundOvalRoundPlan();
    // A pass one position short: no product may lose or gain a column alone.
    plan->GetProduct(1)->RemovePositions(4, 1);
    const auto sizes = Sizes(*plan);
    for (const auto& [kind, index] : {std::pair{CP_FP_REMOVE, 4}, {CP_FP_APPEND, 4}, {CP_FP_INSERT, 4},
                                       {CP_FP_REMOVE, -1}, {CP_FP_APPEND, 9}}) {
        EXPECT_EQ(plan->OnFinishedProductChanged(kind, index), 0) << kind << " " << index;
        EXPECT_EQ(Sizes(*plan), sizes);
    }
    EXPECT_EQ(plan->OnFinishedProductChanged(99, 0), 1) << "other kinds do nothing";
}

constexpr std::uint32_t kRoundEdgedRectangle = 0x15; // rectangle (5) with round edges (0x10)

// Round stock, two passes in the first tool segment (oval, then the given second shape), then
// oval and a round finished product. The thin columns all lie within the first segment's
// heaviest reduction; the thick ones do not.
const std::vector<plantest::STechColumn> kThinColumns{{0.0, 0.0},   {0.0, 30.0},   {400.0, 60.0},
                                                      {300.0, 80.0}, {380.0, 50.0}, {350.0, 40.0}};
const std::vector<plantest::STechColumn> kThickColumns{{0.0, 0.0},   {0.0, 30.0},    {1200.0, 60.0},
                                                       {900.0, 80.0}, {1500.0, 50.0}, {1000.0, 40.0}};

std::unique_ptr<CKaliberplan> PrePassPlan(std::uint32_t secondShape, const std::vector<plantest::STechColumn>& columns)
{
    auto plan = plantest::BuildTechnologyPlan(SECTION_ROUND, {SECTION_OVAL, secondShape, SECTION_OVAL, SECTION_ROUND},
                                              columns);
    // Must come before the distribution: without pre-passes DistributeReductions works on each
    // column by itself and shares nothing between them.
    plan->SetPrePassCount(2);
    plan->DistributeReductions();
    return plan;
}

TEST(PrePassSearch, FirstSegmentSharedByEveryColumn)
{
    // Oval, then a round-edged rectangle: the shapes the pass design puts into the first
    // segment, both with a top arc.
    const auto plan = PrePassPlan(kRoundEdgedRectangle, kThinColumns);
    const int n = plan->GetLastProduct()->GetSize();
    const auto [lower, upper] = plan->GetReductionLimits(1, 2);
    // Column 2 supplies the reference for the exact comparisons below, which need one value
    // written to every column. The second pass takes 1.2 times the first: o = 0.2 would give 0.24
    // and leave 0.8 * 0.76 = 0.608 of the stock area.
    const double o = Red(*plan, 1, 2);
    EXPECT_GT(o, lower);
    EXPECT_LE(o, upper);
    const SCSData& first = plan->GetSectionData(1, 2);
    EXPECT_EQ(first.top_radius_set, 1);
    EXPECT_GT(first.top_radius, 0.0);
    for (int j = 2; j < n; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(Red(*plan, 1, j), o);
        EXPECT_EQ(Red(*plan, 2, j), 1.2 * o);
        for (int i = 1; i <= 2; ++i) {
            EXPECT_EQ(plan->GetSectionData(i, j).top_radius_set, 1) << i;
            EXPECT_EQ(plan->GetSectionData(i, j).top_radius, first.top_radius) << i;
        }
        EXPECT_EQ(plan->GetSectionData(2, j).ratio, plan->GetSectionData(2, 2).ratio);
    }
}

TEST(PrePassSearch, SecondShapeWithoutTopArcKeepsItsOutline)
{
    // A plain rectangle or a round takes no explicit top radius: a write carrying one would be
    // rejected whole (12), the shared ratio with it. No such write is made.
    for (const std::uint32_t second : {std::uint32_t{SECTION_RECTANGLE}, std::uint32_t{SECTION_ROUND}}) {
        SCOPED_TRACE(second);
        int rejected = 0;
        // Installed before the plan is built, since the writes happen during the distribution. The
        // lambda refers to a local of this loop pass, so the callback has to be cleared again
        // before that local ends.
        SetOutputCallback([&rejected](std::int32_t, const CString& text) {
            rejected += text == CString("SetCSdata error code: 12") ? 1 : 0;
        });
        const auto plan = PrePassPlan(second, kThinColumns);
        SetOutputCallback({});
        EXPECT_EQ(rejected, 0);
        const int n = plan->GetLastProduct()->GetSize();
        for (int j = 2; j < n; ++j) {
            SCOPED_TRACE(j);
            EXPECT_EQ(plan->GetSectionData(1, j).top_radius_set, 1);
            EXPECT_EQ(plan->GetSectionData(2, j).top_radius_set, 0);
            EXPECT_EQ(plan->GetSectionData(2, j).ratio, plan->GetSectionData(2, 2).ratio);
        }
    }
}

TEST(PrePassSearch, ThinColumnsChainWithinTheirLimits)
{
    for (const std::uint32_t second : {kRoundEdgedRectangle, std::uint32_t{SECTION_RECTANGLE}}) {
        SCOPED_TRACE(second);
        const auto plan = PrePassPlan(second, kThinColumns);
        const int N = plan->GetPassCount();
        const int n = plan->GetLastProduct()->GetSize();
        for (int j = 2; j < n; ++j) {
            double chain = 1.0;
            for (int i = 1; i <= N; ++i) {
                // Every pass enters the product, including the two whose limits are skipped;
                // without them the chain would not start at the stock area.
                chain *= 1.0 - Red(*plan, i, j);
                if (i <= 2)
                    continue; // the first segment's passes take their shares of one reduction
                const auto [lower, upper] = plan->GetReductionLimits(i, j);
                EXPECT_GE(Red(*plan, i, j), lower - 1e-15) << i << " " << j;
                EXPECT_LE(Red(*plan, i, j), upper + 1e-15) << i << " " << j;
            }
            EXPECT_NEAR(chain, Area(*plan, N, j) / plan->StockArea(), 1e-6) << j;
        }
    }
}

TEST(PrePassSearch, NoColumnIsReducedBelowItsFinishedAreaByTheFirstSegment)
{
    // Column 4 is the thickest, column 2 is not: the first segment must stop at column 4's
    // reach, not at column 2's.
    const auto plan = PrePassPlan(kRoundEdgedRectangle, kThickColumns);
    const int N = plan->GetPassCount();
    const int n = plan->GetLastProduct()->GetSize();
    for (int j = 2; j < n; ++j) {
        // Fraction of the stock area left after the first segment. For a stock of 2000, finished
        // areas of 1200 and 1500 need at least 0.6 and 0.75; a segment leaving 0.608 would suit
        // column 2 and yet take column 4 below its finished area.
        const double segment = (1.0 - Red(*plan, 1, j)) * (1.0 - Red(*plan, 2, j));
        EXPECT_GE(segment, Area(*plan, N, j) / plan->StockArea()) << j;
    }
}

TEST(PrePassSearch, WithoutPrePassesItIsTheColumnRecalculation)
{
    // The fixture ends with every column recalculated; doing it again changes no technology
    // value by a bit (contour values and spread tables may follow the settled neighbours).
    auto plan = plantest::RoundOvalRoundPlan();
    plan->TakeSnapshot();
    // Held by value, so that the second TakeSnapshot cannot change it; a reference could end up
    // comparing the new values with themselves.
    const SCPSnapshot before = plan->GetSnapshot();
    plan->DistributeReductions();
    plan->TakeSnapshot();
    const SCPSnapshot& after = plan->GetSnapshot();
    ASSERT_EQ(after.passes.size(), before.passes.size());
    for (std::size_t i = 0; i < before.passes.size(); ++i)
        for (std::size_t j = 0; j < before.passes[i].sections.size(); ++j) {
            SCOPED_TRACE(testing::Message() << i << " " << j);
            const SCSData& a = before.passes[i].sections[j];
            const SCSData& b = after.passes[i].sections[j];
            EXPECT_EQ(a.target_area, b.target_area);
            EXPECT_EQ(a.reduction, b.reduction);
            EXPECT_EQ(a.ratio, b.ratio);
            EXPECT_EQ(before.passes[i].params[j].length, after.passes[i].params[j].length);
            EXPECT_EQ(before.passes[i].params[j].volume, after.passes[i].params[j].volume);
        }
}

} // namespace
