#pragma once
// A surface patch whose points are an affine map of its parameters: order 2 in both
// directions, one span each way, equal weights, and a net whose four points form a
// parallelogram. Such a patch is flat, its derivatives are the same everywhere, and the
// parameters of a point's foot on its plane follow from a 2 x 2 solve; no iteration and no
// sample grid are needed to project onto it.
//
//   S(u, v) = origin + (u - u0) su + (v - v0) sv
//
// where (u0, v0) is the start of the parameter range and su, sv are the derivatives (model
// units per parameter unit).

#include "geometry/core/Vektor.h"
#include "geometry/core/Vertex.h"

#include <optional>

struct SParallelogramPatch {
    CVertex origin; // S(u0, v0)
    CVektor su, sv; // the derivatives along u and v
    double u0 = 0.0, v0 = 0.0;
    // What the foot-point solve takes from su and sv once: sv less its part along su (across
    // su in the plane), and the reciprocals of su . su and of across . across.
    CVektor across;
    double suDotSv = 0.0, invSuSu = 0.0, invAcross = 0.0;
};

// The patch of the net corners p00 = S(u0, v0), p10 = S(u1, v0), p01 = S(u0, v1) and
// p11 = S(u1, v1), or empty when the corners are no parallelogram (p11 further than
// a billionth of the shorter edge from p10 + p01 - p00), when an edge or a parameter
// range has no length or is no number, or when the edges run parallel (tol::kParallel).
std::optional<SParallelogramPatch> MakeParallelogramPatch(const CVertex& p00, const CVertex& p10, const CVertex& p01,
                                                          const CVertex& p11, double u0, double u1, double v0,
                                                          double v1);

// The parameters (u, v) of the foot of target on the patch's plane, unclamped (they may lie
// outside the patch's range). False when they are no finite numbers (a target far beyond the
// doubles, or no number itself).
bool ParallelogramFootParams(const SParallelogramPatch& patch, const CVertex& target, double& u, double& v);

class CSurface;

// The affine map of a surface that is such a patch: a NURBS surface of order 2 x 2 with one span
// each way, closed in neither direction, polynomial or with four equal positive weights, whose
// net is a parallelogram (MakeParallelogramPatch); empty for any other surface.
std::optional<SParallelogramPatch> ParallelogramPatchOf(const CSurface& surface);
