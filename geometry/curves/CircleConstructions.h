#pragma once
// Points on circles in the x-y plane: intersections with lines and circles, tangent points and
// picking on points, edges and arcs. A circle is any geometry read through its centre and
// signed radius (positive = counter-clockwise seen from +z), in practice an arc. The side
// arguments choose between the two answers; arc constructions rely on the exact choices.

#include "geometry/core/Line.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/Vertex.h"

#include <cmath>

class CGeo;

// A sine, a cosine or a coordinate of a circle point within tol::kRoundOff of zero is zero, so
// quarter points land on the axes exactly.
inline double SnapTiny(double v)
{
    return std::fabs(v) < tol::kRoundOff ? 0.0 : v;
}

// The point at angle a: centre + r (sin a, -cos a, 0), sines and cosines below tol::kRoundOff snapped to 0.
CVertex CirclePointAtAngle(const CGeo& circle, double angle);

// Tangent point of a line arriving from p and continuing along the circle in its sense.
CVertex TangentPointFromPoint(const CVertex& p, const CGeo& circle);
CVertex TangentPointFromPoint(const CVertex& p, const CVertex& centre, double radius);
// Tangent point of a line leaving the circle in its sense towards p.
CVertex CircleTangentPoint(const CGeo& circle, const CVertex& p);
CVertex CircleTangentPoint(const CVertex& centre, double radius, const CVertex& p);

// A crossing of a line (unit direction) leading into a circle: the farther one along the line
// when radius * side > 0, else the nearer one; a line that misses gives the circle point
// nearest to it.
CVertex LineCircleIntersection(const SLine& line, const CGeo& circle, double side);
// A crossing of a circle leading into a line: the nearer one along the line when
// radius * side > 0, else the farther one (the reverse of LineCircleIntersection).
CVertex CircleLineIntersection(const CGeo& circle, const SLine& line, double side);
// A common point of two circles: right of the direction from the first centre to the second
// when r1 r2 side < 0, else left. Concentric circles give the first circle's point towards the
// middle of its ends; circles that touch or miss give the nearest point of the larger circle.
CVertex CircleCircleIntersection(const CGeo& first, const CGeo& second, double side);

// Where a construction towards p touches g (vertex: the midpoint; edge: the foot on its line;
// circle: the tangent point). Returns false, leaving result as it was, for other geometries.
bool TouchPointOnGeo(const CGeo& geo, const CVertex& p, CVertex& result);
// Where the line meets g (vertex, edge or circle); false and result unchanged for others.
bool PickPointOnGeo(const CGeo& geo, const SLine& line, CVertex& result);
// Where a meets b, by the kind of b and then of a (composite curves join offset members with
// it). False, result unchanged, when b is of another kind.
bool IntersectionPointOfGeos(const CGeo& a, const CGeo& b, double side, CVertex& result);
