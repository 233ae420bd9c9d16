// Making a parameter segment a chain of mesh edges: the channel of triangles it crosses,
// points inserted where it crosses a fixed edge, and the channel retriangulated on both sides
// of the forced edge in its own triangle records.
#include "geometry/core/Tolerances.h"
#include "geometry/mesh/TripelAccess.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/mesh/TrirepLinks.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kThroughVertex = tol::kConfusion; // distance from the segment's line: it passes the corner

bool HasCorner(const CTripel& t, std::int32_t point)
{
    return t.param[0] == point || t.param[1] == point || t.param[2] == point;
}

// The order in which the ears of a side polygon are cut, each as the polygon position of its
// middle vertex at the time it is cut: always the ear of largest positive area (the first of
// equal ones). False when some step finds no positive ear.
bool PlanEars(std::span<const CVertex> params, const std::vector<CTrirep::SSideVertex>& polygon,
              std::vector<std::size_t>& order)
{
    order.clear();
    std::vector<std::int32_t> pts;
    pts.reserve(polygon.size());
    for (const CTrirep::SSideVertex& v : polygon) {
        if (v.point < 0 || std::size_t(v.point) >= params.size())
            return false;
        pts.push_back(v.point);
    }
    while (pts.size() > 2) {
        std::size_t best = 0;
        double bestArea = 0.0;
        for (std::size_t j = 1; j + 1 < pts.size(); ++j) {
            const double area = tripel::SignedArea(params[std::size_t(pts[j - 1])], params[std::size_t(pts[j])],
                                                   params[std::size_t(pts[j + 1])]);
            if (area > bestArea) {
                bestArea = area;
                best = j;
            }
        }
        if (best == 0)
            return false;
        order.push_back(best);
        pts.erase(pts.begin() + std::ptrdiff_t(best));
    }
    return true;
}

} // namespace

std::int32_t CTrirep::TriangulateSide(const std::vector<SSideVertex>& polygon, std::vector<std::int32_t>& freeRecords)
{
    std::vector<std::size_t> order;
    if (!PlanEars(m_params, polygon, order) || order.size() > freeRecords.size())
        return -1;
    std::vector<SSideVertex> poly = polygon;
    std::int32_t last = -1;
    for (const std::size_t j : order) {
        const std::int32_t ti = freeRecords.back();
        freeRecords.pop_back();
        CTripel& t = m_triangles[std::size_t(ti)];
        const SSideVertex& prev = poly[j - 1];
        const SSideVertex& mid = poly[j];
        const SSideVertex& next = poly[j + 1];
        t.active = 1;
        t.visited = 0;
        t.param[0] = prev.point;
        t.param[1] = mid.point;
        t.param[2] = next.point;
        for (int k = 0; k < 3; ++k) {
            t.point[k] = 0;
            t.normal[k] = 0;
        }
        t.work[0] = t.work[1] = 0;
        t.neighbour[2] = mid.outer; // prev to mid
        t.edgeFlags[2] = mid.flags;
        t.neighbour[0] = next.outer; // mid to next
        t.edgeFlags[0] = next.flags;
        t.neighbour[1] = -1; // the new polygon edge next to prev
        t.edgeFlags[1] = EDGE_NONE;
        // A spike of the polygon (the same vertex two places apart) is closed by this triangle.
        if (j >= 2 && poly[j - 2].point == mid.point) {
            poly[j - 1].outer = ti;
            poly[j - 1].flags = EDGE_NONE;
            t.neighbour[2] = -1;
            t.edgeFlags[2] = EDGE_NONE;
        }
        if (j + 2 < poly.size() && poly[j + 2].point == mid.point) {
            poly[j + 2].outer = ti;
            poly[j + 2].flags = EDGE_NONE;
            t.neighbour[0] = -1;
            t.edgeFlags[0] = EDGE_NONE;
        }
        poly[j + 1].outer = ti;
        poly[j + 1].flags = EDGE_NONE;
        poly.erase(poly.begin() + std::ptrdiff_t(j));
        t.UpdateNeighbours();
        last = ti;
    }
    return last;
}

