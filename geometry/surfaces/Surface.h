#pragma once
// The common base of the parametric surfaces (piecewise Bezier and NURBS): patch counts, closed
// flags, name, the two knot vectors, the trim loops in the parameter plane, the rational flag
// and the last plane-section result; the surface operations through which tessellation,
// sections, wireframes and curves reach either kind; and the record that precedes every stored
// surface in a project file.
//
// Stored form (framework archive, class "CSurface", schema 3, versionable), little-endian:
//   int32 nu * nv (ignored on loading), int32 nv, int32 nu, int16 closedU, int16 closedV,
//   int32 colour, CString name, uint8 rational, int32 trim kind, int32 reserved,
//   knot record U, knot record V (CKnotenvektor::Serialize, no class tag),
//   then, unless the kind is TRIM_NONE, the loop matrix (CVertexMatrix::Serialize, no tag).
// Storing writes GetTrimType(). Loading maps the stored kind by the archive's document
// version: below 280 a matrix always follows; 280 and 281 stored an index 0..3 for the kinds
// 1, 2, 4, 8 (other values as they are); from 282 on the kind itself. The mapped kind only
// decides whether a matrix is read: the kind is always recomputed from the loops. `reserved`
// is kept and written back unchanged. Negative patch counts are refused with the archive's
// exception; the subclass checks its counts against its own data.
//
// Reading operations (evaluation, derivatives, normals, ranges, border flags) keep no state:
// several threads may call them on one surface at once.
//
// Where CSurface lives (in geometry/surfaces/):
//   Surface.cpp:             stored form, evaluation, knots, ranges, closed flags, splits, parts
//   TrimLoops.cpp:           trim loops: setting, checking, closing, normalising, trimmed ranges
//   ParamPolylines.cpp:      parameter grids and lines, polylines, knot-line snapping, loop refinement
//   ModelSpaceLoops.cpp:     model-space curves mapped to parameter loops, seam splitting
//   SurfaceProjection.cpp:   point projection (Newton, seam and knot snapping), straightness on the surface
//   SurfaceNormalOffset.cpp: the point at a normal offset
//   SurfaceCurves.cpp:       curves along parameter segments, loop curves, silhouettes
//   SurfaceLoopCurves.cpp:   trim boundary curves
//   SurfaceSections.cpp:     plane sections
//   SurfaceTessellation.cpp: meshes (GenTrirep), edge subdivisions
//   TrimmedFaceMesh.cpp:     meshes of trimmed faces, meshes trimmed by curves
//   SegmentCount.cpp:        segment counts by chord and tolerance
//   SurfaceMeshOwner.cpp:    span lookups and normals the mesher calls back
//   SurfaceWireframe.cpp:    wireframe
//   SurfaceIsoColour.cpp:    curvatures, kink angles, iso colour values and frames
//   SurfaceIsoTexture.cpp:   iso colour textures
//   FaceBuilders.cpp:        extruded faces, face loops, tangent planes, fitting to loop extents

#include "geometry/core/Geo.h"
#include "geometry/core/Grid2D.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/curves/Knotenvektor.h"
#include "geometry/mesh/MeshSurface.h"
#include "geometry/mesh/SectionParams.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

class CFaceLoops;
class CGroupArray;
class CPlane;
class CSpline;
struct SProjectionSamples;
class CCseg;

// How the trim loops use the parameter domain (the values are stored in project files).
enum TrimType : std::int32_t {
    TRIM_NONE = 1,         // no loops: the whole domain
    TRIM_DOMAIN = 2,       // one loop along the domain boundary through all four corners
    TRIM_DOMAIN_HOLES = 4, // loop 0 along the domain boundary, the others holes
    TRIM_GENERAL = 8,      // anything else
};

// The sides of the parameter domain a point lies on; a corner has one u bit and one v bit.
enum BoundarySide : std::int32_t {
    SIDE_NONE = 0,
    SIDE_U_MIN = 1,
    SIDE_U_MAX = 2,
    SIDE_V_MIN = 16,
    SIDE_V_MAX = 32,
};
inline constexpr std::int32_t SIDE_ALL_CORNERS = SIDE_U_MIN | SIDE_U_MAX | SIDE_V_MIN | SIDE_V_MAX; // 51

// Derivative records, each in the order the tessellation and curvature code read them.
struct SSurfaceDerivs {
    CVektor su, suu, sv, svv, suv;
};
struct SDerivsAndNormal {
    CVektor su, sv, normal; // normal of unit length
};
// First and second derivative in one direction: {Su, Suu} or {Sv, Svv}.
struct SDirectionDerivs {
    CVektor d1, d2;
};
// The point with both first derivatives.
struct SPointDerivs {
    CVertex point;
    CVektor su, sv;
};

// Tessellation: the segment counts of the two knot-grid edges leaving a node in +u and +v
// (1 .. CSurface::kMaxChordSegments; 0 in the last column or row, where none leaves).
struct SEdgeSubdivision {
    std::uint8_t u = 0;
    std::uint8_t v = 0;
};
using CSubdivisionGrid = TGrid2D<SEdgeSubdivision>;

