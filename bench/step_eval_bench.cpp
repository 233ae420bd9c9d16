// Evaluating a large STEP file: a generated product of about one million instances (points,
// vertices, knotted B-spline curves, circles with their placements, edges on both and oriented
// edges, all items of one shape representation in a millimetre context), parsed once and held
// in memory. GenerateEntities, ComputeLevels and EvaluateAll are timed one by one on fresh
// copies of the records; each reports the peak of the allocations it made.

#include "AllocationCounter.h"
#include "StepFileText.h"

#include "exchange/step/STEPEvaluator.h"
#include "exchange/step/STEPParser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

using benchstep::Put;

// A lower bound, tested only between blocks. Each block adds 12 instances from #11 on, so 83,333
// blocks run and the last id is #1000006.
constexpr unsigned long long kInstances = 1000000;

// The items collect in a string of their own because #6, which lists them, can be closed only
// after the loop. STEP allows a reference to an instance defined further down, so #6 may come
// last.
std::string MakeProductFile()
{
    using u64 = unsigned long long;
    std::string out = benchstep::FileStart("eval.stp", "2026-12-14T10:00:00") + benchstep::kProductRecords;
    out += "#7=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n"
           "#8=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#7))"
           "REPRESENTATION_CONTEXT('',''));\n"
           "#9=DIRECTION('',(0.,0.,1.));\n#10=DIRECTION('',(1.,0.,0.));\n";
    std::string items;
    u64 n = 11;
    for (u64 block = 0; n < kInstances; ++block) {
        const double x = 0.01 * static_cast<double>(block % 100000);
        // The ids of a block are consecutive, so p to p + 3 name its points and v and v + 1 its
        // vertices. An id needed again later is taken from n before its record is written.
        const u64 p = n;
        // The heights are 0, 1, 1, 0, so block 0 gets the poles (0, 0), (1, 1), (2, 1) and (3, 0).
        for (int i = 0; i < 4; ++i)
            Put(out, "#%llu=CARTESIAN_POINT('',(%.4f,%.4f,0.));\n", n++, x + i, 0.5 * i * (3 - i));
        const u64 v = n;
        Put(out, "#%llu=VERTEX_POINT('',#%llu);\n", n++, p);
        Put(out, "#%llu=VERTEX_POINT('',#%llu);\n", n++, p + 3);
        const u64 curve = n++;
        // Four poles at degree 3 need eight knots, here 0 and 1 four times each. The curve
        // therefore starts at the first pole and ends at the last, where the two vertices lie.
        Put(out, "#%llu=B_SPLINE_CURVE_WITH_KNOTS('',3,(#%llu,#%llu,#%llu,#%llu),.UNSPECIFIED.,.F.,.F.,(4,4),"
                 "(0.,1.),.UNSPECIFIED.);\n",
            curve, p, p + 1, p + 2, p + 3);
        const u64 edge = n++;
        Put(out, "#%llu=EDGE_CURVE('',#%llu,#%llu,#%llu,.T.);\n", edge, v, v + 1, curve);
        const u64 oriented = n++;
        // The asterisks stand for the start and end vertex, which STEP derives from the referenced
        // edge.
        Put(out, "#%llu=ORIENTED_EDGE('',*,*,#%llu,.F.);\n", oriented, edge);
        const u64 placement = n++;
        Put(out, "#%llu=AXIS2_PLACEMENT_3D('',#%llu,#9,#10);\n", placement, p);
        const u64 circle = n++;
        Put(out, "#%llu=CIRCLE('',#%llu,%.3f);\n", circle, placement, 1.0 + 0.001 * static_cast<double>(block % 1000));
        const u64 round = n++;
        Put(out, "#%llu=EDGE_CURVE('',#%llu,#%llu,#%llu,.T.);\n", round, v, v, circle);
        // These two items lead to everything else in the block, so a walk from #6 reaches all of
        // its instances.
        Put(items, "%s#%llu,#%llu", items.empty() ? "" : ",", oriented, round);
    }
    out += "#6=SHAPE_REPRESENTATION('',(" + items + "),#8);\nENDSEC;\nEND-ISO-10303-21;\n";
    return out;
}

const SP21File& Parsed()
{
    // Built on the first call, which each benchmark makes outside its timed section. Callers that
    // change or release the records work on a copy.
    static const SP21File file = [] {
        return benchstep::ParseText(MakeProductFile(), "eval.stp");
    }();
    return file;
}

// `before` must be the live bytes read just before the peak was reset; the subtraction is
// unsigned. Counters are overwritten, so the last iteration's peak is the one reported.
void Report(benchmark::State& state, std::uint64_t before)
{
    state.counters["instances"] = static_cast<double>(Parsed().data.size());
    state.counters["peak_MB"] = static_cast<double>(bench_alloc::PeakBytes() - before) / (1 << 20);
}

void BM_StepGenerateEntities(benchmark::State& state)
{
    std::uint64_t before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SP21File file = Parsed();
        auto evaluator = std::make_unique<CSTEPEvaluator>();
        // Read after the copy and the evaluator exist, so neither counts towards the peak.
        before = bench_alloc::LiveBytes();
        bench_alloc::ResetPeak();
        state.ResumeTiming();
        evaluator->GenerateEntities(file);
        state.PauseTiming();
        Report(state, before);
        // Both are released while the clock is stopped, which keeps their destruction out of the
        // result.
        evaluator.reset();
        file = SP21File();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StepGenerateEntities)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StepComputeLevels(benchmark::State& state)
{
    SP21File file = Parsed();
    CSTEPEvaluator evaluator;
    evaluator.GenerateEntities(file);
    const std::uint32_t root = evaluator.IndexOf(3);
    std::int32_t deepest = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench_alloc::LiveBytes();
        bench_alloc::ResetPeak();
        SP21Levels levels = evaluator.ComputeLevels(root);
        // Both ends count: levels 0 to 4 would give 5.
        deepest = levels.highest - levels.lowest + 1;
        state.PauseTiming();
        Report(state, before);
        levels = SP21Levels();
        state.ResumeTiming();
    }
    state.counters["levels"] = deepest;
}
BENCHMARK(BM_StepComputeLevels)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StepEvaluateAll(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        SP21File file = Parsed();
        auto evaluator = std::make_unique<CSTEPEvaluator>();
        evaluator->GenerateEntities(file);
        // Dropped before the baseline is read. Freed later, the records would lower the live bytes
        // during the run and hide part of the peak.
        file = SP21File();
        const SP21Levels levels = evaluator->ComputeLevels(evaluator->IndexOf(3));
        const std::uint64_t before = bench_alloc::LiveBytes();
        bench_alloc::ResetPeak();
        state.ResumeTiming();
        evaluator->EvaluateAll(levels);
        state.PauseTiming();
        Report(state, before);
        evaluator.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StepEvaluateAll)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
