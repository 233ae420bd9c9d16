#pragma once
// The pairs of points of a set that lie close together, found through a grid of cubic cells
// instead of a scan over all points: what the welding of mesh points needs, in time linear in
// the points and their close pairs.
//
// ForEachClosePair(points, radius, f): calls f(block, i, j, d2, pi, pj) with i < j (indices
// into points), copies of points i and j (read where they lie in cache) and d2 the squared
// distance as Distance2 computes it, for every pair with d2 < radius^2 or d2 == 0, and for some
// further pairs of neighbouring cells (a caller tests its own bound on d2). Each pair is met
// once. The work runs in fixed blocks of the points in cell order (geometry/core/IndexBlocks.h),
// block < indexblocks::Count(points.size()): the calls of one block come one after another, in
// an order fixed by the points, and blocks run at the same time on the platform's threads, so a
// caller keeps what it finds per block and combines the blocks in order. Points with a
// coordinate that is no finite number are never paired. The cells are a little wider than the
// radius and the grid has at most 2^17 cells along each axis of the box of the points, so that
// a cell key (the three cell numbers) is exact as a double and sorts by KeySort; a pair closer
// than the radius lies in one cell or in two that touch.

#include "geometry/core/KeySort.h"
#include "platform/IndexBlocks.h"
#include "platform/LargeArrays.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace closepairs {

inline constexpr int kAxisBits = 17;
inline constexpr double kCellsPerAxis = double(std::int64_t(1) << kAxisBits);
// Cells a little wider than the radius: the rounding of the cell numbers cannot part a pair.
inline constexpr double kCellMargin = 1e-6; // relative, not a tolerance
// The radius never falls below this: two points whose distance squares to 0 are paired.
inline constexpr double kSmallestRadius = 1e-150; // squares to almost nothing: not a tolerance
// What a block of points costs, roughly: boxing or keying it, and pairing it.
inline constexpr std::int64_t kNanosPerPointBlock = 200'000;
inline constexpr std::int64_t kNanosPerPairBlock = 2'000'000;

