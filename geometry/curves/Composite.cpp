/*
 * Implements a chain of curves addressed by one parameter, whose whole part picks the member and
 * whose fraction runs along it. The constructors fill the chain with edges, plus arcs where
 * corners are rounded. Evaluation splits the parameter and asks one member, while searches ask the
 * members in turn and add the index back to the local result, with -1 as the starting value for no
 * hit. Trimming and splitting edit the members in place and remove or insert slots, so parameters
 * obtained before such a call may afterwards name a different member.
 */
#include "geometry/curves/Composite.h"

#include "geometry/core/Constructions.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/core/Plane.h"
#include "geometry/core/RoundedCorners.h"
#include "geometry/core/Solvers.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "geometry/curves/GroupConversions.h"

#include <cfloat>
#include <cmath>
#include <stdexcept>

// Stores exactly what a group stores.
IMPLEMENT_SERIAL(CComposite, CGroupArray, VERSIONABLE_SCHEMA | 0)

namespace {

// A copy of a chain is a chain whatever flag the caller passes on to nested groups.
const bool cloneRegistered = (CGeo::RegisterClone(RUNTIME_CLASS(CComposite),
                                                  [](const CGeo& g, std::int32_t) -> std::unique_ptr<CGeo> {
                                                      return std::make_unique<CComposite>(
                                                          static_cast<const CComposite&>(g));
                                                  }),
                              true);

// Member index and local parameter: t >= n is the end of the last member.
struct SMemberParam {
    std::int32_t index;
    double u;
};

// With n = 3, t = 1.25 gives member 1 at 0.25, and t = 2 gives member 2 at 0 rather than member 1
// at its end. From t = 3 on the result is member 2 at 1. An empty chain yields index -1 for t >=
// 0, so callers test the member for null.
SMemberParam Split(double t, std::int32_t n)
{
    if (t >= n)
        return {n - 1, 1.0};
    const double k = std::trunc(t);
    return {static_cast<std::int32_t>(k), t - k};
}

} // namespace

CComposite::CComposite() = default;

CComposite::CComposite(const CVertex& a, const CVertex& b, const CVertex& c)
{
    SetIdent(0);
    Add(std::make_unique<CEdge>(a, b));
    Add(std::make_unique<CEdge>(b, c));
}

// An edgeCount of 0 means an edge between each pair of neighbouring points: four points give three
// edges, a count of 2 keeps the first two, and 4 or a negative count throws. The signed 64-bit
// count lets an empty span give m = -1, so the loop does not run and the chain stays empty.
CComposite::CComposite(std::span<const CVertex> points, std::int32_t edgeCount)
{
    SetIdent(0);
    const std::int64_t n = static_cast<std::int64_t>(points.size());
    std::int64_t m = edgeCount == 0 ? n - 1 : edgeCount;
    if (edgeCount < 0 || m > n - 1)
        throw std::invalid_argument("CComposite: more edges asked for than the points give");
    for (std::int64_t i = 0; i < m; ++i)
        Add(std::make_unique<CEdge>(points[static_cast<std::size_t>(i)], points[static_cast<std::size_t>(i + 1)]));
}

// The outline starts and ends at the top left corner and runs counter-clockwise with y pointing
// up.
CComposite::CComposite(const SBox2D& rect)
{
    SetIdent(0);
    const CVertex topLeft(rect.xmin, rect.ymax, 0.0);
    const CVertex bottomLeft(rect.xmin, rect.ymin, 0.0);
    const CVertex bottomRight(rect.xmax, rect.ymin, 0.0);
    const CVertex topRight(rect.xmax, rect.ymax, 0.0);
    Add(std::make_unique<CEdge>(topLeft, bottomLeft));
    Add(std::make_unique<CEdge>(bottomLeft, bottomRight));
    Add(std::make_unique<CEdge>(bottomRight, topRight));
    Add(std::make_unique<CEdge>(topRight, topLeft));
}

