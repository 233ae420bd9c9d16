// Topology and welding of an STL-like mesh: a wavy height field of n triangles, every
// triangle with its own three points as an STL file delivers them.
//   BM_StlWeld: WeldPoints (1e-6) over the 3 n points and the corners rewritten to their
//     representatives, then CompactPoints; items are triangles.
//   BM_StlWeldThreads/<triangles>/<threads>: the same weld on the platform's team set to one
//     thread and to N, side by side (ThreadRows.h: wall and processor time of both, speedup,
//     cpu_ratio); points is the count of points welded (three a triangle).
//   BM_StlTopology: on the welded mesh, LinkTriangleNeighbours, RemoveDuplicateTriangles,
//     MarkDegenerate, LabelComponents and ClassifyRegions; items are triangles;
//     table_bytes_per_triangle is the size of the point-triangle table while it lives.
//   BM_ZipOpenEdges: two such sheets, welded and linked each, side by side 0.1 apart with
//     different point counts along the gap; ZipOpenEdges on a copy; items are triangles.
//     BM_ZipOpenEdgesReserved: the same with room for the splits reserved in the copy before
//     the clock runs (the difference is the move of the triangle array, see below).
//     BM_ZipOpenEdgesDense: rows of 16 on the right, so each right edge meets fifteen points.
// All are fitted to n log n (the _BigO and _RMS rows); ns_per_triangle should stay nearly
// flat from 128 K to 2 M triangles.

#include "ThreadRows.h"

#include "geometry/core/PointSearch.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/mesh/TrirepTables.h"
#include "platform/ParallelFor.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// n rounded to 2 c^2 triangles of a c x c grid; corners in STL order (no shared points).
std::unique_ptr<CTrirep> StlLikeMesh(std::int64_t n)
{
    const int c = std::max(1, int(std::sqrt(double(n) / 2.0)));
    auto mesh = std::make_unique<CTrirep>(CTridesign(), 2 * c * c, 6 * c * c, 0);
    const auto z = [](int i, int j) { return 2.0 * std::sin(0.05 * i) * std::cos(0.037 * j); };
    const auto pt = [&](int i, int j) { return CVertex(0.5 * i, 0.5 * j, z(i, j)); };
    for (int j = 0; j < c; ++j)
        for (int i = 0; i < c; ++i) {
            const CVertex q[2][3] = {{pt(i, j), pt(i + 1, j), pt(i + 1, j + 1)}, {pt(i, j), pt(i + 1, j + 1), pt(i, j + 1)}};
            for (const auto& tri : q) {
                CTripel t;
                t.active = 1;
                for (int k = 0; k < 3; ++k)
                    t.point[k] = t.normal[k] = mesh->AddPoint(tri[k]);
                mesh->AddTriangle(t);
            }
        }
    return mesh;
}

void Weld(CTrirep& mesh)
{
    std::vector<std::int32_t> rep;
    WeldPoints(mesh.GetPoints(), rep, 1e-6);
    for (CTripel& t : mesh.Triangles())
        for (std::int32_t& p : t.point)
            p = rep[std::size_t(p)];
    mesh.CompactPoints();
}

void BM_StlWeld(benchmark::State& state)
{
    const auto source = StlLikeMesh(state.range(0));
    std::int64_t triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CTrirep mesh(*source);
        state.ResumeTiming();
        Weld(mesh);
        benchmark::DoNotOptimize(mesh.GetPoints().data());
        triangles += mesh.GetElementCount();
    }
    state.SetItemsProcessed(triangles);
    state.SetComplexityN(source->GetElementCount());
    state.counters["ns_per_triangle"] =
        benchmark::Counter(double(triangles), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StlWeld)->RangeMultiplier(2)->Range(1 << 17, 1 << 21)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

