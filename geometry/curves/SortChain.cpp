#include "geometry/curves/SortChain.h"

#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/CurveJoin.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Knotenvektor.h"
#include "geometry/curves/Spline.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>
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

// The finite ends of the live members in cubic cells, for the partner searches: a search reads
// rings of cells around its end until the next ring lies beyond its reach, the ends near it
// rather than a band across the whole drawing. The cells are an open-addressed table (a
// far-away end costs no empty cells) whose ends are chained through two arrays, so that a
// search touches a few cache lines per cell. Ends too far out to be numbered by cells are
// always looked at, and a search that would read more cells than there are ends falls back to
// the whole list: the same partner either way, the partner being the least of a total order.
class CEndCells {
public:
    // Cells about the typical member length (the neighbour ends of a chain lie a few apart),
    // for ends numbered 0 .. ends - 1.
    CEndCells(double size, std::size_t ends)
        : m_cell(size > 0.0 && std::isfinite(size) ? size : 1.0), m_next(ends, -1), m_prev(ends, -1)
    {
        std::size_t capacity = 16;
        while (capacity < 2 * ends)
            capacity *= 2;
        m_slots.assign(capacity, SSlot{});
        m_keys.resize(capacity);
    }

    void Insert(std::int32_t e, const CVertex& p)
    {
        SKey k;
        if (!KeyOf(p, k)) {
            m_far.push_back(e);
            return;
        }
        std::int32_t& head = m_slots[FindOrAdd(k)].head;
        m_next[std::size_t(e)] = head;
        m_prev[std::size_t(e)] = -1;
        if (head >= 0)
            m_prev[std::size_t(head)] = e;
        head = e;
        if (m_count++ == 0) {
            m_lo = m_hi = k;
        } else {
            m_lo = {std::min(m_lo.x, k.x), std::min(m_lo.y, k.y), std::min(m_lo.z, k.z)};
            m_hi = {std::max(m_hi.x, k.x), std::max(m_hi.y, k.y), std::max(m_hi.z, k.z)};
        }
    }

    // p is where e was inserted.
    void Erase(std::int32_t e, const CVertex& p)
    {
        SKey k;
        if (!KeyOf(p, k)) {
            if (const auto it = std::find(m_far.begin(), m_far.end(), e); it != m_far.end())
                m_far.erase(it);
            return;
        }
        const std::size_t slot = Find(k);
        if (slot == kNone)
            return;
        const std::int32_t next = m_next[std::size_t(e)], prev = m_prev[std::size_t(e)];
        if (prev >= 0)
            m_next[std::size_t(prev)] = next;
        else if (m_slots[slot].head == e)
            m_slots[slot].head = next;
        if (next >= 0)
            m_prev[std::size_t(next)] = prev;
        m_next[std::size_t(e)] = m_prev[std::size_t(e)] = -1;
    }

    // Calls look(f) for every end f within reach() of p (and for some beyond); false when the
    // cells read would outnumber `budget` (the caller then looks at the whole list).
    template <class Reach, class Look>
    bool Visit(const CVertex& p, Reach reach, Look look, std::size_t budget) const
    {
        SKey c;
        if (!KeyOf(p, c))
            return false;
        for (const std::int32_t f : m_far)
            look(f);
        if (m_count == 0)
            return true;
        // Rings beyond this one lie outside every cell that ever held an end.
        const std::int64_t last = std::max({c.x - m_lo.x, m_hi.x - c.x, c.y - m_lo.y, m_hi.y - c.y, c.z - m_lo.z,
                                            m_hi.z - c.z, std::int64_t(0)});
        std::size_t cost = 0;
        for (std::int64_t r = 0; r <= last; ++r) {
            // An end in ring r or farther is more than r - 1 cells away along some axis; one
            // ring more than the reach asks covers the rounding of the cell numbers.
            if (r >= 2 && double(r - 1) * m_cell > reach())
                break;
            for (std::int64_t z = std::max(c.z - r, m_lo.z); z <= std::min(c.z + r, m_hi.z); ++z)
                for (std::int64_t y = std::max(c.y - r, m_lo.y); y <= std::min(c.y + r, m_hi.y); ++y) {
                    const bool shell = z == c.z - r || z == c.z + r || y == c.y - r || y == c.y + r;
                    const std::int64_t step = shell || r == 0 ? 1 : 2 * r;
                    for (std::int64_t x = c.x - r; x <= c.x + r; x += step) {
                        if (x < m_lo.x || x > m_hi.x)
                            continue;
                        if (++cost > budget)
                            return false;
                        if (const std::size_t slot = Find({x, y, z}); slot != kNone)
                            for (std::int32_t f = m_slots[slot].head; f >= 0; f = m_next[std::size_t(f)])
                                look(f);
                    }
                }
        }
        return true;
    }

private:
    struct SKey {
        std::int64_t x = 0, y = 0, z = 0;
        bool operator==(const SKey&) const = default;
    };
    // A slot holds a tag of its key's hash (0: free) and the head of its cell's chain; the
    // keys lie apart, read only where the tags agree, so that a search over empty cells reads
    // a dense table.
    struct SSlot {
        std::uint32_t tag = 0;
        std::int32_t head = -1;
    };
    static constexpr std::size_t kNone = ~std::size_t(0);
    // Cell numbers stay far from the ends of int64 (ring arithmetic included).
    static constexpr double kLargestCell = 1e15;

