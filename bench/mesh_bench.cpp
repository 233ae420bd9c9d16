// Segment counts of a surface's knot grid and the triangle-pair test of the contact search.
//   BM_CalcSegmentCountKnotGrid: CalcSegmentCount over every knot-grid edge of a 50 x 50-patch
//     bicubic at sektol 0.01 with all criteria; items are edges; allocs_per_edge must stay 0.
//   BM_IntersectTriangle: pairs of nearby random triangles (about a sixth of them cross);
//     items are pairs, time_per_pair the time of one test. sizeof_CTripel is the size of one stored triangle.

#include "AllocationCounter.h"

#include "foundation/settings/Tridesign.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"
#include "WavyBicubic.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kPatches = 50;

CBezSurf WavySurface()
{
    return WavyBicubic(kPatches, {1.0, 3.0, 0.1, 0.07});
}

void BM_CalcSegmentCountKnotGrid(benchmark::State& state)
{
    const CBezSurf s = WavySurface();
    const CPointGrid grid = s.GetKnotGrid(s.GetParameterRange());
    const std::uint32_t cols = grid.GetColumns();
    const std::uint32_t rows = std::uint32_t(grid.GetCellCount() / cols);
    const CTridesign design(0.01, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT);
    std::int64_t edges = 0;
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench_alloc::Count();
        std::int64_t sum = 0;
        for (std::uint32_t r = 0; r < rows; ++r)
            for (std::uint32_t c = 0; c + 1 < cols; ++c)
                sum += s.CalcSegmentCount(grid(c, r), grid(c + 1, r), design);
        for (std::uint32_t r = 0; r + 1 < rows; ++r)
            for (std::uint32_t c = 0; c < cols; ++c)
                sum += s.CalcSegmentCount(grid(c, r), grid(c, r + 1), design);
        allocs += bench_alloc::Count() - before;
        benchmark::DoNotOptimize(sum);
        edges += std::int64_t(rows) * (cols - 1) + std::int64_t(rows - 1) * cols;
    }
    state.SetItemsProcessed(edges);
    state.counters["allocs_per_edge"] = edges ? double(allocs) / double(edges) : 0.0;
}
BENCHMARK(BM_CalcSegmentCountKnotGrid)->Unit(benchmark::kMillisecond);

struct ScatteredUnit {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    double Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
};

void BM_IntersectTriangle(benchmark::State& state)
{
    constexpr int kPairs = 4096;
    CTrirep mesh;
    ScatteredUnit rnd;
    for (int i = 0; i < 2 * kPairs; ++i) {
        // Triangles of size about 1 around centres that pairs share within 0.5.
        const int pair = i / 2;
        const CVertex centre(pair * 3.0 + 0.5 * rnd.Next(), 0.5 * rnd.Next(), 0.5 * rnd.Next());
        CTripel t;
        t.active = 1;
        for (int k = 0; k < 3; ++k) {
            const std::int32_t p = mesh.AddPoint(centre + CVektor(rnd.Next() - 0.5, rnd.Next() - 0.5, rnd.Next() - 0.5));
            t.point[k] = p;
            t.param[k] = mesh.AddParamPoint(CVertex());
        }
        mesh.AddTriangle(t);
    }
    const auto tris = mesh.GetTriangles();
    std::int64_t hits = 0, pairs = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i)
            hits += tris[2 * i].IntersectTriangle(tris[2 * i + 1]) ? 1 : 0;
        pairs += kPairs;
    }
    state.SetItemsProcessed(pairs);
    state.counters["hit_fraction"] = pairs ? double(hits) / double(pairs) : 0.0;
    state.counters["time_per_pair"] =
        benchmark::Counter(double(pairs), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["sizeof_CTripel"] = double(sizeof(CTripel));
}
BENCHMARK(BM_IntersectTriangle);

} // namespace
