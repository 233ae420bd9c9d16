#pragma once
// The rational B-spline curve: imported B-splines, exact arcs and the common form the
// compatibility operations bring curve pairs to.
//
// Invariants: knot vector of the curve's order (1 .. 16) with points + order knots; segments
// (spans counted with their multiplicity) = points - order + 1; while rational one weight per
// control point, otherwise no weights and every weight counts as 1. Span i uses the control
// points i .. i + order - 1; the segment table maps span i to i and ends with points - 1.
//
// Stored form (class schema 0): the spline part (Spline.h), uint16 order, uint8 rational (0/1),
// uint8 flag (kept and written back, never interpreted), the points' weights as doubles when
// rational, then the control points again (3 doubles each; older readers expect the copy and
// it is the one taken on loading). Loading refuses an order outside 1 .. 16 (a curve with no
// points and no segments loads empty), a knot count other than points + order, and weights or
// points beyond the bytes left, with the archive's exception; the curve is unchanged then.

#include "geometry/core/Tolerances.h"
#include "geometry/curves/Spline.h"

#include <cstdint>
#include <memory>
#include <vector>

class CCircle;
class CConic;
class CCseg;

class CCnurb : public CSpline {
    DECLARE_SERIAL(CCnurb)
public:
    static constexpr int kMaxOrder = CKnotenvektor::kMaxOrder;
    // Weights within this of the first count as equal (the curve is then not rational).
    static constexpr double kWeightTolerance = tol::kConfusion;
    // Weights lie in (0, this), for construction and loading alike: with coordinates below
    // kMaxCoordinate the weighted sums of a rational point stay finite.
    static constexpr double kMaxWeight = kMaxCoordinate;

    // --- creation and copies ---
    // Empty: order 0, not rational, no points.
    CCnurb();
    CCnurb(const CCnurb& other);
    CCnurb& operator=(const CCnurb& other);
    ~CCnurb() override;

    // The readers' constructor: m = the grid's column count (first row), rational when the
    // weight grid is not empty. Raises CRefusedGeometry when the order is outside 1 .. 16,
    // m < order, the weights are not one per point (or not positive and finite), the knot
    // vector is not of that order with m + order ascending knots, or an interior knot is
    // repeated more than order - 1 times (end knots at most order times).
    CCnurb(int order, const CPointGrid& points, const CGrid2D& weights, const CKnotenvektor& knots);
    // The straight line p0 -> p1: order 2, uniform knots.
    CCnurb(const CVertex& p0, const CVertex& p1);
    // The contour curve with every segment raised to its largest degree d: order d + 1,
    // breakpoints of multiplicity d, then the multiplicities the shape does not need removed
    // (ReduceKnotMultiplicity). Name from the curve; not rational.
    explicit CCnurb(const CCseg& curve);
    // The arc of the circle (centre with z 0, start angle, start angle + signed sweep, |radius|).
    explicit CCnurb(const CCircle& circle);
    // The straight line from the geometry's start to its end point.
    explicit CCnurb(const CGeo& geo);
    // Joins g1 and g2 (their nearer ends, g2 reversed on a copy when its end is nearer):
    // orders and forms matched, both clamped; ends nearer than tolerance share one point, by
    // type 0: g1's end, 1: g2's joining end, 2: their midpoint; otherwise a straight bridge of
    // order - 2 inner points. Types 3 and 4 (blends) give an empty curve; a copy of the other
    // when one is null.
    CCnurb(const CCnurb* g1, const CCnurb* g2, int type, double tolerance);
    // The exact arc about centre from angle a0 to a1 (radians): rational quadratic pieces of
    // at most 90 degrees, parameter = angle over [min, max], reversed when a0 > a1.
    CCnurb(const CVertex& centre, double a0, double a1, double radius);
    // The exact conic arc from its start to its end point: rational quadratic pieces, split
    // while a piece turns by more than 2 pi / 3 (at most 4 pieces, 9 points); the shoulder
    // weights from the conic's point on the ray from the chord midpoint to the tangents'
    // meeting point (1e6 when that point is the middle control point). Knots 0 .. 1 with
    // double interior knots (CnurbConic.cpp).
    explicit CCnurb(const CConic& conic);

    // --- stored form ---
    void Serialize(CArchive& ar) override;

    // --- the geometry interface ---
    bool IsCnurb() const override { return true; }
    std::int32_t GetType() const override { return GEO_CNURB; }
    // 8 (any spline) and 11.
    bool IsType(std::int32_t type) const override;
    bool IsRational() const override { return m_rational != 0; }
    CVertex GetPoint(double t) const override;
    CVektor GetTangent(double t) const override;
    // Control points, weights and knots reversed; the range stays.
    void Reverse() override;
    // Affine maps move the control points and keep the weights; the wireframe is dropped.
    void Transform(const CMatrix& m) override;
    // The first / last control point of the curve clamped to its range (which keeps its
    // shape), so the curve starts / ends there.
    void SetStartPoint(const CVertex& p) override;
    void SetEndPoint(const CVertex& p) override;
    // The control polygon encloses the curve: its weights are positive.
    SBox3D GetBoundingBox() const override;
    // A copy (CGeo::Clone).
    std::unique_ptr<CGeo> ToNurbs() const override;
    // Bezier segments of degree order - 1 (CCseg) through the clamped curve cut at every
    // breakpoint; a rational curve is cut further at span midpoints farther than tolerance
    // from the Bezier form (at most 5 passes). Weights are not carried over; CleanUp runs.
    // Null when breakpoints closer than the knot tolerance keep the curve from that form.
    std::unique_ptr<CGeo> ToBezier(double tolerance) const override;
    // ToBezier(0.01).
    std::unique_ptr<CGeo> ToCseg() const override;

