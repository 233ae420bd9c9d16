// Position and product geometry on the fifteen-pass, twenty-position plan
// (testsupport/TechnologyPlan.h), and the initial contact on its stand-in surfaces
// (testsupport/ContactSurfaces.h).
//   BM_UpdateGeometryAllProducts/n: UpdateGeometry of all 16 products cut to n positions, the
//     contours current and the values derived once before (the state the rebuild meets);
//     time per iteration is the whole plan; per_position the time divided by 16 n.
//   BM_TransitionPlanes: front and rear planes of every position of a middle product, product
//     and tool sides; time per call, allocs_per_call (should be 0).
//   BM_LocateAndTechnologyValue: the iso display's per-texel call on a strip over a product,
//     a grid of points, reduction (interpolated) and attack angle; time per call, allocs.
//   BM_InitialContactPerLevel vs BM_FirstIntersectionOnContactMeshes: one pass of the contact
//     calculation divided by its levels (10), and one first-intersection search on the same
//     meshes turned by a step each iteration; peak_mb the most memory held during the pass,
//     mesh_mb what its two meshes hold.

#include "AllocationCounter.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/Grid2D.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/Plane.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "rolling/InitialContact.h"
#include "rolling/Kaliberplan.h"
#include "rolling/WProdAttachment.h"
#include "rolling/Walzprodukt.h"
#include "testsupport/ContactSurfaces.h"
#include "testsupport/TechnologyPlan.h"
#include "testsupport/geometry/WavyNurbs.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

std::unique_ptr<CKaliberplan> DerivedPlan(int positions)
{
    auto plan = testsupport::FifteenPassPlan();
    plan->ForEachPass([positions](CWalzprodukt* p) {
        if (p->GetSize() > positions)
            p->RemovePositions(positions, p->GetSize() - positions);
    });
    plan->ForEachPass([](CWalzprodukt* p) { p->UpdateGeometry(); });
    plan->ForEachPass([](CWalzprodukt* p) { p->UpdateGeometry(); }); // settled
    return plan;
}

void BM_UpdateGeometryAllProducts(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto plan = DerivedPlan(n);
    for (auto _ : state)
        plan->ForEachPass([](CWalzprodukt* p) { p->UpdateGeometry(); });
    const double calls = static_cast<double>(state.iterations()) * 16.0 * n;
    state.counters["per_position"] = benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateGeometryAllProducts)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_TransitionPlanes(benchmark::State& state)
{
    auto plan = DerivedPlan(20);
    CWalzprodukt& product = *plan->GetProduct(8);
    CPlane out;
    int built = 0;
    std::uint64_t calls = 0;
    const std::uint64_t before = bench_alloc::Count();
    for (auto _ : state) {
        for (int i = 0; i < product.GetSize(); ++i)
            for (int flags : {1 | 8 | 0x20, 1 | 8 | 0x40, 2 | 4 | 0x20, 2 | 4 | 0x40}) {
                built += product.GetAt(i)->GetTransitionPlane(flags, out);
                ++calls;
            }
        benchmark::DoNotOptimize(out);
    }
    state.counters["allocs_per_call"] = static_cast<double>(bench_alloc::Count() - before) / static_cast<double>(calls);
    state.counters["per_call"] =
        benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["built_share"] = static_cast<double>(built) / static_cast<double>(calls);
}
BENCHMARK(BM_TransitionPlanes)->Unit(benchmark::kMicrosecond);

