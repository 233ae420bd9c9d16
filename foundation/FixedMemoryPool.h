#pragma once
// A pool of integer indices handed out lowest first and taken back (the tile slots of the
// iso-colour texture). It takes no lock: its owner guards every call with its own mutex.

#include <cstdint>
#include <vector>

class CFixedMemoryPool {
public:
    struct SRange {
        std::int64_t first;
        std::int64_t count;
        friend bool operator==(const SRange&, const SRange&) = default;
    };

    CFixedMemoryPool() = default;
    // A pool holding the free indices first .. first + count - 1.
    CFixedMemoryPool(std::int64_t first, std::int64_t count);

    // The lowest free index. Raises CMemoryAllocateException when none is free (nothing changes).
    std::int64_t Allocate();
    // Takes an index back: inserts {index, 1} before the first range that starts after it, then
    // compacts.
    void Free(std::int64_t index);
    // Merges each range into its predecessor where they touch, then drops empty ranges.
    void Compact();

    // Free ranges, ascending by first.
    std::vector<SRange>& Ranges() { return m_ranges; }
    const std::vector<SRange>& Ranges() const { return m_ranges; }

private:
    std::vector<SRange> m_ranges;
};
