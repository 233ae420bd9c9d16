// The project's 3D export: products and both sides of every tool segment of plans of 3 to 15
// passes written as STEP, all passes into one file and one file per pass, with the surfaces
// the export reads already cached (the background rebuild has built them when a user exports).
// The time should grow linearly with the passes; a file per pass should hold no more than one
// pass's geometry at a time.
// Counters: peak_MB (the most memory held above what the project held before the export),
// files (files written).

#include "AllocationCounter.h"
#include "document/ExportCommands.h"
#include "document/TolmirDoc.h"
#include "drawing/sheet/Schablonenbau.h"
#include "foundation/settings/CadExportSettings.h"
#include "foundation/settings/DocOptions.h"
#include "geometry/core/GroupArray.h"
#include "massdist/Massenverteilung.h"
#include "platform/Archive.h"
#include "rolling/Kaliberplan.h"
#include "testsupport/TechnologyPlan.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace {

constexpr std::int32_t kStep = 5;

// A project of the alternating plan with that many passes, opened without its builds.
std::unique_ptr<CTolmirDoc> OpenProject(int passes)
{
    auto plan = testsupport::AlternatingPassPlan(passes);
    CMassenverteilung md;
    CSchablonenbau sheet;
    sheet.PackLayout();
    CDocOptions options;
    CArchive out(CArchive::store);
    out.SetDocumentVersion(CURRENT_DOCUMENT_VERSION);
    out << std::uint16_t {0x4D53} << CURRENT_DOCUMENT_VERSION << std::int64_t {0} << std::uint16_t {2};
    out.WriteObject(plan.get());
    out.WriteObject(&md);
    out.WriteObject(&sheet);
    out.WriteObject(&options);
    out.Flush();
    auto doc = std::make_unique<CTolmirDoc>();
    doc->SetBuildOnRead(false);
    CArchive in(out.GetData());
    doc->Serialize(in);
    return doc;
}

// One document per pass count, its surfaces built by a first export.
CTolmirDoc& Project(int passes, const S3DExportSettingsTolmir& s)
{
    static std::map<int, std::unique_ptr<CTolmirDoc>> docs;
    std::unique_ptr<CTolmirDoc>& doc = docs[passes];
    if (!doc) {
        doc = OpenProject(passes);
        doc->Lock();
        BuildExportGeometry(*doc->GetKaliberplan(), s, -1);
        doc->Unlock();
    }
    return *doc;
}

std::filesystem::path Folder()
{
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() / ("tolmir-export-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return folder;
}

void Export(benchmark::State& state, bool filePerPass)
{
    const int passes = static_cast<int>(state.range(0));
    S3DExportSettingsTolmir s;
    s.elements = 4; // products and tool segments
    s.new_file = filePerPass;
    CTolmirDoc& doc = Project(passes, s);
    const CString path((Folder() / "roll.stp").string());
    std::uint64_t peak = 0;
    int files = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench_alloc::LiveBytes();
        bench_alloc::ResetPeak();
        files = doc.ExportRollGeometry(path, kStep, s);
        peak = std::max(peak, bench_alloc::PeakBytes() - before);
    }
    state.SetComplexityN(passes);
    state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["files"] = files;
}

void BM_Export3DOneFile(benchmark::State& state)
{
    Export(state, false);
}

void BM_Export3DFilePerPass(benchmark::State& state)
{
    Export(state, true);
}

} // namespace

BENCHMARK(BM_Export3DOneFile)->DenseRange(3, 15, 3)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_Export3DFilePerPass)->DenseRange(3, 15, 3)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
