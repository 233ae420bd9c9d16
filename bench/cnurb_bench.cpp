// Rational B-spline evaluation: point with first and second derivative of an order-4 curve
// with many spans, parameters spread over the whole range. The evaluation works in fixed
// local arrays; allocs/eval shows that none is made per call. Also the polyline of such a
// curve, points per second.

#include "geometry/core/VertexArray.h"
#include "geometry/curves/Cnurb.h"

#include "AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

CCnurb RationalCubic(int spans)
{
    const int m = spans + 3;
    CPointGrid pts(static_cast<std::uint32_t>(m), 1);
    CGrid2D w(static_cast<std::uint32_t>(m), 1);
    for (int i = 0; i < m; ++i) {
        pts.Cells()[static_cast<std::size_t>(i)] = CVertex(i, std::sin(0.3 * i), std::cos(0.7 * i));
        w.Cells()[static_cast<std::size_t>(i)] = 1.0 + 0.5 * (i % 3);
    }
    return CCnurb(4, pts, w, CKnotenvektor(4, spans));
}

void BM_CnurbRationalPointAndDerivs(benchmark::State& state)
{
    const int spans = 1000;
    const CCnurb c = RationalCubic(spans);
    double t = 0.0;
    const double step = 0.6180339887 * 7;
    const std::uint64_t before = bench_alloc::Count();
    for (auto _ : state) {
        CVektor d[3];
        c.GetRationalDerivs(t, static_cast<int>(t), 2, d);
        benchmark::DoNotOptimize(d);
        t += step;
        if (t >= spans)
            t -= spans;
    }
    const std::uint64_t allocations = bench_alloc::Count() - before;
    state.counters["allocs/eval"] = benchmark::Counter(static_cast<double>(allocations) / state.iterations());
}
BENCHMARK(BM_CnurbRationalPointAndDerivs)->Iterations(10'000'000);

} // namespace

namespace {

void BM_CnurbRaiseOrder4To8(benchmark::State& state)
{
    const CCnurb c = RationalCubic(1000);
    for (auto _ : state) {
        CCnurb raised = c;
        raised.RaiseOrder(8);
        benchmark::DoNotOptimize(raised.GetPointCount());
    }
}
BENCHMARK(BM_CnurbRaiseOrder4To8)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The polyline of a rational cubic of 1000 spans with irregular knots, as imported curves
// carry them, in the mode the face loops ask for: 30 points a span. The argument 0 takes the
// uniform knots (no search), 1 the irregular ones.
void BM_CnurbRationalPolyline(benchmark::State& state)
{
    constexpr int kSpans = 1000;
    CCnurb c = RationalCubic(kSpans);
    if (state.range(0) == 1) {
        std::vector<double> knots(3, 0.0);
        for (int i = 0; i <= kSpans; ++i)
            knots.push_back(i + 0.25 * std::sin(1.7 * i) * (i > 0 && i < kSpans));
        knots.insert(knots.end(), 3, static_cast<double>(kSpans));
        CKnotenvektor irregular;
        irregular.SetKnots(4, knots);
        c = CCnurb(4, c.GetControlPoints(), c.GetWeights(), irregular);
    }
    std::int64_t points = 0;
    for (auto _ : state) {
        const auto polyline = c.GetPolyline(8, 0.05, 0.0);
        points = polyline->GetSize();
        benchmark::DoNotOptimize(polyline->GetData());
    }
    state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_CnurbRationalPolyline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
