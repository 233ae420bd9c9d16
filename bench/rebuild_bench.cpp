// One full background rebuild pass on the fifteen-pass, twenty-position plan: exact products,
// 3D products, tool segments, their meshes (global design) and wireframes, as the update
// thread runs it under the document lock. The argument is the thread count of the loops.
// Counters: the area points of the sixteen products' mass distributions, the exact-fit secant
// steps over all passes, the peak memory of a pass (operator new and the mesh arrays' pool), and a check sum of the tool group's box
// and its triangle count, and a hash of every mesh's points, normals and corner indices (the
// meshes to the last bit), which must not depend on the thread count. One untimed pass comes
// first: the background thread rebuilds again and again, and from its second pass on the
// allocators of its threads hold the memory a pass needs (a first pass of a fresh process
// takes every page from the system, about as long again as the pass itself).
// BM_RebuildFirstPass/<threads>: the pass a user meets at every open, on a fresh plan after the
// allocator and the mesh arrays' pool (platform/LargeArrays) gave every free page back to the
// system (as a process that has just started, whose heaps are empty): faults counts the page faults of the pass (the steady row counts them too);
// the mesh hashes must equal those of the steady pass; mesh_MB is what the meshes of the pass
// hold (the memory the pass takes fresh), marker_mesh_MB the part of the contact markers. Run
// alone (--benchmark_filter=BM_RebuildFirstPass/1), its one iteration is the first pass of a
// fresh process, lazy tables and the allocator's first growth included.

#include "AllocationCounter.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexArray.h"
#include "geometry/mesh/GroupTessellation.h"
#include "geometry/mesh/Trirep.h"
#include "platform/LargeArrays.h"
#include "platform/ParallelFor.h"
#include "rolling/Kaliberplan.h"
#include "testsupport/TechnologyPlan.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <malloc.h>
#include <sys/resource.h>

namespace {

// Milliseconds of each step of the last pass, to show where the time goes.
struct SPhases {
    double exact = 0.0, products = 0.0, productMeshes = 0.0, tools = 0.0, toolMeshes = 0.0;
};

double Since(std::chrono::steady_clock::time_point& t)
{
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - t).count();
    t = now;
    return ms;
}

void FullPass(CKaliberplan& plan, SPhases& phases)
{
    auto t = std::chrono::steady_clock::now();
    plan.BuildProductsExact();
    phases.exact = Since(t);
    plan.Build3DProducts();
    phases.products = Since(t);
    if (CGroupArray* g = plan.Get3DProducts()) {
        GenTrirepMT(*g, GetGlobalTridesign());
        g->GenWireframeMT();
    }
    phases.productMeshes = Since(t);
    plan.Build3DToolSegments();
    phases.tools = Since(t);
    if (CGroupArray* g = plan.Get3DToolSegments()) {
        GenTrirepMT(*g, GetGlobalTridesign());
        g->GenWireframeMT();
    }
    phases.toolMeshes = Since(t);
}

// FNV-1a over the meshes of the group's surfaces in member order, shown as a double (52 bits).
double MeshHash(CGroupArray& group)
{
    std::uint64_t h = 1469598103934665603ull;
    const auto add = [&h](const void* data, std::size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    };
    if (const auto surfaces = group.Select([](const CGeo& g) { return g.IsSurface(); }))
        surfaces->ForEachMember([&](const CGeo& g) {
            const CTrirep* mesh = g.GetTrirep();
            if (!mesh)
                return;
            for (const CVertex& p : mesh->GetPoints())
                for (const double x : {p.x, p.y, p.z})
                    add(&x, sizeof x);
            for (const CVektor& n : mesh->GetNormals())
                for (const double x : {n.x, n.y, n.z})
                    add(&x, sizeof x);
            for (const CTripel& t : mesh->GetTriangles()) {
                add(t.point, sizeof(t.point));
                add(t.normal, sizeof(t.normal));
            }
        });
    return static_cast<double>(h >> 12);
}

// Megabytes held by the meshes of the group's surfaces (CTrirep::GetHeldBytes), those named
// "Cone" (the contact markers) on their own.
struct SMeshBytes {
    double all = 0.0, markers = 0.0;
};
SMeshBytes MeshMegabytes(CGroupArray& group)
{
    SMeshBytes bytes;
    if (const auto surfaces = group.Select([](const CGeo& g) { return g.IsSurface(); }))
        surfaces->ForEachMember([&](const CGeo& g) {
            const CTrirep* mesh = g.GetTrirep();
            if (!mesh)
                return;
            const double mb = static_cast<double>(mesh->GetHeldBytes()) / 1e6;
            bytes.all += mb;
            if (g.GetName() == CString("Cone"))
                bytes.markers += mb;
        });
    return bytes;
}