// Builds the polyline with each corner replaced by a tangent arc. Fewer than two points leave the
// chain empty, and two points give a plain edge whose radii are not used.
CComposite::CComposite(const std::vector<CVertex>& v, const std::vector<double>& radii)
{
    SetIdent(0);
    if (v.size() != radii.size())
        throw std::invalid_argument("CComposite: one radius per point");
    const std::size_t n = v.size();
    if (n < 2)
        return;
    if (n == 2) {
        Add(std::make_unique<CEdge>(v[0], v[1]));
        return;
    }
    const bool closed = v[0].DistanceTo(v[n - 1]) < tol::kConfusion;
    // A closed outline repeats its first point as the last, so that corner is handled once, at
    // index n - 1, with v[1] as its successor. An open outline leaves both of its ends unrounded.
    const std::size_t corners = closed ? n - 1 : n - 2;
    const std::vector<double> r = LimitCornerRadii(v, radii);
    std::vector<double> tangent(n, 0.0);
    for (std::size_t i = 1; i <= corners; ++i) {
        const CVertex& next = i == n - 1 ? v[1] : v[i + 1];
        // Distance from the corner to where the arc touches either side: a right angle with radius
        // 2 gives 2 * cot(45 degrees) = 2.
        tangent[i] = r[i] * HalfAngleCotangent(v[i - 1], v[i], next);
    }
    if (closed)
        tangent[0] = tangent[n - 1];
    // Where a zero-length segment gives no direction, the fraction stays 0.
    const auto fraction = [](double part, double length) { return length > 0.0 ? part / length : 0.0; };
    // Each pass adds the straight rest of segment j, then the arc at its far corner, which keeps
    // the members in running order. With length 10, a = 2 and b = 3 the edge covers 2 to 7 and the
    // arc starts at 7.
    for (std::size_t j = 0; j + 1 < n; ++j) {
        const CVertex& from = v[j];
        const CVertex& to = v[j + 1];
        const double length = from.DistanceTo(to);
        const double a = tangent[j];
        const double b = tangent[j + 1];
        const CVertex e = Lerp(to, from, fraction(b, length));
        // When the two arcs use up the segment there is no edge, and the arcs follow each other
        // directly.
        if (length - a - b > tol::kConfusion)
            Add(std::make_unique<CEdge>(Lerp(from, to, fraction(a, length)), e));
        if (b > tol::kConfusion) {
            const CVertex& after = j + 2 < n ? v[j + 2] : v[1];
            const CVertex q = Lerp(to, after, fraction(b, to.DistanceTo(after)));
            // The arc is fixed by its start point, its direction there and its end point q, which
            // lies the same distance b beyond the corner on the next segment.
            Add(std::make_unique<CCircle>(e, to - from, q));
        }
    }
}

CComposite::CComposite(const CComposite& source)
    : CGroupArray(source, 0), m_kind(source.m_kind), m_finished(source.m_finished)
{
}

CComposite& CComposite::operator=(const CComposite& other)
{
    CGroupArray::operator=(other);
    m_kind = other.m_kind;
    m_finished = other.m_finished;
    return *this;
}

CComposite::~CComposite() = default;

double CComposite::GetArea(double x0, double x1) const
{
    double sum = 0.0;
    // The same limits go to each member visited and the contributions are added as returned, signs
    // included.
    ForEachMember([&](const CGeo& g) { sum += g.GetArea(x0, x1); });
    return sum;
}

double CComposite::GetTotalArea() const
{
    double sum = 0.0;
    ForEachMember([&](const CGeo& g) { sum += g.GetTotalArea(); });
    return sum;
}

double CComposite::GetVolume(double x0, double x1) const
{
    double sum = 0.0;
    ForEachMember([&](const CGeo& g) { sum += g.GetVolume(x0, x1); });
    return sum;
}

double CComposite::GetTotalVolume() const
{
    double sum = 0.0;
    ForEachMember([&](const CGeo& g) { sum += g.GetTotalVolume(); });
    return sum;
}

CVektor CComposite::GetStartTangent() const
{
    const CGeo* g = IsEmpty() ? nullptr : GetAt(0);
    return g ? g->GetStartTangent() : CVektor();
}

