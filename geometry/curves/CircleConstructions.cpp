/*
 * Finds single points on circles: tangent points, crossings with lines and crossings with other
 * circles. The line functions share one measurement and one fallback, so a line that misses still
 * yields a point instead of a failure. The functions at the end choose among these by the kind of
 * geometry and report an unsupported kind through their return value.
 */
#include "geometry/curves/CircleConstructions.h"

#include "geometry/core/Constructions.h"
#include "geometry/core/Geo.h"
#include "geometry/core/Solvers.h"
#include "geometry/core/Tolerances.h"

#include <cmath>

namespace {

// A circle seen from a line: centre, signed radius, |radius| and the distance of the centre
// from the line (3D).
struct SCircleFromLine {
    CVertex c;
    double r;
    double a;
    double h;
};

// The cross product's length is the distance only for a unit direction. The signed radius is kept
// beside its size because its sign takes part in the choice of side.
SCircleFromLine Measure(const SLine& line, const CGeo& circle)
{
    const CVertex c = circle.GetCenter();
    const double r = circle.GetRadius();
    return {c, r, std::fabs(r), (c - line.origin).Cross(line.direction).Length()};
}

// The circle point nearest to a line that misses or touches it (h >= |r|).
CVertex NearestToLine(const SLine& line, const SCircleFromLine& k)
{
    // Callers come here only with h >= a, so h == 0 means a radius of 0; returning now avoids 0 /
    // 0 below.
    if (k.h == 0.0) // zero radius on a line through the centre
        return k.c;
    return k.c + (ProjectPointOnLine(line, k.c) - k.c) * (k.a / k.h);
}

} // namespace

// The angle is the heading of travel at the point, not its polar angle: at 0 a positive radius
// gives the bottom and a negative one the top, and both senses move towards +x there.
CVertex CirclePointAtAngle(const CGeo& circle, double angle)
{
    const CVertex c = circle.GetCenter();
    const double r = circle.GetRadius();
    return {c.x + r * SnapTiny(std::sin(angle)), c.y - r * SnapTiny(std::cos(angle)), c.z};
}

namespace {

// The two tangent points differ only in the side of the offset: +1 arriving, -1 leaving.
CVertex TangentPoint(const CVertex& p, const CVertex& c, double r, double turn)
{
    const CVektor w = p - c;
    const double h = w.x * w.x + w.y * w.y;
    if (r == 0.0)
        return c;
    if (h > r * r) {
        // f leads to the foot of the chord between the two tangent points and g sideways from it.
        // For r = 3 and p 5 to the right, f = 0.36 and g = 0.48, so the point is (1.8, 2.4) from
        // the centre when arriving.
        const double f = r * r / h;
        const double g = std::copysign(std::sqrt(h / (r * r) - 1.0) * f, r);
        return {c.x + f * w.x - turn * g * w.y, c.y + f * w.y + turn * g * w.x, c.z + f * w.z};
    }
    // A point at the centre has no direction: take the circle point at angle 0.
    if (h == 0.0)
        return {c.x + std::fabs(r), c.y, c.z};
    // From inside or on the circle there is no tangent to choose, so p is moved radially onto it.
    return c + w * (std::fabs(r) / std::sqrt(h));
}

} // namespace

CVertex TangentPointFromPoint(const CVertex& p, const CVertex& centre, double radius)
{
    return TangentPoint(p, centre, radius, 1.0);
}

CVertex TangentPointFromPoint(const CVertex& p, const CGeo& circle)
{
    return TangentPoint(p, circle.GetCenter(), circle.GetRadius(), 1.0);
}

CVertex CircleTangentPoint(const CVertex& centre, double radius, const CVertex& p)
{
    return TangentPoint(p, centre, radius, -1.0);
}

CVertex CircleTangentPoint(const CGeo& circle, const CVertex& p)
{
    return TangentPoint(p, circle.GetCenter(), circle.GetRadius(), -1.0);
}

CVertex LineCircleIntersection(const SLine& line, const CGeo& circle, double side)
{
    const SCircleFromLine k = Measure(line, circle);
    if (k.h >= k.a)
        return NearestToLine(line, k);
    const CVektor oc = line.origin - k.c;
    const double b = 2.0 * line.direction.Dot(oc);
    const double q = oc.Dot(oc) - k.r * k.r;
    // The roots are distances along the line. For radius 5 about the origin and a line from (-10,
    // 0) along +x they are 5 and 15; side = 1 takes 15, while -1 or 0 takes 5.
    const double s = k.r * side > 0.0 ? QuadraticRootPlus(1.0, b, q) : QuadraticRootMinus(1.0, b, q);
    return line.origin + line.direction * s;
}

