#pragma once
// The tensor-product B-spline surface, rational or not: what the STEP and IGES readers make of
// B-spline and some analytic surfaces, the surfaces of revolution, spheres and cones of the
// builders, and the form a Bezier surface takes for STEP export.
//
// Net: (nu + orderU - 1) columns along u x (nv + orderV - 1) rows along v; point (c, r) is
// cell c + r * columns. Weights: empty, or one per net point (same shape) while rational;
// points are stored Cartesian, not multiplied by their weights. Knot vector U has order orderU
// and nu spans (nu + 2 orderU - 1 knots), V alike. Span s uses control columns s .. s + orderU - 1.
// Orders lie in 1 .. 16: evaluation keeps one span's basis values in buffers of 16. A surface
// whose counts, orders, knots and net disagree (only a builder misuse can make one) evaluates to
// the origin and zero vectors.
//
// Stored form (class "CNurbsSurf", schema 0, versionable), little-endian, after the CSurface
// record (Surface.h: nu, nv, closed flags, colour, name, rational flag, trim kind, knots, loops):
//   uint16 orderU, uint16 orderV, uint8 periodicU, uint8 periodicV,
//   the net row by row (row 0 first), each point 3 doubles,
//   the weights row by row (doubles), only when the rational flag is set.
// Loading takes the record as outside input: an order outside 1 .. 16 (orders 0 only for the
// empty surface with no spans), knot vectors whose order or span count differ from the
// surface's, or a net and weights larger than the bytes left raise the archive exception
// before anything is allocated. Neither the rational flag nor the closed flags are recomputed.
//
// Reading operations keep no state: any number of threads may evaluate one surface at once.
//
// Where CNurbsSurf lives (in geometry/surfaces/):
//   NurbsSurf.cpp:         net and weights, copies, stored form, transforms, reversal, swap, box, checks
//   NurbsSurfEval.cpp:     evaluation and derivatives
//   NurbsSurfKnots.cpp:    knot insertion and removal, splitting, parts, iso curves, Bezier form
//   NurbsSurfBuilders.cpp: constructors (Bezier surface, ruled, extruded, sphere), revolution, cones
//   FaceBuilders.cpp:      the planar face constructor
//   SurfaceSections.cpp:   sections by planes

#include "geometry/core/Grid2D.h"
#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/Surface.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBezSurf;
class CConical;
class CFaceLoops;
class CSpline;

// The axis, the angles and the parameter layout of a surface of revolution.
struct SRevolution {
    CVertex axisPoint;
    CVektor axisDirection; // unit
    double startAngle = 0.0;
    double endAngle = 0.0;
    // 1: u runs around the axis and v along the profile; 2: u along the profile, v around.
    std::int32_t orientation = 1;
};

class CNurbsSurf : public CSurface {
    DECLARE_SERIAL(CNurbsSurf)
public:
    static constexpr int kMaxOrder = CKnotenvektor::kMaxOrder;
    // Weights within this of the first count as equal (the surface is then not rational).
    static constexpr double kWeightTolerance = tol::kConfusion;

    // --- construction (builders in NurbsSurfBuilders.cpp) ---
    CNurbsSurf() = default;
    CNurbsSurf(const CNurbsSurf& other);
    CNurbsSurf& operator=(const CNurbsSurf& other);
    ~CNurbsSurf() override;

    // The same surface: patches raised to common degrees, interior breakpoints repeated
    // degree times; name, colour and loops taken over.
    explicit CNurbsSurf(const CBezSurf& bezier);
    // v = 0 on a, v = 1 on b; the curves must be compatible (degree, knots, point count). When
    // only one of them carries weights the other counts with weights 1.
    CNurbsSurf(const CSpline& a, const CSpline& b, const CString& name);
    // The curve swept along d, v = 0 .. 1.
    CNurbsSurf(const CSpline& curve, const CVektor& d, const CString& name);
    // The readers' constructor: the net and both knot vectors copied, not rational; the closed
    // flags computed, then the face loops attached by their loop space (AttachFaceLoops).
    // Weights come later through SetWeights.
    CNurbsSurf(int orderU, int orderV, const CKnotenvektor& knotsU, const CKnotenvektor& knotsV,
               const CPointGrid& net, const CFaceLoops& faceLoops, const CString& name);
    // The sphere without pole caps (holes of atan(0.001) at both poles).
    CNurbsSurf(const CVertex& centre, double radius, const CString& name);
    // The planar bilinear patch covering the face loops (FaceBuilders.cpp): the plane's own
    // frame, fitted to the loop extents (FitToLoopExtents). The name is not set.
    CNurbsSurf(const CPlane& plane, const CFaceLoops& faceLoops);

