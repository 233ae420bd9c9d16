#pragma once
// Closed forms and small solvers that relate a groove cross-section's area to its width, height
// and radii. Lengths in mm, areas in mm², angles in radians; A area, k fill factor (k < 1),
// w width, h height, rho the width-to-height ratio.
//
// No errors are reported: an input outside a formula's domain gives NaN or an infinite value,
// which the validated section edit rejects. Every iteration is bounded: a solver that has not
// settled after kSectionSolverSteps steps, or that is given a width, height, length or area
// that is not a positive finite number, returns NaN. Nothing here allocates.

#include "geometry/core/Pi.h"

#include <optional>

namespace section {

// Written out as the sizing has always used them: sqrt(2) and 2 sqrt(2) - 2 are each a unit in
// the last place off the computed doubles, and stored sections were sized with these.
inline constexpr double kSqrt2 = 1.414213562373095;
inline constexpr double kTwoSqrt2Minus2 = 0.8284271247461898;
// 4 - pi: a square of edge s with quarter-circle corners of radius r has the area s² - K r².
inline constexpr double kCornerLoss = 0.8584073464102069;
inline constexpr double kOneMinusSqrtHalf = 0.2928932188134524;

// Bisections and the rhomb's fixed point stop here at the latest. 200 halvings take a bracket
// of 1e54 mm down to tol::kConfusion (a relative search needs about 27), so only a search that cannot
// settle reaches the limit.
inline constexpr int kSectionSolverSteps = 200;

// Square with round edges: side arcs of radius R and corner arcs of radius r, both linear in
// the half corner-to-corner width x = e/2.
inline constexpr double kRoundEdgeSideSlope = 1.7318144;
inline constexpr double kRoundEdgeSideBase = 7.164087;
inline constexpr double kRoundEdgeCornerSlope = 0.181855426;
inline constexpr double kRoundEdgeCornerBase = 1.101983;

inline double RoundEdgeSideRadius(double e) { return kRoundEdgeSideSlope * (e / 2.0) + kRoundEdgeSideBase; }
inline double RoundEdgeCornerRadius(double e) { return kRoundEdgeCornerSlope * (e / 2.0) + kRoundEdgeCornerBase; }

} // namespace section

// Diameter of the round section of area A; alpha > 0 is a flat angle that widens the circle by
// 2 (tan alpha - alpha), callers pass 0 for a plain circle.
double DiameterFromArea(double A, double alpha);

// Square with round edges of corner-to-corner width e: the size across the flat sides (the
// edge length) and the area.
double RoundEdgeFlats(double e);
double RoundEdgeArea(double e);

// Rhomb of width w and height h, both measured across its rounded corners, with the top and
// bottom corner radius rt and the side corner radius rs; w h / 2 without radii.
double RhombArea(double w, double h, double rt, double rs);

// Four-arc oval of width w and height h (the larger is the width): a circle when the two
// differ by less than tol::kConfusion.
double OvalArea(double w, double h);
// Solvers for the other size at area A; each hands over to the other when A is beyond the
// circle of the given size.
double OvalHeightFromWidth(double w, double A);
double OvalWidthFromHeight(double h, double A);

// Lens of two circular arcs through the ends of its width; a and b in either order (the smaller
// is the height), t the tip rounding.
double LensArea(double a, double b, double t);
double LensWidthFromHeight(double h, double A, double t);
double LensHeightFromWidth(double w, double A, double t);

// Square and flat-square sizing (shapes 2 and 4). `round`: the round-edge outline, found by
// bisection; else a square with quarter-circle corners of the explicit corner radius, or without
// one of the radius that the fill factor gives, r = sqrt((1/k - 1) A / K).
double SquareAreaFromEdge(double s, double k, bool round, std::optional<double> sideRadius);
// Corner-to-corner width of the square of area A.
double SquareWidthFromArea(double A, double k, bool round, std::optional<double> sideRadius);
double FillCornerRadius(double A, double k);

// Rhomb corner radii for width/height rhoPrime: the explicit radius when given, else from the
// fill factor (top corners with sin, side corners with cos of atan(1/rhoPrime)).
double RhombTopRadius(double A, double k, double rhoPrime, std::optional<double> topRadius);
double RhombSideRadius(double A, double k, double rhoPrime, std::optional<double> sideRadius);
// Height of the rhomb of width w and area A; a width below the corner-to-corner width s0 of the
// square of area A gives s0.
double RhombHeightFromWidth(double A, double k, double w, std::optional<double> topRadius,
                            std::optional<double> sideRadius);
// Width of the rhomb of height h and area A, searched on [s0, 2 A / h]; the caller limits h to s0.
double RhombWidthFromHeight(double A, double k, double h, std::optional<double> topRadius,
                            std::optional<double> sideRadius);
// Area of the rhomb of diagonals w and h whose fill-factor radii follow its own area: the fixed
// point a = RhombArea(w, h, radii(a)) from a = w h / 2, settled to tol::kConfusion.
double RhombAreaFromSize(double w, double h, double k, std::optional<double> topRadius,
                         std::optional<double> sideRadius);
