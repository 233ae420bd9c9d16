/*
 * Both functions shrink a byte range to the whole aligned blocks inside it and pass only those to
 * madvise, ignoring its result.
 */
#include "platform/LargePages.h"

#include <cstdint>
#include <sys/mman.h>

namespace platform {

void AdviseLargePages(void* data, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kBlock = std::uintptr_t(1) << 21;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Start rounds up, end rounds down: 4 MB of data at address 3 MB gives first = 4 MB and last =
    // 6 MB, one block; with 1 MB of data both are 4 MB and nothing is advised.
    const std::uintptr_t first = (begin + kBlock - 1) & ~(kBlock - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kBlock - 1);
    if (data && last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // advice: failure changes nothing
#else
    (void)data;
    (void)bytes;
#endif
}

void PopulatePages(void* data, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t kPage = 4096;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kPage - 1);
    if (data && last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE); // failure: the first write faults
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace platform
