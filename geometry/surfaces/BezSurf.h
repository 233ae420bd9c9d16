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

#include "geometry/curves/Spline.h"
#include "geometry/surfaces/PatchGrid.h"
#include "geometry/surfaces/Surface.h"

#include <cstdint>
#include <span>

class CBezSurf : public CSurface {
    DECLARE_SERIAL(CBezSurf)
public:
    // Most patches a surface holds (nu x nv).
    static constexpr std::int64_t kMaxPatches = 32768;
    // String-table texts of the net constructor's failures.
    static constexpr std::uint32_t kTextTooManyPatches = 30503;
    static constexpr std::uint32_t kTextNetMismatch = 30504;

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
    // The same with given knot vectors, taken over unchanged, and the same checks.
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
    // (MatchPatchBorders), the knot vectors copied, the whole domain used.
    CBezSurf(const CPatchGrid& patches, const CKnotenvektor& knotsU, const CKnotenvektor& knotsV,
             const CString& name = {});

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
    CVektor GetDerivUInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV) const override;
    CVektor GetDerivU(double u, double v) const override;
    CVektor GetDerivVInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV) const override;
    CVektor GetDerivV(double u, double v) const override;
    void GetDerivsAndNormal(double u, double v, SDerivsAndNormal& out) const override;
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
    // closedU: first and last patch column coincide within 1e-6 in every patch row (the last
    // point row of each patch is compared in the row above; the top corner not at all).
    void CheckClosedU() override;
    void CheckClosedV() override;
    void SwapUV() override;
    // The curve along u at v = (p0.v + p1.v) / 2 from u = p0.u to p1.u (a CCseg with one
    // segment per crossed patch, uniform knots), its ends exactly the surface points at p0 and
    // p1; null when the u values differ by less than 1e-6 or there are no patches.
    // GetIsoCurveV is the same across.
    std::unique_ptr<CGeo> GetIsoCurveU(const CVertex& p0, const CVertex& p1) const override;
    std::unique_ptr<CGeo> GetIsoCurveV(const CVertex& p0, const CVertex& p1) const override;
    // On a planar surface the line between the surface points; otherwise the iso curve when
    // v (else u) of the two points differs by at most 1e-6. The curve along a general
    // parameter segment is not made here yet: null.
    std::unique_ptr<CGeo> GetCurveBetween(const CVertex& p0, const CVertex& p1, double tolerance) const override;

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
    // True when every examined shared border matches within 1e-4. Each mismatching point of a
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

private:
    // The patch grid holds nu x nv patches in nu columns.
    bool GridFitsCounts() const
    {
        return m_nu >= 0 && m_nv >= 0 && m_patches.GetColumns() == static_cast<std::uint32_t>(m_nu) &&
               m_patches.GetCellCount() == std::size_t(m_nu) * std::size_t(m_nv);
    }
    struct SLocal;
    SLocal Locate(double u, double v) const;
    SLocal LocateInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV) const;
    void BuildFromNet(const CPointGrid& net, std::span<const std::uint8_t> degreesU,
                      std::span<const std::uint8_t> degreesV);
    void SetLoopsAndCheckClosed(const CVertexMatrix* loops);
    std::unique_ptr<CGeo> IsoCurve(const CVertex& p0, const CVertex& p1, bool alongU) const;

    CPatchGrid m_patches;
};