void BM_StlWeldThreads(benchmark::State& state)
{
    const auto source = StlLikeMesh(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    bench_threads::CSideBySide rows;
    std::vector<CVertex> one, many;
    const auto weldOn = [&](int team, std::vector<CVertex>& points) {
        CTrirep mesh(*source);
        platform::SetParallelThreadCount(team);
        const bench_threads::STimes t = bench_threads::Timed([&] { Weld(mesh); });
        platform::SetParallelThreadCount(0);
        points.assign(mesh.GetPoints().begin(), mesh.GetPoints().end());
        return t;
    };
    for (auto _ : state) {
        const bench_threads::STimes t1 = weldOn(1, one);
        const bench_threads::STimes tn = weldOn(threads, many);
        rows.Add(t1, tn);
        state.SetIterationTime(tn.wall);
    }
    // The welded points bit for bit.
    if (one.size() != many.size() || std::memcmp(one.data(), many.data(), one.size() * sizeof(CVertex)) != 0)
        state.SkipWithError("the thread counts gave different meshes");
    rows.Report(state);
    state.counters["points"] = double(source->GetPoints().size());
}
BENCHMARK(BM_StlWeldThreads)
    ->ArgsProduct({{1 << 17, 1 << 19, 700'000, 1 << 21}, {2}})
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_StlTopology(benchmark::State& state)
{
    auto mesh = StlLikeMesh(state.range(0));
    Weld(*mesh);
    std::int64_t triangles = 0;
    std::int32_t regions = 0;
    for (auto _ : state) {
        mesh->LinkTriangleNeighbours();
        mesh->RemoveDuplicateTriangles();
        mesh->MarkDegenerate();
        regions += mesh->LabelComponents();
        mesh->Note(ETrirepEvent::TrimmedByLoop); // classification is once per mesh
        const auto counts = mesh->ClassifyRegions();
        regions += counts.first + counts.second;
        triangles += mesh->GetElementCount();
    }
    benchmark::DoNotOptimize(regions);
    state.SetItemsProcessed(triangles);
    state.SetComplexityN(mesh->GetElementCount());
    state.counters["open_edges"] = mesh->CountOpenEdges();
    // The point-triangle table the links are found through: offsets and cells.
    const CPointTriangleTable table = BuildPointTriangleTable(mesh->GetTriangles());
    std::size_t cells = 0;
    for (std::int32_t p = 0; p < table.Rows(); ++p)
        cells += table.Row(p).size();
    state.counters["table_bytes_per_triangle"] =
        double((std::size_t(table.Rows()) + 1) * sizeof(std::size_t) + cells * sizeof(std::int32_t)) / mesh->GetElementCount();
    state.counters["ns_per_triangle"] =
        benchmark::Counter(double(triangles), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StlTopology)->RangeMultiplier(2)->Range(1 << 17, 1 << 21)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

// A sheet of c x r cells of width w and height h each, from x0, points shared.
void AddSheet(CTrirep& mesh, double x0, int c, int r, double w, double h)
{
    const std::int32_t base = std::int32_t(mesh.GetPoints().size());
    for (int j = 0; j <= r; ++j)
        for (int i = 0; i <= c; ++i)
            mesh.AddPoint(CVertex(x0 + i * w, j * h, 0.3 * std::sin(0.2 * j * h)));
    for (int j = 0; j < r; ++j)
        for (int i = 0; i < c; ++i) {
            const std::int32_t a = base + j * (c + 1) + i, b = a + 1, d = a + c + 1, e = d + 1;
            const std::int32_t q[2][3] = {{a, b, e}, {a, e, d}};
            for (const auto& tri : q) {
                CTripel t;
                t.active = 1;
                for (int k = 0; k < 3; ++k)
                    t.point[k] = tri[k];
                mesh.AddTriangle(t);
            }
        }
}

// reserved: the copy gets room for every split before the clock runs, so the pass never moves
// the triangle array into fresh memory. Without it the pass moves the array once; beyond 32 MB
// (about 150 K triangles) the C library maps every such block afresh and each of its pages
// faults on first touch, where smaller blocks are reused from the heap already touched.
void ZipOpenEdges(benchmark::State& state, bool reserved, double right = 1.5)
{
    // Rows of 1.0 on the left and of `right` on the right: with 1.5 every third left point
    // splits a right edge, with 16 each right edge meets fifteen left points.
    const int rows = std::max(3, int(std::sqrt(double(state.range(0)) / 4.0)));
    CTrirep source;
    AddSheet(source, 0.0, rows, rows, 1.0, 1.0);
    AddSheet(source, rows + 0.1, rows, std::max(1, int(rows / right)), 1.0, right);
    source.LinkTriangleNeighbours();
    std::int64_t triangles = 0;
    std::int32_t open = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CTrirep mesh(source);
        if (reserved)
            mesh.ReserveMoreTriangles(2 * source.CountOpenEdges() + 2, true);
        state.ResumeTiming();
        mesh.ZipOpenEdges();
        open = mesh.CountOpenEdges();
        triangles += source.GetElementCount();
    }
    state.SetItemsProcessed(triangles);
    state.SetComplexityN(source.GetElementCount());
    state.counters["open_edges_before"] = source.CountOpenEdges();
    state.counters["open_edges_after"] = open;
    state.counters["array_mb"] = double(source.GetElementCount()) * double(sizeof(CTripel)) / (1 << 20);
    state.counters["ns_per_triangle"] =
        benchmark::Counter(double(triangles), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ZipOpenEdges(benchmark::State& state)
{
    ZipOpenEdges(state, false);
}
BENCHMARK(BM_ZipOpenEdges)->RangeMultiplier(4)->Range(1 << 15, 1 << 21)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

void BM_ZipOpenEdgesReserved(benchmark::State& state)
{
    ZipOpenEdges(state, true);
}
BENCHMARK(BM_ZipOpenEdgesReserved)->RangeMultiplier(4)->Range(1 << 15, 1 << 21)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

// Many points of one side on each edge of the other, as where a finely meshed face meets a
// coarse one.
void BM_ZipOpenEdgesDense(benchmark::State& state)
{
    ZipOpenEdges(state, false, 16.0);
}
BENCHMARK(BM_ZipOpenEdgesDense)->RangeMultiplier(4)->Range(1 << 15, 1 << 21)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

} // namespace