    bool KeyOf(const CVertex& p, SKey& k) const
    {
        const double c[3] = {std::floor(p.x / m_cell), std::floor(p.y / m_cell), std::floor(p.z / m_cell)};
        for (const double v : c)
            if (!(std::fabs(v) < kLargestCell))
                return false;
        k = {std::int64_t(c[0]), std::int64_t(c[1]), std::int64_t(c[2])};
        return true;
    }

    static std::uint64_t Hash(const SKey& k)
    {
        std::uint64_t h = std::uint64_t(k.x) * 0x9E3779B97F4A7C15ull ^ std::uint64_t(k.y) * 0xC2B2AE3D27D4EB4Full ^
                          std::uint64_t(k.z) * 0x165667B19E3779F9ull;
        h ^= h >> 31;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 29;
        return h;
    }
    // The high half of the hash, never 0 (the home slot comes from the low bits).
    static std::uint32_t Tag(std::uint64_t h) { return std::uint32_t(h >> 32) | 1u; }

    std::size_t Find(const SKey& k) const
    {
        const std::uint64_t h = Hash(k);
        const std::uint32_t tag = Tag(h);
        for (std::size_t i = std::size_t(h) & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i].tag == 0)
                return kNone;
            if (m_slots[i].tag == tag && m_keys[i] == k)
                return i;
        }
    }

    std::size_t FindOrAdd(const SKey& k)
    {
        if (2 * (m_used + 1) > m_slots.size()) {
            std::vector<SSlot> oldSlots(2 * m_slots.size());
            std::vector<SKey> oldKeys(2 * m_keys.size());
            oldSlots.swap(m_slots);
            oldKeys.swap(m_keys);
            for (std::size_t j = 0; j < oldSlots.size(); ++j)
                if (oldSlots[j].tag != 0) {
                    const std::size_t i = Place(oldKeys[j]);
                    m_slots[i] = oldSlots[j];
                    m_keys[i] = oldKeys[j];
                }
        }
        const std::size_t i = Place(k);
        if (m_slots[i].tag == 0) {
            m_slots[i] = {Tag(Hash(k)), -1};
            m_keys[i] = k;
            ++m_used;
        }
        return i;
    }

    // The slot that holds k or the free one where it goes.
    std::size_t Place(const SKey& k) const
    {
        const std::uint64_t h = Hash(k);
        const std::uint32_t tag = Tag(h);
        std::size_t i = std::size_t(h) & (m_slots.size() - 1);
        while (m_slots[i].tag != 0 && !(m_slots[i].tag == tag && m_keys[i] == k))
            i = (i + 1) & (m_slots.size() - 1);
        return i;
    }

    double m_cell;
    std::vector<SSlot> m_slots;
    std::vector<SKey> m_keys; // per slot
    std::size_t m_used = 0;
    std::vector<std::int32_t> m_next, m_prev; // per end: the chain of its cell
    std::vector<std::int32_t> m_far;          // finite ends beyond the cell numbering
    SKey m_lo, m_hi;                          // the box of every cell that held an end
    std::size_t m_count = 0;
};

