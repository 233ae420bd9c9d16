// Print Preview of a fifteen-pass plan's 3D products view on EGL surfaceless with Mesa's
// software driver (llvmpipe): one A4 page at 600 dpi (4760 x 6816 printable pixels, 10 mm
// margins) printed through PrintViewPage, as the preview and the printer call it.
// Argument 0: the preview's page picture, 800 pixels wide (a raster at 800 / 4960 of the
// printer's pixels). Argument 1: the printed page on a PDF surface (the printer's case: ten
// pixels a millimetre). Counters: the rendered frame, and the process's peak resident memory
// while printing (the peak is reset before each page) beside what it holds afterwards, in MB.
// The scene's meshes are made by a window frame before the timing.

#include "FifteenPassProject.h"
#include "ResidentMemory.h"

#include "drawing/templates/TemplateBuilder.h"
#include "foundation/events/CEventManager.h"
#include "gfx2d/Surfaces.h"
#include "view/PrintLayout.h"
#include "view/TolmirView.h"
#include "view/ViewPrint.h"
#include "view/render/EglSurfaceless.h"
#include "view/render/Renderer.h"

#include "testsupport/view/NullViewHost.h"

#include <benchmark/benchmark.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

cairo_status_t Discard(void*, const unsigned char*, unsigned int)
{
    return CAIRO_STATUS_SUCCESS;
}

void BM_PrintPreview3DView(benchmark::State& state)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    CTolmirDoc& doc = benchsupport::BuiltFifteenPassProject();
    CEglSurfacelessTarget target;
    testsupport::CNullViewHost host{SPoint2{1200, 800}};
    CTolmirView view(host, doc, nullptr);
    if (!view.OnCreate(target)) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    view.SetViewMode(CTolmirView::DescriptorForKind(3));
    view.LockView();
    const bool scene = view.GetSceneGeometry() != nullptr;
    view.UnlockView();
    if (!scene) {
        state.SkipWithError("no 3D products");
        view.OnDestroy(target);
        return;
    }
    view.Render(target); // meshes made and sent to GL, as on screen

    const SPrinterMetrics a4{4760, 6816, 201, 288, 4960, 7016, 100, 100};
    const SPageLayout layout = ComputePageLayout(a4, {10.0, 10.0, 10.0, 10.0});
    const bool preview = state.range(0) == 0;
    constexpr int kPreviewWidth = 800;
    const double scale = preview ? double(kPreviewWidth) / a4.physicalWidth : 72.0 / 600.0;
    double peak = 0.0;
    std::int32_t frameWidth = 0, frameHeight = 0;
    for (auto _ : state) {
        bench_rss::ResetPeak();
        gfx2d::SurfacePtr page(preview ? cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPreviewWidth,
                                                                    int(a4.physicalHeight * scale + 0.5))
                                       : cairo_pdf_surface_create_for_stream(Discard, nullptr, 595.0, 842.0));
        cairo_t* cr = cairo_create(page.get());
        cairo_scale(cr, scale, scale);
        const bool printed = PrintViewPage(view, &target, cr, layout, 1);
        frameWidth = view.GetRenderer()->GetWidth();
        frameHeight = view.GetRenderer()->GetHeight();
        cairo_destroy(cr);
        if (!printed) {
            state.SkipWithError("the page was not printed");
            break;
        }
        peak = std::max(peak, bench_rss::StatusBytes("VmHWM") / 1048576.0);
        view.Render(target); // the window's frame again, as after the preview
    }
    state.counters["frame_width"] = frameWidth;
    state.counters["frame_height"] = frameHeight;
    state.counters["peak_MB"] = peak;
    state.counters["resident_after_MB"] = bench_rss::StatusBytes("VmRSS") / 1048576.0;
    view.OnDestroy(target);
}
BENCHMARK(BM_PrintPreview3DView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
