// The inner front corner of a groove surface in its roll frame (front face in the plane x = 0,
// u from the mid-plane towards the segment's side, v away from the front): a fillet patch row
// rounds the edge between the groove and the front face, a closing row takes it back onto the
// groove, and a flat strip continues the front edge down to the bore, so the groove surface
// itself carries the segment's front.

#include "geometry/core/Plane.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Cseg.h"
#include "geometry/surfaces/BezSurf.h"
#include "rolling/ToolSegmentFrame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Where inside a patch column the two inner fillet sections are taken.
constexpr std::array<double, 4> kSampleAt {0.0, 0.24, 0.76, 1.0};
// The closing row reads the groove at these fractions of the way from the fillet to the cut.
constexpr std::array<double, 4> kCloseAt {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0};
// The groove behind the fillet starts at a knot at least this far beyond every tangent point.
constexpr double kCutMargin = tol::kContour;
// A fillet section counts as found when its arc ends this close to the radius (relative).
constexpr double kSectionFoundShare = 1e-3; // a share of the radius
// The strip ends this far below the deepest point of the front edge when that lies below the
// bore, and its edge falls by at least this much per control point.
constexpr double kStripBelowEdge = 0.1;
constexpr double kStripFall = 0.1;
constexpr int kJoinBeforeV = 5;
// The front edge repair: the edge's end sinks at least this far below the point where the
// edge first reaches the end's height, and the corner there is rounded by this share of the
// fillet radius (at most this share of the drop).
constexpr double kEdgeEndDrop = 1.0;
constexpr double kEdgeCornerShare = 0.1;
constexpr double kEdgeDropShare = 0.9;
// The second corner's radius makes its tangents this many times the longer leg.
constexpr double kSecondCornerReach = 1.5;
// Bezier surfaces keep their knots as breakpoints: order 0.
constexpr int kBreakpointOrder = 0;

using SQuad = std::array<CVertex, 4>;

double Bernstein(int i, double t)
{
    const double s = 1.0 - t;
    switch (i) {
    case 0: return s * s * s;
    case 1: return 3.0 * t * s * s;
    case 2: return 3.0 * t * t * s;
    default: return t * t * t;
    }
}

// The cubic Bezier control points through p[k] at the parameters t[k] (t[0] = 0, t[3] = 1).
SQuad CubicThrough(const std::array<double, 4>& t, const SQuad& p)
{
    const double a11 = Bernstein(1, t[1]), a12 = Bernstein(2, t[1]);
    const double a21 = Bernstein(1, t[2]), a22 = Bernstein(2, t[2]);
    const double det = a11 * a22 - a12 * a21;
    SQuad out {p[0], p[0], p[0], p[3]};
    const auto solve = [&](double CVertex::*c) {
        const double r1 = p[1].*c - Bernstein(0, t[1]) * p[0].*c - Bernstein(3, t[1]) * p[3].*c;
        const double r2 = p[2].*c - Bernstein(0, t[2]) * p[0].*c - Bernstein(3, t[2]) * p[3].*c;
        out[1].*c = (r1 * a22 - a12 * r2) / det;
        out[2].*c = (a11 * r2 - r1 * a21) / det;
    };
    solve(&CVertex::x);
    solve(&CVertex::y);
    solve(&CVertex::z);
    return out;
}

struct SSample {
    double u = 0.0, v = 0.0;
    SQuad arc;
};

// The fillet section at u, or false when the corner radius finds no place on the groove.
bool FindSection(const CBezSurf& s, double u, double f, double vmax, SSample& out)
{
    const CVertex found = s.FindNormalOffsetPoint(u, f, out.arc);
    out.u = u;
    out.v = found.y;
    if (!(found.y < vmax))
        return false;
    const CVertex& k = out.arc[0];
    const CVertex& p = out.arc[3];
    const CVertex centre(f, k.y, k.z);
    const double d = (p - centre).Length();
    if (!std::isfinite(d) || std::abs(d - f) > kSectionFoundShare * f)
        return false;
    // The circular arc about the centre from the front plane to the groove: its tangents lie
    // in the front plane at k and in the groove at p.
    const CVektor dk = k - centre, dp = p - centre;
    const double phi = std::acos(std::clamp(dk.Dot(dp) / (dk.Length() * dp.Length()), -1.0, 1.0));
    CVektor tk = dp - dk * (dp.Dot(dk) / dk.Dot(dk));
    CVektor tp = dk - dp * (dk.Dot(dp) / dp.Dot(dp));
    if (tk.Length() <= tol::kNoLength || tp.Length() <= tol::kNoLength)
        return false;
    const double arm = 4.0 / 3.0 * std::tan(phi / 4.0) * f;
    out.arc[1] = k + tk * (arm / tk.Length());
    out.arc[1].x = 0.0;
    out.arc[2] = p - tp * (-arm / tp.Length());
    return true;
}

