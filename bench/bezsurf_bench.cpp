// Evaluation of a piecewise Bezier surface at scattered parameters: 50 x 50 bicubic patches
// with explicit, unevenly spaced knots, so that every call searches both knot vectors
// (bisection) and scales the derivatives by the span widths.

#include "ScatteredParams.h"
#include "geometry/surfaces/BezSurf.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kPatches = 50;
constexpr int kDegree = 3;
constexpr int kPoints = 1000000;

// Returns spans + 1 strictly rising breakpoints from 0, with widths 1.5, 2 and 1 in turn: 0, 1.5,
// 3.5, 4.5, 6 and so on. For 50 spans the last one is 75.5.
CKnotenvektor UnevenBreakpoints(int spans)
{
    std::vector<double> knots{0.0};
    for (int i = 1; i <= spans; ++i)
        knots.push_back(knots.back() + 1.0 + 0.5 * (i % 3));
    CKnotenvektor k;
    k.SetKnots(0, knots);
    return k;
}

CBezSurf MakeSurface()
{
    // Neighbouring patches share their border points, so a side has 50 * 3 + 1 = 151 points, not
    // 200.
    const std::uint32_t side = kPatches * kDegree + 1;
    CPointGrid net(side, side);
    for (std::uint32_t r = 0; r < side; ++r)
        for (std::uint32_t c = 0; c < side; ++c)
            net(c, r) = CVertex(c, r, std::sin(0.1 * c) * std::cos(0.07 * r));
    // One degree per patch along a side; the same list serves both directions because the net is
    // square.
    const std::vector<std::uint8_t> degrees(kPatches, kDegree);
    return CBezSurf(net, degrees, degrees, UnevenBreakpoints(kPatches), UnevenBreakpoints(kPatches), nullptr);
}

void BM_BezSurfEvaluate(benchmark::State& state)
{
    const CBezSurf s = MakeSurface();
    const SParamRange r = s.GetParameterRange();
    for (auto _ : state) {
        Scattered p;
        double sum = 0.0;
        // Passing only the upper limits is enough because the breakpoints start at 0. Adding up z
        // uses every result, so the compiler cannot drop the calls.
        for (int i = 0; i < kPoints; ++i)
            sum += s.Evaluate(p.Next(r.umax), p.Next(r.vmax)).z;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_BezSurfEvaluate)->Unit(benchmark::kMillisecond);

void BM_BezSurfDerivs(benchmark::State& state)
{
    const CBezSurf s = MakeSurface();
    const SParamRange r = s.GetParameterRange();
    for (auto _ : state) {
        Scattered p;
        double sum = 0.0;
        SSurfaceDerivs d;
        for (int i = 0; i < kPoints; ++i) {
            s.GetDerivs(p.Next(r.umax), p.Next(r.vmax), d);
            // One component per call is enough to keep the call alive, and it adds little to the
            // time measured.
            sum += d.suv.z;
        }
        benchmark::DoNotOptimize(sum);
    }
    // An item is one GetDerivs call, so the rate compares directly with that of
    // BM_BezSurfEvaluate.
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_BezSurfDerivs)->Unit(benchmark::kMillisecond);

} // namespace
