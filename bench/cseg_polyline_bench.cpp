// Dense sampling of a contour curve, as the mass distribution samples its spine: GetPolyline
// with no cap per span and a maximum point distance of a fraction of the length. The contour
// has about 500 segments, lines and cubic arcs in turn; the argument is the fraction's
// denominator, so the two runs differ tenfold in points and should differ tenfold in time and
// in the size of the result.

#include "AllocationCounter.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Cseg.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A zigzag of 252 points with every corner rounded: a line and a cubic arc per corner, 501
// segments.
CCseg ZigzagContour()
{
    constexpr int kPoints = 252;
    CPointGrid polyline(kPoints, 1);
    for (int i = 0; i < kPoints; ++i)
        polyline(static_cast<std::uint32_t>(i), 0) = CVertex(10.0 * i, (i % 2) * 6.0, 0.0);
    return CCseg(polyline, std::vector<double>(kPoints, 3.0));
}

constexpr double kMegabyte = 1024.0 * 1024.0;

void BM_CsegDensePolyline(benchmark::State& state)
{
    const CCseg contour = ZigzagContour();
    const double maxLength = contour.GetLength() / static_cast<double>(state.range(0));
    std::int64_t points = 0;
    double peak = 0.0;
    for (auto _ : state) {
        const double before = static_cast<double>(bench_alloc::LiveBytes());
        bench_alloc::ResetPeak();
        const auto polyline = contour.GetPolyline(-2, 0.1, maxLength);
        peak = static_cast<double>(bench_alloc::PeakBytes()) - before;
        points = polyline->GetSize();
        benchmark::DoNotOptimize(polyline->GetData());
    }
    state.SetItemsProcessed(state.iterations() * points);
    state.counters["segments"] = contour.GetSegmentCount();
    state.counters["points"] = static_cast<double>(points);
    state.counters["result_MB"] = static_cast<double>(points) * sizeof(CVertex) / kMegabyte;
    // Heap in use above the starting level at its highest during one sampling.
    state.counters["peak_heap_MB"] = peak / kMegabyte;
}
BENCHMARK(BM_CsegDensePolyline)->Arg(40960)->Arg(409600)->Unit(benchmark::kMillisecond);

} // namespace
