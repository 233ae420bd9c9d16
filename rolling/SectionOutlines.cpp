// The quarter outline of each shape, from the top point on the vertical axis clockwise towards
// the parting line. Arcs run clockwise (negative radius). Every outline is checked for
// non-finite points before it is handed on: a shape whose sizes have no answer fails.

#include "geometry/core/Tolerances.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Composite.h"
#include "geometry/curves/Edge.h"
#include "rolling/ContourSteps.h"
#include "rolling/Querschnitt.h"
#include "rolling/SectionFormulas.h"
#include "rolling/SectionSizing.h"
#include "rolling/Walzenabmessung.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

constexpr double kSqrtHalf = 0.7071067811865476;

bool Finite(double v) { return std::isfinite(v); }
bool Finite(const CVertex& p) { return std::isfinite(p.x) && std::isfinite(p.y); }


// Appends a clockwise arc of radius r about m from s to e; nothing for r below contour::kNoRadius.
void AddArc(CComposite& c, const CVertex& m, const CVertex& s, const CVertex& e, double r)
{
    // Coincident end points also add nothing, so callers can pass a degenerate corner without
    // testing for it.
    if (r > contour::kNoRadius && (e - s).Length() > tol::kNoLength)
        c.Add(std::make_unique<CCircle>(m, s, e, -r));
}

void AddEdge(CComposite& c, const CVertex& s, const CVertex& e)
{
    if ((e - s).Length() > tol::kNoLength)
        c.Add(std::make_unique<CEdge>(s, e));
}

// The common point of the circles (a, ra) and (b, rb) farther along +x+y; nullopt when they
// do not meet.
std::optional<CVertex> OuterCrossing(const CVertex& a, double ra, const CVertex& b, double rb)
{
    const CVektor d = b - a;
    const double l = d.Length();
    // Written as a negated comparison so that a NaN distance fails too. The other two tests reject
    // circles too far apart and one circle lying inside the other.
    if (!(l > tol::kNoLength) || l > ra + rb || l < std::fabs(ra - rb))
        return std::nullopt;
    // x is the distance from a to the common chord, h half the chord's length. With ra = rb = 5
    // and l = 6, x = 3 and h = 4.
    const double x = (ra * ra - rb * rb + l * l) / (2.0 * l);
    // At a tangency rounding can push the difference just below zero; the clamp keeps the root
    // real.
    const double h = std::sqrt(std::max(ra * ra - x * x, 0.0));
    const CVektor u = d * (1.0 / l);
    const CVektor n = {-u.y, u.x, 0.0};
    const CVertex p = a + u * x;
    const CVertex p1 = p + n * h;
    const CVertex p2 = p - n * h;
    return p1.x + p1.y >= p2.x + p2.y ? p1 : p2;
}

// Top arc (centre t, radius R), corner fillet of radius d inside both, side arc (centre s,
// radius S) to the axis. The corner fillet's centre, or nullopt.
std::optional<CVertex> ArcsWithCorner(CComposite& c, const CVertex& top, double R, const CVertex& side, double S,
                                      double d)
{
    // Without a fillet the two arcs meet in a sharp corner, and that crossing stands in for the
    // fillet centre in the result.
    if (d <= contour::kNoRadius) {
        const std::optional<CVertex> j = OuterCrossing(top, R, side, S);
        if (!j)
            return std::nullopt;
        AddArc(c, top, {0.0, top.y + R, 0.0}, *j, R);
        AddArc(c, side, *j, {side.x + S, 0.0, 0.0}, S);
        return *j;
    }
    // A fillet touching both arcs from inside has its centre R - d from the top centre and S - d
    // from the side centre, so it is the crossing of two reduced circles.
    const std::optional<CVertex> f = OuterCrossing(top, R - d, side, S - d);
    if (!f)
        return std::nullopt;
    // The contact point of two circles touching internally lies on the line through their centres,
    // hence the ray from the arc centre through the fillet centre, extended to the full radius.
    const CVertex a = top + (*f - top).Normalized() * R;
    const CVertex b = side + (*f - side).Normalized() * S;
    AddArc(c, top, {0.0, top.y + R, 0.0}, a, R);
    AddArc(c, *f, a, b, d);
    AddArc(c, side, b, {side.x + S, 0.0, 0.0}, S);
    return *f;
}