CVertex CircleLineIntersection(const CGeo& circle, const SLine& line, double side)
{
    const SCircleFromLine k = Measure(line, circle);
    if (k.h >= k.a)
        return NearestToLine(line, k);
    const CVertex& o = line.origin;
    const CVektor& d = line.direction;
    const double b = (o.x - k.c.x) * d.y - (o.y - k.c.y) * d.x;
    // The root stays real because |b| cannot exceed k.h, which is below the radius here. q is half
    // the chord and -u the distance along the line to its middle.
    const double q = std::sqrt(k.r * k.r - b * b);
    const double u = (o - k.c).Dot(d);
    return k.r * side > 0.0 ? o + d * (-u - q) : o + d * (q - u);
}

CVertex CircleCircleIntersection(const CGeo& first, const CGeo& second, double side)
{
    const CVertex c1 = first.GetCenter();
    const CVertex c2 = second.GetCenter();
    const double r1 = first.GetRadius();
    const double r2 = second.GetRadius();
    const double a = std::fabs(r1);
    const double b = std::fabs(r2);
    const CVektor v = c2 - c1;
    const double dd = v.Dot(v);
    // Positive only when the circles cross properly. Radii 5 and 5 with centres 6 apart along x
    // give h = 2304, k = 0.5 and q = 2 / 3, hence the points (3, 4) and (3, -4) from the first
    // centre.
    const double h = (dd - (a - b) * (a - b)) * ((a + b) * (a + b) - dd);
    if (h > 0.0) {
        const double k = (r1 * r1 - r2 * r2) / (2.0 * dd) + 0.5;
        const double q = std::sqrt(h) / (2.0 * dd);
        const CVertex p0 = c1 + v * k;
        if (r1 * r2 * side < 0.0)
            return p0 + CVektor(v.y, -v.x, 0.0) * q;
        return p0 + CVektor(-v.y, v.x, 0.0) * q;
    }
    if (dd < a * tol::kConfusion || dd == 0.0) {
        const CVertex s = first.GetStartPoint();
        const CVertex e = first.GetEndPoint();
        const CVertex middle = s + (e - s) * 0.5;
        return c1 + (middle - c1).Normalized() * a;
    }
    const CVektor u = v / std::sqrt(dd);
    return a <= b ? c2 - u * b : c1 + u * a;
}

bool TouchPointOnGeo(const CGeo& geo, const CVertex& p, CVertex& result)
{
    if (geo.IsVertex()) {
        const CVertex q = geo.GetStartPoint();
        result = q + (p - q) * 0.5;
    } else if (geo.IsEdge()) {
        result = ProjectPointOnGeoLine(geo, p);
    } else if (geo.IsCircle()) {
        result = CircleTangentPoint(geo, p);
    } else {
        return false;
    }
    return true;
}

bool PickPointOnGeo(const CGeo& geo, const SLine& line, CVertex& result)
{
    // The result lies on the line for a vertex, even when the vertex does not. For a circle, side
    // 0 selects the farther crossing.
    if (geo.IsVertex())
        result = ProjectPointOnLine(line, geo.GetStartPoint());
    else if (geo.IsEdge())
        result = ClosestPointOfLines(LineOfGeo(geo), line, 0);
    else if (geo.IsCircle())
        result = CircleLineIntersection(geo, line, 0.0);
    else
        return false;
    return true;
}

bool IntersectionPointOfGeos(const CGeo& a, const CGeo& b, double side, CVertex& result)
{
    if (b.IsVertex())
        return TouchPointOnGeo(a, b.GetStartPoint(), result);
    if (b.IsEdge()) {
        const SLine lb = LineOfGeo(b);
        // A circle is handled here because PickPointOnGeo would ignore side.
        if (a.IsCircle()) {
            result = CircleLineIntersection(a, lb, side);
            return true;
        }
        return PickPointOnGeo(a, lb, result);
    }
    if (b.IsCircle()) {
        // With b a circle the answer is true for every kind of a; an unsupported a yields a
        // default vertex.
        if (a.IsVertex())
            result = TangentPointFromPoint(a.GetStartPoint(), b);
        else if (a.IsEdge())
            result = LineCircleIntersection(LineOfGeo(a), b, side);
        else if (a.IsCircle())
            result = CircleCircleIntersection(a, b, side);
        else
            result = CVertex();
        return true;
    }
    return false;
}
