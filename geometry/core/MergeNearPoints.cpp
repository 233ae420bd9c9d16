// Merging of nearly equal points (mesh normals) by pairing passes over a key-sorted list.
#include "geometry/core/PointSearch.h"
#include "geometry/core/KeySort.h"
#include "geometry/core/Tolerances.h"

#include <algorithm>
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

using SKey = std::pair<double, std::int32_t>;

// Below this many keys, or when the keys give no range to spread, the general sort.
constexpr std::size_t kBucketMinimum = 256;
// Buckets longer than this are sorted by the library's stable sort.
constexpr std::size_t kInsertionMaximum = 16;

// Sorts keys made in index order as StableSortByKey does (ascending, equal keys by index, keys
// that are no number last in index order), for keys that are not negative: spread over about
// one bucket per key by their place between the least and the largest finite key (a
// nondecreasing function of the key, so no key lands in a bucket before a smaller one's), then
// each bucket sorted on its own. The distances the merge sorts spread evenly enough that
// the buckets hold a key or two.
void SortKeys(std::vector<SKey>& keys)
{
    const std::size_t n = keys.size();
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (const SKey& k : keys)
        if (std::isfinite(k.first)) {
            lo = std::min(lo, k.first);
            hi = std::max(hi, k.first);
        }
    const double scale = double(n) / (hi - lo);
    if (n < kBucketMinimum || !(lo < hi) || !(lo >= 0.0) || !std::isfinite(scale)) {
        StableSortByKey(keys);
        return;
    }
    // Bucket n holds the keys that are no number; an infinite key goes into the last of the others.
    const auto bucketOf = [&](double key) {
        if (std::isnan(key))
            return n;
        const double x = (key - lo) * scale;
        return x < double(n) ? std::size_t(x) : n - 1;
    };
    std::vector<std::uint32_t> bucket(n);
    std::vector<std::uint32_t> start(n + 2, 0);
    for (std::size_t i = 0; i < n; ++i) {
        bucket[i] = std::uint32_t(bucketOf(keys[i].first));
        ++start[bucket[i] + 1];
    }
    for (std::size_t b = 1; b < start.size(); ++b)
        start[b] += start[b - 1];
    std::vector<SKey> out(n);
    {
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < n; ++i)
            out[next[bucket[i]]++] = keys[i];
    }
    const auto less = [](const SKey& a, const SKey& b) { return a.first < b.first; };
    for (std::size_t b = 0; b < n; ++b) {
        const std::size_t first = start[b], last = start[b + 1];
        if (last - first <= 1)
            continue;
        if (last - first > kInsertionMaximum) {
            std::stable_sort(out.begin() + std::ptrdiff_t(first), out.begin() + std::ptrdiff_t(last), less);
            continue;
        }
        for (std::size_t i = first + 1; i < last; ++i) {
            const SKey k = out[i];
            std::size_t j = i;
            for (; j > first && k.first < out[j - 1].first; --j)
                out[j] = out[j - 1];
            out[j] = k;
        }
    }
    keys.swap(out);
}

template <class P>
int Merge(std::span<const P> points, std::vector<std::int32_t>& rep)
{
    const std::size_t n = points.size();
    // Equal keys ordered by index: the same result on every run. A key that is no number (a
    // point that is none) goes last, in index order: in the sort it would break the ordering
    // the sort relies on; there it ends every window it is met in, and its own.
    std::vector<SKey> keys(n);
    for (std::size_t i = 0; i < n; ++i)
        keys[i] = {DistanceToRef(points[i]), std::int32_t(i)};
    SortKeys(keys);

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
    std::vector<std::int32_t> touched;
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
            touched.push_back(keys[e].second);
            touched.push_back(keys[hh].second);
        }
        scan.resize(kept);
        // Resolved in index order; ties go to the lower index.
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        for (std::int32_t& jIndex : touched) {
            jIndex = at[std::size_t(jIndex)]; // its place, for the reset of the next pass
            const std::size_t j = std::size_t(jIndex);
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
