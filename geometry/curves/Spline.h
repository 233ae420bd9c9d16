#pragma once
// The common base of the piecewise parametric curves (Bezier segments, power-basis segments,
// NURBS): segment and point counts, the knot vector, one row of control points, the table of
// segment starts and a name. The subclasses fill in the virtual spline operations; the
// curve algorithms here (sampling, length, projection, curvature, plane crossing) work for
// all of them through those operations.
//
// Stored form of the spline part (little-endian, framework archive), written by every
// subclass before its own part:
//   int32 segments, int32 points, double t_0, double t_n, int16 closed (0/1),
//   int32 colour (the first colour word), string name (framework form), knot vector,
//   points x (double x, y, z).
// t_0, t_n and closed are written for older readers and ignored on loading: the range comes
// from the knot vector, closure from the end points. The segment-start table is never stored;
// each subclass rebuilds it after its own part. Loading checks the counts against the data
// left and the knot vector (see Serialize) and ends in the archive's exception otherwise.
//
// Where CSpline lives (in geometry/curves/):
//   Spline.cpp:                  copies, stored form, the curve algorithms, the bare-class operations
//   SplineApproximateByArcs.cpp: approximation by arcs and lines
//   SplineTrim.cpp:              trimming between two points
//   CsegOperationsEditing.cpp:   the parameter at a chord distance
//   CurveWireframes.cpp:         wireframe

#include "geometry/core/Geo.h"
#include "geometry/core/Grid2D.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Knotenvektor.h"

#include <cstdint>
#include <memory>
#include <vector>

class CComposite;
class CPlane;

// The highest degree of a Bezier or power-basis curve segment: fixed local arrays of the curve
// code are sized by it, so no loop over a segment allocates.
inline constexpr int kMaxCurveDegree = 15;

// The degree list of the Bezier and power-basis curves: one degree (0 .. 15) per segment.
// A plain framework object that is never stored by itself: its owner writes its bytes.
class COrder : public CObject {
public:
    static constexpr int kMaxDegree = kMaxCurveDegree;

    COrder() = default;
    explicit COrder(std::vector<std::uint8_t> degrees) : m_degrees(std::move(degrees)) {}
    COrder(const COrder&) = default;
    COrder& operator=(const COrder&) = default;
    COrder(COrder&&) noexcept = default;
    COrder& operator=(COrder&&) noexcept = default;

    int GetSize() const { return static_cast<int>(m_degrees.size()); }
    bool IsEmpty() const { return m_degrees.empty(); }
    // Not range-checked (hot paths); the owner keeps its indices valid.
    int operator[](int i) const { return m_degrees[static_cast<std::size_t>(i)]; }
    std::uint8_t* GetData() { return m_degrees.data(); }
    const std::uint8_t* GetData() const { return m_degrees.data(); }
    std::vector<std::uint8_t>& Degrees() { return m_degrees; }
    const std::vector<std::uint8_t>& Degrees() const { return m_degrees; }

    // Sum of all degrees; for a Bezier curve that is points - 1.
    int GetDegreeSum() const;
    // The largest degree; 0 for an empty list.
    int GetMaxDegree() const;

private:
    std::vector<std::uint8_t> m_degrees;
};

class CSpline : public CGeo {
    DECLARE_SERIAL(CSpline)
public:
    // The most segments a valid curve (and a loaded one) has.
    static constexpr std::int32_t kMaxSegments = 32768;
    // A control point coordinate must lie strictly inside +-this to be valid. Loading holds
    // every stored coordinate, power coefficient and knot to it (NaN and infinity refused).
    static constexpr double kMaxCoordinate = 1e20;

    // Empty control grid, uniform empty order-0 knots, no segment starts, name "Spline".
    CSpline();
    // Copies the geometry part, counts, knots, control points and name; the segment starts are
    // left empty for the subclass to rebuild.
    CSpline(const CSpline& other);
    // As the copy, and drops this object's wireframe (the geometry changes).
    CSpline& operator=(const CSpline& other);
    ~CSpline() override;

    void Serialize(CArchive& ar) override;

