#include "geometry/curves/SortChain.h"

#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/CurveJoin.h"
#include "geometry/curves/Spline.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace {

// What the curve join takes: anything else would be dropped by it.
bool TakesPart(const CGeo& g)
{
    return g.IsVertex() || g.IsEdge() || g.IsCircle() || g.IsConic() || g.IsSpline();
}

// The ends of the members taking part, read once, for the scan of consecutive members (mode
// 5), kept in step with the joins so that the scans make no virtual calls.
class CChainEnds {
public:
    explicit CChainEnds(const CGroupArray& group)
    {
        for (std::int32_t i = 0; i < group.GetSize(); ++i)
            if (const CGeo* g = group.GetAt(i); g && TakesPart(*g))
                m_ends.push_back({i, g->GetStartPoint(), g->GetEndPoint()});
    }

    std::int32_t Size() const { return static_cast<std::int32_t>(m_ends.size()); }
    std::int32_t Slot(std::int32_t k) const { return m_ends[static_cast<std::size_t>(k)].slot; }

    // a and b of the result index the members taking part, not the slots.
    SChainPair ScanConsecutive(double tolerance) const;

    // Member a became geo and member b's slot was removed.
    void Joined(std::int32_t a, std::int32_t b, const CGeo& geo)
    {
        SEnds& e = m_ends[static_cast<std::size_t>(a)];
        e = {e.slot, geo.GetStartPoint(), geo.GetEndPoint()};
        const std::int32_t slot = Slot(b);
        m_ends.erase(m_ends.begin() + b);
        for (SEnds& other : m_ends)
            if (other.slot > slot)
                --other.slot;
    }

private:
    struct SEnds {
        std::int32_t slot;
        CVertex start;
        CVertex end;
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

// The closest pair of ends for the chaining, kept up to date over the joins. The scan over all
// pairs a < b and kinds 1 .. 4 keeps the first smallest gap, which is the smallest (gap, a, b,
// kind) in that order. Each end keeps its best partner under that order and the bests are held
// ordered, so the pair is the first of them. A join removes four ends and adds two: only the
// new ends and the ends whose best partner was removed search again, among the ends sorted by
// x (a gap never undercuts the x distance of its ends, up to rounding, which the margin
// covers, and underflow, below which nothing is skipped). Every pair of live ends then has an
// end whose best is at least as good as that pair, so the first best is the closest pair.
//
// Members are numbered in slot order and keep their numbers; a slot is the member's first
// slot less the removed members before it (a Fenwick tree counts them).
class CClosestEnds {
public:
    explicit CClosestEnds(const CGroupArray& group)
    {
        for (std::int32_t i = 0; i < group.GetSize(); ++i)
            if (const CGeo* g = group.GetAt(i); g && TakesPart(*g))
                m_members.push_back({i, g->GetStartPoint(), g->GetEndPoint(), g->IsVertex(), true});
        m_live = static_cast<std::int32_t>(m_members.size());
        m_removed.assign(m_members.size() + 1, 0);
        const std::size_t ends = 2 * m_members.size();
        m_best.assign(ends, SBest{});
        m_pointedBy.assign(ends, {});
        for (std::int32_t e = 0; e < static_cast<std::int32_t>(ends); ++e)
            if (Finite(Point(e)))
                m_byX.insert({Point(e).x, e});
        for (std::int32_t e = 0; e < static_cast<std::int32_t>(ends); ++e)
            if (Finite(Point(e)))
                Search(e);
    }

    std::int32_t Size() const { return m_live; }

    // The closest pair; a and b are member numbers.
    SChainPair Closest() const
    {
        if (m_live < 2 || m_order.empty())
            return {};
        const SBest& b = m_best[static_cast<std::size_t>(m_order.begin()->end)];
        return {b.a, b.b, b.kind, b.gap};
    }

    std::int32_t Slot(std::int32_t member) const
    {
        std::int32_t removed = 0;
        for (std::size_t i = static_cast<std::size_t>(member); i > 0; i &= i - 1)
            removed += m_removed[i];
        return m_members[static_cast<std::size_t>(member)].slot - removed;
    }

    // Member a became geo and member b's slot was removed.
    void Joined(std::int32_t a, std::int32_t b, const CGeo& geo)
    {
        std::vector<std::int32_t> again;
        for (const std::int32_t m : {a, b})
            for (const std::int32_t e : {2 * m, 2 * m + 1})
                Remove(e, again);
        m_members[static_cast<std::size_t>(b)].live = false;
        --m_live;
        for (std::size_t i = static_cast<std::size_t>(b) + 1; i < m_removed.size(); i += i & (~i + 1))
            ++m_removed[i];
        SMember& A = m_members[static_cast<std::size_t>(a)];
        A.start = geo.GetStartPoint();
        A.end = geo.GetEndPoint();
        A.point = geo.IsVertex();
        for (const std::int32_t e : {2 * a, 2 * a + 1})
            if (Finite(Point(e)))
                m_byX.insert({Point(e).x, e});
        for (const std::int32_t e : {2 * a, 2 * a + 1})
            if (Finite(Point(e)))
                Search(e);
        std::sort(again.begin(), again.end());
        again.erase(std::unique(again.begin(), again.end()), again.end());
        for (const std::int32_t e : again)
            if (const std::int32_t m = e / 2; m != a && m != b)
                Search(e);
    }

private:
    struct SMember {
        std::int32_t slot;
        CVertex start;
        CVertex end;
        bool point;
        bool live;
    };
    struct SBest {
        double gap = DBL_MAX;
        std::int32_t a = -1, b = -1, kind = 0;
        std::int32_t partner = -1; // -1: no best
    };
    struct SOrder {
        double gap;
        std::int32_t a, b, kind, end;
        bool operator<(const SOrder& r) const
        {
            return std::tie(gap, a, b, kind, end) < std::tie(r.gap, r.a, r.b, r.kind, r.end);
        }
    };

