#pragma once
// The join of two curves, or of a point (CGeoVertex) and a curve, into one new spline: the
// chaining of contour pieces and the trimming of closed curves across their seam use it.

#include <memory>

class CCseg;
class CGeo;
class CSpline;

// Two points give a line between them. A point and a curve give a copy of the curve when the
// point lies within tol::kConfusion of the end it meets (the curve's start when the point comes first,
// its end when it comes second), else the curve with a line from or to the point; only a
// CCseg takes the line: a rational CCnurb or another spline (CCpoly) is copied and the point
// dropped. Two curves: when either is a rational CCnurb both are taken as NURBS (ToNurbs)
// and joined by the NURBS join, else both as CCseg (ToBezier(0.01), or ToCseg for the curves
// that have no Bezier form: arcs, conics, CCpoly) and joined by the transition of type mode
// (0: the joint at the first's end, 1: at the second's start, 2: the midpoint, 3/4 blends)
// for ends nearer than tolerance, otherwise bridged. A member that converts to nothing counts
// as missing: the result is the other one alone, and null when neither converts. The inputs
// are not changed; converted forms are temporary.
std::unique_ptr<CSpline> JoinCurves(const CGeo* first, const CGeo* second, int mode, double tolerance);

// The Bezier form JoinCurves takes for g when it joins two curves of which neither is a point
// nor a rational CCnurb: g itself when it is a CCseg (owned stays null), else the converted
// temporary, held in owned; null when g does not convert.
const CCseg* BezierFormForJoin(const CGeo& g, std::unique_ptr<CGeo>& owned);