CPointGrid NetOf(const std::array<SQuad, 4>& columns)
{
    CPointGrid net(4, 4);
    for (std::uint32_t c = 0; c < 4; ++c)
        for (std::uint32_t r = 0; r < 4; ++r)
            net(c, r) = columns[c][r];
    return net;
}

// Row r of the net made of control rows: per row the cubic through the four samples.
std::array<SQuad, 4> ColumnsThroughRows(const std::array<SQuad, 4>& samplesPerColumn)
{
    // samplesPerColumn[j][r]: sample j, row r. Interpolate along j for every row.
    std::array<SQuad, 4> columns;
    for (int r = 0; r < 4; ++r) {
        const SQuad row = CubicThrough(kSampleAt, {samplesPerColumn[0][r], samplesPerColumn[1][r],
                                                   samplesPerColumn[2][r], samplesPerColumn[3][r]});
        for (int j = 0; j < 4; ++j)
            columns[j][r] = row[j];
    }
    return columns;
}

// Whether two consecutive legs of the polygon run against each other.
bool TurnsBack(const CPointGrid& points)
{
    for (std::uint32_t k = 2; k < points.GetColumns(); ++k) {
        const CVektor a = points(k - 1, 0) - points(k - 2, 0);
        const CVektor b = points(k, 0) - points(k - 1, 0);
        if (a.Dot(b) < 0.0)
            return true;
    }
    return false;
}

double DotYZ(const CVektor& a, const CVektor& b) { return a.y * b.y + a.z * b.z; }

// Where the lines through p (direction dp) and q (direction dq) in the front plane meet; p
// when they are parallel.
CVertex MeetYZ(const CVertex& p, const CVektor& dp, const CVertex& q, const CVektor& dq)
{
    const double det = dp.y * dq.z - dp.z * dq.y;
    if (std::abs(det) <= tol::kNoLength * (dp.Length() * dq.Length()))
        return p;
    const double s = ((q.y - p.y) * dq.z - (q.z - p.z) * dq.y) / det;
    return p + dp * s;
}

