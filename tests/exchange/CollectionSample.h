#pragma once
// Which shared CAD files the real-file sweeps of the exchange tests take. Built as the program
// is built (TOLMIR_ROUND_TRIP_WHOLE_COLLECTION) they take every file: those tests are fast and
// they are what checks the readers' and writers' results. Under the sanitizers, where a file
// costs ten to forty times as much and what is checked is the memory and the threads, the sweeps
// that import take the files named below, chosen for what they exercise: faces of each surface
// kind of each format, parts of many faces (the parallel meshing), every format that gives faces,
// an assembly (the placing of its parts).
// Every named file must give the sweep something to check, in every build: a sample of files
// that import nothing would pass while testing nothing. The ThreadSanitizer build takes the
// first few of each list (TOLMIR_COLLECTION_SHORT_SAMPLE). The STEP reader's own sweeps take
// every n-th file of the sorted list (TOLMIR_ROUND_TRIP_SAMPLE_EVERY where the build sets it):
// files that fail to parse are what they check too.
// A sample's cost is measured, not assumed from its size: under ASan every fifth file cost the
// exchange tests 332 s, every seventh 527 s, as it took in a part whose round trip alone took 180 s.

#include "tests/exchange/CadDataFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace cad_data {

#if defined(TOLMIR_ROUND_TRIP_WHOLE_COLLECTION)
inline constexpr std::size_t kSampleEvery = 1;
#elif defined(TOLMIR_ROUND_TRIP_SAMPLE_EVERY)
inline constexpr std::size_t kSampleEvery = TOLMIR_ROUND_TRIP_SAMPLE_EVERY;
#else
inline constexpr std::size_t kSampleEvery = 5;
#endif

#if defined(TOLMIR_ROUND_TRIP_WHOLE_COLLECTION)
inline constexpr bool kSampled = false;
#else
inline constexpr bool kSampled = true;
#endif
#if defined(TOLMIR_COLLECTION_SHORT_SAMPLE)
inline constexpr bool kShortSample = true;
#else
inline constexpr bool kShortSample = false;
#endif

// The sweeps a sample file serves: the face sweeps check each face's mesh against its loops and
// edges (face fit, face boundary), the round trips take a file through every writer and back.
enum ESampleSweeps : unsigned { kFaceSweeps = 1, kRoundTrips = 2, kBothSweeps = kFaceSweeps | kRoundTrips };

// A file of the sample: the folder of its kind, its name, the sweeps it serves, what it brings.
struct SSampleFile {
    const char* kind;
    const char* name;
    unsigned sweeps;
    const char* brings;
};

// Each sweep takes the files that serve it of the kinds it reads, in this order; the short
// sample takes the first few (kShortFaceSample, kShortRoundTripSample). No STL file: a read STL
// file is one mesh, not faces, which the face sweeps fit and the round trips start from (every
// writer's read-back, STL's among them, is checked on the faces of the others; the shared STL
// files are read in every build, by STLRealFiles.SharedCollection). The parts whose round trip
// costs the most are left to the build the program ships from: trj1_t4m-pe's took 42 s and
// pr_3-sy's 21 s there, the round trips of the whole sample 15 s.
inline constexpr SSampleFile kSample[] = {
    {"step", "trj6_k1-md-214.stp", kBothSweeps, "38 faces: planes, cylinders, a cone, spheres, tori, extrusions"},
    {"iges", "BIGES.igs", kBothSweeps, "trimmed B-spline surfaces and surfaces of revolution"},
    {"vda", "FC267.vda", kBothSweeps, "VDA-FS faces"},
    {"step", "trj1_t4m-pe.stp", kFaceSweeps, "planes, cylinders, cones, spheres, tori and B-spline faces"},
    {"iges", "PRO20358-W7.igs", kBothSweeps, "a face on a tabulated cylinder"},
    {"step", "bug25045_ick_0433.stp", kBothSweeps, "cylinders and cones"},
    {"iges", "PRO20359-L14.igs", kBothSweeps, "a trimmed B-spline face"},
    {"step", "pr_3-sy.stp", kFaceSweeps, "a cone, a sphere and a torus"},
    {"step", "xr1-tu-plt.stp", kRoundTrips, "B-spline faces"},
    {"step", "trj2_io1-in-203.stp", kRoundTrips, "29 faces on cylinders and cones"},
    {"step", "trj1_d1-db.stp", kRoundTrips, "a part of planes"},
    {"iges", "OCC26138_Torus.igs", kRoundTrips, "a torus as a trimmed B-spline surface"},
    {"step", "tr8_ha1_ct.stp", kBothSweeps, "an assembly: a part placed twice, its relationships written the other way round"},
    {"vda", "SURF_FLAE0001.vda", kRoundTrips, "VDA-FS faces"},
};
inline constexpr std::size_t kShortFaceSample = 2;
inline constexpr std::size_t kShortRoundTripSample = 3;

// The files of the sample that serve `sweep`, of the given kinds, each with its kind, in the
// sample's order (the first `shortCount` of them in the short sample). A named file the collection lacks fails the test
// that asks: a renamed file would shrink the sample without a word. Empty without the collection.
inline std::vector<std::pair<std::filesystem::path, std::string>> SampleFiles(ESampleSweeps sweep,
                                                                              std::initializer_list<std::string> kinds,
                                                                              std::size_t shortCount)
{
    std::vector<std::pair<std::filesystem::path, std::string>> files;
    for (const SSampleFile& f : kSample) {
        if ((f.sweeps & sweep) == 0 || std::find(kinds.begin(), kinds.end(), f.kind) == kinds.end())
            continue;
        if (kShortSample && files.size() >= shortCount)
            break;
        const std::filesystem::path folder = Folder(f.kind);
        if (folder.empty())
            continue;
        const std::filesystem::path path = File(f.kind, f.name);
        if (path.empty())
            ADD_FAILURE() << "the sample names " << f.kind << "/" << f.name << ", which the collection lacks";
        else
            files.emplace_back(path, f.kind);
    }
    return files;
}

// Whether a file is one of the sample's that serve `sweep`.
inline bool InSample(ESampleSweeps sweep, const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    return std::any_of(std::begin(kSample), std::end(kSample),
                       [&name, sweep](const SSampleFile& f) { return (f.sweeps & sweep) != 0 && name == f.name; });
}

// The exit code of a sweep's child for a file that gives nothing to compare, and its line, with
// the reason beside the file's name.
inline constexpr int kNotChecked = 3;
inline int NotChecked(const std::filesystem::path& path, const std::string& why)
{
    std::printf("  %-36s not checked: %s\n", path.filename().string().c_str(), why.c_str());
    std::fflush(stdout);
    return kNotChecked;
}

// Keeps every `every`-th file, in their order.
template <class T>
void KeepSample(std::vector<T>& files, std::size_t every = kSampleEvery)
{
    if (every <= 1)
        return;
    std::vector<T> sample;
    sample.reserve(files.size() / every + 1);
    for (std::size_t i = 0; i < files.size(); i += every)
        sample.push_back(std::move(files[i]));
    files.swap(sample);
}

} // namespace cad_data
