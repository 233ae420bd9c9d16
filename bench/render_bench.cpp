// The renderer on EGL surfaceless with Mesa's software driver (llvmpipe), as the tests run it.
//   BM_PickFirst/<w>/<h>: the first surface pick after a frame (the frame finished outside the
//     timing): one texel read. Fixed iteration counts, since every timed read needs an untimed
//     frame. Against BM_ReadWholeIndexTarget/<w>/<h>, the read of the whole
//     surface-index target that picking would need without it, in the same run.
//   BM_PickFirstColdCache/<w>/<h>: BM_PickFirst with 128 MiB swept through the processor's
//     caches between frame and pick, as other work would between a frame and a click. The
//     difference between the sizes in BM_PickFirst is how much of the driver's state the frame's
//     own target writes (about 80 MB at 1920 x 1080) pushed out of the caches; here both sizes
//     find it equally cold and cost alike.
//   BM_PickUncached/<w>/<h>: picks of ever new pixels within one frame (one texel read each).
//   BM_PickHover: repeated picks of one pixel within a frame (cached): picks per second.
//   BM_EmptyFrame: begin, background and clears, a shaded pass state, one unchanged object
//     colour, present; counters give allocations and material uploads per frame.
//   BM_ReleaseHandlesAndDrain/<n>: n handles released from 2 threads, then one drain (the deferred
//     deletion queue itself, no GL calls): linear in n.

#include "AllocationCounter.h"

#include "platform/ParallelFor.h"
#include "view/render/DrawDesc.h"
#include "view/render/EglSurfaceless.h"
#include "view/render/GLContext.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

CEglSurfacelessTarget g_target;

// One renderer for all the GL benchmarks of the run, made on first use.
CRenderer* Renderer()
{
    static CRenderer* renderer = [] {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        return CreateGLContext(g_target).release(); // lives for the process
    }();
    return renderer;
}

void DrawFrame(CRenderer& r)
{
    r.BeginFrame(g_target);
    r.ClearFrame(0x808080, 0x202020);
}

void BM_PickFirst(benchmark::State& state)
{
    CRenderer* r = Renderer();
    if (!r) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    r->SetViewport(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), false);
    int x = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DrawFrame(*r);
        r->Present(g_target);
        state.ResumeTiming();
        benchmark::DoNotOptimize(r->PickSurfaceId(x, 10));
        x = (x + 7) % 100;
    }
}
BENCHMARK(BM_PickFirst)->Args({640, 480})->Args({1920, 1080})->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_PickFirstColdCache(benchmark::State& state)
{
    CRenderer* r = Renderer();
    if (!r) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    r->SetViewport(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), false);
    std::vector<char> sweep(std::size_t(128) << 20, 1);
    int x = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DrawFrame(*r);
        r->Present(g_target);
        for (std::size_t i = 0; i < sweep.size(); i += 64) // one write per cache line
            sweep[i] = static_cast<char>(sweep[i] + 1);
        benchmark::ClobberMemory();
        state.ResumeTiming();
        benchmark::DoNotOptimize(r->PickSurfaceId(x, 10));
        x = (x + 7) % 100;
    }
}
BENCHMARK(BM_PickFirstColdCache)->Args({640, 480})->Args({1920, 1080})->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_ReadWholeIndexTarget(benchmark::State& state)
{
    CRenderer* r = Renderer();
    if (!r) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    r->SetViewport(w, h, false);
    std::vector<std::uint32_t> texels(static_cast<std::size_t>(w) * h * 4);
    for (auto _ : state) {
        state.PauseTiming();
        DrawFrame(*r);
        r->Present(g_target);
        state.ResumeTiming();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, r->GetFramebufferName());
        glReadBuffer(GL_COLOR_ATTACHMENT1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA_INTEGER, GL_UNSIGNED_INT, texels.data());
        benchmark::DoNotOptimize(texels.data());
    }
}
BENCHMARK(BM_ReadWholeIndexTarget)->Args({640, 480})->Args({1920, 1080})->Iterations(100)->Unit(benchmark::kMicrosecond);

void BM_PickHover(benchmark::State& state)
{
    CRenderer* r = Renderer();
    if (!r) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    r->SetViewport(1920, 1080, false);
    DrawFrame(*r);
    for (auto _ : state)
        benchmark::DoNotOptimize(r->PickSurfaceId(960, 540));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PickHover);

void BM_EmptyFrame(benchmark::State& state)
{
    CRenderer* r = Renderer();
    if (!r) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    r->SetViewport(1920, 1080, true);
    DRAW_DESC desc;
    desc.renderer = r;
    DrawFrame(*r);
    r->SetMaterialColor(0x336699, desc); // the colour every frame sets
    const std::uint64_t allocations = bench_alloc::Count();
    const std::uint64_t uploads = r->GetMaterialUploads();
    for (auto _ : state) {
        DrawFrame(*r);
        desc.passKind = PASS_SHADED;
        r->SetPassState(desc);
        r->SetMaterialColor(0x336699, desc);
        r->Present(g_target);
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs/frame"] = static_cast<double>(bench_alloc::Count() - allocations) / frames;
    state.counters["uploads/frame"] = static_cast<double>(r->GetMaterialUploads() - uploads) / frames;
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

void NoDelete(std::uint32_t) {}

class CBenchHandle final : public CGLDeletable {
public:
    CBenchHandle(CGLDeletionQueue& queue, std::uint32_t name) : CGLDeletable(queue, &NoDelete, name, 1) {}
};

void BM_ReleaseHandlesAndDrain(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    CGLDeletionQueue queue;
    std::vector<std::unique_ptr<CBenchHandle>> handles(n);
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < n; ++i)
            handles[i] = std::make_unique<CBenchHandle>(queue, static_cast<std::uint32_t>(i + 1));
        state.ResumeTiming();
        platform::ParallelFor(
            2, platform::ParallelSchedule::kStatic, {},
            [&](std::int64_t half, int) {
                for (std::size_t i = static_cast<std::size_t>(half); i < n; i += 2)
                    handles[i].reset();
            },
            2);
        benchmark::DoNotOptimize(queue.Drain(1));
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReleaseHandlesAndDrain)->Arg(25'000)->Arg(50'000)->Arg(100'000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

} // namespace

namespace {
// Picks of ever new pixels within one frame: every one reads its texel.
void BM_PickUncached(benchmark::State& state)
{
    CRenderer* r = Renderer();
    if (!r) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    r->SetViewport(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), false);
    DrawFrame(*r);
    glFinish();
    int x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(r->PickSurfaceId(x, 10));
        x = (x + 1) % static_cast<int>(state.range(0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PickUncached)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
} // namespace

namespace {
void BM_XPickEvicted(benchmark::State& state)
{
    CRenderer* r = Renderer();
    r->SetViewport(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), false);
    std::vector<char> big(std::size_t(128) << 20, 1);
    int x = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DrawFrame(*r);
        r->Present(g_target);
        if (state.range(2))
            for (std::size_t i = 0; i < big.size(); i += 64)
                big[i] = char(big[i] + 1);
        benchmark::ClobberMemory();
        state.ResumeTiming();
        benchmark::DoNotOptimize(r->PickSurfaceId(x, 10));
        x = (x + 7) % 100;
    }
}
BENCHMARK(BM_XPickEvicted)->ArgsProduct({{640, 1920}, {480}, {0, 1}})->Iterations(200)->Unit(benchmark::kMicrosecond);
}
