#pragma once
// Interim stand-ins for the mesh topology and refinement operations that the trimming uses
// (neighbour pairs, incidence rows, point insertion into a triangle or an edge, iso-edge
// flags, point freedom), until the topology layer provides them.

#include "geometry/mesh/Trirep.h"

#include <utility>
#include <vector>

namespace interim {

// Pairs (a, b), b >= a, of every triangle a and each neighbour b, in triangle and slot order.
std::vector<std::pair<std::int32_t, std::int32_t>> CollectNeighbourPairs(std::span<const CTripel> tris);

// Rows of sorted column lists: the edge table (parameter point -> adjacent parameter points)
// and the parameter-point-triangle table (parameter point -> triangles).
class CRows {
public:
    int GetRow(std::int32_t row, std::vector<std::int32_t>& out) const;
    std::vector<std::vector<std::int32_t>> rows;
};
CRows BuildEdgeTable(std::span<const CTripel> tris);
CRows BuildParamPointTriangleTable(std::span<const CTripel> tris);

void InsertPointInTriangle(CTrirep& mesh, std::int32_t t, std::int32_t p);
int InsertPointOnEdge(CTrirep& mesh, std::int32_t t, int k, std::int32_t p);
void MarkIsoEdges(CTrirep& mesh);
int CalcPointFreedom(std::span<CTripel> tris);

} // namespace interim