    // The exact rational surface of revolution of the profile (owned by the caller).
    static std::unique_ptr<CNurbsSurf> Revolve(const CSpline& profile, const SRevolution& revolution,
                                               const CString& name);
    // The cone of height h over the cone's base circle, named "Rotsurf"; a pointed cone starts
    // 0.001 from its axis.
    static std::unique_ptr<CNurbsSurf> MakeCone(const CConical& cone, double height);
    // Opens control-net edges shorter than tol::kCoarse to a little more (kOpenedTo) along the nearest open edge of
    // the same direction; false when a whole direction is collapsed, no open edge exists or ten
    // passes do not settle the net.
    bool FindDegenerateBoundaries();

    void Serialize(CArchive& ar) override;

    // --- geometry interface ---
    // Weights in (0, 1e6] (whenever there are weights), coordinates inside (-1e20, 1e20).
    bool IsValid() const override;
    bool IsNurbsSurf() const override { return true; }
    std::int32_t GetType() const override { return GEO_NURBSSURF; }
    bool IsType(std::int32_t type) const override { return type == GEO_NURBSSURF || type == GEO_SPLINE_SURFACE; }
    std::int32_t GetPatchCount() const override { return m_nu * m_nv; }
    // Control points moved, weights kept; mesh and wireframe moved along; sections dropped.
    void Transform(const CMatrix& m) override;
    // The base box; when it is empty or flat, widened by the points on the knot grid.
    SBox3D GetBoundingBox() const override;
    // The mesh's centroid, else the mean of the control points.
    CVertex GetCentroid() const override;
    bool IsHitBySegment(const CGeo& segment) const override;
    void ReverseU() override;
    void ReverseV() override;
    // A polynomial Bezier surface (NurbsSurfKnots.cpp): exact for a polynomial surface,
    // refined at span midpoints (at most 5 passes a direction) within tolerance for a rational one.
    std::unique_ptr<CGeo> ToBezier(double tolerance) const override;
    // The sections of the Bezier conversion at tolerance 0.01, copied as this surface's own
    // (SurfaceSections.cpp).
    void SectionByPlanes(const CSectionParams& params) override;
    std::unique_ptr<CGeo> ToNurbs() const override;

