#include "geometry/core/PointSearch.h"
#include "geometry/core/KeySort.h"

#include "geometry/core/Tolerances.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

PointKeyList MakeKeys(std::span<const CVertex> points, unsigned int selector, const CVektor& direction)
{
    PointKeyList keys;
    keys.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        keys.emplace_back(points[i].Component(selector, &direction), static_cast<std::int32_t>(i));
    StableSortByKey(keys);
    return keys;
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
};

} // namespace

PointKeyList SortByDistanceToRef(std::span<const CVertex> points)
{
    return MakeKeys(points, 4, CVektor());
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
    const std::size_t n = m_points.size();
    if (n == 0)
        return -1;
    const std::size_t m = other.m_points.size();
    if (m == 0)
        AfxThrowInvalidArgException();
    const CVektor d = UnitDiagonal(other);
    const PointKeyList keys = MakeKeys(other.m_points, 6, d);
    out.resize(n);
    int result = -1;
    double resultDistance = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const CVertex& p = m_points[i];
        const double w = p.Component(6, &d);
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

int WeldPoints(std::span<const CVertex> points, std::vector<std::int32_t>& rep, double tolerance)
{
    const std::size_t n = points.size();
    rep.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        rep[i] = static_cast<std::int32_t>(i);
    const PointKeyList keys = SortByDistanceToRef(points);
    const double tolerance2 = tolerance * tolerance;
    std::vector<SCandidate> candidates;
    candidates.reserve(n / 10 + 1);

    // The points in key order, beside their keys: the scan below reads them in sequence
    // instead of jumping through the array (large meshes spend their time in cache misses).
    struct SKeyed {
        double key;
        CVertex p;
    };
    std::vector<SKeyed> sorted(n);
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
                candidates.push_back({s, std::min(b, d), std::max(b, d), 0});
        }
    }
    CompressPaths(rep);

    if (!candidates.empty()) {
        std::vector<std::int32_t> weight(n, 0);
        for (std::size_t i = 0; i < n; ++i)
            if (rep[i] != static_cast<std::int32_t>(i))
                ++weight[static_cast<std::size_t>(rep[i])];
        for (SCandidate& c : candidates) {
            c.first = rep[static_cast<std::size_t>(c.first)];
            c.second = rep[static_cast<std::size_t>(c.second)];
            ++weight[static_cast<std::size_t>(c.first)];
            ++weight[static_cast<std::size_t>(c.second)];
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
        std::stable_sort(candidates.begin(), candidates.end(), [](const SCandidate& a, const SCandidate& b) {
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
    for (unsigned int axis = 0; axis < 2; ++axis) {
        const PointKeyList keys = MakeKeys(m_points, axis, CVektor());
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
