#pragma once
// A tabulated curve y(x): points with ascending x, searched by bisection and
// interpolated linearly. The mass distribution keeps its curves in it.

#include "geometry/core/Box.h"
#include "geometry/core/Point2D.h"
#include "platform/RuntimeClass.h"

#include <cstdint>
#include <vector>

class CVertexArray;

class CPoint2DArray : public CObject {
    DECLARE_SERIAL(CPoint2DArray)

public:
    CPoint2DArray() = default;
    explicit CPoint2DArray(std::vector<CPoint2D> points) : m_points(std::move(points)) {}
    // x and y of every point; z is dropped.
    explicit CPoint2DArray(const CVertexArray& points);
    CPoint2DArray(const CPoint2DArray& other) : CObject(other), m_points(other.m_points) {}
    CPoint2DArray& operator=(const CPoint2DArray& other)
    {
        m_points = other.m_points;
        return *this;
    }

    std::vector<CPoint2D>& Points() { return m_points; }
    const std::vector<CPoint2D>& Points() const { return m_points; }
    std::int64_t GetSize() const { return static_cast<std::int64_t>(m_points.size()); }

    // Stored form: int32 count, int32 marker 1, count x 16 bytes raw.
    void Serialize(CArchive& ar) override;

    // i with x[i] <= x < x[i + 1]; -1 at or beyond the end values, for a NaN x and for an
    // empty table.
    int FindInterval(double x) const;
    // (x, y(x)); beyond the ends the curve continues horizontally; y = 0 without points. At a
    // vertical step (points with equal x) the value is the one right of the step, that of the
    // last point at that x, in keeping with the half-open intervals of FindInterval.
    CPoint2D Interpolate(double x) const;
    // Inserts the interpolated point at an x strictly inside the table (never a NaN).
    void InsertInterpolated(double x);
    // The crossing of the curve with the horizontal line through q nearest to q.x;
    // (0, q.y) when q lies outside the table's box or there is no crossing.
    CPoint2D NearestCrossingAtY(const CPoint2D& q) const;
    SBox3D GetBoundingBox() const;
    // The point of the polyline through the points (in their order) nearest to q; the first
    // such point when several are equally near. q itself for an empty table.
    CPoint2D ClosestPoint(const CPoint2D& q) const;
    // Takes the y values as areas: merges nearly level and nearly straight runs of the
    // equivalent radius, then turns the radii back into areas.
    void SimplifyAreaCurve();

private:
    std::vector<CPoint2D> m_points;
};
