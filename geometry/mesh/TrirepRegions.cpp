// Regions separated by trim edges: component numbers, the inside/outside classification, the
// largest region, and the seam questions of closed surfaces. Floods use explicit stacks.
#include "geometry/mesh/Trirep.h"
#include "geometry/mesh/TrirepLinks.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <queue>

namespace {

// Splits the linked triangles into regions bounded by EDGE_PARFACE edges, then switches whole
// regions on or off through the active flag. Flood does the walking for both LabelComponents and
// ClassifyRegions, and each of them resets the visited marks first, so marks left by earlier work
// are lost. The component number in work[0] is valid only after LabelComponents;
// KeepLargestComponent calls it itself before handing the numbers to KeepJoinedComponents. The
// remaining methods are const and read edge flags and parameter points to judge the trim sides and
// the seam of a closed surface.
constexpr std::size_t kStackHint = 10;

// Marks and floods from `seed` across edges without EDGE_PARFACE to unmarked linked
// neighbours, calling visit for every triangle reached (the seed included).
template <class Visit>
void Flood(std::span<CTripel> tris, std::int32_t seed, std::vector<std::int32_t>& stack, Visit&& visit)
{
    stack.clear();
    tris[std::size_t(seed)].visited = 1;
    stack.push_back(seed);
    while (!stack.empty()) {
        const std::int32_t t = stack.back();
        stack.pop_back();
        visit(t);
        for (int k = 0; k < 3; ++k) {
            if (tris[std::size_t(t)].edgeFlags[k] & EDGE_PARFACE)
                continue;
            const std::int32_t n = trilinks::Linked(tris, t, k);
            if (n >= 0 && !tris[std::size_t(n)].visited) {
                // Marked when pushed, not when popped, so a triangle reachable over several edges
                // enters the stack once.
                tris[std::size_t(n)].visited = 1;
                stack.push_back(n);
            }
        }
    }
}

} // namespace

// Numbers run from 0 in the order of each component's first triangle. Inactive triangles are
// labelled as well, so work[0] can index a per-component array for every triangle.
std::int32_t CTrirep::LabelComponents()
{
    for (CTripel& t : m_triangles)
        t.visited = 0;
    Note(ETrirepEvent::VisitUsed);
    std::vector<std::int32_t> stack;
    stack.reserve(kStackHint);
    std::int32_t count = 0;
    // Marks only grow, so the search for the next unvisited triangle goes on from the last.
    for (std::size_t s = 0; s < m_triangles.size(); ++s) {
        if (m_triangles[s].visited)
            continue;
        Flood(m_triangles, std::int32_t(s), stack,
              [this, count](std::int32_t t) { m_triangles[std::size_t(t)].work[0] = count; });
        ++count;
    }
    return count;
}

