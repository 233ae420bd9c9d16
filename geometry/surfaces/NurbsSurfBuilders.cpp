// Builders of the NURBS surface: from a Bezier surface, ruled, extruded, the readers' general
// form, revolutions (and on them spheres and cones), and the repair of collapsed net edges.

#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/NurbsSurf.h"

#include "geometry/core/Constructions.h"
#include "geometry/core/Matrix.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/Conical.h"
#include "geometry/surfaces/FaceLoops.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kOnAxis = tol::kConfusion;
constexpr double kCollapsed = tol::kCoarse;
constexpr double kOpenedTo = tol::kPoleOpenedTo; // a hair beyond kCollapsed
constexpr int kRepairPasses = 10;
constexpr double kPoleGap = tol::kPoleOpening;

// Weight i of a curve; 1 for a curve without weights (a non-rational or non-NURBS spline).
double CurveWeight(const CSpline& c, int i)
{
    const auto* n = dynamic_cast<const CCnurb*>(&c);
    return n ? n->GetWeight(i) : 1.0;
}

int CurveOrder(const CSpline& c)
{
    return c.GetSegmentDegree(0) + 1;
}

// Breakpoints repeated degree times inside and order times at the ends.
CKnotenvektor BezierKnots(const CKnotenvektor& breakpoints, int order)
{
    std::vector<double> values;
    breakpoints.GetBreakpoints(values);
    // For breakpoints 0, 1, 2 and order 4 the multiplicities become 4, 3, 4, so 11 knots. That
    // matches nu + 2 * order - 1 for the 4 spans the Bezier constructor counts.
    std::vector<int> mult(values.size(), order - 1);
    if (!mult.empty()) {
        mult.front() = order;
        mult.back() = order;
    }
    return CKnotenvektor(values, mult, order);
}

} // namespace

// ---------------------------------------------------------------- from a Bezier surface

CNurbsSurf::CNurbsSurf(const CBezSurf& bezier) : CSurface(bezier.GetName())
{
    SetColor(bezier.GetColor());
    CBezSurf copy(bezier);
    // A Bezier surface reports the degree here, while GetMaxDegreeU of this class returns the
    // order; hence the + 1 below.
    const int du = copy.GetMaxDegreeU(), dv = copy.GetMaxDegreeV();
    // One net has one order per direction, so patches of lower degree are raised to the largest
    // before the control grid is read.
    copy.Patches().ForEach([&](CPatch& p) {
        p.ElevateDegreeU(du);
        p.ElevateDegreeV(dv);
    });
    m_net = copy.GetControlGrid();
    m_orderU = static_cast<std::uint16_t>(du + 1);
    m_orderV = static_cast<std::uint16_t>(dv + 1);
    // Interior breakpoints repeated degree times leave spans of zero length, and these count as
    // well: 2 patches of degree 3 give 3 * 1 + 1 = 4 spans and 4 + 4 - 1 = 7 columns, the 2 * 3 +
    // 1 points the two patches have along u.
    m_nu = du * (copy.GetNu() - 1) + 1;
    m_nv = dv * (copy.GetNv() - 1) + 1;
    m_knotsU = BezierKnots(copy.GetKnotsU(), m_orderU);
    m_knotsV = BezierKnots(copy.GetKnotsV(), m_orderV);
    SetTrimLoops(copy.GetTrimLoops());
    UpdateRational();
    CheckClosedU();
    CheckClosedV();
}

// ---------------------------------------------------------------- ruled and extruded

CNurbsSurf::CNurbsSurf(const CSpline& a, const CSpline& b, const CString& name) : CSurface(name)
{
    m_nu = a.GetSegmentCount();
    m_nv = 1;
    m_orderU = static_cast<std::uint16_t>(CurveOrder(a));
    m_orderV = 2;
    // Set before AllocateNet, which creates the weight grid when the flag is on and otherwise
    // leaves none to fill.
    m_rational = a.IsRational() || b.IsRational() ? 1 : 0;
    AllocateNet();
    m_net.CopyBlock(0, 0, a.GetControlPoints());
    m_net.CopyBlock(0, 1, b.GetControlPoints());
    if (m_rational) {
        // A curve without weight values counts with weights 1 (not 0, which AllocateNet left).
        for (std::uint32_t c = 0; c < m_weights.GetColumns(); ++c) {
            m_weights(c, 0) = CurveWeight(a, static_cast<int>(c));
            m_weights(c, 1) = CurveWeight(b, static_cast<int>(c));
        }
    }
    m_knotsU = a.GetKnots();
    m_knotsV = CKnotenvektor(2, 1);
    ClearDerivedData();
    CheckClosedU();
    CheckClosedV();
}

