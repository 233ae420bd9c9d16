#pragma once
// Nearest points between two point sets, find-or-add within a tolerance, clustering of
// points that lie within a tolerance of each other, and snapping of nearly equal
// coordinates. Distances are 3D Euclidean. The CVertexArray members are declared with the
// array (VertexArray.h) and defined in PointSearch.cpp:
//
// SortByKey(out, selector, d): out[i] = (key of point, index), ascending by key. The key is
//   CVertex::Component(selector, d): 0 x, 1 y, 2 z, 3 length, 4 distance to (1, 1, 1),
//   5 x + y + z, 6 dot product with d; selector 7 is 6 with d = the normalised diagonal of
//   the bounding box (a diagonal shorter than tol::kNoDirection unchanged).
// NearestIndices(other, out): for every point of this array, out[i] = an index of a point
//   of other near it, found by a stride search: other's indices 0, g, 2g, ... with
//   g = max(1, floor(sqrt(m / 2))), m / 2 an integer division, then every index strictly
//   within g of the best one. Approximate by design: about n (m / g + 2 g) distances instead
//   of n m. Returns the index into this array with the smallest distance (first on ties),
//   -1 for an empty array (out untouched); an empty other array is an invalid argument.
// NearestIndicesSorted(other, out): the same answer exactly, pruned by other's keys along
//   its unit diagonal: entries whose key differs by more than the best distance so far are
//   never compared. With otherKeys, those keys are other.SortByKey(keys, 7, {}) made once by
//   a caller that searches the same array many times; a list of another length is an invalid
//   argument.
// FindOrAdd(p, tol): the index of the nearest point when it lies within tol (inclusive),
//   otherwise p is appended and its new index returned.
// ClusterPoints(rep, tol): rep[i] = the index of the point that stands for point i (itself
//   when none). Exactly equal points merge at once; the other pairs closer than tol are
//   candidates, taken by the smaller end weight (the points it already stands for plus its
//   candidate pairs) and then by distance; the heavier end stands for the lighter one (the
//   lower index on equal weights), union-find with path compression. Returns the number of
//   points that stand for another point.
// CompactToRepresentatives(rep): after clustering, keeps the points that stand for
//   themselves, in order, and turns rep into a map from old to new indices; nothing happens
//   when no point was merged. A map of the wrong size or not compressed is an invalid
//   argument.
// SnapCoordinates(tol): for x, then y: sorted values are grouped from a group's first value
//   up to that value + tol; a group that is not all equal takes the value of its longest run
//   of equal values (the first run on ties, the first value when all differ), or 0 when that
//   value's magnitude is below tol. z is not touched.

#include "geometry/core/VertexArray.h"
#include "platform/IndexBlocks.h"
#include "platform/InvalidArgException.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

// The key list of points by their distance to (1, 1, 1) (selector 4).
PointKeyList SortByDistanceToRef(std::span<const CVertex> points);
// keys, the key list of the first points (as SortByDistanceToRef gives it), made the key list
// of all points: the keys of the points after them are sorted on their own and merged in. A
// list longer than the points is an invalid argument.
void ExtendKeysByDistanceToRef(std::span<const CVertex> points, PointKeyList& keys);

// CVertexArray::ClusterPoints on a plain sequence of points.
int WeldPoints(std::span<const CVertex> points, std::vector<std::int32_t>& rep, double tolerance);
// WeldPoints with the points' key list given (SortByDistanceToRef of the points; a list of
// another length is an invalid argument): for callers that keep it from one clustering to the
// next.
int WeldPoints(std::span<const CVertex> points, const PointKeyList& keys, std::vector<std::int32_t>& rep, double tolerance);

// CVertexArray::CompactToRepresentatives on any array of points (the meshes' points and
// normals): the one compaction behind both. Returns the number of elements removed. Long
// arrays are checked, numbered and moved in fixed blocks on the platform's threads (each block
// numbers its kept points after those of the blocks before it): the same result.
namespace pointsearch {
inline constexpr std::size_t kCompactInBlocks = std::size_t(1) << 17;
inline constexpr std::int64_t kNanosPerCompactBlock = 150'000;
} // namespace pointsearch

