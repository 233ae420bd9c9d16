// Drawing a scene through the view's drawing code on EGL surfaceless with Mesa's software
// driver (llvmpipe), as the tests run it; the machine's share of cores decides the figures.
//   BM_SceneDraw: 1920 x 1080, 1,000 meshes of 1,000 triangles, a shaded pass, a wireframe pass
//     and the picking pass of a frame. The first frame (buffers filled) runs before the timing;
//     counters per frame: bytes and calls sent to GL (buffers, textures, overlay), allocations
//     of the whole frame and of the drawing code alone (the rest are the software driver's),
//     and runs of the group tessellation loop (none: every mesh is current).
//   BM_SceneDrawPlain: the same scene, size and passes drawn as a plain, minimal OpenGL program
//     would (PlainGLScene.h: a vertex and index buffer per mesh, indexed draws, no smoothing),
//     in the same context: the yardstick of BM_SceneDraw on the same machine in the same run.
//   Both give the processor time of the whole process (the driver's threads draw), which a
//   loaded machine disturbs less than the wall time.
//   BM_IsoUpload/<n>: n tiles stored, then one upload of the iso store: 4 KiB a tile, never a
//     whole 16 MiB layer once the texture has its depth.
//   BM_RectangleSelect/<reject>: one move of a rectangle selection over 10,000 surfaces of 1,000
//     mesh vertices, with (1) and without (0) the rejection by projected boxes; "meshes" counts
//     the meshes transformed.

#include "AllocationCounter.h"
#include "PlainGLScene.h"
#include "testsupport/geometry/GridMesh.h"

#include "foundation/IsoTextureMap.h"
#include "geometry/core/GeoAttachments.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/GroupTessellation.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"
#include "view/ViewMath.h"
#include "view/render/Draw.h"
#include "view/render/DrawDesc.h"
#include "view/render/EglSurfaceless.h"
#include "view/render/GLContext.h"
#include "view/render/IsoStore.h"
#include "view/render/Renderer.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

CEglSurfacelessTarget g_sceneTarget;

CRenderer* SceneRenderer()
{
    static CRenderer* renderer = [] {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        return CreateGLContext(g_sceneTarget).release(); // lives for the process
    }();
    return renderer;
}

// 1,000 meshes of 1,000 triangles on a 40 x 25 grid.
void AddSceneMeshes(CGroupArray& scene)
{
    for (int k = 0; k < 1000; ++k)
        scene.Add(testsupport::GridMesh(1.1 * (k % 40) - 22, 1.1 * (k / 40) - 14));
}

void BM_SceneDraw(benchmark::State& state)
{
    CRenderer* r = SceneRenderer();
    if (!r) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    CGroupArray scene;
    AddSceneMeshes(scene);
    r->BeginFrame(g_sceneTarget);
    r->SetViewport(1920, 1080, false);
    r->Camera().state.zoom = 40.0f;
    r->UploadMatrices();
    const CTridesign design;
    std::uint64_t drawAllocations = 0; // inside Draw: ours (the rest of a frame is the driver's)
    const auto draw = [&](DRAW_DESC& desc) {
        const std::uint64_t at = bench_alloc::Count();
        Draw(scene, desc);
        drawAllocations += bench_alloc::Count() - at;
    };
    const auto frame = [&] {
        r->BeginFrame(g_sceneTarget);
        r->ClearFrame(0x808080, 0x202020);
        DRAW_DESC desc;
        desc.renderer = r;
        desc.tridesign = &design;
        desc.flags = DRAW_SHADING_ON;
        desc.passKind = PASS_SHADED;
        r->SetPassState(desc);
        draw(desc);
        desc.passKind = PASS_WIREFRAME;
        r->SetPassState(desc);
        r->SelectDrawBuffers(EDrawBuffers::ColourOnly);
        draw(desc);
        glClear(GL_DEPTH_BUFFER_BIT);
        desc.passKind = PASS_SHADED;
        r->SetPassState(desc);
        r->SelectDrawBuffers(EDrawBuffers::PickTargets);
        draw(desc);
        r->SelectDrawBuffers(EDrawBuffers::AllTargets);
        r->Present(g_sceneTarget);
    };
    frame(); // fills every buffer once
    drawAllocations = 0;
    const SGLUploadCounters before = GLUploadCounters();
    const std::uint64_t allocations = bench_alloc::Count();
    const std::int32_t runs = GenTrirepMTRuns();
    for (auto _ : state)
        frame();
    const double frames = double(state.iterations());
    state.counters["bytes_per_frame"] = double(GLUploadCounters().bytes - before.bytes) / frames;
    state.counters["calls_per_frame"] = double(GLUploadCounters().calls - before.calls) / frames;
    state.counters["allocs_per_frame"] = double(bench_alloc::Count() - allocations) / frames;
    state.counters["draw_allocs_per_frame"] = double(drawAllocations) / frames;
    state.counters["tessellation_runs"] = double(GenTrirepMTRuns() - runs);
    state.counters["triangles"] = 1e6;
}
BENCHMARK(BM_SceneDraw)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(5);

