#pragma once
// Incidence tables of a triangle list, built in linear time by counting: for each point the
// positions of the triangles that use it (ascending, each once), and for each parameter point
// its adjacent points along triangle edges (ascending, each once). Compressed rows: one offset
// per point and one flat array, so a table of a few million triangles costs two allocations.

#include "geometry/mesh/Tripel.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class CTrirep;

// The compressed rows both tables are stored in; each row ascending, each cell once.
class CCompressedRows {
public:
    // The cells of row p; empty outside the table.
    std::span<const std::int32_t> Row(std::int32_t p) const
    {
        if (p < 0 || std::size_t(p) + 1 >= m_start.size())
            return {};
        return {m_cells.data() + m_start[std::size_t(p)], m_start[std::size_t(p) + 1] - m_start[std::size_t(p)]};
    }
    // Whether cell (p, c) is set.
    bool Has(std::int32_t p, std::int32_t c) const;
    std::int32_t Rows() const { return m_start.empty() ? 0 : std::int32_t(m_start.size() - 1); }
    void Clear();

protected:
    std::vector<std::size_t> m_start;
    std::vector<std::int32_t> m_cells;
};

// Row p: the triangles of point p in ascending position.
class CPointTriangleTable : public CCompressedRows {
public:
    enum class ECorners { Point, Param };

    CPointTriangleTable() = default;
    CPointTriangleTable(std::span<const CTripel> triangles, ECorners corners) { Build(triangles, corners); }

    // Rows 0 .. largest corner; corners below 0 are not entered.
    void Build(std::span<const CTripel> triangles, ECorners corners);
};

// Adjacency of the parameter points: cells (a, b) and (b, a) for every edge a-b.
class CPointAdjacency : public CCompressedRows {
public:
    CPointAdjacency() = default;
    explicit CPointAdjacency(std::span<const CTripel> triangles) { Build(triangles); }

    // Every border edge (neighbour -1) and every other edge once, from the triangle in which
    // its end corner index is below its start corner index.
    void Build(std::span<const CTripel> triangles);
};

CPointTriangleTable BuildPointTriangleTable(std::span<const CTripel> triangles);
CPointTriangleTable BuildParamPointTriangleTable(std::span<const CTripel> triangles);
CPointAdjacency BuildEdgeTable(std::span<const CTripel> triangles);
