/*
 * Solves small point problems with vector formulas: feet on lines, nearest points of two lines,
 * crossings, and coordinates reordered or wrapped between axis frames. Projection onto an SLine
 * and the nearest points of two lines rely on unit directions; the curve projection and the plane
 * crossing divide the length out. The CVertex overloads of the axis functions run the array
 * versions on a copy.
 */
#include "geometry/core/Constructions.h"

#include "geometry/core/Geo.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/Plane.h"
#include "geometry/core/Solvers.h"
#include "geometry/core/Tolerances.h"

#include <cmath>

CVertex ProjectPointOnLine(const SLine& line, const CVertex& p)
{
    const CVektor& d = line.direction;
    // The dot product is the distance along the line only for a unit d; a direction of length 2
    // would carry the foot four times as far.
    return line.origin + d * (p - line.origin).Dot(d);
}

double DistancePointLine(const SLine& line, const CVertex& p)
{
    return (p - line.origin).Cross(line.direction).Length();
}

SLine LineOfGeo(const CGeo& geo)
{
    return {geo.GetStartPoint(), geo.GetStartTangent().Normalized()};
}

CVertex ProjectPointOnGeoLine(const CGeo& geo, const CVertex& p)
{
    const CVertex s = geo.GetStartPoint();
    const CVektor t = geo.GetStartTangent();
    const double tt = t.Dot(t);
    // A curve without a start direction has no line: its start point is the nearest point.
    if (tt == 0.0)
        return s;
    // Dividing by the squared length stands in for normalizing t, which enters the product twice.
    return s + t * ((p - s).Dot(t) / tt);
}

CVertex ClosestPointOfLines(const SLine& l1, const SLine& l2, int mode)
{
    const CVertex& o1 = l1.origin;
    const CVertex& o2 = l2.origin;
    const CVektor& d1 = l1.direction;
    const CVektor& d2 = l2.direction;
    const double e = d1.Dot(d2);
    // This is 1 - e^2, the squared sine of the angle between the lines, factored to keep digits
    // when e is near 1 or -1.
    const double f = (1.0 - e) * (1.0 + e);
    double s1 = 0.0;
    double s2 = 1.0;
    if (f > tol::kRoundOff) {
        const CVektor w = o2 - o1;
        s1 = w.Dot(d1 - d2 * e) / f;
        s2 = w.Dot(d1 * e - d2) / f;
    }
    const CVertex q1 = o1 + d1 * s1;
    const CVertex q2 = o2 + d2 * s2;
    switch (mode) {
    case 0:
        return std::fabs(s1) < std::fabs(s2) ? q1 : q2;
    case 1:
        return q1;
    case 2:
        return q2;
    default:
        return q1 + (q2 - q1) * 0.5;
    }
}

namespace {

// Parameter of p on the segment a-b (3D projection over the squared length).
double SegmentParameter(const CVertex& p, const CVertex& a, const CVertex& b)
{
    const CVektor d = b - a;
    // A segment of zero length gives 0 / 0, a NaN that fails the range tests of PickOverlapPoint,
    // so the point is passed over.
    return (p - a).Dot(d) / d.Dot(d);
}

// Collinear lines: the first of p1, p2, p3, p4 on the other segment, else the first beyond it.
bool PickOverlapPoint(const CVertex& p1, const CVertex& p2, const CVertex& p3, const CVertex& p4, CVertex& result)
{
    const CVertex* points[4] = {&p1, &p2, &p3, &p4};
    const double t[4] = {SegmentParameter(p1, p3, p4), SegmentParameter(p2, p3, p4),
                         SegmentParameter(p3, p1, p2), SegmentParameter(p4, p1, p2)};
    for (int i = 0; i < 4; ++i)
        if (t[i] >= 0.0 && t[i] <= 1.0) {
            result = *points[i];
            return true;
        }
    // Only points past a segment's end count, not those before its start. On one axis, 0-1 and 3-4
    // give p3 with t = 3, while 1-0 and 3-4 give four negative values and no point.
    for (int i = 0; i < 4; ++i)
        if (t[i] > 1.0) {
            result = *points[i];
            return true;
        }
    return false;
}

} // namespace

