/*
 * Computes the geometry of a circular arc held as a centre, two end points and a signed radius.
 * Angles, sweep, length and tangents are derived from these values on each call. The direction
 * setters place an end at |radius| from the centre, so centre and radius must be set before the
 * ends. GetPoint turns a parameter into a point and GetParameter goes back; extremes, trimming and
 * intersections use the latter to decide whether a point belongs to the arc.
 */
#include "geometry/curves/Circle.h"

#include "geometry/core/Matrix.h"
#include "geometry/core/Pi.h"
#include "geometry/curves/CircleConstructions.h"
#include "geometry/core/Constructions.h"
#include "geometry/curves/Edge.h"
#include "geometry/core/Plane.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

// Stores nothing of its own: files hold only the class reference and read back the default arc.
IMPLEMENT_SERIAL(CCircle, CGeo, VERSIONABLE_SCHEMA | 0)
IMPLEMENT_GEO_CLONE(CCircle)

namespace {

// Parameter window of a hit on the arc.
constexpr double kHitLow = -tol::kWideRounding;
constexpr double kHitHigh = 1 + tol::kWideRounding;

// Angle of a direction from +x in [0, 2 pi); the z component takes part in the angle.
double AngleFromX(const CVektor& v)
{
    // The sign of y unfolds the lower half: (0, -1) measures pi / 2 and becomes 3 pi / 2.
    const double a = CVektor(1.0, 0.0, 0.0).Angle(v);
    return v.y < 0.0 ? kTwoPi - a : a;
}

double AngleFromXInPlane(const CVektor& v)
{
    return AngleFromX({v.x, v.y, 0.0});
}

CVektor Flat(const CVektor& v)
{
    return {v.x, v.y, 0.0};
}

} // namespace

CCircle::CCircle(const CVertex& centre, double radius) : m_centre(centre), m_radius(radius)
{
    SetFullCircle();
}

CCircle::CCircle(const CVertex& centre, double radius, double startAngle, double endAngle)
    : m_centre(centre), m_radius(radius)
{
    // The setters read the centre and radius, which the initializers have already filled in.
    // Snapping gives a quarter point exactly the centre's x or y.
    SetStartFromDirection({SnapTiny(std::cos(startAngle)), SnapTiny(std::sin(startAngle)), 0.0});
    SetEndFromDirection({SnapTiny(std::cos(endAngle)), SnapTiny(std::sin(endAngle)), 0.0});
}

CCircle::CCircle(const CVertex& centre, const CVertex& start, const CVertex& end, double radius)
    : m_centre(centre), m_start(start), m_end(end), m_radius(radius)
{
    SnapPoints();
}

CCircle::CCircle(const CCircle& k, double radius) : m_centre(k.m_centre), m_radius(radius)
{
    SetStartFromDirection(k.m_start - k.m_centre);
    SetEndFromDirection(k.m_end - k.m_centre);
}

bool CCircle::IsValid() const
{
    const double a = std::fabs(m_radius);
    return a >= tol::kConfusion && std::fabs((m_start - m_centre).Length() - a) <= tol::kContour &&
           std::fabs((m_end - m_centre).Length() - a) <= tol::kContour && GetLength() >= tol::kConfusion;
}

void CCircle::Transform(const CMatrix& m)
{
    RemoveWireframe();
    // Taken before the points move: it keeps the mapped direction of travel, which the radius
    // computed below no longer shows.
    const CVektor before = m.ApplyToVector(Flat(GetStartTangent()));
    for (CVertex* p : {&m_centre, &m_start, &m_end}) {
        TransformPoint(*p, m);
        p->z = 0.0;
    }
    const CVektor scaled = m.ApplyToVector({m_radius, 0.0, 0.0});
    m_radius = std::sqrt(scaled.x * scaled.x + scaled.y * scaled.y);
    const CVektor after = GetStartTangent();
    // The radius is positive here, so after points counter-clockwise. A unit circle starting at
    // (1, 0) and mirrored in the x axis has before = (0, -1) and after = (0, 1), and the radius
    // becomes -1. A clockwise arc that is only rotated regains its minus sign the same way.
    if (before.x * after.x + before.y * after.y < 0.0)
        m_radius = -m_radius;
}

