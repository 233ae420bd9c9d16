// Image export of a 3D view on EGL surfaceless with Mesa's software driver (llvmpipe): the
// scene rendered off screen at 3840 x 2160 in printer colours, read back into the picture, and
// (argument 1) encoded as PNG and written to a file through its temporary name. The scene is
// 1,000 meshes of 1,000 triangles (one million); the view's own frame and the meshes' buffers
// are made before the timing. Argument 2 is the window's own frame (800 x 600) of the same scene,
// for comparison. The machine's share of cores decides the figures.

#include "geometry/core/GroupArray.h"
#include "testsupport/geometry/GridMesh.h"
#include "view/CADViewEx.h"
#include "view/ViewImage.h"
#include "view/ViewOutput.h"
#include "view/render/EglSurfaceless.h"

#include "testsupport/view/NullViewHost.h"

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class CSceneOutput final : public CCADViewEx, public IViewOutput {
public:
    explicit CSceneOutput(CViewHost& host) : CCADViewEx(host) {}
    CGeo* GetSceneGeometry() override { return &scene; }
    CCADViewEx& OutputView() override { return *this; }
    EOutputPage GetOutputPage() override { return EOutputPage::Scene3D; }
    std::int32_t GetSheetPageCount() override { return 0; }
    double MeasureInformationPage(const SDrawTarget&) override { return 0; }
    void DrawPage(const SDrawTarget&) override {}
    SCamera2D Get2DCamera() override { return {}; }
    void Set2DCamera(const SCamera2D&) override {}
    std::string GetDocumentPath() override { return {}; }
    std::string GetDocumentTitle() override { return "Sheet"; }
    SSheetPaper GetSheetPaper() override { return {841, 594}; }
    CGroupArray scene;
};

void BM_ImageExport(benchmark::State& state)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    CEglSurfacelessTarget target;
    testsupport::CNullViewHost host{SPoint2{800, 600}};
    CSceneOutput view(host);
    if (!view.OnCreate(target)) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    for (int k = 0; k < 1000; ++k)
        view.scene.Add(testsupport::GridMesh(1.1 * (k % 40) - 22, 1.1 * (k / 40) - 14));
    view.ZoomAll();
    view.Render(target); // meshes meshed and sent to GL once, as on screen
    const bool save = state.range(0) != 0;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tolmir-export-bench-" + std::to_string(getpid()) + ".png")).string();
    double bytes = 0;
    if (state.range(0) == 2) {
        for (auto _ : state)
            view.Render(target);
        view.OnDestroy(target);
        return;
    }
    for (auto _ : state) {
        gfx2d::SurfacePtr image = RenderViewImage(view, target, {3840, 2160});
        if (!image) {
            state.SkipWithError("no image");
            break;
        }
        if (save && !SaveViewImage(image.get(), path)) {
            state.SkipWithError("not saved");
            break;
        }
        benchmark::DoNotOptimize(image.get());
    }
    if (save) {
        std::error_code ec;
        bytes = double(std::filesystem::file_size(path, ec));
        std::filesystem::remove(path, ec);
    }
    state.counters["file_bytes"] = bytes;
    state.counters["triangles"] = 1e6;
    view.OnDestroy(target);
}
BENCHMARK(BM_ImageExport)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
