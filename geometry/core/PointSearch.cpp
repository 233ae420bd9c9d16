#include "geometry/core/PointSearch.h"
#include "geometry/core/BlockSort.h"
#include "geometry/core/ClosePairs.h"
#include "geometry/core/KeySort.h"
#include "platform/IndexBlocks.h"
#include "platform/LargeArrays.h"

#include "geometry/core/Tolerances.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Arrays of one entry a point: tens of MB for the millions of points of a large mesh, beyond
// the blocks the allocator keeps in its heaps. From the large-array pool the next weld finds
// them again instead of taking every page afresh from the system.
template <class T>
using PointArray = std::vector<T, platform::LargeArrayAllocator<T>>;

// What keying a block of points costs, roughly.
constexpr std::int64_t kNanosPerKeyBlock = 400'000;

// The keys of the points in index order.
PointKeyList KeysInIndexOrder(std::span<const CVertex> points, unsigned int selector, const CVektor& direction)
{
    PointKeyList keys(points.size());
    indexblocks::ForEachBlock(points.size(), kNanosPerKeyBlock, [&](std::size_t begin, std::size_t end, std::size_t) {
        if (selector == 6) { // the dot product along the direction, as Component works it out
            for (std::size_t i = begin; i < end; ++i)
                keys[i] = {CVektor(points[i].x, points[i].y, points[i].z).Dot(direction), static_cast<std::int32_t>(i)};
            return;
        }
        for (std::size_t i = begin; i < end; ++i)
            keys[i] = {points[i].Component(selector, &direction), static_cast<std::int32_t>(i)};
    });
    return keys;
}

PointKeyList MakeKeys(std::span<const CVertex> points, unsigned int selector, const CVektor& direction)
{
    PointKeyList keys = KeysInIndexOrder(points, selector, direction);
    StableSortByKey(keys);
    return keys;
}

PointKeyList DistanceKeysInIndexOrder(std::span<const CVertex> points)
{
    return KeysInIndexOrder(points, 4, CVektor());
}

// The normalised diagonal of the box of the points; a diagonal without direction stays.
CVektor UnitDiagonal(const CVertexArray& points)
{
    const SBox3D box = points.GetBoundingBox();
    CVektor d = box.IsEmpty() ? CVektor() : CVektor(box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin);
    const double length = d.Length();
    if (length >= tol::kNoDirection)
        d = CVektor(d.x / length, d.y / length, d.z / length);
    return d;
}

std::int32_t Root(std::vector<std::int32_t>& rep, std::int32_t i)
{
    std::int32_t root = i;
    while (rep[static_cast<std::size_t>(root)] != root)
        root = rep[static_cast<std::size_t>(root)];
    while (rep[static_cast<std::size_t>(i)] != root) {
        const std::int32_t next = rep[static_cast<std::size_t>(i)];
        rep[static_cast<std::size_t>(i)] = root;
        i = next;
    }
    return root;
}

void CompressPaths(std::vector<std::int32_t>& rep)
{
    for (std::size_t i = 0; i < rep.size(); ++i)
        Root(rep, static_cast<std::int32_t>(i));
}

struct SCandidate {
    double distance2;
    std::int32_t first;  // stands for the second when both still stand for themselves
    std::int32_t second;
    std::int32_t lighter; // the smaller of the two weights
    std::int32_t copies;  // the pair stands for this many (the copies of one point)
};

} // namespace

PointKeyList SortByDistanceToRef(std::span<const CVertex> points)
{
    return MakeKeys(points, 4, CVektor());
}

void ExtendKeysByDistanceToRef(std::span<const CVertex> points, PointKeyList& keys)
{
    const std::size_t known = keys.size();
    if (known > points.size())
        AfxThrowInvalidArgException();
    if (known == points.size())
        return;
    if (known == 0) {
        keys = MakeKeys(points, 4, CVektor());
        return;
    }
    const PointKeyList added = MakeKeys(points.subspan(known), 4, CVektor());
    PointKeyList all;
    all.reserve(points.size());
    // The order StableSortByKey gives: by key, keys that are no number last, equal keys by
    // index; every added point comes after every known one.
    const auto before = [](const std::pair<double, std::int32_t>& a, const std::pair<double, std::int32_t>& b) {
        return a.first < b.first || (std::isnan(b.first) && !std::isnan(a.first));
    };
    const auto offset = static_cast<std::int32_t>(known);
    auto k = keys.begin();
    for (const auto& [key, index] : added) {
        const std::pair<double, std::int32_t> entry{key, index + offset};
        for (; k != keys.end() && !before(entry, *k); ++k)
            all.push_back(*k);
        all.push_back(entry);
    }
    all.insert(all.end(), k, keys.end());
    keys.swap(all);
}