std::int32_t CTrirep::ForceEdge(std::int32_t a, std::int32_t b, const std::vector<std::int32_t>& channel)
{
    const std::size_t m = channel.size();
    if (m == 0)
        return -1;
    for (const std::int32_t c : channel)
        if (c < 0 || std::size_t(c) >= m_triangles.size())
            return -1;
    if (m == 1)
        return MarkLoopEdge(a, b, channel[0]);
    if (m == 2) {
        CTripel& t = m_triangles[std::size_t(channel[0])];
        if (const int k = trilinks::SlotOf(t, channel[1]); k >= 0)
            t.FlipEdge(k);
        return MarkLoopEdge(a, b, channel[0]);
    }
    if (a < 0 || b < 0 || std::size_t(a) >= m_params.size() || std::size_t(b) >= m_params.size())
        return -1;

    // The channel's corners by their side of a to b, in the order met along the channel.
    const CVertex& pa = m_params[std::size_t(a)];
    const CVertex& pb = m_params[std::size_t(b)];
    std::vector<std::int32_t> right{a}, left;
    for (const std::int32_t c : channel) {
        const CTripel& t = m_triangles[std::size_t(c)];
        for (int k = 0; k < 3; ++k) {
            const std::int32_t p = t.param[k];
            if (p == a || p == b || p < 0 || std::size_t(p) >= m_params.size())
                continue;
            std::vector<std::int32_t>& side =
                tripel::SignedArea(pa, pb, m_params[std::size_t(p)]) < 0.0 ? right : left;
            if (std::find(side.begin(), side.end(), p) == side.end())
                side.push_back(p);
        }
    }
    right.push_back(b);
    std::reverse(left.begin(), left.end());
    left.insert(left.begin(), b);
    left.push_back(a);

    // Each polygon edge takes the flags and outer neighbour of the channel's copy of it.
    const auto inChannel = [&channel](std::int32_t t) {
        return std::find(channel.begin(), channel.end(), t) != channel.end();
    };
    const auto toPolygon = [&](const std::vector<std::int32_t>& pts) {
        std::vector<SSideVertex> poly(pts.size());
        for (std::size_t j = 0; j < pts.size(); ++j) {
            poly[j].point = pts[j];
            if (j == 0)
                continue;
            for (const std::int32_t c : channel) {
                const CTripel& t = m_triangles[std::size_t(c)];
                int k = 0;
                for (; k < 3; ++k)
                    if (t.param[(k + 1) % 3] == pts[j - 1] && t.param[(k + 2) % 3] == pts[j])
                        break;
                if (k == 3)
                    continue;
                poly[j].flags = t.edgeFlags[k];
                const std::int32_t n = t.neighbour[k];
                poly[j].outer = inChannel(n) ? -1 : n;
                break;
            }
        }
        return poly;
    };
    const std::vector<SSideVertex> rightPoly = toPolygon(right);
    const std::vector<SSideVertex> leftPoly = toPolygon(left);

    // Both sides are planned before any record changes, so that a side without a positive
    // ear leaves the channel as it was.
    std::vector<std::size_t> order;
    if (!PlanEars(m_params, rightPoly, order) || !PlanEars(m_params, leftPoly, order) ||
        rightPoly.size() + leftPoly.size() - 4 != m)
        return -1;
    std::vector<std::int32_t> records = channel;
    const std::int32_t r = TriangulateSide(rightPoly, records);
    const std::int32_t l = TriangulateSide(leftPoly, records);
    if (r < 0 || l < 0)
        return -1;
    // The last triangle of each side holds the forced edge as its edge 1.
    m_triangles[std::size_t(r)].neighbour[1] = l;
    m_triangles[std::size_t(l)].neighbour[1] = r;
    return MarkLoopEdge(a, b, l);
}