std::int64_t MinorFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void BM_RebuildFullPass(benchmark::State& state)
{
    platform::SetParallelThreadCount(static_cast<int>(state.range(0)));
    double iterations = 0.0;
    double boxSum = 0.0;
    double toolTriangles = 0.0;
    double productHash = 0.0, toolHash = 0.0;
    std::uint64_t peak = 0;
    std::int64_t faults = 0;
    SPhases phases;
    {
        auto plan = testsupport::FifteenPassPlan();
        FullPass(*plan, phases);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto plan = testsupport::FifteenPassPlan();
        const std::uint64_t before = bench_alloc::LiveBytes();
        bench_alloc::ResetPeak();
        const std::uint64_t arraysBefore = platform::LargeArrayUse().live;
        platform::ResetLargeArrayPeak();
        const std::int64_t faultsBefore = MinorFaults();
        state.ResumeTiming();
        FullPass(*plan, phases);
        state.PauseTiming();
        faults = MinorFaults() - faultsBefore;
        // The mesh arrays' pool apart from operator new: the sum of both peaks (an upper bound).
        peak = std::max(peak, bench_alloc::PeakBytes() - before + platform::LargeArrayUse().peak - arraysBefore);
        iterations = 0.0;
        for (int n : plan->GetLastFitIterations())
            iterations += n;
        const SBox3D box = plan->Get3DToolSegments()->GetBoundingBox();
        boxSum = box.xmin + box.xmax + box.ymin + box.ymax + box.zmin + box.zmax;
        toolTriangles = 0.0;
        if (const auto surfaces = plan->Get3DToolSegments()->Select([](const CGeo& g) { return g.IsSurface(); }))
            surfaces->ForEachMember([&](const CGeo& g) {
                if (const CTrirep* mesh = g.GetTrirep())
                    toolTriangles += mesh->GetTriangleCount();
            });
        productHash = MeshHash(*plan->Get3DProducts());
        toolHash = MeshHash(*plan->Get3DToolSegments());
        plan.reset();
        state.ResumeTiming();
    }
    platform::SetParallelThreadCount(0);
    state.counters["exact_iterations"] = iterations;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["faults"] = static_cast<double>(faults);
    state.counters["tool_box_sum"] = boxSum;
    state.counters["tool_triangles"] = toolTriangles;
    state.counters["product_mesh_hash"] = productHash;
    state.counters["tool_mesh_hash"] = toolHash;
    state.counters["ms_exact"] = phases.exact;
    state.counters["ms_products"] = phases.products;
    state.counters["ms_product_meshes"] = phases.productMeshes;
    state.counters["ms_tools"] = phases.tools;
    state.counters["ms_tool_meshes"] = phases.toolMeshes;
}
BENCHMARK(BM_RebuildFullPass)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RebuildFirstPass(benchmark::State& state)
{
    platform::SetParallelThreadCount(static_cast<int>(state.range(0)));
    SPhases phases;
    std::int64_t faults = 0;
    double productHash = 0.0, toolHash = 0.0;
    double meshMB = 0.0, markerMB = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto plan = testsupport::FifteenPassPlan();
        malloc_trim(0);
        platform::ReleaseFreeLargeArrayPages(); // the mesh arrays' own pool gives its pages back too
        const std::int64_t before = MinorFaults();
        state.ResumeTiming();
        FullPass(*plan, phases);
        state.PauseTiming();
        faults = MinorFaults() - before;
        plan->Get3DToolSegments()->GetBoundingBox(); // evaluates the meshes' points, as the steady row does
        productHash = MeshHash(*plan->Get3DProducts());
        toolHash = MeshHash(*plan->Get3DToolSegments());
        const SMeshBytes products = MeshMegabytes(*plan->Get3DProducts());
        const SMeshBytes tools = MeshMegabytes(*plan->Get3DToolSegments());
        meshMB = products.all + tools.all;
        markerMB = tools.markers;
        plan.reset();
        state.ResumeTiming();
    }
    platform::SetParallelThreadCount(0);
    state.counters["faults"] = static_cast<double>(faults);
    state.counters["mesh_MB"] = meshMB;
    state.counters["marker_mesh_MB"] = markerMB;
    state.counters["product_mesh_hash"] = productHash;
    state.counters["tool_mesh_hash"] = toolHash;
    state.counters["ms_exact"] = phases.exact;
    state.counters["ms_products"] = phases.products;
    state.counters["ms_product_meshes"] = phases.productMeshes;
    state.counters["ms_tools"] = phases.tools;
    state.counters["ms_tool_meshes"] = phases.toolMeshes;
}
BENCHMARK(BM_RebuildFirstPass)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The mass-distribution area points of every product of the plan (sixteen), built once.
void BM_RebuildAreaPoints(benchmark::State& state)
{
    auto plan = testsupport::FifteenPassPlan();
    plan->BuildProductsExact();
    double points = 0.0;
    for (auto _ : state) {
        points = 0.0;
        plan->ForEachPass([&](CWalzprodukt* p) {
            if (auto a = p->MassDistributionPoints())
                points += a->GetSize();
        });
    }
    state.counters["area_points"] = points;
}
BENCHMARK(BM_RebuildAreaPoints)->Unit(benchmark::kMillisecond);

} // namespace