void BM_LocateAndTechnologyValue(benchmark::State& state)
{
    auto plan = DerivedPlan(20);
    const CWalzprodukt& product = *plan->GetProduct(8);
    // A bilinear strip over the product's length, u = 0 .. 40.
    constexpr int kColumns = 41;
    const double length = product.TotalLength();
    CPointGrid net(kColumns, 2);
    for (std::uint32_t c = 0; c < kColumns; ++c)
        for (std::uint32_t r = 0; r < 2; ++r)
            net(c, r) = CVertex(length * c / (kColumns - 1), 0.0, r);
    CNurbsSurf strip(2, 2, testsupport::ClampedUniformKnots(2, kColumns - 1), testsupport::ClampedUniformKnots(2, 1), net,
                     CFaceLoops(), CString());
    CWProdAttachment* a = GetWProdAttachment(strip);
    a->pass = 8;
    a->kind = 9;
    a->faces = 1;
    std::uint64_t calls = 0;
    double sum = 0.0;
    const std::uint64_t before = bench_alloc::Count();
    for (auto _ : state) {
        for (int i = 0; i < 32; ++i) {
            const double uv[2] = {(kColumns - 1) * (i + 0.5) / 32.0, 0.5};
            sum += product.TechnologyValueAt(8, uv, &strip).first;
            sum += product.TechnologyValueAt(20, uv, &strip).first;
            calls += 2;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["allocs_per_call"] = static_cast<double>(bench_alloc::Count() - before) / static_cast<double>(calls);
    state.counters["per_call"] =
        benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LocateAndTechnologyValue)->Unit(benchmark::kMicrosecond);

// The three-position plan of the initial-contact tests with the stand-ins in its slots.
std::unique_ptr<CKaliberplan> ContactPlan(const testsupport::SContactStandIns& s)
{
    auto plan = testsupport::FifteenPassPlan();
    STDData rolls = plan->GetRollDimensions()->GetData();
    rolls.outer_diameter = 2 * s.R;
    plan->GetRollDimensions()->SetDataDirect(rolls);
    plan->SetPrePassCount(0);
    plan->GetProduct(0)->SetCachedGeometry(1 | 4, s.Bar());
    plan->GetProduct(1)->SetCachedGeometry(2 | 4, s.Band());
    plan->SetToolsBuilt(true);
    return plan;
}

void BM_InitialContactPerLevel(benchmark::State& state)
{
    const testsupport::SContactStandIns s;
    std::uint64_t peak = 0;
    int levels = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto plan = ContactPlan(s);
        levels = ContactBracket(s.R, plan->GetProduct(0)->MaxSectionValue()).levels;
        bench_alloc::ResetPeak();
        const std::uint64_t base = bench_alloc::LiveBytes();
        state.ResumeTiming();
        plan->CalcInitialContact(); // one pass has both surfaces; the others are skipped
        state.PauseTiming();
        peak = std::max(peak, bench_alloc::PeakBytes() - base);
        plan.reset();
        state.ResumeTiming();
    }
    state.counters["levels"] = levels;
    state.counters["per_level"] = benchmark::Counter(static_cast<double>(state.iterations()) * levels,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_mb"] = static_cast<double>(peak) / 1e6;
}
BENCHMARK(BM_InitialContactPerLevel)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FirstIntersectionOnContactMeshes(benchmark::State& state)
{
    const testsupport::SContactStandIns s;
    const CTridesign design(0.005, 1.0, 0.6108652381980153, 2, GetGlobalTridesign().criteria);
    const auto mesh = [&design](std::unique_ptr<CGeo> g) {
        auto* surface = dynamic_cast<CSurface*>(g.get());
        surface->GenTrirep(design);
        CTrirep* m = surface->GetTrirep<CTrirep>();
        m->CalcBoundingBox();
        auto copy = std::make_unique<CTrirep>(*m);
        copy->SetOwner(nullptr);
        return copy;
    };
    auto product = mesh(s.Bar());
    auto tool = mesh(s.Band());
    CMatrix place = CMatrix::Identity4();
    place.Translate(CVektor(0.0, s.R, 0.0));
    place.Rotate(CVektor(-1.0, 0.0, 0.0), std::numbers::pi / 2);
    product->Transform(place);
    CMatrix turn = CMatrix::Identity4();
    turn.Rotate(CVektor(0.0, 0.0, -1.0), 0.2);
    tool->Transform(turn);
    CMatrix step = CMatrix::Identity4();
    step.Rotate(CVektor(0.0, 0.0, -1.0), 0.001);
    CMatrix shift = CMatrix::Identity4();
    shift.Translate(CVektor(0.001 * s.R, 0.0, 0.0));
    int contacts = 0;
    for (auto _ : state) {
        product->Transform(shift);
        tool->Transform(step);
        for (CTrirep* m : {product.get(), tool.get()}) {
            for (CTripel& t : m->Triangles())
                t.UpdateBounds();
            m->CalcBoundingBox();
        }
        CVertex c;
        contacts += CTrirep::FindFirstIntersection(*tool, *product, &c);
    }
    state.counters["contacts"] = contacts;
    state.counters["mesh_mb"] = static_cast<double>(product->GetHeldBytes() + tool->GetHeldBytes()) / 1e6;
    state.counters["triangles"] = product->GetTriangleCount() + tool->GetTriangleCount();
}
BENCHMARK(BM_FirstIntersectionOnContactMeshes)->Unit(benchmark::kMillisecond);

} // namespace
