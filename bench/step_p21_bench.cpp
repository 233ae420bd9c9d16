// Reading a large STEP file: a generated 100 MB exchange structure of points, directions,
// placements, rational B-spline surfaces (complex instances), edge loops, face bounds, faces,
// products with escaped strings and comments, held in memory. The tokenizer alone and with the
// parser, in MB/s on one core; the parse also reports the memory its records hold per instance
// and the peak of the allocations during the parse. The first touch of the records' fresh
// memory is part of a real parse (BM_StepParse); BM_StepParseWarmHeap leaves it out.

#include "AllocationCounter.h"
#include "StepFileText.h"

#include "exchange/step/STEPParser.h"
#include "platform/LargeArrays.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>
#include <malloc.h>
#include <string>

namespace {

using benchstep::Put;

std::string MakeStepFile(std::size_t bytes)
{
    using u64 = unsigned long long;
    std::string out = benchstep::FileStart("big.stp", "2026-12-14T10:00:00");
    out.reserve(bytes + 4096);
    u64 n = 1;
    for (u64 block = 0; out.size() < bytes; ++block) {
        const double x = 0.001 * static_cast<double>(block % 100000);
        const u64 first = n;
        // 16 control points of a bicubic patch.
        for (int i = 0; i < 16; ++i)
            Put(out, "#%llu=CARTESIAN_POINT('',(%.6f,%.6f,%.9E));\n", n++, x + i * 0.25, -12.5 + i, 1e-3 * (i + 1));
        const u64 dir = n;
        Put(out, "#%llu=DIRECTION('',(0.,0.,1.));\n", n++);
        Put(out, "#%llu=DIRECTION('',(1.,0.,0.));\n", n++);
        Put(out, "#%llu=AXIS2_PLACEMENT_3D('',#%llu,#%llu,#%llu);\n", n++, first, dir, dir + 1);
        const u64 surface = n++;
        Put(out, "#%llu=(BOUNDED_SURFACE()B_SPLINE_SURFACE(3,3,(", surface);
        for (u64 r = 0; r < 4; ++r) {
            const u64 p = first + 4 * r;
            Put(out, "%s(#%llu,#%llu,#%llu,#%llu)", r ? "," : "", p, p + 1, p + 2, p + 3);
        }
        out += "),.UNSPECIFIED.,.F.,.F.,.F.)\nB_SPLINE_SURFACE_WITH_KNOTS((4,4),(4,4),(0.,1.),(0.,1.),.UNSPECIFIED.)\n"
               "GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_SURFACE(((1.,0.5,0.5,1.),(1.,0.5,0.5,1.),"
               "(1.,0.5,0.5,1.),(1.,0.5,0.5,1.)))\nREPRESENTATION_ITEM('')SURFACE());\n";
        const u64 loop = n++;
        Put(out, "#%llu=EDGE_LOOP('',(#%llu,#%llu,#%llu,#%llu));\n", loop, first + 1, first + 2, first + 3, first + 4);
        const u64 bound = n++;
        Put(out, "#%llu=FACE_OUTER_BOUND('',#%llu,.T.);\n", bound, loop);
        Put(out, "/* face %llu of the forging */\n", block);
        Put(out, "#%llu=ADVANCED_FACE('Fl\\X2\\00E4\\X0\\che %llu',(#%llu),#%llu,.T.);\n", n++, block, bound, surface);
        if (block % 50 == 0)
            Put(out, "#%llu=PRODUCT('P-%llu','It''s a part','a longer description of the part, as CAD systems "
                     "write it',(#1));\n",
                n++, block);
    }
    out += "ENDSEC;\nEND-ISO-10303-21;\n";
    return out;
}

const std::string& BigFile()
{
    static const std::string file = MakeStepFile(std::size_t(100) << 20);
    return file;
}

void BM_StepTokenize(benchmark::State& state)
{
    const std::string& file = BigFile();
    std::uint64_t tokens = 0;
    for (auto _ : state) {
        CSTEPMemorySource source(file, "big.stp");
        CSTEPTokenizer tokenizer;
        tokenizer.Begin(source);
        tokens = 0;
        while (tokenizer.PeekToken().kind != P21_END) {
            tokenizer.Advance();
            ++tokens;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
    state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_StepTokenize)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StepParse(benchmark::State& state)
{
    const std::string& file = BigFile();
    double bytesPerInstance = 0, peakMb = 0, heldMb = 0, records = 0;
    for (auto _ : state) {
        // The store's large blocks come from the large-array pool, which operator new does not see.
        const std::uint64_t before = bench_alloc::LiveBytes();
        const std::uint64_t arraysBefore = platform::LargeArrayUse().live;
        bench_alloc::ResetPeak();
        platform::ResetLargeArrayPeak();
        CSTEPMemorySource source(file, "big.stp");
        CSTEPTokenizer tokenizer;
        tokenizer.Begin(source);
        SP21Data parsed = CSTEPParser().ParseData(tokenizer, "/bench/big.stp");
        const std::uint64_t held = bench_alloc::LiveBytes() - before + platform::LargeArrayUse().live - arraysBefore;
        records = static_cast<double>(parsed.data.size());
        bytesPerInstance = static_cast<double>(held) / records;
        heldMb = static_cast<double>(held) / (1 << 20);
        const std::uint64_t peak = bench_alloc::PeakBytes() - before + platform::LargeArrayUse().peak - arraysBefore;
        peakMb = static_cast<double>(peak) / (1 << 20);
        state.PauseTiming();
        parsed = SP21Data(); // freeing the records is not part of the parse
        platform::ReleaseFreeLargeArrayPages(); // each parse takes fresh pages, as the first one does
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
    state.counters["records"] = records;
    state.counters["bytes/instance"] = bytesPerInstance;
    state.counters["held_MB"] = heldMb;
    state.counters["peak_MB"] = peakMb;
}
BENCHMARK(BM_StepParse)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same parse on memory kept from an earlier parse: what the parse itself costs, without the
// first touch of fresh pages (very slow on some virtual machines). The value store's large
// blocks come back from the large-array pool, which keeps freed blocks up to its kept room; the
// heap is told to keep the rest.
void BM_StepParseWarmHeap(benchmark::State& state)
{
    const std::string& file = BigFile();
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    mallopt(M_MMAP_MAX, 0); // large heap blocks from the heap too, so that they are kept
    const auto parse = [&] {
        CSTEPMemorySource source(file, "big.stp");
        CSTEPTokenizer tokenizer;
        tokenizer.Begin(source);
        return CSTEPParser().ParseData(tokenizer, "/bench/big.stp");
    };
    parse(); // fills the heap once
    for (auto _ : state) {
        SP21Data parsed = parse();
        state.PauseTiming();
        parsed = SP21Data();
        state.ResumeTiming();
    }
    mallopt(M_TRIM_THRESHOLD, 128 * 1024); // the allocator's defaults
    mallopt(M_MMAP_MAX, 65536);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_StepParseWarmHeap)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
