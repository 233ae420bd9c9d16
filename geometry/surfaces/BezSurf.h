#pragma once
// The piecewise Bezier surface: a grid of nu x nv Bezier patches (patch (i, j), column i along
// u, row j along v, at i + j nu) whose neighbours repeat their common border, parametrised by
// the knot vectors of the surface part. The working surface of rolled products, roll segments
// and most imported faces.
//
// Parameters: a global u selects span i (CKnotenvektor::FindSpan) and the local s of patch
// column i (GetLocalParam); v likewise. Outside the domain the first or last patch is
// extrapolated: nothing clamps. Derivatives are taken in the local parameters and divided by
// the span width (its square for second derivatives) only for an explicit knot vector; a
// uniform vector has widths of 1. A surface without patches evaluates to the origin and zero
// vectors.
//
// Stored form (class "CBezSurf", schema 3, versionable): the CSurface record, then nv x nu
// objects of class "CPatch" row by row (patch row 0 from u index 0 to nu - 1, then row 1 ...),
// no count of its own. Loading takes the record as outside input and raises the archive
// exception, before anything is allocated, for nu x nv above kMaxPatches, knot vectors that do
// not describe nu and nv spans of a Bezier surface (order 0, n spans, n + 1 knots), patch
// counts the bytes left cannot hold, a slot holding no patch, or a patch net beyond 16 x 16;
// another class in a slot is the archive's bad-class error.
//
// Reading operations keep no state: any number of threads may evaluate one surface at once.
//
// Where CBezSurf lives (in geometry/surfaces/):
//   BezSurf.cpp:             net constructors, stored form, evaluation, derivatives, spans, knots
//   BezSurfBuilders.cpp:     constructors from polygons, corners, profiles, curve pairs
//   FaceBuilders.cpp:        the planar face constructor
//   BezSurfNet.cpp:          the patch net: rows, reversal, swap, degrees, closed checks, transforms
//   BezSurfEditing.cpp:      splitting, parts, seams, shrinking to the trim, Bezier form
//   BezSurfCurves.cpp:       iso curves, curves between parameters
//   BezSurfBorderCurves.cpp: boundary curves
//   BezSurfPlaneSection.cpp: plane intersection polylines
//   BezSurfSmoothing.cpp:    box, centroid, planarity, smoothing of patch joins
//   BezSurfBending.cpp:      bending along an axis
//   BezSurfVolume.cpp:       volumes, area distribution
//   BezSurfToNurbs.cpp:      NURBS form
//   PatchBorders.cpp:        joining surfaces, matching patch borders
//   SurfaceProjection.cpp:   projection from a start point
//   SurfaceSections.cpp:     sections by planes

#include "geometry/curves/Spline.h"
#include "geometry/surfaces/PatchGrid.h"
#include "geometry/surfaces/Surface.h"

#include <cstdint>
#include <span>

class CCseg;
class CEdge;
class CFaceLoops;
class CGroupArray;
class CVertexArray;

// The axis of a surface of revolution: a unit direction through the origin, the angles
// (radians) of the arc swept, and the orientation: 1 puts the arc along u, 2 along v.
struct SRevolutionAxis {
    CVertex origin;
    CVektor direction;
    double startAngle = 0.0;
    double endAngle = 0.0;
    std::int32_t orientation = 1;
};

class CBezSurf : public CSurface {
    DECLARE_SERIAL(CBezSurf)
public:
    // Most patches a surface holds (nu x nv).
    static constexpr std::int64_t kMaxPatches = 32768;
    // String-table texts of the net constructor's failures.
    static constexpr std::uint32_t kTextTooManyPatches = 30503;
    static constexpr std::uint32_t kTextNetMismatch = 30504;
    static constexpr std::uint32_t kTextKnotsNotBezier = 30505;

    CBezSurf() = default;
    CBezSurf(const CBezSurf& other);
    CBezSurf& operator=(const CBezSurf& other);
    ~CBezSurf() override = default;

