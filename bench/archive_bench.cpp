// Writing and reading the project-file archive: many small objects (class references and
// object map), and large raw blocks of points through a file.

#include "geometry/core/Vertex.h"
#include "platform/Archive.h"
#include "platform/SafeWrite.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// A small object: one point.
class CBenchPoint : public CObject {
    DECLARE_SERIAL(CBenchPoint)
public:
    CVertex p;
    // Storing and loading share this one method, so both branches must name the coordinates in the
    // same order, or a point comes back with its values swapped.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << p.x << p.y << p.z;
        else
            ar >> p.x >> p.y >> p.z;
    }
};

// A point array in the stored form of the polyline arrays: count, grow-by, one raw block.
class CBenchPoints : public CObject {
    DECLARE_SERIAL(CBenchPoints)
public:
    std::vector<CVertex> points;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            // The count goes out as 32 bits, so an array must stay below 2^32 points. The grow-by
            // is written as 0 and on loading is only read past.
            ar << static_cast<std::uint32_t>(points.size()) << std::uint32_t(0);
            ar.Write(points.data(), points.size() * sizeof(CVertex));
        } else {
            std::uint32_t n = 0, growBy = 0;
            ar >> n >> growBy;
            // The product is formed in 64 bits because a large n times the point size would wrap
            // in 32. The request stands ahead of the resize, so that the count is put to the
            // archive before memory is taken for it.
            ar.EnsureAvailable(std::uint64_t(n) * sizeof(CVertex));
            points.resize(n);
            ar.ReadExact(points.data(), points.size() * sizeof(CVertex));
        }
    }
};

// The figure is the high-water mark of the whole process and never falls, so a row also carries
// the peak of the rows that ran before it.
double PeakRssMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Each iteration stores all objects in a memory archive and loads them back, so the time covers
// both directions and the allocation of the loaded objects.
void BM_ArchiveSmallObjects(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<CBenchPoint> objects(count);
    for (std::size_t i = 0; i < count; ++i)
        objects[i].p = CVertex(double(i), 1.0, 2.0);
    std::size_t bytes = 0;
    for (auto _ : state) {
        CArchive out(CArchive::store);
        out.WriteCount(count);
        for (const auto& o : objects)
            out.WriteObject(&o);
        const std::vector<std::uint8_t> data = out.Detach();
        bytes = data.size();

        CArchive in(data);
        const std::uint64_t n = in.ReadCount(2);
        std::vector<std::unique_ptr<CBenchPoint>> back;
        // Reserving keeps the regrowth of the pointer vector out of the measured time.
        back.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i)
            back.push_back(in.ReadOwnedObjectAs<CBenchPoint>());
        benchmark::DoNotOptimize(back.data());
    }
    // An object written and read back counts as one item, not two.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    state.counters["archive_bytes"] = static_cast<double>(bytes);
    state.counters["peak_rss_MB"] = PeakRssMegabytes();
}
BENCHMARK(BM_ArchiveSmallObjects)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ArchivePointArraysFile(benchmark::State& state)
{
    // 50 MB of points in 64 arrays.
    constexpr std::size_t kArrays = 64;
    // For the argument 50 this is 52428800 / 64 = 819200 bytes per array, divided by the point
    // size and rounded down, so the total may fall short of 50 MB by less than one point per
    // array.
    const std::size_t perArray = static_cast<std::size_t>(state.range(0)) * 1024 * 1024 / kArrays / sizeof(CVertex);
    std::vector<CBenchPoints> arrays(kArrays);
    for (auto& a : arrays) {
        a.points.resize(perArray);
        for (std::size_t i = 0; i < perArray; ++i)
            a.points[i] = CVertex(double(i), 0.5, -1.0);
    }
    // The process id keeps two runs at the same time from writing to the same file.
    const auto path = std::filesystem::temp_directory_path() / ("archive_bench_" + std::to_string(::getpid()) + ".prj");
    for (auto _ : state) {
        {
            CArchive out(path, CArchive::store);
            out.WriteCount(kArrays);
            for (const auto& a : arrays)
                out.WriteObject(&a);
            // The storing archive must be finished before the same path is opened for loading
            // below.
            out.Close();
        }
        CArchive in(path, CArchive::load);
        const std::uint64_t n = in.ReadCount(2);
        std::vector<std::unique_ptr<CBenchPoints>> back;
        for (std::uint64_t i = 0; i < n; ++i)
            back.push_back(in.ReadOwnedObjectAs<CBenchPoints>());
        benchmark::DoNotOptimize(back.data());
    }
    std::filesystem::remove(path);
    // The factor 2 counts the points once for writing and once for reading. The counts and object
    // headers are left out.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kArrays * perArray * sizeof(CVertex) * 2));
    state.counters["peak_rss_MB"] = PeakRssMegabytes();
}
// File work waits on the disk, which CPU time does not see: wall time.
BENCHMARK(BM_ArchivePointArraysFile)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// One settings-sized file replaced safely: dominated by the two fsync calls.
void BM_SafeWriteSmallFile(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes(static_cast<std::size_t>(state.range(0)), 0x5A);
    const auto path = std::filesystem::temp_directory_path() / ("safe_write_bench_" + std::to_string(::getpid()) + ".dat");
    for (auto _ : state) {
        // A result that tests true means failure. SkipWithError only marks the run, so the break
        // is needed to leave the loop; the file is still removed afterwards.
        if (platform::WriteFileSafely(path, bytes)) {
            state.SkipWithError("the file could not be written");
            break;
        }
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_SafeWriteSmallFile)->Arg(4096)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

// These lines pair with the DECLARE_SERIAL in each class and stand outside the unnamed namespace,
// whose names remain visible here.
IMPLEMENT_SERIAL(CBenchPoint, CObject, 0)
IMPLEMENT_SERIAL(CBenchPoints, CObject, 0)
