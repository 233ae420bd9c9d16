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
//   BM_InitialContactPerLevel: one pass of the contact calculation (tessellation included)
//     divided by its levels (10); peak_mb the most memory held during the pass.
//   BM_ContactLevel/0 and /1: one bisection level on the pass's meshes as the calculation runs
//     it (both meshes moved in place, bounds refreshed, one first-intersection search), and the
//     search alone; mesh_mb what the two meshes hold.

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

// The plan cut to n positions, with fillets of 10 mm (the fixture has none, and without them
// no transition zone forms), derived and settled.
std::unique_ptr<CKaliberplan> DerivedPlan(int positions)
{
    auto plan = testsupport::FifteenPassPlan();
    plan->ForEachPass([positions](CWalzprodukt* p) {
        if (p->GetSize() > positions)
            p->RemovePositions(positions, p->GetSize() - positions);
        for (int i = 1; i < p->GetSize(); ++i) {
            SRPParams params = p->GetAt(i)->GetParams();
            params.fillet_radius = 10.0;
            p->GetAt(i)->SetParams(params);
        }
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

// A plan of the stock and one pass, every surface slot holding the stand-ins as the
// initial-contact tests hold them: the calculation then builds nothing and measures one pass.
std::unique_ptr<CKaliberplan> ContactPlan(const testsupport::SContactStandIns& s)
{
    auto plan = testsupport::AlternatingPassPlan(1);
    STDData rolls = plan->GetRollDimensions()->GetData();
    rolls.outer_diameter = 2 * s.R;
    plan->GetRollDimensions()->SetDataDirect(rolls);
    plan->SetPrePassCount(0);
    // The stand-ins' closed form takes 50 mm for the stock's position 1.
    CWalzposition& first = *plan->GetProduct(0)->GetAt(1);
    SRPParams params = first.GetParams();
    params.length = 50.0;
    first.SetParamsDirect(params);
    testsupport::CacheStandIns(*plan, s);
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
        plan->CalcInitialContact();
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

// The two contact meshes as the calculation makes them (same design, free of their
// surfaces), placed at the found contact: the tool turned by the contact angle, the bar moved
// on by the arc.
struct SContactMeshes {
    std::unique_ptr<CTrirep> product, tool;
    double step = 0.0; // the last bisection step

    SContactMeshes()
    {
        const testsupport::SContactStandIns s;
        auto plan = ContactPlan(s);
        plan->CalcInitialContact();
        const CWalzprodukt& stock = *plan->GetProduct(0);
        const double a = plan->GetProduct(1)->GetInitialContact().contact_segment_angle;
        const double l1 = stock.GetAt(1)->GetParams().length;
        const SContactBracket bracket = ContactBracket(s.R, stock.MaxSectionValue());
        step = bracket.alpha / std::pow(2.0, bracket.levels);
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
        product = mesh(s.Bar());
        tool = mesh(s.Band());
        CMatrix place = CMatrix::Identity4();
        place.Translate(CVektor(a * s.R - l1, s.R, 0.0));
        place.Rotate(CVektor(-1.0, 0.0, 0.0), std::numbers::pi / 2);
        product->Transform(place);
        CMatrix turn = CMatrix::Identity4();
        turn.Rotate(CVektor(0.0, 0.0, -1.0), a);
        tool->Transform(turn);
    }
    // One bisection level as the calculation runs it: both meshes moved in place by the step
    // (back and forth about the contact), bounds and boxes refreshed.
    void Move(double sign, double R) { MoveContactMeshes(*product, *tool, sign * step * R, sign * step); }
};

// move_search: one whole level (moving, refreshing, searching); search_only: the search alone,
// the moving outside the timing. Their ratio is the level's cost over one search.
void BM_ContactLevel(benchmark::State& state)
{
    const bool searchOnly = state.range(0) != 0;
    const testsupport::SContactStandIns s;
    SContactMeshes m;
    int contacts = 0;
    double sign = 1.0;
    for (auto _ : state) {
        if (searchOnly) {
            state.PauseTiming();
            m.Move(sign, s.R);
            state.ResumeTiming();
        } else {
            m.Move(sign, s.R);
        }
        CVertex c;
        contacts += CTrirep::FindFirstIntersection(*m.tool, *m.product, &c);
        sign = -sign;
    }
    state.SetLabel(searchOnly ? "search_only" : "move_search");
    state.counters["contact_share"] = static_cast<double>(contacts) / static_cast<double>(state.iterations());
    state.counters["mesh_mb"] = static_cast<double>(m.product->GetHeldBytes() + m.tool->GetHeldBytes()) / 1e6;
    state.counters["triangles"] = m.product->GetTriangleCount() + m.tool->GetTriangleCount();
}
BENCHMARK(BM_ContactLevel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
