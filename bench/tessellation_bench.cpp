// Surface tessellation to a finished mesh, and topology and welding of STL-like meshes.
//   BM_GenTrirep/<sektol x 1000>/<hole>: GenTrirep of a doubly curved 10 x 10-patch bicubic
//     with TRIDESIGN_DEFAULT, untrimmed (0) or with a trimmed hole (1), then MarkEdges
//     (evaluation, normals, edge marks). items are active triangles (items_per_second is
//     triangles per second); bytes_per_triangle is what the mesh's arrays hold at rest
//     (capacities) per triangle; peak_per_triangle the most memory held at once while the mesh
//     was built and finished (normals included), per triangle; structured_allocs the
//     allocations made while the structured mesh was built (a fixed few: no array grows).
//   BM_ChordTolerance/<sektol x 1000>: GenTrirep with the start values of the settings of a bicubic
//     of 30 x 30 spans with random heights in [-2, 2] (control points a unit apart); triangles,
//     and deviation: the largest distance of an edge midpoint or centroid from the surface, as
//     a multiple of sektol (measured once, outside the timed loop).
//   BM_StepFaceChordTolerance/<sektol x 1000>: the same for the first 200 faces of the shared
//     STEP files (file names in order; skipped when the folder is absent): all 200 meshed per
//     iteration; dev_median, dev_p90, dev_max over the faces and over_1_1 the faces beyond
//     1.1 x sektol; untrimmed_max and untrimmed_over_1_1 the same for the faces' knot cells
//     meshed without their trim lines.
//   BM_WeldAndLink/<triangles>: an STL-like mesh (three own points and one normal per
//     triangle, a wavy grid) welded at 1e-6, duplicates removed and neighbours linked by
//     points; items are triangles. Compare the time per item across sizes (n log n).
//   BM_MergeNormals/<triangles>: MergeEqualNormals on the same meshes' one normal per
//     triangle; normals_kept the entries left. BM_MergeNormalsScaling: the same from 500,000 to
//     2 million normals, after a warm-up run, fitted to n log n over the normals (the _BigO and
//     _RMS rows; ns_per_normal should stay nearly flat).

#include "AllocationCounter.h"

#include "foundation/settings/Tridesign.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/MeshDeviation.h"
#include "testsupport/exchange/StepFaces.h"
#include "testsupport/geometry/WavyNurbs.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/SurfaceTessellation.h"
#include "WavyBicubic.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <numbers>
#include <vector>

namespace {

CBezSurf DoublyCurved()
{
    return WavyBicubic(10, {4.0, 10.0, 0.2, 0.15});
}

void BM_GenTrirep(benchmark::State& state)
{
    const double sektol = double(state.range(0)) / 1000.0;
    const bool hole = state.range(1) != 0;
    CBezSurf surface = DoublyCurved();
    if (hole) {
        CVertexArray loop;
        for (int k = 0; k <= 64; ++k) {
            const double a = -2.0 * std::numbers::pi * (k % 64) / 64.0;
            loop.Add(CVertex(5.0 + 2.5 * std::cos(a), 5.0 + 2.5 * std::sin(a), 0.0));
        }
        surface.AddInnerTrimLoop(&loop);
    }
    const CTridesign design(sektol, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT);
    // The memory figures from one build outside the timed loop.
    const std::uint64_t before = bench_alloc::LiveBytes();
    bench_alloc::ResetPeak();
    surface.GenTrirep(design);
    surface.GetTrirep()->MarkEdges();
    const CTrirep& finished = *surface.GetTrirep();
    const double elements = double(finished.GetElementCount());
    const double peak = double(bench_alloc::PeakBytes() - before) / elements;
    const double bytes = double(finished.GetHeldBytes()) / elements;
    const std::uint64_t allocs = bench_alloc::Count();
    benchmark::DoNotOptimize(MakeStructuredTrirep(design, surface));
    const double structuredAllocs = double(bench_alloc::Count() - allocs);

    std::int64_t triangles = 0;
    for (auto _ : state) {
        surface.DeleteTrirep();
        surface.GenTrirep(design);
        CTrirep& mesh = *surface.GetTrirep();
        mesh.MarkEdges();
        triangles += mesh.GetTriangleCount();
    }
    state.SetItemsProcessed(triangles);
    state.counters["triangles"] = double(triangles) / double(state.iterations());
    state.counters["bytes_per_triangle"] = bytes;
    state.counters["peak_per_triangle"] = peak;
    state.counters["structured_allocs"] = structuredAllocs;
}
BENCHMARK(BM_GenTrirep)->Args({100, 0})->Args({10, 0})->Args({100, 1})->Args({10, 1})->Unit(benchmark::kMillisecond);

using testsupport::RandomWavyBicubic;

// The start values of the tessellation settings with the chord tolerance asked for.
CTridesign DefaultDesign(double sektol)
{
    return CTridesign(sektol, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT);
}

void BM_ChordTolerance(benchmark::State& state)
{
    const double sektol = double(state.range(0)) / 1000.0;
    CNurbsSurf surface = RandomWavyBicubic();
    const CTridesign design = DefaultDesign(sektol);
    surface.GenTrirep(design);
    state.counters["deviation"] = MeasureMeshDeviation(surface, *surface.GetTrirep()).largest / sektol;
    std::int64_t triangles = 0;
    for (auto _ : state) {
        surface.DeleteTrirep();
        surface.GenTrirep(design);
        triangles += surface.GetTrirep()->GetTriangleCount();
    }
    state.counters["triangles"] = double(triangles) / double(state.iterations());
}
BENCHMARK(BM_ChordTolerance)->Arg(100)->Arg(10)->Unit(benchmark::kMillisecond);

namespace fs = std::filesystem;

fs::path CadStepFolder()
{
    if (const char* env = std::getenv("TOLMIR_CAD_DATA"))
        return fs::path(env) / "step";
    const fs::path source = TOLMIR_SOURCE_DIR;
    for (const fs::path& base : {source.parent_path(), source.parent_path().parent_path()}) {
        std::error_code ec;
        if (fs::is_directory(base / "shared" / "data" / "cad" / "step", ec))
            return base / "shared" / "data" / "cad" / "step";
    }
    return {};
}

// The surfaces of the first `count` faces the shared STEP files build, files in name order.
std::vector<std::shared_ptr<CGeo>> RealFaces(std::size_t count)
{
    std::vector<std::shared_ptr<CGeo>> faces;
    const fs::path folder = CadStepFolder();
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return faces;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".stp" || ext == ".step" || ext == ".STP" || ext == ".STEP"))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
        if (faces.size() >= count)
            break;
        for (std::shared_ptr<CGeo>& face : testsupport::StepFaceSurfaces(path, count - faces.size()))
            faces.push_back(std::move(face));
    }
    return faces;
}

