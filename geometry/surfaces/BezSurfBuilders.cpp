// Bezier surfaces from simple descriptions: planar faces (boundary polygon, triangle, four
// corners), revolutions, rulings, bridges between two surfaces and extrusions. Builders do not
// validate their input: degenerate input gives degenerate patches.

#include "geometry/surfaces/BezSurf.h"

#include "geometry/core/Matrix.h"
#include "geometry/core/Plane.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/BezierSegment.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// A profile point this near to the axis is moved out to it: its circle keeps a size.
constexpr double kMinRadius = tol::kConfusion;
// Axes of the polygon plane: a cross product shorter than this gives no direction.
constexpr double kAxisTol = tol::kNoNormal;

// The local-to-world map of the frame x, y, z at o; the translation is skipped when o is
// shorter than tol::kNoLength.
CMatrix FrameMatrix(const CVektor& x, const CVektor& y, const CVektor& z, const CVertex& o)
{
    CMatrix m = CMatrix::Identity4();
    const CVektor axes[3] = {x, y, z};
    for (int c = 0; c < 3; ++c) {
        m(0, c) = axes[c].x;
        m(1, c) = axes[c].y;
        m(2, c) = axes[c].z;
    }
    const CVektor t = o - CVertex();
    if (t.Length() >= tol::kNoLength) {
        m(0, 3) = t.x;
        m(1, 3) = t.y;
        m(2, 3) = t.z;
    }
    return m;
}

CPointGrid Bilinear(const CVertex& a, const CVertex& b, const CVertex& c, const CVertex& d)
{
    CPointGrid net(2, 2);
    net(0, 0) = a;
    net(1, 0) = b;
    net(0, 1) = c;
    net(1, 1) = d;
    return net;
}

// Two rows: the points and the same points moved by v.
CPointGrid ExtrudedRow(const CPointGrid& row, const CVektor& v)
{
    const std::uint32_t n = row.GetColumns();
    CPointGrid net(n, 2);
    for (std::uint32_t c = 0; c < n; ++c) {
        net(c, 0) = row(c, 0);
        net(c, 1) = row(c, 0) + v;
    }
    return net;
}

CVertex AsPoint(const CVektor& v)
{
    return CVertex(v.x, v.y, v.z);
}

// The first four points of the curve of degree n through the points, raised to 3 when lower.
void CubicOrFirstFour(const CVertex* points, int n, CVertex (&out)[4])
{
    CVertex q[CPatch::kMaxDegree + 1];
    std::copy_n(points, std::min(n, 3) + 1, q);
    if (n < 3)
        ElevateBezierPoints(q, n, 3);
    std::copy_n(q, 4, out);
}

