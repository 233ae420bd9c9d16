#pragma once
// The nearest later neighbour of points held in key order, found through a grid of cubic cells:
// what the pairing passes of MergeNearPoints ask of every point still scanning, in time linear
// in the points and their close pairs, reading each cell's points in sequence.
//
// Points are named by their place (index into the key-ordered array given to Build, beside
// their keys: the distance to a fixed point, so that two keys differ by at most the distance of
// their points, up to rounding). Build(sorted, order, radius, width) takes the points with
// finite coordinates, all live and asking, in cells `width` wide (at least radius). It returns
// false (and holds nothing) when a coordinate lies beyond kGridReach, where cells of the merge
// radius would need more numbers than a cell key holds exactly: the caller then searches
// without the grid.
//
// Nearest(radius, radius2, out): for every held point a that asks, out(a, h, d) with h the
//   later place (h > a) of a held point b with Distance2(a, b) < radius2 and
//   d = sqrt(Distance2(a, b)) < radius, the smallest d and on equal d the smallest place; h = -1
//   (d unspecified) when there is none. Calls come in cell order.
// Keep(keep): drops the points whose keep(place) is negative and sets the others' asking mark
//   to keep(place): 0 a point that scans no more, 1 one whose nearest later point is known, 2
//   one whose nearest later point Nearest is to find. The order of the points stays. Build
//   leaves every point asking (2).
//
// Within a cell the points lie in place order, so that a scan by key ends early where many
// crowd together. The cells are a little wider than radius (as in ClosePairs.h), so a pair
// closer than radius lies in one cell or in two that touch: the 27 cells around a point's own,
// read as nine runs of three neighbouring cells along x, which lie one after another in key
// order. One cursor per run follows the cells, as they are visited in key order.
//
// The points' arrays (tens of MB for the normals of a mesh of millions of triangles) come from
// the large-array pool (platform/LargeArrays.h): from the allocator, arrays that large were
// mapped afresh for every grid and each of their pages faulted on first touch, so that a grid
// of 2 million points took three times as long a point to build as one of 500,000.

#include "geometry/core/ClosePairs.h"
#include "geometry/core/KeySort.h"
#include "platform/LargeArrays.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

template <class P>
class CLaterNeighbourGrid {
public:
    // Coordinates beyond this make the grid fall back to the plain scan (not a tolerance).
    static constexpr double kGridReach = 1e9;
    // The relative rounding of keys and distances, bounded generously (not a tolerance).
    static constexpr double kKeyRounding = 16.0 * DBL_EPSILON;
    // Cells of at most this many points are read over instead of searched.
    static constexpr std::size_t kFewPoints = 8;

    bool Build(std::span<const P> sorted, std::span<const std::pair<double, std::int32_t>> order, double radius,
               double width)
    {
        using namespace closepairs;
        m_points.clear();
        m_keys.clear();
        double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
        std::size_t finite = 0;
        for (const P& p : sorted) {
            if (!Finite(p))
                continue;
            const double c[3] = {p.x, p.y, p.z};
            for (int a = 0; a < 3; ++a) {
                if (std::fabs(c[a]) > kGridReach)
                    return false;
                lo[a] = std::min(lo[a], c[a]);
                hi[a] = std::max(hi[a], c[a]);
            }
            ++finite;
        }
        if (finite == 0)
            return true;
        double cell = std::max({radius, width, kSmallestRadius}) * (1.0 + 2.0 * kCellMargin);
        for (int a = 0; a < 3; ++a)
            cell = std::max(cell, (hi[a] - lo[a]) / (kCellsPerAxis - 2.0));
        for (int a = 0; a < 3; ++a) {
            m_lo[a] = lo[a];
            m_span[a] = std::int64_t(std::min(std::floor((hi[a] - lo[a]) / cell), kCellsPerAxis - 1.0)) + 1;
        }
        m_cell = cell;
        m_strideY = m_span[0];
        m_strideZ = m_span[0] * m_span[1];
        // Listed in place order and sorted stably: within a cell the places ascend.
        Array<std::pair<double, std::int32_t>> keys;
        keys.reserve(finite);
        for (std::size_t k = 0; k < sorted.size(); ++k)
            if (Finite(sorted[k]))
                keys.emplace_back(double(Key(sorted[k])), std::int32_t(k));
        StableSortByKey(keys);
        m_points.resize(finite);
        m_keys.resize(finite);
        for (std::size_t i = 0; i < finite; ++i) {
            const P& p = sorted[std::size_t(keys[i].second)];
            m_points[i] = {p.x, p.y, p.z, order[std::size_t(keys[i].second)].first, keys[i].second, 2};
            m_keys[i] = std::int64_t(keys[i].first);
        }
        FindCells();
        return true;
    }

