#pragma once
// Counts the allocations of the benchmark executable (operator new is replaced in
// alloc_counter.cpp), so that a benchmark can report how many a loop made and how much memory
// it held at its peak.

#include <cstdint>

namespace bench_alloc {

// Calls of operator new so far.
std::uint64_t Count();
// Bytes held now, and the most held since the last ResetPeak.
std::uint64_t LiveBytes();
std::uint64_t PeakBytes();
void ResetPeak();

} // namespace bench_alloc
