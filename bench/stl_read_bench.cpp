// Reading generated STL files: binary files of 1M and 8M facets (a grid of small triangles, as a
// scanned part gives) and a text file. Each stage apart and the whole:
// - BM_StlParse*: bytes in memory into flat facet arrays (the arrays' room kept from one run to
//   the next, as a caller parsing again would keep it);
// - BM_StlBuildMesh: parsed facets into the finished mesh (chunks welded, cleaned and appended,
//   the whole welded, linked and edge-marked);
// - BM_StlImport*/<facets>/<threads>: the whole import of a file from the page cache (read,
//   detection, both stages) on a team of that many threads (0: the setting), with the peak of
//   the allocations beside the file size and beside the mesh it left, and the peak of the
//   resident memory beside the mesh (rss_over_mesh). The time is the wall clock, the CPU time
//   that of the whole process.
// - BM_StlImportThreads/<facets>/<threads>: the binary import on N threads beside the same on
//   one (ThreadRows.h: wall and processor time of both, speedup, cpu_ratio): a thread that only
//   adds processor time shows as cpu_ratio above 1 at a speedup near 1.
// - BM_StlPlainRead: the yardstick (StlPlain.h): the same file mapped, its corners sorted and
//   the equal ones welded, with no mesh of the program's own kind built.
// - BM_StlWrite*: the mesh of a 1M-facet file written binary and as text (a file of 50 MB
//   and one of about 250 MB); BM_StlPlainWrite/<durable> the yardstick's binary writer, with
//   (1) and without (0) the sync and rename the program's writer does. Each iteration replaces
//   the file the one before wrote, as an export over an older one does (the file system frees
//   the old file's blocks in the rename).
// - BM_StlWriteThreads/<facets>/<threads>: the binary write with the platform's team set to
//   one thread and to N, side by side (ThreadRows.h): the writer starts no thread, so the row
//   shows speedup and cpu_ratio near 1; a thread added to it must show a speedup here.
// - BM_StlExportPart/<faces>: the STL export of a part of many finely meshed faces, as the
//   export command runs it: the faces' meshes merged into one, checked against the faces and
//   written binary. That many copies of the doubly curved 10 x 10-patch bicubic, meshed at
//   chord 0.01 before the timed run (the faces' meshes are the part's, not the export's).
//   mesh_mb is the merged mesh's size (its arrays at their length); peak_over_mesh the most the
//   export allocated at once beside it, rss_over_mesh the rise of the resident peak beside it.
// Bytes per second and time per facet, of the wall clock where the work spreads over the
// platform's threads (building and importing); BM_StlStop measures how long a read takes to end once its
// job is asked to stop.

#include "AllocationCounter.h"
#include "ResidentMemory.h"
#include "StlPlain.h"
#include "ThreadRows.h"
#include "WavyBicubic.h"

#include "exchange/CadExport.h"
#include "exchange/CadImport.h"
#include "exchange/CadMessage.h"
#include "foundation/StringHelpers.h"
#include "foundation/settings/CadExportSettings.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/GroupTessellation.h"

#include "exchange/CadJob.h"
#include "exchange/stl/STLFile.h"
#include "exchange/stl/STLParse.h"
#include "exchange/text/NumberFormat.h"
#include "geometry/mesh/Trirep.h"
#include "platform/LargeArrays.h"
#include "platform/MemoryPolicy.h"
#include "platform/ParallelFor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <sys/resource.h>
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

// One import of the file at path on `threads` threads (0: the setting); its triangles.
std::int32_t ImportOnce(const std::string& path, int threads)
{
    platform::SetParallelThreadCount(threads);
    CCadJob job{CString(path)};
    std::unique_ptr<CTrirep> mesh = ReadStlFile(job);
    platform::SetParallelThreadCount(0);
    return mesh ? mesh->GetTriangleCount() : 0;
}