// The closest pair of ends for the chaining, kept up to date over the joins. The scan over all
// pairs a < b and kinds 1 .. 4 keeps the first smallest gap, which is the smallest (gap, a, b,
// kind) in that order. Each end keeps its best partner under that order and the bests are held
// in a heap, so the pair is the first of them that is still current. A join removes four ends and adds two: only the
// new ends and the ends whose best partner was removed search again, among the ends in the
// cells around them (a gap never undercuts the distance of its ends along an axis, up to
// rounding, which the margin covers, and underflow, below which nothing is skipped). Every pair of live ends then has an
// end whose best is at least as good as that pair, so the first best is the closest pair.
//
// Members are numbered in slot order and keep their numbers and slots.
class CClosestEnds {
public:
    explicit CClosestEnds(const CGroupArray& group)
        : m_members(Members(group)), m_cells(TypicalLength(m_members), 2 * m_members.size())
    {
        m_live = static_cast<std::int32_t>(m_members.size());
        const std::size_t ends = 2 * m_members.size();
        m_best.assign(ends, SBest{});
        m_pointedBy.assign(ends, {});
        for (std::int32_t e = 0; e < static_cast<std::int32_t>(ends); ++e)
            if (Finite(Point(e)))
                m_cells.Insert(e, Point(e));
        for (std::int32_t e = 0; e < static_cast<std::int32_t>(ends); ++e)
            if (Finite(Point(e)))
                Search(e);
    }

    std::int32_t Size() const { return m_live; }

    // The closest pair; a and b are member numbers. Bests that changed since they were queued
    // leave the queue here.
    SChainPair Closest()
    {
        while (!m_order.empty() && !Current(m_order.front())) {
            std::pop_heap(m_order.begin(), m_order.end(), Later);
            m_order.pop_back();
        }
        if (m_live < 2 || m_order.empty())
            return {};
        const SBest& b = m_best[static_cast<std::size_t>(m_order.front().end)];
        return {b.a, b.b, b.kind, b.gap};
    }

    // The member's slot (the chaining leaves the slots of joined members empty until it ends).
    std::int32_t Slot(std::int32_t member) const { return m_members[static_cast<std::size_t>(member)].slot; }