// Top line at y = b, corner fillet d, side line at x = c down to the axis.
void LinesWithCorner(CComposite& c, double b, double w, double d)
{
    // With b = 10, w = 20 and d = 2 the line ends at (18, 10), the fillet about (18, 8) ends at
    // (20, 8) and the side drops to (20, 0). For d = 0 the arc is skipped and both lines meet at
    // (20, 10).
    AddEdge(c, {0.0, b, 0.0}, {w - d, b, 0.0});
    AddArc(c, {w - d, b - d, 0.0}, {w - d, b, 0.0}, {w, b - d, 0.0}, d);
    AddEdge(c, {w, b - d, 0.0}, {w, 0.0, 0.0});
}

// The outer common tangent of two clockwise circles (c1, r1) -> (c2, r2); its points.
bool OuterTangent(const CVertex& c1, double r1, const CVertex& c2, double r2, CVertex& p1, CVertex& p2)
{
    const CVektor d = c2 - c1;
    const double l = d.Length();
    // When the radii differ by more than the centre distance, one circle lies inside the other and
    // no common tangent exists.
    if (!(l > tol::kNoLength) || std::fabs(r1 - r2) > l)
        return false;
    const double delta = std::atan2(d.y, d.x);
    // The tangent's unit normal n must satisfy n · d = r1 - r2, so it stands at the angle acos((r1
    // - r2) / l) to the line of centres. Equal radii give 90 degrees, a tangent parallel to that
    // line.
    const double w = std::acos(std::clamp((r1 - r2) / l, -1.0, 1.0));
    CVektor best;
    double score = -1e300;
    // Both signs of the angle give a tangent; the normal pointing farther along +x+y belongs to
    // the outside of the quarter.
    for (const double nu : {delta + w, delta - w}) {
        const CVektor n = {std::cos(nu), std::sin(nu), 0.0};
        if (n.x + n.y > score) {
            score = n.x + n.y;
            best = n;
        }
    }
    p1 = c1 + best * r1;
    p2 = c2 + best * r2;
    return Finite(p1) && Finite(p2);
}

// The flash corner radius and flash size the lens limit uses (1 and 1 outside a plan).
struct SLensFlash {
    double radius;
    double size;
};

} // namespace

// Returns 1 with the quarter outline added to Work(), or 0 before anything has been added; the
// BuildContour methods of the other shapes keep to this as well.
int CKreis::BuildContour()
{
    const double r = TopRadiusFor(m_data, FillFactor());
    if (!Finite(r) || r <= 0.0)
        return 0;
    m_data.top_radius = r;
    m_data.diagonal_radius = m_data.side_radius = 0.0;
    m_data.half_height = m_data.half_width = m_data.half_diameter = r;
    AddArc(Work(), {0.0, 0.0, 0.0}, {0.0, r, 0.0}, {r, 0.0, 0.0}, r);
    return 1;
}

