// Reading and writing VDA-FS files of 2,000 and 16,000 trimmed faces (a bicubic surface, its
// loop curve, the curve on the surface and the FACE statement each), held in memory for the
// read; time per MB should not grow with the file (compare CPU time: the machine may be shared).

#include "exchange/CadJob.h"
#include "exchange/vdafs/VDAFile.h"
#include "geometry/core/GroupArray.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string Faces(int n)
{
    std::string out;
    int seq = 0;
    auto line = [&](const std::string& text) {
        char buf[100];
        std::snprintf(buf, sizeof buf, "%-72.72s%8d\r\n", text.c_str(), seq += 10);
        out += buf;
    };
    line("SET1 = BEGINSET");
    for (int i = 1; i <= n; ++i) {
        const std::string s = std::to_string(i);
        const std::string x = std::to_string(20 * (i % 100)) + ".";
        line("S" + s + " = SURF / 1, 1, 0., 1., 0., 1., 4, 4,");
        line(x + ", 10., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0.,");
        line("0., 0., 0., 0., 10., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0.,");
        line("0., 1., -1., 0., 2., 0., 0., 0., -2., 0., 0., 0., 0., 0., 0., 0.");
        line("K" + s + " = CURVE / 1, 0., 1., 2, " + x + ", 10., 0., 0., 0., 0.");
        line("B" + s + " = CONS / S" + s + ", K" + s + ", 0., 4., 4, 0., 1., 2., 3., 4.,");
        line("2, .3, .4, .3, 0., 2, .7, 0., .3, .4,");
        line("2, .7, -.4, .7, 0., 2, .3, 0., .7, -.4");
        line("F" + s + " = FACE / S" + s + ", 1, 1, B" + s + ", 0., 4.");
    }
    line("SET1 = ENDSET");
    line("E = END");
    return out;
}

void BM_VdaRead(benchmark::State& state)
{
    const std::string bytes = Faces(static_cast<int>(state.range(0)));
    {
        // One read first, so both sizes are timed on a heap that has held a read: otherwise the
        // large file's single timed run pays every first touch of fresh memory while the small
        // file's many runs reuse theirs, and the time per MB compares the heap, not the reader.
        CCadJob job(CString("bench.vda"));
        benchmark::DoNotOptimize(ReadVdaBytes(job, bytes));
    }
    for (auto _ : state) {
        CCadJob job(CString("bench.vda"));
        std::unique_ptr<CGroupArray> group = ReadVdaBytes(job, bytes);
        benchmark::DoNotOptimize(group);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_VdaRead)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_VdaWrite(benchmark::State& state)
{
    CCadJob reader(CString("bench.vda"));
    const std::unique_ptr<CGroupArray> group = ReadVdaBytes(reader, Faces(static_cast<int>(state.range(0))));
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tolmir-bench-" + std::to_string(::getpid()) + ".vda")).string();
    std::uintmax_t size = 0;
    for (auto _ : state) {
        CCadJob job{CString(path)};
        WriteVdaFile(job, *group, SWriterNumbers());
        size = std::filesystem::file_size(path);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_VdaWrite)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);

} // namespace
