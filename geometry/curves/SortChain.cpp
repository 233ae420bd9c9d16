#include "geometry/curves/SortChain.h"

#include "geometry/core/GroupArray.h"
#include "geometry/curves/CurveJoin.h"
#include "geometry/curves/Spline.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// What the curve join takes: anything else would be dropped by it.
bool TakesPart(const CGeo& g)
{
    return g.IsVertex() || g.IsEdge() || g.IsCircle() || g.IsConic() || g.IsSpline();
}

// The ends of the non-null members, read once and kept in step with the joins, so that the
// scans make no virtual calls and allocate nothing.
class CChainEnds {
public:
    explicit CChainEnds(const CGroupArray& group)
    {
        for (std::int32_t i = 0; i < group.GetSize(); ++i)
            if (const CGeo* g = group.GetAt(i); g && TakesPart(*g))
                m_ends.push_back({i, g->GetStartPoint(), g->GetEndPoint(), g->IsVertex()});
    }

    std::int32_t Size() const { return static_cast<std::int32_t>(m_ends.size()); }
    std::int32_t Slot(std::int32_t k) const { return m_ends[static_cast<std::size_t>(k)].slot; }

    // Mode 5 and the closest-pair scan; a and b of the result index the ends, not the slots.
    SChainPair ScanConsecutive(double tolerance) const;
    SChainPair ScanClosest() const;

    // Member k was replaced by geo; member r's slot was removed.
    void Replace(std::int32_t k, const CGeo& geo)
    {
        SEnds& e = m_ends[static_cast<std::size_t>(k)];
        e = {e.slot, geo.GetStartPoint(), geo.GetEndPoint(), geo.IsVertex()};
    }
    void RemoveSlotOf(std::int32_t r)
    {
        const std::int32_t slot = Slot(r);
        m_ends.erase(m_ends.begin() + r);
        for (SEnds& e : m_ends)
            if (e.slot > slot)
                --e.slot;
    }

private:
    struct SEnds {
        std::int32_t slot;
        CVertex start;
        CVertex end;
        bool point;
    };
    std::vector<SEnds> m_ends;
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

SChainPair CChainEnds::ScanClosest() const
{
    SChainPair best;
    const std::size_t n = m_ends.size();
    for (std::size_t a = 0; a < n; ++a) {
        const SEnds& A = m_ends[a];
        for (std::size_t b = a + 1; b < n; ++b) {
            const SEnds& B = m_ends[b];
            const double gaps[4] = {
                Gap(A.end, B.start),
                B.point ? DBL_MAX : Gap(A.end, B.end),
                A.point || B.point ? DBL_MAX : Gap(A.start, B.end),
                A.point ? DBL_MAX : Gap(A.start, B.start),
            };
            for (int k = 0; k < 4; ++k) {
                // A skipped kind carries DBL_MAX, which never beats the starting value.
                if (gaps[k] < best.gap) {
                    best = {static_cast<std::int32_t>(a), static_cast<std::int32_t>(b), k + 1, gaps[k]};
                    if (gaps[k] == 0.0)
                        return best;
                }
            }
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
        ends.Replace(pair.a, *joined);
        group.SetAt(slotA, std::move(joined)); // A, handed back, is deleted here
        group.RemoveAt(slotB);
        ends.RemoveSlotOf(pair.b);
    }
}