CNurbsSurf::CNurbsSurf(const CSpline& curve, const CVektor& d, const CString& name) : CSurface(name)
{
    m_nu = curve.GetSegmentCount();
    m_nv = 1;
    m_orderU = static_cast<std::uint16_t>(CurveOrder(curve));
    m_orderV = 2;
    m_knotsU = curve.GetKnots();
    m_knotsV = CKnotenvektor(2, 1);
    m_rational = curve.IsRational() ? 1 : 0;
    const CPointGrid& points = curve.GetControlPoints();
    const std::uint32_t n = points.GetColumns();
    m_net = CPointGrid(n, 2);
    for (std::uint32_t j = 0; j < n; ++j) {
        m_net(j, 0) = points(j, 0);
        // Row 1 is row 0 shifted by d. With the same weight in both rows, each point of the curve
        // moves by exactly d, rational or not.
        m_net(j, 1) = points(j, 0) + d;
    }
    if (m_rational) {
        m_weights = CGrid2D(n, 2);
        for (std::uint32_t j = 0; j < n; ++j)
            m_weights(j, 0) = m_weights(j, 1) = CurveWeight(curve, static_cast<int>(j));
    }
    ClearDerivedData();
    UpdateRational();
    CheckClosedU();
}

// ---------------------------------------------------------------- the readers' form

CNurbsSurf::CNurbsSurf(int orderU, int orderV, const CKnotenvektor& knotsU, const CKnotenvektor& knotsV,
                       const CPointGrid& net, const CFaceLoops& faceLoops, const CString& name)
    : CSurface(name)
{
    m_net = net;
    m_orderU = static_cast<std::uint16_t>(orderU);
    m_orderV = static_cast<std::uint16_t>(orderV);
    const std::int64_t columns = std::max<std::uint32_t>(net.GetColumns(), 1);
    const std::int64_t rows = static_cast<std::int64_t>(net.GetCellCount()) / columns;
    // Inverts columns = nu + orderU - 1: 5 columns of order 4 make 5 - 4 + 1 = 2 spans. The knot
    // vectors are taken as given and have to carry the same counts.
    m_nu = static_cast<std::int32_t>(columns - orderU + 1);
    m_nv = static_cast<std::int32_t>(rows - orderV + 1);
    m_knotsU = knotsU;
    m_knotsV = knotsV;
    // The closed flags first: model-space loops are cut at the seams they know of.
    UpdateRational();
    CheckClosedU();
    CheckClosedV();
    AttachFaceLoops(faceLoops);
    SetName(name);
}

// ---------------------------------------------------------------- revolutions

std::unique_ptr<CNurbsSurf> CNurbsSurf::Revolve(const CSpline& profile, const SRevolution& rev, const CString& name)
{
    // The net is built around the z axis at the origin and moved to the real axis at the end. Each
    // profile point gives a radius and a height, each point of a unit arc a direction. The axis
    // direction has to be of unit length, since heights come from a plain dot product.
    auto s = std::make_unique<CNurbsSurf>();
    s->SetName(name);
    s->m_rational = 1;
    const CVertex& A = rev.axisPoint;
    const CVektor& D = rev.axisDirection;
    const CVektor e = GetRadialDirection(profile, A, D);
    const CCnurb arc(CVertex(), std::min(rev.startAngle, rev.endAngle), std::max(rev.startAngle, rev.endAngle), 1.0);
    const int arcPoints = arc.GetPointCount();
    const CPointGrid& P = profile.GetControlPoints();
    const int profilePoints = static_cast<int>(P.GetColumns());
    const bool aroundU = rev.orientation != 2;
    if (aroundU) {
        s->m_nu = arc.GetSegmentCount();
        s->m_orderU = static_cast<std::uint16_t>(arc.GetOrder());
        s->m_knotsU = arc.GetKnots();
        s->m_nv = profile.GetSegmentCount();
        s->m_orderV = static_cast<std::uint16_t>(CurveOrder(profile));
        s->m_knotsV = profile.GetKnots();
    } else {
        s->m_nu = profile.GetSegmentCount();
        s->m_orderU = static_cast<std::uint16_t>(CurveOrder(profile));
        s->m_knotsU = profile.GetKnots();
        s->m_nv = arc.GetSegmentCount();
        s->m_orderV = static_cast<std::uint16_t>(arc.GetOrder());
        s->m_knotsV = arc.GetKnots();
    }
    s->AllocateNet();
    const CPointGrid& arcNet = arc.GetControlPoints();
    for (int i = 0; i < profilePoints; ++i) {
        const CVektor rel = P(static_cast<std::uint32_t>(i), 0) - A;
        // Splits the point into height along the axis and a radial rest: for the z axis through
        // the origin, (3, 4, 5) has h = 5 and radial (3, 4, 0), so a radius of 5. The radius turns
        // negative for a point on the far side of e.
        const double h = rel.Dot(D);
        const CVektor radial = rel - D * h;
        // The part across the half-plane of e is dropped; a point on the axis keeps a tiny radius.
        const double k = std::max(radial.Length(), kOnAxis) * (radial.Dot(e) < 0.0 ? -1.0 : 1.0);
        const double wi = CurveWeight(profile, i);
        for (int j = 0; j < arcPoints; ++j) {
            const CVertex& q = arcNet(static_cast<std::uint32_t>(j), 0);
            const auto c = static_cast<std::uint32_t>(aroundU ? j : i), r = static_cast<std::uint32_t>(aroundU ? i : j);
            if (c >= s->m_net.GetColumns() || r >= s->m_net.GetRows())
                continue; // a profile whose points do not fit its spans
            // Scales the unit arc to the radius: with k = 5 an arc point (1, 1) lands at (5, 5,
            // h). Points are stored without their weights, so k leaves the weight alone, and the
            // weights of profile and arc multiply.
            s->m_net(c, r) = CVertex(k * q.x, k * q.y, h);
            s->m_weights(c, r) = wi * arc.GetWeight(j);
        }
    }
    s->ClearDerivedData();
    s->CheckClosedU();
    s->CheckClosedV();
    CMatrix m = CMatrix::Identity4();
    // Completes a right-handed frame: the matrix columns send local x to e, y to D x e, z to D and
    // the origin to the axis point.
    const CVektor y = D.Cross(e);
    for (int i = 0; i < 3; ++i) {
        m(i, 0) = e[i];
        m(i, 1) = y[i];
        m(i, 2) = D[i];
        m(i, 3) = (A - CVertex()).Length() < tol::kNoLength ? 0.0 : A[i];
    }
    s->Transform(m);
    return s;
}

