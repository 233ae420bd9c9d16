// Reading generated STL files: binary files of 1M and 8M facets (a grid of small triangles, as a
// scanned part gives) and a text file. Each stage apart and the whole:
// - BM_StlParse*: bytes in memory into flat facet arrays (the arrays' room kept from one run to
//   the next, as a caller parsing again would keep it);
// - BM_StlBuildMesh: parsed facets into the finished mesh (chunks welded, cleaned and appended,
//   the whole welded, linked and edge-marked);
// - BM_StlImport*: the whole import of a file from the page cache (read, detection, both
//   stages), with the peak of the allocations beside the file size and beside the mesh it left.
// - BM_StlWrite*: the mesh of a 1M-facet file written binary and as text (a file of 50 MB
//   and one of about 250 MB).
// Bytes per second and time per facet, of the wall clock where the work spreads over the
// platform's threads (building and importing); BM_StlStop measures how long a read takes to end once its
// job is asked to stop.

#include "AllocationCounter.h"

#include "exchange/CadJob.h"
#include "exchange/stl/STLFile.h"
#include "exchange/stl/STLParse.h"
#include "exchange/text/NumberFormat.h"
#include "geometry/mesh/Trirep.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

void PutFloats(std::string& out, std::initializer_list<float> values)
{
    for (float v : values) {
        char b[4];
        std::memcpy(b, &v, 4);
        out.append(b, 4);
    }
}

// n facets on a 1000-column grid in the xy plane, two per cell, 0.5 mm cells.
std::string BinaryStl(std::uint32_t n)
{
    std::string out(80, ' ');
    out.reserve(84 + 50 * std::size_t(n));
    char count[4];
    std::memcpy(count, &n, 4);
    out.append(count, 4);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t cell = i / 2;
        const float x = 0.5f * static_cast<float>(cell % 1000), y = 0.5f * static_cast<float>(cell / 1000);
        if (i % 2 == 0)
            PutFloats(out, {0, 0, 1, x, y, 0, x + 0.5f, y, 0, x, y + 0.5f, 0});
        else
            PutFloats(out, {0, 0, 1, x + 0.5f, y, 0, x + 0.5f, y + 0.5f, 0, x, y + 0.5f, 0});
        out.append(2, '\0');
    }
    return out;
}

std::string TextStl(std::uint32_t n)
{
    std::string out = "solid grid\n";
    char line[256];
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t cell = i / 2;
        const double x = 0.5 * (cell % 1000), y = 0.5 * (cell / 1000);
        const double ax = i % 2 ? x + 0.5 : x;
        std::snprintf(line, sizeof line,
                      "facet normal 0 0 1\n outer loop\n  vertex %e %e 0\n  vertex %e %e 0\n  vertex %e %e 0\n endloop\nendfacet\n",
                      ax, y, x + 0.5, i % 2 ? y + 0.5 : y, x, y + 0.5);
        out += line;
    }
    return out + "endsolid grid\n";
}

std::string FileOf(const std::string& name, const std::string& bytes)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tolmir-bench-" + std::to_string(::getpid()) + "-" + name)).string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

