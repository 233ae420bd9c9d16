// Iso colours of a surface mesh: CalcIsoColors over a 50 x 50-patch bicubic (2,500 patches,
// one 32 x 32 tile each) into the in-memory tile store.
//   BM_CalcIsoColors/<kind>/<threads>: one full computation of the quantity (6 principal
//     curvatures, 7 draft angle) with the tiles already assigned; the iso stamp is cleared
//     outside the timing so that every run computes. The speed-up at N threads is the
//     1-thread time over the N-thread time of the same kind (static schedule, one patch per
//     iteration of the second loop).

#include "foundation/IsoTextureMap.h"
#include "foundation/MemoryIsoTextureMap.h"
#include "foundation/settings/IsoColorSettings.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"
#include "platform/ParallelFor.h"
#include "WavyBicubic.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kPatches = 50;

CBezSurf Surface()
{
    return WavyBicubic(kPatches, {2.0, 10.0, 0.05, 0.04});
}

void BM_CalcIsoColors(benchmark::State& state)
{
    CMemoryIsoTextureMap store; // 65,535 tiles
    SetIsoTextureMap(&store);
    {
        CBezSurf surface = Surface();
        surface.GenTrirep(CTridesign(0.1, 1000.0, 1.5882496193148399, 2, TRIDESIGN_SUBMIN));
        CTrirep& mesh = *surface.GetTrirep();
        mesh.AssignIsoTextureTiles();
        SIsoColorSettings request;
        request.line_mode = static_cast<std::int32_t>(state.range(0));
        platform::SetParallelThreadCount(static_cast<int>(state.range(1)));
        for (auto _ : state) {
            state.PauseTiming();
            mesh.SetIsoStamp(0);
            state.ResumeTiming();
            mesh.CalcIsoColors(request);
        }
        state.SetItemsProcessed(state.iterations() * kPatches * kPatches);
        platform::SetParallelThreadCount(0);
    }
    SetIsoTextureMap(nullptr);
}
BENCHMARK(BM_CalcIsoColors)
    ->ArgsProduct({{6, 7}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
