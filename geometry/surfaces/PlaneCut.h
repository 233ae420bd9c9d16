#pragma once
// Tracing where the plane z = 0 meets a Bezier patch, in the patch's parameters. The callers
// (the plane sections of Bezier surfaces) move each patch so that the plane of interest is
// z = 0, then cut patch after patch of a row, joining the pieces of neighbouring patches
// through the polylines' end nodes on the common border.
//
// Local coordinates run 0 .. 1 across a patch; nodes hold global surface parameters. All
// functions only read the patch; the working list belongs to the caller's thread.

#include "geometry/core/Vertex.h"

#include <cstdint>
#include <list>

class CPatch;

namespace plane_cut {

// One node of a traced polyline.
struct SCutNode {
    double u = 0.0, v = 0.0;   // surface parameters
    double du = 0.0, dv = 0.0; // curve tangent in surface parameters
    double t = 0.0;            // place on the guess curve of the current refinement (0 .. 1)
    std::int32_t tangentKnown = 0;
    std::int32_t triangle = -1;
};
using CCutPolyline = std::list<SCutNode>;
// The open polylines of one plane, in the order they were started.
using CCutList = std::list<CCutPolyline>;

// Step sizes and tolerances of one patch, in local coordinates.
struct SCutSteps {
    double uStep = 0.0, vStep = 0.0;
    double a = 0.0, b = 0.0;
    double w = 0.0, z = 0.0; // mean lengths of the u and of the v borders
};
SCutSteps ComputeSteps(const CPatch& patch);

// Newton iteration of the local point (x, y) onto z = 0 (at most 50 steps, clamped to the
// patch); iterations receives the step at which it stopped (50: none converged).
CVertex ProjectToPlane(const CPatch& patch, double x, double y, int& iterations);
// Unit local direction of the cut curve at (x, y): N x (0, 0, 1) in the tangent plane.
CVertex SectionTangent(const CPatch& patch, double x, double y);

// The cut of one patch over [uA, uB] x [vA, vB] at level g (control values within g of 0 count
// as -g). firstInRow: no patch on the left was cut, so curves entering on the left start new
// polylines; rowBelowEmpty: likewise for the bottom edge.
void SectionPatch(const CPatch& patch, bool firstInRow, bool rowBelowEmpty, double uA, double vA, double uB,
                  double vB, double g, CCutList& list);

// Inserts nodes between entry and its successor so that the polyline follows the curve
// inside the patch (at most 100).
void PlaneCut(const CPatch& patch, double uA, double vA, double uB, double vB, const SCutSteps& steps,
              CCutPolyline& polyline, CCutPolyline::iterator entry);

} // namespace plane_cut
