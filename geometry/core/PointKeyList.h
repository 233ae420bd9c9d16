#pragma once
// The sort keys of points: (key, point index), ascending by key; ties in no fixed order. A list
// for millions of points is tens of MB, beyond the blocks the allocator keeps in its heaps: it
// lives in the large-array pool (platform/LargeArrays.h), which keeps it for the next list of
// its size, instead of being mapped afresh and every page of it faulted for each weld.

#include "platform/LargeArrays.h"

#include <cstdint>
#include <utility>
#include <vector>

using PointKeyList = std::vector<std::pair<double, std::int32_t>, platform::LargeArrayAllocator<std::pair<double, std::int32_t>>>;
