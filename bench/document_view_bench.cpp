// The document view: (a) the deep copy of a fifteen-pass plan's products the view draws, and
// frames without a change, which copy nothing; (c) the drawing sheet drawn page by page to a PDF
// surface. Further benchmarks of the document view's output are appended below.
#include "FifteenPassProject.h"

#include "drawing/widgets/TemplateContainer.h"
#include "drawing/templates/TemplateBuilder.h"
#include "foundation/events/CEventManager.h"
#include "geometry/core/GroupArray.h"
#include "gfx2d/Graphics.h"
#include "inspector/CadUI.h"
#include "view/TolmirView.h"

#include "testsupport/view/NullViewHost.h"

#include <benchmark/benchmark.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <functional>

namespace {

// (a) One new copy per iteration, as after every hint 512.
void BM_DocumentViewSceneCopy(benchmark::State& state)
{
    CTolmirDoc& doc = benchsupport::BuiltFifteenPassProject();
    testsupport::CNullViewHost host{SPoint2{1200, 800}};
    CTolmirView view(host, doc, nullptr);
    for (auto _ : state) {
        view.OnUpdate(HINT_DROP_SCENE);
        view.LockView();
        benchmark::DoNotOptimize(view.GetSceneGeometry());
        view.UnlockView();
    }
    const std::int32_t members = doc.GetKaliberplan()->Get3DProducts()->GetSize();
    state.counters["products"] = double(members);
    state.counters["copies"] = benchmark::Counter(double(view.GetSceneCopies()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DocumentViewSceneCopy)->Unit(benchmark::kMillisecond);

// (a) Frames without a change: the scene is the copy already taken (copies per frame 0).
void BM_DocumentViewUnchangedFrames(benchmark::State& state)
{
    CTolmirDoc& doc = benchsupport::BuiltFifteenPassProject();
    testsupport::CNullViewHost host{SPoint2{1200, 800}};
    CTolmirView view(host, doc, nullptr);
    view.LockView();
    view.GetSceneGeometry();
    view.UnlockView();
    const std::uint64_t before = view.GetSceneCopies();
    for (auto _ : state) {
        view.LockView();
        benchmark::DoNotOptimize(view.GetSceneGeometry());
        view.UnlockView();
    }
    state.counters["copies"] =
        benchmark::Counter(double(view.GetSceneCopies() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DocumentViewUnchangedFrames);

cairo_status_t Discard(void*, const unsigned char*, unsigned int)
{
    return CAIRO_STATUS_SUCCESS;
}

// (c) The sheet printed page by page onto a PDF surface (A4 landscape in points): per page.
void BM_DocumentViewSheetPdfPage(benchmark::State& state)
{
    CTolmirDoc& doc = benchsupport::BuiltFifteenPassProject();
    testsupport::CNullViewHost host{SPoint2{1200, 800}};
    CTolmirView view(host, doc, nullptr);
    view.SetViewMode(CTolmirView::DescriptorForKind(6));
    constexpr int kWidth = 842, kHeight = 595;
    cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(Discard, nullptr, kWidth, kHeight);
    std::int64_t pages = 0;
    {
        gfx2d::CGraphics g(pdf);
        g.SetPrinting(true);
        SDrawTarget target;
        target.graphics = &g;
        target.width = kWidth;
        target.height = kHeight;
        target.widthMm = 297;
        target.heightMm = 210;
        view.DrawPage(target); // lays the sheet out once
        // Ten pages of the fifteen-pass project's sheet (it has more).
        const std::int32_t count = std::clamp(view.GetSheetPageCount(), 1, 10);
        for (auto _ : state) {
            for (std::int32_t page = 1; page <= count; ++page) {
                target.printPage = page;
                view.DrawPage(target);
                g.ShowPage();
            }
            pages += count;
        }
        state.counters["pages"] = double(count);
    }
    cairo_surface_destroy(pdf);
    state.SetItemsProcessed(pages);
}
BENCHMARK(BM_DocumentViewSheetPdfPage)->Unit(benchmark::kMillisecond);

} // namespace
