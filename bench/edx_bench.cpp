// Writing and reading EDX text of 2,000 and 16,000 trimmed bicubic surfaces (one patch, an
// outer loop and a hole each) with a cubic curve beside each, all in memory: the same geometry
// both ways. Time per MB should not grow with the file (compare CPU time: the machine may be
// shared).

#include "bench/WavyBicubic.h"
#include "exchange/CadJob.h"
#include "exchange/edx/EdxFile.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/curves/Cseg.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

CVertexArray Rect(double u0, double v0, double u1, double v1)
{
    CVertexArray loop;
    for (const CVertex& p : {CVertex(u0, v0, 0), CVertex(u1, v0, 0), CVertex(u1, v1, 0), CVertex(u0, v1, 0),
                             CVertex(u0, v0, 0)})
        loop.Add(p);
    return loop;
}

std::unique_ptr<CGroupArray> Model(int n)
{
    auto root = std::make_unique<CGroupArray>(CString("model"));
    CVertexMatrix loops;
    loops.Rows().push_back(Rect(0, 0, 1, 1));
    loops.Rows().push_back(Rect(0.3, 0.3, 0.6, 0.7));
    for (int i = 0; i < n; ++i) {
        SWavy w;
        w.x0 = 4.0 * (i % 100);
        w.step = 1.0 + 0.001 * i;
        auto surface = std::make_unique<CBezSurf>(WavyBicubic(1, w));
        surface->SetName(CString::Format("Face %d", i));
        surface->SetTrimLoops(&loops);
        root->Add(std::move(surface));
        CVertexArray points;
        for (int k = 0; k < 4; ++k)
            points.Add(CVertex(w.x0 + k * 1.37, 0.11 * i, 0.5 * k * k));
        root->Add(std::make_unique<CCseg>(points, COrder({3})));
    }
    return root;
}

std::string Write(const CGroupArray& model)
{
    CCadJob job(CString("bench.edx"));
    std::string text;
    WriteEdxText(job, model, SWriterNumbers{}, text);
    return text;
}

// The text buffer is reused from run to run, as the file writer reuses its block buffer: the
// time is the writer's, not the first touch of fresh pages.
void BM_EdxWrite(benchmark::State& state)
{
    const std::unique_ptr<CGroupArray> model = Model(static_cast<int>(state.range(0)));
    std::string text = Write(*model);
    for (auto _ : state) {
        CCadJob job(CString("bench.edx"));
        WriteEdxText(job, *model, SWriterNumbers{}, text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EdxWrite)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_EdxRead(benchmark::State& state)
{
    const std::string bytes = Write(*Model(static_cast<int>(state.range(0))));
    {
        CCadJob job(CString("bench.edx"));
        benchmark::DoNotOptimize(ReadEdxBytes(job, bytes));
    }
    for (auto _ : state) {
        CCadJob job(CString("bench.edx"));
        std::unique_ptr<CGroupArray> group = ReadEdxBytes(job, bytes);
        benchmark::DoNotOptimize(group);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_EdxRead)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);

} // namespace