void CCircle::Reverse()
{
    // Both changes belong together: swapping the ends alone would select the complementary arc.
    m_radius = -m_radius;
    std::swap(m_start, m_end);
}

// Integral of centre.y - sqrt(r^2 - (x - centre.x)^2) for a positive radius, with the root added
// for a negative one. For radius 1 about the origin it is pi / 4 at x = -1 and -pi / 4 at x = 1,
// so the lower half contributes -pi / 2.
double CCircle::AreaPrimitive(double x) const
{
    const double a = std::fabs(m_radius);
    if (a == 0.0)
        return m_centre.y * m_centre.x;
    x = std::clamp(x, m_centre.x - a, m_centre.x + a);
    const double w = m_centre.x - x;
    const double r2 = m_radius * m_radius;
    constexpr double kAtRim = tol::kLengthRounding; // nearer the rim the root is rounding noise
    const double q = a - std::fabs(w) > kAtRim ? r2 - w * w : 0.0;
    const double sg = std::signbit(m_radius) ? -1.0 : 1.0;
    return m_centre.y * x + (r2 * std::asin(std::clamp(w / m_radius, -1.0, 1.0)) + sg * w * std::sqrt(q)) / 2.0;
}

// Integral of pi y^2, the body made by turning the arc about the x axis. With radius 1 and the
// centre at the origin, x = -1 and x = 1 give -2 pi / 3 and 2 pi / 3, together the sphere's 4 pi /
// 3.
double CCircle::VolumePrimitive(double x) const
{
    const double a = std::fabs(m_radius);
    if (a == 0.0)
        return 0.0;
    x = std::clamp(x, m_centre.x - a, m_centre.x + a);
    const double u = std::clamp((x - m_centre.x) / a, -1.0, 1.0);
    const double k = 1.0 - u * u > 0.0 ? std::sqrt(1.0 - u * u) : 0.0;
    const double sg = std::signbit(m_radius) ? -1.0 : 1.0;
    const double cy = m_centre.y / a;
    return kPi * a * a * a * (((cy * cy + 1.0 - u * u / 3.0) * u) - sg * (std::asin(u) + k * u) * cy);
}

namespace {

// A primitive taken between x0 and x1 clipped to the x range of the arc's ends; 0 without overlap.
template <class Primitive>
double BetweenEnds(const CVertex& s, const CVertex& e, double x0, double x1, Primitive primitive)
{
    const double lo = std::min(s.x, e.x);
    const double hi = std::max(s.x, e.x);
    // The negated form also returns 0 for a NaN bound. With ends at x = 2 and 6, a window of 0 to
    // 4 yields primitive(4) - primitive(2).
    if (!(x1 > lo && x0 < hi))
        return 0.0;
    return primitive(std::min(hi, x1)) - primitive(std::max(lo, x0));
}

} // namespace

double CCircle::GetArea(double x0, double x1) const
{
    return BetweenEnds(m_start, m_end, x0, x1, [this](double x) { return AreaPrimitive(x); });
}

double CCircle::GetTotalArea() const
{
    return GetArea(m_start.x, m_end.x);
}

double CCircle::GetVolume(double x0, double x1) const
{
    return BetweenEnds(m_start, m_end, x0, x1, [this](double x) { return VolumePrimitive(x); });
}

double CCircle::GetTotalVolume() const
{
    return GetVolume(m_start.x, m_end.x);
}

namespace {

CVektor TangentAt(const CVertex& p, const CVertex& c, double radius)
{
    const double sg = std::signbit(radius) ? -1.0 : 1.0;
    return {-sg * (p.y - c.y), sg * (p.x - c.x), 0.0};
}

} // namespace

CVektor CCircle::GetStartTangent() const
{
    return TangentAt(m_start, m_centre, m_radius);
}

CVektor CCircle::GetEndTangent() const
{
    return TangentAt(m_end, m_centre, m_radius);
}

