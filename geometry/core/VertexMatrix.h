#pragma once
// Rows of points: the contours of a region (outer contour in row 0, then its holes), the
// polylines of a section, a point grid read row by row, curves in the parameter plane of a
// surface. Each row owns its points; copies are deep.
//
// Stored form (framework archive, class "CVertexMatrix", schema 0, versionable, no version
// test): the row count in the framework's count encoding, then every row as a framework
// object of class "CVertexArray" (schema 0) with the data of CVertexArray::Serialize.
// Loading checks the count against the bytes left before it reserves anything, and takes
// each row as an object of its own: a row that is null, of another class or a reference to
// an object read before is refused with a CArchiveException, and so is any later reference
// to a row, since the object the archive delivered is gone once its points are taken over.

#include "geometry/core/Box.h"
#include "geometry/core/Vertex.h"
#include "geometry/core/VertexArray.h"
#include "platform/RuntimeClass.h"

#include <cstdint>
#include <vector>

class CVertexMatrix : public CObject {
    DECLARE_SERIAL(CVertexMatrix)

public:
    CVertexMatrix() = default;
    explicit CVertexMatrix(std::vector<CVertexArray> rows) : m_rows(std::move(rows)) {}
    CVertexMatrix(const CVertexMatrix& other) : CObject(other), m_rows(other.m_rows) {}
    CVertexMatrix& operator=(const CVertexMatrix& other)
    {
        m_rows = other.m_rows;
        return *this;
    }
    CVertexMatrix(CVertexMatrix&& other) noexcept : m_rows(std::move(other.m_rows)) {}
    CVertexMatrix& operator=(CVertexMatrix&& other) noexcept
    {
        m_rows = std::move(other.m_rows);
        return *this;
    }

    std::vector<CVertexArray>& Rows() { return m_rows; }
    const std::vector<CVertexArray>& Rows() const { return m_rows; }

    void Serialize(CArchive& ar) override;

    // All points of all rows; no rows give the empty box.
    SBox3D GetBoundingBox() const;
    // Every point p becomes centre + (f.x (p.x - centre.x), f.y (p.y - centre.y), f.z (...)).
    void ScaleAbout(const CVertex& factors, const CVertex& centre);
    // Every point p becomes (p[a], p[b], 0) with the coordinates that the axis codes select
    // (1 and 4 x, 2 and 5 y, 3 and 6 z); another code gives 0 in its place. Brings a section
    // into the plane of two chosen axes.
    void SelectAxes(int a, int b);
    // Joins the two rows with the nearest ends (the first pair on ties) as long as those
    // ends lie within tol of each other; the joined row takes the place of the first of
    // the two. Every row needs a point (CInvalidArgException otherwise).
    void JoinNearestRows(double tol);
    // The inside intervals of the region on the scan line where the coordinate of the axis
    // code equals value, as ascending pairs of the other coordinate: the outer contour's
    // intervals minus those of the holes. Returns the number of values written to out;
    // a matrix without rows raises std::out_of_range.
    int GetScanIntervals(int code, double value, std::vector<double>& out) const;

private:
    std::vector<CVertexArray> m_rows;
};
