// The information page of the fifteen-pass plan: building its widgets, and building, laying
// out and painting it into a PDF stream (what printing and the view do for every painting);
// and the text measure every label layout makes, which reuses one pango layout per graphics.

#include "drawing/info/TolmirInfo.h"
#include "drawing/widgets/Widget.h"
#include "gfx2d/Caches.h"
#include "gfx2d/Surfaces.h"
#include "rolling/CPOwner.h"
#include "testsupport/TechnologyPlan.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Stands in for the document that GenTolmirInfo reads: GetKaliberplan hands out the one plan built
// with the owner, and the other two getters return null, so the page is made from the plan alone.
// The benchmarks create the owner before their loops, which keeps building the plan out of the
// timing.
struct CPlanOwner : CCPOwner {
    std::unique_ptr<CKaliberplan> plan = testsupport::FifteenPassPlan();
    C2DTemplateContainer* GetTemplateDrawing() override { return nullptr; }
    CMassenverteilung* GetMassenverteilung() override { return nullptr; }
    CKaliberplan* GetKaliberplan() override { return plan.get(); }
    void Lock() override {}
    void Unlock() override {}
    void OnPlanChanged(CPChangeHint, int, int) override {}
};

void BM_InfoPageBuild(benchmark::State& state)
{
    CPlanOwner owner;
    // This loop never calls DrawAt, so a surface of 4 x 4 pixels is enough to carry the graphics
    // that the build asks for.
    auto surface = gfx2d::MakeImageSurface(4, 4);
    gfx2d::CGraphics g(surface.get());
    SInfoOutput info;
    info.graphics = &g;
    for (auto _ : state) {
        // A new container for each run keeps widgets from piling up; its destruction falls within
        // the timed body too.
        C2DContainer container;
        GenTolmirInfo(&owner, CString("Bench"), container, g, info);
        benchmark::DoNotOptimize(container.GetChildren().size());
    }
}
BENCHMARK(BM_InfoPageBuild)->Unit(benchmark::kMillisecond);

void BM_InfoPageToPdf(benchmark::State& state)
{
    CPlanOwner owner;
    for (auto _ : state) {
        std::string pdf;
        {
            // The page is 595 points wide and 8 x 842 = 6736 points high, the same area DrawAt
            // receives below. The string is declared outside this block because the surface writes
            // into it and has to be gone before it.
            auto surface = gfx2d::MakePdfSurface(595.0, 842.0 * 8, &pdf);
            gfx2d::CGraphics g(surface.get());
            SInfoOutput info;
            info.graphics = &g;
            C2DContainer container;
            GenTolmirInfo(&owner, CString("Bench"), container, g, info);
            container.DrawAt(g, S2DDrawArea{0, 595.0, 842.0 * 8});
            gfx2d::FinishSurface(surface.get());
        }
        benchmark::DoNotOptimize(pdf.size());
        // Set anew in each run, so the figure reported is that of the last one.
        state.counters["pdf_kB"] = double(pdf.size()) / 1024.0;
    }
}
BENCHMARK(BM_InfoPageToPdf)->Unit(benchmark::kMillisecond);

void BM_MeasureString(benchmark::State& state)
{
    auto surface = gfx2d::MakeImageSurface(4, 4);
    gfx2d::CGraphics g(surface.get());
    const gfx2d::CFont& font = gfx2d::GetCachedFont("Sans", 12.0f, 0);
    int i = 0;
    for (auto _ : state) {
        // The changing number gives neighbouring runs different texts, which repeat after 1,000;
        // building the string is part of the measured time.
        const std::string text = "Cross-section area [mm2]: " + std::to_string(i++ % 1000);
        benchmark::DoNotOptimize(g.MeasureString(text, font).width);
    }
}
BENCHMARK(BM_MeasureString)->Unit(benchmark::kMicrosecond);

} // namespace
