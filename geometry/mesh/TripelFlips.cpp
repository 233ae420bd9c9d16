// Local changes of a mesh's connectivity: edge flips and their tests, moving a vertex onto
// an edge, and the neighbours' back links. Flips and their convexity and circumcircle tests
// work in the parameter plane; TestEdgeSwap and FlipKeepsAngle in 3D.
#include "geometry/core/Tolerances.h"
#include "geometry/mesh/Tripel.h"
#include "geometry/mesh/TripelAccess.h"
#include "geometry/mesh/Trirep.h"

#include <cmath>
#include <utility>

namespace {

// Signed areas and in-circle values below this are rounding, not a side.
constexpr double kPositive = tol::kRoundOff;
constexpr double kOneDegree = 0.017453292519943295;

std::uint16_t SwapInsideOutside(std::uint16_t f)
{
    const std::uint16_t sides = EDGE_INSIDE | EDGE_OUTSIDE;
    const std::uint16_t swapped = ((f & EDGE_INSIDE) ? EDGE_OUTSIDE : 0) | ((f & EDGE_OUTSIDE) ? EDGE_INSIDE : 0);
    return static_cast<std::uint16_t>((f & ~sides) | swapped);
}

// Positive when d lies inside the circle through a, b, c (a, b, c counterclockwise).
double InCircle(const CVertex& a, const CVertex& b, const CVertex& c, const CVertex& d)
{
    const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y, dx = d.x - a.x, dy = d.y - a.y;
    const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy, d2 = dx * dx + dy * dy;
    const double det = bx * (cy * d2 - c2 * dy) - by * (cx * d2 - c2 * dx) + b2 * (cx * dy - cy * dx);
    return -det;
}

// The edge of t whose ends are the two given corner indices (either way round), or -1.
int EdgeWithEnds(const std::int32_t (&corner)[3], std::int32_t a, std::int32_t b)
{
    for (int j = 0; j < 3; ++j) {
        const std::int32_t e0 = corner[(j + 1) % 3], e1 = corner[(j + 2) % 3];
        if ((e0 == a && e1 == b) || (e0 == b && e1 == a))
            return j;
    }
    return -1;
}

// Points the neighbour across edge k of t back at t when that neighbour pointed at `from`.
void Relink(CTripel& t, int k, std::int32_t from)
{
    const std::int32_t n = t.neighbour[k];
    if (n < 0 || !t.mesh || std::size_t(n) >= t.mesh->GetTriangles().size() || n == t.index)
        return;
    CTripel& other = t.mesh->Triangles()[std::size_t(n)];
    for (int j = 0; j < 3; ++j)
        if (other.neighbour[j] == from) {
            other.neighbour[j] = t.index;
            return;
        }
}

} // namespace

CTripel* CTripel::LinkedNeighbour(int k, int& back) const
{
    return tripel::LinkedNeighbour(*this, k, back);
}

bool CTripel::CanFlipEdge(int k) const
{
    int j;
    const CTripel* n = LinkedNeighbour(k, j);
    if (!n || (edgeFlags[k] & (EDGE_PARFACE | EDGE_PATCHRAND)))
        return false;
    CVertex p[3], q[3];
    if (!tripel::ParamCorners(*this, p) || !tripel::ParamCorners(*n, q))
        return false;
    const CVertex& a = p[k];
    const CVertex& b = p[(k + 1) % 3];
    const CVertex& c = p[(k + 2) % 3];
    const CVertex& d = q[j];
    return tripel::SignedArea(a, d, c) > kPositive && tripel::SignedArea(a, b, d) > kPositive;
}

void CTripel::FlipEdge(int k)
{
    int j;
    if (CTripel* n = LinkedNeighbour(k, j))
        FlipEdgeWith(k, *n, j);
}

