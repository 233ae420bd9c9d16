#pragma once
// The working curve of the system: a chain of Bezier segments, each of its own degree (at most
// 15), joined end to end. Cross-sections, template contours and the mass-distribution spine are
// CCseg objects, stored in project files.
//
// Invariants kept by every constructor and operation: the degree list has one entry per
// segment; points = sum of the degrees + 1; segment i uses the control points from
// start[i] to start[i] + degree_i, and its last point is the first of segment i + 1; the knot
// vector has order 0 and segments + 1 breakpoints (uniform: 0, 1, ..., n, stored without
// values). Segment i at t is the Bernstein polynomial in u = (t - k_i) / (k_(i+1) - k_i);
// parameters outside the range evaluate the first or last segment beyond its end.
//
// Stored form (class schema 1, versionable): the segment record of SegmentSpline.h, the spline
// part then one unsigned byte per segment, its degree. Loading refuses degrees above 15, a point
// count other than the degree sum + 1 (a curve without segments loads empty) and a knot vector
// of another order than 0 or whose span count differs from the segment count, with the
// archive's exception.
//
// Where CCseg lives (in geometry/curves/):
//   Cseg.cpp:                        evaluation, derivatives, area, box
//   SegmentSpline.cpp:               degree list, segment table, stored form (shared with CCpoly)
//   CsegConstruction.cpp:            constructors from points, joins, transitions, blends
//   CsegConstructionArcs.cpp:        constructors from circles, arcs, conics, rounded polylines
//   CsegConstructionConversions.cpp: the constructor from CCpoly
//   CsegOperations.cpp:              transforms, reversal, parts, knots, degree elevation
//   CsegOperationsCleanUp.cpp:       CleanUp
//   CsegOperationsEditing.cpp:       connecting, closing, arcs in ranges, rounded corners, mirroring
//   CnurbConversions.cpp:            NURBS form
//   CsegFitting.cpp:                 fitted circle, tangent at a knot

#include "geometry/curves/SegmentSpline.h"

#include <cstdint>
#include <memory>
#include <vector>

class CCircle;
class CConic;
class CCpoly;
class CPlane;
class CVertexArray;

class CCseg : public TSegmentSpline<ESegmentJoints::Shared> {
    DECLARE_SERIAL(CCseg)
public:
    // --- creation and copies ---
    // No segments, no points, an empty degree list.
    CCseg();
    // The spline part and the degree list; segment table rebuilt.
    CCseg(const CCseg& other);
    CCseg& operator=(const CCseg& other);
    ~CCseg() override;

    // --- constructors (CsegConstruction*.cpp) ---
    // One line from p0 to p1, uniform knots.
    CCseg(const CVertex& p0, const CVertex& p1);
    // One segment of degree d from the first d + 1 points of the grid's first row.
    CCseg(const CPointGrid& grid, int degree);
    // c segments of degree d from the first c d + 1 points of the grid's first row, uniform
    // knots. Fewer points raise CRefusedGeometry.
    CCseg(const CPointGrid& grid, int count, int degree);
    // As above with the given knots (uniform when the vector holds no values).
    CCseg(const CPointGrid& grid, int count, int degree, const CKnotenvektor& knots);
    // One segment per degree entry, from the first degree sum + 1 points, uniform knots.
    CCseg(const CVertexArray& points, const COrder& order);
    // As above with the given knots; with too few points the curve keeps no control points,
    // knots or segment table (and is not valid).
    CCseg(const CVertexArray& points, const COrder& order, const CKnotenvektor& knots);
    // The circle in 1 .. 4 cubic pieces, parameter = angle travelled (0 .. |sweep|).
    explicit CCseg(const CCircle& circle);
    // The arc about centre from angle a0 to a1 (radians) in cubic pieces of at most 90
    // degrees, handles 4/3 r tan(phi / 4); knots lo .. hi, reversed when a0 > a1.
    CCseg(const CVertex& centre, double a0, double a1, double radius);
    // The conic over its parameters 0 .. pi/2, refined to 0.001 in at most 12 cubics.
    explicit CCseg(const CConic& conic);
    // The polynomial curve's segments in Bezier form (joints shared), its degrees, knots and
    // colour; empty for a curve without segments.
    explicit CCseg(const CCpoly& poly);
    // The point joined in front of the curve by a line (a copy when within tol::kConfusion of its start).
    CCseg(const CVertex& point, const CCseg& curve);
    // The curve followed by a line to the point (a copy when within tol::kConfusion of its end).
    CCseg(const CCseg& curve, const CVertex& point);
    // first then second, bridged by a line covering one knot unit when the ends are tol::kConfusion
    // apart or more; a copy of the other when one is null.
    CCseg(const CCseg* first, const CCseg* second);
    // Transition: the nearest ends joined (ties keep g1 first and g2's direction). Types
    // 0/1/2: shared point g1's end / g2's start / their midpoint when nearer than tolerance,
    // else a bridging line; type 3: blend with radius = tolerance; type 4: blend with radius 0.
    CCseg(const CCseg* g1, const CCseg* g2, int type, double tolerance);
    // Blend: the end of c1 joined to the start of c2 by a cubic fillet of radius r tangent to
    // both (at most 50 iterations); uniform knots.
    CCseg(const CCseg& c1, const CCseg& c2, double radius);
    // A polyline (the grid's first row) with the corner radii indexed like its points: lines
    // and cubic arcs, uniform knots.
    CCseg(const CPointGrid& polyline, const std::vector<double>& radii);