class CSurface : public CGeo, public CMeshSurface {
    DECLARE_SERIAL(CSurface)
public:
    CSurface();
    explicit CSurface(const CString& name);
    // New identity and the copyable attachments (a mesh is cloned); no section result.
    CSurface(const CSurface& other);
    CSurface& operator=(const CSurface& other);
    ~CSurface() override;

    void Serialize(CArchive& ar) override;

    // --- the surface operations; the base answers neutrally (origin, zero vectors, null).
    // A surface kind evaluates in eight: Evaluate, GetPointAndDerivsInSpan, GetDerivsAndNormal,
    // GetDerivs and the four direction forms; the first derivatives alone and the normals are
    // taken from those here. ---
    virtual void ResetKnotsU();
    virtual void ResetKnotsV();
    virtual std::int32_t GetKnotCountU() const;
    virtual std::int32_t GetKnotCountV() const;
    virtual std::int32_t GetMaxDegreeU() const;
    virtual std::int32_t GetMaxDegreeV() const;
    virtual std::int32_t GetPatchDegreeU(std::int32_t column, std::int32_t row) const;
    virtual std::int32_t GetPatchDegreeV(std::int32_t column, std::int32_t row) const;
    virtual bool IsPlanar() const;
    virtual CVertex Evaluate(double u, double v) const;
    // The point, Su and Sv in one pass (the spans found once): what normals, tessellation,
    // projection and curves on the surface ask for. A negative span is the span holding the
    // parameter, as Evaluate finds it.
    static constexpr std::int32_t kSpanOfParam = -1;
    virtual void GetPointAndDerivsInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV,
                                         SPointDerivs& out) const;
    void GetPointAndDerivs(double u, double v, SPointDerivs& out) const
    {
        GetPointAndDerivsInSpan(u, v, kSpanOfParam, kSpanOfParam, out);
    }
    // The first derivative of one direction: d1 of the direction forms.
    CVektor GetDerivUInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV) const
    {
        SDirectionDerivs d;
        GetDerivsUInSpan(u, v, spanU, spanV, d);
        return d.d1;
    }
    CVektor GetDerivU(double u, double v) const
    {
        SDirectionDerivs d;
        GetDerivsU(u, v, d);
        return d.d1;
    }
    CVektor GetDerivVInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV) const
    {
        SDirectionDerivs d;
        GetDerivsVInSpan(u, v, spanU, spanV, d);
        return d.d1;
    }
    CVektor GetDerivV(double u, double v) const
    {
        SDirectionDerivs d;
        GetDerivsV(u, v, d);
        return d.d1;
    }
    virtual void GetDerivsAndNormal(double u, double v, SDerivsAndNormal& out) const;
    virtual void GetDerivs(double u, double v, SSurfaceDerivs& out) const;
    // Evaluate and GetDerivs in one call, their results to the bit: what Newton steps ask for.
    // A surface kind takes both from one pass where the sums agree.
    virtual void GetPointAndSecondDerivs(double u, double v, CVertex& point, SSurfaceDerivs& out) const;
    virtual void GetDerivsUInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV,
                                  SDirectionDerivs& out) const;
    virtual void GetDerivsU(double u, double v, SDirectionDerivs& out) const;
    virtual void GetDerivsVInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV,
                                  SDirectionDerivs& out) const;
    virtual void GetDerivsV(double u, double v, SDirectionDerivs& out) const;
    // GetDerivsU(params[k], fixed) (alongU) or GetDerivsV(fixed, params[k]) into out[k], for k
    // up to the shorter span: the samples of one parameter line in one call, so that a surface
    // can take what the fixed parameter decides once. The results are those of the single calls.
    virtual void GetIsoLineDerivs(bool alongU, double fixed, std::span<const double> params,
                                  std::span<SDirectionDerivs> out) const;
    // All control points as one grid (shared borders once).
    virtual CPointGrid GetControlGrid() const;
    virtual void CheckClosedU();
    virtual void CheckClosedV();
    virtual void MakeSideOrthogonal(const CPlane& plane, std::int32_t side);
    virtual void SplitAtU(double u);
    virtual void SplitAtV(double v);
    virtual void GetPart(double ua, double va, double ub, double vb);
    // GetPart(umin, vmin, u, v): the part below the point.
    void GetPartU(double u, double v);
    // GetPart(u, v, umax, vmax): the part above the point.
    void GetPartV(double u, double v);
    virtual void SwapUV();
    // Curves on the surface, owned by the caller, or null.
    virtual std::unique_ptr<CGeo> GetIsoCurveU(const CVertex& p0, const CVertex& p1) const;
    virtual std::unique_ptr<CGeo> GetIsoCurveV(const CVertex& p0, const CVertex& p1) const;
    virtual std::unique_ptr<CGeo> GetCurveBetween(const CVertex& p0, const CVertex& p1, double tolerance) const;

    // --- geometry-interface operations shared by both kinds ---
    void DeleteTrirep() override;
    bool IsSurface() const override { return true; }
    std::int32_t GetType() const override { return GEO_NONE; }
    bool IsRational() const override { return m_rational != 0; }
    void SetName(const CString& name) override { m_name = name; }
    CString GetName() const override { return m_name; }
    // The mesh's box, else the wireframe's, else the empty box.
    SBox3D GetBoundingBox() const override;
    std::int32_t GetPatchCount() const override { return 0; }
    std::int32_t GetTriangleCount() const override;
    bool IsDesignSufficient(const CTridesign& design) const override;
    bool IsHitBySegment(const CGeo& segment) const override;
    // ReverseV, then the mesh's FlipNormal.
    void FlipNormal() override;
    // -1 when the chord misses the box, 1 when it hits and there is no mesh, else the mesh's.
    double GetSegmentHit(const CGeo& segment) const override;
    void ClearSections() override;
    // Iso lines at the knots inside the trimmed range, clipped by the loops, then the loops,
    // refined in the parameter plane (SurfaceWireframe.cpp). A loop matrix without rows
    // counts as untrimmed.
    void GenWireframe() override;
    // The surface points of plane index's polylines; null without result, outside the
    // family, or for a plane without polylines (SurfaceSections.cpp).
    std::unique_ptr<CVertexMatrix> GetSection(std::int32_t index) const override;

    // --- non-virtual operations ---
    // Drops loops, sections, mesh and wireframe unless the trimming is TRIM_NONE or TRIM_DOMAIN.
    void ClearDerivedData();
    // Drops sections, mesh and wireframe.
    void ClearTessellation();
    SParamRange GetParameterRange() const;
    // SIDE_* bits of a parameter point: within tol::kCoarse of the first / last span's width of a side.
    std::int32_t GetBorderFlags(const CVertex& uv) const;
    // What GetBorderFlags measures against: the parameter range and the width of the band
    // along each side within which a point lies on that side.
    struct SBorderBands {
        SParamRange range;
        double uMin, uMax, vMin, vMax;
    };
    SBorderBands GetBorderBands() const;
    // GetBorderFlags with the bands taken once, for a caller asking about many points.
    static std::int32_t BorderFlagsIn(const SBorderBands& bands, const CVertex& uv);
    TrimType GetTrimType() const;
    // TRIM_GENERAL: the box of all loop points (all 0 without points); otherwise the
    // parameter range.
    SParamRange GetTrimmedParamRange() const;
    // Unit Su x Sv; below tol::kNoDirection of length the cross product as it is (possibly zero).
    CVektor GetNormal(double u, double v) const;
    CVektor GetNormalInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV) const;
    // Derivative along the parameter direction (x, y of `direction`, normalised). A negative
    // component at a knot takes the span below the knot (one-sided).
    CVektor GetDirectionalDeriv(double u, double v, const CVertex& direction) const;
    // The spans GetDirectionalDeriv takes at (u, v) for the direction.
    void DirectionalSpans(double u, double v, const CVertex& direction, std::int32_t& spanU, std::int32_t& spanV) const;
    // The parameter direction (x, y of `direction`) normalised as GetDirectionalDeriv takes it
    // (left as it is below tol::kNoDirection of length).
    static void UnitParamDirection(const CVertex& direction, double& du, double& dv);
    CVektor GetDirectionalDerivInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV,
                                      const CVertex& direction) const;
    // The end of the v range: the last domain knot of the v vector.
    double GetParamLimit() const;

    // --- trim loops (TrimLoops.cpp). Loops are (u, v, 0) polylines; after a passing
    // NormalizeTrimLoops each is closed, inside the range, loop 0 counterclockwise and the
    // others clockwise. Loops handed in come from files and readers: nothing is assumed. ---
    std::int32_t GetTrimLoopCount() const;
    // Loop i itself (not a copy), or null outside 0 .. count - 1.
    CVertexArray* GetTrimLoop(std::int32_t i);
    const CVertexArray* GetTrimLoop(std::int32_t i) const;
    // The trimmed range widened outwards to knots (a uniform vector's knot index as a double).
    SParamRange GetTrimmedSpanRange() const;
    // True without loops; else every loop has 4 .. 20000 points with |z| <= tol::kParamConfusion, is closed
    // within tol::kParamConfusion and lies inside the range, loop 0 has an area >= 0, the others <= 0.
    bool CheckTrimLoops() const;
    // The loops become the domain rectangle, counterclockwise from (umin, vmin).
    void ResetTrim() override;
    // Replaces the loops by a copy of loop, counterclockwise: 1, or 0 (refused) for null,
    // fewer than 4 points or an area below tol::kParamConfusion. Mesh, wireframe and sections are dropped
    // whenever the loops are replaced, whatever the trimming was before.
    std::int32_t SetOuterTrimLoop(const CVertexArray* loop);
    // Adds a copy of loop as a clockwise hole (the domain rectangle first when there are no
    // loops); a loop whose box reaches around loop 0's becomes loop 0 and the old loop 0 a
    // hole. 1, or 0 for null or fewer than 4 points. Mesh, wireframe and sections are dropped.
    std::int32_t AddInnerTrimLoop(const CVertexArray* loop);
    // Row 0 as the outer loop, the others as holes, then NormalizeTrimLoops. Null or empty:
    // only the derived data are cleared.
    void SetTrimLoops(const CVertexMatrix* loops);
    // Flattens, clamps into the range, cleans (tol::kParamConfusion), closes and orients the loops. Loops
    // that then fail CheckTrimLoops stay as they are.
    void NormalizeTrimLoops();
    // Loops from the parameter-space curves of a face-loop record (the record stays its
    // owner's): the outer loop's first spline is sampled, the seam moved off it
    // (MoveSeamOffLoop), snapped to the borders, clipped, closed and cleaned; each spline of the inner group becomes a hole. Nothing for
    // TRIM_NONE and TRIM_DOMAIN, and nothing at all when the outer group is missing or
    // holds no spline.
    void AttachTrimLoops(const CFaceLoops& faceLoops);
    // Moves the seam of a direction the surface closes round off a parameter loop that runs
    // across it (out of the domain on one side, within a turn), and maps the loop into the new
    // domain; a surface that cannot move its seam keeps the loop as it was.
    void MoveSeamOffLoop(CVertexArray& loop);
    // Closes an open parameter loop: exactly when the gap is below tol::kParamConfusion, else at the
    // crossing of the end segments when it lies inside both, else along the boundary, else
    // by the polyline closing rule. Nothing for null or an empty loop.
    void CloseParamLoop(CVertexArray* polyline) const;
    // Snaps the first and last point onto the sides they lie on (tol::kParamConfusion); true when both lie on
    // the boundary. Needs 2 points (false otherwise).
    bool SnapLoopEndsToBoundary(CVertexArray& polyline) const;
    // Closes a loop whose ends lie on the boundary by the corners between them; false when an
    // end is not on the boundary.
    bool CloseLoopAlongBoundary(CVertexArray& polyline) const;

    // --- point projection (SurfaceProjection.cpp); parameter points are (u, v, z) ---
    // Moves u and / or v onto the nearest knot when it lies within 0.001 and within tol::kParamConfusion of
    // the span width (1 for a uniform vector); true when either moved.
    bool SnapToKnot(CVertex& point) const;
    // The parameter point on the seam where the segment p-q crosses it, on p's side of the
    // seam; p for a surface closed in neither direction.
    CVertex FindSeamCrossing(const CVertex& p, const CVertex& q) const;
    // Newton iteration (at most 50 steps) towards the surface point nearest to target; a step
    // never passes a knot line and wraps across the seam of a closed direction. Degenerate
    // derivatives or a singular system fall back to the grid search. result is written
    // only when the iteration converged.
    bool ProjectPointNewton(const CVertex& target, const CVertex& start, CVertex& result) const;
    // The same, with the surface point at start (Evaluate's to the bit), which the first step
    // evaluates anyway.
    bool ProjectPointNewton(const CVertex& target, const CVertex& start, CVertex& result, CVertex& startImage) const;
    // Derivative-free 3 x 3 grid search (at most 60 steps) starting on the knot spans around
    // start; result is written only on success.
    bool ProjectPoint(const CVertex& target, const CVertex& start, CVertex& result) const;
    // The length of the surface image of the parameter segment p-q (10 chords).
    double GetSegmentImageLength(const CVertex& p, const CVertex& q) const;
    // Whether the image of the segment p-q is nearly straight: twice the chord at least the
    // sampled image length, or that length below 0.001.
    bool IsStraightOnSurface(const CVertex& p, const CVertex& q) const;
    // The same with p's image given (Evaluate's point of p) and q's image handed back: a walk
    // along a polyline evaluates each point once.
    bool IsStraightOnSurface(const CVertex& p, const CVertex& pImage, const CVertex& q, CVertex& qImage) const;
    // For a closed direction: q within 0.001 of the first (last) span's width from the range
    // start (end) moves to the other end when that makes p-q straight on the surface; in u,
    // else in v, else (closed in both) in both. True when q changed.
    bool SnapAcrossSeam(const CVertex& p, CVertex& q) const;
    // The same with p's image given; q's new image is handed back when q changed.
    bool SnapAcrossSeam(const CVertex& p, const CVertex& pImage, CVertex& q, CVertex& qImage) const;

    // --- loops as 3D curves (SurfaceLoopCurves.cpp); curves owned by the caller ---
    // The loop's surface image: one GetCurveBetween piece per straight run of constant u (or
    // v), else per segment, chained into one curve where the pieces meet (tol::kConfusion). Null with
    // fewer than two points or when no piece could be made.
    std::unique_ptr<CGeo> LoopToCurve(const CVertexArray& loop, double tolerance) const;
    // The same walk, keeping every chain: pieces that do not meet stay separate members of
    // `chains` (appended), so no part of the loop is lost. With seamRunsApart a piece running
    // along a seam of a closed direction is a chain of its own: a reader mapping a chain back
    // to the parameter plane cannot tell on which side of the seam such a run lies.
    void LoopToChains(const CVertexArray& loop, double tolerance, CGroupArray& chains,
                      bool seamRunsApart = false) const;
    // Whether the parameter segment p-q lies on one side of the range in a closed direction
    // (within tol::kParamConfusion).
    bool IsSeamRun(const CVertex& p, const CVertex& q) const;
    // The 3D boundary of trim loop index; for index 0 of an untrimmed surface (TRIM_NONE or
    // TRIM_DOMAIN) the boundary of the parameter range at tolerance 0.1. Null for other
    // indices.
    std::unique_ptr<CGeo> GetTrimBoundaryCurve(std::int32_t index, double tolerance) const;

    // --- curves of parameter segments and polylines (SurfaceCurves.cpp); curves belong to
    // the caller ---
    // The image of the straight parameter segment p-q: refined at knot crossings and by
    // segment counts (chord max(tolerance, 0.001), 30 degrees), one piece per refined step: a
    // line where the patch is bilinear, else a cubic along the end tangents; ends exactly the
    // surface points. Null without patches or when every step is shorter than the tolerance.
    std::unique_ptr<CCseg> GetCurveAlongSegment(const CVertex& p, const CVertex& q, double tolerance) const;
    // The image of the segment p0-p1: the iso curve when u or v agree within tol::kParamConfusion, else
    // cubic pieces (refined at knot crossings, chord max(tol, 0.001), 20 degrees and the
    // normal angle) with exact ends. Null when both agree within tol::kParamConfusion or without patches.
    std::unique_ptr<CGeo> MapParamSegment(const CVertex& p0, const CVertex& p1, double tolerance) const;
    // Every straight run of constant u (v) one MapParamSegment piece, any other segment its
    // own, joined into one CCseg (tol::kConfusion). Null below two points or when no piece was made.
    std::unique_ptr<CCseg> ParamPolylineToCurve(const CVertexArray& polyline, double tolerance) const;
    // Trim loop i as a curve; without loops, i = 0 gives the domain rectangle. Null else.
    std::unique_ptr<CCseg> GetLoopCurve(std::int32_t i, double tolerance) const;
    // The outline seen along z: for 10 steps per u span the v where the normal's z changes
    // sign, mapped at tolerance 0.1. Null when no curve results.
    std::unique_ptr<CCseg> GetSilhouetteCurve() const;
    // (u, v, 0) with v where the normal's z at u turns from positive to not positive
    // (bisection to tol::kParamConfusion in the knot span where it does); (u, vmin, 0) when the bracket is
    // narrower than that.
    CVertex FindSilhouetteParam(double u) const;

    // --- model-space face loops in the parameter plane (ModelSpaceLoops.cpp); parameter
    // points are (u, v, 0), new containers belong to the caller ---
    // The curve sampled (5 points a segment below 2001 segments, then 4, 3, 2, down to 1
    // from 5001 on), projected, split at the seams, each row cleaned (tol::kParamConfusion) and snapped to
    // knot lines; rows of one point are left out. A single row is closed (CloseParamLoop)
    // when the curve is a loop; an open curve (3D ends apart by more than a hundredth of its
    // extent: one edge of a loop handed on by itself) keeps an open row from its start to its
    // end. Points on a pole (a border row shorter than 0.01, or one their 3D point sees at one
    // distance within 0.01 from off it: the middle of a sphere's hole at its pole) take the
    // parameter along the pole from their neighbours: between two, the pole's stretch from the
    // one's to the other's, across a seam the way that keeps a closed curve from winding round
    // it; stretches of half a turn (as short one way as the other) the way that leaves the
    // face on the loop's left, the row turning counterclockwise as outer trim loops do. Null
    // when the curve gives no polyline or no row of two points.
    std::unique_ptr<CVertexMatrix> MapCurveToParamLoops(const CSpline& curve) const;
    // The same from the sample grid in `grid`, made from this surface on first use
    // (ProjectionSamples.h): the caller keeps it no longer than the surface stays unchanged.
    std::unique_ptr<CVertexMatrix> MapCurveToParamLoops(const CSpline& curve, SProjectionSamples& grid) const;
    // One parameter point per 3D point: each projected (Newton) from the previous result, or
    // from the nearest point of a sample grid of about 5000 points when that lies nearer,
    // then snapped to knots. A patch that is an affine map of its parameters
    // (ParallelogramPatch.h) gives the same points in closed form, without a grid. Null for a
    // surface without patches.
    std::unique_ptr<CVertexArray> ProjectPolylineToParams(const CVertexArray& polyline) const;
    std::unique_ptr<CVertexArray> ProjectPolylineToParams(const CVertexArray& polyline, SProjectionSamples& grid) const;
    // Fills `grid` from this surface unless it was made already.
    void MakeProjectionSamples(SProjectionSamples& grid) const;
    // Samples per patch and direction of that grid for nu x nv patches: 5 .. 10.
    static std::int32_t ProjectionSamplesPerPatch(std::int32_t nu, std::int32_t nv);
    // A parameter loop cut where its image crosses the seam of a closed direction, the
    // crossings inserted, points on a seam side moved to the side nearer their neighbours;
    // rows meeting end to end joined again (tol::kConfusion). Null for a surface closed in neither
    // direction.
    std::unique_ptr<CVertexMatrix> SplitLoopAtSeams(const CVertexArray& loop) const;
    // A point on a side of a closed direction moved to the opposite side: bit 1 of which in
    // u, bit 2 in v. True when it moved.
    bool MoveToOppositeSeamSide(CVertex& point, std::int32_t which) const;

    // --- trim loops from model-space face loops through a temporary mesh (TrimmedFaceMesh.cpp) ---
    // Derives the trim loops from the 3D curves of the record (which stays its owner's): a
    // coarse mesh of the untrimmed surface is cut along the curves' parameter images, the face
    // side kept (the largest inside region; the other side when the loops say the first guess
    // was wrong), cut by the holes, and its boundary installed as the loops. A closed surface
    // whose outer loop was cut at the seam gets its seam moved off the face first, unless that
    // loop runs along the seam both ways (the seam's edge there and back: the face holds the
    // seam): then the seam stays and the loops' sides tell the face, and a loop that parts
    // nothing off (round the whole domain) keeps all of it. The mesh is
    // deleted on every path; a mesh that yields no boundary leaves the surface untrimmed.
    // Nothing at all for TRIM_NONE or a record without groups. A face holding a bound that runs
    // an edge there and back (the seam of its closed surface) is the part that bound lies in:
    // the rest of the surface where the outer loop encloses the part without it (the whole
    // parameter domain round that loop's image), and such a bound cuts nothing. Throws
    // CGeoException when neither part holds it: the loops then do not tell the face.
    void TriangulateTrimmedFace(const CFaceLoops& faceLoops);
    // Cuts the attached mesh along the parameter images of the curve or of a group's curves
    // (recursively); the number of parameter rows used. With markEdges every face-boundary edge
    // of the mesh also becomes an outer-loop edge. 0 for null or no spline. With `travel` each
    // row's parameter displacement (its last point less its first, u in x and v in y) is added
    // to it: a loop running round a closed direction travels that direction's whole range.
    std::int32_t TrimMeshByCurves(const CGeo* curves, bool markEdges, CVektor* travel = nullptr);
    // The same with the projection grid of this surface as it stands (see MapCurveToParamLoops).
    std::int32_t TrimMeshByCurves(const CGeo* curves, bool markEdges, CVektor* travel, SProjectionSamples& grid);

    // --- fitting to face loops (FaceBuilders.cpp). Extent of the outer loop along a unit
    // direction n: [tmin, tmax]; margin m = min(0.1 (tmax - tmin), 1); the low plane lies at
    // (tmin - m) n, the high plane at (tmax + m) n, both with normal n. ---
    // Moves the first and last column onto the planes of d1, then the first and last row
    // onto those of d2 (both normalised), then attaches the loops by their loop space.
    // Without an outer loop nothing is moved.
    void FitToLoopExtents(const CFaceLoops& faceLoops, const CVektor& d1, const CVektor& d2);
    // A clone whose first and last row are moved onto the planes of the direction, with the
    // loops attached; owned by the caller. On a surface closed round (a tube), between an
    // outer loop and one hole that each run once round it in a plane, it is the band between
    // their planes, untrimmed.
    std::unique_ptr<CSurface> CreateExtrudedFace(const CVektor& direction, const CFaceLoops& faceLoops) const;
    // Attaches the loops of the record by their loop space: parameter-space loops through
    // AttachTrimLoops, model-space loops through TriangulateTrimmedFace; else none.
    void AttachFaceLoops(const CFaceLoops& faceLoops);
    // The plane at the first point of the last trim loop (CRefusedGeometry when that loop is
    // empty: loops come from files and projects); untrimmed: through (umin, vmin) with the normal at (umin, vmax).
    CPlane GetTangentPlane() const;

    // --- fields ---
    std::int32_t GetNu() const { return m_nu; }
    std::int32_t GetNv() const { return m_nv; }
    bool IsClosedU() const { return m_closedU != 0; }
    bool IsClosedV() const { return m_closedV != 0; }
    const CKnotenvektor& GetKnotsU() const { return m_knotsU; }
    const CKnotenvektor& GetKnotsV() const { return m_knotsV; }
    CKnotenvektor& KnotsU() { return m_knotsU; }
    CKnotenvektor& KnotsV() { return m_knotsV; }
    const CVertexMatrix* GetTrimLoops() const { return m_trimLoops.get(); }
    // Takes the loops over (null: untrimmed). No other derived data changes.
    void SetTrimLoopMatrix(std::unique_ptr<CVertexMatrix> loops) { m_trimLoops = std::move(loops); }
    // The polylines of the last plane-section family, or null.
    const CSectionResult* GetSectionResult() const { return m_sectionResult.get(); }
    void SetSectionResult(std::unique_ptr<CSectionResult> result) { m_sectionResult = std::move(result); }
    std::int32_t GetReserved() const { return m_reserved; }

    // Domain knot i of a knot vector: i when uniform, else the stored span knot (checked).
    static double DomainKnot(const CKnotenvektor& knots, std::int32_t i);

    // --- what a mesh asks of its surface (SurfaceMeshOwner.cpp) ---
    CVertex EvaluateUV(double u, double v) const override { return Evaluate(u, v); }
    CVektor NormalInSpans(double u, double v, std::int32_t spanU, std::int32_t spanV) const override;
    std::int32_t SpanOfU(double u) const override;
    std::int32_t SpanOfV(double v) const override;
    double LocalU(double u, std::int32_t span) const override;
    double LocalV(double v, std::int32_t span) const override;
    SParamRange ParamRangeUV() const override { return GetParameterRange(); }
    bool ClosedInU() const override { return IsClosedU(); }
    bool ClosedInV() const override { return IsClosedV(); }
    double NextDistinctKnotUV(int direction, double t) const override;
    double PrevDistinctKnotUV(int direction, double t) const override;
    // ---- iso colours (SurfaceIsoTexture.cpp)
    std::int32_t PatchCountU() const override { return m_nu; }
    std::int32_t PatchCountV() const override { return m_nv; }
    // ComputeIsoColorTexture with the request's value function, handed to the registered
    // store's StorePatch; without a store nothing is computed.
    void CalcIsoColorTexture(std::int32_t spanU, std::int32_t spanV, std::int32_t tile,
                             const SIsoColorSettings& request) const override;
    // ---- end of iso colours

    // --- parameter-plane polylines and knot lines (ParamPolylines.cpp). Points are (u, v, 0);
    // polylines change in place; new arrays belong to the caller. ---
    // Constant v, count steps per u span (nu x count + 1 points); null when that exceeds
    // kMaxPolylineSegments. GetParamLineV likewise across.
    std::unique_ptr<CVertexArray> GetParamLineU(double v, std::int32_t count) const;
    std::unique_ptr<CVertexArray> GetParamLineV(double u, std::int32_t count) const;
    // Rows of constant u at the u values of GetParamLineU, each GetParamLineV(u, countV).
    std::unique_ptr<CVertexMatrix> GetParamGrid(std::int32_t countU, std::int32_t countV) const;
    // The points (u_i, v_j, 0) at the distinct domain knots inside the box, row by row.
    CPointGrid GetKnotGrid(const SParamRange& box) const;
    void EvaluatePolyline(CVertexArray& polyline) const;
    // The points of the grid us x vs: out[i * vs.size() + j] = Evaluate(us[i], vs[j]), the
    // layout of GetParamGrid's rows. The results are those of the single calls to the bit; a
    // surface kind takes what one parameter decides once for its whole line. An `out` of
    // another size than us.size() x vs.size() is an invalid argument.
    virtual void EvaluateParamGrid(std::span<const double> us, std::span<const double> vs, std::span<CVertex> out) const;
    // The points of the parameter points params[k] (u in x, v in y) into out[k], for k up to
    // the shorter span: Evaluate's results to the bit. A surface kind takes what successive
    // points share once (the basis of a parameter whose bits stay, as along an iso line).
    virtual void EvaluatePoints(std::span<const CVertex> params, std::span<CVertex> out) const;
    // 1 along a knot line v = const, 2 along u = const (both within tol::kParamConfusion), else 0.
    std::int32_t IsKnotLineEdge(const CVertex& p, const CVertex& q) const;
    // Every segment cut into CalcSegmentCount equal steps.
    void SubdividePolyline(CVertexArray& polyline, const CTridesign& design) const;
    // A point on every knot line a segment crosses, nearer first; a point within tol::kParamConfusion of a
    // crossing is moved onto it. Segments along knot lines are left alone unless the design
    // has TRIDESIGN_STRAIGHT_EDGES.
    void InsertKnotCrossings(CVertexArray& polyline, const CTridesign& design) const;
    // Points within tol::kCoarse of a knot line moved onto it, the other coordinate taken from the
    // segment that crosses the line. In a direction whose parameter range is below 1 the window
    // is tol::kCoarse times the range.
    void SnapToKnotLines(CVertexArray& polyline) const;
    // Loops and knot vectors converted to integer spans (span i from i to i + 1).
    void RefineTrimLoops();
    // The angle correction of loops from surfaces of revolution (v only).
    void ReparametrizeTrimLoops();

    // --- tessellation segment counts (SegmentCount.cpp) ---
    // The size, angle and submin criteria ask for at most kMaxSegments steps a segment; the
    // chord criterion (sektol) for up to kMaxChordSegments (what an 8-bit count holds), which
    // bounds a knot cell's mesh to 2 x 250^2 = 125,000 triangles however small the tolerance;
    // large single-span faces at 0.01 mm ask for about 230.
    static constexpr std::int32_t kMaxSegments = 30;
    static constexpr std::int32_t kMaxChordSegments = 250;
    // Knot-line edges count 1 unless the design asks for straight edges; else the largest
    // count of the design's criteria (1 .. kMaxChordSegments).
    std::int32_t CalcSegmentCount(const CVertex& p, const CVertex& q, const CTridesign& design) const;
    // The same for a caller that takes the larger of the count and `floor`: that larger value is
    // the same, but the chord samples are not taken where a ceiling shows they cannot raise it.
    std::int32_t CalcSegmentCount(const CVertex& p, const CVertex& q, const CTridesign& design, std::int32_t floor) const;
    // Steps whose chords stay within tolerance of the image of p-q: the largest curvature of
    // 17 samples along it (1 .. kMaxChordSegments).
    std::int32_t CalcChordSegments(const CVertex& p, const CVertex& q, double tolerance) const;
    // Whether a chord count above `bar` may come from some line inside the cell from a to c
    // along u (alongU) or v at a quarter, half or three quarters across; false only where a
    // ceiling of their samples proves none does.
    bool InnerLinesMayRaise(bool alongU, const CVertex& a, const CVertex& c, double tolerance, std::int32_t bar) const;

    // --- tessellation (SurfaceTessellation.cpp) ---
    // Keeps a mesh at least as fine as the design, else builds one: structured in the knot
    // cells, then for trimmed surfaces cut by the loops, classified, optionally optimised,
    // evaluated, with normals and edge marks.
    void GenTrirep(const CTridesign& design) override;
    // GenTrirep with a design from the box diagonal d: sektol max(0.001 d, 0.001), trisize
    // max(0.55 d, 0.01), 35 degrees, submin 1, TRIDESIGN_DEFAULT.
    void GenTrirepAuto() override;
    // Segment counts of the knot grid of the trimmed span range (nU + 1 columns, nV + 1
    // rows), balanced until every cell has equal counts on two opposite sides and opposite
    // counts differ at most by the halving rule. Empty without a knot grid.
    CSubdivisionGrid CalcEdgeSubdivisions(const CTridesign& design) const;
    CSubdivisionGrid CalcEdgeSubdivisions(const CTridesign& design, const CPointGrid& knotGrid) const;

    // --- the normal-offset point (SurfaceNormalOffset.cpp) ---
    // Marches v from the first v knot in steps of 0.1 until the point offset by r along the
    // normal (turned so that n.x - n.y - n.z >= 0) reaches x = r, at most to the last v knot,
    // then bisects to tol::kParamConfusion. arc gets the cubic arc from its point K (x = 0) on the line x = r
    // of the normal plane to the surface point P, its control point 1 at x = 0. Returns
    // (u, v, 0) at the found v; r <= 0 does not march and gives the first v knot.
    CVertex FindNormalOffsetPoint(double u, double r, std::array<CVertex, 4>& arc) const;

    // --- curvature measures and iso-colour values (SurfaceIsoColour.cpp). Angles in radians,
    // curvatures in 1/mm; all read the surface only, so any number of threads may ask. ---
    // The frame (X', Y', Z') the directional quantities are measured in: the axes, or for
    // identifiers 6 and 10 turned about z so that Y' points away from the axis x = 0, y = c.y
    // parallel to z (c the centre of the circle through the surface at u = 0 and three v).
    std::array<CVektor, 3> GetIsoFrame(double u, double v) const { return GetIsoFrame(u, v, GetIsoFrameCentre()); }
    // That centre c (the origin for other identifiers). It depends on the surface only: a
    // caller sampling many points takes it once and hands it to the overloads that take it.
    CVertex GetIsoFrameCentre() const;
    std::array<CVektor, 3> GetIsoFrame(double u, double v, const CVertex& centre) const;
    // The angle between the normals on both sides of the u (v) knot line through the point;
    // NaN (u) and 0 (v) off the knot lines.
    double GetKinkAngleU(double u, double v) const;
    double GetKinkAngleV(double u, double v) const;
    // (k1, k2), k1 <= k2, signs by the orientation Su x Sv; (0, 0) where |2H| >= 1e12.
    std::pair<double, double> GetPrincipalCurvatures(double u, double v) const;
    // Normal curvature along X' projected into the tangent plane (mode 1) or across it (any
    // other mode); +-infinity where the direction has no length.
    double GetDirectionalCurvature(double u, double v, std::int32_t mode) const
    {
        return GetDirectionalCurvature(u, v, mode, GetIsoFrameCentre());
    }
    double GetDirectionalCurvature(double u, double v, std::int32_t mode, const CVertex& centre) const;
    // The value pair of an iso kind (1 .. 7, 12 .. 14); (0, 0) for any other kind.
    std::pair<double, double> GetIsoColorValue(std::int32_t kind, double u, double v) const
    {
        return GetIsoColorValue(kind, u, v, GetIsoFrameCentre());
    }
    std::pair<double, double> GetIsoColorValue(std::int32_t kind, double u, double v, const CVertex& centre) const;

protected:
    // Copies the surface fields (not the CGeo part, not the section result).
    void CopySurfaceFields(const CSurface& other);
    // Drops sections, mesh and wireframe (by this class's own operations).
    void DropDerivedAttachments();

    std::int32_t m_nu = 0;
    std::int32_t m_nv = 0;
    std::int16_t m_closedU = 0;
    std::int16_t m_closedV = 0;
    CString m_name;
    CKnotenvektor m_knotsU;
    CKnotenvektor m_knotsV;
    std::unique_ptr<CVertexMatrix> m_trimLoops;
    // Never copied, never stored: parameter points (u, v, 0) and tangents per plane.
    std::unique_ptr<CSectionResult> m_sectionResult;
    std::uint8_t m_rational = 0;
    std::int32_t m_reserved = 0;
};

// Maps a stored trim kind to the kind in force for the document version of the file.
std::int32_t MapStoredTrimType(std::int32_t stored, std::uint16_t documentVersion);
