#pragma once
// One polynomial tensor-product Bezier patch over the local square [0, 1] x [0, 1]: the unit
// that every piecewise Bezier surface evaluates, differentiates and cuts through.
//
// The control net P(c, r) has p + 1 columns along u and q + 1 rows along v (p, q the degrees,
// each at most 15, the reach of the Bernstein tables). A default patch has an empty net.
//
// Stored form (class "CPatch", schema 0, not versionable), little-endian:
//   u8 rows (q + 1), u8 columns (p + 1), then rows x columns points of three doubles x, y, z,
//   row 0 first, columns ascending within a row.
// Loading takes the data as outside input: a net other than the empty one (0 x 0) must lie
// within 1 .. 16 x 1 .. 16, and the points must be there before anything is allocated;
// otherwise the archive exception is raised and the patch keeps its net.
//
// Evaluation, derivatives and normals are const in the strict sense: no cache, no allocation
// (fixed local arrays), so any number of threads may call them on one patch. They assume a
// net within the degree limits; an empty net gives the origin and zero vectors.

#include "geometry/core/Box.h"
#include "geometry/core/Grid2D.h"
#include "geometry/core/Vektor.h"
#include "geometry/core/Vertex.h"
#include "platform/RuntimeClass.h"

#include <cstdint>
#include <memory>
#include <span>

class CArchive;
class CCseg;
class CMatrix;
class CPlane;

class CPatch : public CObject {
    DECLARE_SERIAL(CPatch)
public:
    static constexpr int kMaxDegree = 15;

    CPatch() = default;
    explicit CPatch(CPointGrid net) { m_net.MoveAssign(std::move(net)); }
    // From four boundary curves: 0 along v = 0 from (0, 0) to (1, 0), 1 along v = 1 from
    // (0, 1) to (1, 1), 2 along u = 0 from (0, 0) to (0, 1), 3 along u = 1 from (1, 0) to
    // (1, 1). Only each first segment (degree 1 .. 3) is used. A direction is cubic when one
    // of its curves is, else linear; a lower curve is raised. The corners come from curves 0
    // and 1; in a bicubic net the inner points complete parallelograms at their corners.
    explicit CPatch(std::span<const CCseg, 4> curves);
    CPatch(const CPatch&) = default;
    CPatch& operator=(const CPatch&) = default;
    CPatch(CPatch&& other) noexcept : CObject(other) { m_net.MoveAssign(std::move(other.m_net)); }
    CPatch& operator=(CPatch&& other) noexcept
    {
        if (this != &other)
            m_net.MoveAssign(std::move(other.m_net));
        return *this;
    }
    ~CPatch() override = default;

    void Serialize(CArchive& ar) override;

    const CPointGrid& GetNet() const { return m_net; }
    CPointGrid& GetNet() { return m_net; }
    // p and q; -1 for an empty net.
    int GetDegreeU() const { return static_cast<int>(m_net.GetColumns()) - 1; }
    int GetDegreeV() const { return static_cast<int>(m_net.GetRows()) - 1; }
    bool IsEmpty() const { return m_net.IsEmpty(); }

