#pragma once
// The pairs of points of a set that lie close together, found through a grid of cubic cells
// instead of a scan over all points: what the welding of mesh points needs, in time linear in
// the points and their close pairs.
//
// ForEachClosePair(points, radius, f): calls f(i, j, d2, pi, pj) with i < j (indices into
// points), copies of points i and j (read where they lie in cache) and d2 the squared distance
// as Distance2 computes it, for every pair with d2 < radius^2 or
// d2 == 0, and for some further pairs of neighbouring cells (a caller tests its own bound on
// d2). Each pair is met once; the order of the calls is unspecified. Points with a coordinate
// that is no finite number are never paired. The cells are a little wider than the radius and
// the grid has at most 2^17 cells along each axis of the box of the points, so that a cell key
// (the three cell numbers) is exact as a double and sorts by KeySort; a pair closer than the
// radius lies in one cell or in two that touch.

#include "geometry/core/KeySort.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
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
    double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (const P& p : points) {
        if (!Finite(p))
            continue;
        const double c[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], c[a]);
            hi[a] = std::max(hi[a], c[a]);
        }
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
    // Key: (z number, y number, x number) as one integer, exact as a double (below 2^51).
    const std::int64_t strideY = span[0], strideZ = span[0] * span[1];
    std::vector<std::pair<double, std::int32_t>> keys;
    keys.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const P& p = points[i];
        if (Finite(p))
            keys.emplace_back(double(number(p.z, 2) * strideZ + number(p.y, 1) * strideY + number(p.x, 0)),
                              std::int32_t(i));
    }
    StableSortByKey(keys);
    const std::size_t m = keys.size();
    // The points in cell order, beside their cells: cells are runs of equal keys.
    std::vector<P> sorted(m);
    for (std::size_t k = 0; k < m; ++k)
        sorted[k] = points[std::size_t(keys[k].second)];
    std::vector<std::size_t> start; // first place of each cell, one more at the end
    for (std::size_t k = 0; k < m; ++k)
        if (k == 0 || keys[k].first != keys[k - 1].first)
            start.push_back(k);
    const std::size_t cells = start.size();
    start.push_back(m);

    const double reach = std::max(radius, kSmallestRadius) * (1.0 + kCellMargin);
    const double reach2 = reach * reach;
    const auto pairUp = [&](std::size_t a, std::size_t b) {
        const double d2 = Distance2(sorted[a], sorted[b]);
        if (!(d2 < reach2) && d2 != 0.0)
            return;
        const std::int32_t i = keys[a].second, j = keys[b].second;
        if (i < j)
            f(i, j, d2, sorted[a], sorted[b]);
        else
            f(j, i, d2, sorted[b], sorted[a]);
    };
    // The 13 neighbouring cells after a cell in key order: for a fixed offset the key of the
    // neighbour rises with the cell's, so one cursor per offset walks the cells once.
    struct SOffset {
        int dx, dy, dz;
        std::int64_t key;
        std::size_t cursor;
    };
    SOffset offsets[13];
    int count = 0;
    for (int dz = 0; dz <= 1; ++dz)
        for (int dy = dz == 0 ? 0 : -1; dy <= 1; ++dy)
            for (int dx = (dz == 0 && dy == 0) ? 1 : -1; dx <= 1; ++dx)
                offsets[count++] = {dx, dy, dz, dz * strideZ + dy * strideY + dx, 0};
    const auto keyAt = [&](std::size_t c) { return std::int64_t(keys[start[c]].first); };
    for (std::size_t c = 0; c < cells; ++c) {
        const std::size_t b = start[c], e = start[c + 1];
        for (std::size_t a = b; a < e; ++a)
            for (std::size_t o = a + 1; o < e; ++o)
                pairUp(a, o);
        const std::int64_t key = keyAt(c);
        const std::int64_t x = key % strideY, y = (key / strideY) % span[1], z = key / strideZ;
        for (SOffset& off : offsets) {
            const std::int64_t nx = x + off.dx, ny = y + off.dy, nz = z + off.dz;
            if (nx < 0 || nx >= span[0] || ny < 0 || ny >= span[1] || nz >= span[2])
                continue;
            const std::int64_t target = key + off.key;
            while (off.cursor < cells && keyAt(off.cursor) < target)
                ++off.cursor;
            if (off.cursor == cells || keyAt(off.cursor) != target)
                continue;
            const std::size_t nb = start[off.cursor], ne = start[off.cursor + 1];
            for (std::size_t a = b; a < e; ++a)
                for (std::size_t o = nb; o < ne; ++o)
                    pairUp(a, o);
        }
    }
}
