// Point projection onto surfaces: 100,000 points at 0.01 off a bicubic Bezier surface of
// 30 x 30 patches and off a rational NURBS surface of 16 x 16 spans, each projected by the
// Newton iteration from the middle of its knot cell. Reported: time per point (items),
// the share of points that did not converge, the mean distance from the parameters the
// points came from, and allocations per point (must stay 0). The polyline projection of
// face-loop import on the bicubic: 0 points (the sample grid alone), 10,000 and 20,000 points
// along a wavy path; the cost beyond the grid should grow linearly.

#include "AllocationCounter.h"
#include "testsupport/geometry/WavyNurbs.h"

#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kPoints = 100000;

CBezSurf Bicubic()
{
    CPointGrid net(91, 91);
    for (std::uint32_t r = 0; r < 91; ++r)
        for (std::uint32_t c = 0; c < 91; ++c)
            net(c, r) = CVertex(c / 3.0, r / 3.0, 2.0 * std::sin(0.1 * c) * std::cos(0.07 * r));
    return CBezSurf(net, COrder(std::vector<std::uint8_t>(30, 3)), COrder(std::vector<std::uint8_t>(30, 3)), nullptr);
}

CNurbsSurf Rational()
{
    constexpr int order = 4, spans = 16;
    const auto side = static_cast<std::uint32_t>(spans + order - 1);
    const CKnotenvektor knots = testsupport::ClampedUniformKnots(order, spans);
    CPointGrid net(side, side);
    CGrid2D weights(side, side);
    for (std::uint32_t r = 0; r < side; ++r)
        for (std::uint32_t c = 0; c < side; ++c) {
            net(c, r) = CVertex(c, r, 3.0 * std::sin(0.3 * c) * std::cos(0.2 * r));
            weights(c, r) = 1.0 + 0.3 * std::sin(0.7 * c + 0.4 * r);
        }
    CNurbsSurf s(order, order, knots, knots, net, CFaceLoops(), CString());
    s.SetWeights(weights);
    return s;
}

struct Sample {
    CVertex target, origin, start;
};

std::vector<Sample> Samples(const CSurface& s)
{
    const SParamRange r = s.GetParameterRange();
    std::vector<Sample> out;
    out.reserve(kPoints);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state](double lo, double hi) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return lo + (hi - lo) * static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    for (int i = 0; i < kPoints; ++i) {
        const double u = next(r.umin, r.umax), v = next(r.vmin, r.vmax);
        const CVertex on = s.Evaluate(u, v);
        const CVertex start(std::floor(u) + 0.5 < r.umax ? std::floor(u) + 0.5 : u, std::floor(v) + 0.5 < r.vmax ? std::floor(v) + 0.5 : v, 0);
        out.push_back({on + s.GetNormal(u, v) * 0.01, CVertex(u, v, 0), start});
    }
    return out;
}

void Project(benchmark::State& state, const CSurface& s)
{
    const std::vector<Sample> samples = Samples(s);
    std::int64_t failed = 0, allocations = 0;
    double error = 0.0;
    for (auto _ : state) {
        failed = 0;
        error = 0.0;
        const std::uint64_t before = bench_alloc::Count();
        for (const Sample& p : samples) {
            CVertex result;
            if (s.ProjectPointNewton(p.target, p.start, result))
                error += std::fabs(result.x - p.origin.x) + std::fabs(result.y - p.origin.y);
            else
                ++failed;
        }
        allocations = static_cast<std::int64_t>(bench_alloc::Count() - before);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    state.counters["failed_share"] = static_cast<double>(failed) / kPoints;
    state.counters["mean_param_error"] = error / static_cast<double>(kPoints - failed);
    state.counters["allocs_per_point"] = static_cast<double>(allocations) / kPoints;
}

void BM_ProjectBicubic30x30(benchmark::State& state)
{
    static const CBezSurf s = Bicubic();
    Project(state, s);
}
BENCHMARK(BM_ProjectBicubic30x30)->Unit(benchmark::kMillisecond);

void BM_ProjectRational16x16(benchmark::State& state)
{
    static const CNurbsSurf s = Rational();
    Project(state, s);
}
BENCHMARK(BM_ProjectRational16x16)->Unit(benchmark::kMillisecond);

void BM_ProjectPolylineToParams(benchmark::State& state)
{
    static const CBezSurf s = Bicubic();
    const auto n = static_cast<int>(state.range(0));
    CVertexArray polyline;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / std::max(n - 1, 1);
        const double u = 1.0 + 28.0 * t, v = 15.0 + 12.0 * std::sin(6.0 * t);
        polyline.Add(s.Evaluate(u, v) + s.GetNormal(u, v) * 0.01);
    }
    for (auto _ : state) {
        std::unique_ptr<CVertexArray> params = s.ProjectPolylineToParams(polyline);
        benchmark::DoNotOptimize(params);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ProjectPolylineToParams)->Arg(0)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