// The bridge patch between the top row of L and the bottom row of H (equal u degrees): the
// patch of the four border curves (the rows, and cubic arcs leaving L and arriving at H along
// their cross directions) with the cross tangents of both rows applied, as CPatch's
// four-curve constructor and ApplyBorderTangents make it, without building the curves.
CPatch BridgePatch(const CPatch& L, const CPatch& H)
{
    const CPointGrid& l = L.GetNet();
    const CPointGrid& h = H.GetNet();
    const std::uint32_t n = l.GetColumns() - 1;
    const std::uint32_t q = l.GetRows() - 1;
    std::array<CVertex, CPatch::kMaxDegree + 1> bottom, top, dBottom, dTop;
    for (std::uint32_t c = 0; c <= n; ++c) {
        bottom[c] = l(c, q);
        top[c] = h(c, 0);
        dBottom[c] = AsPoint(l(c, q) - l(c, q - 1));
        dTop[c] = AsPoint(h(c, 1) - h(c, 0));
    }
    // The side arcs are cubic, so the patch is cubic in v; it is cubic in u when the rows
    // are more than lines, and then takes their first four points (raised when fewer).
    const auto arc = [](const CVertex& a, const CVertex& b, const CVektor& ta, const CVektor& tb) {
        CPointGrid grid(4, 1);
        grid(0, 0) = a;
        grid(3, 0) = b;
        CCseg::SetArcSegment(grid, ta, tb, 0);
        return grid;
    };
    const CPointGrid left = arc(l(0, q), h(0, 0), l(0, q) - l(0, q - 1), h(0, 1) - h(0, 0));
    const CPointGrid right = arc(l(n, q), h(n, 0), l(n, q) - l(n, q - 1), h(n, 1) - h(n, 0));
    const int degree = static_cast<int>(n);
    const std::uint32_t p = degree > 1 ? 3 : 1;
    CPointGrid net(p + 1, 4);
    if (p == 3) {
        CVertex b[4], t[4];
        CubicOrFirstFour(bottom.data(), degree, b);
        CubicOrFirstFour(top.data(), degree, t);
        for (std::uint32_t c = 0; c <= 3; ++c) {
            net(c, 0) = b[c];
            net(c, 3) = t[c];
        }
    } else {
        for (std::uint32_t c = 0; c <= 1; ++c) {
            net(c, 0) = bottom[c];
            net(c, 3) = top[c];
        }
    }
    for (std::uint32_t r = 1; r <= 2; ++r) {
        net(0, r) = left(r, 0);
        net(p, r) = right(r, 0);
    }
    if (p != 3)
        return CPatch(std::move(net));
    CPatch patch(std::move(net));
    patch.SetInnerFromBorders();

    CVertex tangents[4][4];
    CubicOrFirstFour(dBottom.data(), degree, tangents[0]);
    CubicOrFirstFour(dTop.data(), degree, tangents[1]);
    const CVertex leftLine[2] = {AsPoint(l(1, q) - l(0, q)), AsPoint(h(1, 0) - h(0, 0))};
    const CVertex rightLine[2] = {AsPoint(l(n, q) - l(n - 1, q)), AsPoint(h(n, 0) - h(n - 1, 0))};
    CubicOrFirstFour(leftLine, 1, tangents[2]);
    CubicOrFirstFour(rightLine, 1, tangents[3]);
    patch.ApplyBorderTangents(tangents);
    return patch;
}

// The CCseg form of a spline, or null.
std::unique_ptr<CCseg> AsCseg(const CSpline& curve)
{
    std::unique_ptr<CGeo> g = curve.ToCseg();
    if (auto* c = dynamic_cast<CCseg*>(g.get())) {
        g.release();
        return std::unique_ptr<CCseg>(c);
    }
    return nullptr;
}

} // namespace

void CBezSurf::SetSinglePatch(CPointGrid net)
{
    CPatchGrid patches;
    patches.SetSize(1, 1);
    patches(0, 0) = CPatch(std::move(net));
    m_patches.Swap(patches);
    m_nu = 1;
    m_nv = 1;
    ResetKnotsU();
    ResetKnotsV();
}

CBezSurf::CBezSurf(const CVertexArray& polygon, const CString& name) : CSurface(name)
{
    const std::unique_ptr<CPlane> plane = polygon.FitPlane();
    const CVertex o = plane->GetStartPoint();
    const CVektor n = plane->GetNormal();
    CVektor y = n.Cross(CVektor(1, 0, 0));
    if (y.Length() > kAxisTol)
        y = y / y.Length();
    else if (n.Cross(CVektor(0, 1, 0)).Length() >= kAxisTol)
        y = CVektor(0, 1, 0);
    else
        y = CVektor(1, 0, 0);
    const CVektor x = y.Cross(n);

    CVertexArray flat(polygon);
    for (CVertex& p : flat) {
        const CVektor d = p - o;
        p = CVertex(d.Dot(x), d.Dot(y), 0.0);
    }
    const SBox2D box = flat.GetBoundingBox2D();
    SetSinglePatch(Bilinear({box.xmin, box.ymin, 0}, {box.xmax, box.ymin, 0}, {box.xmin, box.ymax, 0},
                            {box.xmax, box.ymax, 0}));
    m_knotsU.SetClampedRange(0.0, box.xmax - box.xmin);
    m_knotsV.SetClampedRange(0.0, box.ymax - box.ymin);
    const CVektor shift(-box.xmin, -box.ymin, 0.0);
    if (shift.Length() >= tol::kNoLength)
        for (CVertex& p : flat)
            p = p + shift;
    const CVertexMatrix loops(std::vector<CVertexArray>{std::move(flat)});
    SetTrimLoops(&loops);
    const CMatrix place = FrameMatrix(x, y, n, o);
    m_patches.ForEach([&](CPatch& p) { p.Transform(place); });
}

