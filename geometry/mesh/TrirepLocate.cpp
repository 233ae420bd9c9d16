// Finding points and edges in the parameter plane of a mesh: walks towards a point, point
// location with vertex and edge hits, point insertion, the triangles at an edge or entered by
// a segment, and the marking of a loop edge.
#include "geometry/core/Tolerances.h"
#include "geometry/mesh/TripelAccess.h"
#include "geometry/mesh/Trirep.h"

#include <cmath>

namespace {

constexpr double kVertexHit = tol::kParamVertexHit; // squared (u, v) distance to an existing point
constexpr double kEdgeHit = tol::kParamEdgeHit; // squared distance to the line of an edge
constexpr double kOnLine = tol::kParamConfusion; // distance from a segment's line counted as on it

// The hit distances above are measured with each parameter divided by this scale: the owner's
// parameter range in a direction where it is below 1, else 1. On a face a few thousandths wide
// fixed distances would take points well inside the face for points on its border.
struct SHitScale {
    double u = 1.0, v = 1.0;
};

SHitScale HitScale(const CMeshSurface* owner)
{
    SHitScale s;
    if (!owner)
        return s;
    const SParamRange r = owner->ParamRangeUV();
    const auto scale = [](double range) { return range > 0.0 && range < 1.0 ? range : 1.0; };
    s.u = scale(r.umax - r.umin);
    s.v = scale(r.vmax - r.vmin);
    return s;
}

// Edge flags a loop edge keeps; what it gains on the left and on the right of the loop.
constexpr std::uint16_t kLoopKeep = EDGE_DOMAIN | EDGE_PATCHRAND | EDGE_U_DIRECTION | EDGE_V_DIRECTION |
                                    EDGE_INSIDE | EDGE_OUTSIDE;
constexpr std::uint16_t kLoopLeft = EDGE_PARFACE | EDGE_INSIDE;
constexpr std::uint16_t kLoopRight = EDGE_PARFACE | EDGE_OUTSIDE;
static_assert(kLoopKeep == 414 && kLoopLeft == 160 && kLoopRight == 288);

struct SWalkEnd {
    std::int32_t triangle = -1;
    bool outside = false;   // since the last step the point lay outside an edge without neighbour
    bool exhausted = false; // more steps than triangles: the walk went round in circles
};

// Walks from start towards p, stepping across every edge that p lies strictly outside of.
// The trimming walk does not step back into the triangle just left; the location walk does
// not step back into its start triangle. Either ends at that refusal.
SWalkEnd Walk(const CTrirep& mesh, const CVertex& p, std::int32_t start, bool locating)
{
    const auto tris = mesh.GetTriangles();
    const std::size_t count = tris.size();
    if (start < 0 || std::size_t(start) >= count)
        return {};
    std::int32_t cur = start, prev = -1;
    int e = 0, still = 0;
    bool outside = false;
    std::size_t steps = 0;
    // The corners of the current triangle, found once on entering it.
    const CVertex* c[3];
    if (!tripel::ParamCornerPointers(tris[std::size_t(cur)], c))
        return {};
    while (still < 3) {
        const CTripel& t = tris[std::size_t(cur)];
        if (tripel::SignedArea(*c[tripel::kNextCorner[e]], *c[tripel::kPrevCorner[e]], p) < 0.0) {
            int back;
            const CTripel* n = tripel::LinkedNeighbour(t, e, back);
            if (!n) {
                outside = true;
            } else if (n->index == (locating ? start : prev)) {
                return {cur, locating && outside, false};
            } else {
                if (++steps > count)
                    return {cur, outside, true};
                prev = cur;
                cur = n->index;
                if (!tripel::ParamCornerPointers(tris[std::size_t(cur)], c))
                    return {};
                e = tripel::kNextCorner[back];
                still = 1; // the edge of entry counts as tested
                outside = false;
                continue;
            }
        }
        ++still;
        e = tripel::kNextCorner[e];
    }
    return {cur, outside, false};
}

int SlotOf(const CTripel& t, std::int32_t point)
{
    for (int k = 0; k < 3; ++k)
        if (t.param[k] == point)
            return k;
    return -1;
}

bool ValidPoint(std::span<const CVertex> params, std::int32_t i)
{
    return i >= 0 && std::size_t(i) < params.size();
}

// Signed distance of x from the line through a in the unit direction d (positive to the left).
double SideDistance(const CVertex& a, const CVektor& d, const CVertex& x)
{
    return d.x * (x.y - a.y) - d.y * (x.x - a.x);
}

enum class ESide { Right, On, Left };

ESide SideOf(const CVertex& a, const CVektor& d, const CVertex& x)
{
    const double s = SideDistance(a, d, x);
    if (s > kOnLine)
        return ESide::Left;
    if (s < -kOnLine)
        return ESide::Right;
    return ESide::On;
}

} // namespace