    template <class Out>
    void Nearest(double radius, double radius2, Out&& out)
    {
        using closepairs::Distance2;
        // The nine runs of three cells around a cell: (dy, dz) and the cursors of their first
        // cell and of the cell after them.
        struct SRun {
            int dy, dz;
            std::int64_t offset;
            std::size_t first, after;
        };
        SRun runs[9];
        int count = 0;
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                runs[count++] = {dy, dz, dz * m_strideZ + dy * m_strideY, 0, 0};
        const std::size_t cells = m_cellKeys.size();
        SRun* live[9];
        for (std::size_t c = 0; c < cells; ++c) {
            const std::size_t b = m_cellStart[c], e = m_cellStart[c + 1];
            bool asks = false;
            for (std::size_t a = b; a < e && !asks; ++a)
                asks = m_points[a].ask == 2;
            if (!asks)
                continue;
            const std::int64_t key = m_cellKeys[c];
            const std::int64_t x = key % m_strideY, y = (key / m_strideY) % m_span[1], z = key / m_strideZ;
            int used = 0;
            for (SRun& run : runs) {
                const std::int64_t ny = y + run.dy, nz = z + run.dz;
                if (ny < 0 || ny >= m_span[1] || nz < 0 || nz >= m_span[2])
                    continue;
                const std::int64_t low = key + run.offset - (x > 0 ? 1 : 0);
                const std::int64_t high = key + run.offset + (x + 1 < m_span[0] ? 1 : 0);
                run.first = Seek(run.first, low);
                run.after = Seek(std::max(run.after, run.first), high + 1);
                if (run.first < run.after)
                    live[used++] = &run;
            }
            const double own[3] = {double(x), double(y), double(z)};
            for (std::size_t a = b; a < e; ++a) {
                SPoint& pa = m_points[a];
                if (pa.ask != 2)
                    continue;
                pa.ask = 1;
                std::int32_t h = -1;
                double best = radius;
                // The points of a cell from `from` on in place order, up to the first whose key
                // lies surely farther past a's than the nearest so far (with the rounding of
                // the keys and distances allowed for).
                const auto window = [&](std::size_t from, std::size_t to) {
                    for (std::size_t i = from; i < to; ++i) {
                        const SPoint& pb = m_points[i];
                        if (pb.key - pa.key > best + kKeyRounding * (pa.key + pb.key + best))
                            return;
                        if (best == 0.0 && h >= 0 && pb.place > h)
                            return; // a later place only wins by a smaller distance
                        const double d2 = Distance2(pa, pb);
                        if (!(d2 < radius2))
                            continue;
                        const double d = std::sqrt(d2);
                        if (d < best || (d == best && h >= 0 && pb.place < h)) {
                            best = d;
                            h = pb.place;
                        }
                    }
                };
                // The own cell first (its places ascend: only those after a are later), then
                // the neighbours that can still hold a point as near as the nearest so far:
                // gap[axis][d + 1] is the squared distance that surely parts a from the cells
                // d cells off along the axis (the margin covers the rounding of the cell
                // numbers).
                window(a + 1, e);
                double gap[3][3];
                const double t[3] = {Scaled(pa.x, 0), Scaled(pa.y, 1), Scaled(pa.z, 2)};
                for (int ax = 0; ax < 3; ++ax) {
                    const double below = std::max(0.0, t[ax] - own[ax] - closepairs::kCellMargin) * m_cell;
                    const double above = std::max(0.0, own[ax] + 1.0 - t[ax] - closepairs::kCellMargin) * m_cell;
                    gap[ax][0] = below * below;
                    gap[ax][1] = 0.0;
                    gap[ax][2] = above * above;
                }
                for (int r = 0; r < used; ++r) {
                    const SRun& run = *live[r];
                    const double yz = gap[1][run.dy + 1] + gap[2][run.dz + 1];
                    if (yz > best * best)
                        continue;
                    for (std::size_t o = run.first; o < run.after; ++o) {
                        const std::int64_t dx = m_cellKeys[o] - (key + run.offset);
                        if (o == c || yz + gap[0][dx + 1] > best * best)
                            continue;
                        // Past the earlier places: read over in a cell of few points,
                        // searched in a crowded one.
                        std::size_t later = m_cellStart[o];
                        const std::size_t end = m_cellStart[o + 1];
                        if (end - later <= kFewPoints) {
                            while (later < end && m_points[later].place <= pa.place)
                                ++later;
                        } else {
                            later = std::size_t(std::upper_bound(m_points.begin() + std::ptrdiff_t(later),
                                                                 m_points.begin() + std::ptrdiff_t(end), pa.place,
                                                                 [](std::int32_t place, const SPoint& q) { return place < q.place; }) -
                                                m_points.begin());
                        }
                        window(later, end);
                    }
                }
                out(pa.place, h, best);
            }
        }
    }