void Import(benchmark::State& state, const std::string& bytes, const char* name)
{
    const std::string path = FileOf(name, bytes);
    const int threads = static_cast<int>(state.range(1));
    std::int32_t triangles = 0;
    double cpu = 0.0, wall = 0.0;
    for (auto _ : state) {
        bench_alloc::ResetPeak();
        bench_rss::ResetPeak();
        const double rssBefore = bench_rss::StatusBytes("VmRSS");
        const std::uint64_t before = bench_alloc::LiveBytes();
        const double cpuBefore = bench_threads::ProcessSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        platform::SetParallelThreadCount(threads);
        CCadJob job{CString(path)};
        std::unique_ptr<CTrirep> mesh = ReadStlFile(job);
        cpu += bench_threads::ProcessSeconds() - cpuBefore;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        platform::SetParallelThreadCount(0);
        triangles = mesh ? mesh->GetTriangleCount() : 0;
        const double peak = static_cast<double>(bench_alloc::PeakBytes() - before);
        const double meshBytes = static_cast<double>(std::max<std::uint64_t>(bench_alloc::LiveBytes() - before, 1));
        state.counters["peak_over_file"] = peak / static_cast<double>(bytes.size());
        // The finished mesh is what stays: the peak beside it says what the read costs on top.
        state.counters["mesh_mb"] = meshBytes / 1e6;
        state.counters["peak_over_mesh"] = peak / meshBytes;
        state.counters["rss_over_mesh"] = (bench_rss::StatusBytes("VmHWM") - rssBefore) / meshBytes;
        state.PauseTiming();
        mesh.reset();
        state.ResumeTiming();
    }
    state.counters["cpu_over_wall"] = cpu / std::max(wall, 1e-9);
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["triangles"] = triangles;
    PerFacet(state, state.range(0));
}

