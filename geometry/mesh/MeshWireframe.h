#pragma once
// The wireframe of a mesh: one closed polyline of four vertices (corners 0, 1, 2, 0) per
// active triangle in storage order; inactive triangles and triangles with a corner outside
// the point array give nothing. Shared edges are drawn twice.

#include "geometry/core/Wireframe.h"

#include <memory>

class CTrirep;

std::unique_ptr<CWireframe> MakeMeshWireframe(const CTrirep& mesh);
