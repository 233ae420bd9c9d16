// 3D curves of parameter-plane objects on either surface kind: the image of a straight
// parameter segment, of a parameter polyline and of a trim loop, and the silhouette seen
// along z, as the drawings and the CAD writers take them.
#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/Surface.h"

#include "geometry/curves/Cseg.h"
#include "foundation/settings/Tridesign.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>

namespace {

// Parameters this close count as the same.
constexpr double kSameParam = tol::kParamConfusion;
constexpr double kDegrees30 = 0.5235987755982988;
constexpr double kDegrees20 = 0.3490658503988659;

// The straight parameter segment p-q refined at knot crossings and by segment counts.
CVertexArray RefineSegment(const CSurface& s, const CVertex& p, const CVertex& q, const CTridesign& design)
{
    CVertexArray polyline;
    polyline.Add(p);
    polyline.Add(q);
    s.InsertKnotCrossings(polyline, design);
    s.SubdividePolyline(polyline, design);
    return polyline;
}

// The span (clamped to the patches) that holds the middle of a refined step.
void SpansOf(const CSurface& s, const CVertex& a, const CVertex& b, std::int32_t& su, std::int32_t& sv)
{
    su = std::clamp(s.GetKnotsU().FindSpan((a.x + b.x) / 2.0), 0, std::max(s.GetNu() - 1, 0));
    sv = std::clamp(s.GetKnotsV().FindSpan((a.y + b.y) / 2.0), 0, std::max(s.GetNv() - 1, 0));
}

// A cubic piece from A to B along the two end tangents, appended as its three new points.
void AppendCubic(CVertexArray& points, COrder& order, const CVertex& A, const CVertex& B, const CVektor& t0,
                 const CVektor& t1)
{
    CPointGrid g(4, 1);
    g(0, 0) = A;
    g(3, 0) = B;
    CCseg::SetArcSegment(g, t0, t1, 0);
    points.Add(g(1, 0));
    points.Add(g(2, 0));
    points.Add(B);
    order.Degrees().push_back(3);
}

// The same parameters to the bit, so that the surface gives the same point at both.
bool SameParams(const CVertex& a, const CVertex& b)
{
    return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
           std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y);
}

// The curve of points and degrees with its ends set exactly onto the surface points; an end
// already evaluated at that very parameter (frontAtP, backAtQ) is kept as it is.
std::unique_ptr<CCseg> FinishCurve(const CSurface& s, CVertexArray& points, const COrder& order, const CVertex& p,
                                   const CVertex& q, bool frontAtP, bool backAtQ)
{
    if (order.IsEmpty())
        return nullptr;
    if (!frontAtP)
        points.Points().front() = s.Evaluate(p.x, p.y);
    if (!backAtQ)
        points.Points().back() = s.Evaluate(q.x, q.y);
    return std::make_unique<CCseg>(points, order);
}

std::unique_ptr<CCseg> AsCseg(std::unique_ptr<CGeo> curve)
{
    if (!curve)
        return nullptr;
    if (curve->IsCseg())
        return std::unique_ptr<CCseg>(static_cast<CCseg*>(curve.release()));
    std::unique_ptr<CGeo> converted = curve->ToCseg();
    if (!converted || !converted->IsCseg())
        return nullptr;
    return std::unique_ptr<CCseg>(static_cast<CCseg*>(converted.release()));
}

} // namespace

std::unique_ptr<CCseg> CSurface::GetCurveAlongSegment(const CVertex& p, const CVertex& q, double tolerance) const
{
    if (m_nu <= 0 || m_nv <= 0)
        return nullptr;
    const CTridesign design(std::max(tolerance, 0.001), 1000.0, kDegrees30, 1, TRIDESIGN_SEKTOL);
    const CVertexArray refined = RefineSegment(*this, p, q, design);
    CVertexArray points;
    COrder order;
    CVertex A = Evaluate(refined[0].x, refined[0].y);
    points.Add(A);
    // Whether the last point added is the image of the last refined point.
    bool lastAdded = false;
    for (std::int64_t i = 0; i + 1 < refined.GetSize(); ++i) {
        const CVertex& a = refined[i];
        const CVertex& b = refined[i + 1];
        const CVertex B = Evaluate(b.x, b.y);
        lastAdded = false;
        if (A.DistanceTo(B) < kSameParam) {
            // A closed image (both ends one point) still gives a piece.
            const CVertex M = Evaluate((a.x + b.x) / 2.0, (a.y + b.y) / 2.0);
            if (M.DistanceTo(A) < tolerance && M.DistanceTo(B) < tolerance)
                continue;
        }
        lastAdded = i + 2 == refined.GetSize();
        std::int32_t su, sv;
        SpansOf(*this, a, b, su, sv);
        if (GetPatchDegreeU(su, sv) == 1 && GetPatchDegreeV(su, sv) == 1) {
            points.Add(B);
            order.Degrees().push_back(1);
        } else {
            const CVertex direction(b.x - a.x, b.y - a.y, 0.0);
            AppendCubic(points, order, A, B, GetDirectionalDerivInSpan(a.x, a.y, su, sv, direction),
                        GetDirectionalDerivInSpan(b.x, b.y, su, sv, direction));
        }
        A = B;
    }
    return FinishCurve(*this, points, order, p, q, SameParams(refined[0], p),
                       lastAdded && SameParams(refined[refined.GetSize() - 1], q));
}

