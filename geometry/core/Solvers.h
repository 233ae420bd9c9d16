#pragma once
// Small numerical routines shared by the curve, surface and mesh code: axis codes, the root of
// a Bernstein polynomial, quadratic roots, a 3x3 solve, XY segment tests, the constants of
// cubic Bezier arcs and the nearest colour of a fixed nine-colour palette.

#include "geometry/core/Vertex.h"

#include <cstdint>

// Axis codes: 1 +x, 2 +y, 3 +z, 4 -x, 5 -y, 6 -z.
int AxisIndexFromCode(int code);        // 0..5 for 1..6, else -1
int AxisCodeFromIndex(int index);       // 1..6 for 0..5, else 0
// The coordinate a code selects, sign ignored: 0 (x), 1 (y), 2 (z), or -1 for no axis.
int CoordinateIndexFromCode(int code);
// The code of the positive third axis for two different axes (other cells follow the same rule).
int ThirdAxisCode(int code1, int code2);

// The parameter in [u0, u1] where the polynomial with the Bernstein coefficients b[0..n]
// changes sign (one root assumed), or -1 when both ends have the same sign. Failures are
// reported through ReportDiagnostic, never by a dialog: this runs on worker threads.
// Degrees 0 .. 15; a higher degree throws std::out_of_range like the Bernstein basis. An end
// value negligible beside the other (below one part in 10^9) is taken as the root at once, unless the ends differ in sign
// and the control polygon changes sign before that end: then the inner sign change is searched.
double Bezsolve(const double* b, int n, double u0, double u1);
// Iterative form for degree n >= 3: local parameter in [0, 1], or -1 with a report when the
// ends do not change sign. The iteration never leaves the bracket of the sign change, so it
// cannot settle on a root outside it or on an end. Allocates nothing.
double BezsolveHighDegree(const double* b, int n);

// Roots of A x^2 + B x + C; the vertex -B / 2A when there is no real root, the linear root
// when A is negligible against B, 0 when both vanish.
double QuadraticRootPlus(double a, double b, double c);
double QuadraticRootMinus(double a, double b, double c);

// cot(theta / 2) for the angle theta between the arms P1->P0 and P1->P2: 0 for a straight
// continuation, 1000000 for arms folded onto each other or of length 0. A fillet of radius rho
// touches the arms at rho times this value from P1.
double HalfAngleCotangent(const CVertex& p0, const CVertex& p1, const CVertex& p2);
// 4 tan(t/4) / (3 t), 1/3 at t = 0: times radius and angle, the distance of the inner control
// points of a cubic Bezier arc from its ends.
double CircleArcFactor(double t);

// Whether the coordinate selected by the axis code spans at most tol over the n points.
bool IsWithinSlab(const CVertex* points, int n, int axisCode, double tol);

// s with s.x a + s.y b + s.z c = d (Cramer's rule); (0, 0, 0) for |det| <= tol::kRoundOff.
CVertex Solve3x3(const CVektor& a, const CVektor& b, const CVektor& c, const CVektor& d);

// Whether segments A-B and C-D cross properly in XY. Touching or collinear segments do not,
// nor segments that share a point object (adjacent polyline segments).
bool SegmentsCross2D(const CVertex& a, const CVertex& b, const CVertex& c, const CVertex& d);
// For collinear overlapping segments: the first of C, D, A, B (the object itself) that lies
// strictly inside the other segment; null when none does or when the segments share a point
// object and are not parallel.
const CVertex* CollinearOverlapPoint(const CVertex& a, const CVertex& b, const CVertex& c, const CVertex& d);
// Both tests at once, sharing their cross products: touch = CollinearOverlapPoint(a, b, c, d),
// and, when that is null, cross = SegmentsCross2D(a, b, c, d) (false otherwise).
struct SSegmentContact {
    const CVertex* touch = nullptr;
    bool cross = false;
};
SSegmentContact SegmentContact2D(const CVertex& a, const CVertex& b, const CVertex& c, const CVertex& d);

// Sort comparator for doubles: -1 when *p < *q, else 1.
int CompareDoubles(const double* p, const double* q);

// Index 0..8 of the palette colour nearest to a colour 0x00BBGGRR (the first on ties).
int NearestPaletteColor(std::uint32_t color);
