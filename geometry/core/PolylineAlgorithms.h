#pragma once
// The free functions that go with the polyline operations of CVertexArray (closing the
// ends, cleaning, reducing, scanning, joining and hatching are members there).

#include "geometry/core/Vektor.h"
#include "geometry/core/Vertex.h"

#include <span>
#include <utility>
#include <vector>

// The intersection of two sets of intervals, each given as ascending ends in pairs
// [a0, a1], [a2, a3], ...; only pairs with lo < hi are written. An unpaired last value is
// ignored. out is cleared first and may be a or b. Returns the number of values in out.
int IntersectIntervals(const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& out);

// The unit direction scaled by the smallest and by the largest projection u . p of the points
// (no points: +DBL_MAX and -DBL_MAX).
std::pair<CVertex, CVertex> ProjectionExtent(const CVektor& dir, std::span<const CVertex> points);