    // The cubic handles of the segment starting at index i of the grid for the end tangents
    // t0 and t3: chord thirds, then (angle > 0.001) handle length settled to 4/3 tan(phi/4)/phi
    // times the segment length (at most 10 rounds). The end points stay.
    static void SetArcSegment(CPointGrid& grid, const CVektor& t0, const CVektor& t3, std::uint32_t i);

    // --- the geometry interface ---
    bool IsCseg() const override { return true; }
    std::int32_t GetType() const override { return GEO_CSEG; }
    // 8 (any spline) and 9.
    bool IsType(std::int32_t type) const override;
    // Drops the wireframe, maps every control point; knots unchanged.
    void Transform(const CMatrix& m) override;
    // Degree list, control points and knots reversed; the range stays.
    void Reverse() override;
    // Integral of y dx from parameter a to parameter b (exact polynomial expansion).
    double GetArea(double a, double b) const override;
    // Integral of y dx over the whole curve (closed forms for degrees 1 and 3).
    double GetTotalArea() const override;
    CVertex GetPoint(double t) const override;
    // First derivative; zero for a segment of degree 0.
    CVektor GetTangent(double t) const override;
    // Replace the first / last control point only.
    void SetStartPoint(const CVertex& p) override;
    void SetEndPoint(const CVertex& p) override;
    // The box of the control points, which encloses the curve. (A wireframe's box takes its
    // place once curves carry wireframes.)
    SBox3D GetBoundingBox() const override;
    // Lowers degrees the shape does not need (tol::kDegreeTerm chord^2) and merges lines meeting below
    // 0.01 degree.
    void CleanUp() override;
    // A new copy.
    std::unique_ptr<CGeo> ToBezier(double tolerance) const override;
    // A new copy.
    std::unique_ptr<CGeo> ToCseg() const override;
    // A new CCnurb of the largest segment degree, knots reduced where the shape allows
    // (CnurbConversions.cpp).
    std::unique_ptr<CGeo> ToNurbs() const override;

    // --- the spline operations ---
    CVektor GetSecondDeriv(double t) const override;
    // Segment index clamped (negative counts as 0).
    void GetDerivsInSegment(double t, int segment, CVektor out[2]) const override;
    void GetDerivs(double t, CVektor out[2]) const override;
    // Largest curvature at the span midpoints of the segments of degree > 1; 0 without.
    double GetMaxCurvature() const override;
    // Trims to [a, b] keeping the parameter values; nothing for a >= b or the whole range.
    void GetPart(double a, double b) override;
    // Knots become the cumulative segment lengths over 0 .. 1; nothing at zero length.
    void ParametrizeByLength() override;
    // Splits the segment holding t at t (multiplicity ignored); nothing at or outside the ends
    // or at an existing knot (tol::kKnot).
    void InsertKnot(double t, int multiplicity) override;
    void DumpPoints() const override {}