    template <class KeepOf>
    void Keep(KeepOf&& keep)
    {
        std::size_t to = 0;
        for (std::size_t i = 0; i < m_points.size(); ++i) {
            const int k = keep(m_points[i].place);
            if (k < 0)
                continue;
            m_points[to] = m_points[i];
            m_points[to].ask = k;
            m_keys[to++] = m_keys[i];
        }
        m_points.resize(to);
        m_keys.resize(to);
        FindCells();
    }

    std::size_t Size() const { return m_points.size(); }

private:
    template <class T>
    using Array = std::vector<T, platform::LargeArrayAllocator<T>>;

    struct SPoint {
        double x, y, z;
        double key;
        std::int32_t place;
        std::int32_t ask; // 0 scans no more, 1 nearest known, 2 nearest to find
    };

    // A coordinate in cells from the grid's low corner, and the number of its cell.
    double Scaled(double c, int a) const { return (c - m_lo[a]) / m_cell; }
    std::int64_t Number(double c, int a) const
    {
        return std::int64_t(std::clamp(std::floor(Scaled(c, a)), 0.0, double(m_span[a] - 1)));
    }

    std::int64_t Key(const P& p) const { return Number(p.z, 2) * m_strideZ + Number(p.y, 1) * m_strideY + Number(p.x, 0); }

    // The first occupied cell from `from` on whose key is at least `key`: a galloping search,
    // one step when the cursor is close, few when a pass asks for few cells.
    std::size_t Seek(std::size_t from, std::int64_t key) const
    {
        const std::size_t cells = m_cellKeys.size();
        if (from >= cells || m_cellKeys[from] >= key)
            return from;
        std::size_t low = from, step = 1; // m_cellKeys[low] < key
        while (low + step < cells && m_cellKeys[low + step] < key) {
            low += step;
            step *= 2;
        }
        const auto first = m_cellKeys.begin() + std::ptrdiff_t(low + 1);
        const auto last = m_cellKeys.begin() + std::ptrdiff_t(std::min(low + step, cells));
        return std::size_t(std::lower_bound(first, last, key) - m_cellKeys.begin());
    }

    // Cells are runs of equal keys.
    void FindCells()
    {
        m_cellKeys.clear();
        m_cellStart.clear();
        for (std::size_t i = 0; i < m_keys.size(); ++i)
            if (i == 0 || m_keys[i] != m_keys[i - 1]) {
                m_cellKeys.push_back(m_keys[i]);
                m_cellStart.push_back(i);
            }
        m_cellStart.push_back(m_keys.size());
    }

    double m_lo[3] = {0.0, 0.0, 0.0};
    std::int64_t m_span[3] = {1, 1, 1};
    std::int64_t m_strideY = 1, m_strideZ = 1;
    double m_cell = 1.0;
    Array<SPoint> m_points;           // held points, in cell order
    Array<std::int64_t> m_keys;       // the cell key of each held point
    Array<std::int64_t> m_cellKeys;   // occupied cells, ascending
    Array<std::size_t> m_cellStart;   // first held point of each cell; one more at the end
};
