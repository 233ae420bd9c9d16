// The project document: saving and opening the fifteen-pass project (the builds after reading
// apart) against writing and reading its plan record alone; undo and redo of one recorded
// edit of that plan; and meshing every surface of the largest real STEP file the way the
// import does, by thread count, with the reports and the time spent in the pump hook.
// Counters: pump_share (pump time / loop time), reports (progress reports of the loop).

#include "FifteenPassProject.h"
#include "StepDataFiles.h"
#include "document/CADDocEx.h"
#include "document/TolmirDoc.h"
#include "drawing/sheet/Schablonenbau.h"
#include "exchange/CadImport.h"
#include "exchange/CadMessage.h"
#include "foundation/events/CEventManager.h"
#include "foundation/settings/DocOptions.h"
#include "geometry/core/GroupArray.h"
#include "massdist/Massenverteilung.h"
#include "platform/Archive.h"
#include "platform/ParallelFor.h"
#include "rolling/Kaliberplan.h"
#include "testsupport/TechnologyPlan.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

std::unique_ptr<CTolmirDoc> OpenProject()
{
    return benchsupport::OpenFifteenPassProject(false);
}

// The plan as the project holds it after opening, so that both benchmarks write the same plan.
void BM_PlanRecordWriteRead(benchmark::State& state)
{
    const auto doc = OpenProject();
    const CKaliberplan* plan = doc->GetKaliberplan();
    for (auto _ : state) {
        CArchive out(CArchive::store);
        out.SetDocumentVersion(CURRENT_DOCUMENT_VERSION);
        out.WriteObject(plan);
        out.Flush();
        CArchive in(std::span<const std::uint8_t>(out.GetData()));
        in.SetDocumentVersion(CURRENT_DOCUMENT_VERSION);
        auto read = in.ReadOwnedObjectAs<CKaliberplan>();
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_PlanRecordWriteRead)->Unit(benchmark::kMillisecond);

void BM_ProjectSaveOpen(benchmark::State& state)
{
    auto doc = OpenProject();
    for (auto _ : state) {
        CArchive out(CArchive::store);
        doc->Serialize(out);
        out.Flush();
        CTolmirDoc again;
        again.SetBuildOnRead(false);
        CArchive in(std::span<const std::uint8_t>(out.GetData()));
        again.Serialize(in);
        benchmark::DoNotOptimize(again.GetKaliberplan());
    }
}
BENCHMARK(BM_ProjectSaveOpen)->Unit(benchmark::kMillisecond);

void BM_UndoRedoOfAPlanEdit(benchmark::State& state)
{
    auto doc = OpenProject();
    {
        CCPOwnerLock lock(doc.get());
        lock.GetPlan()->TakeSnapshot();
        const SCPSnapshot before = lock.GetPlan()->GetSnapshot();
        SRMData stock = lock.GetPlan()->GetStock()->GetData();
        stock.density = 7000.0;
        lock.GetPlan()->GetStock()->SetData(stock);
        doc->RecordCPChange(CString("Density"), before);
    }
    for (auto _ : state) {
        doc->Undo();
        doc->Redo();
        state.PauseTiming();
        CEventManager::ProcessEvents(); // the events the records post
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoRedoOfAPlanEdit)->Unit(benchmark::kMillisecond);

// The largest real STEP file, read once.
const CGeo* LargestStep()
{
    static const std::unique_ptr<CGeo> geo = [] {
        std::unique_ptr<CGeo> result;
        const auto files = benchstep::StepFiles();
        if (files.empty())
            return result;
        auto largest = *std::max_element(files.begin(), files.end(), [](const auto& a, const auto& b) {
            return std::filesystem::file_size(a) < std::filesystem::file_size(b);
        });
        CCadMessageLog log;
        ImportCadFile(CString(largest.string()), 5, result, log);
        return result;
    }();
    return geo.get();
}

void BM_ProcessImportedParallel(benchmark::State& state)
{
    const CGeo* source = LargestStep();
    if (!source || !dynamic_cast<const CGroupArray*>(source)) {
        state.SkipWithError("no STEP file");
        return;
    }
    const int threads = static_cast<int>(state.range(0));
    double pumpShare = 0.0, reports = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CGeo> copy = CGeo::Clone(source);
        auto& group = dynamic_cast<CGroupArray&>(*copy);
        std::chrono::steady_clock::duration pumping {};
        // The pump of a window with nothing waiting: the cost of asking.
        auto pump = [&pumping] {
            const auto start = std::chrono::steady_clock::now();
            benchmark::ClobberMemory();
            pumping += std::chrono::steady_clock::now() - start;
            return false;
        };
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const SProcessImportedCounts counts = ProcessImportedParallel(group, kProcessTessellate, pump, threads);
        const auto total = std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        pumpShare = std::chrono::duration<double>(pumping).count() / std::chrono::duration<double>(total).count();
        reports = counts.reports;
        copy.reset();
        state.ResumeTiming();
    }
    state.counters["pump_share"] = pumpShare;
    state.counters["reports"] = reports;
}
BENCHMARK(BM_ProcessImportedParallel)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