template <class P>
double Distance2(const P& a, const P& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

template <class P>
bool Finite(const P& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace closepairs

template <class P, class F>
void ForEachClosePair(std::span<const P> points, double radius, F&& f)
{
    using namespace closepairs;
    const std::size_t n = points.size();
    if (n < 2)
        return;
    // The box of the finite points, per block and then over the blocks (min and max: the same
    // in any order).
    const std::size_t blocks = indexblocks::Count(n);
    std::vector<double> boxes(6 * blocks);
    indexblocks::ForEachBlock(n, kNanosPerPointBlock, [&](std::size_t begin, std::size_t end, std::size_t b) {
        double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
        for (std::size_t i = begin; i < end; ++i) {
            const P& p = points[i];
            if (!Finite(p))
                continue;
            const double c[3] = {p.x, p.y, p.z};
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], c[a]);
                hi[a] = std::max(hi[a], c[a]);
            }
        }
        std::copy(lo, lo + 3, &boxes[6 * b]);
        std::copy(hi, hi + 3, &boxes[6 * b + 3]);
    });
    double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (std::size_t b = 0; b < blocks; ++b)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], boxes[6 * b + std::size_t(a)]);
            hi[a] = std::max(hi[a], boxes[6 * b + 3 + std::size_t(a)]);
        }
    if (!(lo[0] <= hi[0]))
        return; // no finite point
    double cell = std::max(radius, kSmallestRadius) * (1.0 + 2.0 * kCellMargin);
    for (int a = 0; a < 3; ++a)
        cell = std::max(cell, (hi[a] - lo[a]) / (kCellsPerAxis - 2.0));
    if (!std::isfinite(cell))
        cell = DBL_MAX;
    // Numbers clamped as doubles first: an extent beyond the doubles' range gives infinity.
    std::int64_t span[3];
    for (int a = 0; a < 3; ++a)
        span[a] = std::int64_t(std::min(std::floor((hi[a] - lo[a]) / cell), kCellsPerAxis - 1.0)) + 1;
    const auto number = [&](double c, int a) {
        return std::int64_t(std::clamp(std::floor((c - lo[a]) / cell), 0.0, double(span[a] - 1)));
    };
    // Key: (z number, y number, x number) as one integer, exact as a double (below 2^51). A
    // point that is not finite gets no number as its key: the sort puts it last, and it goes.
    const std::int64_t strideY = span[0], strideZ = span[0] * span[1];
    // The arrays per point from the large-array pool: tens of MB for a large mesh, kept for the
    // next search instead of being taken afresh from the system page by page.
    std::vector<std::pair<double, std::int32_t>, platform::LargeArrayAllocator<std::pair<double, std::int32_t>>> keys(n);
    indexblocks::ForEachBlock(n, kNanosPerPointBlock, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t i = begin; i < end; ++i) {
            const P& p = points[i];
            keys[i] = {Finite(p) ? double(number(p.z, 2) * strideZ + number(p.y, 1) * strideY + number(p.x, 0))
                                 : std::numeric_limits<double>::quiet_NaN(),
                       std::int32_t(i)};
        }
    });
    StableSortByKey(keys);
    std::size_t m = n;
    while (m > 0 && std::isnan(keys[m - 1].first))
        --m;
    keys.resize(m);
    // The points in cell order, beside their cells: cells are runs of equal keys.
    std::vector<P, platform::LargeArrayAllocator<P>> sorted(m);
    indexblocks::ForEachBlock(m, kNanosPerPointBlock, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t k = begin; k < end; ++k)
            sorted[k] = points[std::size_t(keys[k].second)];
    });
    // The first place of each cell, one more at the end: counted per block, then written.
    const auto opensCell = [&](std::size_t k) { return k == 0 || keys[k].first != keys[k - 1].first; };
    std::vector<std::size_t> opened(indexblocks::Count(m) + 1, 0);
    indexblocks::ForEachBlock(m, kNanosPerPointBlock, [&](std::size_t begin, std::size_t end, std::size_t b) {
        std::size_t count = 0;
        for (std::size_t k = begin; k < end; ++k)
            count += opensCell(k) ? 1 : 0;
        opened[b + 1] = count;
    });
    for (std::size_t b = 1; b < opened.size(); ++b)
        opened[b] += opened[b - 1];
    const std::size_t cells = opened.back();
    std::vector<std::size_t> start(cells + 1);
    indexblocks::ForEachBlock(m, kNanosPerPointBlock, [&](std::size_t begin, std::size_t end, std::size_t b) {
        std::size_t at = opened[b];
        for (std::size_t k = begin; k < end; ++k)
            if (opensCell(k))
                start[at++] = k;
    });
    start[cells] = m;

    const double reach = std::max(radius, kSmallestRadius) * (1.0 + kCellMargin);
    const double reach2 = reach * reach;
    // The 13 neighbouring cells after a cell in key order: for a fixed offset the key of the
    // neighbour rises with the cell's, so one cursor per offset walks the cells of a block once.
    struct SOffset {
        int dx, dy, dz;
        std::int64_t key;
    };
    SOffset offsets[13];
    int count = 0;
    for (int dz = 0; dz <= 1; ++dz)
        for (int dy = dz == 0 ? 0 : -1; dy <= 1; ++dy)
            for (int dx = (dz == 0 && dy == 0) ? 1 : -1; dx <= 1; ++dx)
                offsets[count++] = {dx, dy, dz, dz * strideZ + dy * strideY + dx};
    const auto keyAt = [&](std::size_t c) { return std::int64_t(keys[start[c]].first); };
    // The first cell at or after `from` whose key is not below `key`.
    const auto firstCell = [&](std::size_t from, std::int64_t key) {
        std::size_t a = from, b = cells;
        while (a < b) {
            const std::size_t mid = a + (b - a) / 2;
            if (keyAt(mid) < key)
                a = mid + 1;
            else
                b = mid;
        }
        return a;
    };
    // Block b pairs the cells that start at places [b K, (b + 1) K) of the cell order.
    indexblocks::ForEachBlock(m, kNanosPerPairBlock, [&](std::size_t begin, std::size_t end, std::size_t block) {
        const std::size_t first = std::size_t(std::lower_bound(start.begin(), start.begin() + std::ptrdiff_t(cells), begin) - start.begin());
        const std::size_t last = std::size_t(std::lower_bound(start.begin(), start.begin() + std::ptrdiff_t(cells), end) - start.begin());
        if (first >= last)
            return;
        const auto pairUp = [&](std::size_t a, std::size_t b) {
            const double d2 = Distance2(sorted[a], sorted[b]);
            if (!(d2 < reach2) && d2 != 0.0)
                return;
            const std::int32_t i = keys[a].second, j = keys[b].second;
            if (i < j)
                f(block, i, j, d2, sorted[a], sorted[b]);
            else
                f(block, j, i, d2, sorted[b], sorted[a]);
        };
        std::size_t cursor[13];
        for (int o = 0; o < count; ++o)
            cursor[o] = firstCell(0, keyAt(first) + offsets[o].key);
        for (std::size_t c = first; c < last; ++c) {
            const std::size_t b = start[c], e = start[c + 1];
            for (std::size_t a = b; a < e; ++a)
                for (std::size_t o = a + 1; o < e; ++o)
                    pairUp(a, o);
            const std::int64_t key = keyAt(c);
            const std::int64_t x = key % strideY, y = (key / strideY) % span[1], z = key / strideZ;
            for (int k = 0; k < count; ++k) {
                const SOffset& off = offsets[k];
                const std::int64_t nx = x + off.dx, ny = y + off.dy, nz = z + off.dz;
                if (nx < 0 || nx >= span[0] || ny < 0 || ny >= span[1] || nz >= span[2])
                    continue;
                const std::int64_t target = key + off.key;
                std::size_t& at = cursor[k];
                while (at < cells && keyAt(at) < target)
                    ++at;
                if (at == cells || keyAt(at) != target)
                    continue;
                const std::size_t nb = start[at], ne = start[at + 1];
                for (std::size_t a = b; a < e; ++a)
                    for (std::size_t o = nb; o < ne; ++o)
                        pairUp(a, o);
            }
        }
    });
}