    // From the whole control net (shared borders once) and one degree per patch column (u)
    // and per patch row (v); loops may be null. Throws CGeoException with text 30503 when
    // nu x nv lies outside 1 .. kMaxPatches, with 30504 when the net is smaller than the
    // degrees need or a degree exceeds 15. Surplus net points are ignored.
    CBezSurf(const CPointGrid& net, std::span<const std::uint8_t> degreesU, std::span<const std::uint8_t> degreesV,
             const CVertexMatrix* loops, const CString& name = {});
    // The same with given knot vectors, taken over unchanged, and the same checks; each
    // vector must be a breakpoint list of one span per patch (order 0, n spans, n + 1 knots,
    // the form the record stores), else CGeoException with text 30505.
    CBezSurf(const CPointGrid& net, std::span<const std::uint8_t> degreesU, std::span<const std::uint8_t> degreesV,
             const CKnotenvektor& knotsU, const CKnotenvektor& knotsV, const CVertexMatrix* loops,
             const CString& name = {});
    // The same two with the degree lists as COrder (one byte per patch column, per patch row).
    CBezSurf(const CPointGrid& net, const COrder& degreesU, const COrder& degreesV, const CVertexMatrix* loops,
             const CString& name = {})
        : CBezSurf(net, std::span<const std::uint8_t>(degreesU.Degrees()),
                   std::span<const std::uint8_t>(degreesV.Degrees()), loops, name)
    {
    }
    CBezSurf(const CPointGrid& net, const COrder& degreesU, const COrder& degreesV, const CKnotenvektor& knotsU,
             const CKnotenvektor& knotsV, const CVertexMatrix* loops, const CString& name = {})
        : CBezSurf(net, std::span<const std::uint8_t>(degreesU.Degrees()),
                   std::span<const std::uint8_t>(degreesV.Degrees()), knotsU, knotsV, loops, name)
    {
    }
    // From ready patches (nu = the grid's columns); their borders are made to match
    // (MatchPatchBorders), the knot vectors copied (checked as above), the whole domain used.
    CBezSurf(const CPatchGrid& patches, const CKnotenvektor& knotsU, const CKnotenvektor& knotsV,
             const CString& name = {});

    // --- builders (BezSurfBuilders.cpp). Each takes the name last, sets the counts itself and
    // computes closed flags only where said; none validates its input. ---
    // The planar region inside a closed 3D polygon: one bilinear patch over the polygon's box
    // in its fitted plane, U = [0, width], V = [0, height] (lengths from the box corner), the
    // polygon as the trim loop.
    CBezSurf(const CVertexArray& polygon, const CString& name);
    // The planar face of a plane and its face loops (FaceBuilders.cpp): the unit square of the
    // plane's frame for the direction at the plane's origin, fitted to the loop extents
    // (FitToLoopExtents), u along the direction.
    CBezSurf(const CPlane& plane, const CFaceLoops& faceLoops, const CVektor& direction, const CString& name);
    // The triangle p0, p1, p2: the parallelogram spanned at p0 trimmed to u + v <= 1.
    CBezSurf(const CVertex& p0, const CVertex& p1, const CVertex& p2, const CString& name);
    // One bilinear patch with a, b in row 0 and c, d in row 1 (not a cyclic order).
    CBezSurf(const CVertex& a, const CVertex& b, const CVertex& c, const CVertex& d, const CString& name);
    // The profile revolved about the axis: ceil((|end - start| - tol::kParamConfusion) / (pi / 2)) cubic arc
    // segments whose knots are the angles; profile points keep their signed distance from the
    // axis (at least tol::kConfusion) and their axial place. Closed flags computed.
    CBezSurf(const CCseg& profile, const SRevolutionAxis& axis, const CString& name);
    // Ruled between two curves, one patch per common segment (min of the two counts), U the
    // first curve's own knots (its breakpoints when it is a B-spline). closedU computed.
    CBezSurf(const CSpline& first, const CSpline& second, const CString& name);
    // One patch row bridging the top patch row of lower and the bottom row of upper with
    // tangent continuity at both (upper needs as many patch columns; u degrees up to 3).
    CBezSurf(const CBezSurf& lower, const CBezSurf& upper, const CString& name);
    // The profile's segments moved along the vector; uniform knots.
    CBezSurf(const CCseg& profile, const CVektor& vector, const CString& name);
    // The straight edge (its end points) moved along the vector.
    CBezSurf(const CEdge& edge, const CVektor& vector, const CString& name);

    void Serialize(CArchive& ar) override;