// Two tangent arcs, a flat one of radius R over the top and a tighter one of radius r at the side.
// Which radii are preset decides what is solved for: with one preset the other follows from
// tangency, with both preset the height and width are searched for instead. Sizes go into m_data
// as they are settled, so a 0 result can leave some of them changed.
int COval::BuildContour()
{
    SCSData& d = m_data;
    const double k = FillFactor();
    const double b = HeightFor(d, k) / 2.0;
    const double c = b * d.ratio;
    if (!Finite(b) || b <= 0.0 || !Finite(c))
        return 0;
    d.half_height = b;
    d.half_width = d.half_diameter = c;
    double R = d.top_radius_set ? d.top_radius : TopRadiusFor(d, k);
    double r = d.side_radius_set ? d.side_radius : SideRadiusFor(d, k);
    CComposite& w = Work();
    // At a ratio of 1 or less there is no longer side axis, and a circle of radius b replaces the
    // oval.
    if (b >= c) {
        AddArc(w, {0.0, 0.0, 0.0}, {0.0, b, 0.0}, {b, 0.0, 0.0}, b);
        d.half_width = d.half_diameter = b;
        return 1;
    }
    double top = b;
    double side = c;
    if (d.top_radius_set && d.side_radius_set) {
        const double l0 = DiameterFromArea(d.area, 0.0) / 2.0;
        // Keeps r below and R above l0, the half diameter for the wanted area, so the search
        // interval from l0 to R is not empty. For l0 = 20.35, r is at most 20 and R at least 21.
        r = std::min(r, std::floor(l0 - 0.1));
        R = std::max(R, std::ceil(l0 + 0.1));
        if (!Finite(l0) || r <= 0.0)
            return 0;
        const int steps = contour::HalvingCount(R - l0);
        if (steps < 0)
            return 0;
        // Gives the full section area for half width u and stores in v the half height at which
        // the side arc touches the top arc. For u = R the root vanishes, v = R and the area is
        // that of the full circle, pi R².
        auto areaAt = [&](double u, double& v) {
            const double s = std::min(u, r);
            v = R - std::sqrt(std::max((R - s) * (R - s) - (u - s) * (u - s), 0.0));
            return kPi * R * R -
                   2.0 * (std::asin(std::clamp((R - v) / (R - s), -1.0, 1.0)) * (s + R) * (R - s) + (u - s) * (R - v));
        };
        double lo = l0;
        double hi = R;
        double v = 0.0;
        // Comparing the area at both ends tells the halving which way to move, whether the area
        // grows or shrinks with the width.
        const bool rising = areaAt(hi, v) > areaAt(lo, v);
        for (int i = 0; i < steps; ++i) {
            const double mid = (lo + hi) / 2.0;
            if ((areaAt(mid, v) < d.area) == rising)
                lo = mid;
            else
                hi = mid;
        }
        side = (lo + hi) / 2.0;
        // v still belongs to the last midpoint tried, so it is calculated again for the final half
        // width.
        areaAt(side, v);
        top = v;
        d.half_height = v;
        d.half_width = side;
        // Solves (R - r)² = (side - r)² + (R - top)² for r, so that the arcs stay tangent at the
        // sizes found.
        r = (R * R - side * side - (top - R) * (top - R)) / (2.0 * (R - side));
    } else if (d.side_radius_set) {
        // Keeping r below b keeps the divisor b - r in the next formula positive.
        r = std::min(r, b - 0.1);
        d.side_radius = r;
        R = ((c - r) * (c - r) + b * b - r * r) / (2.0 * (b - r));
    } else if (d.top_radius_set) {
        // The same tangency condition with b and c given: R = 25, c = 20 and b = 12 give r = 56 /
        // 10 = 5.6.
        r = (R * R - c * c - (b - R) * (b - R)) / (2.0 * (R - c));
    }
    if (!Finite(R) || !Finite(r) || R <= 0.0 || r <= 0.0 || !Finite(top) || !Finite(side))
        return 0;
    d.top_radius = R;
    d.side_radius = r;
    const CVertex tc = {0.0, top - R, 0.0};
    const CVertex sc = {side - r, 0.0, 0.0};
    // Arcs that touch internally share the point on the line from the top centre through the side
    // centre, r beyond the latter.
    const CVektor u = (sc - tc).Normalized();
    const CVertex j = sc + u * r;
    if (!Finite(j) || j.x < 0.0)
        return 0;
    AddArc(w, tc, {0.0, top, 0.0}, j, R);
    AddArc(w, sc, j, {side, 0.0, 0.0}, r);
    d.half_width = d.half_diameter = side;
    return 1;
}

