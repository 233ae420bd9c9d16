#pragma once
// Sorting of (key, index) lists by key in linear time: the point searches sort one entry per
// mesh point or normal, hundreds of thousands at a time.

#include <cstdint>
#include <span>
#include <utility>

// Sorts the entries ascending by key; entries with equal keys keep their order (stable), so a
// list built in index order ends ordered by (key, index), as std::sort of the pairs orders
// it. -0.0 equals 0.0; keys that are no number go last, in their order. Short lists are
// sorted by comparison, long ones by an 11-bit radix sort of the keys' bit patterns.
void StableSortByKey(std::span<std::pair<double, std::int32_t>> keys);

// The mean count of entries from an entry up to the last whose key lies within `reach` of its
// own, over 256 evenly spread entries of a list sorted by key: how far a scan by key must read
// from each point. With `inclusive` a key of exactly key + reach counts. Lists shorter than
// the samples give 0.
double MeanKeyWindow(std::span<const std::pair<double, std::int32_t>> keys, double reach, bool inclusive);