CVertex CCircle::GetPoint(double t) const
{
    if (t == 0.0)
        return m_start;
    if (t == 1.0)
        return m_end;
    const double a0 = AngleFromX(m_start - m_centre);
    const double a1 = AngleFromX(m_end - m_centre);
    // Angles wrap at +x, so the difference is corrected to follow the sense. From 350 to 10
    // degrees counter-clockwise, -340 becomes 20; clockwise it stays -340. Equal angles give a
    // whole turn, which covers the full circle.
    double u = a1 - a0;
    if (m_radius > 0.0 && a0 >= a1)
        u += kTwoPi;
    if (m_radius < 0.0 && a0 <= a1)
        u -= kTwoPi;
    const double phi = a0 + u * t;
    const double a = std::fabs(m_radius);
    return {m_centre.x + a * SnapTiny(std::cos(phi)), m_centre.y + a * SnapTiny(std::sin(phi)), m_centre.z};
}

CVektor CCircle::GetTangent(double t) const
{
    return TangentAt(GetPoint(t), m_centre, m_radius);
}

void CCircle::SetStartFromDirection(const CVektor& direction)
{
    const double length = direction.Length();
    m_start = length > 0.0 ? m_centre + direction * (std::fabs(m_radius) / length) : m_centre;
}

void CCircle::SetEndFromDirection(const CVektor& direction)
{
    const double length = direction.Length();
    m_end = length > 0.0 ? m_centre + direction * (std::fabs(m_radius) / length) : m_centre;
}

void CCircle::SetStartPoint(const CVertex& p)
{
    SetStartFromDirection(p - m_centre);
}

void CCircle::SetEndPoint(const CVertex& p)
{
    SetEndFromDirection(p - m_centre);
}

void CCircle::SetStartParameter(double t)
{
    // The parameter refers to the arc before the change; afterwards 0 is the new start. On a half
    // circle from 0 to 180 degrees, SetStartParameter(0.5) and then SetEndParameter(0.5) leave 90
    // to 135 degrees.
    SetStartPoint(GetPoint(t));
}

void CCircle::SetEndParameter(double t)
{
    SetEndPoint(GetPoint(t));
}

void CCircle::TrimStart(const CVertex& p)
{
    if (GetParameter(p) >= 1.0)
        m_start = m_end;
    else
        SetStartPoint(p);
}

void CCircle::TrimEnd(const CVertex& p)
{
    if (GetParameter(p) <= 0.0)
        m_end = m_start;
    else
        SetEndPoint(p);
}

void CCircle::SetFullCircle()
{
    m_start = {m_centre.x + std::fabs(m_radius), m_centre.y, 0.0};
    m_end = m_start;
}

double CCircle::GetStartAngle() const
{
    return AngleFromXInPlane(m_start - m_centre);
}

double CCircle::GetEndAngle() const
{
    return AngleFromXInPlane(m_end - m_centre);
}

double CCircle::GetSweepAngle() const
{
    if (IsFullCircle())
        return m_radius > 0.0 ? kTwoPi : -kTwoPi;
    const CVektor vs = Flat(m_start - m_centre);
    const CVektor ve = Flat(m_end - m_centre);
    // f becomes the counter-clockwise angle from start to end; a clockwise arc covers the rest of
    // the turn. From 0 to 90 degrees the result is pi / 2 for a positive radius and -3 pi / 2 for
    // a negative one.
    double f = vs.Angle(ve);
    if (vs.Cross(ve).z < 0.0)
        f = kTwoPi - f;
    return m_radius >= 0.0 ? f : f - kTwoPi;
}

double CCircle::GetLength() const
{
    return m_radius * GetSweepAngle();
}

void CCircle::SnapPoints()
{
    for (CVertex* p : {&m_start, &m_end}) {
        if (std::fabs(p->x - m_centre.x) < tol::kConfusion)
            p->x = m_centre.x;
        if (std::fabs(p->y - m_centre.y) < tol::kConfusion)
            p->y = m_centre.y;
    }
    // The end follows the start last, so agreeing with the start outranks agreeing with the
    // centre, and a nearly closed circle gets ends with identical x and y.
    if (std::fabs(m_end.x - m_start.x) < tol::kConfusion)
        m_end.x = m_start.x;
    if (std::fabs(m_end.y - m_start.y) < tol::kConfusion)
        m_end.y = m_start.y;
}

