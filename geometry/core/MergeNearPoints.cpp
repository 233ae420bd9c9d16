// Merging of nearly equal points (mesh normals) by pairing passes over a key-sorted list.
#include "geometry/core/PointSearch.h"
#include "geometry/core/ClosePairs.h"
#include "geometry/core/KeySort.h"
#include "geometry/core/LaterNeighbourGrid.h"
#include "geometry/core/Tolerances.h"
#include "platform/LargeArrays.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>

namespace {

constexpr double kMergeDistance = tol::kCoarse;
constexpr double kMergeDistance2 = kMergeDistance * kMergeDistance;

template <class P>
double DistanceToRef(const P& p)
{
    const double dx = p.x - 1.0, dy = p.y - 1.0, dz = p.z - 1.0;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

using closepairs::Distance2;

// The arrays per point: for the normals of a mesh of millions of triangles each is tens of MB,
// beyond the blocks the allocator keeps in its heaps, and every merge took each page of them
// afresh from the system, one fault per 4 KB. The large-array pool keeps them for the next
// merge and maps fresh ones in large pages.
template <class T>
using PointArray = std::vector<T, platform::LargeArrayAllocator<T>>;

// The grid is used when the windows of keys are long: the mean window of evenly spread sample
// places. It costs two sorts, a pass over its cells and reads out of sequence per pass; short
// windows are cheaper read straight.
constexpr double kWideWindow = 100.0;
// Where the windows are not much longer than that, the points lie sparse and cells of the merge
// distance hold one or two: each costs its look-ups for little. The cells are then made wider,
// up to kWidestCells merge distances, about inversely to the window (on the normals of wavy
// grids from 160,000 to 500,000 triangles wider cells take up to a third less time, dense
// clusters of normals up to three times more).
constexpr double kCellWindow = 1500.0;
constexpr double kWidestCells = 6.0;
// How many resolutions ahead the records of a point (half as many for its partner) are fetched.
constexpr std::size_t kAhead = 16;

double CellWidth(double window)
{
    return kMergeDistance * std::clamp(kCellWindow / window, 1.0, kWidestCells);
}

template <class P>
int Merge(std::span<const P> points, std::vector<std::int32_t>& rep)
{
    const std::size_t n = points.size();
    // Equal keys ordered by index: the same result on every run. A key that is no number (a
    // point that is none) goes last, in index order: in the sort it would break the ordering
    // the sort relies on; there it ends every window it is met in, and its own.
    PointArray<std::pair<double, std::int32_t>> keys(n);
    for (std::size_t i = 0; i < n; ++i)
        keys[i] = {DistanceToRef(points[i]), std::int32_t(i)};
    StableSortByKey(keys);

    // Everything per point is held in key order, so that the scans read memory in sequence;
    // `at` leads from a point's index to its place.
    PointArray<P> sorted(n);
    PointArray<std::int32_t> at(n);
    for (std::size_t k = 0; k < n; ++k) {
        sorted[k] = points[std::size_t(keys[k].second)];
        at[std::size_t(keys[k].second)] = std::int32_t(k);
    }
    // The nearest later live point of every point that scans, found through a grid of cells at
    // least the merge distance wide; without the grid (short windows, or coordinates far beyond
    // unit normals) every scan reads its window of keys. The live points only become fewer, so a nearest point that
    // stays live stays the nearest: it is found again only for the points whose nearest was
    // merged away.
    CLaterNeighbourGrid<P> grid;
    const double window = MeanKeyWindow(keys, kMergeDistance, false);
    const bool gridded = window > kWideWindow && grid.Build(sorted, keys, kMergeDistance, CellWidth(window));
    // The grid holds its own copy; the scans that read a window beside it are few and read the
    // points where they lie.
    if (gridded) {
        sorted.clear();
        sorted.shrink_to_fit();
    }
    const auto held = [&sorted](std::size_t k) -> const P& { return sorted[k]; };
    const auto given = [&points, &keys](std::size_t k) -> const P& { return points[std::size_t(keys[k].second)]; };
    struct SNearest {
        double distance;
        std::int32_t place; // -1 none
    };
    PointArray<SNearest> nearest(gridded ? n : 0, SNearest{0.0, -1});
    PointArray<std::uint8_t> ask(gridded ? n : 0, 2); // as the grid's asking mark
    PointArray<double> best(n, DBL_MAX);
    PointArray<std::int8_t> state(n, 0); // -1 merged away, 1 paired in this pass
    // What the resolution in index order reads of a point and its partner, one look-up each.
    struct SLink {
        std::int32_t partner; // a place
        std::int32_t pairs;   // pairings so far
        std::int32_t index;
    };
    PointArray<SLink> link(n);
    for (std::size_t k = 0; k < n; ++k)
        link[k] = {std::int32_t(k), 0, keys[k].second};

    // A point that scanned its whole window (not yet paired in the pass) and found no partner
    // finds none in any later pass either: the live points only ever become fewer. It is no
    // longer scanned from, though others may still pair with it. `scan` holds the places still
    // scanned from, ascending.
    PointArray<std::int32_t> scan(n);
    for (std::size_t k = 0; k < n; ++k)
        scan[k] = std::int32_t(k);
    // The places paired in the current pass: only they hold state 1, so only they are reset
    // and resolved, and a pass that pairs few points costs little however many there are.
    // `marked` holds one bit per index of a point paired in the pass, read in index order.
    PointArray<std::int32_t> touched;
    PointArray<std::uint64_t> marked((n + 63) / 64, 0);
    const auto mark = [&marked](std::int32_t index) {
        marked[std::size_t(index) >> 6] |= std::uint64_t(1) << (std::size_t(index) & 63);
    };
    // The window of place e read straight: the later live points while their keys lie within
    // f of e's, the nearest taken into h and f.
    const auto scanWindow = [&](std::size_t e, double& f, std::int32_t& h, const auto& pointAt) {
        // In locals, so that the writes cannot be taken to change what the loop reads.
        const double key = keys[e].first;
        const P pe = pointAt(e);
        double bound = f;
        std::int32_t taken = h;
        for (std::size_t m = e + 1; m < n && keys[m].first - key < bound; ++m) {
            if (state[m] < 0)
                continue;
            const double d2 = Distance2(pe, pointAt(m));
            if (d2 < kMergeDistance2 && std::sqrt(d2) < bound) {
                taken = std::int32_t(m);
                bound = std::sqrt(d2);
            }
        }
        f = bound;
        h = taken;
    };
    for (bool paired = true; paired;) {
        paired = false;
        for (const std::int32_t p : touched)
            if (state[std::size_t(p)] > 0)
                state[std::size_t(p)] = 0;
        touched.clear();
        if (gridded)
            grid.Nearest(kMergeDistance, kMergeDistance2, [&](std::int32_t a, std::int32_t g, double d) {
                nearest[std::size_t(a)] = {d, g};
            });
        std::size_t kept = 0;
        for (std::size_t i = 0; i < scan.size(); ++i) {
            const std::size_t e = std::size_t(scan[i]);
            if (state[e] < 0)
                continue;
            const bool fresh = state[e] == 0;
            double f = fresh ? kMergeDistance : best[e];
            std::int32_t h = -1;
            const std::int32_t g = gridded ? nearest[e].place : -1;
            const double near = gridded ? nearest[e].distance : 0.0;
            // The window scan takes the nearest later live point g when it reaches it: it stops
            // at a key at least f past e's own, and f stays above g's distance until g is met,
            // so it reaches g whenever g's key lies no farther past e's than g itself. Only the
            // rounding of the keys can put it farther; then the window is read.
            if (gridded && (g < 0 || keys[std::size_t(g)].first - keys[e].first <= near)) {
                if (g >= 0 && near < f) {
                    h = g;
                    f = near;
                }
            } else if (gridded) {
                scanWindow(e, f, h, given);
            } else {
                scanWindow(e, f, h, held);
            }
            if (h < 0 && fresh) {
                if (gridded)
                    ask[e] = 0;
                continue;
            }
            scan[kept++] = std::int32_t(e);
            if (h < 0)
                continue;
            const std::size_t hh = std::size_t(h);
            best[e] = best[hh] = f;
            state[e] = state[hh] = 1;
            link[e].partner = h;
            link[hh].partner = std::int32_t(e);
            ++link[e].pairs;
            ++link[hh].pairs;
            mark(link[e].index);
            mark(link[hh].index);
        }
        scan.resize(kept);
        // Resolved in index order; ties go to the lower index. The places are listed first (they
        // are reset in the next pass), so that the records of points and partners a few
        // resolutions ahead are fetched while the current one is decided.
        for (std::size_t w = 0; w < marked.size(); ++w) {
            for (std::uint64_t bits = marked[w]; bits != 0; bits &= bits - 1)
                touched.push_back(at[w * 64 + std::size_t(std::countr_zero(bits))]);
            marked[w] = 0;
        }
        for (std::size_t i = 0; i < touched.size(); ++i) {
            if (i + kAhead < touched.size()) {
                const std::size_t ahead = std::size_t(touched[i + kAhead]);
                __builtin_prefetch(&link[ahead]);
                __builtin_prefetch(&state[ahead]);
            }
            if (i + kAhead / 2 < touched.size()) {
                const std::size_t partner = std::size_t(link[std::size_t(touched[i + kAhead / 2])].partner);
                __builtin_prefetch(&link[partner]);
                __builtin_prefetch(&state[partner]);
            }
            const std::size_t j = std::size_t(touched[i]);
            if (state[j] <= 0)
                continue;
            SLink& lj = link[j];
            const std::size_t e = std::size_t(lj.partner);
            if (state[e] < 0)
                continue;
            SLink& le = link[e];
            if (lj.pairs < le.pairs || (lj.pairs == le.pairs && le.index < lj.index)) {
                state[j] = -1;
                lj.partner = std::int32_t(e);
            } else {
                state[e] = -1;
                le.partner = std::int32_t(j);
            }
            paired = true;
        }
        if (gridded) {
            for (const std::int32_t e : scan)
                if (nearest[std::size_t(e)].place >= 0 && state[std::size_t(nearest[std::size_t(e)].place)] < 0)
                    ask[std::size_t(e)] = 2;
            grid.Keep([&](std::int32_t k) { return state[std::size_t(k)] < 0 ? -1 : int(ask[std::size_t(k)]); });
        }
    }

    // Representatives found in place order, where a point and its partner lie close, each
    // chain shortened to its end as it is walked.
    rep.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t r = k;
        // Chains end at a live point; the bound only guards against a chain that would not.
        for (std::size_t steps = 0; state[r] < 0 && steps < n; ++steps)
            r = std::size_t(link[r].partner);
        if (state[k] < 0)
            link[k].partner = std::int32_t(r);
        rep[std::size_t(link[k].index)] = link[r].index;
    }
    int merged = 0;
    for (std::size_t i = 0; i < n; ++i)
        merged += rep[i] != std::int32_t(i) ? 1 : 0;
    return merged;
}

} // namespace

int MergeNearPoints(std::span<const CVertex> points, std::vector<std::int32_t>& rep)
{
    return Merge(points, rep);
}

int MergeNearPoints(std::span<const CVektor> points, std::vector<std::int32_t>& rep)
{
    return Merge(points, rep);
}