    // --- geometry interface ---
    bool IsValid() const override;
    bool IsBezSurf() const override { return true; }
    std::int32_t GetType() const override { return GEO_BEZSURF; }
    bool IsType(std::int32_t type) const override { return type == GEO_BEZSURF || type == GEO_SPLINE_SURFACE; }
    // Control points moved; an attached mesh and wireframe are moved along. Sections dropped.
    void Transform(const CMatrix& m) override;
    std::int32_t GetPatchCount() const override { return m_nu * m_nv; }
    // Lowers the u degree of every patch as far as it goes; v degrees stay.
    void CleanUp() override;
    void ReverseU() override;
    void ReverseV() override;
    // A new CNurbsSurf of the same shape (BezSurfToNurbs.cpp).
    std::unique_ptr<CGeo> ToNurbs() const override;
    // The sections by every plane of the family, traced in parameter space on a copy turned
    // into the family's frame; trimmed surfaces with holes have their polylines clipped by
    // the loops. Nothing for an invisible surface or no planes (SurfaceSections.cpp).
    void SectionByPlanes(const CSectionParams& params) override;

    // --- surface operations ---
    void ResetKnotsU() override;
    void ResetKnotsV() override;
    std::int32_t GetKnotCountU() const override { return m_nu + 1; }
    std::int32_t GetKnotCountV() const override { return m_nv + 1; }
    std::int32_t GetMaxDegreeU() const override;
    std::int32_t GetMaxDegreeV() const override;
    // Checked: a patch outside the grid raises the standard out-of-range error.
    std::int32_t GetPatchDegreeU(std::int32_t column, std::int32_t row) const override;
    std::int32_t GetPatchDegreeV(std::int32_t column, std::int32_t row) const override;
    CVertex Evaluate(double u, double v) const override;
    // The span variants raise the standard out-of-range error for spans outside the grid.
    // The patch's point and its first derivatives (as the patch takes them at its borders).
    void GetPointAndDerivsInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV,
                                 SPointDerivs& out) const override;
    void GetDerivsAndNormal(double u, double v, SDerivsAndNormal& out) const override;
    // GetNormalInSpan without the point, for the meshes' corner normals (the same values).
    CVektor NormalInSpans(double u, double v, std::int32_t spanU, std::int32_t spanV) const override;
    // su du + sv dv of GetPointAndDerivsInSpan without the point, and without the derivative
    // whose factor is 0: the same components, but a zero one may have the other sign.
    CVektor DirectionalDerivInSpans(double u, double v, std::int32_t spanU, std::int32_t spanV, double du,
                                    double dv) const;
    // The same normals for a mesh's corners, each patch row's and column's curve taken once
    // while it stays in a small cache (BezSurfCornerNormals.cpp).
    std::unique_ptr<CCornerNormalSource> CornerNormalSource() const override;
    void GetDerivs(double u, double v, SSurfaceDerivs& out) const override;
    void GetDerivsUInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV,
                          SDirectionDerivs& out) const override;
    void GetDerivsU(double u, double v, SDirectionDerivs& out) const override;
    void GetDerivsVInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV,
                          SDirectionDerivs& out) const override;
    void GetDerivsV(double u, double v, SDirectionDerivs& out) const override;
    // The whole net, shared points once (the right or upper patch's). Patches whose degrees
    // differ within a patch column or row are read from a degree-unified copy. Empty without
    // patches.
    CPointGrid GetControlGrid() const override;
    // closedU: first and last patch column coincide within tol::kConfusion in every patch row (the last
    // point row of each patch is compared in the row above; the top corner not at all).
    void CheckClosedU() override;
    void CheckClosedV() override;
    void SwapUV() override;
    // The curve along u at v = (p0.v + p1.v) / 2 from u = p0.u to p1.u (a CCseg with one
    // segment per crossed patch, uniform knots), its ends exactly the surface points at p0 and
    // p1; null when the u values differ by less than tol::kParamConfusion or there are no patches.
    // GetIsoCurveV is the same across.
    std::unique_ptr<CGeo> GetIsoCurveU(const CVertex& p0, const CVertex& p1) const override;
    std::unique_ptr<CGeo> GetIsoCurveV(const CVertex& p0, const CVertex& p1) const override;
    // On a planar surface the line between the surface points; otherwise the iso curve when
    // v (else u) of the two points differs by at most tol::kParamConfusion, else GetCurveAlongSegment.
    std::unique_ptr<CGeo> GetCurveBetween(const CVertex& p0, const CVertex& p1, double tolerance) const override;

    // --- cutting and restricting (BezSurfEditing.cpp); sections, mesh and wireframe are
    // dropped whenever the patches change ---
    // Codes 1 / 4: the last / first patch column, 2 / 5: the last / first patch row, each
    // patch brought onto the plane at that side (CPatch::MakeSideOrthogonal). Other codes:
    // nothing.
    void MakeSideOrthogonal(const CPlane& plane, std::int32_t side) override;
    // Inserts the knot u (v) by cutting the patches of its span in two (de Casteljau); the
    // trim loops keep their values. False, nothing changed, for a value that is a knot
    // already (tol::kKnot, relative) or lies outside the parameter range.
    bool SplitPatchColumnAt(double u);
    bool SplitPatchRowAt(double v);
    // Keeps [ua, ub] x [va, vb] (each pair ordered first): cuts at the four values, then keeps
    // the spans between them with their knot values. The cuts stay when the range is empty
    // (nothing else changes then) and nothing more happens when the whole surface is kept.
    // Values outside the range keep the border. The trim loops are not touched.
    void GetPart(double ua, double va, double ub, double vb) override;
    // Only for TRIM_GENERAL: GetPart on the box of the loops.
    void ShrinkToTrim() override;
    // Moves the seam of a direction closed in u (v) to u (v), which must lie more than tol::kKnot (relative)
    // inside the range: the patches are cut there and rotated, the knots start at u with the
    // old span widths, and each loop point keeps its place on the geometry (old span i
    // becomes span (i - s) mod n); a loop reaching both ends of the range keeps them as the
    // new range ends, so the domain rectangle stays one.
    void SplitAtU(double u) override;
    void SplitAtV(double v) override;
    // A plain copy.
    std::unique_ptr<CGeo> ToBezier(double tolerance) const override;

    // --- relaxed projection (SurfaceProjection.cpp) ---
    // At most 50 Newton-like steps towards target, the step factor falling from 1 by 0.019
    // per step, each step stopped at the next knot line; the last parameter point (u, v, 0),
    // also when the steps run out.
    CVertex ProjectPointFrom(const CVertex& target, const CVertex& start) const;

    // --- patch-border curves (BezSurfBorderCurves.cpp); curves belong to the caller ---
    // The curve through one control row of the first patchCount patches of a patch row, one
    // segment per patch: patchRow < 0 takes row 0 and control row 0, patchRow >= nv the last
    // control row of the last patch row, else control row netRow (negative: from the end).
    // Null for patchCount <= 0; std::invalid_argument for a control row the patch lacks; a
    // patch count beyond the row is the patches' out-of-range error.
    std::unique_ptr<CCseg> GetIsoCurve(std::int32_t patchRow, std::int32_t patchCount, std::int32_t netRow) const;
    // The same across: the first control column of patch column max(patchColumn, 0) (past
    // the last column: the last control column of the last one), patch rows rowStart ..
    // rowEnd - 1. Null when that range is empty.
    std::unique_ptr<CCseg> GetBoundaryCurve(std::int32_t patchColumn, std::int32_t rowStart, std::int32_t rowEnd) const;
    // The interior knot lines, named like the surface: nu - 1 curves along v, then nv - 1
    // along u.
    std::unique_ptr<CGroupArray> GetBoundary() const;
    // Writes the curve's segments 0 .. count into control row netRow of patches 0 .. count
    // (storage order): a segment of lower degree raised first, one of higher degree only its
    // ends into the row's ends. std::invalid_argument for a patch, segment or row missing.
    void MatchCurveDegrees(std::int32_t count, std::int32_t netRow, const CCseg& curve);

    // --- plane sections as parameter polylines and curves (BezSurfPlaneSection.cpp) ---
    // The section polyline with the plane (one plane of SectionByPlanes, run on a copy) that
    // passes nearest to the plane's origin, as its (u, v, 0) points; null for a zero normal,
    // no section or a section without points.
    std::unique_ptr<CVertexArray> GetSectionPolyline(const CPlane& plane) const;
    // GetSectionPolyline of every plane, in order. Planes of one normal share one turned copy of
    // the surface, so a family of parallel planes costs one copy instead of one per plane.
    std::vector<std::unique_ptr<CVertexArray>> GetSectionPolylines(std::span<const CPlane> planes) const;
    // The section across the nu patch columns as a cubic CCseg of nu segments: joints at the
    // polyline's points on u knots, inner points from the neighbouring patches put onto the
    // plane at their first row (points not found stay at the origin); null when
    // GetSectionPolyline is. Not const only because CGeo::IntersectPlane (a curve's parameter)
    // owns the const signature.
    using CGeo::IntersectPlane;
    std::unique_ptr<CCseg> IntersectPlane(const CPlane& plane);

    // --- join smoothing and queries (BezSurfSmoothing.cpp) ---
    // Raises the v degree of the first patch row to 3, then makes the control points next to
    // every interior joint of its point rows 0 .. 3 collinear with the joint: between two
    // curved patches the joint moves halfway to the line through its neighbours, next to a
    // straight patch the curved side's point is projected onto the straight leg.
    void SmoothPatchJoins();
    // Exactly one patch, and that one planar.
    bool IsPlanar() const override;
    // The corner centroid of the patch nearest to the line (distance |(C - P) x D|, D as
    // given), the first on ties; the origin without patches.
    CVertex ClosestPointToLine(const SLine& line) const override;
    // The mesh's centroid when there is one, else the corner centroids weighted by their
    // corner areas (the origin when these add up to kMinCentroidWeight or less).
    CVertex GetCentroid() const override;
    // The base box (mesh, wireframe) when it has extent in all three axes; otherwise that box
    // widened by the control points of every patch.
    SBox3D GetBoundingBox() const override;

    // --- the net ---
    const CPatchGrid& GetPatches() const { return m_patches; }
    CPatchGrid& Patches() { return m_patches; }
    // Patch (i, j), checked.
    const CPatch& GetPatch(std::int32_t column, std::int32_t row) const;
    // Sum of the v degrees of patch column i: the point rows of that column minus one.
    std::int32_t SumDegreesV(std::int32_t column) const;
    // Point row r of the bottom patch row (r < 0 counts from the top of each patch), shared
    // border points once (from the right patch). 1 + the u degrees of the row columns.
    CPointGrid GetPointRow(std::int32_t r) const;
    // The inverse; a row of another length than GetPointRow gives is refused (false). When r
    // is a patch's last row and there are more patch rows, the patch above gets the same points
    // in its first row (the lower u degree raised first).
    bool SetPointRow(std::int32_t r, const CPointGrid& points);
    // Every patch column (row) raised to its largest u (v) degree, the shared interior border
    // points set from the neighbour below (left).
    void UnifyDegreesU();
    void UnifyDegreesV();
    // Width of span i of the u knot vector: 1 when uniform, else knot[j + 1] - knot[j] with
    // j = i + order - 1 (order 0 counting as 1); checked.
    double GetKnotSpan(std::int32_t i) const;

    // --- borders between patches ---
    // True when every examined shared border matches within tol::kCoarse. Each mismatching point of a
    // pair with equal point counts writes one debug log line; after the first mismatch only
    // the first neighbour pair of each later patch row (pair of rows) is examined.
    bool CheckPatchMatch() const;
    // Copies the right (upper) neighbour's border onto the left (lower) one; v pass last.
    void MatchPatchBorders();
    // Appends other at side 1 (end of u), 4 (start of u), 2 (end of v) or any other code
    // (start of v). Refused (0, nothing changed) for null, for this surface itself, for
    // differing patch counts across the border, or a border corner gap above 0.01. The joined
    // direction becomes uniform; mesh, wireframe and sections are dropped; a surface trimmed
    // to its domain rectangle gets the new rectangle. Returns 1 when joined.
    std::int32_t Join(const CBezSurf* other, std::int32_t side);

    // --- power basis, volumes and the area distribution (BezSurfVolume.cpp) ---
    // A copy whose patches hold power-basis coefficients (CPatch::ToPowerBasis); the caller
    // owns it. Only the volume code and the writers read such a copy.
    std::unique_ptr<CBezSurf> CopyToPowerBasis() const;
    // On a power-basis copy: entry (k, l) of every patch times (1/wu)^k (1/wv)^l, wu and wv
    // the widths of its knot spans (1 when uniform).
    void ScalePatchesBySpans();
    // The signed volume between the surface and the plane z = 0, measured along z.
    double GetTotalVolume() const override;
    // On a power-basis copy with uniform knots: the volume along z under the region between
    // the lower and the upper parameter polyline ((u, v) points in patch units): whole patch
    // rows covering both, less the strips below the lower and above the upper polyline.
    double CalcRegionVolume(std::span<const CVertex> lower, std::span<const CVertex> upper) const;
    // The same with the whole-patch volumes taken from `whole` (WholePatchVolumes of this
    // copy) when it holds one per patch: many regions of one surface integrate each patch once.
    double CalcRegionVolume(std::span<const CVertex> lower, std::span<const CVertex> upper,
                            std::span<const double> whole) const;
    // VolumeIntegral over the whole of every patch, in storage order (row by row), on a
    // power-basis copy.
    std::vector<double> WholePatchVolumes() const;
    // The cross-section area along x of a product surface (uniform knots, x growing with v,
    // starting at x = 0): exactly 1000 points (x, area, 0) from x = 0 to x = d, d the x of the
    // surface at the corner (nu, nv). Slice rows are filled in parallel; the result does not
    // depend on the thread count. The caller owns the array.
    std::unique_ptr<CVertexArray> CalcAreaDistribution() const;

    // --- bending around an axis (BezSurfBending.cpp) ---
    // Bends the surface in place around the rotation axis with radius R (the coordinate on
    // the arc axis becomes arc length on the cylinder): spans cut until none bends by more
    // than 20 degrees (or the surface exceeds 2000 patches), degrees raised, every patch bent
    // and re-fitted in a parallel loop, trim loops carried over by projection. The tolerance
    // is not used. Nothing for R = 0.
    void PrepareAlongAxis(double radius, std::int32_t rotationAxis, std::int32_t arcAxis, double tolerance) override;
    // Passes over all spans, cutting a span in u (v) at its middle when its extent along the
    // arc axis divided by R exceeds limit, until a pass cuts nothing; ends at once when a test
    // leaves more than 2000 patches.
    void SplitForBend(double radius, double limit, std::int32_t arcAxis);
    // Raises p (q) of a patch to 3 when one of its point rows (columns) spreads more than 0.1
    // along the arc axis.
    void RaiseDegreesForBend(std::int32_t arcAxis);
    // CPatch::PrepareAlongAxis on every patch, in a parallel loop.
    void BendPatches(double radius, std::int32_t rotationAxis, std::int32_t arcAxis);
    // Every trim-loop point (u, v) becomes the parameters (u', v', 0) of the bent point of the
    // unbent surface at (u, v), projected from (u, v).
    void RemapTrimLoops(const CBezSurf& unbent, double radius, std::int32_t rotationAxis, std::int32_t arcAxis);

