// The templates of a whole plan through the installed drawing builder, as the rebuild's
// parallel drawing loop asks for them: the fifteen-pass fixture, what a sheet of layout type 7
// shows (every product's side view and the product side of every position), one template per
// iteration of a dynamic loop, on one thread and on two. The contours are brought up to date
// once beforehand, so the figure is the drawing builder alone. The stored bytes of every
// template must not depend on the thread count.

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
    std::vector<CWalzprodukt*> products;
    std::vector<CWalzposition*> positions;
    STemplateLayout layout;

    STemplateFixture()
    {
        plan->ForEachPass([this](CWalzprodukt* product) {
            product->UpdateGeometry();
            products.push_back(product);
            for (int j = 0; j < product->GetSize(); ++j)
                positions.push_back(product->GetAt(j));
        });
        for (CWalzposition* p : positions)
            p->GetQuerschnitt()->UpdateProductContour();
    }

    std::size_t Count() const { return products.size() + positions.size(); }

    // Iteration k: the products' side views first, then the positions' product sides.
    std::unique_ptr<CCachedDrawing> BuildOne(CDrawingBuilder& builder, std::size_t k) const
    {
        if (k < products.size())
            return builder.BuildProductDrawing(*products[k], layout);
        return builder.BuildPositionTemplate(*positions[k - products.size()], 1, layout);
    }

    // Every template's stored bytes, built on the given number of threads.
    std::vector<std::vector<std::uint8_t>> Build(int threads) const
    {
        std::vector<std::vector<std::uint8_t>> out(Count());
        const std::shared_ptr<CDrawingBuilder> builder = GetDrawingBuilder();
        platform::ParallelFor(
            static_cast<std::int64_t>(out.size()), platform::ParallelSchedule::kDynamic,
            [&](std::int64_t i, int) {
                const auto k = static_cast<std::size_t>(i);
                std::unique_ptr<CCachedDrawing> t = BuildOne(*builder, k);
                CArchive ar(CArchive::store);
                static_cast<CSchablone&>(*t).Serialize(ar);
                out[k] = ar.GetData();
            },
            threads);
        return out;
    }
};

void BM_SheetTemplates(benchmark::State& state)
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
            static_cast<std::int64_t>(fixture.Count()), platform::ParallelSchedule::kDynamic,
            [&](std::int64_t i, int) {
                auto t = fixture.BuildOne(*builder, static_cast<std::size_t>(i));
                benchmark::DoNotOptimize(t);
            },
            threads);
    }
    state.counters["templates"] = static_cast<double>(fixture.Count());
    SetDrawingBuilder(nullptr);
}
BENCHMARK(BM_SheetTemplates)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
