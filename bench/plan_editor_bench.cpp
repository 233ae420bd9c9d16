// The pass-plan editor without its window: painting a whole plan into an image of the pane's
// size, the layout and hit test of every click (which must allocate nothing), and "Copy to all
// passes" with its one snapshot and one undo record.

#include "AllocationCounter.h"
#include "app/core/PlanEditor.h"
#include "app/core/PlanEditorPaint.h"
#include "document/TolmirDoc.h"
#include "foundation/events/CEventManager.h"
#include "foundation/events/UITaskQueue.h"
#include "gfx2d/Graphics.h"
#include "gfx2d/Surfaces.h"
#include "rolling/Querschnitt.h"
#include "rolling/UpdateThread.h"
#include "rolling/Walzposition.h"
#include "testsupport/TechnologyPlan.h"
#include "testsupport/view/QuietDoc.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// `passes` passes of twelve positions: round stock, then oval and round alternating.
std::unique_ptr<CKaliberplan> EditorPlan(int passes)
{
    std::vector<std::uint32_t> shapes;
    for (int i = 1; i <= passes; ++i)
        shapes.push_back(i % 2 == 0 && i < passes ? SECTION_OVAL : SECTION_ROUND);
    std::vector<testsupport::STechColumn> columns{{0.0, 0.0}, {0.0, 30.0}};
    const double areas[] = {1500, 1100, 800, 600, 450, 400, 420, 500, 700, 900};
    for (const double a : areas)
        columns.push_back({a, 25.0});
    return testsupport::BuildTechnologyPlan(SECTION_ROUND, shapes, columns);
}

planedit::SGridLayout Layout(int width, int passes, int positions)
{
    planedit::SGridLayout grid;
    grid.T = 15;
    planedit::LayoutGrid(grid, width, passes, positions);
    return grid;
}

// Paints the plan into 1000 x 800; the argument is the pass count (cells = (passes + 1) x 12).
void BM_PlanEditorPaint(benchmark::State& state)
{
    planedit::RegisterPlanEditorStrings();
    const int passes = static_cast<int>(state.range(0));
    std::unique_ptr<CKaliberplan> plan = EditorPlan(passes);
    plan->SetSelectedPosition(passes / 2, 5);
    const planedit::SGridLayout grid = Layout(1000, passes, 12);
    gfx2d::SurfacePtr image = gfx2d::MakeImageSurface(1000, 800);
    gfx2d::CGraphics g(image.get());
    for (auto _ : state) {
        planedit::PaintPlanGrid(g, grid, 1000, 800, plan.get(), planedit::kTypeProductArea, nullptr);
        g.Flush();
    }
    state.SetItemsProcessed(state.iterations() * (passes + 1) * 12);
    state.counters["cells"] = (passes + 1) * 12;
}
BENCHMARK(BM_PlanEditorPaint)->Arg(5)->Arg(10)->Arg(15)->Unit(benchmark::kMillisecond);

// Layout and a hit test per click over the whole client area: no allocation.
void BM_PlanEditorLayoutHitTest(benchmark::State& state)
{
    planedit::SGridLayout grid = Layout(1000, 15, 12);
    const std::uint64_t before = bench_alloc::Count();
    std::int64_t hits = 0;
    for (auto _ : state) {
        for (int orientation = 0; orientation < 2; ++orientation) {
            grid.orientation = orientation;
            planedit::LayoutGrid(grid, 1000, 15, 12);
            for (int y = 0; y < 800; y += 16)
                for (int x = 0; x < 1000; x += 16)
                    hits += planedit::HitTest(grid, x, y, 16, 12).Valid();
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["allocs"] = static_cast<double>(bench_alloc::Count() - before);
}
BENCHMARK(BM_PlanEditorLayoutHitTest);

// "Copy to all passes" of the height correction from a cell whose value differs from every
// target, then undone outside the timing. The argument is the pass count.
void BM_PlanEditorCopyAllPasses(benchmark::State& state)
{
    planedit::RegisterPlanEditorStrings();
    const int passes = static_cast<int>(state.range(0));
    std::unique_ptr<CKaliberplan> source = EditorPlan(passes);
    source->TakeSnapshot();
    CQuietDoc doc;
    doc.OnNewDocument();
    {
        CCPOwnerLock lock(&doc);
        lock.GetPlan()->RestoreSnapshot(source->GetSnapshot());
        lock.GetPlan()->SetSelectedPosition(1, 5);
        SCSData data = lock.GetPlan()->GetPosition(1, 5)->GetQuerschnitt()->GetCSdata();
        data.height_correction = 0.5;
        lock.GetPlan()->GetPosition(1, 5)->GetQuerschnitt()->SetCSdata(data, 1);
    }
    std::vector<planedit::SCell> targets;
    {
        CCPOwnerLock lock(&doc);
        planedit::CopyTargets(*lock.GetPlan(), planedit::kCmdCopyAllPasses, {1, 5}, targets);
    }
    std::int64_t records = 0;
    for (auto _ : state) {
        const std::size_t before = doc.GetUndoList().size();
        planedit::RunCopyCommand(doc, planedit::kTypeHeightCorrection, planedit::kCmdCopyAllPasses);
        state.PauseTiming();
        records += static_cast<std::int64_t>(doc.GetUndoList().size() - before);
        doc.Undo();
        state.ResumeTiming();
    }
    state.counters["targets"] = static_cast<double>(targets.size());
    state.counters["records_per_copy"] = static_cast<double>(records) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(targets.size()));
    doc.OnCloseDocument();
    CEventManager::ProcessEvents();
    RunUITasks();
}
BENCHMARK(BM_PlanEditorCopyAllPasses)->Arg(5)->Arg(15)->Unit(benchmark::kMillisecond);

} // namespace
