#include "platform/LargeArrays.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TOLMIR_LARGE_ARRAYS_FROM_NEW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLMIR_LARGE_ARRAYS_FROM_NEW 1
#endif
#endif

namespace platform {

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kLargeBlock = std::size_t(2) << 20;
// Larger requests are refused before any size is rounded.
constexpr std::size_t kLargestBlock = std::size_t(1) << 48;
// Regions blocks are carved from; a block above kOwnRegion gets a region of its own.
constexpr std::size_t kRegion = std::size_t(32) << 20;
constexpr std::size_t kOwnRegion = kRegion / 4;

// bytes rounded up to one of sixteen sizes per power of two: 2^(e-1) + k 2^(e-5), k = 1 .. 16,
// and to whole pages, so that every block starts on a page and its pages can be given back.
[[maybe_unused]] std::size_t BlockSize(std::size_t bytes)
{
    const std::size_t top = std::bit_ceil(std::max(bytes, kLargeArrayBytes));
    const std::size_t step = std::max(top / 32, kPage);
    const std::size_t size = (bytes + step - 1) / step * step;
    return size > kOwnRegion ? (size + kLargeBlock - 1) / kLargeBlock * kLargeBlock : size;
}

struct SFree {
    void* block;
    std::uint64_t freed; // when it was freed, while its pages are possibly held; 0 once they went back
};

// A mapped region and the number of its blocks handed out.
struct SRegion {
    std::size_t size = 0;
    std::size_t blocks = 0;
};

struct SPool {
    std::mutex lock;
    std::map<std::uintptr_t, SRegion> regions; // by start address
    // Free blocks by size: those whose pages went back first, then the resident ones, most
    // recently freed last; a block is taken from the end, so a resident one is reused before a
    // block whose pages must be faulted again.
    std::map<std::size_t, std::vector<SFree>> free;
    // The sizes of the resident free blocks by when they were freed: when the kept room is full,
    // the pages of the block freed longest ago go back first, so that the arrays of a pass that
    // runs again and again stay resident after one large job (an export) has filled the room.
    std::map<std::uint64_t, std::size_t> residentByAge;
    std::uint64_t frees = 0;
    char* next = nullptr;                           // unused rest of the newest region
    std::size_t left = 0;
    SLargeArrayUse use;
};

SPool& Pool()
{
    static SPool* pool = new SPool; // never destroyed: blocks may be freed by static destructors
    return *pool;
}

// A fresh 2 MB-aligned region advised for large pages.
[[maybe_unused]] char* MapRegion(std::size_t bytes)
{
    const std::size_t mapped = bytes + kLargeBlock;
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (begin + kLargeBlock - 1) & ~(kLargeBlock - 1);
    if (aligned > begin)
        ::munmap(p, aligned - begin);
    if (const std::size_t tail = begin + mapped - (aligned + bytes); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE); // advice: failure changes nothing
#endif
    return reinterpret_cast<char*>(aligned);
}

[[maybe_unused]] SRegion& RegionOf(SPool& pool, void* block)
{
    return std::prev(pool.regions.upper_bound(reinterpret_cast<std::uintptr_t>(block)))->second;
}

[[maybe_unused]] void GiveBack(void* block, std::size_t size)
{
    ::madvise(block, size, MADV_DONTNEED); // the range stays mapped and reads as zeros again
}

// Gives back the pages of the resident free block freed longest ago: a block with a region of
// its own goes back whole, addresses and all (sizes this large vary from one part to the next,
// and kept reserved they would only add up); another keeps its place among the free blocks of
// its size, the first resident one, now the last of those whose pages went back.
[[maybe_unused]] void GiveBackOldest(SPool& pool)
{
    const auto oldest = pool.residentByAge.begin();
    const std::uint64_t freed = oldest->first;
    const std::size_t size = oldest->second;
    pool.residentByAge.erase(oldest);
    pool.use.keptFree -= size;
    std::vector<SFree>& blocks = pool.free[size];
    const auto it = std::find_if(blocks.begin(), blocks.end(), [freed](const SFree& f) { return f.freed == freed; });
    if (it == blocks.end())
        return;
    if (size > kOwnRegion) {
        pool.regions.erase(reinterpret_cast<std::uintptr_t>(it->block));
        ::munmap(it->block, size);
        blocks.erase(it);
        return;
    }
    GiveBack(it->block, size);
    it->freed = 0;
}

} // namespace

#ifdef TOLMIR_LARGE_ARRAYS_FROM_NEW

void* AllocateLargeArray(std::size_t bytes)
{
    if (bytes > kLargestBlock)
        throw std::bad_alloc();
    return ::operator new(bytes, std::align_val_t(64));
}

