// Mass distribution from CAD geometry: a generated forging of 100,000 triangles whose faces are
// meshed apart, derived along the axis (mode 0), by rotation (mode 3) and along a spine
// (mode 2) on 1, 2, 4 and 8 threads, after one untimed derivation (the allocators then hold
// the memory a derivation takes, as in a program that has derived before); the phases (plane
// sections, one half-pass of rasterizing) apart; and the surface cuts of a real STEP part.
// Peak bytes held come from the allocation counter (since the start of each benchmark), not
// from the process's lifetime RSS.

#include "AllocationCounter.h"

#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexMatrix.h"
#include "massdist/Derivation.h"
#include "massdist/Massenverteilung.h"
#include "platform/ParallelFor.h"
#include "testsupport/MeshSolids.h"
#include "testsupport/exchange/StepFaces.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>

namespace {

constexpr int kTriangles = 100000;

CGroupArray& Forging()
{
    static const std::unique_ptr<CGroupArray> forging = testsupport::GeneratedForging(kTriangles);
    return *forging;
}

// The forging's spine: along its axis with a gentle bow, at the station spacing the program
// takes (length / 40960).
const CVertexArray& Spine()
{
    static const CVertexArray spine = [] {
        CVertexArray s;
        constexpr int kStations = 40960;
        for (int k = 0; k <= kStations; ++k) {
            const double x = 400.0 * k / kStations;
            s.Add(CVertex(x, 5.0 * std::sin(std::numbers::pi * x / 400.0), 0.0));
        }
        return s;
    }();
    return spine;
}

SMDdesc Profile(std::int32_t mode)
{
    SMDdesc p;
    p.mode = mode;
    return p;
}

class CThreads {
public:
    explicit CThreads(int n) { platform::SetParallelThreadCount(n); }
    ~CThreads() { platform::SetParallelThreadCount(0); }
};

// The curve's bits folded into 32 (exact in a counter): equal on every thread count and
// unchanged by work that must not change results.
double Fingerprint(const CVertexArray* curve)
{
    std::uint64_t h = 1469598103934665603ull;
    if (curve)
        for (const CVertex& p : *curve)
            for (double c : {p.x, p.y, p.z}) {
                h ^= std::bit_cast<std::uint64_t>(c);
                h *= 1099511628211ull;
            }
    return double(std::uint32_t(h ^ (h >> 32)));
}

void ReportMemory(benchmark::State& state)
{
    state.counters["peak_MiB"] = static_cast<double>(bench_alloc::PeakBytes()) / (1024.0 * 1024.0);
}

void BM_DeriveCurve(benchmark::State& state)
{
    const auto mode = static_cast<std::int32_t>(state.range(0));
    CThreads threads(static_cast<int>(state.range(1)));
    CGroupArray& forging = Forging();
    const auto derive = [&] {
        return mode == 0   ? GenMassDataXAxis(Profile(mode), forging)
               : mode == 2 ? GenMassDataSpine(Profile(mode), Spine(), forging)
                           : GenMassDataRot(Profile(mode), forging);
    };
    derive();
    bench_alloc::ResetPeak();
    std::size_t points = 0;
    double fingerprint = 0.0;
    for (auto _ : state) {
        std::unique_ptr<CVertexArray> curve = derive();
        points = curve ? std::size_t(curve->GetSize()) : 0;
        fingerprint = Fingerprint(curve.get());
        benchmark::DoNotOptimize(curve);
    }
    state.counters["points"] = double(points);
    state.counters["fingerprint"] = fingerprint;
    ReportMemory(state);
}
BENCHMARK(BM_DeriveCurve)
    ->ArgNames({"mode", "threads"})
    ->ArgsProduct({{0, 3, 2}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The plane families of the phases: family 0 cuts across the forging's axis (rings, rasterized
// across), family 1 along it (long outlines from hundreds of pieces each, rasterized along the
// axis): the two half-passes of a derivation.
struct SPhaseFamilies {
    CSectionParams frame, cut, raster;
};
SPhaseFamilies PhaseFamilies(const SBox3D& box, std::int64_t family)
{
    const CSectionParams across = MakeDeriveFamily(box, 1, 2), along = MakeDeriveFamily(box, 3, 2);
    return family == 0 ? SPhaseFamilies {across, across, along} : SPhaseFamilies {across, along, across};
}

// Phase 1: the plane sections of the forging's faces for one family of 2048 planes.
void BM_DerivePhaseSections(benchmark::State& state)
{
    CThreads threads(static_cast<int>(state.range(1)));
    CGroupArray& forging = Forging();
    const SPhaseFamilies f = PhaseFamilies(forging.GetBoundingBox(), state.range(0));
    for (auto _ : state) {
        CDerivationCuts cuts(forging);
        benchmark::DoNotOptimize(cuts.Compute(f.cut));
    }
}
BENCHMARK(BM_DerivePhaseSections)
    ->ArgNames({"family", "threads"})
    ->ArgsProduct({{0, 1}, {1, 2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Phase 2: one half-pass (join, envelopes, raster, cell writes) over those sections; the
// allocations per section once a first pass has grown the buffers (a pass sets up a few
// vectors of its own, the sections none).
void BM_DerivePhaseHalfPass(benchmark::State& state)
{
    CThreads threads(static_cast<int>(state.range(1)));
    CGroupArray& forging = Forging();
    const SBox3D box = forging.GetBoundingBox();
    const SPhaseFamilies f = PhaseFamilies(box, state.range(0));
    CDerivationCuts cuts(forging);
    cuts.Compute(f.cut);
    CBrickMatrix matrix;
    matrix.Reset(box);
    matrix.Init(f.frame);
    GenBrickMatParallel(f.raster, cuts, matrix, 15, {});
    bench_alloc::ResetPeak();
    const std::uint64_t before = bench_alloc::Count();
    for (auto _ : state)
        benchmark::DoNotOptimize(GenBrickMatParallel(f.raster, cuts, matrix, 15, {}));
    const double passes = double(state.iterations());
    state.counters["allocs_per_section"] =
        double(bench_alloc::Count() - before) / (passes * double(matrix.cellsPerRow));
    ReportMemory(state);
}
BENCHMARK(BM_DerivePhaseHalfPass)
    ->ArgNames({"family", "threads"})
    ->ArgsProduct({{0, 1}, {1, 2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A real part through the surface cuts (figures only; skipped without the shared data).
void BM_DeriveStepPart(benchmark::State& state)
{
    // The shared collection lies beside the checkout, or one level further up for a worktree.
    std::vector<std::shared_ptr<CGeo>> faces;
    const std::filesystem::path source = TOLMIR_SOURCE_DIR;
    for (const std::filesystem::path& base : {source.parent_path(), source.parent_path().parent_path()})
        if (faces.empty())
            faces = testsupport::StepFaceSurfaces(base / "shared/data/cad/step/bug33398.step");
    if (faces.empty()) {
        state.SkipWithError("bug33398.step not found");
        return;
    }
    CGroupArray part(EGroupMembers::Borrowed, CString("bug33398"));
    for (const auto& f : faces)
        part.AddBorrowed(f.get());
    CThreads threads(static_cast<int>(state.range(1)));
    const auto mode = static_cast<std::int32_t>(state.range(0));
    bench_alloc::ResetPeak();
    for (auto _ : state) {
        std::unique_ptr<CVertexArray> curve =
            mode == 0 ? GenMassDataXAxis(Profile(mode), part) : GenMassDataRot(Profile(mode), part);
        benchmark::DoNotOptimize(curve);
    }
    state.counters["faces"] = double(faces.size());
    ReportMemory(state);
}
BENCHMARK(BM_DeriveStepPart)->ArgNames({"mode", "threads"})->ArgsProduct({{0, 3}, {2}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
