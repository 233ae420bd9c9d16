#pragma once
// A polyline from a braced list of points, as most polyline tests of the geometry base write
// their figures.

#include "geometry/core/VertexArray.h"

#include <initializer_list>
#include <vector>

inline CVertexArray Poly(std::initializer_list<CVertex> pts)
{
    return CVertexArray(std::vector<CVertex>(pts));
}

// The closed unit square in the xy plane, counter-clockwise from the origin.
inline const CVertexArray kUnitSquare = Poly({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}});