CVektor CComposite::GetEndTangent() const
{
    const CGeo* g = IsEmpty() ? nullptr : GetAt(GetSize() - 1);
    return g ? g->GetEndTangent() : CVektor();
}

CVertex CComposite::GetStartPoint() const
{
    const CGeo* g = IsEmpty() ? nullptr : GetAt(0);
    return g ? g->GetStartPoint() : CVertex();
}

CVertex CComposite::GetEndPoint() const
{
    const CGeo* g = IsEmpty() ? nullptr : GetAt(GetSize() - 1);
    return g ? g->GetEndPoint() : CVertex();
}

CVertex CComposite::GetPoint(double t) const
{
    const SMemberParam m = Split(t, GetSize());
    const CGeo* g = GetAt(m.index);
    return g ? g->GetPoint(m.u) : CVertex();
}

CVektor CComposite::GetTangent(double t) const
{
    const SMemberParam m = Split(t, GetSize());
    const CGeo* g = GetAt(m.index);
    return g ? g->GetTangent(m.u) : CVektor();
}

// Removes the members before t, then trims the one that moved to slot 0. With four members, t =
// 2.25 drops two and cuts the third at 0.25. NaN, negative values and t at or beyond the size
// leave the chain unchanged.
void CComposite::SetStartParameter(double t)
{
    if (!(t >= 0.0) || t >= GetSize())
        return;
    const double k = std::trunc(t);
    const double u = t - k;
    const auto index = static_cast<std::int32_t>(k);
    RemoveAt(0, index);
    if (u > 0.0) {
        if (CGeo* g = GetAt(0))
            g->SetStartParameter(u);
        CollapseIfDegenerate(0);
    }
}

// Keeps the members up to the one holding t. With four members, t = 2.25 drops the last and ends
// member 2 at 0.25. A whole t = 2 still keeps slot 2, reduced to a vertex at its start point,
// whereas GetPart removes that member.
void CComposite::SetEndParameter(double t)
{
    if (!(t >= 0.0) || t >= GetSize())
        return;
    const double k = std::trunc(t);
    const double u = t - k;
    const auto index = static_cast<std::int32_t>(k);
    RemoveAt(index + 1, GetSize() - index - 1);
    CGeo* g = GetAt(index);
    if (!g)
        return;
    if (u == 0.0) {
        // Trimmed to nothing. An arc cut at its own start would read as a full circle, so the
        // marker is set directly.
        if (!g->IsVertex())
            CollapseToVertex(index, g->GetStartPoint());
        return;
    }
    g->SetEndParameter(u);
    CollapseIfDegenerate(index);
}

// Returns the parameter of the closest member point, compared in x and y only. Members whose own
// parameter falls outside 0 to 1 are passed over, and -1 remains if none qualifies.
double CComposite::GetParameter(const CVertex& p) const
{
    double best = -1.0;
    double bestDistance = DBL_MAX;
    for (std::int32_t k = 0; k < GetSize(); ++k) {
        const CGeo* g = GetAt(k);
        if (!g)
            continue;
        const double e = g->GetParameter(p);
        if (e < 0.0 || e > 1.0)
            continue;
        const CVertex q = g->GetPoint(e);
        const double d = (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y);
        if (d < bestDistance) {
            bestDistance = d;
            best = k + e;
        }
    }
    return best;
}

double CComposite::IntersectRay(const SLine& ray) const
{
    double best = -1.0;
    double bestAlong = DBL_MAX;
    for (std::int32_t k = NextCurve(-1); !IsEnd(k); k = NextCurve(k)) {
        const CGeo* g = GetAt(k);
        const double l = g->IntersectRay(ray);
        if (l < 0.0)
            continue;
        // The scale of ray.direction does not matter, because the value is only compared along the
        // same ray and tested for sign; hits behind the origin are dropped.
        const double along = (g->GetPoint(l) - ray.origin).Dot(ray.direction);
        if (along >= 0.0 && along < bestAlong) {
            bestAlong = along;
            best = k + l;
        }
    }
    return best;
}

