// Merging of nearly equal points (mesh normals) by pairing passes over a key-sorted list.
#include "geometry/core/PointSearch.h"
#include "geometry/core/ClosePairs.h"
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

using closepairs::Distance2;

// The points in slabs across the axis of their widest spread, each slab at least twice the
// merge distance wide: two points closer than the distance lie in one slab or in two that
// touch. A point's window of keys is met in those three slabs alone, merged in place order:
// on a sphere of normals the window of keys holds a share of all points, the slabs' windows a
// share of that. Each slab lists its points' places in ascending order, and each place knows
// where its scan starts in the touching slabs. Not built when it cannot help (fewer than four
// slabs) or cannot be trusted (a coordinate beyond kSlabReach, where the rounding of the
// division could part a close pair).
constexpr double kSlabReach = 1e9;
constexpr std::size_t kFewestSlabs = 4;

template <class P>
class CSlabs {
public:
    bool Build(const std::vector<P>& sorted)
    {
        const std::size_t n = sorted.size();
        double low[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, high[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
        for (const P& p : sorted) {
            const double c[3] = {p.x, p.y, p.z};
            if (!(std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2])))
                continue;
            for (int a = 0; a < 3; ++a) {
                if (std::fabs(c[a]) > kSlabReach)
                    return false;
                low[a] = std::min(low[a], c[a]);
                high[a] = std::max(high[a], c[a]);
            }
        }
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (high[a] - low[a] > high[axis] - low[axis])
                axis = a;
        const double spread = high[axis] - low[axis];
        if (!(spread >= 0.0) || n == 0)
            return false;
        m_axis = axis;
        m_low = low[axis];
        m_width = std::max(2.0 * kMergeDistance, spread / double(n));
        const std::size_t count = std::size_t(spread / m_width) + 1;
        if (count < kFewestSlabs)
            return false;
        // A counting sort by slab keeps the places ascending within each slab.
        m_slabOf.assign(n, -1);
        m_start.assign(count + 1, 0);
        for (std::size_t k = 0; k < n; ++k) {
            const P& p = sorted[k];
            if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)))
                continue;
            const std::size_t s = std::min(count - 1, std::size_t((Coordinate(p) - m_low) / m_width));
            m_slabOf[k] = std::int32_t(s);
            ++m_start[s + 1];
        }
        for (std::size_t s = 0; s < count; ++s)
            m_start[s + 1] += m_start[s];
        const std::size_t members = m_start[count];
        m_place.resize(members);
        m_at.resize(n);
        std::vector<std::int32_t> next(m_start.begin(), m_start.end() - 1);
        // Where a scan from place k starts in the two touching slabs: their first member after
        // k, taken from the members placed so far, so that no scan has to search for it.
        m_after.resize(2 * n);
        for (std::size_t k = 0; k < n; ++k) {
            if (m_slabOf[k] < 0)
                continue;
            const std::size_t s = std::size_t(m_slabOf[k]);
            m_after[2 * k] = s > 0 ? next[s - 1] : 0;
            m_after[2 * k + 1] = s + 1 < count ? next[s + 1] : 0;
            const std::int32_t i = next[s]++;
            m_place[std::size_t(i)] = std::int32_t(k);
            m_at[k] = i;
        }
        return true;
    }

    // The window of place e as the scan over all places would meet it, its places outside the
    // touching slabs left out (they lie farther than the merge distance): calls visit(m, d2)
    // for each later place m in place order while its key lies within the current bound f
    // of e's key; visit may lower f. Returns at once for a point that is no number.
    template <class Dead, class Visit>
    void ScanWindow(const std::vector<P>& sorted, const std::vector<std::pair<double, std::int32_t>>& keys,
                    std::size_t e, double keyE, double& f, Dead&& dead, Visit&& visit) const
    {
        const std::int32_t s = m_slabOf[e];
        if (s < 0)
            return;
        struct SCursor {
            std::int32_t at, end;
        };
        SCursor cursors[3];
        int used = 0;
        cursors[used++] = {m_at[e] + 1, m_start[std::size_t(s) + 1]};
        for (const int side : {0, 1}) {
            const std::int32_t t = side == 0 ? s - 1 : s + 1;
            if (t < 0 || std::size_t(t) + 1 >= m_start.size())
                continue;
            cursors[used++] = {m_after[2 * e + std::size_t(side)], m_start[std::size_t(t) + 1]};
        }
        const P& pe = sorted[e];
        for (;;) {
            int c = -1;
            for (int i = 0; i < used; ++i)
                if (cursors[i].at < cursors[i].end &&
                    (c < 0 || m_place[std::size_t(cursors[i].at)] < m_place[std::size_t(cursors[c].at)]))
                    c = i;
            if (c < 0)
                return;
            const std::size_t m = std::size_t(m_place[std::size_t(cursors[c].at++)]);
            if (!(keys[m].first - keyE < f))
                return;
            if (!dead(m))
                visit(m, Distance2(pe, sorted[m]));
        }
    }

private:
    double Coordinate(const P& p) const { return m_axis == 0 ? p.x : m_axis == 1 ? p.y : p.z; }

    int m_axis = 0;
    double m_low = 0.0;
    double m_width = 1.0;
    std::vector<std::int32_t> m_slabOf; // place -> slab, -1 for a point that is no number
    std::vector<std::int32_t> m_start;  // slab -> its first member; one more at the end
    std::vector<std::int32_t> m_at;     // place -> its member index
    std::vector<std::int32_t> m_after;  // place -> first member after it in slab - 1, slab + 1
    std::vector<std::int32_t> m_place;  // members: places, ascending within a slab
};

// Whether the windows of keys are long: the mean window of evenly spread sample places. The
// slabs cost a few look-ups per scan and reads out of sequence; short windows are cheaper
// read straight. From a mean of about a hundred the slabs already win: on the normals of a
// wavy grid of 160,000 triangles and on two million normals spread over the sphere they
// take a third less time.
constexpr double kWideWindow = 100.0;

bool WideWindows(const std::vector<std::pair<double, std::int32_t>>& keys)
{
    return MeanKeyWindow(keys, kMergeDistance, false) > kWideWindow;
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
    CSlabs<P> slabs;
    const bool slabbed = WideWindows(keys) && slabs.Build(sorted);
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
            const auto visit = [&](std::size_t m, double d2) {
                if (d2 < kMergeDistance2 && std::sqrt(d2) < f) {
                    h = std::int32_t(m);
                    f = std::sqrt(d2);
                }
            };
            if (slabbed) {
                slabs.ScanWindow(sorted, keys, e, keys[e].first, f, [&state](std::size_t m) { return state[m] < 0; }, visit);
            } else {
                for (std::size_t m = e + 1; m < n && keys[m].first - keys[e].first < f; ++m)
                    if (state[m] >= 0)
                        visit(m, Distance2(sorted[e], sorted[m]));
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
