#include "geometry/curves/SortChain.h"

#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/CurveJoin.h"
#include "geometry/curves/Spline.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace {

// What the curve join takes: anything else would be dropped by it.
bool TakesPart(const CGeo& g)
{
    return g.IsVertex() || g.IsEdge() || g.IsCircle() || g.IsConic() || g.IsSpline();
}

// The ends of the members taking part, read once and kept in step with the joins, so that
// the scans make no virtual calls and allocate nothing. For the closest-pair scan the finite
// ends are also kept sorted by x: a pair whose x values lie farther apart than the best gap
// found so far cannot win, which leaves only near neighbours to measure.
class CChainEnds {
public:
    explicit CChainEnds(const CGroupArray& group)
    {
        for (std::int32_t i = 0; i < group.GetSize(); ++i)
            if (const CGeo* g = group.GetAt(i); g && TakesPart(*g))
                m_ends.push_back({i, g->GetStartPoint(), g->GetEndPoint(), g->IsVertex()});
        m_byX.reserve(2 * m_ends.size());
        for (std::int32_t k = 0; k < Size(); ++k)
            AddKeys(k, false);
        std::sort(m_byX.begin(), m_byX.end(), [](const SKey& l, const SKey& r) { return l.x < r.x; });
    }

    std::int32_t Size() const { return static_cast<std::int32_t>(m_ends.size()); }
    std::int32_t Slot(std::int32_t k) const { return m_ends[static_cast<std::size_t>(k)].slot; }

    // Mode 5 and the closest-pair scan; a and b of the result index the members taking
    // part, not the slots.
    SChainPair ScanConsecutive(double tolerance) const;
    SChainPair ScanClosest() const;

    // Member a became geo and member b's slot was removed.
    void Joined(std::int32_t a, std::int32_t b, const CGeo& geo)
    {
        SEnds& e = m_ends[static_cast<std::size_t>(a)];
        e = {e.slot, geo.GetStartPoint(), geo.GetEndPoint(), geo.IsVertex()};
        const std::int32_t slot = Slot(b);
        m_ends.erase(m_ends.begin() + b);
        for (SEnds& other : m_ends)
            if (other.slot > slot)
                --other.slot;
        std::erase_if(m_byX, [a, b](SKey& key) {
            if (key.member == a || key.member == b)
                return true;
            if (key.member > b)
                --key.member;
            return false;
        });
        AddKeys(a > b ? a - 1 : a, true);
    }

private:
    struct SEnds {
        std::int32_t slot;
        CVertex start;
        CVertex end;
        bool point;
    };
    struct SKey {
        double x;
        std::int32_t member;
        bool isEnd;
    };

