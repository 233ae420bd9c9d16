#pragma once
// Whole technology plans shared by the rolling tests and the benchmarks, made only through the
// public API, as a new plan would be: the default stock (its shape replaced), the new-plan roll
// values (NewPlanRollData), every product stored by ReplaceFinishedProduct with its shapes set
// by ChangeSectionType, then the stock area carried down, volumes, lengths and every column
// recalculated. Areas are warm mm².

#include "rolling/Kaliberplan.h"

#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

namespace testsupport {

struct STechColumn {
    double area;   // finished target area from column 2 on; columns 0 and 1 carry the stock area
    double length; // finished length; column 0 is the starting face
};

// passShapes[i - 1] is the shape of columns 2.. in pass i (the last one the finished
// product's); columns 0 and 1 and the stock product take the stock's shape.
inline std::unique_ptr<CKaliberplan> BuildTechnologyPlan(std::uint8_t stockShape,
                                                         const std::vector<std::uint32_t>& passShapes,
                                                         const std::vector<STechColumn>& columns)
{
    auto plan = std::make_unique<CKaliberplan>();
    plan->SetLimits(std::make_unique<CGrenzabnahme>());
    auto stock = std::make_unique<CAusgangsmaterial>();
    stock->LoadDefaults();
    SRMData s = stock->GetData();
    s.shape = stockShape;
    stock->SetDataDirect(s);
    plan->SetStock(std::move(stock));
    auto rolls = std::make_unique<CWalzenabmessung>();
    rolls->SetDataDirect(NewPlanRollData());
    plan->SetRollDimensions(std::move(rolls));

    const int N = static_cast<int>(passShapes.size());
    SCSData stockRecord;
    plan->GetStock()->GetProductData(stockRecord, 1);
    const double a = stockRecord.target_area;
    for (int i = 0; i <= N; ++i) {
        auto product = std::make_unique<CWalzprodukt>();
        for (std::size_t j = 0; j < columns.size(); ++j) {
            SRPParams params;
            params.length = j == 0 ? 0.0 : columns[j].length;
            SCSData record = stockRecord;
            const double f = j < 2 ? a : columns[j].area;
            record.target_area = a + (f - a) * i / N; // first areas, linear over the passes
            product->AddPosition(CWalzposition::CWalzpositionFromData(params, record));
            if (i > 0 && j >= 2)
                product->GetAt(static_cast<int>(j))->ChangeSectionType(passShapes[static_cast<std::size_t>(i - 1)]);
        }
        plan->ReplaceFinishedProduct(i, std::move(product));
    }
    plan->LinkChildren();
    plan->DistributeStockArea();
    plan->RecomputeVolumes();
    plan->RecomputeLengths();
    plan->RecalcAllColumns();
    return plan;
}

// Round stock; pass 1 oval, the finished product round.
inline std::unique_ptr<CKaliberplan> RoundOvalRoundPlan()
{
    return BuildTechnologyPlan(SECTION_ROUND, {SECTION_OVAL, SECTION_ROUND},
                               {{0.0, 0.0}, {0.0, 30.0}, {1200.0, 60.0}, {900.0, 80.0}, {1500.0, 50.0}});
}

// Flat-square stock; pass 1 rectangle, the finished product flat square.
inline std::unique_ptr<CKaliberplan> FlatPlan()
{
    return BuildTechnologyPlan(SECTION_FLAT_SQUARE, {SECTION_RECTANGLE, SECTION_FLAT_SQUARE},
                               {{0.0, 0.0}, {0.0, 30.0}, {1500.0, 60.0}, {1100.0, 80.0}, {1800.0, 50.0}});
}

// `passes` passes of twenty positions: round stock, a light round sizing pass, then oval and
// round alternating to a round finished product (after an even count of passes, two rounds end it).
inline std::unique_ptr<CKaliberplan> AlternatingPassPlan(int passes)
{
    std::vector<std::uint32_t> shapes{SECTION_ROUND};
    for (int i = 2; i <= passes; ++i)
        shapes.push_back(i % 2 == 0 && i < passes ? SECTION_OVAL : SECTION_ROUND);
    const double areas[] = {1500, 1100, 800, 600, 450, 400, 420, 500, 700,
                            900,  1000, 900, 700, 500, 350, 300, 320, 400};
    std::vector<STechColumn> columns{{0.0, 0.0}, {0.0, 30.0}};
    for (std::size_t k = 0; k < std::size(areas); ++k)
        columns.push_back({areas[k], 20.0 + 2.0 * static_cast<double>(k % 5)});
    return BuildTechnologyPlan(SECTION_ROUND, shapes, columns);
}

// Fifteen passes of twenty positions, more than the automatic design makes.
inline std::unique_ptr<CKaliberplan> FifteenPassPlan()
{
    return AlternatingPassPlan(15);
}

} // namespace testsupport