    // ---- evaluation (local parameters; outside [0, 1] extrapolates)
    CVertex Evaluate(double u, double v) const;
    // dS/du on the u curve at v; rows 0 and q are taken as they are for v < tol::kParamConfusion and
    // v > 1 - tol::kParamConfusion. Zero for p = 0.
    CVektor GetDerivU(double u, double v) const;
    // dS/dv on the v curve at u; columns 0 and p are taken as they are for u < tol::kCoarse and
    // u > 1 - tol::kCoarse (wider than in u: callers depend on these switch points). Zero for q = 0.
    CVektor GetDerivV(double u, double v) const;
    // d[0] = Su, d[1] = Suu.
    void GetDerivsU(double u, double v, CVektor (&d)[2]) const;
    // d[0] = Sv, d[1] = Svv.
    void GetDerivsV(double u, double v, CVektor (&d)[2]) const;
    // d = Su, Suu, Sv, Svv, Suv.
    void GetDerivs(double u, double v, CVektor (&d)[5]) const;
    // Evaluate in two halves, for fits that move one control point at a time: row r of the net
    // blended by the p + 1 values bu, and the point from the q + 1 blended rows and the values
    // bv. With bu, bv the Bernstein values at u and v, BlendRows of every row's BlendRow is
    // Evaluate(u, v) to the last bit. BlendRow needs a net that is not empty.
    CVektor BlendRow(std::uint32_t row, const double* bu) const { return BlendRow(row, bu, GetDegreeU()); }
    // The same with the degree p given (it must be the net's), for callers that know it at
    // compile time.
    CVektor BlendRow(std::uint32_t row, const double* bu, int p) const
    {
        CVektor sum;
        for (int c = 0; c <= p; ++c) {
            const CVertex& P = m_net(static_cast<std::uint32_t>(c), row);
            sum += bu[c] * CVektor(P.x, P.y, P.z);
        }
        return sum;
    }
    static CVertex BlendRows(const CVektor* rows, int q, const double* bv)
    {
        CVektor sum;
        for (int r = 0; r <= q; ++r)
            sum += bv[r] * rows[r];
        return {sum.x, sum.y, sum.z};
    }
    // GetDerivU and GetDerivV in two halves, for callers that take many points on few rows or
    // columns of a patch: the p + 1 control points of the u curve at v (border rows taken as
    // GetDerivU takes them), the q + 1 of the v curve at u (border columns as GetDerivV takes
    // them), and the derivative of a curve of degree n from its points and the Bernstein values
    // b of degree n - 1 at its parameter (zero for n < 1). GetDerivU(u, v) is
    // CurveDerivative(UCurveAt(v), p, B(u, p - 1)) to the last bit, GetDerivV likewise. The
    // halves need a net that is not empty.
    void UCurveAt(double v, CVertex* cp) const;
    void VCurveAt(double u, CVertex* cp) const;
    // The derivative of a curve of degree N (n when N is -1) from its points and the Bernstein
    // values of degree n - 1.
    template <int N>
    static CVektor CurveDerivativeOf(const CVertex* cp, const double* b, int n = N)
    {
        CVektor sum;
        for (int i = 0; i < n; ++i)
            sum += b[i] * (cp[i + 1] - cp[i]);
        return sum * static_cast<double>(n);
    }
    static CVektor CurveDerivative(const CVertex* cp, int n, const double* b)
    {
        // Degrees up to 5 with the count fixed, so that the loop folds into the caller: the
        // same operations in the same order, so the same bits.
        switch (n) {
        case 1: return CurveDerivativeOf<1>(cp, b);
        case 2: return CurveDerivativeOf<2>(cp, b);
        case 3: return CurveDerivativeOf<3>(cp, b);
        case 4: return CurveDerivativeOf<4>(cp, b);
        case 5: return CurveDerivativeOf<5>(cp, b);
        default: return n < 1 ? CVektor() : CurveDerivativeOf<-1>(cp, b, n);
        }
    }
    // d = Su, Sv, unit normal. At a degenerate point (|Su x Sv| < tol::kNoNormal) the parameters are
    // pulled once 10 % towards the centre and Su, Sv are those of the shifted point.
    void GetDerivsAndNormal(double u, double v, CVektor (&d)[3]) const;

    // The curve along u at v (one segment of degree p) and along v at u (degree q); border
    // rows (columns) are taken as they are within tol::kParamConfusion of 0 and 1.
    std::unique_ptr<CCseg> GetIsoCurveU(double v) const;
    std::unique_ptr<CCseg> GetIsoCurveV(double u) const;