    // --- the geometry interface, for the whole family ---
    // 1 <= segments <= 32768 (an explicit knot vector has that many spans); the segment table
    // matches the degrees (Bezier curves); points match the grid with every coordinate inside
    // +-1e20; t_0 < t_n.
    bool IsValid() const override;
    bool IsSpline() const override { return true; }
    // Start and end point nearer than tol.
    bool IsClosed(double tolerance) const override;
    CVertex GetStartPoint() const override;
    CVertex GetEndPoint() const override;
    // The bare class: origin and zero vector; every subclass replaces both.
    CVertex GetPoint(double t) const override;
    CVektor GetTangent(double t) const override;
    void SetName(const CString& name) override { m_name = name; }
    CString GetName() const override { return m_name; }
    // The parameter of the nearest curve point: the span midpoint nearest to p, refined by
    // GetParamNear, snapped to a span knot within tol::kKnot (relative) and clamped to [t_0, t_n].
    double GetParameter(const CVertex& p) const override;
    // Sum of GetSegmentLength.
    double GetLength() const override;
    // P(t_0), then per non-empty span k - 1 inner points at equal parameter steps and its end.
    // minSegments selects the mode: -1: tolerance = 0.001 x the largest edge of the bounding
    // box, at least 1 and at most 30 intervals per span; n >= 1: at least n, at most 30;
    // 0: at least 1, at most 30; n <= -2: at least 1 and no cap (dense sampling). k is the
    // largest of the curvature count for the tolerance, the minimum (limited by the chord
    // count for straight spans) and the chord count for maxLength when maxLength < 999.
    std::unique_ptr<CVertexArray> GetPolyline(std::int32_t minSegments, double tolerance,
                                              double maxLength) const override;
    // One row: GetPolyline's result.
    std::unique_ptr<CVertexMatrix> GetPolylineGrid(std::int32_t minSegments, double tolerance,
                                                   double maxLength) const override;
    // GetPolyline(0, max(0.01, tol::kConfusion x the largest extent of the box), 1000), the box taken
    // after the old wireframe is gone; none when that gives nothing.
    void GenWireframe() override;

    // --- the spline operations (bare-class defaults: 0, the zero vector, nothing) ---
    virtual int GetSegmentDegree(int i) const;
    virtual int GetDegreeAt(double t) const;
    virtual int GetKnotCount() const;
    virtual int GetWeightColumns() const;
    virtual CVektor GetSecondDeriv(double t) const;
    // out[0] = first, out[1] = second derivative with the polynomial of that segment, even
    // when t lies outside it.
    virtual void GetDerivsInSegment(double t, int segment, CVektor out[2]) const;
    // The same in the segment of t.
    virtual void GetDerivs(double t, CVektor out[2]) const;
    virtual double GetMaxCurvature() const;
    // Trims to [a, b], keeping the parameter values.
    virtual void GetPart(double a, double b);
    virtual void ParametrizeByLength();
    virtual void InsertKnot(double t, int multiplicity);
    // The degree + 1 points of segment i from its start, as one row. i must be valid.
    virtual CPointGrid GetSegmentPoints(int i) const;
    virtual void SetSegmentPoints(int i, const CPointGrid& points);
    virtual void DumpPoints() const;
    // Rebuilds the segment-start table from the degrees (the bare class: nothing).
    virtual void CalcSegmentStarts();
    void ResetSegmentIndex() { CalcSegmentStarts(); }

    // --- curve algorithms through the operations above ---
    // The uniform knot vector of order (GetSegmentDegree(0) + 1 for NURBS, else 0) and
    // GetKnotCount knots.
    void ResetKnots();
    // Chord of a segment of degree < 2, else the polyline through CountByCurvature(0.01) + 1
    // equal parameter steps.
    double GetSegmentLength(int i) const;
    // ceil(|P(t1) - P(t0)| / len), at least 1.
    int CountByChord(double t0, double t1, double len) const;
    // Intervals for a chord height tol: L sqrt(kappa / (8 tol)) with the local speed, 1 .. 30;
    // 1 for tol <= 0, a straight span, a tiny interval or a vanishing speed.
    int CountByCurvature(double t0, double t1, double tol) const;
    // |d1 x d2| / |d1|^3; 0 for degree < 2 or |d1|^2 <= tol::kNoDirection.
    double GetCurvature(double t) const;
    // Newton iteration from t for the curve point nearest to p: at most 50 damped steps, each
    // kept inside the next span, wrapping across the seam of a closed curve. A step whose
    // denominator vanishes (or is not finite) ends the search at the current parameter.
    double GetParamNear(double t, const CVertex& p) const;
    // The circle of curvature at t (radius 1e6 where the curve is straight), its ends towards
    // the points at the neighbouring distinct knots.
    std::unique_ptr<CCircle> GetOsculatingCircle(double t) const;
    // The next crossing of the plane at or after the start of the span of t (so a crossing
    // earlier in that span is found again). True with t set; false when t is outside the
    // range or no crossing follows. t on the plane (tol::kParallel) stays.
    bool NextPlaneCrossing(const CPlane& plane, double& t) const;
    // The parameter at chord distance |s| from P(t), after t for s > 0 and before it for
    // s < 0. When the curve never gets that far, the farthest parameter the bounded search
    // reached.
    double ParamAtDistance(double t, double s) const;