CBezSurf::CBezSurf(const CVertex& p0, const CVertex& p1, const CVertex& p2, const CString& name) : CSurface(name)
{
    SetSinglePatch(Bilinear(p0, p1, p2, p1 + (p2 - p0)));
    // The triangle is the half u + v <= 1 of the parallelogram; installed as it is.
    SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(
        std::vector<CVertexArray>{CVertexArray(std::vector<CVertex>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}})}));
}

CBezSurf::CBezSurf(const CVertex& a, const CVertex& b, const CVertex& c, const CVertex& d, const CString& name)
    : CSurface(name)
{
    SetSinglePatch(Bilinear(a, b, c, d));
    ClearDerivedData();
}

CBezSurf::CBezSurf(const CCseg& profile, const SRevolutionAxis& axis, const CString& name) : CSurface(name)
{
    const CVertex o = axis.origin;
    const CVektor d = axis.direction;
    const CVektor r = GetRadialDirection(profile, o, d);
    const CVektor s = d.Cross(r);
    const CCseg arc(CVertex(), axis.startAngle, axis.endAngle, 1.0);
    const std::int32_t arcs = arc.GetSegmentCount();
    const std::int32_t segments = profile.GetSegmentCount();
    const bool byArc = axis.orientation == 1;
    m_nu = byArc ? arcs : segments;
    m_nv = byArc ? segments : arcs;
    CPatchGrid patches;
    patches.SetSize(static_cast<std::uint32_t>(m_nu), static_cast<std::uint32_t>(m_nv));
    for (std::int32_t p = 0; p < segments; ++p) {
        const CPointGrid pp = profile.GetSegmentPoints(p);
        for (std::int32_t a = 0; a < arcs; ++a) {
            const CPointGrid ap = arc.GetSegmentPoints(a);
            CPointGrid net(ap.GetColumns(), pp.GetColumns());
            for (std::uint32_t k = 0; k < pp.GetColumns(); ++k) {
                const CVektor rel = pp(k, 0) - o;
                const double h = rel.Dot(d);
                const CVektor rho = rel - d * h;
                double radius = rho.Length();
                if (radius <= kMinRadius)
                    radius = kMinRadius;
                // A point beyond the axis revolves through the opposite side.
                if (rho.Dot(r) < 0.0)
                    radius = -radius;
                for (std::uint32_t c = 0; c < ap.GetColumns(); ++c)
                    net(c, k) = CVertex(ap(c, 0).x * radius, ap(c, 0).y * radius, h);
            }
            if (byArc) {
                patches(a, p) = CPatch(std::move(net));
            } else {
                net.Transpose();
                patches(p, a) = CPatch(std::move(net));
            }
        }
    }
    m_patches.Swap(patches);
    m_knotsU = byArc ? arc.GetKnots() : profile.GetKnots();
    m_knotsV = byArc ? profile.GetKnots() : arc.GetKnots();
    ClearDerivedData();
    CheckClosedU();
    CheckClosedV();
    const CMatrix place = FrameMatrix(r, s, d, o);
    m_patches.ForEach([&](CPatch& patch) { patch.Transform(place); });
}