    // --- the spline operations ---
    int GetSegmentDegree(int) const override { return m_order - 1; }
    int GetDegreeAt(double) const override { return m_order - 1; }
    int GetKnotCount() const override { return m_points + m_order; }
    int GetWeightColumns() const override { return static_cast<int>(m_weights.GetColumns()); }
    CVektor GetSecondDeriv(double t) const override;
    void GetDerivsInSegment(double t, int segment, CVektor out[2]) const override;
    void GetDerivs(double t, CVektor out[2]) const override;
    // Trims to [min(a, b), max(a, b)] (within the range), reversed when a > b; a = b gives
    // a zero-length line at the curve point (a new curve: name and colour reset).
    void GetPart(double a, double b) override;
    // Raises the multiplicity of t (inside the range, tol::kKnot) to r by Boehm's insertion in
    // homogeneous form; nothing when r >= order or t already has r.
    void InsertKnot(double t, int multiplicity) override;
    // Span i -> i, ending with points - 1.
    void CalcSegmentStarts() override;

    // --- NURBS operations ---
    // The order + 1 homogeneous points (w x, w y, w z, w) of span i (w = 1 beyond the weights).
    void GetHomogeneousPoints(int span, double (*out)[4]) const;
    // Always through the homogeneous sum.
    CVertex GetPointRational(double t) const;
    // C^(0) .. C^(k) (k <= 2) in the given span; the homogeneous weight guarded at tol::kZeroWeight.
    void GetRationalDerivs(double t, int span, int k, CVektor* out) const;
    // Raises each parameter to the target multiplicity (below the order); returns the number
    // of knots inserted. The segment table is rebuilt once.
    int RefineKnots(const std::vector<double>& params, int multiplicity);
    // End knots of full multiplicity, nothing outside the range.
    void ClampToDomain();
    // Appends other: the lower order raised and weights 1 given where the forms differ; ends
    // nearer than tol::kConfusion share this curve's end point, otherwise a straight bridge of order - 2
    // inner points covering one parameter unit. Both are clamped to their ranges first (the
    // knot splice needs full end knots). Nothing when the orders cannot be matched.
    void Append(const CCnurb& other);
    // Degree elevation to the target order: every distinct knot gains target - order in
    // multiplicity; nothing when the order is already that high or the target exceeds 16.
    // The curve is clamped to its range first.
    void RaiseOrder(int target);
    // Removes interior knot copies (never the last one of a value) where the curve stays
    // within w_min 0.001 / (1 + the largest extent of the box) and the weights positive;
    // values from the last to the first, the first refused removal ends that value.
    void ReduceKnotMultiplicity();
    // Not rational without weights or when every weight lies within kWeightTolerance of the first; the
    // weights are then dropped.
    void UpdateRational();

    // --- data ---
    int GetOrder() const { return m_order; }
    std::uint8_t GetFlag() const { return m_flag; }
    const CGrid2D& GetWeights() const { return m_weights; }
    double GetWeight(int i) const;

protected:
    // The inner step points span by span: each span's homogeneous points formed once for the
    // points that fall in it, the spans walked forward.
    void GetStepPoints(int span, double a, double e, int k, CVertex* out) const override;

private:
    // The span of t (FindSpan, clamped to the curve's spans).
    int SpanOf(double t) const;
    // Boehm's insertion of t up to multiplicity r (<= degree); returns the knots inserted.
    // The segment table is not rebuilt.
    int InsertKnotRaw(double t, int r);
    // Appends the clamped curve o of the same order and form to this clamped curve: sharing
    // this end point (joined; o's weights scaled to meet it) or after a straight bridge.
    void Splice(const CCnurb& o, bool joined);
    // Keeps the spans from the last copy of lo to the first copy of hi (both at multiplicity
    // degree or more), with end knots of full multiplicity.
    void CutAtKnots(double lo, double hi);
    // The one way a changed net replaces the curve's (knot insertion, cutting, knot removal,
    // order raising, splicing, loading): control points, weights (one per point while
    // rational, none otherwise) and knots of the order already set; the point and segment
    // counts follow from the points, the wireframe is dropped and the segment table rebuilt
    // unless rebuildStarts is false (a run of insertions rebuilds it once at its end).
    // points and weights are taken by swapping.
    void InstallNet(CPointGrid& points, CGrid2D& weights, CKnotenvektor knots, bool rebuildStarts = true);
    // Order 3, rational, 2 * pieces + 1 control points at the origin with weight 1: the
    // storage of a chain of conic pieces, filled in by the constructors.
    void AllocateConicPieces(int pieces);

    std::int32_t m_order = 0;
    std::uint8_t m_rational = 0;
    std::uint8_t m_flag = 0;
    CGrid2D m_weights;
};