// The front edge of the fillet row (its first control row, on the front plane). Where the
// groove wall is tighter than the fillet, the edge (an offset of the groove contour) runs past
// the flash land's height and turns back; the strip to the bore would fold there. The edge is
// cut where it first reaches the height of its end and taken to the end by a line (rounded in),
// pieces still turning back become arcs, and the edge is written back with one segment per
// patch column.
void RepairFrontEdge(CBezSurf& front, double f)
{
    const int nu = front.GetNu();
    if (nu < 1)
        return;
    CPointGrid row(static_cast<std::uint32_t>(3 * nu + 1), 1);
    for (int i = 0; i < nu; ++i) {
        const CPointGrid& net = front.GetPatch(i, 0).GetNet();
        for (std::uint32_t c = 0; c < 4; ++c)
            row(static_cast<std::uint32_t>(3 * i) + c, 0) = net(c, 0);
    }
    if (!TurnsBack(row))
        return;
    const CCseg e(row, nu, 3);
    CVertex end = e.GetEndPoint();
    double t = e.GetT0();
    if (!e.NextPlaneCrossing(CPlane(end, CVektor(0.0, 1.0, 0.0)), t))
        return;
    const double reach = tol::kParamConfusion * std::max(1.0, std::abs(e.GetTn()));
    if (!(t > e.GetT0() + reach))
        return;
    const CVertex c = e.GetPoint(t);
    end.z = std::min(end.z, c.z - kEdgeEndDrop);
    CCseg part(e);
    if (t < e.GetTn() - reach)
        part.GetPart(e.GetT0(), t);
    CCseg edge(part, end);
    edge.ResetKnots();
    const int corner = part.GetSegmentCount();
    if (corner < edge.GetSegmentCount())
        edge.RoundCorner(edge.GetKnots().SpanKnot(corner), std::min(kEdgeCornerShare * f, kEdgeDropShare * (c.z - end.z)));
    edge.ResetKnots();

    // Pieces whose polygon still runs against their first leg become single arcs.
    for (int i = 1; i < edge.GetSegmentCount(); ++i) {
        const CPointGrid pts = edge.GetSegmentPoints(i);
        const CVektor first = pts(1, 0) - pts(0, 0);
        bool against = false;
        for (std::uint32_t k = 2; k < pts.GetColumns() && !against; ++k)
            against = DotYZ(pts(k, 0) - pts(k - 1, 0), first) < 0.0;
        if (against)
            edge.ReplaceRangeByArc(edge.GetKnots().SpanKnot(i), edge.GetKnots().SpanKnot(i + 1));
    }

    int n = edge.GetSegmentCount();
    if (n > nu && n >= 3) {
        // The line's far corner, rounded as far as its legs allow.
        const CKnotenvektor& k = edge.GetKnots();
        const double at = k.SpanKnot(n - 2);
        CVertex v = edge.GetPoint(at);
        if (edge.GetDegreeAt(at) >= 2) {
            const double below = k.PrevDistinctKnot(at, n - 2), above = k.NextDistinctKnot(at, n - 2);
            v = MeetYZ(edge.GetPoint(below), edge.GetTangent(below), edge.GetPoint(above), edge.GetTangent(above));
        }
        const double before = k.SpanKnot(n - 3), after = k.SpanKnot(n - 1);
        const double l = std::max((v - edge.GetPoint(before)).Length(), (v - edge.GetPoint(after)).Length());
        const CVektor ta = edge.GetTangent(before), tb = edge.GetTangent(after);
        const double la = ta.Length(), lb = tb.Length();
        if (la > tol::kNoLength && lb > tol::kNoLength) {
            const double a = std::acos(std::clamp(ta.Dot(tb) / (la * lb), -1.0, 1.0));
            const double half = std::tan(a / 2.0);
            const double radius = half > tol::kNoLength ? std::min(f, kSecondCornerReach * l / half) : f;
            edge.RoundCorner(at, radius);
        }
        edge.ResetKnots();
        n = edge.GetSegmentCount();
    }
    if (n > nu) {
        // One arc from the last column's start to the end keeps the edge ending at the flash land.
        edge.ReplaceRangeByArc(edge.GetKnots().SpanKnot(nu - 1), edge.GetKnots().SpanKnot(n));
        edge.ResetKnots();
        n = edge.GetSegmentCount();
    }
    if (n < nu) {
        const int pieces = nu - n + 1;
        const double a = edge.GetKnots().SpanKnot(n - 1), b = edge.GetKnots().SpanKnot(n);
        for (int j = 1; j < pieces; ++j)
            edge.InsertKnot(a + (b - a) * j / pieces, 1);
        edge.ResetKnots();
    }
    if (edge.GetSegmentCount() != nu)
        return;
    front.MatchCurveDegrees(nu - 1, 0, edge);
}

} // namespace

