// Evaluating STEP faces: a generated product of 5,000 bicubic B-spline faces, each bounded by
// a four-edge loop of lines inside its patch, one closed shell and solid. The whole evaluation
// is timed per face with its allocation peak; the trimming of one face through the
// triangulation is timed alone, for its share of the time per face.

#include "AllocationCounter.h"
#include "StepFacesFile.h"
#include "StepFileText.h"

#include "exchange/step/STEPEvaluator.h"
#include "exchange/step/STEPParser.h"
#include "geometry/curves/Edge.h"
#include "geometry/curves/Knotenvektor.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using benchstep::Height;

constexpr int kFacesInFile = 5000;

const SP21File& ParsedFacesFile()
{
    static const SP21File file = [] {
        return benchstep::ParseText(benchstep::MakeFacesFile(kFacesInFile), "faces.stp");
    }();
    return file;
}

void BM_StepSplineFaces(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        SP21File file = ParsedFacesFile();
        auto evaluator = std::make_unique<CSTEPEvaluator>();
        evaluator->GenerateEntities(file);
        file = SP21File();
        const std::uint64_t before = bench_alloc::LiveBytes();
        bench_alloc::ResetPeak();
        state.ResumeTiming();
        SP21Product product = evaluator->BuildGeometry();
        benchmark::DoNotOptimize(product.geometry.get());
        state.PauseTiming();
        state.counters["peak_MB"] = static_cast<double>(bench_alloc::PeakBytes() - before) / (1 << 20);
        product = SP21Product();
        evaluator.reset();
        state.ResumeTiming();
    }
    state.counters["per_face"] = benchmark::Counter(static_cast<double>(kFacesInFile) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StepSplineFaces)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same face alone: its patch and its loop of four edges, trimmed through the triangulation.
void BM_StepSplineFaceTrimOnly(benchmark::State& state)
{
    CPointGrid net(4, 4);
    for (std::uint32_t i = 0; i < 4; ++i)
        for (std::uint32_t j = 0; j < 4; ++j)
            net(i, j) = CVertex{10.0 * i / 3, 10.0 * j / 3, Height(static_cast<int>(i), static_cast<int>(j))};
    CFaceLoops untrimmed;
    untrimmed.loopSpace = 48;
    const CNurbsSurf patch(4, 4, CKnotenvektor(4, 1), CKnotenvektor(4, 1), net, untrimmed, CString("patch"));
    const CVertex c[4] = {{2, 2, 1}, {8, 2, 1}, {8, 8, 1}, {2, 8, 1}};
    for (auto _ : state) {
        CFaceLoops loops;
        loops.loopSpace = LOOPS_IN_MODEL_SPACE;
        loops.trimKind = 8;
        auto outer = std::make_unique<CGroupArray>();
        for (int k = 0; k < 4; ++k)
            outer->Add(std::make_unique<CEdge>(c[k], c[(k + 1) % 4]));
        loops.SetOuterLoop(std::move(outer));
        CNurbsSurf face(patch);
        face.TriangulateTrimmedFace(loops);
        benchmark::DoNotOptimize(face.GetTrimLoopCount());
    }
}
BENCHMARK(BM_StepSplineFaceTrimOnly)->Unit(benchmark::kMicrosecond);

} // namespace
