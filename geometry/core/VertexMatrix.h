#pragma once
// Rows of points: the contours of a region (outer contour first, then its holes), the
// polylines of a section, curves in the parameter plane of a surface. Each row owns its
// points. For now only the rows themselves: the stored form and the row operations come
// with their first users.

#include "geometry/core/VertexArray.h"

#include <vector>

class CVertexMatrix {
public:
    std::vector<CVertexArray>& Rows() { return m_rows; }
    const std::vector<CVertexArray>& Rows() const { return m_rows; }

private:
    std::vector<CVertexArray> m_rows;
};