std::int32_t CTrirep::WalkToPoint(std::int32_t point, std::int32_t start) const
{
    if (!ValidPoint(m_params, point) || m_triangles.empty())
        return -1;
    if (start < 0 || std::size_t(start) >= m_triangles.size())
        start = 0;
    const SWalkEnd end = Walk(*this, m_params[std::size_t(point)], start, false);
    return end.outside ? -1 : end.triangle;
}

CTrirep::SPointLocation CTrirep::LocatePoint(const CVertex& point, std::int32_t start) const
{
    SPointLocation r;
    if (m_triangles.empty())
        return r;
    if (start < 0 || std::size_t(start) >= m_triangles.size())
        start = static_cast<std::int32_t>(m_triangles.size() / 2);
    SWalkEnd end = Walk(*this, point, start, true);
    if (end.exhausted) {
        // A walk that circles (possible in meshes far from Delaunay) gives way to a scan for
        // the first triangle that holds the point.
        end = {-1, true, false};
        for (const CTripel& t : m_triangles) {
            CVertex c[3];
            if (tripel::ParamCorners(t, c) && tripel::SignedArea(c[1], c[2], point) >= 0.0 &&
                tripel::SignedArea(c[2], c[0], point) >= 0.0 && tripel::SignedArea(c[0], c[1], point) >= 0.0) {
                end = {t.index, false, false};
                break;
            }
        }
        if (end.triangle < 0)
            return r;
    }
    if (end.triangle < 0)
        return r;
    const CTripel& t = m_triangles[std::size_t(end.triangle)];
    CVertex c[3];
    if (!tripel::ParamCorners(t, c))
        return r;

    const SHitScale scale = HitScale(m_owner);
    int best = -1;
    double bestSq = kVertexHit;
    for (int k = 0; k < 3; ++k) {
        const double du = (c[k].x - point.x) / scale.u, dv = (c[k].y - point.y) / scale.v;
        const double sq = du * du + dv * dv;
        if (sq < bestSq) {
            bestSq = sq;
            best = k;
        }
    }
    if (best >= 0) {
        r.vertex = t.param[best];
        r.triangle = end.triangle;
        r.edge = (best + 1) % 3;
        return r;
    }

    bestSq = kEdgeHit;
    for (int k = 0; k < 3; ++k) {
        const CVertex& s = c[(k + 1) % 3];
        const CVertex& f = c[(k + 2) % 3];
        const double ex = (f.x - s.x) / scale.u, ey = (f.y - s.y) / scale.v;
        const double len = ex * ex + ey * ey;
        if (!(len > 0.0))
            continue;
        const double cross = ex * ((point.y - s.y) / scale.v) - ey * ((point.x - s.x) / scale.u);
        const double sq = cross * cross / len;
        if (sq < bestSq) {
            bestSq = sq;
            best = k;
        }
    }
    if (best >= 0) {
        r.edge = best;
        const CVertex& s = c[(best + 1) % 3];
        const CVertex& f = c[(best + 2) % 3];
        const double dot = ((s.x - point.x) / scale.u) * ((f.x - point.x) / scale.u) +
                           ((s.y - point.y) / scale.v) * ((f.y - point.y) / scale.v);
        // Just outside a border edge still counts when the point projects onto the edge.
        r.triangle = (!end.outside || dot < 0.0) ? end.triangle : -1;
        if (r.triangle < 0)
            r.edge = -1;
        return r;
    }
    r.triangle = end.outside ? -1 : end.triangle;
    return r;
}

std::int32_t CTrirep::InsertPoint(const CVertex& point, std::int32_t start)
{
    const SPointLocation at = LocatePoint(point, start);
    if (at.vertex >= 0)
        return at.vertex;
    if (at.triangle < 0)
        return -1;
    CVertex p = point;
    if (at.edge >= 0) {
        const int k = at.edge;
        const CTripel& t = m_triangles[std::size_t(at.triangle)];
        CVertex c[3];
        if (!tripel::ParamCorners(t, c))
            return -1;
        const CVertex& s = c[(k + 1) % 3];
        const CVertex& f = c[(k + 2) % 3];
        int back;
        if (t.edgeFlags[k] & (EDGE_DOMAIN | EDGE_PATCHRAND)) {
            // Knot lines and the domain border are axis-parallel: snap exactly onto them.
            if (std::abs(f.y - s.y) > std::abs(f.x - s.x))
                p.x = f.x;
            else
                p.y = f.y;
        } else if (const CTripel* n = t.LinkedNeighbour(k, back)) {
            const std::int32_t od = n->param[back];
            if (!ValidPoint(m_params, od))
                return -1;
            const CVertex d = m_params[std::size_t(od)];
            const double ds = (d.x - p.x) * (s.y - p.y) - (d.y - p.y) * (s.x - p.x);
            const double df = (d.x - p.x) * (f.y - p.y) - (d.y - p.y) * (f.x - p.x);
            if (ds * df >= 0.0) {
                // The point would leave the two triangles' quadrilateral: onto the edge's line.
                const double ex = f.x - s.x, ey = f.y - s.y;
                const double len = ex * ex + ey * ey;
                if (len > 0.0) {
                    const double w = ((p.x - s.x) * ex + (p.y - s.y) * ey) / len;
                    p.x = s.x + w * ex;
                    p.y = s.y + w * ey;
                }
            }
        }
    }
    const std::int32_t index = AddParamPoint(p);
    if (at.edge >= 0)
        InsertPointOnEdge(at.triangle, at.edge, index);
    else
        InsertPointInTriangle(at.triangle, index);
    ReleaseIsoTiles();
    Note(ETrirepEvent::PointInserted);
    return index;
}

