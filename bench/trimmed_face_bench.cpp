// Face import and the axes marker. TriangulateTrimmedFace of one face on a bicubic NURBS
// surface of 30 x 30 spans whose boundary is a closed 3D polygon of 2,000 segments lying on
// the surface (the main cost of importing a face); CreateMarkerGeometry(100) in ms, which
// every 3D view builds.
// BM_HoleInFineMesh/<sektol x 1000>/<radius>: the finished mesh (GenTrirep, then MarkEdges:
// points, normals, edge marks) of a bicubic of 30 x 30 spans with random heights in [-2, 2]
// (bends of every size in every cell: 235k triangles at 0.01) at the chord tolerance, untrimmed (radius 0) or with a circular hole of the radius (parameter units,
// centred in the domain); triangles per mesh, and x_untrimmed: the best of three builds of the
// holed face over the best of three of the untrimmed one at the same tolerance, in process CPU
// time (measured outside the timed loop), which must stay small at every tolerance and radius.

#include "testsupport/geometry/WavyNurbs.h"

#include "geometry/core/GroupArray.h"
#include "geometry/curves/Cseg.h"
#include "geometry/surfaces/AxesMarker.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"

#include "foundation/settings/Tridesign.h"
#include "geometry/mesh/Trirep.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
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

CNurbsSurf HoledWavy30(double radius)
{
    CNurbsSurf s = testsupport::RandomWavyBicubic();
    if (radius > 0.0) {
        constexpr int kPoints = 256;
        CVertexArray loop;
        for (int k = 0; k <= kPoints; ++k) {
            const double a = -2.0 * std::numbers::pi * (k % kPoints) / kPoints;
            loop.Add(CVertex(15.0 + radius * std::cos(a), 15.0 + radius * std::sin(a), 0.0));
        }
        s.AddInnerTrimLoop(&loop);
    }
    return s;
}

double ProcessCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Process CPU seconds (all threads: the finishing runs parallel loops) of the best of three
// meshings: the work itself, which a loaded machine does not inflate as it does wall time.
double BestOfThree(CNurbsSurf& s, const CTridesign& design)
{
    double best = 0.0;
    for (int i = 0; i < 3; ++i) {
        s.DeleteTrirep();
        const double t0 = ProcessCpuSeconds();
        s.GenTrirep(design);
        s.GetTrirep()->MarkEdges();
        const double used = ProcessCpuSeconds() - t0;
        best = i == 0 ? used : std::min(best, used);
    }
    return best;
}

void BM_HoleInFineMesh(benchmark::State& state)
{
    const double sektol = double(state.range(0)) / 1000.0;
    const double radius = double(state.range(1));
    const CTridesign design(sektol, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT);
    CNurbsSurf s = HoledWavy30(radius);
    if (radius > 0.0) {
        CNurbsSurf plain = HoledWavy30(0.0);
        state.counters["x_untrimmed"] = BestOfThree(s, design) / BestOfThree(plain, design);
    }
    std::int64_t triangles = 0;
    for (auto _ : state) {
        s.DeleteTrirep();
        s.GenTrirep(design);
        s.GetTrirep()->MarkEdges();
        triangles = s.GetTrirep()->GetTriangleCount();
    }
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_HoleInFineMesh)
    ->ArgsProduct({{100, 30, 10}, {0, 2, 5, 10}})
    ->Unit(benchmark::kMillisecond);

void BM_CreateMarkerGeometry(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<CGroupArray> marker = CreateMarkerGeometry(100);
        benchmark::DoNotOptimize(marker.get());
    }
}
BENCHMARK(BM_CreateMarkerGeometry)->Unit(benchmark::kMillisecond);

} // namespace
