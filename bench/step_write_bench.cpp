// Writing STEP: the 5,000 bicubic faces of the face benchmarks' generated product (each trimmed
// by a four-edge loop), read once, then built into records face by face, built and printed face
// by face (with the memory this takes against the file), the boundary chains of the faces alone,
// and the printing of the finished records alone in bytes per second; and the largest real file
// of the shared CAD data, read once and re-exported face by face (skipped when it is absent).

#include "AllocationCounter.h"
#include "StepDataFiles.h"
#include "StepFacesFile.h"
#include "StepFileText.h"

#include "exchange/step/STEPEvaluator.h"
#include "exchange/step/STEPException.h"
#include "exchange/step/STEPExport.h"
#include "exchange/step/STEPReader.h"
#include "exchange/step/STEPWriter.h"
#include "foundation/Output.h"
#include "geometry/core/GroupArray.h"
#include "geometry/surfaces/Surface.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int kFaces = 5000;
// The chord tolerance (mm) the writer gives the boundary chains of a face.
constexpr double kBoundaryTolerance = 0.1;

// The generated product as the reader gives it: trimmed faces with their loops.
const CGroupArray& Faces()
{
    static const std::unique_ptr<CGroupArray> group = [] {
        SP21File file = benchstep::ParseText(benchstep::MakeFacesFile(kFaces), "faces.stp");
        CSTEPEvaluator evaluator;
        evaluator.GenerateEntities(file);
        file = SP21File();
        SP21Product root = evaluator.BuildGeometry();
        auto result = std::make_unique<CGroupArray>();
        if (auto* rootGroup = dynamic_cast<CGroupArray*>(root.geometry.get()))
            TakeGeometry(*result, *rootGroup);
        return result;
    }();
    return *group;
}

// The largest real file read once; null when the data is absent or the file does not read.
const CGroupArray* LargestRealFile(std::string& name)
{
    static std::string fileName;
    static const std::unique_ptr<CGroupArray> group = []() -> std::unique_ptr<CGroupArray> {
        const std::filesystem::path path = benchstep::LargestStepFile();
        if (path.empty())
            return nullptr;
        fileName = path.filename().string();
        SetOutputCallback([](std::int32_t, const CString&) {});
        CSTEPReader reader(path.string());
        std::unique_ptr<CGroupArray> result;
        try {
            ReadStepFile(reader, result);
        } catch (const CSTEPException&) {
            return nullptr;
        }
        return result;
    }();
    name = fileName;
    return group.get();
}

struct SExported {
    std::size_t bytes = 0;
    std::uint64_t peak = 0; // allocation peak beyond what was held before
    std::uint64_t allocations = 0; // calls of operator new (on every thread) during the export
};

// Records built and printed face by face, the text handed on in pieces of 1 MiB, as WriteStepFile
// writes a file (without the disk).
SExported ExportFaceByFace(const CGroupArray& group)
{
    const SP21Header header = MakeStepExportHeader("bench.stp", "2026-12-15T00:00:00+0000");
    const std::uint64_t before = bench_alloc::LiveBytes();
    const std::uint64_t allocationsBefore = bench_alloc::Count();
    bench_alloc::ResetPeak();
    SExported out;
    {
        std::string text;
        CSTEPWriter writer(text);
        BuildStepExport(group, header, nullptr, nullptr, [&](std::vector<SP21Record>& piece, bool isHeader) {
            if (isHeader)
                PrintStepFileStart(writer, piece);
            else
                writer.WriteRecords(piece);
            if (text.size() >= (std::size_t(1) << 20)) {
                benchmark::DoNotOptimize(text.data());
                out.bytes += text.size();
                text.clear();
            }
        });
        PrintStepFileEnd(writer);
        out.bytes += text.size();
    }
    out.peak = bench_alloc::PeakBytes() - before;
    out.allocations = bench_alloc::Count() - allocationsBefore;
    return out;
}

// The faces an export writes, counted once in its printed text.
std::size_t WrittenFaces(const CGroupArray& group)
{
    const std::string text = PrintStepFile(BuildStepExport(group, MakeStepExportHeader("bench.stp", "x"), nullptr));
    std::size_t count = 0;
    for (std::size_t at = text.find("ADVANCED_FACE("); at != std::string::npos; at = text.find("ADVANCED_FACE(", at + 1))
        ++count;
    return count;
}