double CCircle::GetParameter(const CVertex& p) const
{
    const CVektor vs = m_start - m_centre;
    const CVektor ve = m_end - m_centre;
    const CVektor vp = p - m_centre;
    double sweep = vs.Angle(ve);
    if (vs.Cross(ve).z < 0.0)
        sweep = kTwoPi - sweep;
    if (m_radius < 0.0)
        sweep = kTwoPi - sweep;
    // Start and end in one direction: a full circle, wherever its start lies.
    if (sweep < tol::kNoDirection)
        sweep = kTwoPi;
    const double toEnd = (p.x - m_end.x) * (p.x - m_end.x) + (p.y - m_end.y) * (p.y - m_end.y);
    const double toStart = (p.x - m_start.x) * (p.x - m_start.x) + (p.y - m_start.y) * (p.y - m_start.y);
    // Counting from the nearer end keeps the angle within half a turn, and the cross product tells
    // on which side of that end p lies. On a counter-clockwise half circle from 0 to 180 degrees,
    // a point at 135 gives 1 - 45 / 180 = 0.75. Ties are counted from the end, as on a full
    // circle, where both distances are equal.
    if (toEnd > toStart) {
        const double t = vs.Angle(vp) / sweep;
        return m_radius * vs.Cross(vp).z < 0.0 ? -t : t;
    }
    const double t = ve.Angle(vp) / sweep;
    return m_radius * ve.Cross(vp).z < 0.0 ? 1.0 - t : 1.0 + t;
}

double CCircle::ParameterOnArc(const CVertex& p) const
{
    const double t = GetParameter(p);
    // A point a quarter turn past the start of a full circle comes back as 1.25 and becomes 0.25.
    return IsFullCircle() && t > 1.0 ? t - 1.0 : t;
}

bool CCircle::LiesStrictlyInside(const CVertex& p) const
{
    // Needed before the parameter test, which would reject the half of a full circle that
    // GetParameter places above 1.
    if (IsFullCircle())
        return true;
    const double t = GetParameter(p);
    return t > 0.0 && t < 1.0;
}

double CCircle::GetMinY() const
{
    const double a = std::fabs(m_radius);
    // The circle's lowest point counts only when the arc runs through it; otherwise the lower end
    // decides. A counter-clockwise quarter of radius 5 about the origin, from 0 to 90 degrees, has
    // that point at parameter -1 and returns 0.
    if (LiesStrictlyInside({m_centre.x, m_centre.y - a, 0.0}))
        return m_centre.y - a;
    return std::min(m_start.y, m_end.y);
}

double CCircle::GetMaxY() const
{
    const double a = std::fabs(m_radius);
    if (LiesStrictlyInside({m_centre.x, m_centre.y + a, 0.0}))
        return m_centre.y + a;
    return std::max(m_start.y, m_end.y);
}

SBox3D CCircle::GetBoundingBox() const
{
    const double a = std::fabs(m_radius);
    SBox3D box;
    box.xmax = LiesStrictlyInside({m_centre.x + a, m_centre.y, 0.0}) ? m_centre.x + a : std::max(m_start.x, m_end.x);
    box.xmin = LiesStrictlyInside({m_centre.x - a, m_centre.y, 0.0}) ? m_centre.x - a : std::min(m_start.x, m_end.x);
    box.ymin = GetMinY();
    box.ymax = GetMaxY();
    box.zmin = m_centre.z;
    box.zmax = m_centre.z;
    return box;
}

double CCircle::GetMaxDistanceToLine(const SLine& line) const
{
    double result = std::max(DistancePointLine(line, m_start), DistancePointLine(line, m_end));
    // Perpendicular to the line and |radius| long for a unit direction, so the two points are the
    // circle's farthest on either side. Along the arc the distance can peak only there or at an
    // end.
    const CVektor across(-m_radius * line.direction.y, m_radius * line.direction.x, 0.0);
    for (const CVertex& p : {m_centre + across, m_centre - across}) {
        const double t = ParameterOnArc(p);
        if (t >= 0.0 && t <= 1.0)
            result = std::max(result, DistancePointLine(line, p));
    }
    return result;
}

double CCircle::GetDistance(const CVertex& p) const
{
    return (p - m_centre).Length() - std::fabs(m_radius);
}

