#pragma once
// Sorting of (key, index) lists by key in linear time: the point searches sort one entry per
// mesh point or normal, hundreds of thousands at a time.

#include <cstdint>
#include <span>
#include <utility>

// Sorts the entries ascending by key; entries with equal keys keep their order (stable), so a
// list built in index order ends ordered by (key, index), as std::sort of the pairs orders
// it. -0.0 equals 0.0; keys that are no number go last, in their order. From 64 entries on
// the entries go into buckets of equal width along the keys' range, each bucket sorted on its
// own; lists the buckets refuse (an infinite key, a single key, many ties) and the shortest
// are sorted by comparison below 1,024 entries and by an 11-bit radix sort of the keys' bit
// patterns above. From 131,072 entries on, both run in fixed blocks on the platform's threads
// (the same order).
void StableSortByKey(std::span<std::pair<double, std::int32_t>> keys);

// The mean count of entries from an entry up to the last whose key lies within `reach` of its
// own, over 256 evenly spread entries of a list sorted by key: how far a scan by key must read
// from each point. With `inclusive` a key of exactly key + reach counts. Lists shorter than
// the samples give 0.
double MeanKeyWindow(std::span<const std::pair<double, std::int32_t>> keys, double reach, bool inclusive);

// MeanKeyWindow(keys, reach, true) of the list as StableSortByKey would sort it, from the list in
// any order and without sorting it: the sample keys are found through buckets of equal width
// along the keys' range, counted in fixed blocks on the platform's threads. False (and no
// answer) when a key or the reach is not a finite number, or when the keys crowd on a few
// values (a bucket to read would hold more than 4,096 of them): the sort answers then.
bool MeanKeyWindowUnsorted(std::span<const std::pair<double, std::int32_t>> keys, double reach, double& mean);
