/*
 * Welds first and compacts second, because the points merged away by the weld are unused only
 * afterwards.
 */
#include "geometry/mesh/MergeCoincidentPoints.h"
#include "geometry/core/Tolerances.h"
#include "geometry/mesh/Trirep.h"

void MergeCoincidentPoints(CTrirep& mesh)
{
    mesh.WeldVertices(tol::kCoarse);
    mesh.CompactPoints();
}

void MergeCoincidentPoints(CTrirep& mesh, PointKeyList& keys)
{
    mesh.WeldVertices(tol::kCoarse, keys);
    mesh.CompactPoints();
}
