// The position templates of a whole plan through the installed drawing builder, as the
// rebuild's parallel drawing loop asks for them: the fifteen-pass fixture, the product side of
// every position (what a sheet of layout type 7 shows besides the product drawings), one
// template per iteration of a dynamic loop, on one thread and on two. The contours are brought
// up to date once beforehand, so the figure is the drawing builder alone. The stored bytes of
// every template must not depend on the thread count.

#include "drawing/sheet/TemplateLayout.h"
#include "drawing/templates/Schablone.h"
#include "drawing/templates/TemplateBuilder.h"
#include "platform/Archive.h"
#include "platform/ParallelFor.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"
#include "testsupport/TechnologyPlan.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct STemplateFixture {
    std::unique_ptr<CKaliberplan> plan = testsupport::FifteenPassPlan();
    std::vector<CWalzposition*> positions;
    STemplateLayout layout;

    STemplateFixture()
    {
        plan->ForEachPass([this](CWalzprodukt* product) {
            for (int j = 0; j < product->GetSize(); ++j)
                positions.push_back(product->GetAt(j));
        });
        for (CWalzposition* p : positions)
            p->GetQuerschnitt()->UpdateProductContour();
    }

    // Every template's stored bytes, built on the given number of threads.
    std::vector<std::vector<std::uint8_t>> Build(int threads) const
    {
        std::vector<std::vector<std::uint8_t>> out(positions.size());
        const std::shared_ptr<CDrawingBuilder> builder = GetDrawingBuilder();
        platform::ParallelFor(
            static_cast<std::int64_t>(positions.size()), platform::ParallelSchedule::kDynamic,
            [&](std::int64_t i, int) {
                const auto k = static_cast<std::size_t>(i);
                std::unique_ptr<CCachedDrawing> t = builder->BuildPositionTemplate(*positions[k], 1, layout);
                CArchive ar(CArchive::store);
                static_cast<CSchablone&>(*t).Serialize(ar);
                out[k] = ar.GetData();
            },
            threads);
        return out;
    }
};

void BM_ProductSideTemplates(benchmark::State& state)
{
    InstallDrawingBuilder();
    const int threads = static_cast<int>(state.range(0));
    STemplateFixture fixture;
    if (fixture.Build(threads) != fixture.Build(1)) {
        state.SkipWithError("templates depend on the thread count");
        return;
    }
    const std::shared_ptr<CDrawingBuilder> builder = GetDrawingBuilder();
    for (auto _ : state) {
        platform::ParallelFor(
            static_cast<std::int64_t>(fixture.positions.size()), platform::ParallelSchedule::kDynamic,
            [&](std::int64_t i, int) {
                auto t = builder->BuildPositionTemplate(*fixture.positions[static_cast<std::size_t>(i)], 1, fixture.layout);
                benchmark::DoNotOptimize(t);
            },
            threads);
    }
    state.counters["templates"] = static_cast<double>(fixture.positions.size());
    SetDrawingBuilder(nullptr);
}
BENCHMARK(BM_ProductSideTemplates)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
