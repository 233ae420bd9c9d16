#pragma once
// A piecewise polynomial curve in power basis, the form the exchange formats carry spline
// curves in: segment i of degree n_i is P(t) = sum_k a_(i,k) u^k with the local parameter
// u = (t - t_i) / (t_(i+1) - t_i) in [0, 1]. a_(i,0) is the segment's start point; the other
// coefficients are directions, not points. It is an intermediate form of reading and writing:
// the modelling operations work on CCseg, into which it converts (ToCseg).
//
// Invariants: the knot vector has order 0 and segments + 1 breakpoints; the control grid holds
// the coefficients segment by segment, points = sum (n_i + 1); start[i + 1] = start[i] + n_i + 1.
//
// Stored form (class schema 0): the segment record of SegmentSpline.h, the spline part then
// one unsigned byte per segment, its degree. Loading refuses degrees above 15, a point count
// other than sum (n_i + 1) (a curve without segments loads empty) and a knot vector of another
// order than 0, with the archive's exception; the curve is then left as it was. The degree
// list, the segment table and the stored form are shared with CCseg (SegmentSpline.cpp).

#include "geometry/curves/SegmentSpline.h"

#include <cstdint>
#include <memory>

class CCseg;

class CCpoly : public TSegmentSpline<ESegmentJoints::Separate> {
    DECLARE_SERIAL(CCpoly)
public:
    // No segments, no points, an empty degree list.
    CCpoly();
    CCpoly(const CCpoly& other);
    CCpoly& operator=(const CCpoly& other);
    ~CCpoly() override;

    // Imported data, every segment of the same degree: the first segments (degree + 1)
    // coefficients of the grid, the knots copied (uniform-tested), then CleanUp. A segment
    // count outside 1 .. 32768, a degree outside 0 .. 15, too few coefficients or knots of
    // another order than 0 or span count raise CRefusedGeometry.
    CCpoly(int segments, const CPointGrid& coefficients, int degree, const CKnotenvektor& knots);
    // Imported data, one segment per degree entry: sum (n_i + 1) coefficients; an empty knot
    // vector stands for the uniform one. Checked as above, then CleanUp.
    CCpoly(const CPointGrid& coefficients, const COrder& degrees, const CKnotenvektor& knots);
    // The Bezier curve's segments in power basis: same degrees and knots; the geometry part
    // and the name stay at their defaults.
    explicit CCpoly(const CCseg& bezier);

    // --- the geometry interface ---
    bool IsCpoly() const override { return true; }
    std::int32_t GetType() const override { return GEO_CPOLY; }
    // 8 (any spline) and 10.
    bool IsType(std::int32_t type) const override;
    // a_(i,0) maps as a point, the other coefficients without the translation.
    void Transform(const CMatrix& m) override;
    // Same points, the other way; every segment re-expressed in the reversed parameter.
    void Reverse() override;
    // Integral of y dx between the parameters a and b (exact).
    double GetArea(double a, double b) const override;
    double GetTotalArea() const override;
    CVertex GetPoint(double t) const override;
    CVektor GetTangent(double t) const override;
    // Through the Bezier form of the first / last segment: only its first / last Bezier point
    // moves.
    void SetStartPoint(const CVertex& p) override;
    void SetEndPoint(const CVertex& p) override;
    // The box of every segment's Bezier points, which encloses the curve; empty without
    // segments.
    SBox3D GetBoundingBox() const override;
    // Trailing coefficients of length <= tol::kNoCoefficient dropped; segments that are a single point
    // removed with their span knot.
    void CleanUp() override;
    // The CCseg of the same segments (joints shared); null without segments.
    std::unique_ptr<CGeo> ToCseg() const override;
    // The CCnurb of that CCseg; null without segments (CnurbConversions.cpp).
    std::unique_ptr<CGeo> ToNurbs() const override;

    // --- the spline operations ---
    CVektor GetSecondDeriv(double t) const override;
    // Segment index clamped; its polynomial is used for any t.
    void GetDerivsInSegment(double t, int segment, CVektor out[2]) const override;
    void GetDerivs(double t, CVektor out[2]) const override;
    // Keeps [a, b] (knots inserted there); nothing for the whole range.
    void GetPart(double a, double b) override;
    // Splits the segment holding t (multiplicity ignored); nothing at or outside the ends or
    // within tol::kParamConfusion (local parameter) of a knot.
    void InsertKnot(double t, int multiplicity) override;
    CPointGrid GetSegmentPoints(int i) const override;
    void SetSegmentPoints(int i, const CPointGrid& points) override;
    void DumpPoints() const override {}

    // Coefficients given in the offset s = t - t_i (as IGES stores them) become coefficients
    // in u: a_k *= h_i^k.
    void NormalizeImportedSegments();
    // The inverse, before writing IGES: a_k *= h_i^-k. The object is then only written out.
    void NormalizeSegmentParams();
    // The Bezier points of segment i (degree + 1), into out (room for 16).
    void GetBezierPoints(int i, CVertex* out) const;

private:
    // Segments and a segment table that fits them.
    bool HasSegments() const;
    // Segment of t clamped to the segments, its local parameter and 1 / span width.
    int Locate(double t, int i, double& u, double& inv) const;
    // Span length h_i (1 for an empty span).
    double SpanLength(int i) const;
    void SetFromBezier(int i, const CVertex* bezier);
    // The checks of the import constructors.
    void TakeImported(const CPointGrid& coefficients, std::vector<std::uint8_t> degrees,
                      const CKnotenvektor& knots);
};
