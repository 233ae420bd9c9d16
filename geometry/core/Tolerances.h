#pragma once
// The precision limits the geometry code shares, named by what they decide. Lengths are in
// model units (millimetres); the others are unitless. Changing a value changes results that
// stored contours and tests rely on: the values are those the code has always used.

namespace tol {

// Two points nearer than this are one point: a polyline whose ends are this close is closed,
// a point this close to a line or an axis lies on it, an arc with a smaller radius or length
// is degenerate.
inline constexpr double kConfusion = 1e-6;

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

} // namespace tol