bool IntersectLines2D(const CVertex& p1, const CVertex& p2, const CVertex& p3, const CVertex& p4, CVertex& result)
{
    const double dx1 = p2.x - p1.x;
    const double dy1 = p2.y - p1.y;
    const double dx2 = p4.x - p3.x;
    const double dy2 = p4.y - p3.y;
    if (dx1 == 0.0) {
        const double x = p1.x;
        const double y = dx2 != 0.0 && p3.y != p4.y ? p3.y + (x - p3.x) * dy2 / dx2 : p3.y;
        result = {x, y, 0.0};
    } else if (dy1 == 0.0) {
        const double y = p1.y;
        const double x = dy2 != 0.0 && p3.x != p4.x ? p3.x + (y - p3.y) * dx2 / dy2 : p3.x;
        result = {x, y, 0.0};
    } else if (dx2 == 0.0) {
        // The two cases before have taken dx1 == 0 and dy1 == 0, so the divisions by either from
        // here on are defined.
        const double x = p3.x;
        result = {x, p1.y + (x - p1.x) * dy1 / dx1, 0.0};
    } else if (dy2 != 0.0) {
        const double l = dx1 * (p1.y - p4.y) - dy1 * (p1.x - p4.x);
        const double m = dx1 * (p3.y - p1.y) - dy1 * (p3.x - p1.x);
        if (l + m == 0.0)
            return PickOverlapPoint(p1, p2, p3, p4, result);
        result = {(l * p3.x + m * p4.x) / (l + m), (l * p3.y + m * p4.y) / (l + m), 0.0};
    } else {
        const double y = p3.y;
        result = {p1.x + (y - p1.y) * dx1 / dy1, y, 0.0};
    }
    return true;
}

CVertex IntersectLinePlane(const SLine& line, const CPlane& plane)
{
    const CVektor& n = plane.GetNormal();
    const CVektor& d = line.direction;
    const double k = n.Dot(d);
    if (std::fabs(k) <= tol::kParallel)
        return {};
    return line.origin + d * ((plane.GetOrigin() - line.origin).Dot(n) / k);
}

void TransformPoint(CVertex& p, const CMatrix& m)
{
    p = m.ApplyToPoint(p);
}

CVertex CVertex::RotatedAboutAxis(const CVektor& axis, double angle) const
{
    CMatrix m = CMatrix::Identity4();
    m.Rotate(axis, angle);
    CVertex p = *this;
    TransformPoint(p, m);
    return p;
}

void PermuteAxes(double (&v)[3], int code1, int code2, int code3)
{
    if (code1 == 1 && code2 == 2 && code3 == 3)
        return;
    if (code3 == 0)
        code3 = ThirdAxisCode(code1, code2);
    const int codes[3] = {code1, code2, code3};
    // A separate array, since v is still read while the new order is built.
    double permuted[3];
    for (int k = 0; k < 3; ++k) {
        const int index = CoordinateIndexFromCode(codes[k]);
        permuted[k] = index < 0 ? 0.0 : v[index];
    }
    for (int k = 0; k < 3; ++k)
        v[k] = permuted[k];
}

void PermuteAxes(CVertex& v, int code1, int code2, int code3)
{
    double values[3] = {v.x, v.y, v.z};
    PermuteAxes(values, code1, code2, code3);
    v = {values[0], values[1], values[2]};
}

double WrapAngularCoordinate(double (&v)[3], double radius, int axisCode, int tangentCode)
{
    const int it = CoordinateIndexFromCode(tangentCode);
    const int ik = CoordinateIndexFromCode(ThirdAxisCode(axisCode, tangentCode));
    const int ia = CoordinateIndexFromCode(axisCode);
    if (ia < 0 || it < 0 || ik < 0 || ia == it || radius == 0.0)
        return ik < 0 ? 0.0 : v[ik];
    // The arc length over the radius is an angle in radians; the point keeps its own distance x
    // from the axis, which need not be the radius. Radius 2, v[it] = pi and x = 2 give phi = pi /
    // 2, so v[it] becomes 2 and v[ik] about 0.
    const double phi = v[it] / radius;
    const double x = v[ik];
    v[it] = x * std::sin(phi);
    v[ik] = x * std::cos(phi);
    return v[ik];
}

double WrapAngularCoordinate(CVertex& v, double radius, int axisCode, int tangentCode)
{
    double values[3] = {v.x, v.y, v.z};
    const double result = WrapAngularCoordinate(values, radius, axisCode, tangentCode);
    v = {values[0], values[1], values[2]};
    return result;
}