    // Member a became a curve from start to end (a point when `point`) and member b left the
    // chaining.
    void Joined(std::int32_t a, std::int32_t b, const CVertex& start, const CVertex& end, bool point)
    {
        std::vector<std::int32_t> again;
        for (const std::int32_t m : {a, b})
            for (const std::int32_t e : {2 * m, 2 * m + 1})
                Remove(e, again);
        m_members[static_cast<std::size_t>(b)].live = false;
        --m_live;
        SMember& A = m_members[static_cast<std::size_t>(a)];
        A.start = start;
        A.end = end;
        A.point = point;
        for (const std::int32_t e : {2 * a, 2 * a + 1})
            if (Finite(Point(e)))
                m_cells.Insert(e, Point(e));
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

    static std::vector<SMember> Members(const CGroupArray& group)
    {
        std::vector<SMember> members;
        for (std::int32_t i = 0; i < group.GetSize(); ++i)
            if (const CGeo* g = group.GetAt(i); g && TakesPart(*g))
                members.push_back({i, g->GetStartPoint(), g->GetEndPoint(), g->IsVertex(), true});
        return members;
    }

    static bool Finite(const CVertex& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

    // The median distance between the two ends of a member (finite, not 0): about the spacing
    // of the ends that chain; 1 without any.
    static double TypicalLength(const std::vector<SMember>& members)
    {
        std::vector<double> lengths;
        for (const SMember& m : members)
            if (const double l = Gap(m.start, m.end); l > 0.0 && std::isfinite(l))
                lengths.push_back(l);
        if (lengths.empty())
            return 1.0;
        const auto mid = lengths.begin() + std::ptrdiff_t(lengths.size() / 2);
        std::nth_element(lengths.begin(), mid, lengths.end());
        return *mid;
    }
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
        constexpr double kGapRoundOff = tol::kWideRounding; // keeps gaps equal to the best one
        const auto reach = [&best] { return best.gap * (1 + kGapRoundOff) + tol::kNoUnderflowRoot; };
        if (!m_cells.Visit(p, reach, look, 2 * m_members.size() + 64))
            for (std::int32_t f = 0; f < static_cast<std::int32_t>(2 * m_members.size()); ++f)
                if (m_members[static_cast<std::size_t>(f / 2)].live && Finite(Point(f)))
                    look(f);
        if (best.partner < 0)
            return;
        m_best[static_cast<std::size_t>(e)] = best;
        m_pointedBy[static_cast<std::size_t>(best.partner)].push_back(e);
        ++m_current;
        Queue({best.gap, best.a, best.b, best.kind, e});
    }

    static bool Later(const SOrder& l, const SOrder& r) { return r < l; }

    // Whether the queued entry is still its end's best.
    bool Current(const SOrder& o) const
    {
        const SBest& b = m_best[static_cast<std::size_t>(o.end)];
        return b.partner >= 0 && b.gap == o.gap && b.a == o.a && b.b == o.b && b.kind == o.kind;
    }

    // Queues a best; the queue is rebuilt from the current bests when the entries left behind
    // by changed bests outnumber them.
    void Queue(const SOrder& o)
    {
        if (m_order.size() >= 2 * m_current + 64) {
            m_order.clear();
            for (std::size_t e = 0; e < m_best.size(); ++e)
                if (const SBest& b = m_best[e]; b.partner >= 0 && std::int32_t(e) != o.end)
                    m_order.push_back({b.gap, b.a, b.b, b.kind, std::int32_t(e)});
            std::make_heap(m_order.begin(), m_order.end(), Later);
        }
        m_order.push_back(o);
        std::push_heap(m_order.begin(), m_order.end(), Later);
    }

    // Forgets the best of end e (its queued entry stays until it comes up).
    void Drop(std::int32_t e)
    {
        SBest& best = m_best[static_cast<std::size_t>(e)];
        if (best.partner < 0)
            return;
        --m_current;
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
            m_cells.Erase(e, Point(e));
        std::vector<std::int32_t>& list = m_pointedBy[static_cast<std::size_t>(e)];
        for (const std::int32_t f : list) {
            m_best[static_cast<std::size_t>(f)] = SBest{};
            --m_current;
            again.push_back(f);
        }
        list.clear();
    }

    std::vector<SMember> m_members;
    std::int32_t m_live = 0;
    CEndCells m_cells;                               // the finite ends of live members
    std::vector<SBest> m_best;                       // per end
    std::vector<std::vector<std::int32_t>> m_pointedBy; // per end: the ends whose best it is
    std::vector<SOrder> m_order;                     // a heap of the ends' bests, best first,
                                                     // with entries of bests since changed
    std::size_t m_current = 0;                       // the ends that have a best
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
    CClosestEnds ends(group);
    SChainPair pair = ends.Closest();
    if (pair.a >= 0) {
        pair.a = ends.Slot(pair.a);
        pair.b = ends.Slot(pair.b);
    }
    return pair;
}

namespace {

constexpr int kJoinMode = 2;            // JoinByKind's transition: the joint at the midpoint
constexpr double kJoinTolerance = tol::kJoinGap; // and the gap below which the ends meet

// The join of A and B by the kind of their joint; null when it gives nothing.
std::unique_ptr<CSpline> JoinByKind(const CGeo& a, const CGeo& b, std::int32_t kind)
{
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

// Removes the slots (ascending) in one pass: the members after the first are taken out and
// put back without them.
void RemoveSlots(CGroupArray& group, const std::vector<std::int32_t>& slots)
{
    if (slots.empty())
        return;
    const std::int32_t first = slots.front();
    const std::int32_t size = group.GetSize();
    std::vector<std::unique_ptr<CGeo>> kept;
    kept.reserve(static_cast<std::size_t>(size - first));
    std::size_t next = 0;
    for (std::int32_t i = first; i < size; ++i) {
        if (next < slots.size() && slots[next] == i)
            ++next;
        else
            kept.push_back(group.TakeAt(i));
    }
    group.RemoveAt(first, size - first);
    for (std::unique_ptr<CGeo>& g : kept)
        group.Add(std::move(g));
}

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

namespace {


// A curve's end as CCseg::GetPoint evaluates it at the end of the first (start) or last
// segment: the Bernstein weights there are 1 for the end point and 0 for the others.
CVertex EvaluatedEnd(const std::deque<CVertex>& points, int degree, bool atStart)
{
    const std::size_t first = atStart ? 0 : points.size() - 1 - static_cast<std::size_t>(degree);
    CVertex r{0.0, 0.0, 0.0};
    for (int j = 0; j <= degree; ++j) {
        const double b = (atStart ? j == 0 : j == degree) ? 1.0 : 0.0;
        const CVertex& p = points[first + static_cast<std::size_t>(j)];
        r.x += b * p.x;
        r.y += b * p.y;
        r.z += b * p.z;
    }
    return r;
}

// A chain of Bezier curves growing at either end, held as the control points and degrees that
// the pairwise joins (JoinByKind) would give it and built once when the chaining is done: each
// join then costs the size of the joined piece, not of the chain so far. Only pieces with
// uniform knots take part, whose joins keep the knots uniform, so that the points and degrees
// make the whole curve.
class CPendingChain {
public:
    // Whether a Bezier form can be a piece: segments, uniform knots and one point per degree.
    static bool Fits(const CCseg& c)
    {
        if (c.GetSegmentCount() <= 0 || !c.GetKnots().IsUniform())
            return false;
        const std::vector<std::uint8_t>& d = c.GetOrder().Degrees();
        std::int64_t sum = 1;
        for (const std::uint8_t v : d)
            sum += v;
        return static_cast<std::int64_t>(d.size()) == c.GetSegmentCount() && sum == c.GetPointCount() &&
               static_cast<std::int64_t>(c.GetControlPoints().Cells().size()) >= sum;
    }

    explicit CPendingChain(const CCseg& c) { Append(c, false, nullptr); }

    CVertex Start() const { return EvaluatedEnd(m_points, m_degrees.front(), true); }
    CVertex End() const { return EvaluatedEnd(m_points, m_degrees.back(), false); }
    std::size_t Segments() const { return m_degrees.size(); }

    // The piece after the chain: the chain's end point becomes `shared` when they are joined,
    // else a line bridges the gap.
    void Append(const CCseg& piece, bool joined, const CVertex* shared)
    {
        const auto& cells = piece.GetControlPoints().Cells();
        const std::size_t m = static_cast<std::size_t>(piece.GetPointCount());
        if (joined && shared)
            m_points.back() = *shared;
        if (!m_degrees.empty() && !joined)
            m_degrees.push_back(1);
        m_points.insert(m_points.end(), cells.begin() + (joined ? 1 : 0), cells.begin() + std::ptrdiff_t(m));
        const std::vector<std::uint8_t>& d = piece.GetOrder().Degrees();
        m_degrees.insert(m_degrees.end(), d.begin(), d.end());
    }

    // The piece before the chain: the piece's end point becomes `shared` when they are joined.
    void Prepend(const CCseg& piece, bool joined, const CVertex& shared)
    {
        const auto& cells = piece.GetControlPoints().Cells();
        const std::size_t m = static_cast<std::size_t>(piece.GetPointCount());
        if (joined)
            m_points.pop_front();
        else
            m_degrees.push_front(1);
        m_points.insert(m_points.begin(), cells.begin(), cells.begin() + std::ptrdiff_t(m));
        if (joined)
            m_points[m - 1] = shared;
        const std::vector<std::uint8_t>& d = piece.GetOrder().Degrees();
        m_degrees.insert(m_degrees.begin(), d.begin(), d.end());
    }

    std::unique_ptr<CCseg> Build() const
    {
        return std::make_unique<CCseg>(CVertexArray(std::vector<CVertex>(m_points.begin(), m_points.end())),
                                       COrder(std::vector<std::uint8_t>(m_degrees.begin(), m_degrees.end())));
    }

private:
    std::deque<CVertex> m_points;
    std::deque<std::uint8_t> m_degrees;
};

// Whether JoinCurves joins g with a CCseg as Bezier curves: neither a point nor rational.
bool JoinsAsBezier(const CGeo& g)
{
    return !g.IsVertex() && !(g.IsCnurb() && g.IsRational());
}

// The closest-pair chaining: joins the chains' pieces once they are known (CPendingChain)
// and falls back to joining the curves themselves (JoinByKind) where a piece does not fit.
class CClosestChaining {
public:
    CClosestChaining(CGroupArray& group, CClosestEnds& ends)
        : m_group(group), m_ends(ends), m_pending(static_cast<std::size_t>(ends.Size()))
    {
    }

    // Joins the pair; false when the join gives nothing (nothing then changed).
    bool Join(const SChainPair& pair)
    {
        if (!JoinPending(pair)) {
            Build(pair.a);
            Build(pair.b);
            const std::int32_t slotA = m_ends.Slot(pair.a);
            const std::int32_t slotB = m_ends.Slot(pair.b);
            std::unique_ptr<CSpline> joined = JoinByKind(*m_group.GetAt(slotA), *m_group.GetAt(slotB), pair.kind);
            if (!joined)
                return false;
            m_ends.Joined(pair.a, pair.b, joined->GetStartPoint(), joined->GetEndPoint(), joined->IsVertex());
            m_group.SetAt(slotA, std::move(joined)); // A, handed back, is deleted here
        }
        m_group.SetAt(m_ends.Slot(pair.b), nullptr);
        return true;
    }

    // Puts every pending chain into its slot.
    void BuildAll()
    {
        for (std::size_t m = 0; m < m_pending.size(); ++m)
            Build(static_cast<std::int32_t>(m));
    }

private:
    void Build(std::int32_t member)
    {
        std::unique_ptr<CPendingChain>& p = m_pending[static_cast<std::size_t>(member)];
        if (!p)
            return;
        m_group.SetAt(m_ends.Slot(member), p->Build());
        p.reset();
    }

    // The join as JoinByKind and JoinCurves would make it, on a pending chain; false (nothing
    // changed) where a piece does not fit or the chain would have to be reversed.
    bool JoinPending(const SChainPair& pair)
    {
        std::unique_ptr<CPendingChain>& pendingA = m_pending[static_cast<std::size_t>(pair.a)];
        std::unique_ptr<CPendingChain>& pendingB = m_pending[static_cast<std::size_t>(pair.b)];
        const bool reverseB = pair.kind == 2 || pair.kind == 4;
        // The chain: A's, or B's when only B has one and keeps its direction; a chain met by
        // another is built and becomes a piece.
        if (pendingA && pendingB) {
            if (reverseB || pendingA->Segments() >= pendingB->Segments())
                Build(pair.b);
            else
                Build(pair.a);
        }
        if (pendingB && reverseB)
            return false;
        const bool chainIsA = !pendingB;
        const std::int32_t chainMember = chainIsA ? pair.a : pair.b;
        const CGeo* pieceGeo = m_group.GetAt(m_ends.Slot(chainIsA ? pair.b : pair.a));
        std::unique_ptr<CGeo> reversedB;
        if (chainIsA && reverseB) {
            reversedB = CGeo::Clone(pieceGeo);
            if (!reversedB)
                return false;
            reversedB->Reverse();
            pieceGeo = reversedB.get();
        }
        if (!JoinsAsBezier(*pieceGeo))
            return false;
        std::unique_ptr<CGeo> ownedPiece;
        const CCseg* piece = BezierFormForJoin(*pieceGeo, ownedPiece);
        if (!piece || !CPendingChain::Fits(*piece))
            return false;
        // A chain to be started: A as JoinCurves takes it.
        std::unique_ptr<CGeo> ownedStart;
        const CCseg* startForm = nullptr;
        CPendingChain* chain = m_pending[static_cast<std::size_t>(chainMember)].get();
        if (!chain) {
            const CGeo* a = m_group.GetAt(m_ends.Slot(pair.a));
            if (!JoinsAsBezier(*a) || !(startForm = BezierFormForJoin(*a, ownedStart)) || !CPendingChain::Fits(*startForm))
                return false;
        }
        const CVertex chainStart = chain ? chain->Start() : startForm->GetStartPoint();
        const CVertex chainEnd = chain ? chain->End() : startForm->GetEndPoint();
        const std::size_t chainSegments = chain ? chain->Segments() : std::size_t(startForm->GetSegmentCount());

        // The transition of the two (CCseg's join of type 2): the first is A for kinds 1 and 2.
        const bool chainFirst = chainIsA == (pair.kind <= 2);
        const CVertex pieceStart = piece->GetStartPoint();
        const CVertex pieceEnd = piece->GetEndPoint();
        const CVertex& s1 = chainFirst ? chainStart : pieceStart;
        const CVertex& e1 = chainFirst ? chainEnd : pieceEnd;
        const CVertex& s2 = chainFirst ? pieceStart : chainStart;
        const CVertex& e2 = chainFirst ? pieceEnd : chainEnd;
        const double h = (e1 - s2).Length();
        const double t = (e1 - e2).Length();
        const double c = (s1 - s2).Length();
        const double e = (s1 - e2).Length();
        const bool secondFirst = std::min(h, t) > std::min(c, e);
        const bool reverseSecond = secondFirst ? c < e : h > t;
        std::optional<CCseg> reversedPiece;
        if (reverseSecond) {
            if (!chainFirst)
                return false; // the chain would be reversed
            reversedPiece.emplace(*piece);
            reversedPiece->Reverse();
            piece = &*reversedPiece;
            if (!CPendingChain::Fits(*piece))
                return false;
        }
        // The chain comes first when it is the first and stays so, or the second and goes first.
        const bool chainBefore = chainFirst != secondFirst;
        const CVertex aEnd = chainBefore ? chainEnd : piece->GetEndPoint();
        const CVertex bStart = chainBefore ? piece->GetStartPoint() : chainStart;
        CVertex shared = aEnd;
        shared = shared + (bStart - shared) * 0.5;
        const bool joined = (aEnd - bStart).Length() < kJoinTolerance;
        if (chainSegments + std::size_t(piece->GetSegmentCount()) + (joined ? 0 : 1) >
            std::size_t(CSpline::kMaxSegments))
            return false; // the join throws as the curves' own join does

        std::unique_ptr<CPendingChain> made;
        if (!chain) {
            made = std::make_unique<CPendingChain>(*startForm);
            chain = made.get();
        }
        if (chainBefore)
            chain->Append(*piece, joined, &shared);
        else
            chain->Prepend(*piece, joined, shared);
        if (made)
            m_pending[static_cast<std::size_t>(pair.a)] = std::move(made);
        else if (!chainIsA)
            m_pending[static_cast<std::size_t>(pair.a)] = std::move(pendingB);
        m_ends.Joined(pair.a, pair.b, chain->Start(), chain->End(), false);
        return true;
    }

    CGroupArray& m_group;
    CClosestEnds& m_ends;
    std::vector<std::unique_ptr<CPendingChain>> m_pending; // per member
};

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
    // B's slot is emptied at once (its member deleted) and the emptied slots go in one pass at
    // the end, also when a join throws: removing each at once would move every slot after it
    // at every join. Null slots that were there before stay. The chains are built into their
    // slots before that.
    std::vector<std::int32_t> emptied;
    CClosestChaining chaining(group, ends);
    try {
        while (ends.Size() > 1) {
            const SChainPair pair = ends.Closest();
            if (pair.a < 0 || !(pair.gap <= tolerance))
                break;
            const std::int32_t slotB = ends.Slot(pair.b);
            if (!chaining.Join(pair))
                break;
            emptied.push_back(slotB);
        }
        chaining.BuildAll();
    } catch (...) {
        chaining.BuildAll();
        std::sort(emptied.begin(), emptied.end());
        RemoveSlots(group, emptied);
        throw;
    }
    std::sort(emptied.begin(), emptied.end());
    RemoveSlots(group, emptied);
}
