#pragma once
// Checked neighbour reads for the topology operations: a link counts only when it names
// another triangle of the list that links back.

#include "geometry/mesh/Tripel.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace trilinks {

// The slot of t that holds `to`, or -1.
inline int SlotOf(const CTripel& t, std::int32_t to)
{
    for (int k = 0; k < 3; ++k)
        if (t.neighbour[k] == to)
            return k;
    return -1;
}

// The neighbour across edge k of triangle i when it exists and points back, else -1.
inline std::int32_t Linked(std::span<const CTripel> tris, std::int32_t i, int k)
{
    const std::int32_t n = tris[std::size_t(i)].neighbour[k];
    if (n < 0 || n == i || std::size_t(n) >= tris.size())
        return -1;
    return SlotOf(tris[std::size_t(n)], i) >= 0 ? n : -1;
}

// Like Linked, with the neighbour's slot that points back in `back`.
inline std::int32_t Linked(std::span<const CTripel> tris, std::int32_t i, int k, int& back)
{
    back = -1;
    const std::int32_t n = tris[std::size_t(i)].neighbour[k];
    if (n < 0 || n == i || std::size_t(n) >= tris.size())
        return -1;
    back = SlotOf(tris[std::size_t(n)], i);
    return back >= 0 ? n : -1;
}

} // namespace trilinks
