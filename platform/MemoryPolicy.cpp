/*
 * Sets glibc's malloc thresholds once, gives free heap and pool memory back on request or after
 * idle time, and reads the physical memory size.
 */
#include "platform/MemoryPolicy.h"

#include "platform/LargeArrays.h"

#include <malloc.h>
#include <unistd.h>

namespace platform {

bool RetainFreedMemory()
{
    static const bool retained = [] {
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
        constexpr int kLargestHeapBlock = 32 << 20;
        constexpr int kKeptTop = 1 << 30;
        // Both settings also stop the allocator from moving its thresholds by itself.
        const bool mapped = ::mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock) == 1;
        const bool trimmed = ::mallopt(M_TRIM_THRESHOLD, kKeptTop) == 1;
        return mapped && trimmed;
#else
        return false;
#endif
    }();
    return retained;
}

std::size_t ReleaseFreeMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0); // every arena, the threads' too
#endif
    return ReleaseFreeLargeArrayPages();
}

bool CIdleMemoryRelease::Poll(std::int64_t nowMs, std::int64_t lastInputMs)
{
    // An equal input time means this idle stretch already had its release. With the last input at
    // 5000, the first Poll at 35000 or later releases; further calls return false until the input
    // time changes and 30000 ms pass since it.
    if (lastInputMs == m_releasedAfter || nowMs - lastInputMs < kIdleReleaseMs)
        return false;
    m_releasedAfter = lastInputMs;
    ReleaseFreeMemory();
    return true;
}

std::uint64_t PhysicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0)
        return 0;
    // Widened before multiplying, so the product does not overflow a 32-bit long.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

} // namespace platform
