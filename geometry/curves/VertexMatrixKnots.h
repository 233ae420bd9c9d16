#pragma once
// Moving parameter curves between knot vectors: a curve in the parameter plane of a surface
// keeps its place within each span when the surface's knots change. Kept apart from
// CVertexMatrix because knot vectors belong to the curves.

class CKnotenvektor;
class CVertexMatrix;

// Every point's x (MapU) or y (MapV) is taken as a parameter of `from`: in span k at the
// local parameter s it moves to t_k + s (t_(k+1) - t_k) with the span knots of `to`, which is
// k + s when `to` is uniform. A span of `to` that does not exist raises std::out_of_range.
void MapU(CVertexMatrix& matrix, const CKnotenvektor& from, const CKnotenvektor& to);
void MapV(CVertexMatrix& matrix, const CKnotenvektor& from, const CKnotenvektor& to);
