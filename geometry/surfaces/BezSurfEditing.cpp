// Cutting and restricting a Bezier surface: knots inserted by cutting patches, a parameter
// rectangle kept, the seam of a closed direction moved, a border brought onto a plane. The
// geometry of what is kept does not change.

#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/DomainKnotSearch.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {


// The patches of one net cut at local t along u: the left and right halves.
std::pair<CPatch, CPatch> CutPatchU(const CPatch& patch, double t)
{
    if (patch.GetDegreeU() < 1)
        return {patch, patch};
    const int p = patch.GetDegreeU();
    CPointGrid net = patch.GetNet();
    net.SubdivideAt(t, p, 0);
    const std::uint32_t rows = net.GetRows();
    return {CPatch(net.GetBlock(0, 0, p + 1, rows)), CPatch(net.GetBlock(p, 0, p + 1, rows))};
}

// The same along v.
std::pair<CPatch, CPatch> CutPatchV(const CPatch& patch, double t)
{
    if (patch.GetDegreeV() < 1)
        return {patch, patch};
    const int q = patch.GetDegreeV();
    CPointGrid net = patch.GetNet();
    net.SubdivideColumnsAt(t, q);
    const std::uint32_t columns = net.GetColumns();
    return {CPatch(net.GetBlock(0, 0, columns, q + 1)), CPatch(net.GetBlock(0, q, columns, q + 1))};
}

// Moves a parameter of the knot vector `from` to `to` when the spans were rotated by s (old
// span i is new span (i - s) mod n with the same local parameter). With keepEnds the ends of
// the old range become the ends of the new one.
double RotateParameter(double x, const CKnotenvektor& from, const CKnotenvektor& to, std::int32_t n, std::int32_t s,
                       bool keepEnds)
{
    if (keepEnds) {
        if (tol::SameKnot(x, CSurface::DomainKnot(from, 0)))
            return CSurface::DomainKnot(to, 0);
        if (tol::SameKnot(x, CSurface::DomainKnot(from, n)))
            return CSurface::DomainKnot(to, n);
    }
    const std::int32_t i = std::clamp(from.FindSpan(x), 0, n - 1);
    const double local = from.GetLocalParam(x, i);
    const std::int32_t j = ((i - s) % n + n) % n;
    const double a = CSurface::DomainKnot(to, j);
    return a + local * (CSurface::DomainKnot(to, j + 1) - a);
}

// The x (axis 0) or y (axis 1) of every loop point moved by RotateParameter. A loop reaching
// both ends of the old range runs all the way round (the domain rectangle, a band): its end
// points go to the ends of the new range, so it stays whole. Every other point keeps its
// place on the geometry.
void RotateLoops(CVertexMatrix& loops, int axis, const CKnotenvektor& from, const CKnotenvektor& to, std::int32_t n,
                 std::int32_t s)
{
    const double first = CSurface::DomainKnot(from, 0);
    const double last = CSurface::DomainKnot(from, n);
    for (CVertexArray& loop : loops.Rows()) {
        bool atFirst = false, atLast = false;
        for (const CVertex& p : loop) {
            atFirst = atFirst || tol::SameKnot(p[axis], first);
            atLast = atLast || tol::SameKnot(p[axis], last);
        }
        for (CVertex& p : loop)
            p[axis] = RotateParameter(p[axis], from, to, n, s, atFirst && atLast);
    }
}

} // namespace

bool CBezSurf::SplitPatchLineAt(bool alongU, double x)
{
    if (m_nu < 1 || m_nv < 1 || !GridFitsCounts())
        return false;
    const SParamRange range = GetParameterRange();
    CKnotenvektor& own = alongU ? m_knotsU : m_knotsV;
    const std::int32_t n = alongU ? m_nu : m_nv;
    // Outside the range a cut would make a patch of the extrapolated surface.
    const bool inside = alongU ? x >= range.umin && x <= range.umax : x >= range.vmin && x <= range.vmax;
    if (!inside || own.IsKnot(x))
        return false;
    const std::int32_t i = std::clamp(own.FindSpan(x), 0, n - 1);
    const double t = own.GetLocalParam(x, i);

    CKnotenvektor knots(own);
    knots.InsertKnot(x, 1);
    CPatchGrid patches(m_patches);
    patches.InsertPatches(static_cast<std::uint32_t>(i), alongU ? EGridDirection::Columns : EGridDirection::Rows, 1,
                          2, CPatch());
    // Each patch of span i across the other direction is cut in two.
    for (std::int32_t k = 0; k < (alongU ? m_nv : m_nu); ++k) {
        if (alongU) {
            auto [left, right] = CutPatchU(m_patches(i, k), t);
            patches(i, k) = std::move(left);
            patches(i + 1, k) = std::move(right);
        } else {
            auto [lower, upper] = CutPatchV(m_patches(k, i), t);
            patches(k, i) = std::move(lower);
            patches(k, i + 1) = std::move(upper);
        }
    }
    DropDerivedAttachments();
    m_patches.Swap(patches);
    own = std::move(knots);
    ++(alongU ? m_nu : m_nv);
    return true;
}

