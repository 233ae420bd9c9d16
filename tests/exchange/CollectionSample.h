#pragma once
// Which shared CAD files the real-file sweeps of the exchange tests take. Built as the program
// is built (TOLMIR_ROUND_TRIP_WHOLE_COLLECTION) they take every file: those tests are fast and
// they are what checks the readers' and writers' results. Under the sanitizers, where a file
// costs ten to forty times as much and what is checked is the memory and the threads, they take
// every n-th file of the sorted list (TOLMIR_ROUND_TRIP_SAMPLE_EVERY where the build sets it).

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

// Keeps the files of the sample, in their order.
template <class T>
void KeepSample(std::vector<T>& files)
{
    if (kSampleEvery <= 1)
        return;
    std::vector<T> sample;
    sample.reserve(files.size() / kSampleEvery + 1);
    for (std::size_t i = 0; i < files.size(); i += kSampleEvery)
        sample.push_back(std::move(files[i]));
    files.swap(sample);
}

} // namespace cad_data