void BM_SceneDrawPlain(benchmark::State& state)
{
    CRenderer* r = SceneRenderer();
    if (!r || !r->BeginFrame(g_sceneTarget)) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    CGroupArray scene;
    AddSceneMeshes(scene);
    CCamera camera;
    camera.SetOrthographic(1920, 1080);
    camera.state.zoom = 40.0f;
    bench_plain::CPlainGLScene plain;
    if (!plain.Create(scene, camera, 1920, 1080)) {
        plain.Destroy();
        state.SkipWithError("the plain program does not build");
        return;
    }
    plain.DrawFrame(); // the driver's first sight of every buffer
    for (auto _ : state)
        plain.DrawFrame();
    state.counters["draw_calls_per_frame"] = double(plain.GetDrawCalls());
    state.counters["triangles"] = 1e6;
    state.counters["centre_id"] = double(plain.IdAt(960, 540)); // a mesh, not the background
    plain.Destroy();
}
BENCHMARK(BM_SceneDrawPlain)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(5);

void BM_IsoUpload(benchmark::State& state)
{
    CRenderer* r = SceneRenderer();
    if (!r) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    r->BeginFrame(g_sceneTarget);
    CGLIsoStore store(GetMaxTextureSize(), GetMaxArrayTextureLayers());
    const auto n = std::int32_t(state.range(0));
    std::vector<std::int32_t> tiles;
    for (std::int32_t i = 0; i < n; ++i)
        tiles.push_back(store.Map().AllocPatch());
    const std::vector<float> values(32 * 32, 1.5f);
    store.Upload(); // defines the texture at its depth
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const std::int32_t t : tiles)
            store.Map().StorePatch(t, values);
        const std::uint64_t at = GLUploadCounters().bytes;
        state.ResumeTiming();
        store.Upload();
        glFinish();
        bytes += GLUploadCounters().bytes - at;
    }
    state.counters["bytes_per_upload"] = double(bytes) / double(state.iterations());
    state.counters["layers"] = store.GetTextureDepth();
    store.ReleaseTextures();
}
BENCHMARK(BM_IsoUpload)->Arg(1)->Arg(100)->Arg(4096)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RectangleSelect(benchmark::State& state)
{
    // 10,000 flat patches on a 100 x 100 grid, each with a mesh of 1,000 points (points only:
    // the selection reads no triangles, and 10,000 full meshes would not fit a shared machine).
    CGroupArray scene;
    for (int k = 0; k < 10000; ++k) {
        const double x = (k % 100) * 12.0 - 600, y = (k / 100) * 12.0 - 600;
        CPointGrid net(2, 2);
        net(0, 0) = CVertex(x, y, 0);
        net(1, 0) = CVertex(x + 10, y, 0);
        net(0, 1) = CVertex(x, y + 10, 0);
        net(1, 1) = CVertex(x + 10, y + 10, 0);
        const std::vector<std::uint8_t> one{1};
        auto patch = std::make_unique<CBezSurf>(net, one, one, nullptr);
        auto mesh = std::make_unique<CTrirep>();
        for (int i = 0; i < 1000; ++i)
            mesh->AddPoint(CVertex(x + (i % 40) * 0.25, y + (i / 40) * 0.4, 0));
        patch->AddAttachment(MakeTrirepAttachment(std::move(mesh)));
        scene.Add(std::move(patch));
    }
    CCamera camera;
    camera.SetOrthographic(1920, 1080);
    camera.ComputeMatrices();
    const bool reject = state.range(0) != 0;
    std::int64_t meshes = 0;
    int step = 0;
    for (auto _ : state) {
        // A drag growing from the centre, as successive mouse moves.
        const std::int32_t d = 50 + (step++ % 50);
        meshes += SelectByRectangle(scene, camera.state, {960 - d, 540 - d}, {960 + d, 540 + d}, 1920, 1080, reject);
    }
    state.counters["meshes"] = double(meshes) / double(state.iterations());
}
BENCHMARK(BM_RectangleSelect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
