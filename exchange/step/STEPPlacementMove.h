#pragma once
// The rigid motion that takes one axis placement onto another: what a mapped item and an
// assembly's occurrence apply to the shape they place. A placement's frame is its location, its
// axis as z and its reference direction made square to the axis as x (the frame the surfaces
// are built in); the motion takes a point given in the first frame to the same point given in
// the second: frame(to) * frame(from)^-1.

#include "exchange/step/P21Result.h"
#include "geometry/core/Matrix.h"

#include <optional>

// The frame of a placement (local to model), or none where its axis has no direction or its
// reference direction runs along the axis: such a placement places nothing.
std::optional<CMatrix> StepPlacementFrame(const SP21Placement& placement);

// The motion from one placement onto the other, or none where either frame is none.
std::optional<CMatrix> StepPlacementMove(const SP21Placement& from, const SP21Placement& to);

// The inverse of a rigid motion (rotation and translation), exact up to rounding.
CMatrix StepRigidInverse(const CMatrix& motion);