std::unique_ptr<CGeo> CSurface::MapParamSegment(const CVertex& p0, const CVertex& p1, double tolerance) const
{
    const double du = std::fabs(p1.x - p0.x), dv = std::fabs(p1.y - p0.y);
    if (du <= kSameParam && dv <= kSameParam)
        return nullptr;
    if (du < kSameParam || dv < kSameParam)
        return du <= kSameParam ? GetIsoCurveV(p0, p1) : GetIsoCurveU(p0, p1);
    if (m_nu <= 0 || m_nv <= 0)
        return nullptr;
    const CTridesign design(std::max(tolerance, 0.001), 1000.0, kDegrees20, 1, TRIDESIGN_SEKTOL | TRIDESIGN_TANANGLE);
    const CVertexArray refined = RefineSegment(*this, p0, p1, design);
    CVertexArray points;
    COrder order;
    CVertex A = Evaluate(p0.x, p0.y);
    points.Add(A);
    for (std::int64_t i = 0; i + 1 < refined.GetSize(); ++i) {
        const CVertex& a = refined[i];
        const CVertex& b = refined[i + 1];
        std::int32_t su, sv;
        SpansOf(*this, a, b, su, sv);
        // The patch's local derivatives times the local steps: the global ones times the
        // global steps.
        const double eu = b.x - a.x, ev = b.y - a.y;
        SPointDerivs da, db;
        GetPointAndDerivsInSpan(a.x, a.y, su, sv, da);
        GetPointAndDerivsInSpan(b.x, b.y, su, sv, db);
        const CVektor t0 = da.su * eu + da.sv * ev;
        const CVektor t1 = db.su * eu + db.sv * ev;
        const CVertex B = Evaluate(b.x, b.y);
        AppendCubic(points, order, A, B, t0, t1);
        A = B;
    }
    return FinishCurve(*this, points, order, p0, p1, true, SameParams(refined[refined.GetSize() - 1], p1));
}

std::unique_ptr<CCseg> CSurface::ParamPolylineToCurve(const CVertexArray& polyline, double tolerance) const
{
    const int count = static_cast<int>(polyline.GetSize());
    if (count < 2)
        return nullptr;
    std::unique_ptr<CCseg> curve;
    for (int b = 0; b < count - 1;) {
        int r = polyline.RunLengthConstX(b);
        if (r == 0)
            r = polyline.RunLengthConstY(b);
        const int next = std::min(b + std::max(r, 1), count - 1);
        if (std::unique_ptr<CCseg> piece = AsCseg(MapParamSegment(polyline[b], polyline[next], tolerance)))
            curve = curve ? std::make_unique<CCseg>(curve.get(), piece.get(), 0, kSameParam) : std::move(piece);
        b = next;
    }
    return curve;
}

std::unique_ptr<CCseg> CSurface::GetLoopCurve(std::int32_t i, double tolerance) const
{
    if (i < 0)
        return nullptr;
    if (GetTrimLoopCount() == 0) {
        if (i != 0)
            return nullptr;
        const SParamRange r = GetParameterRange();
        return ParamPolylineToCurve(CVertexArray(SBox2D{r.umin, r.umax, r.vmin, r.vmax}), tolerance);
    }
    const CVertexArray* loop = GetTrimLoop(i);
    return loop ? ParamPolylineToCurve(*loop, tolerance) : nullptr;
}

CVertex CSurface::FindSilhouetteParam(double u) const
{
    const SParamRange r = GetParameterRange();
    double low = r.vmin, high = r.vmin;
    // Without a sign change the bracket is the last two knots visited.
    for (std::int32_t j = 0; j < m_nv; ++j) {
        const double knot = DomainKnot(m_knotsV, j);
        low = high;
        high = knot;
        if (j == 0)
            low = knot;
        if (GetNormal(u, knot).z < 0.0)
            break;
    }
    if (!(high - low > tol::kParamConfusion))
        return CVertex(u, r.vmin, 0.0);
    const int steps = static_cast<int>(std::ceil(std::log2((high - low) / tol::kParamConfusion)));
    double mid = low;
    for (int k = 0; k < steps; ++k) {
        mid = (low + high) / 2.0;
        if (GetNormal(u, mid).z > 0.0)
            low = mid;
        else
            high = mid;
    }
    return CVertex(u, mid, 0.0);
}

std::unique_ptr<CCseg> CSurface::GetSilhouetteCurve() const
{
    CVertexArray polyline;
    for (std::int32_t j = 0; j < m_nu; ++j) {
        const double a = DomainKnot(m_knotsU, j);
        const double w = DomainKnot(m_knotsU, j + 1) - a;
        for (int k = j == 0 ? 0 : 1; k <= 10; ++k)
            polyline.Add(FindSilhouetteParam(a + k * w / 10.0));
    }
    if (polyline.IsEmpty())
        return nullptr;
    polyline.RemoveDuplicates(kSameParam);
    polyline.RemoveCollinear(kSameParam);
    return ParamPolylineToCurve(polyline, 0.1);
}