void FreeLargeArray(void* block, std::size_t) noexcept
{
    if (block)
        ::operator delete(block, std::align_val_t(64));
}

std::size_t ReleaseFreeLargeArrayPages()
{
    return 0;
}

#else

void* AllocateLargeArray(std::size_t bytes)
{
    if (bytes > kLargestBlock)
        throw std::bad_alloc();
    const std::size_t size = BlockSize(bytes);
    SPool& pool = Pool();
    std::lock_guard guard(pool.lock);
    void* block = nullptr;
    if (auto it = pool.free.find(size); it != pool.free.end() && !it->second.empty()) {
        const SFree f = it->second.back();
        it->second.pop_back();
        if (f.freed != 0) {
            pool.use.keptFree -= size;
            pool.residentByAge.erase(f.freed);
        }
        block = f.block;
    } else if (size > kOwnRegion) {
        block = MapRegion(size);
        try {
            pool.regions.emplace(reinterpret_cast<std::uintptr_t>(block), SRegion{size, 0});
        } catch (...) {
            ::munmap(block, size);
            throw;
        }
    } else {
        if (pool.left < size) {
            // The old rest stays unused: never touched, never resident.
            char* region = MapRegion(kRegion);
            try {
                pool.regions.emplace(reinterpret_cast<std::uintptr_t>(region), SRegion{kRegion, 0});
            } catch (...) {
                ::munmap(region, kRegion);
                throw;
            }
            pool.next = region;
            pool.left = kRegion;
        }
        block = pool.next;
        pool.next += size;
        pool.left -= size;
    }
    RegionOf(pool, block).blocks += 1;
    pool.use.live += size;
    pool.use.peak = std::max(pool.use.peak, pool.use.live);
    return block;
}

void FreeLargeArray(void* block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    const std::size_t size = BlockSize(bytes);
    SPool& pool = Pool();
    std::lock_guard guard(pool.lock);
    pool.use.live -= size;
    RegionOf(pool, block).blocks -= 1;
    if (size > kKeptFreeBytes) {
        // Larger than the kept room: its region goes back whole (see GiveBackOldest).
        pool.regions.erase(reinterpret_cast<std::uintptr_t>(block));
        ::munmap(block, size);
        return;
    }
    while (pool.use.keptFree + size > kKeptFreeBytes && !pool.residentByAge.empty())
        GiveBackOldest(pool);
    const std::uint64_t freed = ++pool.frees;
    try {
        std::vector<SFree>& blocks = pool.free[size];
        blocks.reserve(blocks.size() + 1);
        pool.residentByAge.emplace(freed, size);
        blocks.push_back({block, freed});
        pool.use.keptFree += size;
    } catch (...) {
        // No room to remember the block: its pages go back, its addresses stay reserved.
        pool.residentByAge.erase(freed);
        GiveBack(block, size);
    }
}

std::size_t ReleaseFreeLargeArrayPages()
{
    SPool& pool = Pool();
    std::lock_guard guard(pool.lock);
    // Regions without a block in use are unmapped whole, their page tables with them: their next
    // use faults large pages again, as in a fresh process. The free blocks of the others give
    // back their pages.
    const auto unused = [&pool](const void* block) {
        const auto it = std::prev(pool.regions.upper_bound(reinterpret_cast<std::uintptr_t>(block)));
        return it->second.blocks == 0;
    };
    std::size_t released = 0;
    for (auto& [size, blocks] : pool.free) {
        std::erase_if(blocks, [&](const SFree& f) { return unused(f.block); });
        for (SFree& f : blocks)
            if (f.freed != 0) {
                GiveBack(f.block, size);
                f.freed = 0;
                released += size;
            }
    }
    if (pool.next && unused(pool.next - 1)) { // the newest region's rest
        pool.next = nullptr;
        pool.left = 0;
    }
    for (auto it = pool.regions.begin(); it != pool.regions.end();) {
        if (it->second.blocks == 0) {
            ::munmap(reinterpret_cast<void*>(it->first), it->second.size);
            released += it->second.size;
            it = pool.regions.erase(it);
        } else {
            ++it;
        }
    }
    pool.residentByAge.clear();
    pool.use.keptFree = 0;
    return released;
}

#endif

SLargeArrayUse LargeArrayUse()
{
    SPool& pool = Pool();
    std::lock_guard guard(pool.lock);
    return pool.use;
}

void ResetLargeArrayPeak()
{
    SPool& pool = Pool();
    std::lock_guard guard(pool.lock);
    pool.use.peak = pool.use.live;
}

} // namespace platform
