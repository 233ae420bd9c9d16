// Parallel meshing of a group: GenTrirepMT over 64 copies of the doubly curved 10 x 10-patch
// bicubic of the tessellation benchmark (meshes dropped before each run).
//   BM_GenTrirepMT/<sektol x 1000>/<threads>: the speed-up at N threads is the 1-thread time
//     over the N-thread time at the same tolerance (one surface to the next free thread). One
//     untimed run first: the threads' allocators take their memory from the system there, as a
//     program that has meshed before holds it, so the timed runs measure the meshing alone.

#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/GroupTessellation.h"
#include "geometry/surfaces/BezSurf.h"
#include "platform/ParallelFor.h"
#include "WavyBicubic.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<CBezSurf> DoublyCurved(double x0)
{
    return std::make_unique<CBezSurf>(WavyBicubic(10, {4.0, 10.0, 0.2, 0.15, x0}));
}

void BM_GenTrirepMT(benchmark::State& state)
{
    const CTridesign design(double(state.range(0)) / 1000.0, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT);
    platform::SetParallelThreadCount(static_cast<int>(state.range(1)));
    CGroupArray group(CString("copies"));
    for (int i = 0; i < 64; ++i)
        group.Add(DoublyCurved(130.0 * i));
    GenTrirepMT(group, design);
    group.DeleteTrirep();
    std::int64_t triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        group.DeleteTrirep();
        state.ResumeTiming();
        GenTrirepMT(group, design);
        state.PauseTiming();
        triangles += group.GetTriangleCount();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(triangles);
    platform::SetParallelThreadCount(0);
}
BENCHMARK(BM_GenTrirepMT)
    ->ArgsProduct({{100, 10}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
