// The side faces and the mid-plane face of a roll segment, in the roll frame of the groove
// surface (ToolSegments.cpp). A segment is wrapped about the roll axis or, for the developed
// variant, laid out straight along +x; the faces are ruled between two boundaries of equal
// segment counts, so the mid-plane face's bore edge is split where the groove edge has its
// knots, never closer than a tenth of a degree.

#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Cseg.h"
#include "geometry/surfaces/BezSurf.h"
#include "rolling/ToolSegmentFrame.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Split points of the mid-plane face's bore edge advance at least this far about the roll
// axis, so no ruled patch gets a zero-width edge.
constexpr double kWalkStep = std::numbers::pi / 1800.0; // 0.1 degrees
constexpr double kQuarterTurn = std::numbers::pi / 2.0;

// The angle of a point about the z axis, from +y towards +x, in [0, 2 pi).
double AngleOf(const CVertex& p)
{
    const double a = std::atan2(p.x, p.y);
    return a < 0.0 ? a + 2.0 * std::numbers::pi : a;
}

CVertex OnCircle(double radius, double angle)
{
    return CVertex(radius * std::sin(angle), radius * std::cos(angle), 0.0);
}

// Arcs of the circle about the origin between consecutive angles, one cubic each, uniform
// knots.
std::unique_ptr<CCseg> ArcChain(double radius, const std::vector<double>& angles)
{
    const int n = static_cast<int>(angles.size()) - 1;
    CPointGrid grid(static_cast<std::uint32_t>(3 * n + 1), 1);
    for (int i = 0; i < n; ++i) {
        const double a0 = angles[i];
        const double a1 = angles[i + 1];
        const double k = 4.0 / 3.0 * std::tan((a1 - a0) / 4.0) * radius;
        const CVektor t0(std::cos(a0), -std::sin(a0), 0.0);
        const CVektor t1(std::cos(a1), -std::sin(a1), 0.0);
        grid(3 * i, 0) = OnCircle(radius, a0);
        grid(3 * i + 1, 0) = OnCircle(radius, a0) + t0 * k;
        grid(3 * i + 2, 0) = OnCircle(radius, a1) - t1 * k;
        grid(3 * i + 3, 0) = OnCircle(radius, a1);
    }
    return std::make_unique<CCseg>(grid, n, 3);
}

// The line y = radius cut at the x values, one segment per piece, uniform knots.
std::unique_ptr<CCseg> LineChain(double radius, const std::vector<double>& xs)
{
    const int n = static_cast<int>(xs.size()) - 1;
    CPointGrid grid(static_cast<std::uint32_t>(n + 1), 1);
    for (int i = 0; i <= n; ++i)
        grid(i, 0) = CVertex(xs[i], radius, 0.0);
    return std::make_unique<CCseg>(grid, n, 1);
}

// One split point per list point: each at least kWalkStep beyond the one before it about the
// roll axis (the previous one turned forward when the list point lags behind).
std::vector<CVertex> AngleWalk(const std::vector<CVertex>& points, double angle, CVertex q)
{
    std::vector<CVertex> out;
    out.reserve(points.size());
    for (const CVertex& p : points) {
        angle += kWalkStep;
        if (AngleOf(p) < angle) {
            const double c = std::cos(kWalkStep);
            const double s = std::sin(kWalkStep);
            // A turn about (0, 0, -1): from +y towards +x.
            q = CVertex(q.x * c + q.y * s, -q.x * s + q.y * c, q.z);
        } else {
            q = p;
            angle = AngleOf(p);
        }
        out.push_back(q);
    }
    return out;
}

// Boundaries of the faces that follow a filleted front: pieces of one cubic each, joined into
// one curve with uniform knots.
using SPiece = std::array<CVertex, 4>;

SPiece LinePiece(const CVertex& a, const CVertex& b)
{
    return {a, a + (b - a) * (1.0 / 3.0), a + (b - a) * (2.0 / 3.0), b};
}

