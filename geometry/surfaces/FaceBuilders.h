#pragma once
// Surfaces from curves, the kind picked by the kind of the curve: a CCseg gives a piecewise
// Bezier surface, a CCnurb a NURBS surface; a straight edge gives a Bezier surface when
// extruded and a NURBS surface when revolved. Every result belongs to the caller, the input
// curves stay with theirs. The fitting of surfaces to face loops lives in CSurface.

#include "geometry/surfaces/BezSurf.h"

#include <memory>

class CGeo;

// The ruled surface between two curves (copies made compatible first); null unless the
// compatible copies are both CCseg or both CCnurb.
std::unique_ptr<CSurface> CreateRuled(const CGeo& a, const CGeo& b, const CString& name);
// The profile swept along the vector: an edge gives one bilinear patch; null for other kinds
// than edge, CCseg and CCnurb.
std::unique_ptr<CSurface> CreateExtrusion(const CGeo& profile, const CVektor& vector, const CString& name);
// The profile revolved about the axis: an edge (as a NURBS curve), a CCnurb and a composite
// curve (its NURBS form) give a rational NURBS surface, a CCseg a Bezier surface; null else.
std::unique_ptr<CSurface> Revolve(const CGeo& profile, const SRevolutionAxis& axis, const CString& name);
// The double cone of a 3D tool segment: half height a, end radius b, flat ends, narrowest
// (0.01 from the axis) in the plane z = 0, a full turn about +z with u around the axis.
std::unique_ptr<CBezSurf> CreateToolConeSurface(double a, double b, const CString& name);