bool FilletGrooveFrontCorner(CBezSurf& s, double f)
{
    const CPatchGrid& patches = s.GetPatches();
    const std::uint32_t nu = patches.GetColumns();
    if (nu == 0 || patches.GetRows() == 0 || !(f > 0.0))
        return false;
    const SParamBox box = ParamBoxOf(s);
    const CKnotenvektor& ku = s.GetKnotsU();
    const CKnotenvektor& kv = s.GetKnotsV();

    // 1. Fillet sections, four per patch column; neighbouring columns share their border one.
    std::vector<std::array<SSample, 4>> samples(nu);
    double vmax = box.va;
    for (std::uint32_t i = 0; i < nu; ++i) {
        const double u0 = ku.SpanKnot(static_cast<int>(i));
        const double u1 = ku.SpanKnot(static_cast<int>(i) + 1);
        for (int j = 0; j < 4; ++j) {
            if (i > 0 && j == 0) {
                samples[i][0] = samples[i - 1][3];
                continue;
            }
            SSample& smp = samples[i][j];
            if (!FindSection(s, u0 + kSampleAt[j] * (u1 - u0), f, box.vb, smp))
                return false;
            vmax = std::max(vmax, smp.v);
        }
    }
    // The mid-plane section lies in the mid-plane.
    for (CVertex& p : samples[0][0].arc)
        p.z = 0.0;

    // 3. The groove behind the fillet starts at the first knot past every tangent point.
    const int cut = kv.FindKnotNotBelow(vmax + kCutMargin);
    if (cut <= 0 || cut >= kv.GetSpans())
        return false;
    const double vc = kv.SpanKnot(cut);

    // 2., 4. Per column a fillet patch through its sections and a closing patch that takes
    // the fillet's edge on the groove back onto the groove's row at vc.
    CPatchGrid rows;
    rows.SetSize(nu, 2);
    for (std::uint32_t i = 0; i < nu; ++i) {
        std::array<SQuad, 4> arcs;
        for (int j = 0; j < 4; ++j)
            arcs[j] = samples[i][j].arc;
        const std::array<SQuad, 4> fillet = ColumnsThroughRows(arcs);

        std::array<SQuad, 4> across; // across[j][k]: sample j, k-th point towards the cut
        for (int j = 0; j < 4; ++j) {
            const SSample& smp = samples[i][j];
            for (int k = 0; k < 4; ++k)
                across[j][k] = s.Evaluate(smp.u, smp.v + kCloseAt[k] * (vc - smp.v));
            across[j] = CubicThrough(kCloseAt, across[j]);
        }
        std::array<SQuad, 4> closing = ColumnsThroughRows(across);
        // The two rows meet exactly where the fillet touches the groove.
        for (int j = 0; j < 4; ++j)
            closing[j][0] = fillet[j][3];
        rows(i, 0) = CPatch(NetOf(fillet));
        rows(i, 1) = CPatch(NetOf(closing));
    }
    CBezSurf front(rows, ku, CKnotenvektor(kBreakpointOrder, 2), CString("Bezsurf"));
    // 6. A front edge whose polygon turns back is cut at the flash land's height.
    RepairFrontEdge(front, f);
    front.CheckClosedU();
    front.CheckClosedV();

    // 7. The groove from vc on, with the fillet rows in front of it.
    CBezSurf work(s);
    work.GetPartV(box.ua, vc);
    if (work.Join(&front, kJoinBeforeV) != 1)
        return false;
    s = std::move(work);
    return true;
}

bool AddRollerFrontStrip(CBezSurf& s, double r)
{
    const SParamBox box = ParamBoxOf(s);
    std::unique_ptr<CGeo> edge = s.MapParamSegment(CVertex(box.ua, box.va, 0.0), CVertex(box.ub, box.va, 0.0), kEdgeChord);
    auto* c = dynamic_cast<CCseg*>(edge.get());
    if (!c || c->GetSegmentCount() < 1)
        return false;
    CCseg k(*c);
    const double h = std::min(r, k.GetBoundingBox().ymin - kStripBelowEdge);
    double lastZ = 0.0;
    for (int i = 0; i < k.GetSegmentCount(); ++i) {
        CPointGrid pts = k.GetSegmentPoints(i);
        for (std::uint32_t j = 0; j < pts.GetColumns(); ++j) {
            CVertex& p = pts(j, 0);
            p.x = 0.0;
            p.y = h;
            // A joint is shared with the segment before: already placed.
            if (j > 0)
                p.z = std::min(p.z, lastZ - kStripFall);
            lastZ = p.z;
        }
        k.SetSegmentPoints(i, pts);
    }
    const CBezSurf strip(k, *c, CString("Rollersurf"));
    CBezSurf work(s);
    if (work.Join(&strip, kJoinBeforeV) != 1)
        return false;
    s = std::move(work);
    return true;
}
