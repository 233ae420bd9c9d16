#pragma once
// Curves whose segments correspond, for the surfaces between them: a ruled surface between two
// contours, a lofted surface through a sequence of cross-section contours. Compatible curves
// have the same kind, degree and number of segments, and segment j of every curve bounds the
// same strip of the surface. The operations unify the parameter range, the degree and the
// breakpoints (inserting knots) and then give Bezier and power-basis curves the uniform
// parameter (segment j over [j, j + 1]). NURBS curves keep their knot values: for a degree
// above 1 other values would move the curve.

#include <array>
#include <memory>
#include <span>

class CGeo;
class CSpline;

// Makes the pair compatible in place. When either is a CCnurb, a straight edge and a CCseg
// are replaced by their CCnurb form (other splines stay) and the NURBS curves are raised to
// the larger order; otherwise an edge is replaced by a one-line CCseg with its colour. Ranges
// that differ by more than tol::kParamConfusion at either end are both mapped onto [0, 1]; different segment
// counts are unified (UnifyPairKnots, 0.001). A replaced entry is deleted. A null entry, one
// that is neither a spline nor an edge, or a spline without segments leaves both unchanged.
void MakeSplinesCompatible(std::array<std::unique_ptr<CGeo>, 2>& curves);

// Gives two curves over the same range one breakpoint structure: the breakpoints of both,
// breakpoint pairs whose parameters differ by less than tol in both curves merged (never the
// ones at either end, nor two breakpoints of the same curve; the closest pair first), then
// every curve gets the knots it lacks (with the larger multiplicity of the two) at its own
// parameter for the column, and Bezier and power-basis curves uniform knots.
void UnifyPairKnots(CSpline& first, CSpline& second, double tol);

// For lofting through a sequence of CCseg contours: each contour parametrised by its length,
// its first segments - excluded segments over [0, 1] (the last `excluded` segments lie beyond
// 1), then UnifySplineKnots. Null entries are skipped; nothing for fewer than two curves.
void NormalizeSplineParams(std::span<CSpline* const> curves, double tol, int excluded);

// The knots of a sequence of curves over [0, 1] unified: the breakpoints of all (those of the
// last `excluded` segments left out), columns closer than tol merged (each curve keeps its own
// knot value; a curve without a knot there gets a parameter interpolated by the distance of
// the curves' start points along the sequence); an inserted knot whose point would lie closer
// than 0.1 to a real knot of the same curve is moved to a chord of 0.1 from it; then every
// curve gets the knots it lacks. Null entries are skipped.
void UnifySplineKnots(std::span<CSpline* const> curves, double tol, int excluded);