std::unique_ptr<CGeo> CComposite::ToCseg() const
{
    return GroupToCseg(*this);
}

std::unique_ptr<CGeo> CComposite::ToNurbsCurve() const
{
    return GroupToNurbsCurve(*this);
}

// Picks the hit nearest the plane's start point, measured in all three coordinates.
bool CComposite::IntersectPlaneNearest(const CPlane& plane, double& t) const
{
    const CVertex origin = plane.GetStartPoint();
    t = -1.0;
    double bestDistance = DBL_MAX;
    bool found = false;
    for (std::int32_t k = NextCurve(-1); !IsEnd(k); k = NextCurve(k)) {
        const CGeo* g = GetAt(k);
        const double h = g->IntersectPlane(plane);
        // Values between -1 and 0 count as hits too, so h = -0.25 on member 0 gives t = -0.25. The
        // return value, not the sign of t, tells whether something was found.
        if (!(h > -1.0))
            continue;
        const double d = (g->GetPoint(h) - origin).SquaredLength();
        if (!found || d < bestDistance) {
            found = true;
            bestDistance = d;
            t = k + h;
        }
    }
    return found;
}

// Cuts the end first and removes the leading members last, so indexA stays valid throughout. With
// four members, a = 1.5 and b = 2.25 shorten member 2, drop member 3, move the start of member 1
// and drop member 0, leaving two.
void CComposite::GetPart(double a, double b)
{
    const double ka = std::trunc(a);
    const double ua = a - ka;
    const auto indexA = static_cast<std::int32_t>(ka);
    // The start point is taken before the end cut: with a and b in one member the cut would
    // move the member's parameters under it.
    CVertex startPoint;
    const bool cutStart = ua > 0.0;
    if (cutStart) {
        const CGeo* g = GetAt(indexA);
        startPoint = g ? g->GetPoint(ua) : CVertex();
    }
    const double kb = std::trunc(b);
    const double ub = b - kb;
    auto indexB = static_cast<std::int32_t>(kb);
    // A b at or beyond the size leaves the end as it is. A whole b drops its member entirely: b =
    // 2 keeps members 0 and 1.
    if (indexB >= 0 && indexB < GetSize()) {
        if (ub > 0.0) {
            if (CGeo* g = GetAt(indexB))
                g->SetEndPoint(g->GetPoint(ub));
            ++indexB;
        }
        RemoveAt(indexB, GetSize() - indexB);
    }
    if (cutStart) {
        if (CGeo* g = GetAt(indexA))
            g->SetStartPoint(startPoint);
    }
    // The end cut may already have left fewer than indexA members, so the count is limited to the
    // current size.
    if (indexA > 0)
        RemoveAt(0, std::min(indexA, GetSize()));
}

// Turns one member into two that meet at the point of t; parameters behind the cut move up, so the
// joint at 2 becomes 3 after a split at 1.5. At a joint, or within the tolerance after it, nothing
// happens.
void CComposite::SplitAt(double t)
{
    const double k = std::trunc(t);
    const double u = t - k;
    if (u <= tol::kConfusion)
        return;
    const auto index = static_cast<std::int32_t>(k);
    CGeo* g = GetAt(index);
    if (!g)
        return;
    // The copy is made before the original is shortened, since the second half needs the original
    // end point.
    std::unique_ptr<CGeo> second = CGeo::Clone(g);
    if (!second)
        return;
    const CVertex p = g->GetPoint(u);
    g->SetEndPoint(p);
    second->SetStartPoint(p);
    InsertAt(index + 1, std::move(second));
}

// Reports the first hit in chain order, not the nearest as IntersectPlaneNearest does, and accepts
// only local values from 0 up.
bool CComposite::ProjectPoint(const CPlane& plane, double& t) const
{
    for (std::int32_t k = NextCurve(-1); !IsEnd(k); k = NextCurve(k)) {
        const double h = GetAt(k)->IntersectPlane(plane);
        if (h >= 0.0) {
            t = k + h;
            return true;
        }
    }
    t = -1.0;
    return false;
}