    // --- Bezier operations ---
    // First derivative at t; at a knot taken from the segment on the side of the reference
    // segment r (r below the knot's segment: incoming, else outgoing).
    CVektor GetTangentFromSide(double t, int r) const;
    // The first derivative at t. At a knot (within tol::kParamConfusion relative to its
    // magnitude) it is taken from the span before the knot when r is lower than the span that
    // starts there, else from the span after it. False (out untouched) for a curve without
    // segments.
    bool GetTangentAtKnot(CVektor& out, double t, int r) const;
    // The circle that fits the curve at t (its curvature circle in x-y): the signed radius is
    // positive where the curve turns counter-clockwise (the arc's sense, see CCircle), the
    // centre lies on the side the curve turns to. Where the curve is straight (curvature below
    // tol::kConfusion) or has no segments the radius is +-kStraightRadius and the result false.
    bool ToCircle(CCircle& out, double t) const;
    // The radius a straight piece fits with: far past any drawing's "is this an arc" limit.
    static constexpr double kStraightRadius = 1e6;
    // Raises segment i to the target degree (nothing for a bad index, a lower target or one above 15).
    void ElevateSegmentDegree(int i, int target);
    // Appends other (nothing when null): joined below tol::kConfusion, else bridged by a line.
    void ConnectTo(const CCseg* other);
    // Appends a line from the end back to the start unless they are nearer than tolerance.
    void CloseGap(double tolerance);
    // One cubic arc in place of the curve between a and b; nothing for a >= b.
    void ReplaceRangeByArc(double a, double b);
    // Rounds the curve at a with radius r: 1 rounded or nothing to do, 0 no convergence (60
    // iterations) and the curve unchanged.
    int RoundCorner(double a, double radius);
    // This curve joined with its mirror image at the plane (transition type 0, tol::kConfusion); name,
    // colour and attachments other than the wireframe stay.
    void JoinWithTransformedCopy(const CPlane& plane);

protected:
    // The inner step points with the segments walked forward instead of searched.
    void GetStepPoints(int span, double a, double e, int k, CVertex* out) const override;

private:
    // The point at t with the polynomial of segment i (a valid index; segments present).
    CVertex PointInSegment(double t, int i) const;
    // Local parameter u of t in segment i (extrapolating outside it) and 1 / span width for
    // the chain rule (1 for uniform knots and for an empty span); returns i.
    int Locate(double t, int i, double& u, double& inv) const;
    // Segments and a segment table that fits them: evaluation has something to evaluate.
    bool HasSegments() const;
    // Index of segment i's first control point (the segment table must be built).
    std::uint32_t SegmentStart(int i) const { return m_segmentStarts[static_cast<std::size_t>(i)]; }
    // The segment of t, clamped to 0 .. n - 1, and its local parameter.
    int SegmentOf(double t, double& u) const;
    // Segments i .. j - 1 become one cubic with the inner points h1, h2 (CsegOperations*.cpp).
    void ReplaceSpansByCubic(int i, int j, const CVertex& h1, const CVertex& h2);
    // Takes over other's segments, degrees, points and knots; name, colour and ids stay.
    void TakeCurveData(CCseg& other);
};

// The legacy per-segment point record of old project files. Only loading exists: a segment
// count, one signed byte of point count per segment, then the points (3 doubles each). The
// content is read so that the archive stays in step and is then discarded; negative counts
// and point data beyond the bytes left end in the archive's exception.
class CCseg1 : public CObject {
    DECLARE_SERIAL(CCseg1)
public:
    CCseg1() = default;
    void Serialize(CArchive& ar) override;

    std::int32_t GetSegmentCount() const { return m_segments; }
    std::int32_t GetPointCount() const { return m_points; }

private:
    std::int32_t m_segments = 0;
    std::int32_t m_points = 0;
};