    // --- approximation by arcs and lines (SplineApproximateByArcs.cpp) ---
    // A new chain of arcs and edges within tol of the curve (sampled at the knots and the
    // tenths of the curved spans, then merged while the merged piece stays within tol), with
    // the curve's colours and visibility.
    std::unique_ptr<CComposite> ApproximateByArcs(double tolerance) const;

    // --- data ---
    std::int32_t GetSegmentCount() const { return m_segments; }
    std::int32_t GetPointCount() const { return m_points; }
    const CKnotenvektor& GetKnots() const { return m_knots; }
    CKnotenvektor& GetKnots() { return m_knots; }
    const CPointGrid& GetControlPoints() const { return m_controlPoints; }
    CPointGrid& GetControlPoints() { return m_controlPoints; }
    const std::vector<std::uint32_t>& GetSegmentStarts() const { return m_segmentStarts; }
    // First and last span knot: the parameter range.
    double GetT0() const;
    double GetTn() const;

    // --- trimming between two points (SplineTrim.cpp) ---
    // Keeps the piece from the curve point nearest to p1 to the one nearest to p2. On a closed
    // curve with p1 after p2 the piece runs across the seam (the two parts joined, the class
    // kept); a closed curve with p1 = p2 (tol::kParamConfusion) and an open one with p1 after p2 stay whole.
    void TrimBetweenPoints(const CVertex& p1, const CVertex& p2);
    // A closed curve (tol::kConfusion) starts and ends at its point nearest p instead: the
    // same curve, the piece before p moved behind the rest (the class kept). An open curve, or
    // p at the start or end already, stays as it is.
    void StartAt(const CVertex& p);

protected:
    // The parameter of GetPolyline's step i of k equal steps from a to e.
    static double PolylineStep(double a, double e, int i, int k) { return a + i * (e - a) / k; }
    // The inner points of k equal steps from a to e: out[i - 1] = GetPoint(PolylineStep(a, e,
    // i, k)) to the bit, i = 1 .. k - 1. span is the span of a when the knots ascend
    // (CKnotenvektor::IsAscending), -1 otherwise. Here GetPoint per point; the curves that
    // search a span per point walk forward from span instead.
    virtual void GetStepPoints(int span, double a, double e, int k, CVertex* out) const;
    // ceil(|p1 - p0| / len), at least 1: CountByChord for points already evaluated.
    static int ChordCount(const CVertex& p0, const CVertex& p1, double len);
    // The pieces a .. end and start .. b of a closed curve joined into it, across its seam.
    void JoinAcrossSeam(double a, double b);
    // Reads or writes the spline part. Loading checks: 0 <= segments <= kMaxSegments,
    // 0 <= points, the point bytes within the data left, and the knot vector's span count
    // equal to the segment count (a curve without segments may carry an empty vector).
    void SerializeSplinePart(CArchive& ar);
    // The degree bytes that follow the spline part in the records of the piecewise curves, one
    // per segment. Writing refuses a degree list that does not match the segments; reading
    // refuses a degree above COrder::kMaxDegree (the point count is the caller's to check).
    void WriteDegreeBytes(CArchive& ar, const COrder& order) const;
    static std::vector<std::uint8_t> ReadDegreeBytes(CArchive& ar, std::int32_t segments);
    // Takes over the spline part of a record read whole into `loaded` and found sound.
    void TakeLoadedSplinePart(CSpline& loaded);

    std::int32_t m_segments = 0;
    std::int32_t m_points = 0;
    CKnotenvektor m_knots;
    CPointGrid m_controlPoints;
    std::vector<std::uint32_t> m_segmentStarts;
    CString m_name;
};

// The unit direction from the axis (origin o, unit direction a) towards the curve point
// farthest from it (sampled with GetPolyline(2, 0.1, 1000)); a perpendicular of the axis
// when the whole curve lies on it.
CVektor GetRadialDirection(const CGeo& curve, const CVertex& o, const CVektor& a);