void PerFacet(benchmark::State& state, std::int64_t facets)
{
    state.counters["ns_per_facet"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(facets),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StlParseBinary(benchmark::State& state)
{
    const std::string bytes = BinaryStl(static_cast<std::uint32_t>(state.range(0)));
    SStlFacets<float> facets;
    {
        // The arrays' first touch is the import's cost (BM_StlImportBinary), not the parse's.
        CCadJob job(CString("bench.stl"));
        ParseStlBinary(job, bytes, facets);
    }
    for (auto _ : state) {
        CCadJob job(CString("bench.stl"));
        ParseStlBinary(job, bytes, facets);
        benchmark::DoNotOptimize(facets.facets.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    PerFacet(state, state.range(0));
}
BENCHMARK(BM_StlParseBinary)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

void BM_StlParseText(benchmark::State& state)
{
    const std::string bytes = TextStl(static_cast<std::uint32_t>(state.range(0)));
    SStlFacets<double> facets;
    {
        CCadJob job(CString("bench.stl"));
        ParseStlText(job, bytes, facets);
    }
    for (auto _ : state) {
        CCadJob job(CString("bench.stl"));
        ParseStlText(job, bytes, facets);
        benchmark::DoNotOptimize(facets.facets.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    PerFacet(state, state.range(0));
}
BENCHMARK(BM_StlParseText)->Arg(1 << 18)->Unit(benchmark::kMillisecond);

void BM_StlBuildMesh(benchmark::State& state)
{
    SStlFacets<float> facets;
    {
        CCadJob job(CString("bench.stl"));
        ParseStlBinary(job, BinaryStl(static_cast<std::uint32_t>(state.range(0))), facets);
    }
    std::int32_t triangles = 0;
    for (auto _ : state) {
        CCadJob job(CString("bench.stl"));
        std::unique_ptr<CTrirep> mesh = BuildStlMesh(job, facets);
        triangles = mesh ? mesh->GetTriangleCount() : 0;
        benchmark::DoNotOptimize(mesh);
    }
    state.counters["triangles"] = triangles;
    PerFacet(state, state.range(0));
}
BENCHMARK(BM_StlBuildMesh)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void Import(benchmark::State& state, const std::string& bytes, const char* name)
{
    const std::string path = FileOf(name, bytes);
    std::int32_t triangles = 0;
    for (auto _ : state) {
        bench_alloc::ResetPeak();
        const std::uint64_t before = bench_alloc::LiveBytes();
        CCadJob job{CString(path)};
        std::unique_ptr<CTrirep> mesh = ReadStlFile(job);
        triangles = mesh ? mesh->GetTriangleCount() : 0;
        const double peak = static_cast<double>(bench_alloc::PeakBytes() - before);
        state.counters["peak_over_file"] = peak / static_cast<double>(bytes.size());
        // The finished mesh is what stays: the peak beside it says what the read costs on top.
        state.counters["mesh_mb"] = static_cast<double>(bench_alloc::LiveBytes() - before) / 1e6;
        state.counters["peak_over_mesh"] = peak / static_cast<double>(std::max<std::uint64_t>(bench_alloc::LiveBytes() - before, 1));
        benchmark::DoNotOptimize(mesh);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["triangles"] = triangles;
    PerFacet(state, state.range(0));
}

void BM_StlImportBinary(benchmark::State& state)
{
    Import(state, BinaryStl(static_cast<std::uint32_t>(state.range(0))), "bin.stl");
}
BENCHMARK(BM_StlImportBinary)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_StlImportText(benchmark::State& state)
{
    Import(state, TextStl(static_cast<std::uint32_t>(state.range(0))), "text.stl");
}
BENCHMARK(BM_StlImportText)->Arg(1 << 18)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Writing the mesh of a binary file of n facets back out, binary and text: bytes written per
// second and the peak of the allocations beside the mesh's size in a binary file (50 n bytes).
void Write(benchmark::State& state, bool ascii)
{
    const auto n = static_cast<std::uint32_t>(state.range(0));
    const std::string source = FileOf("source.stl", BinaryStl(n));
    std::unique_ptr<CTrirep> mesh;
    {
        CCadJob job{CString(source)};
        mesh = ReadStlFile(job);
    }
    std::filesystem::remove(source);
    if (!mesh) {
        state.SkipWithError("the mesh was not read");
        return;
    }
    const std::string target = (std::filesystem::temp_directory_path() /
                                ("tolmir-bench-" + std::to_string(::getpid()) + (ascii ? "-out-text.stl" : "-out-bin.stl")))
                                   .string();
    const SWriterNumbers numbers;
    std::uintmax_t written = 0;
    for (auto _ : state) {
        bench_alloc::ResetPeak();
        const std::uint64_t before = bench_alloc::LiveBytes();
        CCadJob job{CString(target)};
        WriteStlFile(job, *mesh, ascii, numbers);
        written = std::filesystem::file_size(target);
        state.counters["peak_over_mesh"] =
            static_cast<double>(bench_alloc::PeakBytes() - before) / (50.0 * static_cast<double>(n));
    }
    std::filesystem::remove(target);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
    PerFacet(state, state.range(0));
}

void BM_StlWriteBinary(benchmark::State& state)
{
    Write(state, false);
}
BENCHMARK(BM_StlWriteBinary)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StlWriteText(benchmark::State& state)
{
    Write(state, true);
}
BENCHMARK(BM_StlWriteText)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);

// From the stop request to the end of the read, on a binary file of 8M facets.
void BM_StlStop(benchmark::State& state)
{
    const std::string path = FileOf("stop.stl", BinaryStl(8 << 20));
    double worst = 0.0;
    for (auto _ : state) {
        std::stop_source stop;
        std::chrono::steady_clock::time_point asked;
        std::thread asker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            asked = std::chrono::steady_clock::now();
            stop.request_stop();
        });
        CCadJob job{CString(path), stop.get_token()};
        std::unique_ptr<CTrirep> mesh = ReadStlFile(job);
        const auto ended = std::chrono::steady_clock::now();
        asker.join();
        if (!mesh)
            worst = std::max(worst, std::chrono::duration<double, std::milli>(ended - asked).count());
    }
    std::filesystem::remove(path);
    state.counters["stop_ms"] = worst;
}
BENCHMARK(BM_StlStop)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