// The arc about the origin between two angles (from +y towards +x).
SPiece CirclePiece(double radius, double a0, double a1)
{
    const double k = 4.0 / 3.0 * std::tan((a1 - a0) / 4.0) * radius;
    const CVektor t0(std::cos(a0), -std::sin(a0), 0.0);
    const CVektor t1(std::cos(a1), -std::sin(a1), 0.0);
    return {OnCircle(radius, a0), OnCircle(radius, a0) + t0 * k, OnCircle(radius, a1) - t1 * k, OnCircle(radius, a1)};
}

// The shorter arc about the centre from p to q, both at the same distance from it.
SPiece ArcPiece(const CVertex& c, const CVertex& p, const CVertex& q)
{
    const CVektor dp = p - c, dq = q - c;
    const double radius = dp.Length();
    const double phi = std::acos(std::clamp(dp.Dot(dq) / (radius * dq.Length()), -1.0, 1.0));
    const CVektor up = dp * (1.0 / radius), uq = dq * (1.0 / dq.Length());
    CVektor tp = dq - up * dq.Dot(up), tq = dp - uq * dp.Dot(uq);
    tp = tp * (1.0 / tp.Length());
    tq = tq * (-1.0 / tq.Length());
    const double k = 4.0 / 3.0 * std::tan(phi / 4.0) * radius;
    return {p, p + tp * k, q - tq * k, q};
}

// The angles followed by the segment's end angle, the step from the last of them cut into equal
// steps of at most a quarter turn. A cubic arc strays from its circle by 0.027 % of the radius
// over a quarter turn and by several times that beyond, which left the faces of a segment longer
// than a quarter of the roll further off the bore, the barrel and each other than their meshes
// are joined across. Boundaries ruled to each other end with the same step, so they get the
// same pieces.
std::vector<double> ToEnd(std::vector<double> angles, double theta)
{
    const double last = angles.back();
    const int steps = std::max(1, static_cast<int>(std::ceil((theta - last) / kQuarterTurn)));
    for (int i = 1; i < steps; ++i)
        angles.push_back(last + (theta - last) * i / steps);
    angles.push_back(theta);
    return angles;
}

void AddCircle(std::vector<SPiece>& pieces, double radius, const std::vector<double>& angles)
{
    for (std::size_t i = 0; i + 1 < angles.size(); ++i)
        pieces.push_back(CirclePiece(radius, angles[i], angles[i + 1]));
}

void AddLine(std::vector<SPiece>& pieces, double y, const std::vector<double>& xs)
{
    for (std::size_t i = 0; i + 1 < xs.size(); ++i)
        pieces.push_back(LinePiece(CVertex(xs[i], y, 0.0), CVertex(xs[i + 1], y, 0.0)));
}

std::unique_ptr<CCseg> Chain(const std::vector<SPiece>& pieces)
{
    const int n = static_cast<int>(pieces.size());
    CPointGrid grid(static_cast<std::uint32_t>(3 * n + 1), 1);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 4; ++j)
            grid(3 * i + j, 0) = pieces[i][j];
    return std::make_unique<CCseg>(grid, n, 3);
}

// Where the line through p with direction (-1, 1, 0) meets the circle about the origin: the
// crossing on that direction's side of the line's point nearest the origin; the circle's
// point nearest the line when it misses.
CVertex CrossCircle(const CVertex& p, double radius)
{
    const CVektor d(-std::numbers::sqrt2 / 2.0, std::numbers::sqrt2 / 2.0, 0.0);
    const CVektor op(p.x, p.y, 0.0);
    const CVektor foot = op - d * op.Dot(d);
    const double disc = radius * radius - foot.Dot(foot);
    if (disc < 0.0) {
        const CVektor n = foot * (radius / foot.Length());
        return CVertex(n.x, n.y, 0.0);
    }
    const CVektor x = foot + d * std::sqrt(disc);
    return CVertex(x.x, x.y, 0.0);
}

// The same with the line y = y0 of the developed variant.
CVertex CrossLine(const CVertex& p, double y0) { return CVertex(p.x + (p.y - y0), y0, 0.0); }

std::unique_ptr<CCseg> AsCseg(std::unique_ptr<CGeo> g)
{
    if (!dynamic_cast<CCseg*>(g.get()))
        return nullptr;
    return std::unique_ptr<CCseg>(static_cast<CCseg*>(g.release()));
}

