/*
 * Moves one coordinate of every point of a matrix from one knot vector to another, keeping the
 * point's span and its local place in it. MapU and MapV pick the coordinate, 0 or 1, and
 * MapCoordinate runs MapParameter over all points.
 */
#include "geometry/curves/VertexMatrixKnots.h"

#include "geometry/core/VertexMatrix.h"
#include "geometry/curves/Knotenvektor.h"

#include <vector>

namespace {

double MapParameter(double t, const CKnotenvektor& from, const CKnotenvektor& to)
{
    const int k = from.FindSpan(t);
    const double s = from.GetLocalParam(t, k);
    if (to.IsUniform())
        return k + s;
    const double a = to.SpanKnot(k);
    // With s = 0.25 and span knots 2 and 6 the result is 2 + 0.25 * 4 = 3.
    return a + s * (to.SpanKnot(k + 1) - a);
}

// All values are mapped before any is written: a span that `to` lacks leaves the matrix as
// it was.
void MapCoordinate(CVertexMatrix& matrix, int axis, const CKnotenvektor& from, const CKnotenvektor& to)
{
    std::vector<double> mapped;
    for (const CVertexArray& row : matrix.Rows())
        for (const CVertex& p : row)
            mapped.push_back(MapParameter(p[axis], from, to));
    auto next = mapped.begin();
    for (CVertexArray& row : matrix.Rows())
        for (CVertex& p : row)
            p[axis] = *next++;
}

} // namespace

void MapU(CVertexMatrix& matrix, const CKnotenvektor& from, const CKnotenvektor& to)
{
    MapCoordinate(matrix, 0, from, to);
}

void MapV(CVertexMatrix& matrix, const CKnotenvektor& from, const CKnotenvektor& to)
{
    MapCoordinate(matrix, 1, from, to);
}
