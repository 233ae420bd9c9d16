#pragma once
// Rounding the corners of a polyline with cubic Bezier arcs, as the piecewise cubic curves are
// built from contours with corner radii.

#include "geometry/core/Vertex.h"

#include <vector>

// Writes the corner at p1 of the polyline p0, p1, p2 after out[last] as a straight corner or a
// cubic arc of radius |rho|, and returns the index of the new last written point. The caller
// reads the structure from the growth: 0 (corner already written), 1 (straight), 3 or 4 (one
// arc, 4 with a straight piece before it), 6 or 7 (a corner above 90.1 degrees cut into two
// arcs). The row grows when it is too short; last must index a point of it.
int AppendRoundedCorner(double rho, const CVertex& p0, const CVertex& p1, const CVertex& p2,
                        std::vector<CVertex>& out, int last);

// The largest radius up to the wanted one at every corner whose tangent lengths fit on the
// neighbouring segments: the two corners at the ends of a segment share its length, so their
// tangent lengths never sum to more than it. One radius per point: the first point of an open
// polyline gets 0, its last point its wanted radius; a closed polyline (last point within tol::kConfusion
// of the first) repeats the closing corner's radius at index 0, and that corner shares the first
// segment with corner 1. Throws std::invalid_argument when the counts differ.
std::vector<double> LimitCornerRadii(const std::vector<CVertex>& points, const std::vector<double>& wanted);