// The faces that follow a filleted front (below).
std::unique_ptr<CGeo> BuildFilletedSideFaces(const CBezSurf& g, const STSFrame& fr);
std::unique_ptr<CGeo> BuildFilletedCenterGroup(const CCseg& k, const STSFrame& fr);

} // namespace

std::unique_ptr<CGeo> CWalzprodukt::BuildSideFaces(int key)
{
    const STSFrame f = ToolSegmentFrame(key);
    const auto* g = dynamic_cast<const CBezSurf*>(GetCachedGeometry(key));
    if (g && HasFilletedFront(*g))
        return BuildFilletedSideFaces(*g, f);
    const CCseg radial(CVertex(0.0, f.r, 0.0), CVertex(0.0, f.h, 0.0));
    if (f.developed)
        return std::make_unique<CBezSurf>(radial, CVektor(f.L, 0.0, 0.0), CString("Rulesurf"));
    return std::make_unique<CBezSurf>(radial, SegmentSweep(f), CString("Rotsurf"));
}

std::unique_ptr<CGeo> CWalzprodukt::BuildCenterGroup(int key)
{
    const auto* g = dynamic_cast<const CBezSurf*>(GetCachedGeometry(key));
    if (!g)
        return nullptr;
    const STSFrame f = ToolSegmentFrame(key);
    const SParamBox box = ParamBoxOf(*g);
    const bool filleted = HasFilletedFront(*g);
    // The front strip of a filleted groove belongs to the front, not to this face.
    const double vs = filleted ? g->GetKnotsV().SpanKnot(1) : box.va;
    std::unique_ptr<CCseg> k =
        AsCseg(g->MapParamSegment(CVertex(box.ub, vs, 0.0), CVertex(box.ub, box.vb, 0.0), kEdgeChord));
    if (!k || k->GetSegmentCount() < 1)
        return nullptr;
    k->ResetKnots();
    const int n = k->GetSegmentCount();
    if (filleted)
        return n >= 2 ? BuildFilletedCenterGroup(*k, f) : nullptr;
    std::vector<CVertex> inner;
    for (int i = 1; i < n; ++i)
        inner.push_back(k->GetSegmentPoints(i)(0, 0));
    const std::vector<CVertex> splits = AngleWalk(inner, 0.0, CVertex(0.0, 1.0, 0.0));

    std::unique_ptr<CCseg> bore;
    if (f.developed) {
        std::vector<double> xs {0.0};
        for (const CVertex& p : splits)
            xs.push_back(p.x);
        xs.push_back(f.L);
        bore = LineChain(f.r, xs);
    } else {
        std::vector<double> angles {0.0};
        for (const CVertex& p : splits)
            angles.push_back(AngleOf(p));
        angles.push_back(f.theta);
        bore = ArcChain(f.r, angles);
    }
    return std::make_unique<CBezSurf>(*bore, *k, CString("Center"));
}