void CVertexArray::SortByKey(PointKeyList& out, int selector, const CVektor& direction) const
{
    CVektor d = direction;
    if (selector == 7) {
        selector = 6;
        d = UnitDiagonal(*this);
    }
    out = MakeKeys(m_points, static_cast<unsigned int>(selector), d);
}

int CVertexArray::NearestIndices(const CVertexArray& other, std::vector<std::int32_t>& out) const
{
    const std::size_t n = m_points.size();
    if (n == 0)
        return -1;
    const std::size_t m = other.m_points.size();
    if (m == 0)
        AfxThrowInvalidArgException();
    const std::size_t stride = std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(static_cast<double>(m / 2))));
    out.resize(n);
    const CVertex* o = other.m_points.data();
    int result = -1;
    double resultDistance = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const CVertex& p = m_points[i];
        std::size_t best = 0;
        double bestDistance = DBL_MAX;
        for (std::size_t j = 0; j < m; j += stride) {
            const double d = p.SquaredDistanceTo(o[j]);
            if (d < bestDistance) {
                bestDistance = d;
                best = j;
            }
        }
        if (stride >= 2) {
            const std::size_t from = best >= stride ? best - stride + 1 : 0;
            const std::size_t to = std::min(m - 1, best + stride - 1);
            const std::size_t coarse = best;
            for (std::size_t j = from; j <= to; ++j) {
                if (j == coarse)
                    continue;
                const double d = p.SquaredDistanceTo(o[j]);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = j;
                }
            }
        }
        out[i] = static_cast<std::int32_t>(best);
        if (result < 0 || bestDistance < resultDistance) {
            result = static_cast<int>(i);
            resultDistance = bestDistance;
        }
    }
    return result;
}

int CVertexArray::NearestIndicesSorted(const CVertexArray& other, std::vector<std::int32_t>& out) const
{
    if (m_points.empty())
        return -1;
    if (other.m_points.empty())
        AfxThrowInvalidArgException();
    return NearestIndicesSorted(other, MakeKeys(other.m_points, 6, UnitDiagonal(other)), out);
}

int CVertexArray::NearestIndicesSorted(const CVertexArray& other, const PointKeyList& keys,
                                       std::vector<std::int32_t>& out) const
{
    const std::size_t n = m_points.size();
    if (n == 0)
        return -1;
    const std::size_t m = other.m_points.size();
    if (m == 0 || keys.size() != m)
        AfxThrowInvalidArgException();
    const CVektor d = UnitDiagonal(other);
    out.resize(n);
    int result = -1;
    double resultDistance = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const CVertex& p = m_points[i];
        const double w = CVektor(p.x, p.y, p.z).Dot(d); // the key, as Component(6, &d) works it out
        // The first of the first m - 1 entries whose key exceeds w, else the last entry.
        const auto firstAbove = std::upper_bound(keys.begin(), keys.end() - 1, w,
                                                 [](double v, const auto& entry) { return v < entry.first; });
        const std::size_t start = static_cast<std::size_t>(firstAbove - keys.begin());
        std::int32_t best = -1;
        double bestDistance2 = DBL_MAX;
        double bound = DBL_MAX; // the best distance, not squared: keys are lengths
        auto examine = [&](std::size_t k) {
            const double d2 = p.SquaredDistanceTo(other.m_points[static_cast<std::size_t>(keys[k].second)]);
            if (d2 < bestDistance2) {
                bestDistance2 = d2;
                bound = std::sqrt(d2);
                best = keys[k].second;
            }
        };
        for (std::size_t k = start + 1; k-- > 0 && w - keys[k].first <= bound;)
            examine(k);
        for (std::size_t k = start + 1; k < m && keys[k].first - w <= bound; ++k)
            examine(k);
        out[i] = best;
        if (result < 0 || bestDistance2 < resultDistance) {
            result = static_cast<int>(i);
            resultDistance = bestDistance2;
        }
    }
    return result;
}