CBezSurf::CBezSurf(const CSpline& first, const CSpline& second, const CString& name) : CSurface(name)
{
    std::unique_ptr<CCseg> a = AsCseg(first);
    std::unique_ptr<CCseg> b = AsCseg(second);
    if (!a || !b)
        return;
    m_nu = std::min(a->GetSegmentCount(), b->GetSegmentCount());
    m_nv = 1;
    CPatchGrid patches;
    patches.SetSize(static_cast<std::uint32_t>(m_nu), 1);
    for (std::int32_t i = 0; i < m_nu; ++i) {
        const int degree = std::max(a->GetSegmentDegree(i), b->GetSegmentDegree(i));
        a->ElevateSegmentDegree(i, degree);
        b->ElevateSegmentDegree(i, degree);
        const CPointGrid pa = a->GetSegmentPoints(i);
        const CPointGrid pb = b->GetSegmentPoints(i);
        CPointGrid net(static_cast<std::uint32_t>(degree + 1), 2);
        for (std::uint32_t c = 0; c <= static_cast<std::uint32_t>(degree); ++c) {
            net(c, 0) = pa(c, 0);
            net(c, 1) = pb(c, 0);
        }
        patches(i, 0) = CPatch(std::move(net));
    }
    m_patches.Swap(patches);
    // The first curve's own parametrisation; a B-spline vector as its breakpoints, since the
    // vectors of a Bezier surface have order 0.
    m_knotsU = first.GetKnots().GetOrder() == 0 ? first.GetKnots() : first.GetKnots().GetBreakpointVector();
    ResetKnotsV();
    ClearDerivedData();
    CheckClosedU();
}

CBezSurf::CBezSurf(const CBezSurf& lower, const CBezSurf& upper, const CString& name) : CSurface(name)
{
    m_nu = lower.GetNu();
    m_nv = 1;
    CPatchGrid patches;
    patches.SetSize(static_cast<std::uint32_t>(std::max(m_nu, 0)), 1);
    // Columns the upper surface lacks stay empty, as degenerate ones do: stored plans can make
    // neighbouring sections of different segment counts.
    const std::int32_t common = std::min(m_nu, upper.GetNu());
    for (std::int32_t i = 0; i < common; ++i) {
        CPatch L = lower.GetPatch(i, lower.GetNv() - 1);
        CPatch H = upper.GetPatch(i, 0);
        if (L.GetDegreeU() < H.GetDegreeU())
            L.ElevateDegreeU(H.GetDegreeU());
        else
            H.ElevateDegreeU(L.GetDegreeU());
        // Cross derivatives need a second row on both sides and a first leg in u.
        if (L.GetDegreeU() < 1 || L.GetDegreeV() < 1 || H.GetDegreeV() < 1)
            continue;
        patches(i, 0) = BridgePatch(L, H);
    }
    m_patches.Swap(patches);
    ResetKnotsU();
    ResetKnotsV();
    ClearDerivedData();
}

CBezSurf::CBezSurf(const CCseg& profile, const CVektor& vector, const CString& name) : CSurface(name)
{
    m_nu = profile.GetSegmentCount();
    m_nv = 1;
    CPatchGrid patches;
    patches.SetSize(static_cast<std::uint32_t>(std::max(m_nu, 0)), 1);
    for (std::int32_t i = 0; i < m_nu; ++i)
        patches(i, 0) = CPatch(ExtrudedRow(profile.GetSegmentPoints(i), vector));
    m_patches.Swap(patches);
    ResetKnotsU();
    ResetKnotsV();
    ClearDerivedData();
    CheckClosedU(); // a closed profile gives a tube: its seam is no border of a face on it
}

CBezSurf::CBezSurf(const CEdge& edge, const CVektor& vector, const CString& name) : CSurface(name)
{
    const CVertex s = edge.GetStartPoint();
    const CVertex e = edge.GetEndPoint();
    SetSinglePatch(Bilinear(s, e, s + vector, e + vector));
    ClearDerivedData();
}
