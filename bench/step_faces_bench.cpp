// Evaluating STEP faces: a generated product of 5,000 bicubic B-spline faces, each bounded by
// a four-edge loop of lines inside its patch, one closed shell and solid. The whole evaluation
// is timed per face with its allocation peak; the trimming of one face through the
// triangulation is timed alone, for its share of the time per face.

#include "AllocationCounter.h"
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

using benchstep::Put;

constexpr int kFaces = 5000;

double Height(int i, int j)
{
    return 0.5 * ((i * 7 + j * 3) % 5);
}

std::string MakeFacesFile()
{
    using u64 = unsigned long long;
    std::string out = benchstep::FileStart("faces.stp", "2026-12-14T15:00:00") + benchstep::kProductRecords;
    out += "#8=(GEOMETRIC_REPRESENTATION_CONTEXT(3)REPRESENTATION_CONTEXT('',''));\n";
    std::string faces;
    u64 n = 20;
    for (int f = 0; f < kFaces; ++f) {
        const double x0 = 12.0 * (f % 100);
        const double y0 = 12.0 * (f / 100);
        const u64 net = n;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                Put(out, "#%llu=CARTESIAN_POINT('',(%.3f,%.3f,%.3f));\n", n++, x0 + 10.0 * i / 3, y0 + 10.0 * j / 3,
                    Height(i, j));
        const u64 surface = n++;
        std::string rows;
        for (int i = 0; i < 4; ++i) {
            rows += i ? ",(" : "(";
            for (int j = 0; j < 4; ++j)
                Put(rows, "%s#%llu", j ? "," : "", net + static_cast<u64>(4 * i + j));
            rows += ")";
        }
        Put(out, "#%llu=B_SPLINE_SURFACE_WITH_KNOTS('',3,3,(%s),.UNSPECIFIED.,.F.,.F.,.F.,(4,4),(4,4),(0.,1.),(0.,1.),"
                 ".UNSPECIFIED.);\n",
            surface, rows.c_str());
        // The loop: the corners of the inner square, lifted onto the patch along straight lines.
        const double c[4][2] = {{2, 2}, {8, 2}, {8, 8}, {2, 8}};
        const u64 corners = n;
        for (int k = 0; k < 4; ++k)
            Put(out, "#%llu=CARTESIAN_POINT('',(%.3f,%.3f,1.));\n", n++, x0 + c[k][0], y0 + c[k][1]);
        const u64 vertices = n;
        for (int k = 0; k < 4; ++k)
            Put(out, "#%llu=VERTEX_POINT('',#%llu);\n", n++, corners + static_cast<u64>(k));
        std::string edges;
        for (int k = 0; k < 4; ++k) {
            const int l = (k + 1) % 4;
            const u64 dir = n++;
            Put(out, "#%llu=DIRECTION('',(%.1f,%.1f,0.));\n", dir, c[l][0] - c[k][0], c[l][1] - c[k][1]);
            const u64 vec = n++;
            Put(out, "#%llu=VECTOR('',#%llu,1.);\n", vec, dir);
            const u64 line = n++;
            Put(out, "#%llu=LINE('',#%llu,#%llu);\n", line, corners + static_cast<u64>(k), vec);
            const u64 edge = n++;
            Put(out, "#%llu=EDGE_CURVE('',#%llu,#%llu,#%llu,.T.);\n", edge, vertices + static_cast<u64>(k),
                vertices + static_cast<u64>(l), line);
            const u64 oriented = n++;
            Put(out, "#%llu=ORIENTED_EDGE('',*,*,#%llu,.T.);\n", oriented, edge);
            Put(edges, "%s#%llu", k ? "," : "", oriented);
        }
        const u64 loop = n++;
        Put(out, "#%llu=EDGE_LOOP('',(%s));\n", loop, edges.c_str());
        const u64 bound = n++;
        Put(out, "#%llu=FACE_OUTER_BOUND('',#%llu,.T.);\n", bound, loop);
        const u64 face = n++;
        Put(out, "#%llu=ADVANCED_FACE('',(#%llu),#%llu,.T.);\n", face, bound, surface);
        Put(faces, "%s#%llu", faces.empty() ? "" : ",", face);
    }
    out += "#10=CLOSED_SHELL('',(" + faces + "));\n";
    out += "#11=MANIFOLD_SOLID_BREP('solid',#10);\n"
           "#6=ADVANCED_BREP_SHAPE_REPRESENTATION('',(#11),#8);\nENDSEC;\nEND-ISO-10303-21;\n";
    return out;
}

const SP21File& Parsed()
{
    static const SP21File file = [] {
        return benchstep::ParseText(MakeFacesFile(), "faces.stp");
    }();
    return file;
}

void BM_StepSplineFaces(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        SP21File file = Parsed();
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
    state.counters["per_face"] = benchmark::Counter(static_cast<double>(kFaces) * static_cast<double>(state.iterations()),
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
