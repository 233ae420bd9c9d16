#pragma once
// Which shared CAD files the real-file sweeps of the exchange tests take. Built as the program
// is built (TOLMIR_ROUND_TRIP_WHOLE_COLLECTION) they take every file: those tests are fast and
// they are what checks the readers' and writers' results. Under the sanitizers, where a file
// costs ten to forty times as much and what is checked is the memory and the threads, they take
// every n-th file of the sorted list (TOLMIR_ROUND_TRIP_SAMPLE_EVERY where the build sets it).
// A sample's cost is measured, not assumed from its size: under ASan every fifth file cost the
// exchange tests 332 s, every seventh 527 s, as it took in a part whose round trip alone took 180 s.

#include <cstddef>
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

// The sweeps that check each face's mesh against its loops and edges (face fit, face boundary)
// import their files as the import sweeps do and then measure the result, arithmetic that the
// build the program ships from runs on every file. Under the sanitizers they take every third
// file of the sample.
inline constexpr std::size_t kGeometryCheckEvery = kSampleEvery <= 1 ? 1 : 3 * kSampleEvery;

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