std::int32_t CTrirep::InsertConstraint(std::int32_t a, std::int32_t b, std::int32_t start)
{
    const std::int32_t b0 = b;
    const auto validPoint = [this](std::int32_t i) { return i >= 0 && std::size_t(i) < m_params.size(); };
    if (!validPoint(a) || !validPoint(b))
        return -1;
    std::vector<std::int32_t> channel;
    // Each round forces a to b and moves a on to b; b only moves along the segment towards b0.
    for (std::size_t round = 0; round <= 2 * m_params.size() + 2; ++round) {
        if (a == b)
            return start;
        const std::int32_t first = FindEnteredTriangle(a, b, start);
        if (first < 0)
            return -1;
        if (HasCorner(m_triangles[std::size_t(first)], b)) {
            MarkLoopEdge(a, b, first);
            if (b == b0)
                return first;
            a = b;
            b = b0;
            start = first;
            continue;
        }
        channel.assign(1, first);
        bool complete = false;
        for (std::size_t steps = 0; !complete && !channel.empty(); ++steps) {
            if (steps > 4 * m_triangles.size() + 16)
                return -1;
            const std::int32_t wi = channel.back();
            const CTripel& w = m_triangles[std::size_t(wi)];
            if (HasCorner(w, b))
                break;
            const CVertex pa = m_params[std::size_t(a)];
            const CVertex pb = m_params[std::size_t(b)];
            const CVektor dir = (pb - pa).Normalized();
            CVertex c[3];
            if (!tripel::ParamCorners(w, c))
                return -1;
            bool isLeft[3] = {false, false, false};
            for (int k = 0; k < 3 && !complete; ++k) {
                if (w.param[k] == a)
                    continue;
                if ((c[k] - pa).Cross(dir).Length() < kThroughVertex) {
                    b = w.param[k]; // the segment passes through this corner
                    complete = true;
                }
                isLeft[k] = tripel::SignedArea(pa, pb, c[k]) > 0.0;
            }
            if (complete)
                break;
            int k = 0;
            for (; k < 3; ++k) {
                const int s = (k + 1) % 3, e = (k + 2) % 3;
                if (w.param[s] != a && w.param[e] != a && !isLeft[s] && isLeft[e])
                    break;
            }
            if (k == 3)
                return -1; // no edge crossed as expected: leave the segment unmarked
            if (w.edgeFlags[k] & (EDGE_PARFACE | EDGE_PATCHRAND)) {
                // A fixed edge is not removed: the segment gets a point where it crosses.
                const CVertex x = w.EdgePoint(pa, pb, k);
                const std::int32_t ends[2] = {w.param[(k + 1) % 3], w.param[(k + 2) % 3]};
                const std::size_t before = m_params.size();
                const std::int32_t v = InsertPoint(x, wi);
                if (v < 0)
                    return -1;
                const auto nearerEnd = [&] {
                    const double d0 = m_params[std::size_t(ends[0])].SquaredDistanceTo(x);
                    const double d1 = m_params[std::size_t(ends[1])].SquaredDistanceTo(x);
                    return d0 < d1 ? ends[0] : ends[1];
                };
                const auto cutAfterFirstWith = [&](std::int32_t p) {
                    for (std::size_t i = 0; i < channel.size(); ++i)
                        if (HasCorner(m_triangles[std::size_t(channel[i])], p)) {
                            channel.resize(i + 1);
                            return;
                        }
                };
                if (std::size_t(v) >= before) {
                    b = v;
                    if (channel.size() > 1)
                        channel.pop_back(); // split
                } else if (v == b0) {
                    b = nearerEnd();
                    cutAfterFirstWith(b);
                    complete = true;
                } else if (b == ends[0] || b == ends[1]) {
                    cutAfterFirstWith(b);
                    complete = true;
                } else if (v == a) {
                    b = nearerEnd();
                    cutAfterFirstWith(b);
                    complete = true;
                } else if (v == ends[0] || v == ends[1]) {
                    // The segment passes within the vertex tolerance of an end of the fixed
                    // edge: it bends through that end instead of flipping the fixed edge.
                    b = v;
                    cutAfterFirstWith(b);
                    complete = true;
                } else {
                    int back;
                    const CTripel* n = m_triangles[std::size_t(wi)].LinkedNeighbour(k, back);
                    if (!n || (!HasCorner(*n, v) && !HasCorner(m_triangles[std::size_t(wi)], v)))
                        return -1; // a vertex away from the edge's two triangles cannot move onto it
                    m_triangles[std::size_t(wi)].MoveVertexOntoEdge(k, v, x);
                    channel.pop_back();
                    b = v;
                }
                continue;
            }
            int back;
            const CTripel* n = w.LinkedNeighbour(k, back);
            if (!n)
                return -1; // the segment leaves the mesh
            channel.push_back(n->index);
            if (channel.size() > m_triangles.size())
                return -1;
        }
        if (channel.empty())
            continue; // the only channel triangle changed: find the entered one again
        const std::int32_t r = ForceEdge(a, b, channel);
        if (r < 0)
            return -1;
        if (b == b0)
            return r;
        a = b;
        b = b0;
        start = r;
    }
    return -1;
}
