// Import of the largest real STEP file of the shared CAD data (TOLMIR_CAD_DATA/step, else
// ../shared/data/cad/step beside the checkout): parse, entities and geometry, timed whole, with
// the allocation peak and the time per face read; and every file of the folder through the
// whole read, in seconds per MB. Skipped when the folder is absent.

#include "AllocationCounter.h"
#include "StepDataFiles.h"

#include "exchange/step/STEPEvaluator.h"
#include "exchange/step/STEPException.h"
#include "exchange/step/STEPParser.h"
#include "exchange/step/STEPReader.h"
#include "exchange/step/STEPTokenizer.h"
#include "foundation/Output.h"
#include "geometry/core/GroupArray.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

using benchstep::LargestStepFile;
using benchstep::StepFiles;

// The tokenizer, parser and evaluator are driven directly here instead of through ReadStepFile,
// because the evaluator must outlive the build: its per-instance results are what the face count
// is taken from.
void BM_StepLargestRealFile(benchmark::State& state)
{
    const fs::path path = LargestStepFile();
    if (path.empty()) {
        state.SkipWithError("no STEP files in the shared CAD data");
        return;
    }
    std::size_t built = 0;
    for (auto _ : state) {
        // What is already allocated is subtracted from the peak below, so peak_MB covers this
        // import alone. It counts operator new only; blocks from the large-array pool are not in
        // it.
        const std::uint64_t before = bench_alloc::LiveBytes();
        bench_alloc::ResetPeak();
        CSTEPFileSource source(path.string());
        CSTEPTokenizer tokenizer;
        tokenizer.Begin(source);
        CSTEPEvaluator evaluator;
        try {
            SP21File file = CSTEPParser().Parse(tokenizer, path.string());
            evaluator.GenerateEntities(file);
            SP21Product product = evaluator.BuildGeometry();
            benchmark::DoNotOptimize(product.geometry.get());
        } catch (const CSTEPException& e) {
            // SkipWithError has to come before the return: the benchmark library accepts leaving
            // its loop early only once the run is marked as skipped.
            state.SkipWithError(("the file did not read: " + e.StepMessage()).c_str());
            return;
        }
        built = 0;
        // The records and the product were freed with the try block, so only the evaluator's own
        // tables are read. The scan lies inside the timed loop.
        for (std::uint32_t i = 1; i < evaluator.InstanceCount(); ++i) {
            const std::string_view keyword = evaluator.Keyword(i);
            // A face record counts only when its result is geometry, so per_face divides by faces
            // that were built, not by faces listed in the file.
            if ((keyword == "ADVANCED_FACE" || keyword == "FACE_SURFACE") &&
                evaluator.Result(i).Index() == SP21Result::GEOMETRY)
                ++built;
        }
        state.counters["peak_MB"] = static_cast<double>(bench_alloc::PeakBytes() - before) / (1 << 20);
    }
    state.counters["faces"] = static_cast<double>(built);
    // The rate is faces over seconds, and kInvert turns it into seconds per face: 2000 faces in 4
    // s give 500 per second, shown as 0.002 s.
    state.counters["per_face"] = benchmark::Counter(static_cast<double>(built) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(path.filename().string());
}
BENCHMARK(BM_StepLargestRealFile)->Unit(benchmark::kMillisecond)->Iterations(1);

// Every real STEP file through the whole read (ReadStepFile), refused ones included: the time
// per MB of the collection.
void BM_StepRealFilesPerMB(benchmark::State& state)
{
    const std::vector<fs::path> files = StepFiles();
    if (files.empty()) {
        state.SkipWithError("no STEP files in the shared CAD data");
        return;
    }
    // Messages are dropped so that printing them does not enter the timing.
    SetOutputCallback([](std::int32_t, const CString&) {});
    std::uintmax_t bytes = 0;
    std::error_code ec;
    for (const fs::path& path : files)
        bytes += fs::file_size(path, ec);
    std::size_t refused = 0;
    for (auto _ : state) {
        // Reset for each pass, so the counter tells the refused files of one pass, not a sum over
        // passes.
        refused = 0;
        for (const fs::path& path : files) {
            CSTEPReader reader(path.string());
            // Declared outside the try so that it can still be read after a refusal; its geometry
            // is freed before the next file is read.
            std::unique_ptr<CGroupArray> group;
            try {
                ReadStepFile(reader, group);
            } catch (const CSTEPException&) {
                ++refused;
            }
            benchmark::DoNotOptimize(group.get());
        }
    }
    const double mb = static_cast<double>(bytes) / (1 << 20);
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["refused"] = static_cast<double>(refused);
    state.counters["MB"] = mb;
    // Inverted as above: 200 MB read in 50 s give 0.25 s per MB. Refused files add both their
    // bytes and their time.
    state.counters["s_per_MB"] = benchmark::Counter(mb * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StepRealFilesPerMB)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
