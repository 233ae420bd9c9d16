// Mass distribution from CAD geometry: a generated forging of 100,000 triangles whose faces are
// meshed apart, derived along the axis (mode 0), by rotation (mode 3) and along a spine
// (mode 2) on 1, 2 and 8 threads; the phases (plane sections, one half-pass of rasterizing)
// apart; and the surface cuts of a real STEP part. Peak bytes held come from the allocation
// counter (since the start of each benchmark), not from the process's lifetime RSS.

#include "AllocationCounter.h"

#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexMatrix.h"
#include "massdist/Derivation.h"
#include "massdist/Massenverteilung.h"
#include "platform/ParallelFor.h"
#include "testsupport/MeshSolids.h"
#include "testsupport/exchange/StepFaces.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

constexpr int kTriangles = 100000;

CGroupArray& Forging()
{
    static const std::unique_ptr<CGroupArray> forging = testsupport::GeneratedForging(kTriangles);
    return *forging;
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

void ReportMemory(benchmark::State& state)
{
    state.counters["peak_MiB"] = static_cast<double>(bench_alloc::PeakBytes()) / (1024.0 * 1024.0);
}

void BM_DeriveCurve(benchmark::State& state)
{
    const auto mode = static_cast<std::int32_t>(state.range(0));
    CThreads threads(static_cast<int>(state.range(1)));
    CGroupArray& forging = Forging();
    bench_alloc::ResetPeak();
    std::size_t points = 0;
    for (auto _ : state) {
        std::unique_ptr<CVertexArray> curve =
            mode == 0 ? GenMassDataXAxis(Profile(mode), forging) : GenMassDataRot(Profile(mode), forging);
        points = curve ? std::size_t(curve->GetSize()) : 0;
        benchmark::DoNotOptimize(curve);
    }
    state.counters["points"] = double(points);
    ReportMemory(state);
}
BENCHMARK(BM_DeriveCurve)
    ->ArgNames({"mode", "threads"})
    ->ArgsProduct({{0, 3}, {1, 2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Phase 1: the plane sections of the forging's faces for one family of 2048 planes.
void BM_DerivePhaseSections(benchmark::State& state)
{
    CThreads threads(static_cast<int>(state.range(0)));
    CGroupArray& forging = Forging();
    const SBox3D box = forging.GetBoundingBox();
    const CSectionParams family = MakeDeriveFamily(box, 1, 2);
    for (auto _ : state) {
        CDerivationCuts cuts(forging);
        benchmark::DoNotOptimize(cuts.Compute(family));
    }
}
BENCHMARK(BM_DerivePhaseSections)->ArgNames({"threads"})->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Phase 2: one half-pass (join, envelopes, raster, cell writes) over those sections.
void BM_DerivePhaseHalfPass(benchmark::State& state)
{
    CThreads threads(static_cast<int>(state.range(0)));
    CGroupArray& forging = Forging();
    const SBox3D box = forging.GetBoundingBox();
    const CSectionParams p1 = MakeDeriveFamily(box, 1, 2), p2 = MakeDeriveFamily(box, 3, 2);
    CDerivationCuts cuts(forging);
    cuts.Compute(p1);
    CBrickMatrix matrix;
    matrix.Reset(box);
    matrix.Init(p1);
    bench_alloc::ResetPeak();
    for (auto _ : state)
        benchmark::DoNotOptimize(GenBrickMatParallel(p2, cuts, matrix, 15, {}));
    ReportMemory(state);
}
BENCHMARK(BM_DerivePhaseHalfPass)->ArgNames({"threads"})->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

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
