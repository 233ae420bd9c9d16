// Merging of nearly equal points (mesh normals) by pairing passes over a key-sorted list.
#include "geometry/core/PointSearch.h"
#include "geometry/core/KeySort.h"
#include "geometry/core/Tolerances.h"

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

template <class P>
double Distance2(const P& a, const P& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

template <class P>
int Merge(std::span<const P> points, std::vector<std::int32_t>& rep)
{
    const std::size_t n = points.size();
    // Equal keys ordered by index: the same result on every run. A key that is no number (a
    // point that is none) goes last, in index order: in the sort it would break the ordering
    // the sort relies on; there it ends every window it is met in, and its own.
    std::vector<std::pair<double, std::int32_t>> keys(n);
    for (std::size_t i = 0; i < n; ++i)
        keys[i] = {DistanceToRef(points[i]), std::int32_t(i)};
    StableSortByKey(keys);

    // Everything per point is held in key order, so that the window scans read memory in
    // sequence; `at` leads from a point's index to its place.
    std::vector<P> sorted(n);
    std::vector<std::int32_t> at(n);
    for (std::size_t k = 0; k < n; ++k) {
        sorted[k] = points[std::size_t(keys[k].second)];
        at[std::size_t(keys[k].second)] = std::int32_t(k);
    }
    std::vector<double> best(n, DBL_MAX);
    std::vector<std::int8_t> state(n, 0); // -1 merged away, 1 paired in this pass
    std::vector<std::int32_t> partner(n);  // places
    std::vector<std::int32_t> pairs(n, 0);
    for (std::size_t k = 0; k < n; ++k)
        partner[k] = std::int32_t(k);

    // A point that scanned its whole window (not yet paired in the pass) and found no partner
    // finds none in any later pass either: the live points only ever become fewer. It is no
    // longer scanned from, though others may still pair with it. `scan` holds the places still
    // scanned from, ascending.
    std::vector<std::int32_t> scan(n);
    for (std::size_t k = 0; k < n; ++k)
        scan[k] = std::int32_t(k);
    // The places paired in the current pass: only they hold state 1, so only they are reset
    // and resolved, and a pass that pairs few points costs little however many there are.
    // `marked` holds one bit per index of a point paired in the pass, read in index order.
    std::vector<std::int32_t> touched;
    std::vector<std::uint64_t> marked((n + 63) / 64, 0);
    const auto mark = [&marked](std::int32_t index) {
        marked[std::size_t(index) >> 6] |= std::uint64_t(1) << (std::size_t(index) & 63);
    };
    for (bool paired = true; paired;) {
        paired = false;
        for (const std::int32_t p : touched)
            if (state[std::size_t(p)] > 0)
                state[std::size_t(p)] = 0;
        touched.clear();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < scan.size(); ++i) {
            const std::size_t e = std::size_t(scan[i]);
            if (state[e] < 0)
                continue;
            const bool fresh = state[e] == 0;
            double f = fresh ? kMergeDistance : best[e];
            std::int32_t h = -1;
            for (std::size_t m = e + 1; m < n && keys[m].first - keys[e].first < f; ++m) {
                if (state[m] < 0)
                    continue;
                const double d2 = Distance2(sorted[e], sorted[m]);
                if (d2 < kMergeDistance2 && std::sqrt(d2) < f) {
                    h = std::int32_t(m);
                    f = std::sqrt(d2);
                }
            }
            if (h < 0 && fresh)
                continue;
            scan[kept++] = std::int32_t(e);
            if (h < 0)
                continue;
            const std::size_t hh = std::size_t(h);
            best[e] = best[hh] = f;
            state[e] = state[hh] = 1;
            partner[e] = h;
            partner[hh] = std::int32_t(e);
            ++pairs[e];
            ++pairs[hh];
            mark(keys[e].second);
            mark(keys[hh].second);
        }
        scan.resize(kept);
        // Resolved in index order; ties go to the lower index.
        for (std::size_t w = 0; w < marked.size(); ++w) {
            for (std::uint64_t bits = marked[w]; bits != 0; bits &= bits - 1) {
                const std::size_t jIndex = w * 64 + std::size_t(std::countr_zero(bits));
                const std::size_t j = std::size_t(at[jIndex]);
                touched.push_back(std::int32_t(j)); // for the reset of the next pass
                if (state[j] <= 0)
                    continue;
                const std::size_t e = std::size_t(partner[j]);
                if (state[e] < 0)
                    continue;
                if (pairs[j] < pairs[e] || (pairs[j] == pairs[e] && keys[e].second < keys[j].second)) {
                    state[j] = -1;
                    partner[j] = std::int32_t(e);
                } else {
                    state[e] = -1;
                    partner[e] = std::int32_t(j);
                }
                paired = true;
            }
            marked[w] = 0;
        }
    }

    rep.resize(n);
    int merged = 0;
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t r = std::size_t(at[k]);
        // Chains end at a live point; the bound only guards against a chain that would not.
        for (std::size_t steps = 0; state[r] < 0 && steps < n; ++steps)
            r = std::size_t(partner[r]);
        rep[k] = keys[r].second;
        merged += rep[k] != std::int32_t(k) ? 1 : 0;
    }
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
