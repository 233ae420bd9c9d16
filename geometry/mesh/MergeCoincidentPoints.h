#pragma once
// Points of a mesh closer than tol::kCoarse become one and the points no triangle uses go:
// what a mesh built from free triangles (an STL file's facets) needs before its neighbours are
// linked by shared points. Corners of the active triangles are rewritten; the triangles, their
// order and their normals stay.

#include "geometry/core/PointKeyList.h"

class CTrirep;

void MergeCoincidentPoints(CTrirep& mesh);
// The same with the points' key list of an earlier weld (CTrirep::WeldVertices with keys): no
// sort when it still fits the points.
void MergeCoincidentPoints(CTrirep& mesh, PointKeyList& keys);