int CVertexArray::FindOrAdd(const CVertex& point, double tolerance)
{
    std::size_t best = 0;
    double bestDistance = DBL_MAX;
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const double d = point.SquaredDistanceTo(m_points[i]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    if (!m_points.empty() && bestDistance <= tolerance * tolerance)
        return static_cast<int>(best);
    return static_cast<int>(Add(point));
}

namespace {

struct SWeldPair {
    std::int32_t first; // earlier in key order once ordered
    std::int32_t second;
    double distance2;
};

// Orders the pairs by the key order of their points (distance to (1, 1, 1), then index): each
// pair earlier point first, the pairs by their earlier and then their later point. Pairs whose
// keys lie farther apart than the tolerance are dropped (a difference that is no number, of
// two infinite keys, as well). `byIndex`, when not empty, holds the points' keys in index
// order; else the keys are worked out here.
void OrderByKeys(std::span<const CVertex> points, std::span<const std::pair<double, std::int32_t>> byIndex,
                 std::vector<SWeldPair>& pairs, double tolerance)
{
    if (pairs.empty())
        return;
    const std::size_t n = points.size();
    PointArray<std::int32_t> place(n, -1);
    std::size_t marked = 0;
    for (const SWeldPair& p : pairs)
        for (const std::int32_t i : {p.first, p.second})
            if (place[static_cast<std::size_t>(i)] < 0) {
                place[static_cast<std::size_t>(i)] = 0;
                ++marked;
            }
    // In index order first, so that equal keys end in index order as in the full key list.
    PointKeyList keys;
    keys.reserve(marked);
    for (std::size_t i = 0; i < n; ++i)
        if (place[i] == 0)
            keys.emplace_back(byIndex.empty() ? points[i].Component(4, nullptr) : byIndex[i].first, static_cast<std::int32_t>(i));
    StableSortByKey(keys);
    PointArray<double> keyOf(n);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        place[static_cast<std::size_t>(keys[k].second)] = static_cast<std::int32_t>(k);
        keyOf[static_cast<std::size_t>(keys[k].second)] = keys[k].first;
    }
    std::size_t kept = 0;
    for (SWeldPair p : pairs) {
        if (place[static_cast<std::size_t>(p.second)] < place[static_cast<std::size_t>(p.first)])
            std::swap(p.first, p.second);
        if (keyOf[static_cast<std::size_t>(p.second)] - keyOf[static_cast<std::size_t>(p.first)] <= tolerance)
            pairs[kept++] = p;
    }
    pairs.resize(kept);
    // The places of a pair's points are the pair's own: one order, however it is sorted.
    StableSortInBlocks(pairs, [&place](const SWeldPair& a, const SWeldPair& b) {
        const std::int32_t fa = place[static_cast<std::size_t>(a.first)], fb = place[static_cast<std::size_t>(b.first)];
        return fa != fb ? fa < fb : place[static_cast<std::size_t>(a.second)] < place[static_cast<std::size_t>(b.second)];
    });
}

bool SameCoordinates(const CVertex& a, const CVertex& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Whether the key of the point (its distance to (1, 1, 1)) is finite: coordinates of ordinary
// size answer without the square root.
bool FiniteKey(const CVertex& p)
{
    constexpr double kPlain = 1e150; // squares without overflow: not a tolerance
    if (std::fabs(p.x) < kPlain && std::fabs(p.y) < kPlain && std::fabs(p.z) < kPlain)
        return true;
    return std::isfinite(p.Component(4, nullptr));
}

// What the grid finds in one block of its points: pairs, and copies (later point, earlier).
struct SGridFinds {
    std::vector<SWeldPair> pairs;
    std::vector<std::pair<std::int32_t, std::int32_t>> copies;
    bool underflow = false;
};

// The pairs of all blocks, in block order.
std::vector<SWeldPair> JoinPairs(std::vector<SGridFinds>& found)
{
    std::size_t total = 0;
    for (const SGridFinds& f : found)
        total += f.pairs.size();
    std::vector<SWeldPair> pairs;
    pairs.reserve(total);
    for (SGridFinds& f : found) {
        pairs.insert(pairs.end(), f.pairs.begin(), f.pairs.end());
        std::vector<SWeldPair>().swap(f.pairs);
    }
    return pairs;
}

// The pairs through the grid: what the scan by keys finds, for windows of keys too long to
// read through. The grid's blocks run side by side; each keeps its finds, and the copies take
// the smallest index (the same in any order) while the pairs are ordered by keys after.
void PairThroughGrid(std::span<const CVertex> points, std::span<const std::pair<double, std::int32_t>> byIndex,
                     std::vector<std::int32_t>& rep, double tolerance, std::vector<SCandidate>& candidates)
{
    const std::size_t n = points.size();
    const double tolerance2 = tolerance * tolerance;
    std::vector<SGridFinds> found(indexblocks::Count(n));
    ForEachClosePair(points, tolerance, [&](std::size_t block, std::int32_t i, std::int32_t j, double s, const CVertex& pi,
                                            const CVertex& pj) {
        SGridFinds& out = found[block];
        if (SameCoordinates(pi, pj)) {
            // Copies whose key is infinite are outside each other's window: never merged.
            if (FiniteKey(pj))
                out.copies.emplace_back(j, i);
        } else if (s == 0.0) {
            out.underflow = true;
        } else if (s < tolerance2) {
            out.pairs.push_back({i, j, s});
        }
    });
    bool underflow = false;
    for (SGridFinds& f : found) {
        underflow = underflow || f.underflow;
        for (const auto& [j, i] : f.copies)
            rep[static_cast<std::size_t>(j)] = std::min(rep[static_cast<std::size_t>(j)], i);
        std::vector<std::pair<std::int32_t, std::int32_t>>().swap(f.copies);
    }
    std::vector<SWeldPair> pairs = JoinPairs(found);
    if (!underflow) {
        // rep holds the first point of each group; pairs between groups once, by their first
        // points, with the copies of the later group.
        std::vector<std::int32_t> members(pairs.empty() ? 0 : n, 0);
        if (!pairs.empty())
            for (std::size_t i = 0; i < n; ++i)
                ++members[static_cast<std::size_t>(rep[i])];
        std::erase_if(pairs, [&rep](const SWeldPair& p) {
            return rep[static_cast<std::size_t>(p.first)] != p.first || rep[static_cast<std::size_t>(p.second)] != p.second;
        });
        OrderByKeys(points, byIndex, pairs, tolerance);
        for (const SWeldPair& p : pairs)
            candidates.push_back({p.distance2, std::min(p.first, p.second), std::max(p.first, p.second), 0,
                                  members[static_cast<std::size_t>(p.second)]});
    } else {
        for (std::size_t i = 0; i < n; ++i)
            rep[i] = static_cast<std::int32_t>(i);
        pairs.clear();
        for (SGridFinds& f : found)
            f = SGridFinds();
        ForEachClosePair(points, tolerance, [&](std::size_t block, std::int32_t i, std::int32_t j, double s, const CVertex&,
                                                const CVertex&) {
            if (s == 0.0 || s < tolerance2)
                found[block].pairs.push_back({i, j, s});
        });
        pairs = JoinPairs(found);
        OrderByKeys(points, byIndex, pairs, tolerance);
        for (const SWeldPair& p : pairs) {
            const std::int32_t b = p.first, d = p.second;
            if (rep[static_cast<std::size_t>(b)] != b || rep[static_cast<std::size_t>(d)] != d)
                continue;
            if (p.distance2 == 0.0)
                rep[static_cast<std::size_t>(d)] = b;
            else
                candidates.push_back({p.distance2, std::min(b, d), std::max(b, d), 0, 1});
        }
    }
}

// The rule itself: every point in key order against the later points of its window of keys.
void ScanByKeys(std::span<const CVertex> points, const PointKeyList& keys, std::vector<std::int32_t>& rep,
                double tolerance, std::vector<SCandidate>& candidates)
{
    const std::size_t n = points.size();
    const double tolerance2 = tolerance * tolerance;
    // The points in key order, beside their keys: the scan below reads them in sequence
    // instead of jumping through the array (large meshes spend their time in cache misses).
    struct SKeyed {
        double key;
        CVertex p;
    };
    PointArray<SKeyed> sorted(n);
    for (std::size_t k = 0; k < n; ++k)
        sorted[k] = {keys[k].first, points[static_cast<std::size_t>(keys[k].second)]};

    // The key moves by no more than the distance between two points: only neighbours in key
    // order within tolerance can be close. A pair at or beyond the tolerance changes nothing,
    // so the distance is tested before the representative.
    for (std::size_t k = 0; k < n; ++k) {
        const std::int32_t b = keys[k].second;
        if (rep[static_cast<std::size_t>(b)] != b)
            continue;
        const CVertex& pb = sorted[k].p;
        for (std::size_t l = k + 1; l < n && sorted[l].key - sorted[k].key <= tolerance; ++l) {
            const double s = pb.SquaredDistanceTo(sorted[l].p);
            if (s != 0.0 && !(s < tolerance2))
                continue;
            const std::int32_t d = keys[l].second;
            if (rep[static_cast<std::size_t>(d)] != d)
                continue;
            if (s == 0.0)
                rep[static_cast<std::size_t>(d)] = b;
            else
                candidates.push_back({s, std::min(b, d), std::max(b, d), 0, 1});
        }
    }
}

// Whether the windows of keys are long: the mean window of evenly spread sample places. Short
// windows are read straight through; long ones (a coarse tolerance over a large flat part,
// whose points lie on rings of equal key) go through the grid.
constexpr double kLongWindow = 64.0;

bool LongWindows(const PointKeyList& keys, double tolerance)
{
    return MeanKeyWindow(keys, tolerance, true) > kLongWindow;
}

} // namespace


// The rule: the points are taken in key order (distance to (1, 1, 1), then index); a point
// not yet merged pairs with each later point not yet merged whose key lies within tolerance
// of its own and whose squared distance is 0 (merged into it at once) or below tolerance^2 (a
// candidate, once per such point). Where the windows of keys are long, only the points of
// close pairs take part: the pairs are found through the grid (ClosePairs.h) and put in the
// order of the points' keys. Points with equal coordinates have equal keys and distances:
// the first of them by index takes the others in and makes the candidates, each candidate to
// a group once per member, so that the pairs among copies (an STL file's corners come six
// times) are never ordered. A squared distance of 0 between points that differ (a difference
// whose square is below the smallest double) breaks that: then every pair is ordered.
namespace {

// The pairs found, merged: copies at once (rep), then the candidates lightest first.
int Resolve(std::vector<std::int32_t>& rep, std::vector<SCandidate>& candidates)
{
    const std::size_t n = rep.size();
    CompressPaths(rep);
    if (!candidates.empty()) {
        std::vector<std::int32_t> weight(n, 0);
        for (std::size_t i = 0; i < n; ++i)
            if (rep[i] != static_cast<std::int32_t>(i))
                ++weight[static_cast<std::size_t>(rep[i])];
        for (SCandidate& c : candidates) {
            c.first = rep[static_cast<std::size_t>(c.first)];
            c.second = rep[static_cast<std::size_t>(c.second)];
            weight[static_cast<std::size_t>(c.first)] += c.copies;
            weight[static_cast<std::size_t>(c.second)] += c.copies;
        }
        for (SCandidate& c : candidates) {
            std::int32_t wFirst = weight[static_cast<std::size_t>(c.first)];
            std::int32_t wSecond = weight[static_cast<std::size_t>(c.second)];
            if (wSecond > wFirst || (wSecond == wFirst && c.second < c.first)) {
                std::swap(c.first, c.second);
                std::swap(wFirst, wSecond);
            }
            c.lighter = wSecond;
        }
        StableSortInBlocks(candidates, [](const SCandidate& a, const SCandidate& b) {
            return a.lighter != b.lighter ? a.lighter < b.lighter : a.distance2 < b.distance2;
        });
        for (const SCandidate& c : candidates)
            if (rep[static_cast<std::size_t>(c.first)] == c.first && rep[static_cast<std::size_t>(c.second)] == c.second)
                rep[static_cast<std::size_t>(c.second)] = c.first;
        CompressPaths(rep);
    }

    int merged = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (rep[i] != static_cast<std::int32_t>(i))
            ++merged;
    return merged;
}

void EachStandsForItself(std::size_t n, std::vector<std::int32_t>& rep)
{
    rep.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        rep[i] = static_cast<std::int32_t>(i);
}

// WeldPoints on the points' key list (sorted): the scan reads it; the grid orders its pairs by
// keys of their own.
int WeldByKeys(std::span<const CVertex> points, const PointKeyList& keys, std::vector<std::int32_t>& rep, double tolerance)
{
    const std::size_t n = points.size();
    if (keys.size() != n)
        AfxThrowInvalidArgException();
    EachStandsForItself(n, rep);
    std::vector<SCandidate> candidates;
    if (LongWindows(keys, tolerance))
        PairThroughGrid(points, {}, rep, tolerance, candidates);
    else
        ScanByKeys(points, keys, rep, tolerance, candidates);
    return Resolve(rep, candidates);
}

// From this many points on, the choice between the scan and the grid is made on the keys as
// they come (MeanKeyWindowUnsorted): the grid never needs them sorted.
constexpr std::size_t kChooseUnsorted = std::size_t(1) << 17;

} // namespace

int WeldPoints(std::span<const CVertex> points, std::vector<std::int32_t>& rep, double tolerance)
{
    // The keys in index order; sorted only for the scan.
    PointKeyList keys = DistanceKeysInIndexOrder(points);
    double window = 0.0;
    if (points.size() >= kChooseUnsorted && MeanKeyWindowUnsorted(keys, tolerance, window) && window > kLongWindow) {
        EachStandsForItself(points.size(), rep);
        std::vector<SCandidate> candidates;
        PairThroughGrid(points, keys, rep, tolerance, candidates);
        return Resolve(rep, candidates);
    }
    StableSortByKey(keys);
    return WeldByKeys(points, keys, rep, tolerance);
}

int WeldPoints(std::span<const CVertex> points, const PointKeyList& keys, std::vector<std::int32_t>& rep, double tolerance)
{
    return WeldByKeys(points, keys, rep, tolerance);
}

int CVertexArray::ClusterPoints(std::vector<std::int32_t>& rep, double tolerance) const
{
    return WeldPoints(m_points, rep, tolerance);
}

void CVertexArray::CompactToRepresentatives(std::vector<std::int32_t>& rep)
{
    ::CompactToRepresentatives(m_points, rep);
}

void CVertexArray::SnapCoordinates(double tolerance)
{
    const std::size_t n = m_points.size();
    PointKeyList keys(n);
    for (unsigned int axis = 0; axis < 2; ++axis) {
        // MakeKeys for the selectors x and y, without the general key function per point.
        for (std::size_t i = 0; i < n; ++i)
            keys[i] = {m_points[i][static_cast<int>(axis)], static_cast<std::int32_t>(i)};
        StableSortByKey(keys);
        for (std::size_t start = 0; start < n;) {
            const double first = keys[start].first;
            std::size_t end = start + 1;
            while (end < n && keys[end].first - first <= tolerance)
                ++end;
            // The longest run of equal values; the first one on ties.
            std::size_t bestRun = 0;
            double value = first;
            for (std::size_t r = start; r < end;) {
                std::size_t e = r + 1;
                while (e < end && keys[e].first == keys[r].first)
                    ++e;
                if (e - r > bestRun) {
                    bestRun = e - r;
                    value = keys[r].first;
                }
                r = e;
            }
            if (bestRun < end - start) {
                if (std::fabs(value) < tolerance)
                    value = 0.0;
                for (std::size_t k = start; k < end; ++k)
                    m_points[static_cast<std::size_t>(keys[k].second)][static_cast<int>(axis)] = value;
            }
            start = end;
        }
    }
}
