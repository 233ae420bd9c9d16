// Cutting and restricting a Bezier surface: knots inserted by cutting patches, a parameter
// rectangle kept, the seam of a closed direction moved, a border brought onto a plane. The
// geometry of what is kept does not change.

#include "geometry/surfaces/BezSurf.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A parameter this near to a knot is that knot: no cut, no empty span.
constexpr double kKnotTol = 1e-12;

// Index of the last domain knot not above t (within kKnotTol), 0 when there is none.
std::int32_t LastKnotNotAbove(const CKnotenvektor& k, std::int32_t n, double t)
{
    for (std::int32_t j = std::min(k.FindSpan(t) + 1, n); j >= 0; --j)
        if (CSurface::DomainKnot(k, j) <= t + kKnotTol)
            return j;
    return 0;
}

// Index of the first domain knot not below t (within kKnotTol), n when there is none.
std::int32_t FirstKnotNotBelow(const CKnotenvektor& k, std::int32_t n, double t)
{
    for (std::int32_t j = std::max(k.FindSpan(t), 0); j <= n; ++j)
        if (CSurface::DomainKnot(k, j) >= t - kKnotTol)
            return j;
    return n;
}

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
// span i is new span (i - s) mod n with the same local parameter). The ends of the old range
// stay the ends of the new one, so a loop along the whole domain stays one.
double RotateParameter(double x, const CKnotenvektor& from, const CKnotenvektor& to, std::int32_t n, std::int32_t s)
{
    const double first = CSurface::DomainKnot(from, 0);
    const double last = CSurface::DomainKnot(from, n);
    if (std::fabs(x - first) <= kKnotTol)
        return CSurface::DomainKnot(to, 0);
    if (std::fabs(x - last) <= kKnotTol)
        return CSurface::DomainKnot(to, n);
    const std::int32_t i = std::clamp(from.FindSpan(x), 0, n - 1);
    const double local = from.GetLocalParam(x, i);
    const std::int32_t j = ((i - s) % n + n) % n;
    const double a = CSurface::DomainKnot(to, j);
    return a + local * (CSurface::DomainKnot(to, j + 1) - a);
}

} // namespace

bool CBezSurf::SplitPatchColumnAt(double u)
{
    if (m_nu < 1 || m_nv < 1 || !GridFitsCounts())
        return false;
    const SParamRange range = GetParameterRange();
    // Outside the range a cut would make a patch of the extrapolated surface.
    if (!(u >= range.umin && u <= range.umax) || m_knotsU.IsKnot(u))
        return false;
    const std::int32_t i = std::clamp(m_knotsU.FindSpan(u), 0, m_nu - 1);
    const double t = m_knotsU.GetLocalParam(u, i);

    CKnotenvektor knots(m_knotsU);
    knots.InsertKnot(u, 1);
    CPatchGrid patches(m_patches);
    patches.InsertPatches(static_cast<std::uint32_t>(i), EGridDirection::Columns, 1, 2, CPatch());
    for (std::int32_t row = 0; row < m_nv; ++row) {
        auto [left, right] = CutPatchU(m_patches(i, row), t);
        patches(i, row) = std::move(left);
        patches(i + 1, row) = std::move(right);
    }
    DropDerivedAttachments();
    m_patches.Swap(patches);
    m_knotsU = std::move(knots);
    ++m_nu;
    return true;
}

bool CBezSurf::SplitPatchRowAt(double v)
{
    if (m_nu < 1 || m_nv < 1 || !GridFitsCounts())
        return false;
    const SParamRange range = GetParameterRange();
    if (!(v >= range.vmin && v <= range.vmax) || m_knotsV.IsKnot(v))
        return false;
    const std::int32_t j = std::clamp(m_knotsV.FindSpan(v), 0, m_nv - 1);
    const double t = m_knotsV.GetLocalParam(v, j);

    CKnotenvektor knots(m_knotsV);
    knots.InsertKnot(v, 1);
    CPatchGrid patches(m_patches);
    patches.InsertPatches(static_cast<std::uint32_t>(j), EGridDirection::Rows, 1, 2, CPatch());
    for (std::int32_t column = 0; column < m_nu; ++column) {
        auto [lower, upper] = CutPatchV(m_patches(column, j), t);
        patches(column, j) = std::move(lower);
        patches(column, j + 1) = std::move(upper);
    }
    DropDerivedAttachments();
    m_patches.Swap(patches);
    m_knotsV = std::move(knots);
    ++m_nv;
    return true;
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

void CBezSurf::SplitAtU(double u)
{
    if (!m_closedU || m_nu < 1 || m_nv < 1 || !GridFitsCounts())
        return;
    const double first = DomainKnot(m_knotsU, 0);
    const double last = DomainKnot(m_knotsU, m_nu);
    if (!(u > first + kKnotTol && u < last - kKnotTol))
        return;
    DropDerivedAttachments();
    SplitPatchColumnAt(u);
    const std::int32_t s = m_knotsU.FindNearestKnot(u);
    const double seam = DomainKnot(m_knotsU, s);
    CKnotenvektor knots(m_knotsU);
    knots.RotateStart(seam);
    m_patches.Rotate(EGridDirection::Columns, -s);
    if (m_trimLoops)
        for (CVertexArray& loop : m_trimLoops->Rows())
            for (CVertex& p : loop)
                p.x = RotateParameter(p.x, m_knotsU, knots, m_nu, s);
    m_knotsU = std::move(knots);
}

void CBezSurf::SplitAtV(double v)
{
    if (!m_closedV || m_nu < 1 || m_nv < 1 || !GridFitsCounts())
        return;
    const double first = DomainKnot(m_knotsV, 0);
    const double last = DomainKnot(m_knotsV, m_nv);
    if (!(v > first + kKnotTol && v < last - kKnotTol))
        return;
    SplitPatchRowAt(v);
    const std::int32_t s = m_knotsV.FindNearestKnot(v);
    const double seam = DomainKnot(m_knotsV, s);
    CKnotenvektor knots(m_knotsV);
    knots.RotateStart(seam);
    m_patches.Rotate(EGridDirection::Rows, -s);
    if (m_trimLoops)
        for (CVertexArray& loop : m_trimLoops->Rows())
            for (CVertex& p : loop)
                p.y = RotateParameter(p.y, m_knotsV, knots, m_nv, s);
    m_knotsV = std::move(knots);
    DropDerivedAttachments();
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