void CTripel::FlipEdgeWith(int k, CTripel& other, int j)
{
    CTripel* const n = &other;
    const int k1 = (k + 1) % 3, k2 = (k + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
    // This triangle (A, B, C) and its neighbour (D, C, B) become (A, D, C) and (D, A, B).
    const std::int32_t outerN = n->neighbour[j2]; // across D-C, becomes ours
    const std::uint16_t outerNFlags = n->edgeFlags[j2];
    const std::int32_t outerT = neighbour[k2];    // across A-B, becomes the neighbour's
    const std::uint16_t outerTFlags = edgeFlags[k2];

    param[k1] = n->param[j];
    point[k1] = n->point[j];
    normal[k1] = n->normal[j];
    n->param[j1] = param[k];
    n->point[j1] = point[k];
    n->normal[j1] = normal[k];

    neighbour[k] = outerN;
    edgeFlags[k] = outerNFlags;
    neighbour[k2] = n->index;
    edgeFlags[k2] = EDGE_NONE;
    n->neighbour[j] = outerT;
    n->edgeFlags[j] = outerTFlags;
    n->neighbour[j2] = index;
    n->edgeFlags[j2] = EDGE_NONE;

    Relink(*this, k, n->index);
    Relink(*n, j, index);
}

bool CTripel::FlipIfNotDelaunay(int k)
{
    if (k < 0 || k > 2 || neighbour[k] < 0 || (edgeFlags[k] & EDGE_FIXED))
        return false;
    if ((edgeFlags[0] & edgeFlags[1] & edgeFlags[2] & EDGE_PRIMARY))
        return false;
    // CanFlipEdge (its flag test is part of EDGE_FIXED above) and the circle test on one read of
    // the neighbour and the corners.
    int j;
    CTripel* n = tripel::LinkedNeighbour(*this, k, j);
    const CVertex* p[3];
    const CVertex* q[3];
    if (!n || !tripel::ParamCornerPointers(*this, p) || !tripel::ParamCornerPointers(*n, q))
        return false;
    const CVertex& a = *p[k];
    const CVertex& b = *p[tripel::kNextCorner[k]];
    const CVertex& c = *p[tripel::kPrevCorner[k]];
    const CVertex& d = *q[j];
    if (!(tripel::SignedArea(a, d, c) > kPositive && tripel::SignedArea(a, b, d) > kPositive))
        return false;
    if (!(InCircle(*p[0], *p[1], *p[2], d) > kPositive))
        return false;
    FlipEdgeWith(k, *n, j);
    return true;
}

bool CTripel::TestEdgeSwap(int k) const
{
    int j;
    const CTripel* n = LinkedNeighbour(k, j);
    if (!n)
        return false;
    const std::int32_t ie = point[k], in = point[(k + 1) % 3], ip = point[(k + 2) % 3], id = n->point[j];
    if (ie == in || in == ip || ip == ie || id == ie || id == in || id == ip)
        return false;
    CVertex p[3], q[3];
    if (!tripel::SpaceCorners(*this, p) || !tripel::SpaceCorners(*n, q))
        return false;
    const CVertex& e = p[k];
    const CVertex& nn = p[(k + 1) % 3];
    const CVertex& pp = p[(k + 2) % 3];
    const CVertex& d = q[j];
    const CVektor edge = pp - nn;
    const double sq = edge.SquaredLength();
    if (sq < tol::kConfusion * tol::kConfusion)
        return false;
    const CVektor u = edge / std::sqrt(sq);
    const auto distanceFromEdge = [&](const CVertex& x) { return (x - nn).Cross(u).Length(); };
    // Both triangles unfolded into one plane about the shared edge, E at the origin.
    const double w = distanceFromEdge(e);
    const CVertex e2(0.0, 0.0, 0.0);
    const CVertex n2((nn - e).Dot(u), w, 0.0);
    const CVertex p2((pp - e).Dot(u), w, 0.0);
    const CVertex d2((d - e).Dot(u), w + distanceFromEdge(d), 0.0);
    // E, P, N run counterclockwise in the unfolded plane.
    return InCircle(e2, p2, n2, d2) > kPositive;
}

bool CTripel::FlipKeepsAngle(int k) const
{
    int j;
    const CTripel* n = LinkedNeighbour(k, j);
    if (!n)
        return false;
    CVertex p[3], q[3];
    if (!tripel::SpaceCorners(*this, p) || !tripel::SpaceCorners(*n, q))
        return false;
    const CVertex& a = p[k];
    const CVertex& b = p[(k + 1) % 3];
    const CVertex& c = p[(k + 2) % 3];
    const CVertex& d = q[j];
    const double before = tripel::UnitNormal(a, b, c).Angle(tripel::UnitNormal(d, c, b));
    const double after = tripel::UnitNormal(a, d, c).Angle(tripel::UnitNormal(a, b, d));
    return after - before < kOneDegree;
}

void CTripel::MoveVertexOntoEdge(int k, std::int32_t vertex, const CVertex& position)
{
    int j;
    CTripel* n = LinkedNeighbour(k, j);
    if (!n || vertex < 0 || std::size_t(vertex) >= mesh->GetParamPoints().size())
        return;
    const auto hasCorner = [vertex](const CTripel& t) {
        return t.param[0] == vertex || t.param[1] == vertex || t.param[2] == vertex;
    };
    if (!hasCorner(*this) && !hasCorner(*n))
        return;
    const std::uint16_t flags = edgeFlags[k];
    const std::int32_t end0 = param[(k + 1) % 3], end1 = param[(k + 2) % 3];
    CTripel* const pair[2] = {this, n};
    FlipEdge(k);
    mesh->ParamPoints()[std::size_t(vertex)] = position;
    for (CTripel* t : pair) {
        for (const std::int32_t end : {end0, end1}) {
            const int e = EdgeWithEnds(t->param, vertex, end);
            if (e < 0)
                continue;
            t->edgeFlags[e] = flags;
            int back;
            if (CTripel* outer = t->LinkedNeighbour(e, back))
                outer->edgeFlags[back] = SwapInsideOutside(flags);
        }
    }
}

void CTripel::UpdateNeighbours()
{
    if (!mesh)
        return;
    // Parameter corners identify shared edges; a mesh without parameter points uses its 3D ones.
    const bool byParam = !mesh->GetParamPoints().empty();
    const std::int32_t (&own)[3] = byParam ? param : point;
    for (int k = 0; k < 3; ++k) {
        const std::int32_t n = neighbour[k];
        if (n < 0 || n == index || std::size_t(n) >= mesh->GetTriangles().size())
            continue;
        CTripel& other = mesh->Triangles()[std::size_t(n)];
        const int e = EdgeWithEnds(byParam ? other.param : other.point, own[(k + 1) % 3], own[(k + 2) % 3]);
        if (e >= 0)
            other.neighbour[e] = index;
    }
}