namespace {

std::unique_ptr<CGeo> BuildFilletedSideFaces(const CBezSurf& g, const STSFrame& fr)
{
    const double f = fr.cornerRadius;
    const double t = fr.h - 2.0 * f;
    // The outer edge of the groove at the end of its closing row (strip, fillet, closing).
    const CVertex e = g.Evaluate(ParamBoxOf(g).ua, g.GetKnotsV().SpanKnot(3));
    std::vector<SPiece> bore, inner, middle, outer;
    if (fr.developed) {
        const CVertex s(0.0, fr.h - f, 0.0), T(f, fr.h, 0.0), A(f, t, 0.0);
        const double x3 = std::max(e.x, 2.0 * f);
        AddLine(bore, fr.r, {0.0, f, 1.5 * f, x3, fr.L});
        inner.push_back(LinePiece(s, A));
        AddLine(inner, t, {f, 1.5 * f, x3, fr.L});
        AddLine(middle, t, {f, 1.5 * f, x3, fr.L});
        outer.push_back(ArcPiece(CVertex(f, fr.h - f, 0.0), s, T));
        AddLine(outer, fr.h, {f, x3, fr.L});
    } else {
        // The fillet touches the front plane at s and the barrel at T.
        const CVertex c(f, std::sqrt(std::max((fr.h - f) * (fr.h - f) - f * f, 0.0)), 0.0);
        const CVertex s(0.0, c.y, 0.0);
        const CVertex T = CVertex(0.0, 0.0, 0.0) + (c - CVertex(0.0, 0.0, 0.0)) * (fr.h / (c - CVertex(0.0, 0.0, 0.0)).Length());
        const CVertex A = CrossCircle(s, t);
        CVertex B = CrossCircle(T, t);
        if (A.x + 3.0 < e.x && e.x < B.x + 3.0)
            B = e;
        const CVertex M = A + (B - A) * 0.5;
        const double aA = AngleOf(A), aM = AngleOf(M), aB = AngleOf(B);
        AddCircle(bore, fr.r, ToEnd({0.0, aA, aM, aB}, fr.theta));
        inner.push_back(LinePiece(s, A));
        AddCircle(inner, t, ToEnd({aA, aM, aB}, fr.theta));
        AddCircle(middle, t, ToEnd({aA, aM, aB}, fr.theta));
        outer.push_back(ArcPiece(c, s, T));
        AddCircle(outer, fr.h, ToEnd({AngleOf(T), aB}, fr.theta));
    }
    auto group = std::make_unique<CGroupArray>(CString("Side_face_group"));
    group->Add(std::make_unique<CBezSurf>(*Chain(bore), *Chain(inner), CString("Inner_side_face")));
    group->Add(std::make_unique<CBezSurf>(*Chain(middle), *Chain(outer), CString("Outer_side_face")));
    return group;
}

std::unique_ptr<CGeo> BuildFilletedCenterGroup(const CCseg& k, const STSFrame& fr)
{
    const int n = k.GetSegmentCount();
    std::vector<CVertex> knots;
    for (int i = 0; i < n; ++i)
        knots.push_back(k.GetSegmentPoints(i)(0, 0));
    double d = std::hypot(knots[0].x, knots[0].y);
    for (const CVertex& p : knots)
        d = std::min(d, std::hypot(p.x, p.y));
    const double s = 0.9 * d + 0.1 * fr.r;
    const CVertex P0 = knots[0], P1 = knots[1];
    const CVertex A0 = fr.developed ? CrossLine(P0, s) : CrossCircle(P0, s);
    const CVertex A1 = fr.developed ? CrossLine(P1, s) : CrossCircle(P1, s);
    const std::vector<CVertex> rest(knots.begin() + 2, knots.end());
    const std::vector<CVertex> walk = AngleWalk(rest, AngleOf(A1), A1);

    std::vector<SPiece> bore, middle, upper;
    if (fr.developed) {
        std::vector<double> xs {A0.x, A1.x};
        for (const CVertex& p : walk)
            xs.push_back(p.x);
        xs.push_back(fr.L);
        AddLine(bore, fr.r, {0.0, A0.x, A1.x, fr.L});
        middle.push_back(LinePiece(CVertex(P0.x, P0.y, 0.0), A0));
        AddLine(middle, s, {A0.x, A1.x, fr.L});
        AddLine(upper, s, xs);
    } else {
        std::vector<double> angles {AngleOf(A0), AngleOf(A1)};
        for (const CVertex& p : walk)
            angles.push_back(AngleOf(p));
        angles.push_back(fr.theta);
        AddCircle(bore, fr.r, ToEnd({0.0, AngleOf(A0), AngleOf(A1)}, fr.theta));
        middle.push_back(LinePiece(CVertex(P0.x, P0.y, 0.0), A0));
        AddCircle(middle, s, ToEnd({AngleOf(A0), AngleOf(A1)}, fr.theta));
        AddCircle(upper, s, angles);
    }
    auto group = std::make_unique<CGroupArray>(CString("Center_group"));
    group->Add(std::make_unique<CBezSurf>(*Chain(bore), *Chain(middle), CString("Center_1")));
    group->Add(std::make_unique<CBezSurf>(*Chain(upper), k, CString("Center_2")));
    return group;
}

} // namespace
