// Face import and the axes marker. TriangulateTrimmedFace of one face on a bicubic NURBS
// surface of 30 x 30 spans whose boundary is a closed 3D polygon of 2,000 segments lying on
// the surface (the main cost of importing a face); CreateMarkerGeometry(100) in ms, which
// every 3D view builds.

#include "testsupport/geometry/WavyNurbs.h"

#include "geometry/core/GroupArray.h"
#include "geometry/curves/Cseg.h"
#include "geometry/surfaces/AxesMarker.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace {

CNurbsSurf Bicubic30()
{
    constexpr int order = 4, spans = 30;
    const auto side = static_cast<std::uint32_t>(spans + order - 1);
    const CKnotenvektor knots = testsupport::ClampedUniformKnots(order, spans);
    CPointGrid net(side, side);
    for (std::uint32_t r = 0; r < side; ++r)
        for (std::uint32_t c = 0; c < side; ++c)
            net(c, r) = CVertex(c, r, 2.0 * std::sin(0.25 * c) * std::cos(0.2 * r));
    return CNurbsSurf(order, order, knots, knots, net, CFaceLoops(), CString());
}

// A wavy closed loop around the middle of the domain, drawn on the surface.
std::unique_ptr<CCseg> Boundary(const CSurface& s, int segments)
{
    CPointGrid points(static_cast<std::uint32_t>(segments + 1), 1);
    for (int i = 0; i <= segments; ++i) {
        const double a = 2 * std::numbers::pi * (i % segments) / segments;
        const double r = 11.0 + 1.5 * std::sin(7 * a);
        points(static_cast<std::uint32_t>(i), 0) = s.Evaluate(15 + r * std::cos(a), 15 + r * std::sin(a));
    }
    return std::make_unique<CCseg>(points, segments, 1);
}

void BM_TriangulateTrimmedFace(benchmark::State& state)
{
    const CNurbsSurf base = Bicubic30();
    CFaceLoops loops;
    loops.loopSpace = LOOPS_IN_MODEL_SPACE;
    loops.trimKind = TRIM_GENERAL;
    loops.SetOuterLoop(Boundary(base, static_cast<int>(state.range(0))));
    std::int64_t loopPoints = 0;
    for (auto _ : state) {
        CNurbsSurf s(base);
        s.TriangulateTrimmedFace(loops);
        loopPoints = s.GetTrimLoopCount() > 0 ? s.GetTrimLoop(0)->GetSize() : 0;
        benchmark::DoNotOptimize(loopPoints);
    }
    state.counters["loop_points"] = static_cast<double>(loopPoints);
    loops.Destroy();
}
BENCHMARK(BM_TriangulateTrimmedFace)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_CreateMarkerGeometry(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<CGroupArray> marker = CreateMarkerGeometry(100);
        benchmark::DoNotOptimize(marker.get());
    }
}
BENCHMARK(BM_CreateMarkerGeometry)->Unit(benchmark::kMillisecond);

} // namespace