CNurbsSurf::CNurbsSurf(const CVertex& centre, double radius, const CString& name) : CSurface(name)
{
    CCircle circle(CVertex(), radius);
    circle.SetFullCircle();
    // Both directions are tilted off the x axis by kPoleGap, so the arc stops short of the two
    // points that would fall on the rotation axis. A meridian reaching them would draw a whole net
    // row together at each pole.
    circle.SetStartFromDirection(CVektor(radius, kPoleGap * radius, 0));
    circle.SetEndFromDirection(CVektor(-radius, kPoleGap * radius, 0));
    CCnurb meridian(circle);
    // Turns the circle's x axis onto the z axis, which the revolution runs around.
    meridian.Rotate(CVertex(), CVektor(0, 1, 0), -std::numbers::pi / 2);
    SRevolution rev;
    rev.axisDirection = CVektor(0, 0, 1);
    rev.startAngle = 0.0;
    rev.endAngle = 2 * std::numbers::pi;
    rev.orientation = 1;
    std::unique_ptr<CNurbsSurf> s = Revolve(meridian, rev, name);
    if ((centre - CVertex()).Length() >= tol::kNoLength) {
        CMatrix t = CMatrix::Identity4();
        t.Translate(centre - CVertex());
        s->Transform(t);
    }
    // The finished surface is taken over in two steps: the base assignment brings counts and
    // knots, CopyFrom the orders, net and weights. Either alone would leave the two out of step.
    CSurface::operator=(*s);
    CopyFrom(*s);
}

std::unique_ptr<CNurbsSurf> CNurbsSurf::MakeCone(const CConical& cone, double height)
{
    const double r0 = cone.GetRadius();
    const double ta = std::tan(cone.GetHalfAngle());
    // A pointed cone would draw a whole net row together at its apex. It starts instead at radius
    // kPoleGap and height kPoleGap / ta, where the cone has just that radius; at a half-angle of
    // 45 degrees the two are equal.
    const CVertex start = r0 < kOnAxis ? CVertex(kPoleGap, r0, kPoleGap / ta) : CVertex(0, r0, 0);
    CCnurb profile(start, CVertex(0, r0 + height * ta, height));
    profile.ResetKnots();
    profile.ResetSegmentIndex();
    SRevolution rev;
    rev.axisDirection = CVektor(0, 0, 1);
    rev.endAngle = 2 * std::numbers::pi;
    rev.orientation = 1;
    std::unique_ptr<CNurbsSurf> s = Revolve(profile, rev, CString("Rotsurf"));
    CMatrix frame;
    frame.SetFrame(cone.GetOrigin(), cone.GetAxis(), cone.GetReferenceDirection());
    s->Transform(frame);
    return s;
}

// ---------------------------------------------------------------- collapsed net edges

