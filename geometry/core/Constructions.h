#pragma once
// Point constructions of the contour, drawing and mesh code: interpolation, feet of
// perpendiculars, closest points of two lines, line and plane intersections, the affine
// transform of a point and remappings between axis-coded frames. Every function is pure.

#include "geometry/core/Line.h"
#include "geometry/core/Vertex.h"

class CGeo;
class CMatrix;
class CPlane;

// The point at t on a-b, evaluated from the nearer end: exactly a at 0 and exactly b at 1;
// t outside [0, 1] extrapolates.
inline CVertex Lerp(const CVertex& a, const CVertex& b, double t)
{
    if (t == 0.0)
        return a;
    if (t == 1.0)
        return b;
    if (t < 0.5)
        return a + (b - a) * t;
    return b + (b - a) * (t - 1.0);
}

// Foot of p on the line (unit direction).
CVertex ProjectPointOnLine(const SLine& line, const CVertex& p);
// |(p - origin) x direction|: a distance only for a unit direction.
double DistancePointLine(const SLine& line, const CVertex& p);
// The line of a curve: its start point along its normalized start tangent.
SLine LineOfGeo(const CGeo& geo);
// Foot of p on the line through g's start point along its (unnormalized) start tangent.
CVertex ProjectPointOnGeoLine(const CGeo& geo, const CVertex& p);

// A point of the common perpendicular of two lines with unit directions. Mode 0: the foot
// nearer to its own line's origin; 1: the foot on the first line; 2: on the second; any other:
// the midpoint. Parallel lines (1 - e^2 <= tol::kRoundOff) take the parameters 0 and 1.
CVertex ClosestPointOfLines(const SLine& l1, const SLine& l2, int mode);

// The lines p1-p2 and p3-p4 intersected in the x-y plane (z = 0), with the exact case order
// axis-parallel line 1, axis-parallel line 2, general. Parallel lines give the first of the
// four points lying on the other segment (then the first beyond it) with its own z. Returns
// false, leaving result as it was, when no such point exists.
bool IntersectLines2D(const CVertex& p1, const CVertex& p2, const CVertex& p3, const CVertex& p4, CVertex& result);
// Line (any direction length) with a plane; (0, 0, 0) when they are parallel (|n . d| <= tol::kParallel).
CVertex IntersectLinePlane(const SLine& line, const CPlane& plane);

// p mapped by the first three rows of a 4x4 transform (translation in the last column).
void TransformPoint(CVertex& p, const CMatrix& m);

// Reorders coordinates into a frame whose axes are named by codes (sign ignored). A third
// code 0 becomes the remaining axis; a code naming no axis puts 0 in its place.
void PermuteAxes(double (&v)[3], int code1, int code2, int code3);
void PermuteAxes(CVertex& v, int code1, int code2, int code3);
// Wraps the developed coordinate along axis code t around a cylinder of radius R about axis
// code a; returns the new radial coordinate. Axis codes naming the same or no axis, or a
// radius of 0, leave the values unchanged.
double WrapAngularCoordinate(double (&v)[3], double radius, int axisCode, int tangentCode);
double WrapAngularCoordinate(CVertex& v, double radius, int axisCode, int tangentCode);