template <class T, class A>
int CompactToRepresentativesInBlocks(std::vector<T, A>& points, std::vector<std::int32_t>& rep)
{
    using pointsearch::kNanosPerCompactBlock;
    const std::size_t n = points.size();
    const std::size_t blocks = indexblocks::Count(n);
    std::vector<std::size_t> keptBefore(blocks + 1, 0);
    std::vector<char> bad(blocks, 0);
    const auto anyBad = [&bad]() { return std::find(bad.begin(), bad.end(), char(1)) != bad.end(); };
    indexblocks::ForEachBlock(n, kNanosPerCompactBlock, [&](std::size_t begin, std::size_t end, std::size_t b) {
        std::size_t kept = 0;
        for (std::size_t i = begin; i < end; ++i) {
            if (rep[i] < 0 || static_cast<std::size_t>(rep[i]) >= n)
                bad[b] = 1;
            else if (rep[i] == static_cast<std::int32_t>(i))
                ++kept;
        }
        keptBefore[b + 1] = kept;
    });
    if (anyBad())
        AfxThrowInvalidArgException();
    for (std::size_t b = 0; b < blocks; ++b)
        keptBefore[b + 1] += keptBefore[b];
    const std::size_t kept = keptBefore[blocks];
    if (kept == n)
        return 0;
    std::vector<std::int32_t> newIndex(n);
    indexblocks::ForEachBlock(n, kNanosPerCompactBlock, [&](std::size_t begin, std::size_t end, std::size_t b) {
        auto at = static_cast<std::int32_t>(keptBefore[b]);
        for (std::size_t i = begin; i < end; ++i)
            newIndex[i] = rep[i] == static_cast<std::int32_t>(i) ? at++ : -1;
    });
    // Checked before anything moves, so that a bad map leaves the array as it was.
    indexblocks::ForEachBlock(n, kNanosPerCompactBlock, [&](std::size_t begin, std::size_t end, std::size_t b) {
        for (std::size_t i = begin; i < end; ++i)
            if (newIndex[static_cast<std::size_t>(rep[i])] < 0)
                bad[b] = 1;
    });
    if (anyBad())
        AfxThrowInvalidArgException();
    std::vector<T, A> compact(kept);
    indexblocks::ForEachBlock(n, kNanosPerCompactBlock, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t i = begin; i < end; ++i) {
            if (newIndex[i] >= 0)
                compact[static_cast<std::size_t>(newIndex[i])] = points[i];
            rep[i] = newIndex[static_cast<std::size_t>(rep[i])];
        }
    });
    points.swap(compact);
    return static_cast<int>(n - kept);
}

template <class T, class A>
int CompactToRepresentatives(std::vector<T, A>& points, std::vector<std::int32_t>& rep)
{
    const std::size_t n = points.size();
    if (rep.size() != n)
        AfxThrowInvalidArgException();
    if (n >= pointsearch::kCompactInBlocks)
        return CompactToRepresentativesInBlocks(points, rep);
    std::vector<std::int32_t> newIndex(n, -1);
    std::int32_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (rep[i] < 0 || static_cast<std::size_t>(rep[i]) >= n)
            AfxThrowInvalidArgException();
        if (rep[i] == static_cast<std::int32_t>(i))
            newIndex[i] = kept++;
    }
    if (static_cast<std::size_t>(kept) == n)
        return 0;
    // Checked before anything moves, so that a bad map leaves the array as it was.
    for (std::size_t i = 0; i < n; ++i)
        if (newIndex[static_cast<std::size_t>(rep[i])] < 0)
            AfxThrowInvalidArgException();
    std::size_t to = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (newIndex[i] >= 0)
            points[to++] = points[i];
    points.resize(to);
    for (std::size_t i = 0; i < n; ++i)
        rep[i] = newIndex[static_cast<std::size_t>(rep[i])];
    return static_cast<int>(n - to);
}

// Pairs points closer than tol::kCoarse and merges each pair into one of its points (the one with more
// pairings, the lower index on ties), in passes until a pass pairs nothing; the points are
// scanned in the order of their distance to (1, 1, 1), in a window the triangle inequality
// bounds (each scan takes the nearest later point, found through a grid of cells of the merge
// distance when the windows are long). rep[i] := the point that point i was merged into (itself
// when none). Returns the number of points merged into another. Used for the normals of meshes.
int MergeNearPoints(std::span<const CVertex> points, std::vector<std::int32_t>& rep);
int MergeNearPoints(std::span<const CVektor> points, std::vector<std::int32_t>& rep);