bool CBezSurf::SplitPatchColumnAt(double u)
{
    return SplitPatchLineAt(true, u);
}

bool CBezSurf::SplitPatchRowAt(double v)
{
    return SplitPatchLineAt(false, v);
}

void CBezSurf::GetPart(double ua, double va, double ub, double vb)
{
    if (ua > ub)
        std::swap(ua, ub);
    if (va > vb)
        std::swap(va, vb);
    SplitPatchColumnAt(ub);
    SplitPatchColumnAt(ua);
    SplitPatchRowAt(vb);
    SplitPatchRowAt(va);
    if (m_nu < 1 || m_nv < 1 || !GridFitsCounts())
        return;

    const std::int32_t a = LastKnotNotAbove(m_knotsU, m_nu, ua);
    const std::int32_t b = FirstKnotNotBelow(m_knotsU, m_nu, ub);
    const std::int32_t c = LastKnotNotAbove(m_knotsV, m_nv, va);
    const std::int32_t d = FirstKnotNotBelow(m_knotsV, m_nv, vb);
    if (a >= b || c >= d)
        return;
    if (b - a == m_nu && d - c == m_nv)
        return;

    CKnotenvektor knotsU(m_knotsU);
    CKnotenvektor knotsV(m_knotsV);
    knotsU.KeepRange(a, b);
    knotsV.KeepRange(c, d);
    CPatchGrid patches;
    patches.SetSize(static_cast<std::uint32_t>(b - a), static_cast<std::uint32_t>(d - c));
    for (std::int32_t j = c; j < d; ++j)
        for (std::int32_t i = a; i < b; ++i)
            patches(i - a, j - c) = std::move(m_patches(i, j));
    DropDerivedAttachments();
    m_patches.Swap(patches);
    m_knotsU = std::move(knotsU);
    m_knotsV = std::move(knotsV);
    m_nu = b - a;
    m_nv = d - c;
}

void CBezSurf::ShrinkToTrim()
{
    if (GetTrimType() != TRIM_GENERAL)
        return;
    const SParamRange box = GetTrimmedParamRange();
    GetPart(box.umin, box.vmin, box.umax, box.vmax);
}

void CBezSurf::MoveSeam(bool alongU, double x)
{
    if (!(alongU ? m_closedU : m_closedV) || m_nu < 1 || m_nv < 1 || !GridFitsCounts())
        return;
    CKnotenvektor& own = alongU ? m_knotsU : m_knotsV;
    const double first = DomainKnot(own, 0);
    const double last = DomainKnot(own, alongU ? m_nu : m_nv);
    if (!(x > first + tol::KnotTolerance(first) && x < last - tol::KnotTolerance(last)))
        return;
    DropDerivedAttachments();
    SplitPatchLineAt(alongU, x);
    const std::int32_t n = alongU ? m_nu : m_nv; // one more span when the cut was made
    const std::int32_t s = own.FindNearestKnot(x);
    const double seam = DomainKnot(own, s);
    CKnotenvektor knots(own);
    knots.RotateStart(seam);
    m_patches.Rotate(alongU ? EGridDirection::Columns : EGridDirection::Rows, -s);
    if (m_trimLoops)
        RotateLoops(*m_trimLoops, alongU ? 0 : 1, own, knots, n, s);
    own = std::move(knots);
}

void CBezSurf::SplitAtU(double u)
{
    MoveSeam(true, u);
}

void CBezSurf::SplitAtV(double v)
{
    MoveSeam(false, v);
}

void CBezSurf::MakeSideOrthogonal(const CPlane& plane, std::int32_t side)
{
    if ((side != 1 && side != 4 && side != 2 && side != 5) || m_nu < 1 || m_nv < 1 || !GridFitsCounts())
        return;
    DropDerivedAttachments();
    if (side == 1 || side == 4) {
        const std::int32_t column = side == 1 ? m_nu - 1 : 0;
        for (std::int32_t row = 0; row < m_nv; ++row)
            m_patches(column, row).MakeSideOrthogonal(plane, side);
    } else {
        const std::int32_t row = side == 2 ? m_nv - 1 : 0;
        for (std::int32_t column = 0; column < m_nu; ++column)
            m_patches(column, row).MakeSideOrthogonal(plane, side);
    }
}

std::unique_ptr<CGeo> CBezSurf::ToBezier(double) const
{
    return std::make_unique<CBezSurf>(*this);
}