private:
    // The sections SectionByPlanes makes, one per position along params.direction (the frame
    // and the early refusal from params), on one turned copy (shrunk to the trim when asked).
    std::vector<CPlaneSection> CutAtPositions(const CSectionParams& params, std::span<const double> positions,
                                              bool shrink) const;
    // The patch grid holds nu x nv patches in nu columns.
    bool GridFitsCounts() const
    {
        return m_nu >= 0 && m_nv >= 0 && m_patches.GetColumns() == static_cast<std::uint32_t>(m_nu) &&
               m_patches.GetCellCount() == std::size_t(m_nu) * std::size_t(m_nv);
    }
    // A point's patch and its local parameters there.
    struct SLocal {
        const CPatch* patch = nullptr;
        double s = 0.0, t = 0.0;
        double wu = 1.0, wv = 1.0; // span widths; 1 for a uniform vector
        bool explicitU = false, explicitV = false;
    };
    class CCornerNormals;
    SLocal Locate(double u, double v) const;
    SLocal LocateInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV) const;
    // The unit normal from the patch derivatives du, dv at l, scaled by its span widths (as taken
    // when shorter than tol::kNoDirection).
    static CVektor UnitNormal(const CVektor& du, const CVektor& dv, const SLocal& l);
    // One patch of that net; nu = nv = 1, uniform knots.
    void SetSinglePatch(CPointGrid net);
    void BuildFromNet(const CPointGrid& net, std::span<const std::uint8_t> degreesU,
                      std::span<const std::uint8_t> degreesV);
    void SetLoopsAndCheckClosed(const CVertexMatrix* loops);
    // Installs the knot vectors after the patch counts are set; CGeoException 30505 unless
    // both have the Bezier form.
    void TakeKnots(const CKnotenvektor& knotsU, const CKnotenvektor& knotsV);
    std::unique_ptr<CGeo> IsoCurve(const CVertex& p0, const CVertex& p1, bool alongU) const;
    // SplitPatchColumnAt (alongU) / SplitPatchRowAt; SplitAtU / SplitAtV.
    bool SplitPatchLineAt(bool alongU, double x);
    void MoveSeam(bool alongU, double x);

    CPatchGrid m_patches;
};
