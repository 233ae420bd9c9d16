// Plane sections and wireframes in parallel, each at 1, 2, 4, 8 threads (the argument); the
// speed-up is the 1-thread time over the N-thread time of the same benchmark.
//   BM_MeshSections: 2048 planes across a closed tube of about 1M triangles; mark_bytes is the
//     visited-bit memory of the run (threads x triangles / 8).
//   BM_SurfaceSections: 2048 planes across a 50 x 50-patch bicubic, through the group
//     operation (one surface: the planes of one surface run on one thread).
//   BM_GroupSections: 2048 planes across 300 trimmed (one hole each) 4 x 4-patch bicubics
//     through the group operation, one surface per chunk.
//   BM_GenWireframeMT: the wireframes of 300 4 x 4-patch bicubics, built anew each time.

#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexArray.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"
#include "platform/ParallelFor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// k points per ring, `rings` rings along z (0 .. rings - 1): 2 k (rings - 1) triangles.
std::unique_ptr<CTrirep> Tube(int k, int rings)
{
    auto mesh = std::make_unique<CTrirep>();
    for (int r = 0; r < rings; ++r)
        for (int i = 0; i < k; ++i) {
            const double a = 2 * M_PI * i / k;
            mesh->AddPoint(CVertex(100 * std::cos(a), 100 * std::sin(a), 0.5 * r));
        }
    mesh->Reserve(2 * k * (rings - 1), 0, 0, 0);
    const auto add = [&](int a, int b, int c) {
        CTripel t;
        t.active = 1;
        t.point[0] = a;
        t.point[1] = b;
        t.point[2] = c;
        mesh->AddTriangle(t);
    };
    for (int r = 0; r + 1 < rings; ++r)
        for (int i = 0; i < k; ++i) {
            const int a = r * k + i, b = r * k + (i + 1) % k, c = a + k, d = b + k;
            add(a, b, d);
            add(a, d, c);
        }
    mesh->LinkTriangleNeighbours();
    return mesh;
}

CSectionParams Family(double start, double end)
{
    CSectionParams p;
    p.direction = CVektor(0, 0, 1);
    p.secondAxis = CVektor(0, 1, 0);
    p.planeCount = 2048;
    p.rangeStart = start;
    p.rangeEnd = end;
    p.firstPlane = start + (end - start) / 4096;
    p.lastPlane = end - (end - start) / 4096;
    p.shift = 1;
    return p;
}

std::unique_ptr<CBezSurf> Wavy(int patches, double x0, double scale)
{
    const std::uint32_t side = std::uint32_t(patches * 3 + 1);
    CPointGrid net(side, side);
    for (std::uint32_t r = 0; r < side; ++r)
        for (std::uint32_t c = 0; c < side; ++c)
            net(c, r) = CVertex(x0 + c * scale, r * scale, 2.0 * std::sin(0.1 * c) * std::cos(0.07 * r) + 0.3 * r * scale);
    const std::vector<std::uint8_t> degrees(std::size_t(patches), 3);
    return std::make_unique<CBezSurf>(net, degrees, degrees, nullptr);
}

void SetThreads(benchmark::State& state)
{
    platform::SetParallelThreadCount(static_cast<int>(state.range(0)));
}

void BM_MeshSections(benchmark::State& state)
{
    SetThreads(state);
    const auto tube = Tube(1024, 513); // 1,048,576 triangles
    const CSectionParams p = Family(0, 256);
    for (auto _ : state)
        tube->SectionByPlanes(p);
    state.counters["mark_bytes"] = double(state.range(0)) * double(tube->GetElementCount()) / 8;
    state.counters["triangles"] = double(tube->GetElementCount());
    platform::SetParallelThreadCount(0);
}
BENCHMARK(BM_MeshSections)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SurfaceSections(benchmark::State& state)
{
    SetThreads(state);
    CGroupArray group(CString("one"));
    group.Add(Wavy(50, 0, 1.0));
    const SBox3D box = group.GetAt(0)->GetBoundingBox();
    const CSectionParams p = Family(box.zmin, box.zmax);
    for (auto _ : state)
        group.SectionByPlanesReport(p);
    platform::SetParallelThreadCount(0);
}
BENCHMARK(BM_SurfaceSections)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

std::unique_ptr<CGroupArray> TrimmedSurfaces(int count)
{
    auto group = std::make_unique<CGroupArray>(CString("many"));
    for (int i = 0; i < count; ++i) {
        auto s = Wavy(4, i * 13.0, 1.0);
        CVertexArray hole;
        for (const CVertex& q : {CVertex(1.5, 1.5, 0), CVertex(2.5, 1.5, 0), CVertex(2.5, 2.5, 0), CVertex(1.5, 2.5, 0),
                                 CVertex(1.5, 1.5, 0)})
            hole.Add(q);
        s->AddInnerTrimLoop(&hole);
        group->Add(std::move(s));
    }
    return group;
}

void BM_GroupSections(benchmark::State& state)
{
    SetThreads(state);
    const auto group = TrimmedSurfaces(300);
    const SBox3D box = group->GetBoundingBox();
    const CSectionParams p = Family(box.zmin, box.zmax);
    for (auto _ : state)
        group->SectionByPlanesReport(p);
    platform::SetParallelThreadCount(0);
}
BENCHMARK(BM_GroupSections)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GenWireframeMT(benchmark::State& state)
{
    SetThreads(state);
    const auto group = TrimmedSurfaces(300);
    for (auto _ : state) {
        state.PauseTiming();
        group->ForEachMember([](CGeo& g) { g.RemoveWireframe(); });
        state.ResumeTiming();
        group->GenWireframeMT();
    }
    platform::SetParallelThreadCount(0);
}
BENCHMARK(BM_GenWireframeMT)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