    // --- surface operations ---
    // Clamped uniform knots of the order and span count; the net stays.
    void ResetKnotsU() override;
    void ResetKnotsV() override;
    std::int32_t GetKnotCountU() const override { return m_nu + 2 * m_orderU - 1; }
    std::int32_t GetKnotCountV() const override { return m_nv + 2 * m_orderV - 1; }
    // The order (degree + 1), as the IGES writer expects.
    std::int32_t GetMaxDegreeU() const override { return m_orderU; }
    std::int32_t GetMaxDegreeV() const override { return m_orderV; }
    std::int32_t GetPatchDegreeU(std::int32_t, std::int32_t) const override { return m_orderU; }
    std::int32_t GetPatchDegreeV(std::int32_t, std::int32_t) const override { return m_orderV; }
    // One bilinear polynomial patch whose corner (1, 1) lies within tol::kConfusion of the plane of the others.
    bool IsPlanar() const override;
    CVertex Evaluate(double u, double v) const override;
    // Each v's span and basis values taken once for the grid, and for each u the weighted sums
    // along u of the net rows the v spans reach, which Evaluate forms anew at each point: the
    // sums and their order are Evaluate's, so the points agree with it to the bit. A grid of up
    // to 4 v values over a band of up to 32 net rows allocates nothing.
    void EvaluateParamGrid(std::span<const double> us, std::span<const double> vs, std::span<CVertex> out) const override;
    // Evaluate's sums, in its order, point by point; a u or v whose bits stay from one point to
    // the next keeps its span and basis, and a u that stays with the v span keeps the sums along
    // u of the net rows: the points of an iso line cost a sum along v each.
    void EvaluatePoints(std::span<const CVertex> params, std::span<CVertex> out) const override;
    // Both spans searched once (given spans are clamped to the net), the first-derivative rows
    // of both basis tables, one pass over the order x order points; rational: the quotient rule
    // on the weighted sums.
    void GetPointAndDerivsInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV,
                                 SPointDerivs& out) const override;
    // At a pole (|Su x Sv| < tol::kNoNormal) the derivatives and normal of the point moved 10 % towards
    // the middle of its spans.
    void GetDerivsAndNormal(double u, double v, SDerivsAndNormal& out) const override;
    void GetDerivs(double u, double v, SSurfaceDerivs& out) const override;
    // The point from the sums of the derivatives (Evaluate's sums, in its order) wherever the
    // basis values agree with Evaluate's to the bit (CKnotenvektor::BasisDivisorsPositive), else
    // from Evaluate.
    void GetPointAndSecondDerivs(double u, double v, CVertex& point, SSurfaceDerivs& out) const override;
    void GetDerivsUInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV,
                          SDirectionDerivs& out) const override;
    void GetDerivsU(double u, double v, SDirectionDerivs& out) const override;
    void GetDerivsVInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV,
                          SDirectionDerivs& out) const override;
    void GetDerivsV(double u, double v, SDirectionDerivs& out) const override;
    // The span and basis values of the fixed parameter taken once for the whole line.
    void GetIsoLineDerivs(bool alongU, double fixed, std::span<const double> params,
                          std::span<SDirectionDerivs> out) const override;
    CPointGrid GetControlGrid() const override { return m_net; }
    // First and last column (row) within tol::kConfusion in every row (column), their weights too.
    void CheckClosedU() override;
    void CheckClosedV() override;
    void SwapUV() override;

    // --- knot operations and conversion (NurbsSurfKnots.cpp) ---
    // Side 1: last column, 2: last row, 4: first column, other: first row. Each border point
    // moves along the net edge to its inner neighbour onto the plane; a point whose edge is
    // parallel to the plane (or has no length) stays.
    void MakeSideOrthogonal(const CPlane& plane, std::int32_t side) override;
    // On a surface closed in u: the seam moves to u (strictly inside the range); loop points
    // below u move by the range width, so every loop point keeps its surface point.
    void SplitAtU(double u) override;
    void SplitAtV(double v) override;
    // Cut down to [ua, ub] x [va, vb] (in place).
    void GetPart(double ua, double va, double ub, double vb) override;
    // New CCnurb along u at v = (p0.v + p1.v) / 2 from p0.u to p1.u; GetIsoCurveV across.
    std::unique_ptr<CGeo> GetIsoCurveU(const CVertex& p0, const CVertex& p1) const override;
    std::unique_ptr<CGeo> GetIsoCurveV(const CVertex& p0, const CVertex& p1) const override;
    // A line on a planar surface, an iso curve when u or v agree within tol::kParamConfusion, else
    // GetCurveAlongSegment.
    std::unique_ptr<CGeo> GetCurveBetween(const CVertex& p0, const CVertex& p1, double tolerance) const override;

    // Knot insertion (Boehm; homogeneous when rational) of x up to multiplicity m; the shape stays.
    void RaiseKnotMultiplicityU(double x, int m);
    void RaiseKnotMultiplicityV(double x, int m);
    // Every value (distinct) up to multiplicity m with the net widened once; returns the number
    // of knots inserted. Derived data stays (callers work on copies).
    int RaiseKnotMultiplicitiesU(const std::vector<double>& values, int m);
    int RaiseKnotMultiplicitiesV(const std::vector<double>& values, int m);
    // Clamps both knot vectors at the ends of their ranges and drops the lines outside.
    void RemoveRedundantKnots();
    // Point and weight at v of the curve of column c (at u of the curve of row r).
    CVertex EvaluateColumnCurve(std::int32_t column, double v, double& weight) const;
    CVertex EvaluateRowCurve(std::int32_t row, double u, double& weight) const;

    // --- weights and the net ---
    // Sizes net and (while rational) weights to the counts and orders; points kept where they
    // fit, new points at the origin, new weights 0; not rational: weights emptied.
    void AllocateNet();
    // Rational when the weights deviate from the first by kWeightTolerance or more, else the weights go.
    void UpdateRational();
    // Taken only in the shape of the net; then UpdateRational and derived data dropped.
    void SetWeights(const CGrid2D& weights);
    void SetRational(bool rational) { m_rational = rational ? 1 : 0; }
    void SetOrders(int orderU, int orderV)
    {
        m_orderU = static_cast<std::uint16_t>(orderU);
        m_orderV = static_cast<std::uint16_t>(orderV);
    }
    void SetCounts(std::int32_t nu, std::int32_t nv)
    {
        m_nu = nu;
        m_nv = nv;
    }
    int GetOrderU() const { return m_orderU; }
    int GetOrderV() const { return m_orderV; }
    bool IsPeriodicU() const { return m_periodicU != 0; }
    bool IsPeriodicV() const { return m_periodicV != 0; }
    void SetPeriodic(bool u, bool v)
    {
        m_periodicU = u ? 1 : 0;
        m_periodicV = v ? 1 : 0;
    }
    const CPointGrid& GetNet() const { return m_net; }
    CPointGrid& Net() { return m_net; }
    const CGrid2D& GetWeights() const { return m_weights; }
    // Weight of point (c, r): 1 without weights.
    double GetWeight(std::uint32_t column, std::uint32_t row) const
    {
        return m_weights.IsEmpty() ? 1.0 : m_weights(column, row);
    }
    CVertex EvaluatePolynomial(double u, double v) const;
    CVertex EvaluateRational(double u, double v) const;