// A flat top arc with a small tip fillet whose radius is capped by the flash sizes. A half height
// above R is refused because the top arc's centre would then lie above the axis.
int CLinse::BuildContour()
{
    SCSData& d = m_data;
    const double k = FillFactor();
    const double H = HeightFor(d, k);
    const double b = H / 2.0;
    const double c = b * d.ratio;
    const double R = d.top_radius_set ? d.top_radius : TopRadiusFor(d, k);
    if (!Finite(b) || !Finite(R) || b <= 0.0 || R <= 0.0 || b > R)
        return 0;
    d.half_height = b;
    d.top_radius = R;
    d.diagonal_radius = 0.0;
    SLensFlash flash{1.0, 1.0};
    if (const STDData* rolls = RollData())
        flash = {rolls->default_flash_corner_radius, rolls->flash_size};
    // The smaller of the front and rear radii counts, but not less than 0.1.
    if (d.flash_radii_set)
        flash.radius = std::max(0.1, std::min(d.flash_corner_radius_front, d.flash_corner_radius_rear));
    double sr = d.side_radius_set ? d.side_radius : SideRadiusFor(d, k);
    // A preset tip radius is capped just like a calculated one. With R = 50, H = 20 and a flash of
    // 1 and 1 the limit is 50 - 51 * 40 / 41.5 - 0.01, about 0.83.
    const double limit = R - (R + flash.radius) * (R - H / 2.0) / (R - H / 2.0 + flash.radius + flash.size / 2.0) - 0.01;
    sr = std::min(sr, limit);
    d.side_radius = sr;
    CComposite& w = Work();
    if (b < c) {
        // The cap keeps the half width short of R, where the top arc would already run vertically.
        const double X = std::min(c, 0.99 * R);
        const CVertex tc = {0.0, b - R, 0.0};
        const double q = (R - sr) * (R - sr) - (X - sr) * (X - sr);
        if (!Finite(sr) || sr <= 0.0 || q < 0.0)
            return 0;
        // The tip centre sits sr inside X and R - sr from the top arc's centre, which makes the
        // arcs tangent. The tip arc ends level with this centre, where its direction is vertical.
        const CVertex f = {X - sr, tc.y + std::sqrt(q), 0.0};
        const CVertex a = tc + (f - tc).Normalized() * R;
        if (!Finite(a) || a.x < 0.0)
            return 0; // the tip fillet would start left of the axis
        AddArc(w, tc, {0.0, b, 0.0}, a, R);
        AddArc(w, f, a, {X, f.y, 0.0}, sr);
        d.half_width = d.half_diameter = X;
    } else {
        // Without a longer side axis the outline becomes a quarter circle of radius R, and the
        // half height set above is replaced.
        d.half_height = d.half_width = d.half_diameter = R;
        AddArc(w, {0.0, 0.0, 0.0}, {0.0, R, 0.0}, {R, 0.0, 0.0}, R);
    }
    return 1;
}