void BM_StlImportBinary(benchmark::State& state)
{
    Import(state, BinaryStl(static_cast<std::uint32_t>(state.range(0))), "bin.stl");
}
BENCHMARK(BM_StlImportBinary)
    ->Args({1 << 20, 1})
    ->Args({8 << 20, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Args: facets, threads. Each iteration imports the binary file on one thread and on N
// (ThreadRows.h); the row's time is the N-thread import's wall clock.
void BM_StlImportThreads(benchmark::State& state)
{
    const std::string path = FileOf("threads.stl", BinaryStl(static_cast<std::uint32_t>(state.range(0))));
    const int threads = static_cast<int>(state.range(1));
    bench_threads::CSideBySide rows;
    std::int32_t one = 0, many = 0;
    for (auto _ : state) {
        const bench_threads::STimes t1 = bench_threads::Timed([&] { one = ImportOnce(path, 1); });
        const bench_threads::STimes tn = bench_threads::Timed([&] { many = ImportOnce(path, threads); });
        rows.Add(t1, tn);
        state.SetIterationTime(tn.wall);
    }
    std::filesystem::remove(path);
    if (one != many)
        state.SkipWithError("the thread counts gave different meshes");
    rows.Report(state);
    state.counters["triangles"] = many;
}
BENCHMARK(BM_StlImportThreads)
    ->ArgsProduct({{1 << 17, 1 << 18, 1 << 19, 1 << 20}, {2, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();

void BM_StlImportText(benchmark::State& state)
{
    Import(state, TextStl(static_cast<std::uint32_t>(state.range(0))), "text.stl");
}
BENCHMARK(BM_StlImportText)->Args({1 << 18, 0})->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime();

void BM_StlPlainRead(benchmark::State& state)
{
    const std::string bytes = BinaryStl(static_cast<std::uint32_t>(state.range(0)));
    const std::string path = FileOf("plain.stl", bytes);
    std::size_t points = 0;
    for (auto _ : state) {
        stlplain::SMesh mesh;
        if (!stlplain::Read(path, mesh))
            state.SkipWithError("the plain reader failed");
        points = mesh.points.size();
        benchmark::DoNotOptimize(mesh);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["points"] = static_cast<double>(points);
    PerFacet(state, state.range(0));
}
BENCHMARK(BM_StlPlainRead)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

// The mesh of a binary file of n facets, read as users read it, for the write rows; null with
// the row skipped when it does not read.
std::unique_ptr<CTrirep> MeshToWrite(benchmark::State& state, const char* name, std::uint32_t n)
{
    const std::string source = FileOf(name, BinaryStl(n));
    std::unique_ptr<CTrirep> mesh;
    {
        CCadJob job{CString(source)};
        mesh = ReadStlFile(job);
    }
    std::filesystem::remove(source);
    if (!mesh)
        state.SkipWithError("the mesh was not read");
    return mesh;
}

// Writing the mesh of a binary file of n facets back out, binary and text: bytes written per
// second and the peak of the allocations beside the mesh's size in a binary file (50 n bytes).
void Write(benchmark::State& state, bool ascii)
{
    const auto n = static_cast<std::uint32_t>(state.range(0));
    const std::unique_ptr<CTrirep> mesh = MeshToWrite(state, "source.stl", n);
    if (!mesh)
        return;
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
BENCHMARK(BM_StlWriteBinary)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

// Args: facets, threads.
void BM_StlWriteThreads(benchmark::State& state)
{
    const auto n = static_cast<std::uint32_t>(state.range(0));
    const std::unique_ptr<CTrirep> mesh = MeshToWrite(state, "threads-source.stl", n);
    if (!mesh)
        return;
    const std::string target =
        (std::filesystem::temp_directory_path() / ("tolmir-bench-" + std::to_string(::getpid()) + "-threads-out.stl")).string();
    const int threads = static_cast<int>(state.range(1));
    const auto write = [&](int team) {
        platform::SetParallelThreadCount(team);
        CCadJob job{CString(target)};
        WriteStlFile(job, *mesh, false, SWriterNumbers {});
        platform::SetParallelThreadCount(0);
        return std::filesystem::file_size(target);
    };
    bench_threads::CSideBySide rows;
    std::uintmax_t one = 0, many = 0;
    for (auto _ : state) {
        const bench_threads::STimes t1 = bench_threads::Timed([&] { one = write(1); });
        const bench_threads::STimes tn = bench_threads::Timed([&] { many = write(threads); });
        rows.Add(t1, tn);
        state.SetIterationTime(tn.wall);
    }
    std::filesystem::remove(target);
    if (one != many || one != 84 + 50 * std::uintmax_t(n))
        state.SkipWithError("the thread counts wrote different files");
    rows.Report(state);
}
BENCHMARK(BM_StlWriteThreads)->Args({1 << 20, 2})->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_StlPlainWrite(benchmark::State& state)
{
    const auto n = static_cast<std::uint32_t>(state.range(0));
    const std::string source = FileOf("plain-source.stl", BinaryStl(n));
    stlplain::SMesh mesh;
    const bool read = stlplain::Read(source, mesh);
    std::filesystem::remove(source);
    if (!read) {
        state.SkipWithError("the plain reader failed");
        return;
    }
    const std::string target = (std::filesystem::temp_directory_path() /
                                ("tolmir-bench-" + std::to_string(::getpid()) + "-plain-out.stl"))
                                   .string();
    for (auto _ : state)
        if (!stlplain::Write(target, mesh, state.range(1) != 0))
            state.SkipWithError("the plain writer failed");
    const std::uintmax_t written = std::filesystem::file_size(target);
    std::filesystem::remove(target);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
    PerFacet(state, state.range(0));
}
BENCHMARK(BM_StlPlainWrite)->Args({1 << 20, 0})->Args({1 << 20, 1})->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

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

void BM_StlExportPart(benchmark::State& state)
{
    S3DExportSettingsTolmir settings;
    settings.stl_sektol = 0.01;
    const CTridesign design = StlExportDesign(settings);
    CGroupArray part(CString("part"));
    for (std::int64_t i = 0; i < state.range(0); ++i)
        part.Add(std::make_unique<CBezSurf>(WavyBicubic(10, {4.0, 10.0, 0.2, 0.15, 130.0 * static_cast<double>(i)})));
    double meshBytes = 1.0;
    {
        // Meshes the faces as the export asks and measures the merged mesh once.
        const std::unique_ptr<CTrirep> merged = MergeTrireps(part, design);
        if (!merged) {
            state.SkipWithError("nothing merged");
            return;
        }
        meshBytes = static_cast<double>(merged->GetTriangles().size() * sizeof(CTripel) +
                                        merged->GetPoints().size() * sizeof(CVertex) +
                                        merged->GetNormals().size() * sizeof(CVektor));
        state.counters["triangles"] = merged->GetTriangleCount();
    }
    const std::string target =
        (std::filesystem::temp_directory_path() / ("tolmir-bench-" + std::to_string(::getpid()) + "-part.stl")).string();
    for (auto _ : state) {
        bench_alloc::ResetPeak();
        bench_rss::ResetPeak();
        const double rssBefore = bench_rss::StatusBytes("VmRSS");
        const std::uint64_t before = bench_alloc::LiveBytes();
        CCadMessageLog log;
        ExportCadFile(&part, CString(target), FILETYPE_STL, settings, log);
        state.counters["peak_over_mesh"] = static_cast<double>(bench_alloc::PeakBytes() - before) / meshBytes;
        state.counters["rss_over_mesh"] = (bench_rss::StatusBytes("VmHWM") - rssBefore) / meshBytes;
    }
    state.counters["mesh_mb"] = meshBytes / 1e6;
    std::filesystem::remove(target);
}
BENCHMARK(BM_StlExportPart)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(2)->MeasureProcessCPUTime()->UseRealTime();

// Args: facets. The part an imported binary file of that many facets gave, exported to binary STL
// as the export command runs it (ExportCadFile: merged, welded, linked, zipped, checked and
// written), from a heap that gave its free memory back; beside it, in the same iteration, the
// mesh written alone (WriteStlFile).
// over_write is the export's time over that write's; peak_over_mesh the most the export held
// at once beside the mesh, of operator new and the large-array pool together.
void BM_StlExportImportedPart(benchmark::State& state)
{
    const auto n = static_cast<std::uint32_t>(state.range(0));
    std::unique_ptr<CTrirep> mesh = MeshToWrite(state, "imported-source.stl", n);
    if (!mesh)
        return;
    const double meshBytes = static_cast<double>(mesh->GetHeldBytes());
    const CTrirep& shown = *mesh;
    CGroupArray part(CString("part"));
    part.Add(std::move(mesh));
    const std::string target =
        (std::filesystem::temp_directory_path() / ("tolmir-bench-" + std::to_string(::getpid()) + "-imported.stl")).string();
    S3DExportSettingsTolmir settings;
    settings.stl_export_ascii = 0;
    double exportMs = 0.0, writeMs = 0.0, peak = 0.0;
    for (auto _ : state) {
        platform::ReleaseFreeMemory(); // an export meets a cold heap: it is no pass repeated
        bench_alloc::ResetPeak();
        platform::ResetLargeArrayPeak();
        const std::uint64_t before = bench_alloc::LiveBytes();
        const std::size_t arraysBefore = platform::LargeArrayUse().live;
        auto t = std::chrono::steady_clock::now();
        CCadMessageLog log;
        ExportCadFile(&part, CString(target), FILETYPE_STL, settings, log);
        const auto exported = std::chrono::steady_clock::now();
        peak = std::max(peak, static_cast<double>(bench_alloc::PeakBytes() - before) +
                                  static_cast<double>(platform::LargeArrayUse().peak - arraysBefore));
        {
            CCadJob job{CString(target)};
            WriteStlFile(job, shown, false, SWriterNumbers {});
        }
        const auto written = std::chrono::steady_clock::now();
        exportMs += std::chrono::duration<double, std::milli>(exported - t).count();
        writeMs += std::chrono::duration<double, std::milli>(written - exported).count();
        t = written;
    }
    std::filesystem::remove(target);
    state.counters["export_ms"] = exportMs / static_cast<double>(state.iterations());
    state.counters["write_ms"] = writeMs / static_cast<double>(state.iterations());
    state.counters["over_write"] = exportMs / writeMs;
    state.counters["peak_over_mesh"] = peak / meshBytes;
    state.counters["mesh_mb"] = meshBytes / 1e6;
}
BENCHMARK(BM_StlExportImportedPart)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();


} // namespace
