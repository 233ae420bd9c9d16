#pragma once
// Bounds of the largest of CSurface::CalcChordSegments' curvature samples, for the surface kinds
// whose spans are polynomials: polynomial NURBS surfaces and Bezier patchworks.
//
// The samples themselves take a basis table per sample. Here each span (patch) the samples fall
// in is expanded once about its first sample (exact in exact arithmetic, the span being a
// polynomial), and every sample's derivatives are read off the expansion. Each derivative is
// known within kDerivRounding (ChordBounds.cpp) times the sum of the magnitudes of its terms,
// far more than either way of computing it can lose to rounding; the value formulas are then
// bounded from those ranges. The chord count rises with the largest value: where it is the same
// at `low` and at `high`, it is the count the samples give, to the bit.
//
// Each function returns false where it cannot vouch for its bounds (a rational or inconsistent
// surface, a degree below 1, a patch grid that does not fit, numbers that are not finite or too
// large): the caller then takes the samples one by one. Nothing is allocated; the cost is one
// basis table per span and some tens of operations per sample.

#include "geometry/core/Tolerances.h"

#include <span>

class CBezSurf;
class CNurbsSurf;
class CVertex;

// Where the largest sample value lies: at least `low`, at most `high` (possibly infinite).
struct SChordBounds {
    double low = 0.0;
    double high = 0.0;
};

namespace chord {

// The curvature of a segment is sampled at the middle of each of kSamples equal pieces, so that
// neither end (often a knot) picks the neighbouring span. One sample at the middle missed bends
// between the middle and the ends by up to 15 times the tolerance.
inline constexpr int kSamples = 17;

// Where sample k (0 .. kSamples - 1) lies on the segment, 0 .. 1.
inline double Sample(int k)
{
    return (k + 0.5) / kSamples;
}

// Whether a diagonal sample measures its bend against the surface's normal Su x Sv (squared
// length normal2, |Su|^2 = su2, |Sv|^2 = sv2): where Su and Sv are not (nearly) parallel.
inline bool HasNormal(double normal2, double su2, double sv2)
{
    return normal2 > tol::kRoundOff * su2 * sv2;
}

} // namespace chord

// Along one parameter line (alongU: u runs, v = fixed; else the reverse): the samples at
// `params` (at most chord::kSamples) of L^2 |S' x S''| / |S'| with L = `length`, 0 where
// |S'|^2 <= tol::kRoundOff, as CalcChordSegments takes them.
bool IsoChordBounds(const CNurbsSurf& s, bool alongU, double fixed, std::span<const double> params, double length,
                         SChordBounds& out);
bool IsoChordBounds(const CBezSurf& s, bool alongU, double fixed, std::span<const double> params, double length,
                          SChordBounds& out);

// Across the parameters from p to q (du = |q.x - p.x|, dv = |q.y - p.y|): the samples at
// p + chord::Sample(k) (q - p) of CalcChordSegments' diagonal value, the larger of the weighted
// iso curvatures times |S' t|^2 and the bend of the segment's image along the surface normal
// (the image's whole curvature where chord::HasNormal fails).
bool DiagonalChordBounds(const CNurbsSurf& s, const CVertex& p, const CVertex& q, double du, double dv,
                              SChordBounds& out);
bool DiagonalChordBounds(const CBezSurf& s, const CVertex& p, const CVertex& q, double du, double dv,
                               SChordBounds& out);

// At least every sample value IsoChordBounds bounds for the parameter lines along u (alongU) or
// v from fromD to toD at any fixed parameter from fixedLow to fixedHigh: L^2 |S''| over the one
// patch that holds them, read off its net, rounding included. Infinite where unknown (the lines
// not in one patch, or what IsoChordBounds refuses).
double IsoChordCeiling(const CBezSurf& s, bool alongU, double fromD, double toD, double fixedLow, double fixedHigh);