// The square stands on its corner, so the quarter outline runs from the top corner down one flank
// to the side corner. The flank is straight, or an arc of radius R for round edges.
int CQuadrat::BuildContour()
{
    SCSData& d = m_data;
    const double k = FillFactor();
    const bool round = (d.type & SECTION_ROUND_EDGES) != 0;
    if (!d.top_radius_set)
        d.top_radius = TopRadiusFor(d, k);
    if (!d.side_radius_set)
        d.side_radius = SideRadiusFor(d, k);
    const double width = WidthFromArea(d, d.area, k, round);
    const double l = width / 2.0;
    // a is half the edge length. With a preset side radius the edge squared is the target area
    // plus a share for the rounded corners; otherwise it is area / k, so an area of 380 at k =
    // 0.95 gives an edge of 20 and a = 10.
    double a = 0.0;
    if (round)
        a = RoundEdgeFlats(width) / 2.0;
    else if (d.side_radius_set)
        a = std::sqrt(section::kCornerLoss * d.side_radius * d.side_radius + d.target_area) / 2.0;
    else
        a = std::sqrt(d.area / k) / 2.0;
    const double t = d.top_radius;
    const double s = d.side_radius;
    // A corner radius larger than half the edge would leave no room for the flank.
    if (!Finite(l) || !Finite(a) || !Finite(t) || !Finite(s) || a <= 0.0 || a < t || a < s || t < 0.0 || s < 0.0)
        return 0;
    d.half_height = d.half_width = l;
    d.half_diameter = d.half_edge = a;
    CComposite& w = Work();
    if (!round) {
        // q is the distance from the centre to the sharp corner, and a corner arc's centre lies
        // sqrt(2) times its radius inside it. For a = 10 and t = 2 the arc centre is at y = 11.31
        // and the flank starts at (1.41, 12.73), on the line x + y = 14.14.
        const double q = section::kSqrt2 * a;
        const CVertex topCentre = {0.0, q - section::kSqrt2 * t, 0.0};
        const CVertex sideCentre = {q - section::kSqrt2 * s, 0.0, 0.0};
        const CVektor n = {kSqrtHalf, kSqrtHalf, 0.0};
        const CVertex a0 = t > 0.0 ? topCentre + n * t : CVertex{0.0, q, 0.0};
        const CVertex b0 = s > 0.0 ? sideCentre + n * s : CVertex{q, 0.0, 0.0};
        AddArc(w, topCentre, {0.0, topCentre.y + t, 0.0}, a0, t);
        AddEdge(w, a0, b0);
        AddArc(w, sideCentre, b0, {sideCentre.x + s, 0.0, 0.0}, s);
        d.diagonal_radius = 0.0;
        return 1;
    }
    const double R = d.diagonal_radius_set ? d.diagonal_radius : DiagonalRadiusFor(d, k);
    if (!Finite(R) || l > R || R <= t || R <= s)
        return 0;
    d.diagonal_radius = R;
    // The flank's middle must stay a away from the origin along the diagonal, so the arc's centre
    // lies a - R along it. For a = 10 and R = 50, m is -28.28.
    const double m = kSqrtHalf * (a - R);
    // Each corner fillet has its centre on an axis and R minus its own radius from the flank
    // centre. With t = 2 in that example the top centre is at y = 38.78 - 28.28 = 10.50. A
    // negative value means the circle misses the axis.
    const double qt = (R - t) * (R - t) - m * m;
    const double qs = (R - s) * (R - s) - m * m;
    if (qt < 0.0 || qs < 0.0)
        return 0;
    const CVertex centre = {m, m, 0.0};
    const CVertex topFillet = {0.0, m + std::sqrt(qt), 0.0};
    const CVertex sideFillet = {m + std::sqrt(qs), 0.0, 0.0};
    const CVertex a0 = t > 0.0 ? centre + (topFillet - centre).Normalized() * R : topFillet;
    const CVertex b0 = s > 0.0 ? centre + (sideFillet - centre).Normalized() * R : sideFillet;
    AddArc(w, topFillet, {0.0, topFillet.y + t, 0.0}, a0, t);
    AddArc(w, centre, a0, b0, R);
    AddArc(w, sideFillet, b0, {sideFillet.x + s, 0.0, 0.0}, s);
    // Replaces the width-based sizes with those the fillets really reach, 12.50 for the height in
    // the example above.
    d.half_height = topFillet.y + t;
    d.half_width = sideFillet.x + s;
    d.half_diameter = std::sqrt(2.0) * std::fabs(m) + R;
    return 1;
}

// The square lies on its side, so top and side are each b from the centre. The edge length comes
// from the same three cases as in CQuadrat, and dr rounds the corner between top and side.
int CFlach::BuildContour()
{
    SCSData& d = m_data;
    const double k = FillFactor();
    const bool round = (d.type & SECTION_ROUND_EDGES) != 0;
    double e = 0.0;
    if (round)
        e = RoundEdgeFlats(WidthFromArea(d, d.area, k, true));
    else if (d.side_radius_set)
        e = std::sqrt(section::kCornerLoss * d.side_radius * d.side_radius + d.target_area);
    else
        e = std::sqrt(d.area / k);
    const double b = e / 2.0;
    const double dr = d.diagonal_radius_set ? d.diagonal_radius : DiagonalRadiusFor(d, k);
    if (!Finite(b) || !Finite(dr) || b <= 0.0 || dr < 0.0 || b < dr)
        return 0;
    d.half_height = d.half_width = d.half_edge = b;
    d.diagonal_radius = dr;
    CComposite& w = Work();
    if (round) {
        const double R = d.top_radius_set ? d.top_radius : TopRadiusFor(d, k);
        const double S = d.side_radius_set ? d.side_radius : SideRadiusFor(d, k);
        if (!Finite(R) || !Finite(S) || b > R || b > S)
            return 0;
        d.top_radius = R;
        d.side_radius = S;
        // The centres are placed so that the arcs pass through (0, b) and (b, 0), whatever their
        // radii.
        const std::optional<CVertex> f = ArcsWithCorner(w, {0.0, b - R, 0.0}, R, {b - S, 0.0, 0.0}, S, dr);
        if (!f)
            return 0;
        // The distance to the fillet centre plus its radius reaches the farthest point of the
        // corner. With straight edges, b = 10 and dr = 2 this is 11.31 + 2 = 13.31.
        d.half_diameter = CVektor(*f - CVertex{}).Length() + dr;
    } else {
        LinesWithCorner(w, b, b, dr);
        d.top_radius = d.side_radius = 0.0;
        d.half_diameter = (b - dr) * std::sqrt(2.0) + dr;
    }
    d.corner_radius = dr;
    return 1;
}