    static bool Finite(const CVertex& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
    const CVertex& Point(const SKey& key) const
    {
        const SEnds& e = m_ends[static_cast<std::size_t>(key.member)];
        return key.isEnd ? e.end : e.start;
    }
    // Ends that are not finite are left out: their gaps never win a scan.
    void AddKeys(std::int32_t k, bool sorted)
    {
        const SEnds& e = m_ends[static_cast<std::size_t>(k)];
        for (const bool isEnd : {false, true}) {
            const CVertex& p = isEnd ? e.end : e.start;
            if (!Finite(p))
                continue;
            const SKey key{p.x, k, isEnd};
            if (sorted)
                m_byX.insert(std::upper_bound(m_byX.begin(), m_byX.end(), key,
                                              [](const SKey& l, const SKey& r) { return l.x < r.x; }),
                             key);
            else
                m_byX.push_back(key);
        }
    }

    std::vector<SEnds> m_ends;
    std::vector<SKey> m_byX;
};

// The distance as CVertex::DistanceTo computes it, inline for the scans.
inline double Gap(const CVertex& p, const CVertex& q)
{
    const double dx = p.x - q.x;
    const double dy = p.y - q.y;
    const double dz = p.z - q.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

SChainPair CChainEnds::ScanConsecutive(double tolerance) const
{
    SChainPair best;
    const std::size_t n = m_ends.size();
    if (n < 2)
        return best;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = i + 1 == n ? 0 : i + 1;
        const double x = Gap(m_ends[i].end, m_ends[j].start);
        const double t = n >= 3 ? Gap(m_ends[i].start, m_ends[j].end) : DBL_MAX;
        if (x < tolerance && t > tolerance) {
            best = {static_cast<std::int32_t>(i), static_cast<std::int32_t>(j), 1, x};
            if (x == 0.0)
                break;
        }
    }
    return best;
}

// The scan over all pairs a < b and kinds 1 .. 4 keeps the first smallest gap, which is the
// smallest (gap, a, b, kind) in that order: that is what this search finds, visiting the
// ends by x. A gap never undercuts the x distance of its ends (up to rounding, which the
// margin covers, and underflow, below which nothing is skipped).
SChainPair CChainEnds::ScanClosest() const
{
    SChainPair best;
    const std::size_t count = m_byX.size();
    for (std::size_t i = 0; i < count; ++i) {
        const SKey& p = m_byX[i];
        for (std::size_t j = i + 1; j < count; ++j) {
            const SKey& q = m_byX[j];
            constexpr double kGapRoundOff = 1000 * tol::kRoundOff; // keeps gaps equal to the best one
            if (q.x - p.x > best.gap * (1 + kGapRoundOff) + tol::kNoUnderflowRoot)
                break;
            if (q.member == p.member)
                continue;
            const SKey& keyA = p.member < q.member ? p : q;
            const SKey& keyB = p.member < q.member ? q : p;
            const bool pointA = m_ends[static_cast<std::size_t>(keyA.member)].point;
            const bool pointB = m_ends[static_cast<std::size_t>(keyB.member)].point;
            const int kind = keyA.isEnd ? (keyB.isEnd ? 2 : 1) : (keyB.isEnd ? 3 : 4);
            if ((kind == 2 && pointB) || (kind == 3 && (pointA || pointB)) || (kind == 4 && pointA))
                continue;
            const double gap = Gap(Point(keyA), Point(keyB));
            // Only what is below the scan's starting value can win; NaN never does.
            if (!(gap < DBL_MAX) || gap > best.gap)
                continue;
            if (gap == best.gap && std::tie(keyA.member, keyB.member, kind) > std::tie(best.a, best.b, best.kind))
                continue;
            best = {keyA.member, keyB.member, kind, gap};
        }
    }
    return best;
}

SChainPair Scan(const CChainEnds& ends, std::int32_t mode, double tolerance)
{
    if (ends.Size() < 2)
        return {};
    return mode == 5 ? ends.ScanConsecutive(tolerance) : ends.ScanClosest();
}

} // namespace

SChainPair FindChainPair(const CGroupArray& group, std::int32_t mode, double tolerance)
{
    const CChainEnds ends(group);
    SChainPair pair = Scan(ends, mode, tolerance);
    if (pair.a >= 0) {
        pair.a = ends.Slot(pair.a);
        pair.b = ends.Slot(pair.b);
    }
    return pair;
}

namespace {

// The join of A and B by the kind of their joint; null when it gives nothing.
std::unique_ptr<CSpline> JoinByKind(const CGeo& a, const CGeo& b, std::int32_t kind)
{
    constexpr int kJoinMode = 2;
    constexpr double kJoinTolerance = 0.001;
    std::unique_ptr<CGeo> reversed;
    const CGeo* second = &b;
    if (kind == 2 || kind == 4) {
        // B is reversed on a copy, so that a join that fails leaves it as it was.
        reversed = CGeo::Clone(&b);
        if (!reversed)
            return nullptr;
        reversed->Reverse();
        second = reversed.get();
    }
    if (kind <= 2)
        return JoinCurves(&a, second, kJoinMode, kJoinTolerance);
    return JoinCurves(second, &a, kJoinMode, kJoinTolerance);
}

} // namespace

void SortChain(CGroupArray& group, std::int32_t mode, double tolerance)
{
    CChainEnds ends(group);
    if (ends.Size() > 1 && !group.OwnsMembers())
        throw std::logic_error("cannot chain the curves of a selection: it owns no members");
    while (ends.Size() > 1) {
        const SChainPair pair = Scan(ends, mode, tolerance);
        if (pair.a < 0 || !(pair.gap <= tolerance))
            return;
        const std::int32_t slotA = ends.Slot(pair.a);
        const std::int32_t slotB = ends.Slot(pair.b);
        std::unique_ptr<CSpline> joined = JoinByKind(*group.GetAt(slotA), *group.GetAt(slotB), pair.kind);
        if (!joined)
            return;
        ends.Joined(pair.a, pair.b, *joined);
        group.SetAt(slotA, std::move(joined)); // A, handed back, is deleted here
        group.RemoveAt(slotB);
    }
}