    static bool Finite(const CVertex& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
    // End e is member e / 2's start (even) or end (odd).
    const CVertex& Point(std::int32_t e) const
    {
        const SMember& m = m_members[static_cast<std::size_t>(e / 2)];
        return e % 2 ? m.end : m.start;
    }

    // The best partner of end e among the live ends, by (gap, a, b, kind).
    void Search(std::int32_t e)
    {
        Drop(e);
        const CVertex& p = Point(e);
        const std::int32_t member = e / 2;
        SBest best;
        const auto look = [&](std::int32_t f) {
            const std::int32_t other = f / 2;
            if (other == member)
                return;
            const std::int32_t keyA = member < other ? e : f;
            const std::int32_t keyB = member < other ? f : e;
            const std::int32_t a = keyA / 2, b = keyB / 2;
            const bool pointA = m_members[static_cast<std::size_t>(a)].point;
            const bool pointB = m_members[static_cast<std::size_t>(b)].point;
            const bool endA = keyA % 2 != 0, endB = keyB % 2 != 0;
            const int kind = endA ? (endB ? 2 : 1) : (endB ? 3 : 4);
            if ((kind == 2 && pointB) || (kind == 3 && (pointA || pointB)) || (kind == 4 && pointA))
                return;
            const double gap = Gap(Point(keyA), Point(keyB));
            // Only what is below the scan's starting value can win; NaN never does.
            if (!(gap < DBL_MAX) || gap > best.gap)
                return;
            if (gap == best.gap && std::tie(a, b, kind) > std::tie(best.a, best.b, best.kind))
                return;
            best = {gap, a, b, kind, f};
        };
        constexpr double kGapRoundOff = 1000 * tol::kRoundOff; // keeps gaps equal to the best one
        const auto reach = [&best] { return best.gap * (1 + kGapRoundOff) + tol::kNoUnderflowRoot; };
        const auto from = m_byX.lower_bound({p.x, -1});
        for (auto it = from; it != m_byX.end() && !(it->first - p.x > reach()); ++it)
            look(it->second);
        for (auto it = from; it != m_byX.begin();) {
            --it;
            if (p.x - it->first > reach())
                break;
            look(it->second);
        }
        if (best.partner < 0)
            return;
        m_best[static_cast<std::size_t>(e)] = best;
        m_pointedBy[static_cast<std::size_t>(best.partner)].push_back(e);
        m_order.insert({best.gap, best.a, best.b, best.kind, e});
    }

    // Forgets the best of end e.
    void Drop(std::int32_t e)
    {
        SBest& best = m_best[static_cast<std::size_t>(e)];
        if (best.partner < 0)
            return;
        m_order.erase({best.gap, best.a, best.b, best.kind, e});
        std::vector<std::int32_t>& list = m_pointedBy[static_cast<std::size_t>(best.partner)];
        if (const auto it = std::find(list.begin(), list.end(), e); it != list.end()) {
            *it = list.back();
            list.pop_back();
        }
        best = SBest{};
    }

    // Takes end e out; the ends whose best it was go to `again`.
    void Remove(std::int32_t e, std::vector<std::int32_t>& again)
    {
        Drop(e);
        if (Finite(Point(e)))
            m_byX.erase({Point(e).x, e});
        std::vector<std::int32_t>& list = m_pointedBy[static_cast<std::size_t>(e)];
        for (const std::int32_t f : list) {
            SBest& best = m_best[static_cast<std::size_t>(f)];
            m_order.erase({best.gap, best.a, best.b, best.kind, f});
            best = SBest{};
            again.push_back(f);
        }
        list.clear();
    }

    std::vector<SMember> m_members;
    std::int32_t m_live = 0;
    std::vector<std::int32_t> m_removed; // Fenwick tree over the members, 1-based
    std::set<std::pair<double, std::int32_t>> m_byX; // (x, end) of the finite ends of live members
    std::vector<SBest> m_best;                       // per end
    std::vector<std::vector<std::int32_t>> m_pointedBy; // per end: the ends whose best it is
    std::set<SOrder> m_order;                        // the ends' bests, best first
};

} // namespace

SChainPair FindChainPair(const CGroupArray& group, std::int32_t mode, double tolerance)
{
    if (mode == 5) {
        const CChainEnds ends(group);
        SChainPair pair = ends.Size() < 2 ? SChainPair{} : ends.ScanConsecutive(tolerance);
        if (pair.a >= 0) {
            pair.a = ends.Slot(pair.a);
            pair.b = ends.Slot(pair.b);
        }
        return pair;
    }
    const CClosestEnds ends(group);
    SChainPair pair = ends.Closest();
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

namespace {

// The chaining loop over either kind of ends: Size, Slot, Joined and the next pair.
template <class Ends, class Next>
void Chain(CGroupArray& group, Ends& ends, double tolerance, Next next)
{
    while (ends.Size() > 1) {
        const SChainPair pair = next();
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

} // namespace

void SortChain(CGroupArray& group, std::int32_t mode, double tolerance)
{
    if (mode == 5) {
        CChainEnds ends(group);
        if (ends.Size() > 1 && !group.OwnsMembers())
            throw std::logic_error("cannot chain the curves of a selection: it owns no members");
        Chain(group, ends, tolerance, [&ends, tolerance] { return ends.ScanConsecutive(tolerance); });
        return;
    }
    CClosestEnds ends(group);
    if (ends.Size() > 1 && !group.OwnsMembers())
        throw std::logic_error("cannot chain the curves of a selection: it owns no members");
    Chain(group, ends, tolerance, [&ends] { return ends.Closest(); });
}