int CRechteck::BuildContour()
{
    SCSData& d = m_data;
    const double k = FillFactor();
    const double b = HeightFor(d, k) / 2.0;
    const double c = b * d.ratio;
    const double dr = d.diagonal_radius_set ? d.diagonal_radius : DiagonalRadiusFor(d, k);
    if (!Finite(b) || !Finite(c) || !Finite(dr) || b <= 0.0 || dr < 0.0 || b < dr || c < dr)
        return 0;
    d.half_height = b;
    d.half_width = d.half_diameter = c;
    d.diagonal_radius = dr;
    CComposite& w = Work();
    if (d.type & SECTION_ROUND_EDGES) {
        const double h = d.top_radius_set ? d.top_radius : TopRadiusFor(d, k);
        const double s = d.side_radius_set ? d.side_radius : SideRadiusFor(d, k);
        // The last test sets the smallest top radius: at that value the corner fillet's centre
        // falls on the horizontal axis, and below it the centre would sink under it. For b = 10, c
        // = 20 and dr = 2 the limit is 210 / 8 = 26.25. Testing b - dr first keeps the divisor
        // positive.
        if (!Finite(h) || !Finite(s) || c > h || b > s || b - dr <= 0.0 || h < ((c * c + b * b) / 2.0 - dr * c) / (b - dr))
            return 0;
        d.top_radius = h;
        d.side_radius = s;
        const std::optional<CVertex> f = ArcsWithCorner(w, {0.0, b - h, 0.0}, h, {c - s, 0.0, 0.0}, s, dr);
        if (!f)
            return 0;
        d.half_diameter = 2.0 * (CVektor(*f - CVertex{}).Length() + dr);
    } else {
        LinesWithCorner(w, b, c, dr);
        d.top_radius = d.side_radius = 0.0;
        d.half_diameter = 2.0 * (std::sqrt((b - dr) * (b - dr) + (c - dr) * (c - dr)) + dr);
    }
    d.corner_radius = dr;
    return 1;
}