double CCircle::IntersectRay(const SLine& ray) const
{
    const double a = std::fabs(m_radius);
    const double h = DistancePointLine(ray, m_centre);
    double sides[2] = {-1.0, 1.0};
    int count = 2;
    if (h >= a) {
        if (h - a >= tol::kConfusion)
            return -1.0;
        sides[0] = 0.0; // touching: one point
        count = 1;
    }
    double best = -1.0;
    double bestAlong = 0.0;
    for (int i = 0; i < count; ++i) {
        const CVertex p = LineCircleIntersection(ray, *this, sides[i]);
        const double t = ParameterOnArc(p);
        const double along = (p - ray.origin).Dot(ray.direction);
        // The window is slightly wider than [0, 1] so that rounding does not lose a hit at an end;
        // the clamp below pulls it back.
        if (t < kHitLow || t > kHitHigh || along < 0.0)
            continue;
        // A negative best means no hit yet. The hit nearest along the ray wins, but its arc
        // parameter is returned: a full circle of radius 5 about the origin, met from (-10, 0)
        // along +x, has hits at 5 and 15 and returns 0.5.
        if (best < 0.0 || along < bestAlong) {
            best = std::clamp(t, 0.0, 1.0);
            bestAlong = along;
        }
    }
    return best;
}

double CCircle::IntersectPlane(const CPlane& plane) const
{
    const SLine line = IntersectPlanes(plane, CPlane({0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}));
    // A plane parallel to x-y has no common line with the arc's plane.
    if (line.direction == CVektor())
        return -1.0;
    // A line that only touches counts as a miss here, unlike in IntersectRay.
    if (!(DistancePointLine(line, m_centre) < std::fabs(m_radius)))
        return -1.0;
    double result = -1.0;
    for (double side : {-1.0, 1.0}) {
        const double t = ParameterOnArc(LineCircleIntersection(line, *this, side));
        if (t < kHitLow || t > kHitHigh)
            continue;
        const double clamped = std::clamp(t, 0.0, 1.0);
        // Of two crossings, the one the arc reaches first is kept.
        if (result < 0.0 || clamped < result)
            result = clamped;
    }
    return result;
}

double CCircle::GetDeviation(const CGeo& other) const
{
    if (!other.IsVektor() && !other.IsEdge() && !other.IsCircle())
        return 0.0;
    // An edge is compared chord by chord with a tenth of its direction.
    const CVektor w = other.IsEdge() ? other.GetStartTangent() / 10.0 : other.GetStartTangent();
    double sum = 0.0;
    CVertex previous = m_start;
    CVertex otherPrevious = other.GetStartPoint();
    for (int i = 1; i <= 10; ++i) {
        const double t = i / 10.0;
        const CVertex p = GetPoint(t);
        const CVektor k = p - previous;
        previous = p;
        if (other.IsVektor()) {
            sum += DirectionDeviation(k, w, LengthXY(k));
        } else if (other.IsEdge()) {
            sum += DirectionDeviation(k, w, LengthXY(k) + LengthXY(w));
        } else {
            const CVertex q = other.GetPoint(t);
            const CVektor l = q - otherPrevious;
            otherPrevious = q;
            sum += DirectionDeviation(k, l, LengthXY(k) + LengthXY(l));
        }
    }
    return std::max(sum / 2.0, 0.0);
}

std::unique_ptr<CVertexArray> CCircle::GetPolyline(std::int32_t minSegments, double, double) const
{
    const double sweep = GetSweepAngle();
    // A sweep of 100 degrees asks for 33 segments unless minSegments is larger. The two unnamed
    // arguments have no influence.
    const double perThreeDegrees = std::floor(std::fabs(sweep) / (kPi / 60.0));
    const std::int32_t n = PolylineSegmentCount(std::max(static_cast<double>(minSegments), perThreeDegrees));
    auto polyline = std::make_unique<CVertexArray>(static_cast<std::int64_t>(n) + 1);
    const CVektor radial = m_start - m_centre;
    (*polyline)[0] = m_start;
    // Each point is turned from the start, not from its predecessor, so rounding does not add up.
    // The signed sweep gives the direction.
    for (std::int32_t i = 1; i < n; ++i)
        (*polyline)[i] = m_centre + radial.RotatedAboutAxis({0.0, 0.0, 1.0}, i * sweep / n);
    (*polyline)[n] = m_end;
    return polyline;
}