bool CNurbsSurf::FindDegenerateBoundaries()
{
    // Measures the edges, then opens each collapsed one by moving its row or column apart. When
    // the result is false after repairs have begun, points already moved stay moved.
    const std::uint32_t columns = m_net.GetColumns(), rows = m_net.IsEmpty() ? 0 : m_net.GetRows();
    if (columns == 0 || rows == 0)
        return false;
    // Lengths measured once; only repaired edges are measured again.
    TGrid2D<double> lu(columns, rows, 0.0), lv(columns, rows, 0.0);
    // Entry (c, r) of lu is the edge from column c - 1 to c, so its column 0 is unused; lv does
    // the same for rows.
    bool anyCollapsed = false, allU = true, allV = true;
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 1; c < columns; ++c) {
            lu(c, r) = m_net(c, r).DistanceTo(m_net(c - 1, r));
            const bool collapsed = lu(c, r) < kCollapsed;
            anyCollapsed |= collapsed;
            allU &= collapsed;
        }
    for (std::uint32_t r = 1; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c) {
            lv(c, r) = m_net(c, r).DistanceTo(m_net(c, r - 1));
            const bool collapsed = lv(c, r) < kCollapsed;
            anyCollapsed |= collapsed;
            allV &= collapsed;
        }
    if (!anyCollapsed)
        return true;
    if (allU || allV) // also a single column (row): no u (v) edge at all
        return false;
    const auto unitOrRaw = [](const CVektor& d) {
        const double len = d.Length();
        return len > tol::kNoDirection ? d / len : d;
    };
    // Opens the collapsed edge ending at (c, r) along u (v): its row (column) moves apart along the
    // nearest open edge of that direction by index distance, the first found on ties. False when
    // no edge of that direction is open.
    const auto reopen = [&](bool alongU, std::uint32_t c, std::uint32_t r) {
        TGrid2D<double>& len = alongU ? lu : lv;
        const std::uint32_t along = alongU ? columns : rows, across = alongU ? rows : columns;
        std::int64_t best = -1, bc = 0, br = 0;
        for (std::uint32_t a2 = 1; a2 < along; ++a2)
            for (std::uint32_t b2 = 0; b2 < across; ++b2) {
                const std::uint32_t c2 = alongU ? a2 : b2, r2 = alongU ? b2 : a2;
                if (len(c2, r2) <= kCollapsed)
                    continue;
                // Counts steps along the grid, not distance in space: from edge (2, 3) to edge (4,
                // 2) it is 2 + 1 = 3.
                const std::int64_t dist = std::abs(std::int64_t(c) - c2) + std::abs(std::int64_t(r) - r2);
                if (best < 0 || dist < best) {
                    best = dist;
                    bc = c2;
                    br = r2;
                }
            }
        if (best < 0)
            return false;
        const auto c2 = static_cast<std::uint32_t>(bc), r2 = static_cast<std::uint32_t>(br);
        const CVektor d = unitOrRaw(m_net(c2, r2) - (alongU ? m_net(c2 - 1, r2) : m_net(c2, r2 - 1)));
        // Half of what the edge lacks along d, since both sides move. With d of unit length, an
        // edge of length 0 gets s = kOpenedTo / 2; one side goes back and the other forward by s,
        // and the gap becomes kOpenedTo.
        const double s = (kOpenedTo - d.Dot(m_net(c, r) - (alongU ? m_net(c - 1, r) : m_net(c, r - 1)))) / 2;
        const std::uint32_t at = alongU ? c : r;
        // The two parts of the line move as rigid pieces, so the other edges along it keep their
        // length and their entries in len stay right.
        for (std::uint32_t k = 0; k < along; ++k)
            (alongU ? m_net(k, r) : m_net(c, k)) += d * (k < at ? -s : s);
        len(c, r) = m_net(c, r).DistanceTo(alongU ? m_net(c - 1, r) : m_net(c, r - 1));
        return true;
    };
    // Success is reported by a pass that finds nothing to open. The tenth pass can therefore
    // confirm the repairs of the ninth, but a repair of its own ends in false.
    for (int pass = 0; pass < kRepairPasses; ++pass) {
        bool repaired = false;
        for (std::uint32_t r = 0; r < rows; ++r)
            for (std::uint32_t c = 1; c < columns; ++c) {
                if (lu(c, r) >= kCollapsed)
                    continue;
                if (!reopen(true, c, r))
                    return false;
                repaired = true;
            }
        for (std::uint32_t r = 1; r < rows; ++r)
            for (std::uint32_t c = 0; c < columns; ++c) {
                if (lv(c, r) >= kCollapsed)
                    continue;
                if (!reopen(false, c, r))
                    return false;
                repaired = true;
            }
        if (!repaired)
            return true;
    }
    return false;
}