    // ---- queries
    // The (column, row) of a side line: 1 last column, 2 last row, 5 first column, 6 first
    // row; + 8 the line next to it. The other index is `index`. False (both set to index)
    // for any other code.
    bool GetSideIndex(int code, std::int32_t index, std::int32_t& column, std::int32_t& row) const;
    // Box of the control points (contains the patch).
    SBox3D GetBoundingBox() const;
    void GetZRange(double& min, double& max) const;
    // Only a patch with p x q <= 1 can be planar: its fourth corner within tol::kConfusion of the plane
    // through the other three.
    bool IsPlanar() const;
    // Centroid and area of the corner quadrilateral split along P(0, 0)-P(p, q); the centroid
    // is P(0, 0) when the area is below tol::kConfusion.
    void GetCornerCentroid(CVertex& point, double& area) const;

    // ---- edits
    void Transform(const CMatrix& m) { m_net.Transform(m); }
    void ReverseU() { m_net.Reverse(EGridDirection::Columns); }
    void ReverseV() { m_net.Reverse(EGridDirection::Rows); }
    void SwapUV() { m_net.Transpose(); }

    // Puts one border onto the plane: side 1 u = 1, 4 u = 0, 2 v = 1, 5 v = 0. A border line
    // that crosses the plane is cut there (degree kept); one that does not has its end leg
    // extended to the plane. A leg parallel to the plane leaves its point where it is.
    void MakeSideOrthogonal(const CPlane& plane, int side);
    // Raise the degree to target; false (nothing changes) when it is already there, when the
    // net is empty, or when target is beyond the degree limit.
    bool ElevateDegreeU(int target);
    bool ElevateDegreeV(int target);
    // The four inner points of a bicubic net from its borders, each completing the
    // parallelogram of its corner (as the four-curve constructor sets them); other nets are
    // left as they are.
    void SetInnerFromBorders();
    // Moves the four inner points P(1..2, 1..2) by cross-border tangents: the first segments of
    // the curves (order and directions as in the four-curve constructor) hold tangent vectors,
    // raised to degree 3 and scaled to the patch's width across that border. A net smaller
    // than 4 x 4 is left as it is.
    void ApplyBorderTangents(std::span<const CCseg, 4> tangents);
    // The same from the four control points of each tangent curve, already of degree 3.
    void ApplyBorderTangents(const CVertex (&points)[4][4]);
    // Lowers the u degree as far as every row allows (squared difference lengths within
    // tol::kDegreeTerm x squared chord of the row). The v degree is never reduced.
    void ReduceDegreeU();

    // ---- power basis (PatchPowerBasis.cpp). In power-basis form entry (c, r) of the net holds
    // the coefficient of u^c v^r; nothing in the patch records which form it holds.
    // Bezier control points to power-basis coefficients over the unit square, in place.
    void ToPowerBasis();
    // Power-basis coefficients of a polynomial in s in [0, spanU] (columns) and t in
    // [0, spanV] (rows) to Bezier control points over the unit square, in place.
    void FromPowerBasis(double spanU, double spanV);
    // On a power-basis patch: the integral of z (x_u y_v - x_v y_u) over u from u0 to u1 and v
    // between the line through (u0, vlow0), (u1, vlow1) and the line through (u0, vhigh0),
    // (u1, vhigh1): the signed volume between that piece and z = 0, measured along z. Exact,
    // without allocation; 0 when |u1 - u0| < 100 tol::kRoundOff. The sign follows the direction of u.
    double VolumeIntegral(double u0, double vlow0, double vhigh0, double u1, double vlow1, double vhigh1) const;

    // ---- bending (BezSurfBending.cpp)
    // Bends the patch around the rotation axis (codes 1/4 x, 2/5 y, 3/6 z) with radius R, the
    // arc axis coordinate taken as arc length: degrees raised to 3 where neighbouring points
    // differ by more than 0.01 along the arc axis, every control point bent, then the inner
    // points of border lines and the net re-fitted (tol::kConfusion, at most 100 and 200 passes) so that
    // the patch passes through the bent points at the thirds of its parameters.
    void PrepareAlongAxis(double radius, std::int32_t rotationAxis, std::int32_t arcAxis);

private:
    CPointGrid m_net;
};
