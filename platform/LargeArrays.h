#pragma once
// Room for large arrays (the meshes of a rebuild) in memory advised for large pages. A first
// rebuild pass takes a few hundred MB of mesh arrays fresh from the system; on a virtual machine
// the first touch of each 4 KB page costs microseconds, and most mesh arrays are too small to
// hold a whole 2 MB block of the allocator's heap that could be advised on its own. Here every
// array of kLargeArrayBytes and more is carved from 2 MB-aligned regions advised for large pages
// as a whole, so a fresh pass takes one fault per 2 MB instead of one per 4 KB.
//
// Blocks are rounded up to one of sixteen sizes per power of two (at most 6.25% room more than
// asked) and kept for reuse of the same size when freed, as
// the allocator keeps its freed heaps: the next pass of the same size faults no page. Up to
// kKeptFreeBytes of freed blocks keep their pages; beyond that the pages of the blocks freed
// longest ago go back to the system (their addresses stay reserved for reuse; a block above a
// quarter region has a region of its own and goes back with its addresses), so one large job
// does not leave the room filled with blocks no pass asks for again. ReleaseFreeLargeArrayPages
// gives back all of them: a region without a block in use is unmapped whole, so that its next
// use starts as in a fresh process.
//
// Thread safe (one lock, taken once per block). Contents are never read or changed here:
// results do not depend on where an array lives. Under AddressSanitizer every block comes from
// operator new, so the sanitizer still sees every access.

#include <cstddef>
#include <limits>
#include <new>

namespace platform {

inline constexpr std::size_t kLargeArrayBytes = std::size_t(64) << 10;
inline constexpr std::size_t kKeptFreeBytes = std::size_t(256) << 20;

// A block of at least `bytes` (>= 1), aligned to 64 bytes; std::bad_alloc above 2^48 bytes or
// when the system has no room.
void* AllocateLargeArray(std::size_t bytes);
// Frees a block of AllocateLargeArray with the same `bytes`; nothing for null.
void FreeLargeArray(void* block, std::size_t bytes) noexcept;
// Gives the pages of every free block back to the system (as malloc_trim does for the heaps);
// returns their bytes. Nothing under AddressSanitizer.
std::size_t ReleaseFreeLargeArrayPages();

// Bytes in blocks handed out now, the most since the last reset, and held free for reuse with
// their pages.
struct SLargeArrayUse {
    std::size_t live = 0;
    std::size_t peak = 0;
    std::size_t keptFree = 0;
};
SLargeArrayUse LargeArrayUse();
void ResetLargeArrayPeak();

// std::vector allocator: arrays of kLargeArrayBytes and more from the blocks above, smaller
// ones from operator new.
template <class T>
struct LargeArrayAllocator {
    static_assert(alignof(T) <= 64);
    using value_type = T;

    LargeArrayAllocator() noexcept = default;
    template <class U>
    LargeArrayAllocator(const LargeArrayAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= kLargeArrayBytes)
            return static_cast<T*>(AllocateLargeArray(bytes));
        return static_cast<T*>(::operator new(bytes));
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= kLargeArrayBytes)
            FreeLargeArray(p, bytes);
        else
            ::operator delete(p);
    }

    template <class U>
    bool operator==(const LargeArrayAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace platform
