#pragma once
// A straight segment from a start to an end point: the straight pieces of groove and product
// contours, of composite curves, drawings and imported lines. Parameter 0 is the start, 1 the
// end; values outside extrapolate along the line. Read as the graph of y over x, an edge
// contributes its signed area and volume of revolution to a contour.

#include "geometry/core/Geo.h"

class CEdge : public CGeo {
    DECLARE_SERIAL(CEdge)
public:
    // (0, 0, 0) to (1, 0, 0).
    CEdge() = default;
    CEdge(const CVertex& start, const CVertex& end) : m_start(start), m_end(end) {}
    // The common tangent from the first circle to the second (centre and signed radius read
    // through the interface), continuing each in its own sense: with two counter-clockwise
    // circles both lie on its left; radii of opposite signs give the inner tangent.
    CEdge(const CGeo& firstCircle, const CGeo& secondCircle);

    bool IsEdge() const override { return true; }
    std::int32_t GetType() const override { return GEO_EDGE; }
    void Transform(const CMatrix& m) override;
    std::int32_t GetStartId() const override { return m_startId; }
    std::int32_t GetEndId() const override { return m_endId; }
    void SetStartId(std::int32_t id) override { m_startId = id; }
    void SetEndId(std::int32_t id) override { m_endId = id; }
    // Swaps the points; the ids stay where they are.
    void Reverse() override;
    double GetArea(double x0, double x1) const override;
    double GetTotalArea() const override;
    double GetVolume(double x0, double x1) const override;
    double GetTotalVolume() const override;
    // All tangents are end - start, not normalized.
    CVektor GetStartTangent() const override { return m_end - m_start; }
    CVektor GetEndTangent() const override { return m_end - m_start; }
    CVertex GetStartPoint() const override { return m_start; }
    CVertex GetEndPoint() const override { return m_end; }
    CVertex GetCenter() const override;
    CVertex GetPoint(double t) const override;
    CVektor GetTangent(double) const override { return m_end - m_start; }
    void SetStartPoint(const CVertex& p) override { m_start = p; }
    void SetEndPoint(const CVertex& p) override { m_end = p; }
    void SetStartParameter(double t) override;
    void SetEndParameter(double t) override;
    SBox3D GetBoundingBox() const override { return SBox3D::FromTwoPoints(m_start, m_end); }
    // One polyline: start point, end point.
    void GenWireframe() override;
    bool IsHitBySegment(const CGeo& segment) const override;
    // Unclamped; 0 for an edge of zero length.
    double GetParameter(const CVertex& p) const override;
    double GetLength() const override;
    double GetMinY() const override;
    double GetMaxY() const override;
    double GetMaxDistanceToLine(const SLine& line) const override;
    // Distance from the unbounded line through the edge.
    double GetDistance(const CVertex& p) const override;
    double IntersectPlane(const CPlane& plane) const override;
    double IntersectRay(const SLine& ray) const override;
    double GetDeviation(const CGeo& other) const override;
    // n + 1 points: n = max(minSegments, 1), raised to floor(length / maxLength) + 1 when
    // 0 < maxLength < 1000 (at most kMaxPolylineSegments).
    std::unique_ptr<CVertexArray> GetPolyline(std::int32_t minSegments, double tolerance,
                                              double maxLength) const override;
    // Both: a new one-line CCseg from start to end with the edge's colour (CsegConstructionConversions.cpp).
    std::unique_ptr<CGeo> ToBezier(double tolerance) const override;
    std::unique_ptr<CGeo> ToCseg() const override;
    // A new straight CCnurb of order 2 from start to end (CnurbConversions.cpp).
    std::unique_ptr<CGeo> ToNurbs() const override;

private:
    std::int32_t m_startId = -1;
    std::int32_t m_endId = -1;
    CVertex m_start;
    CVertex m_end{1.0, 0.0, 0.0};
};

// The deviation measure shared by edges and arcs: how much two chords disagree in direction,
// (1 - cos) in the x-y plane times the weight; directions without x-y length count as
// perpendicular.
double DirectionDeviation(const CVektor& a, const CVektor& b, double weight);
// Length in the x-y plane.
double LengthXY(const CVektor& v);
