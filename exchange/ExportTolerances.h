#pragma once
// The tolerances the CAD writers (IGES, VDA-FS, EDX) convert geometry with, where the target
// format cannot hold what the model has. They are the formats' rules, one place for every writer.

#include "geometry/core/Geo.h"

#include <algorithm>

// A curve or surface the format cannot hold as it is (a NURBS one) is written as Bezier pieces
// within this share of the largest extent of its box.
inline constexpr double kBezierShare = 0.001;

// The model-space curves of a trimmed surface's loops are fitted within this, mm.
inline constexpr double kFormatLoopCurveTolerance = 0.1;

// kBezierShare of the largest extent of geo's box: the Bezier conversion tolerance of geo.
inline double BezierTolerance(const CGeo& geo)
{
    const SBox3D box = geo.GetBoundingBox();
    return kBezierShare * std::max({box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin});
}
