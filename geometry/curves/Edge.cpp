/*
 * Computes with a straight segment held as two points: tangent construction, area and volume
 * against the x axis, hits, deviation and sampling. Positions along it are parameters, 0 at the
 * start and 1 at the end, and the plane and ray tests return -1 for a miss. The measures over an x
 * range share one clipping step, while the totals work on the end points directly. The segment
 * test builds on the ray test, which gets the parameter of a crossing by projecting it with
 * GetParameter.
 */
#include "geometry/curves/Edge.h"

#include "geometry/core/Matrix.h"
#include "geometry/curves/CircleConstructions.h"
#include "geometry/core/Constructions.h"
#include "geometry/core/Plane.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Stores nothing of its own: files hold only the class reference.
IMPLEMENT_SERIAL(CEdge, CGeo, VERSIONABLE_SCHEMA | 0)
IMPLEMENT_GEO_CLONE(CEdge)

double LengthXY(const CVektor& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

double DirectionDeviation(const CVektor& a, const CVektor& b, double weight)
{
    const double lengths = LengthXY(a) * LengthXY(b);
    // For directions in the x-y plane, parallel ones give 0, perpendicular ones the weight and
    // opposite ones twice the weight: 0, 3 and 6 for a weight of 3.
    const double cosine = lengths > 0.0 ? a.Dot(b) / lengths : 0.0;
    return (1.0 - cosine) * weight;
}

CEdge::CEdge(const CGeo& firstCircle, const CGeo& secondCircle)
{
    const CVertex c1 = firstCircle.GetCenter();
    const CVertex c2 = secondCircle.GetCenter();
    const double r1 = firstCircle.GetRadius();
    const double r2 = secondCircle.GetRadius();
    m_start = c1;
    // Shrinking both circles by r1 turns the tangent into the one from c1 to the circle of
    // radius r2 - r1 about c2.
    m_end = std::fabs(r2 - r1) > tol::kNoLength ? TangentPointFromPoint(c1, c2, r2 - r1) : c2;
    const CVektor u = (m_end - m_start).Normalized();
    // Two circles of radius 1 at (0, 0) and (10, 0) give u = (1, 0) and right = (0, -1), so the
    // edge moves to (0, -1) and (10, -1) with both centres on its left. A negative r1 shifts it to
    // the other side.
    const CVektor right(u.y, -u.x, 0.0);
    Translate(right * r1);
}

void CEdge::Transform(const CMatrix& m)
{
    // The wireframe is made from the two end points, so it is dropped before they change.
    RemoveWireframe();
    TransformPoint(m_start, m);
    TransformPoint(m_end, m);
}

void CEdge::Reverse()
{
    // This flips the sign of GetTotalArea and GetTotalVolume, while the clipped GetArea and
    // GetVolume do not depend on the direction.
    std::swap(m_start, m_end);
}

namespace {

// An edge whose ends differ less than this in x runs along the y axis.
constexpr double kVerticalEdge = tol::kLengthRounding;
// An end this near a cut plane lies on it.
constexpr double kOnPlane = tol::kWideLengthRounding;

struct SClip {
    double a = 0.0; // clipped x range
    double b = 0.0;
    double ya = 0.0; // y at a and at b
    double yb = 0.0;
};

// The part of the edge between x0 and x1, read as y over x; false when it does not overlap
// or the edge is parallel to the y axis.
bool ClipToRange(const CVertex& s, const CVertex& e, double x0, double x1, SClip& clip)
{
    const double lo = std::min(s.x, e.x);
    const double hi = std::max(s.x, e.x);
    // A range that only touches the edge at one x is no overlap. The width test also keeps the
    // slope below from dividing by nearly zero.
    if (!(x1 > lo && x0 < hi && std::fabs(e.x - s.x) > kVerticalEdge))
        return false;
    clip.a = std::max(lo, x0);
    clip.b = std::min(hi, x1);
    // The edge (4, 2) to (0, 0) cut to 1 .. 3 has slope 0.5, so ya = 2 - 3 * 0.5 = 0.5 and yb = 2
    // - 1 * 0.5 = 1.5.
    const double slope = (e.y - s.y) / (e.x - s.x);
    clip.ya = s.y + (clip.a - s.x) * slope;
    clip.yb = s.y + (clip.b - s.x) * slope;
    return true;
}

// Frustum of a cone about the x axis.
double FrustumVolume(double width, double y0, double y1)
{
    // The sum in brackets is never negative, so the result takes its sign from the width.
    return std::numbers::pi * width * (y0 * y0 + y0 * y1 + y1 * y1) / 3.0;
}

} // namespace

double CEdge::GetArea(double x0, double x1) const
{
    SClip clip;
    if (!ClipToRange(m_start, m_end, x0, x1, clip))
        return 0.0;
    return (clip.ya + clip.yb) / 2.0 * (clip.b - clip.a);
}

double CEdge::GetTotalArea() const
{
    // The width keeps its sign, so the edges of a closed contour add up to the area it encloses.
    // (4, 2) to (0, 0) gives -4 here, but GetArea(0, 4) gives 4.
    return (m_end.x - m_start.x) * (m_start.y + m_end.y) / 2.0;
}

double CEdge::GetVolume(double x0, double x1) const
{
    SClip clip;
    if (!ClipToRange(m_start, m_end, x0, x1, clip))
        return 0.0;
    return FrustumVolume(clip.b - clip.a, clip.ya, clip.yb);
}

double CEdge::GetTotalVolume() const
{
    return FrustumVolume(m_end.x - m_start.x, m_start.y, m_end.y);
}

CVertex CEdge::GetCenter() const
{
    return {(m_start.x + m_end.x) / 2.0, (m_start.y + m_end.y) / 2.0, (m_start.z + m_end.z) / 2.0};
}

CVertex CEdge::GetPoint(double t) const
{
    return Lerp(m_start, m_end, t);
}

void CEdge::SetStartParameter(double t)
{
    // Parameters refer to the edge as it is now, so trimming both ends needs care: on x = 0 .. 8,
    // SetStartParameter(0.25) moves the start to 2, and SetEndParameter(0.75) then gives 6.5, not
    // 6.
    m_start = GetPoint(t);
}

void CEdge::SetEndParameter(double t)
{
    m_end = GetPoint(t);
}

bool CEdge::IsHitBySegment(const CGeo& segment) const
{
    SBox2D box;
    box.Add(m_start);
    box.Add(m_end);
    if (!box.IntersectsChord(segment))
        return false;
    // Each ray test bounds the crossing on one partner only: this one to the edge, the next one to
    // the segment. Both must succeed.
    if (IntersectRay(LineOfGeo(segment)) < 0.0)
        return false;
    return segment.IntersectRay({m_start, (m_end - m_start).Normalized()}) >= 0.0;
}

double CEdge::GetParameter(const CVertex& p) const
{
    const CVektor d = m_end - m_start;
    const double dd = d.Dot(d);
    if (dd == 0.0)
        return 0.0;
    return (p - m_start).Dot(d) / dd;
}

double CEdge::GetLength() const
{
    return (m_end - m_start).Length();
}

double CEdge::GetMinY() const
{
    return std::min(m_start.y, m_end.y);
}

double CEdge::GetMaxY() const
{
    return std::max(m_start.y, m_end.y);
}

double CEdge::GetMaxDistanceToLine(const SLine& line) const
{
    // Along a straight piece the distance from a line is greatest at one of the ends.
    return std::max(DistancePointLine(line, m_start), DistancePointLine(line, m_end));
}

double CEdge::GetDistance(const CVertex& p) const
{
    return (p - m_start).Cross((m_end - m_start).Normalized()).Length();
}

double CEdge::IntersectPlane(const CPlane& plane) const
{
    const CVektor& n = plane.GetNormal();
    double ds = (m_start - plane.GetOrigin()).Dot(n);
    double de = (m_end - plane.GetOrigin()).Dot(n);
    // Snapping to 0 makes the product below exactly 0 for an end on the plane, so it is reported
    // as 0 or 1 and not as a near miss.
    if (std::fabs(ds) < kOnPlane)
        ds = 0.0;
    if (std::fabs(de) < kOnPlane)
        de = 0.0;
    const double product = ds * de;
    if (product > 0.0)
        return -1.0;
    // The divisor equals ds - de before snapping: ds = 3 and de = -1 give 3 / 4 = 0.75.
    if (product < 0.0)
        return ds / (m_start - m_end).Dot(n);
    // At least one end lies on the plane here; the start wins when both do.
    return ds != 0.0 ? 1.0 : 0.0;
}

double CEdge::IntersectRay(const SLine& ray) const
{
    const CVertex& o = ray.origin;
    const CVektor& r = ray.direction;
    // The signs of cs and ce tell on which side of the ray's line each end lies, seen in the x-y
    // plane.
    const double cs = (m_start.x - o.x) * r.y - (m_start.y - o.y) * r.x;
    const double ce = (m_end.x - o.x) * r.y - (m_end.y - o.y) * r.x;
    if ((cs > 0.0) == (ce > 0.0)) {
        // Both ends on one side (0 counts as negative): only an end lying on the ray hits.
        const double ks = (m_start - o).Dot(r);
        const double ke = (m_end - o).Dot(r);
        const bool startHits = DistancePointLine(ray, m_start) < tol::kConfusion && ks >= 0.0;
        const bool endHits = DistancePointLine(ray, m_end) < tol::kConfusion && ke >= 0.0;
        // On an edge along the ray both ends may hit; the one nearer the origin counts, and the
        // start on a tie.
        if (endHits && (!startHits || ke < ks))
            return 1.0;
        return startHits ? 0.0 : -1.0;
    }
    const CVertex q = ClosestPointOfLines({m_start, (m_end - m_start).Normalized()}, ray, 0);
    // The crossing was found on unbounded lines, so one behind the ray's origin is a miss.
    if ((q - o).Dot(r) < 0.0)
        return -1.0;
    return std::clamp(GetParameter(q), 0.0, 1.0);
}

double CEdge::GetDeviation(const CGeo& other) const
{
    const CVektor d = m_end - m_start;
    double result = 0.0;
    if (other.IsVektor()) {
        result = DirectionDeviation(d, other.GetStartTangent(), LengthXY(d) / 2.0);
    } else if (other.IsEdge()) {
        const CVektor v = other.GetStartTangent();
        result = DirectionDeviation(d, v, (LengthXY(d) + LengthXY(v)) / 2.0);
    } else if (other.IsCircle()) {
        // The circle does the measuring, with this edge as its argument.
        result = other.GetDeviation(*this);
    }
    return std::max(result, 0.0);
}

std::unique_ptr<CVertexArray> CEdge::GetPolyline(std::int32_t minSegments, double, double maxLength) const
{
    double wanted = minSegments;
    // Length 10 with maxLength 3 gives floor(3.33) + 1 = 4 segments of 2.5. An exact multiple such
    // as 9 also gets 4, so before the cap pieces stay shorter than maxLength.
    if (maxLength > 0.0 && maxLength < kPolylineNoLengthLimit)
        wanted = std::max(wanted, std::floor(GetLength() / maxLength) + 1.0);
    const std::int32_t count = PolylineSegmentCount(wanted);
    auto polyline = std::make_unique<CVertexArray>(static_cast<std::int64_t>(count) + 1);
    (*polyline)[0] = m_start;
    for (std::int32_t i = 1; i < count; ++i)
        (*polyline)[i] = Lerp(m_start, m_end, static_cast<double>(i) / count);
    (*polyline)[count] = m_end;
    return polyline;
}