void ReportExport(benchmark::State& state, const SExported& last, std::size_t faces)
{
    state.counters["faces"] = static_cast<double>(faces);
    state.counters["file_MB"] = static_cast<double>(last.bytes) / (1 << 20);
    state.counters["peak_MB"] = static_cast<double>(last.peak) / (1 << 20);
    state.counters["peak_over_file"] = static_cast<double>(last.peak) / static_cast<double>(last.bytes);
    state.counters["allocs_per_face"] = static_cast<double>(last.allocations) / static_cast<double>(std::max<std::size_t>(faces, 1));
    state.counters["per_face"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(faces),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The records of every face built and handed on face by face, as the file writer receives them.
void BM_StepWriteBuild(benchmark::State& state)
{
    const CGroupArray& group = Faces();
    const SP21Header header = MakeStepExportHeader("bench.stp", "2026-12-15T00:00:00+0000");
    for (auto _ : state) {
        std::size_t records = 0;
        BuildStepExport(group, header, nullptr, nullptr,
                        [&records](std::vector<SP21Record>& piece, bool) { records += piece.size(); });
        benchmark::DoNotOptimize(records);
    }
    state.counters["per_face"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFaces,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StepWriteBuild)->Unit(benchmark::kMillisecond);

// Built and printed face by face: the time per face and the peak memory beyond the geometry
// against the file.
void BM_StepWriteFaceByFace(benchmark::State& state)
{
    const CGroupArray& group = Faces();
    SExported last;
    for (auto _ : state)
        last = ExportFaceByFace(group);
    ReportExport(state, last, WrittenFaces(group));
}
BENCHMARK(BM_StepWriteFaceByFace)->Unit(benchmark::kMillisecond);

// The finished records printed alone, the text handed on in pieces of 1 MiB as WriteStepFile
// does (one growing text of the whole file would time its page faults, not the printer), with
// the allocations the printing makes per record.
void BM_StepWritePrint(benchmark::State& state)
{
    const SP21File file = BuildStepExport(Faces(), MakeStepExportHeader("bench.stp", "x"), nullptr);
    std::string text;
    text.reserve((std::size_t(1) << 20) + 4096);
    std::size_t bytes = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench_alloc::Count();
        CSTEPWriter writer(text);
        PrintStepFileStart(writer, file.header);
        for (const SP21Record& record : file.data) {
            writer.WriteRecord(record);
            if (text.size() >= (std::size_t(1) << 20)) {
                benchmark::DoNotOptimize(text.data());
                bytes += text.size();
                text.clear();
            }
        }
        PrintStepFileEnd(writer);
        bytes += text.size();
        text.clear();
        allocations += bench_alloc::Count() - before;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["allocs_per_record"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations()) / static_cast<double>(file.data.size());
}
BENCHMARK(BM_StepWritePrint)->Unit(benchmark::kMillisecond);

// The boundary chains of every face alone (LoopToChains at the writer's 0.1 mm), for their share
// of the time per face.
void ForEachSurface(const CGroupArray& group, const std::function<void(const CSurface&)>& f)
{
    for (std::int32_t i = 0; i < group.GetSize(); ++i) {
        if (const auto* surface = dynamic_cast<const CSurface*>(group.GetAt(i)))
            f(*surface);
        else if (const auto* inner = dynamic_cast<const CGroupArray*>(group.GetAt(i)))
            ForEachSurface(*inner, f);
    }
}

void BM_StepWriteBoundaryChains(benchmark::State& state)
{
    const CGroupArray& group = Faces();
    std::size_t chains = 0, loopPoints = 0;
    for (auto _ : state) {
        chains = loopPoints = 0;
        ForEachSurface(group, [&](const CSurface& surface) {
            for (std::int32_t loop = 0; loop < surface.GetTrimLoopCount(); ++loop) {
                loopPoints += static_cast<std::size_t>(surface.GetTrimLoop(loop)->GetSize());
                CGroupArray pieces;
                surface.LoopToChains(*surface.GetTrimLoop(loop), kBoundaryTolerance, pieces);
                chains += static_cast<std::size_t>(pieces.GetSize());
            }
        });
    }
    state.counters["chains"] = static_cast<double>(chains);
    state.counters["loop_points"] = static_cast<double>(loopPoints);
    state.counters["per_face"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFaces,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StepWriteBoundaryChains)->Unit(benchmark::kMillisecond);

// The largest real file, read once, re-exported face by face: the time per face written and the
// peak memory beyond the geometry against the written file.
void BM_StepWriteLargestRealFile(benchmark::State& state)
{
    std::string name;
    const CGroupArray* group = LargestRealFile(name);
    if (!group) {
        state.SkipWithError(name.empty() ? "no STEP files in the shared CAD data" : "the largest STEP file did not read");
        return;
    }
    SExported last;
    for (auto _ : state)
        last = ExportFaceByFace(*group);
    ReportExport(state, last, WrittenFaces(*group));
    state.SetLabel(name);
}
BENCHMARK(BM_StepWriteLargestRealFile)->Unit(benchmark::kMillisecond);

} // namespace