// Gives the first triangle with an unlinked edge a state, spreads it over its region and flips it
// at each trim edge crossed. An active outer region with an inactive hole that contains an island
// returns {2, 1}: regions are counted, not triangles. Once the classified state is set, a further
// call returns {0, 0} rather than the earlier counts.
std::pair<std::int32_t, std::int32_t> CTrirep::ClassifyRegions()
{
    if (Has(TRIREP_REGIONS_CLASSIFIED))
        return {0, 0};
    for (CTripel& t : m_triangles)
        t.visited = 0;
    Note(ETrirepEvent::VisitUsed);
    std::int32_t seed = -1;
    for (std::size_t i = 0; i < m_triangles.size() && seed < 0; ++i)
        for (int k = 0; k < 3; ++k)
            if (trilinks::Linked(m_triangles, std::int32_t(i), k) < 0) {
                seed = std::int32_t(i);
                // The lowest unlinked slot decides: on the outer loop the region starts active,
                // otherwise inactive.
                m_triangles[i].active = (m_triangles[i].edgeFlags[k] & EDGE_OUTERLOOP) ? 1 : 0;
                break;
            }
    // Without an unlinked edge there is nothing to start from; the active flags keep their values
    // and the classification is not noted as done.
    if (seed < 0)
        return {0, 0};
    std::int32_t active = 0, inactive = 0;
    std::vector<std::int32_t> stack;
    stack.reserve(kStackHint);
    // Unmarked triangles next to marked ones, smallest position first: the next seed is the
    // first such triangle in list order, found without rescanning the list.
    std::priority_queue<std::int32_t, std::vector<std::int32_t>, std::greater<>> frontier;
    while (seed >= 0) {
        const std::uint8_t flag = m_triangles[std::size_t(seed)].active;
        (flag ? active : inactive) += 1;
        Flood(m_triangles, seed, stack, [this, flag, &frontier](std::int32_t t) {
            m_triangles[std::size_t(t)].active = flag;
            for (int k = 0; k < 3; ++k) {
                // Across any other edge the flood itself marks the neighbour right after.
                if (!(m_triangles[std::size_t(t)].edgeFlags[k] & EDGE_PARFACE))
                    continue;
                const std::int32_t n = trilinks::Linked(m_triangles, t, k);
                if (n >= 0 && !m_triangles[std::size_t(n)].visited)
                    frontier.push(n);
            }
        });
        // A triangle can be queued several times or be flooded from another side after it was
        // queued, so entries already visited are skipped. Parts with no link to the seed's part
        // never reach the queue and keep their active flags.
        seed = -1;
        while (!frontier.empty() && seed < 0) {
            const std::int32_t t = frontier.top();
            frontier.pop();
            if (m_triangles[std::size_t(t)].visited)
                continue;
            for (int k = 0; k < 3; ++k) {
                const std::int32_t n = trilinks::Linked(m_triangles, t, k);
                if (n >= 0 && m_triangles[std::size_t(n)].visited) {
                    // Every crossing between regions is a trim edge: the sides alternate.
                    m_triangles[std::size_t(t)].active = m_triangles[std::size_t(n)].active ? 0 : 1;
                    seed = t;
                    break;
                }
            }
        }
    }
    Note(ETrirepEvent::RegionsClassified);
    return {active, inactive};
}

// Extends the kept set to components that share a parameter point with it, directly or through
// others, if alsoKeep accepts their middle point. Requires every work[0] to be a valid position in
// keeps; returns how many components were added.
std::int32_t CTrirep::KeepJoinedComponents(std::vector<std::uint8_t>& keeps,
                                           const std::function<bool(const CVertex&)>& alsoKeep) const
{
    const std::size_t np = m_params.size();
    const auto valid = [np](std::int32_t p) { return p >= 0 && std::size_t(p) < np; };
    // The parameter middle of each component's largest active triangle: a point well inside it.
    std::vector<std::int32_t> largest(keeps.size(), -1);
    for (const CTripel& t : m_triangles) {
        if (!t.active || !valid(t.param[0]) || !valid(t.param[1]) || !valid(t.param[2]))
            continue;
        std::int32_t& l = largest[std::size_t(t.work[0])];
        // The strict comparison lets the first of equally large triangles stand.
        if (l < 0 || t.ParamArea() > m_triangles[std::size_t(l)].ParamArea())
            l = t.index;
    }
    // A refusal is final, so alsoKeep is asked at most once per component.
    std::vector<std::uint8_t> refused(keeps.size(), 0);
    std::vector<std::uint8_t> corner(np, 0);
    std::int32_t added = 0;
    // Corners of a component accepted in this round are marked only at the start of the next. If B
    // touches the kept A and C touches only B, C is reached in the second round. Each round but
    // the last accepts at least one component, which bounds the loop.
    for (bool grown = true; grown;) {
        grown = false;
        for (const CTripel& t : m_triangles)
            if (t.active && keeps[std::size_t(t.work[0])])
                for (std::int32_t p : t.param)
                    if (valid(p))
                        corner[std::size_t(p)] = 1;
        for (const CTripel& t : m_triangles) {
            const auto c = std::size_t(t.work[0]);
            if (!t.active || keeps[c] || refused[c] || largest[c] < 0)
                continue;
            // Joined means the same parameter point index; equal coordinates under different
            // indices do not count.
            if (std::none_of(std::begin(t.param), std::end(t.param),
                             [&](std::int32_t p) { return valid(p) && corner[std::size_t(p)]; }))
                continue;
            const CTripel& inner = m_triangles[std::size_t(largest[c])];
            const CVertex& a = m_params[std::size_t(inner.param[0])];
            const CVertex& b = m_params[std::size_t(inner.param[1])];
            const CVertex& d = m_params[std::size_t(inner.param[2])];
            const CVertex middle((a.x + b.x + d.x) / 3.0, (a.y + b.y + d.y) / 3.0, 0.0);
            if (alsoKeep(middle)) {
                keeps[c] = 1;
                ++added;
                grown = true;
            } else {
                refused[c] = 1;
            }
        }
    }
    return added;
}

