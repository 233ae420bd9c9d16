#pragma once
// The circular arc (or full circle) of groove and product contours, composite curves,
// drawings and imported circles. It lies in a plane parallel to x-y; the sign of the radius is
// its sense (positive = counter-clockwise seen from +z). It runs from its start point in its
// sense to its end point; start and end at the same place make a full circle. Parameter 0 is
// the start, 1 the end, by angle.
//
// Constructors from geometric conditions (tangents, fillets, given radii) put the start on the
// first object and the end on the second; they are defined in ArcConstructions.cpp. When the
// conditions cannot be met they give an invalid arc (IsValid) rather than failing.
//
// Where CCircle lives (in geometry/curves/):
//   Circle.cpp:                      points, tangents, angles, areas, volumes, intersections, trimming
//   ArcConstructions.cpp:            constructors from geometric conditions, fillets
//   CsegConstructionConversions.cpp: Bezier form
//   CnurbConversions.cpp:            NURBS form
//   CurveWireframes.cpp:             wireframe

#include "geometry/core/Geo.h"
#include "geometry/core/Line.h"

class CCircle : public CGeo {
    DECLARE_SERIAL(CCircle)
public:
    // Centre, start and end at the origin, radius 0 (invalid); both ids -1 as in every constructor.
    CCircle() = default;
    // Full circle (SetFullCircle).
    CCircle(const CVertex& centre, double radius);
    // Ends at the angles a0 and a1 (radians, from +x), cosines and sines below tol::kRoundOff snapped to 0.
    CCircle(const CVertex& centre, double radius, double startAngle, double endAngle);
    // The four values as given, then SnapPoints.
    CCircle(const CVertex& centre, const CVertex& start, const CVertex& end, double radius);
    // Same centre as k, this radius, ends on the rays from the centre through k's ends.
    CCircle(const CCircle& k, double radius);
    CCircle(const CCircle&) = default;
    CCircle& operator=(const CCircle&) = default;

    // --- conditions (first object at the start, second at the end) ---
    // Full circle through three points, sense from their order.
    CCircle(const CVertex& p1, const CVertex& p2, const CVertex& p3);
    // From s leaving along t, through e.
    CCircle(const CVertex& s, const CVektor& t, const CVertex& e);
    // From s to e, arriving along t.
    CCircle(const CVertex& s, const CVertex& e, const CVektor& t);
    // From s leaving along t, ending tangent to the line.
    CCircle(const CVertex& s, const CVektor& t, const SLine& line);
    // Starting tangent to the line, arriving at e along t.
    CCircle(const SLine& line, const CVertex& e, const CVektor& t);
    // From s leaving along t, ending on k and continuing in k's sense.
    CCircle(const CVertex& s, const CVektor& t, const CCircle& k);
    // Starting on k in k's sense, arriving at e along t.
    CCircle(const CCircle& k, const CVertex& e, const CVektor& t);
    // The forms above by the kind of g (a vertex counts as its point, an edge as its line);
    // any other geometry gives the default arc.
    CCircle(const CVertex& s, const CVektor& t, const CGeo& g);
    CCircle(const CGeo& g, const CVertex& e, const CVektor& t);

    // Radius r (sign = sense), from the first object to the second.
    CCircle(const CVertex& s, const CVertex& e, double r);
    CCircle(const CVertex& s, const SLine& line, double r);
    CCircle(const CVertex& s, const CCircle& k, double r);
    CCircle(const SLine& line, const CVertex& e, double r);
    CCircle(const SLine& l1, const SLine& l2, double r);
    CCircle(const SLine& line, const CCircle& k, double r);
    CCircle(const CCircle& k, const CVertex& e, double r);
    CCircle(const CCircle& k, const SLine& line, double r);
    CCircle(const CCircle& k1, const CCircle& k2, double r);
    // Dispatching on the second object g.
    CCircle(const CVertex& s, const CGeo& g, double r);
    CCircle(const SLine& line, const CGeo& g, double r);
    CCircle(const CCircle& k, const CGeo& g, double r);
    // Dispatching on the first object a (a vertex, an edge or a circle), then on b.
    CCircle(const CGeo& a, const CGeo& b, double r);
    // The radius-from-line form with the edge's line, and the line-to-line fillet of two edges.
    static CCircle RadiusFromEdge(const CGeo& edge, const CGeo& g, double r);
    static CCircle FilletEdgeToEdge(const CGeo& a, const CGeo& b, double r);