std::int32_t CTrirep::FindEdgeTriangle(std::int32_t a, std::int32_t b, std::int32_t start) const
{
    if (!ValidPoint(m_params, a) || !ValidPoint(m_params, b) || a == b)
        return -1;
    std::int32_t cur = WalkToPoint(a, start);
    if (cur < 0)
        return -1;
    const std::int32_t begin = cur;
    std::int32_t prev = -1;
    const CVertex& pb = m_params[std::size_t(b)];
    for (std::size_t turn = 0; turn <= m_triangles.size(); ++turn) {
        const CTripel& t = m_triangles[std::size_t(cur)];
        const int ia = SlotOf(t, a);
        if (ia < 0)
            return -1;
        const int ib = SlotOf(t, b);
        if (ib >= 0) {
            if (ib == (ia + 2) % 3)
                return cur; // a to b runs clockwise here: this triangle lies to its right
            int back;
            const CTripel* n = t.LinkedNeighbour(3 - ia - ib, back);
            return n ? n->index : cur;
        }
        CVertex c[3];
        if (!tripel::ParamCorners(t, c))
            return -1;
        const int ic = (ia + 1) % 3, id = (ia + 2) % 3;
        // Beyond the edge a-d when b lies left of a to d, else beyond a-c.
        const int edge = tripel::SignedArea(c[ia], c[id], pb) > 0.0 ? ic : id;
        int back;
        const CTripel* n = t.LinkedNeighbour(edge, back);
        if (!n || n->index == begin || n->index == prev)
            return -1;
        prev = cur;
        cur = n->index;
    }
    return -1;
}

std::int32_t CTrirep::MarkLoopEdge(std::int32_t a, std::int32_t b, std::int32_t start)
{
    if (a == b || a < 0 || b < 0)
        return start;
    const std::int32_t ti = FindEdgeTriangle(a, b, start);
    if (ti < 0)
        return -1;
    CTripel& t = m_triangles[std::size_t(ti)];
    const int ia = SlotOf(t, a), ib = SlotOf(t, b);
    if (ia < 0 || ib < 0)
        return -1;
    const int k = 3 - ia - ib;
    const bool left = ib == (ia + 1) % 3; // a to b counterclockwise in t
    t.edgeFlags[k] = static_cast<std::uint16_t>((t.edgeFlags[k] & kLoopKeep) | (left ? kLoopLeft : kLoopRight));
    int back;
    CTripel* n = t.LinkedNeighbour(k, back);
    if (n)
        n->edgeFlags[back] =
            static_cast<std::uint16_t>((n->edgeFlags[back] & kLoopKeep) | (left ? kLoopRight : kLoopLeft));
    if (left || !n)
        return ti;
    return n->index;
}

std::int32_t CTrirep::FindEnteredTriangle(std::int32_t a, std::int32_t b, std::int32_t start) const
{
    if (!ValidPoint(m_params, a) || !ValidPoint(m_params, b) || a == b)
        return -1;
    std::int32_t cur = WalkToPoint(a, start);
    if (cur < 0)
        return -1;
    const CVertex& pa = m_params[std::size_t(a)];
    const CVektor d = CVektor(m_params[std::size_t(b)].x - pa.x, m_params[std::size_t(b)].y - pa.y, 0.0).Normalized();
    for (std::size_t turn = 0; turn < m_triangles.size(); ++turn) {
        const CTripel& t = m_triangles[std::size_t(cur)];
        const int ia = SlotOf(t, a);
        if (ia < 0)
            return -1;
        if (SlotOf(t, b) >= 0)
            return cur;
        CVertex c[3];
        if (!tripel::ParamCorners(t, c))
            return -1;
        const int i1 = (ia + 1) % 3, i2 = (ia + 2) % 3;
        const ESide first = SideOf(pa, d, c[i1]);
        const ESide second = SideOf(pa, d, c[i2]);
        if ((first == ESide::Right && second != ESide::Right) || (first == ESide::On && second == ESide::Left))
            return cur;
        int back;
        const CTripel* n = nullptr;
        if (first != ESide::Left) {
            n = t.LinkedNeighbour(i1, back); // across a to the second corner
        } else {
            n = t.LinkedNeighbour(i2, back); // across a to the first corner
            if (!n)
                n = t.LinkedNeighbour(i1, back);
        }
        if (!n)
            return -1;
        cur = n->index;
    }
    return -1;
}