// Keeps the component with the largest active parameter area, plus those KeepJoinedComponents
// adds, and deactivates the others. The result tells whether a trim flag was removed between two
// inactive triangles, not whether anything was deactivated; kept receives the number of components
// retained.
bool CTrirep::KeepLargestComponent(const std::function<bool(const CVertex&)>& alsoKeep, std::int32_t* kept)
{
    if (kept)
        *kept = 0;
    const std::int32_t n = LabelComponents();
    if (n <= 0)
        return false;
    std::vector<double> area(std::size_t(n), 0.0);
    for (const CTripel& t : m_triangles)
        if (t.active)
            area[std::size_t(t.work[0])] += t.ParamArea();
    std::int32_t keep = 0;
    // On equal areas the lower component number wins, so the choice is repeatable.
    for (std::int32_t r = 1; r < n; ++r)
        if (area[std::size_t(r)] > area[std::size_t(keep)])
            keep = r;
    std::vector<std::uint8_t> keeps(std::size_t(n), 0);
    keeps[std::size_t(keep)] = 1;
    std::int32_t keptCount = 1;
    if (alsoKeep)
        keptCount += KeepJoinedComponents(keeps, alsoKeep);
    if (kept)
        *kept = keptCount;
    bool cleared = false;
    for (CTripel& t : m_triangles) {
        if (!t.active || keeps[std::size_t(t.work[0])])
            continue;
        t.active = 0;
        for (int k = 0; k < 3; ++k) {
            if (!(t.edgeFlags[k] & EDGE_PARFACE))
                continue;
            int back = -1;
            const std::int32_t nb = trilinks::Linked(m_triangles, t.index, k, back);
            if (nb < 0) {
                t.edgeFlags[k] &= std::uint16_t(~EDGE_PARFACE);
            } else if (!m_triangles[std::size_t(nb)].active) {
                t.edgeFlags[k] &= std::uint16_t(~EDGE_PARFACE);
                m_triangles[std::size_t(nb)].edgeFlags[back] &= std::uint16_t(~EDGE_PARFACE);
                cleared = true;
            }
        }
    }
    return cleared;
}

// Each trim edge of an active triangle adds 1 if flagged inside only, subtracts 1 if outside only,
// and adds 0 with both or neither. Three inside and one outside give 2. An edge between two active
// triangles is counted from each side.
std::int64_t CTrirep::TrimSideBalance() const
{
    std::int64_t balance = 0;
    for (const CTripel& t : m_triangles) {
        if (!t.active)
            continue;
        for (const std::uint16_t f : t.edgeFlags) {
            if (!(f & EDGE_PARFACE))
                continue;
            const bool left = (f & EDGE_INSIDE) != 0, right = (f & EDGE_OUTSIDE) != 0;
            balance += left && !right ? 1 : right && !left ? -1 : 0;
        }
    }
    return balance;
}