void BM_StepFaceChordTolerance(benchmark::State& state)
{
    const double sektol = double(state.range(0)) / 1000.0;
    const std::vector<std::shared_ptr<CGeo>> faces = RealFaces(200);
    if (faces.empty()) {
        state.SkipWithError("no STEP files in the shared CAD data");
        return;
    }
    const CTridesign design = DefaultDesign(sektol);
    std::vector<double> ratios;
    double structuredMax = 0.0;
    std::int32_t structuredOver = 0;
    for (const auto& face : faces) {
        auto& surface = static_cast<CSurface&>(*face);
        surface.DeleteTrirep();
        surface.GenTrirep(design);
        ratios.push_back(MeasureMeshDeviation(surface, *surface.GetTrirep()).largest / sektol);
        const double untrimmed = MeasureMeshDeviation(surface, *MakeStructuredTrirep(design, surface)).largest / sektol;
        structuredMax = std::max(structuredMax, untrimmed);
        structuredOver += untrimmed > 1.1;
    }
    std::sort(ratios.begin(), ratios.end());
    // The knot cells meshed before any trimming: what the trim lines add shows against these.
    state.counters["untrimmed_max"] = structuredMax;
    state.counters["untrimmed_over_1_1"] = structuredOver;
    state.counters["faces"] = double(ratios.size());
    state.counters["dev_median"] = ratios[ratios.size() / 2];
    state.counters["dev_p90"] = ratios[ratios.size() * 9 / 10];
    state.counters["dev_max"] = ratios.back();
    state.counters["over_1_1"] = double(std::count_if(ratios.begin(), ratios.end(), [](double r) { return r > 1.1; }));
    std::int64_t triangles = 0;
    for (auto _ : state) {
        for (const auto& face : faces) {
            auto& surface = static_cast<CSurface&>(*face);
            surface.DeleteTrirep();
            surface.GenTrirep(design);
            triangles += surface.GetTrirep()->GetTriangleCount();
        }
    }
    state.counters["triangles"] = double(triangles) / double(state.iterations());
}
BENCHMARK(BM_StepFaceChordTolerance)->Arg(100)->Arg(10)->Unit(benchmark::kMillisecond);

// A wavy grid of quads, two triangles each, every triangle with its own three points.
std::unique_ptr<CTrirep> StlLike(std::int64_t triangles)
{
    const auto side = std::int32_t(std::sqrt(double(triangles) / 2.0));
    auto mesh = std::make_unique<CTrirep>(CTridesign(), std::int32_t(2 * side * side), std::int32_t(6 * side * side),
                                          std::int32_t(2 * side * side));
    const auto at = [](int i, int j) { return CVertex(i, j, std::sin(0.05 * i) * std::cos(0.03 * j)); };
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            mesh->AddTriangle(at(i, j), at(i + 1, j), at(i, j + 1), CVektor());
            mesh->AddTriangle(at(i + 1, j + 1), at(i, j + 1), at(i + 1, j), CVektor());
        }
    return mesh;
}

void BM_WeldAndLink(benchmark::State& state)
{
    std::int64_t items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto mesh = StlLike(state.range(0));
        state.ResumeTiming();
        mesh->WeldVertices(1e-6);
        mesh->RemoveDuplicateTriangles();
        mesh->LinkTriangleNeighbours();
        items += mesh->GetElementCount();
        benchmark::DoNotOptimize(mesh->CountOpenEdges());
    }
    state.SetItemsProcessed(items);
}
BENCHMARK(BM_WeldAndLink)->Arg(250000)->Arg(500000)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond);

void BM_MergeNormals(benchmark::State& state)
{
    std::int64_t items = 0;
    std::int64_t normals = 0;
    double kept = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto mesh = StlLike(state.range(0));
        normals = std::int64_t(mesh->GetNormals().size());
        state.ResumeTiming();
        mesh->MergeEqualNormals();
        items += mesh->GetElementCount();
        kept = double(mesh->GetNormals().size());
    }
    state.SetItemsProcessed(items);
    state.SetComplexityN(normals);
    state.counters["normals_kept"] = kept;
    state.counters["ns_per_normal"] =
        benchmark::Counter(double(normals) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MergeNormals)->Arg(10000)->Arg(40000)->Arg(160000)->Arg(250000)->Arg(500000)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond);

void BM_MergeNormalsScaling(benchmark::State& state)
{
    BM_MergeNormals(state);
}
BENCHMARK(BM_MergeNormalsScaling)
    ->Arg(500000)->Arg(1000000)->Arg(2000000)
    ->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(3.0)->Complexity(benchmark::oNLogN);

} // namespace
