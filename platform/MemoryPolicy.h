#pragma once
// How the process treats memory it got back: the one place that decides it. A background
// rebuild frees the old products' meshes and builds new ones of the same size (hundreds of MB)
// again and again, on its own thread and the loop threads; by default the allocator hands large
// freed blocks back to the system and the next pass takes every page again, one fault and one
// cleared page per 4 KB. While a project is open the program keeps freed memory for reuse
// instead (the allocator's heaps and the large-array pool, platform/LargeArrays): its resident
// size stays at the largest a pass reached. When the project closes, or the application has
// been idle a while, ReleaseFreeMemory hands all of it back. Figures and results never depend
// on the policy, only the time.

#include <cstddef>
#include <cstdint>

namespace platform {

// The machine's physical memory in bytes; 0 when the system does not tell.
std::uint64_t PhysicalMemoryBytes();

// Blocks up to 32 MB (the most the allocator allows) come from its heaps, and the free top of
// a heap (the main one and every thread's) is handed back only beyond 1 GB. Set once per
// process, at its first call (later calls return the first result): main calls it before any
// thread starts, and the rebuild thread's owner before it starts the thread, so that a pass
// keeps its memory in every process that runs one. Returns false when the allocator refused a
// setting (it then stays as it was).
bool RetainFreedMemory();

// Gives every free page the process holds back to the system: the allocator's free heaps and
// the large-array pool's free blocks (its unused regions unmapped whole). Returns the bytes the
// pool gave back. Any thread; a block in use is never touched.
std::size_t ReleaseFreeMemory();

// Time without user input after which the application gives its free memory back, once.
inline constexpr std::int64_t kIdleReleaseMs = 30'000;

// When the application has been idle kIdleReleaseMs: Poll is called from a timer with the
// time now and that of the last user input (milliseconds of one clock), and releases once for
// each stretch of idle time.
class CIdleMemoryRelease {
public:
    // True when it released now.
    bool Poll(std::int64_t nowMs, std::int64_t lastInputMs);

private:
    std::int64_t m_releasedAfter = -1; // the input the last release followed
};

} // namespace platform