// True when active triangles lie along both opposite domain borders that meet at the seam.
// Direction 1 asks about U, any other value about V; an open surface or a missing owner gives
// false.
bool CTrirep::CheckSeamBoundary(int direction) const
{
    if (!m_owner)
        return false;
    if (direction == 1 ? !m_owner->ClosedInU() : !m_owner->ClosedInV())
        return false;
    const std::size_t np = m_params.size();
    bool low = false, high = false;
    for (const CTripel& t : m_triangles) {
        if (!t.active)
            continue;
        for (int k = 0; k < 3; ++k) {
            const std::uint16_t f = t.edgeFlags[k];
            if (!(f & EDGE_DOMAIN))
                continue;
            const bool alongU = (f & EDGE_U_DIRECTION) != 0;
            // The seam of a surface closed in U runs along V, so edges along the asked direction
            // are passed over.
            if (alongU == (direction == 1))
                continue;
            const std::int32_t o = t.param[k], e = t.param[(k + 2) % 3];
            if (o < 0 || e < 0 || std::size_t(o) >= np || std::size_t(e) >= np)
                continue;
            const CVertex& po = m_params[std::size_t(o)];
            const CVertex& pe = m_params[std::size_t(e)];
            // The opposite corner tells the side: a border edge at x = 0 with its corner at x = 2
            // is on the low side, one at x = 10 with its corner at x = 8 on the high side.
            const bool lowSide = alongU ? po.y > pe.y : po.x > pe.x;
            (lowSide ? low : high) = true;
        }
    }
    return low && high;
}

// Looks for a parameter value that no trim edge crosses, by projecting the trim edges of all
// triangles, inactive ones included, onto the chosen axis. A knot inside a free gap is preferred
// to a gap's middle. When the edges cover the whole range it returns false and leaves value
// untouched.
bool CTrirep::FindSeamParameter(int direction, double& value) const
{
    if (!m_owner)
        return false;
    const bool inU = direction == 1;
    const std::size_t np = m_params.size();
    std::vector<std::pair<double, double>> spans;
    for (const CTripel& t : m_triangles)
        for (int k = 0; k < 3; ++k) {
            if (!(t.edgeFlags[k] & EDGE_PARFACE))
                continue;
            const std::int32_t a = t.param[(k + 1) % 3], b = t.param[(k + 2) % 3];
            if (a < 0 || b < 0 || std::size_t(a) >= np || std::size_t(b) >= np)
                continue;
            const double va = inU ? m_params[std::size_t(a)].x : m_params[std::size_t(a)].y;
            const double vb = inU ? m_params[std::size_t(b)].x : m_params[std::size_t(b)].y;
            spans.emplace_back(std::min(va, vb), std::max(va, vb));
        }
    // Stable by start, so equal starts keep their triangle order and the result is repeatable.
    std::stable_sort(spans.begin(), spans.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    const SParamRange range = m_owner->ParamRangeUV();
    const double a = inU ? range.umin : range.vmin;
    const double b = inU ? range.umax : range.vmax;
    std::vector<std::pair<double, double>> gaps;
    double c = a;
    // Sweeps the sorted spans, with c as the end of the covered part. For the range 0 to 10 and
    // spans 1-3, 2-5 and 8-9 the gaps are 0-1, 5-8 and 9-10.
    for (const auto& [s, e] : spans) {
        if (s > c)
            gaps.emplace_back(c, s);
        // The maximum keeps a span nested in an earlier one, such as 2-3 within 1-9, from pulling
        // c back and opening a false gap.
        c = std::max(c, e);
    }
    if (b > c)
        gaps.emplace_back(c, b);
    if (gaps.empty())
        return false;
    const int dir = inU ? 1 : 2;
    // Gaps are tried in ascending order, so a knot in an early narrow gap wins over one in a
    // later, wider gap.
    for (const auto& [g0, g1] : gaps) {
        const double k1 = m_owner->NextDistinctKnotUV(dir, g0);
        if (k1 <= g1) {
            value = k1;
            return true;
        }
        const double k2 = m_owner->PrevDistinctKnotUV(dir, g1);
        if (k2 >= g0) {
            value = k2;
            return true;
        }
    }
    // No gap yielded a knot: take the middle of the widest, the first one on a tie. Of the gaps
    // 0-1, 5-8 and 9-10 this gives 6.5.
    std::size_t widest = 0;
    for (std::size_t i = 1; i < gaps.size(); ++i)
        if (gaps[i].second - gaps[i].first > gaps[widest].second - gaps[widest].first)
            widest = i;
    value = 0.5 * (gaps[widest].first + gaps[widest].second);
    return true;
}