private:
    // Counts, orders, knots and net agree (see the header comment).
    bool IsConsistent() const;
    // Derivatives of orders 0 .. n in u (alongU) or v of the homogeneous surface at parameter t
    // of that direction: A (points; weighted when rational) and W (weights; 0 without). No holds
    // the other direction's basis values in its span; spans clamped to the net. A[0] is left
    // zero when the surface is not rational: the derivatives of a polynomial surface do not
    // need it.
    void HomogeneousDerivs(bool alongU, double t, int su, int sv, int n, const double* No, CVektor* A,
                           double* W) const;
    void DirectionDerivs(bool alongU, double u, double v, int su, int sv, SDirectionDerivs& out) const;
    // DirectionDerivs with the spans already clamped and the other direction's basis values.
    void DirectionDerivsWith(bool alongU, double t, int su, int sv, const double* No, SDirectionDerivs& out) const;
    void DerivsAndNormalAt(double u, double v, SDerivsAndNormal& out, CVektor& n) const;
    // GetDerivs, with the point sums S(0, 0) into `point` when it is given (for a polynomial
    // surface they are formed only then). True when the surface is consistent and the point
    // sums are Evaluate's to the bit (CKnotenvektor::BasisDivisorsPositive on both spans).
    bool SecondDerivs(double u, double v, SSurfaceDerivs& out, CVektor* point) const;
    // Knot insertion of the values (each to multiplicity m) along u (columns) or v (rows).
    int InsertKnots(bool alongU, const std::vector<double>& values, int m);
    void SplitAt(bool alongU, double x);
    // The curve of net column (column) or row `line` at t; EvaluateColumnCurve / EvaluateRowCurve.
    CVertex EvaluateNetLineCurve(bool column, std::int32_t line, double t, double& weight) const;
    std::unique_ptr<CGeo> IsoCurve(bool alongU, const CVertex& p0, const CVertex& p1) const;
    void CopyFrom(const CNurbsSurf& other);
    // The sum along u of net row `row` from column su with the basis values Nu: the point, weighted
    // when rational, and the weight (0 for a polynomial surface), in Evaluate's order.
    void SumNetRowU(std::uint32_t row, int su, const double* Nu, CVektor& t, double& w) const;

    std::uint16_t m_orderU = 0;
    std::uint16_t m_orderV = 0;
    std::uint8_t m_periodicU = 0;
    std::uint8_t m_periodicV = 0;
    CGrid2D m_weights;
    CPointGrid m_net;
};

// Cyclic shift of the columns (Columns) or rows (Rows): line i moves to (i + k) mod n.
template <class T>
void RotateGridLines(TGrid2D<T>& grid, EGridDirection direction, int k);
// On a grid whose last line repeats the first: lines k, ..., n - 2, 0, ..., k (line k first and last).
template <class T>
void RotateClosedGridLines(TGrid2D<T>& grid, EGridDirection direction, int k);