int CRaute::BuildContour()
{
    SCSData& d = m_data;
    const double k = FillFactor();
    const double A = d.area;
    const double rt = d.top_radius_set ? d.top_radius : TopRadiusFor(d, k);
    const double rs = d.side_radius_set ? d.side_radius : SideRadiusFor(d, k);
    // The negated comparison rejects a NaN ratio along with zero and negative ones.
    if (!Finite(rt) || !Finite(rs) || rt < 0.0 || rs < 0.0 || !(d.ratio > 0.0))
        return 0;
    d.top_radius = rt;
    d.side_radius = rs;
    CComposite& w = Work();
    if (d.type & SECTION_ROUND_EDGES) {
        const double phi = std::atan(1.0 / d.ratio);
        const double tp = std::tan(phi);
        // C and E are the half diagonals of the sharp, straight-sided rhomb; the terms with rt and
        // rs add back the area its rounded corners lose. Without radii, a ratio of 2 and an area
        // of 400 give C = 10 and E = 20, and 2 * C * E is 400 again.
        const double C = std::sqrt((rt * rt * (tp - phi) + A / 2.0 + (1.0 / tp + phi - kPi / 2.0) * rs * rs) * tp);
        const double E = C / tp;
        const double D = d.diagonal_radius_set ? d.diagonal_radius : DiagonalRadiusFor(d, k);
        if (!Finite(C) || !Finite(D) || C <= 0.0 || E > D || C > D || D <= std::max(rt, rs))
            return 0;
        d.diagonal_radius = D;
        const double beta = std::atan2(E, C);  // side against the vertical
        const double gamma = std::atan2(C, E); // side against the horizontal
        // Each corner circle touches both flanks of the sharp rhomb, which puts its centre radius
        // / sin(half the corner angle) inside the tip.
        const CVertex ft = {0.0, C - rt / std::sin(beta), 0.0};
        const CVertex fs = {E - rs / std::sin(gamma), 0.0, 0.0};
        // The side arc's centre lies inside, towards the origin.
        const CVektor dd = fs - ft;
        const double l = dd.Length();
        const double ra = D - rt;
        const double rb = D - rs;
        if (!(l > tol::kNoLength) || l > ra + rb || l < std::fabs(ra - rb))
            return 0;
        // The same circle crossing as in OuterCrossing, with radii D - rt and D - rs, but the
        // opposite solution is needed: the centre of a flank bulging outwards lies at the smaller
        // x + y.
        const double x = (ra * ra - rb * rb + l * l) / (2.0 * l);
        const double hgt = std::sqrt(std::max(ra * ra - x * x, 0.0));
        const CVektor u = dd * (1.0 / l);
        const CVektor n = {-u.y, u.x, 0.0};
        const CVertex p = ft + u * x;
        const CVertex c1 = p + n * hgt;
        const CVertex c2 = p - n * hgt;
        const CVertex centre = c1.x + c1.y <= c2.x + c2.y ? c1 : c2;
        const CVertex a0 = rt > 0.0 ? ft + (ft - centre).Normalized() * rt : ft;
        const CVertex b0 = rs > 0.0 ? fs + (fs - centre).Normalized() * rs : fs;
        if (!Finite(a0) || !Finite(b0) || a0.x < 0.0)
            return 0;
        AddArc(w, ft, {0.0, ft.y + rt, 0.0}, a0, rt);
        AddArc(w, centre, a0, b0, D);
        AddArc(w, fs, b0, {fs.x + rs, 0.0, 0.0}, rs);
        d.half_height = ft.y + rt;
        d.half_width = fs.x + rs;
        d.half_diameter = CVektor(centre - CVertex{}).Length() + D;
        d.corner_radius = rt;
        return 1;
    }
    // Rounding the corners changes the ratio of width to height, so the ratio q of the sharp rhomb
    // is searched between 1 and twice the wanted one. For a ratio of 2 the first trial is q = 2.5.
    const double span = 2.0 * d.ratio;
    const int steps = contour::HalvingCount(span - 1.0);
    if (steps < 0)
        return 0;
    double lo = 1.0;
    double hi = span;
    double width = 0.0;
    double height = 0.0;
    // Sets width and height, the half sizes after rounding, for a sharp ratio q: the sharp half
    // diagonals less what each tip loses. With both radii 0 their quotient is q itself.
    auto size = [&](double q) {
        const double phi = std::atan(1.0 / q);
        const double tp = std::tan(phi);
        const double F = (tp - phi) * rt * rt + A / 2.0 + (1.0 / tp + phi - kPi / 2.0) * rs * rs;
        width = std::sqrt(F / tp) - (1.0 / std::sin(phi) - 1.0) * rs;
        height = std::sqrt(F * tp) - (1.0 / std::cos(phi) - 1.0) * rt;
    };
    for (int i = 0; i < steps; ++i) {
        const double mid = (lo + hi) / 2.0;
        size(mid);
        if (d.ratio <= width / height)
            hi = mid;
        else
            lo = mid;
    }
    // The loop leaves the sizes of its last midpoint behind; this call brings them in line with
    // the final interval.
    size((lo + hi) / 2.0);
    if (!Finite(width) || !Finite(height) || width <= rs || height <= rt)
        return 0;
    d.diagonal_radius = 0.0;
    const CVertex tc = {0.0, height - rt, 0.0};
    const CVertex sc = {width - rs, 0.0, 0.0};
    CVertex p1;
    CVertex p2;
    if (!OuterTangent(tc, rt, sc, rs, p1, p2) || p2.x - p1.x < 0.0 || p1.x < 0.0)
        return 0; // the flank would run backwards
    AddArc(w, tc, {0.0, height, 0.0}, p1, rt);
    AddEdge(w, p1, p2);
    AddArc(w, sc, p2, {width, 0.0, 0.0}, rs);
    d.half_height = height;
    d.half_width = d.half_diameter = width;
    d.corner_radius = rt;
    return 1;
}
