#pragma once
// The precision limits the geometry code shares, named by what they decide. Lengths are in
// model units (millimetres); the others are unitless. Changing a value changes results that
// stored contours and tests rely on: the values are those the code has always used.
//
// Code never writes a bare tolerance such as 1e-9: it uses one of these or a named multiple of
// one, defined next to its use with a line on why it differs (for example
// `constexpr double kSettled = 1000 * tol::kNoLength; // Newton steps below this change nothing`).
// Multiples are chosen so the product is exactly the double the code used before. A share (of
// a size, a step, a domain) may be a number with its reason beside it, and a value a file
// format or the design gives keeps its number with "Format" or "Design" in its name; a small
// literal that is no tolerance (a unit, a limit, a table) is a named constant whose name says
// what it is. scripts/check-tolerances.sh finds tolerances by their names and by what they are
// compared with, in geometry, rolling and exchange.

namespace tol {

// Two points nearer than this are one point: a polyline whose ends are this close is closed,
// a point this close to a line or an axis lies on it, an arc with a smaller radius or length
// is degenerate.
inline constexpr double kConfusion = 1e-6;

// Two curve or surface parameters nearer than this are one parameter: a point this close to a
// knot line lies on it, a bisection in parameter space stops at this width.
inline constexpr double kParamConfusion = 1e-6;

// Points nearer than this are merged when a caller asks for merging (closing a polyline,
// sharing normals, matching patch borders); a fraction this small of a span or an extent is
// negligible.
inline constexpr double kCoarse = 1e-4;

// The precision the contours of sections, rolls and drawings are made to (a micrometre): an
// end this far off its circle lies on it, a stretch or a curve's image this short has no
// length, a groove this shallow (ten of them) has no depth.
inline constexpr double kContour = 1e-3;

// A length below this is rounding noise, not a length: a translation that moves nothing, two
// radii that are equal, a coordinate that is an integer.
inline constexpr double kNoLength = 1e-12;

// An angle (radians) below this rotates nothing.
inline constexpr double kNoAngle = 1e-12;

// A unitless value this close to zero (a sine or cosine, a component of a unit vector) is
// zero.
inline constexpr double kRoundOff = 1e-12;

// A line runs parallel to a plane when |n . d| is below this; two planes are parallel when
// 1 - (n1 . n2)^2 is.
inline constexpr double kParallel = 1e-10;

// A vector shorter than this has no direction: dividing by its length is not attempted.
inline constexpr double kNoDirection = 1e-20;

// A normal (the cross product of two edges or two derivatives) shorter than this belongs to a
// degenerate triangle or point: it is not normalised.
inline constexpr double kNoNormal = 1e-10;

// A homogeneous weight below this is zero: a rational point is not divided by it.
inline constexpr double kZeroWeight = 1e-20;

// Two directions that turn by less than this (0.01 degree, in radians) continue straight on:
// a kink this small is smoothed, two lines meeting at it are one line.
inline constexpr double kStraight = 0.00017453292519943296;

// Guards against dividing by zero or a denormal only, never a geometric decision: any value
// that means something lies far above these. The root suits values that get squared.
inline constexpr double kNoUnderflow = 1e-300;
inline constexpr double kNoUnderflowRoot = 1e-150;

// Two knots are one knot when they differ by less than kKnot relative to their magnitude. Knots
// within [-1, 1] keep the absolute kKnot; larger ones (a knot vector in millimetres of arc
// length) scale it, as the rounding of their sums does.
inline constexpr double kKnot = 1e-12;

// The tolerance for comparing knots a and b.
constexpr double KnotTolerance(double a, double b)
{
    const double fa = a < 0.0 ? -a : a;
    const double fb = b < 0.0 ? -b : b;
    const double m = fa > fb ? fa : fb;
    return m > 1.0 ? kKnot * m : kKnot;
}

// The tolerance for comparing other values with the knot a.
constexpr double KnotTolerance(double a)
{
    return KnotTolerance(a, a);
}

// True when the knots a and b are one knot.
constexpr bool SameKnot(double a, double b)
{
    const double d = a - b;
    return (d < 0.0 ? -d : d) < KnotTolerance(a, b);
}

} // namespace tol
