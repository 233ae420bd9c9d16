#pragma once
// Steps shared by the product, groove and milling contours of a section. A half contour is a
// CComposite in the first quadrant running clockwise from its top point on the vertical axis
// to the parting line (the x axis). Every step leaves the chain as it was when it cannot do
// its work and says so; none puts a non-finite point into the chain.

#include "geometry/core/Tolerances.h"
#include "geometry/core/Vertex.h"

#include <cstdint>

class CComposite;

namespace contour {

// 0.1 degree: drafts and bends below it are not built; the tenth of it is the line test.
inline constexpr double kMinAngle = 0.0017453292519943296;
inline constexpr double kLineAngleTolerance = tol::kStraight;
// A radius at most this is no radius: the corner stays sharp, without a fillet.
inline constexpr double kNoRadius = tol::kWideLengthRounding;
// Bisections on contour parameters stop at this bracket.
inline constexpr double kHalvingBracket = tol::kConfusion;
// More halvings than this are never needed (a bracket of 1e13 mm down to kHalvingBracket); a count
// derived from data beyond it means the data is broken.
inline constexpr int kMaxHalvings = 64;

// The angle between two directions, 0 .. pi.
inline double AngleBetween(const CVektor& a, const CVektor& b) { return a.Angle(b); }

// ceil(log2(range / bracket)) halvings, at least 0; -1 when the count is not finite or above
// kMaxHalvings (the caller fails the step).
int HalvingCount(double range, double bracket = kHalvingBracket);

// Whether every member point the chain shows (ends of its members) is finite.
bool IsFinite(const CComposite& c);

// The chain parameter of the first crossing of the horizontal line y = h, searched from
// x = 0 towards +x; -1 without one.
double CrossingAtHeight(const CComposite& c, double h);
// The chain parameter of the first crossing of the vertical line x = v from above; -1 without.
double CrossingAtX(const CComposite& c, double v);
// Ends the chain at t and drops trailing markers.
void CutAt(CComposite& c, double t);
// Drops leading / trailing vertex markers.
void TrimMarkers(CComposite& c);

// Closing at the parting line: an end within tol::kConfusion of the height above the axis snaps onto
// it, an end above it continues along its end tangent to the axis, an end below it is cut at
// the crossing. False when the chain is empty or cannot be closed.
bool CloseAtPartingLine(CComposite& c);

// The draft step: from the last member back, the first arc that holds the point where its
// tangent makes alpha with the downward vertical ends there and a line at alpha runs to the
// axis; a line at alpha is extended to the axis. True when alpha is below 0.1 degree or a
// member qualified; false (chain unchanged) when none did.
bool ApplyDraft(CComposite& c, double alpha);

// The parting-line rounding: a chain that meets the axis more than 0.1 degree off the vertical
// is mirrored at the axis, the junction filleted with the radius and the chain cut again at
// the axis.
void RoundPartingLine(CComposite& c, double radius);

// A fillet of signed radius r (negative: clockwise) at the marker p between its two
// neighbours, built directly from the two members when it touches both of them; else
// CComposite::RoundCorner. The arc's position, or End() when no fillet was put in.
std::int32_t FilletAtMarker(CComposite& c, std::int32_t p, double r);

// Translates every member.
void Shift(CComposite& c, double dx, double dy);

// The leading-groove crest: a circle of radius rho about (0, crest - rho) that replaces the
// outline in front of where it meets it (found by bisection along x); with straightCorner an
// arc met there is joined to the crest by their common tangent when both tangent points lie
// on the arcs. False (chain unchanged) when the circle meets no outline point.
bool ApplyCrest(CComposite& c, double crest, double rho, bool straightCorner);

} // namespace contour
