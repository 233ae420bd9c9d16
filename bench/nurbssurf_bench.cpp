// The NURBS surface: evaluation and derivatives of a rational order-4 surface of 16 x 16 spans
// with uneven knots at 10^6 scattered parameters (the per-call allocations are counted and must
// stay 0), and ToBezier(0.01) of a rational surface of 100 x 100 control points, the first step
// of every NURBS plane section.
//   BM_NurbsSurfPoint/<rational> and BM_NurbsSurfPointD1/<rational>: the point alone and the
//     point with both first derivatives on a bicubic of 30 x 30 uniform spans (rational: weights
//     1 +- 0.5), at the same scattered parameters; the ratio D1 / D0 of the two is the figure.
//     BM_NurbsSurfPointD1Apart: Evaluate, GetDerivU and GetDerivV called one by one.

#include "AllocationCounter.h"
#include "ScatteredParams.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "testsupport/geometry/WavyNurbs.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kOrder = 4;
constexpr int kPoints = 1000000;

CKnotenvektor UnevenClamped(int spans)
{
    std::vector<double> values{0.0};
    for (int i = 1; i <= spans; ++i)
        values.push_back(values.back() + 1.0 + 0.5 * (i % 3));
    std::vector<int> mult(values.size(), 1);
    mult.front() = mult.back() = kOrder;
    return CKnotenvektor(values, mult, kOrder);
}

// Weights 1 +- amplitude: strong for evaluation, mild (as on swept and revolved faces) for the
// conversion, whose result must stay within the Bezier surface's patch limit.
CNurbsSurf MakeSurface(int spans, double amplitude = 0.5)
{
    const auto side = static_cast<std::uint32_t>(spans + kOrder - 1);
    CPointGrid net(side, side);
    CGrid2D weights(side, side);
    for (std::uint32_t r = 0; r < side; ++r)
        for (std::uint32_t c = 0; c < side; ++c) {
            net(c, r) = CVertex(c, r, 3.0 * std::sin(0.3 * c) * std::cos(0.2 * r));
            weights(c, r) = 1.0 + amplitude * std::sin(0.7 * c + 0.4 * r);
        }
    CNurbsSurf s(kOrder, kOrder, UnevenClamped(spans), UnevenClamped(spans), net, CFaceLoops(), CString());
    s.SetWeights(weights);
    return s;
}

// Calls valueAt(s, u, v) at kPoints scattered parameters of the order-4 surface of 16 x 16
// spans; reports the allocations per call.
template <class ValueAt>
void ScatteredCalls(benchmark::State& state, ValueAt valueAt)
{
    const CNurbsSurf s = MakeSurface(16);
    const SParamRange r = s.GetParameterRange();
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        Scattered p;
        double sum = 0.0;
        const std::uint64_t before = bench_alloc::Count();
        for (int i = 0; i < kPoints; ++i)
            sum += valueAt(s, p.Next(r.umax), p.Next(r.vmax));
        allocations += bench_alloc::Count() - before;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    state.counters["allocs_per_call"] = static_cast<double>(allocations) / (double(state.iterations()) * kPoints);
}

void BM_NurbsSurfEvaluate(benchmark::State& state)
{
    ScatteredCalls(state, [](const CNurbsSurf& s, double u, double v) { return s.Evaluate(u, v).z; });
}
BENCHMARK(BM_NurbsSurfEvaluate)->Unit(benchmark::kMillisecond);

void BM_NurbsSurfDerivs(benchmark::State& state)
{
    SSurfaceDerivs d;
    ScatteredCalls(state, [&d](const CNurbsSurf& s, double u, double v) {
        s.GetDerivs(u, v, d);
        return d.suv.z;
    });
}
BENCHMARK(BM_NurbsSurfDerivs)->Unit(benchmark::kMillisecond);

// A bicubic of 30 x 30 uniform spans, polynomial or with weights 1 +- 0.5.
CNurbsSurf MakeBicubic30(bool rational)
{
    constexpr int kSpans = 30;
    const auto side = static_cast<std::uint32_t>(kSpans + kOrder - 1);
    CPointGrid net(side, side);
    CGrid2D weights(side, side);
    for (std::uint32_t r = 0; r < side; ++r)
        for (std::uint32_t c = 0; c < side; ++c) {
            net(c, r) = CVertex(c, r, 2.0 * std::sin(0.9 * c) * std::cos(0.7 * r));
            weights(c, r) = 1.0 + 0.5 * std::sin(0.7 * c + 0.4 * r);
        }
    const CKnotenvektor knots = testsupport::ClampedUniformKnots(kOrder, kSpans);
    CNurbsSurf s(kOrder, kOrder, knots, knots, net, CFaceLoops(), CString());
    if (rational)
        s.SetWeights(weights);
    return s;
}

template <class ValueAt>
void Bicubic30Calls(benchmark::State& state, ValueAt valueAt)
{
    const CNurbsSurf s = MakeBicubic30(state.range(0) != 0);
    const SParamRange r = s.GetParameterRange();
    for (auto _ : state) {
        Scattered p;
        double sum = 0.0;
        for (int i = 0; i < kPoints; ++i)
            sum += valueAt(s, r.umin + p.Next(r.umax - r.umin), r.vmin + p.Next(r.vmax - r.vmin));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_NurbsSurfPoint(benchmark::State& state)
{
    Bicubic30Calls(state, [](const CNurbsSurf& s, double u, double v) { return s.Evaluate(u, v).z; });
}
BENCHMARK(BM_NurbsSurfPoint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_NurbsSurfPointD1(benchmark::State& state)
{
    Bicubic30Calls(state, [](const CNurbsSurf& s, double u, double v) {
        SPointDerivs d;
        s.GetPointAndDerivs(u, v, d);
        return d.point.z + d.su.z + d.sv.z;
    });
}
BENCHMARK(BM_NurbsSurfPointD1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same three values asked one by one, as callers did before the one-pass routine.
void BM_NurbsSurfPointD1Apart(benchmark::State& state)
{
    Bicubic30Calls(state, [](const CNurbsSurf& s, double u, double v) {
        const CVertex p = s.Evaluate(u, v);
        const CVektor su = s.GetDerivU(u, v), sv = s.GetDerivV(u, v);
        return p.z + su.z + sv.z;
    });
}
BENCHMARK(BM_NurbsSurfPointD1Apart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_NurbsSurfToBezier(benchmark::State& state)
{
    const CNurbsSurf s = MakeSurface(100 - kOrder + 1, 0.05); // 100 x 100 control points
    std::int32_t patches = 0;
    for (auto _ : state) {
        const auto b = s.ToBezier(0.01);
        patches = b ? b->GetPatchCount() : -1;
        benchmark::DoNotOptimize(patches);
    }
    state.counters["patches"] = patches;
}
BENCHMARK(BM_NurbsSurfToBezier)->Unit(benchmark::kMillisecond);

} // namespace