    // --- the geometry interface ---
    // |radius| >= tol::kConfusion, both ends within 0.001 of the circle, length >= tol::kConfusion.
    bool IsValid() const override;
    bool IsCircle() const override { return true; }
    std::int32_t GetType() const override { return GEO_CIRCLE; }
    // Centre and ends move to z = 0; a mirroring transform turns the sense.
    void Transform(const CMatrix& m) override;
    std::int32_t GetStartId() const override { return m_startId; }
    std::int32_t GetEndId() const override { return m_endId; }
    void SetStartId(std::int32_t id) override { m_startId = id; }
    void SetEndId(std::int32_t id) override { m_endId = id; }
    // Swaps the ends and the sense; the ids stay.
    void Reverse() override;
    // The arc read as y over x on the half of the circle its sense gives (the lower half when
    // counter-clockwise); an arc running towards smaller x has total area and volume 0.
    double GetArea(double x0, double x1) const override;
    double GetTotalArea() const override;
    double GetVolume(double x0, double x1) const override;
    double GetTotalVolume() const override;
    CVektor GetStartTangent() const override;
    CVektor GetEndTangent() const override;
    CVertex GetStartPoint() const override { return m_start; }
    CVertex GetEndPoint() const override { return m_end; }
    CVertex GetCenter() const override { return m_centre; }
    CVertex GetPoint(double t) const override;
    // Not normalized: its length is |radius|.
    CVektor GetTangent(double t) const override;
    // Projected radially onto the circle.
    void SetStartPoint(const CVertex& p) override;
    void SetEndPoint(const CVertex& p) override;
    void SetStartParameter(double t) override;
    void SetEndParameter(double t) override;
    void TrimStart(const CVertex& p) override;
    void TrimEnd(const CVertex& p) override;
    SBox3D GetBoundingBox() const override;
    // GetPolyline(-1, 0.01, 1000); none when that gives nothing.
    void GenWireframe() override;
    // Unclamped; extrapolates beyond the ends. A full circle gives values in [0.5, 1.5].
    double GetParameter(const CVertex& p) const override;
    double GetLength() const override;
    double GetRadius() const override { return m_radius; }
    double GetMinY() const override;
    double GetMaxY() const override;
    double GetMaxDistanceToLine(const SLine& line) const override;
    // |p - centre| - |radius|: negative inside.
    double GetDistance(const CVertex& p) const override;
    double IntersectPlane(const CPlane& plane) const override;
    double IntersectRay(const SLine& ray) const override;
    double GetDeviation(const CGeo& other) const override;
    // One segment per 3 degrees at least, and at least minSegments (at most
    // kMaxPolylineSegments).
    std::unique_ptr<CVertexArray> GetPolyline(std::int32_t minSegments, double tolerance,
                                              double maxLength) const override;
    // A new CCseg of 1 .. 4 cubic arcs (CsegConstructionConversions.cpp).
    std::unique_ptr<CGeo> ToCseg() const override;
    // A new exact rational arc (CnurbConversions.cpp). ToBezier stays null.
    std::unique_ptr<CGeo> ToNurbs() const override;

    // --- arc operations ---
    // Start = end = (centre.x + |radius|, centre.y, 0).
    void SetFullCircle();
    // The point at |radius| from the centre along the direction (the centre for a zero direction).
    void SetStartFromDirection(const CVektor& direction);
    void SetEndFromDirection(const CVektor& direction);
    // Angles of the ends in [0, 2 pi), measured in x-y from +x.
    double GetStartAngle() const;
    double GetEndAngle() const;
    // Signed sweep: +-2 pi for a full circle.
    double GetSweepAngle() const;
    // Ends within tol::kConfusion of the centre's x or y, and an end within it of the start's x or y,
    // snap onto them.
    void SnapPoints();
    bool IsFullCircle() const { return m_start == m_end; }

    // Primitives of the area and volume integrals, x clamped to the circle's x range.
    double AreaPrimitive(double x) const;
    double VolumePrimitive(double x) const;

private:
    friend struct ArcBuilder;

    // The parameter with the points of a full circle taken over [0, 1] like GetPoint does.
    double ParameterOnArc(const CVertex& p) const;
    bool LiesStrictlyInside(const CVertex& p) const;

    std::int32_t m_startId = -1;
    std::int32_t m_endId = -1;
    CVertex m_centre;
    CVertex m_start;
    CVertex m_end;
    double m_radius = 0.0;
};
