// CCseg constructors that approximate round shapes by cubic arcs: circles and arcs (exact
// handle lengths 4/3 r tan(phi/4)), conics (refined to a chord error of 0.001) and polylines
// with rounded corners.

#include "geometry/curves/Cseg.h"

#include "geometry/core/RefusedGeometry.h"
#include "geometry/core/RoundedCorners.h"
#include "geometry/core/Solvers.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Conic.h"
#include "platform/SubscriptError.h"

#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

constexpr double kHalfPi = std::numbers::pi / 2.0;
// End tangents closer than this angle keep the chord-third handles.
constexpr double kArcMinAngle = 0.001;
constexpr int kArcHandleRounds = 10;
constexpr double kArcHandleSettled = tol::kConfusion;
// A conic is refined until its midpoints lie this close, in at most this many pieces.
constexpr double kConicTolerance = tol::kConicChord;
constexpr int kConicMaxSegments = 12;
// A polyline end this close to the last written point needs no closing line.
constexpr double kPolylineEndGap = tol::kJoinGap;

// The unit direction in which a counter-clockwise circle about c passes q.
CVektor CircleDirection(const CVertex& c, const CVertex& q)
{
    CVektor t(c.y - q.y, q.x - c.x, 0.0);
    const double length = t.Length();
    return t * (1.0 / (length < tol::kNoDirection ? 1.0 : length));
}

// Lengths of cubic segments measured as every curve measures its segments. The curve is made
// for the first segment and takes the points of each later one: the same measure without a
// curve (and its allocations) per round.
class CCubicLength {
public:
    double operator()(const CVertex* p)
    {
        if (!m_curve) {
            m_curve.emplace(CVertexArray(std::vector<CVertex>(p, p + 4)), COrder(std::vector<std::uint8_t>{3}));
        } else {
            std::copy(p, p + 4, m_curve->GetControlPoints().Cells().begin());
        }
        return m_curve->GetSegmentLength(0);
    }

private:
    std::optional<CCseg> m_curve;
};

// The degrees of the pieces a rounded corner appended, from the number of points it wrote:
// a line end (1), an arc (3), both (4), a corner cut into two arcs (6), a line and two arcs
// (7), two arcs each after a line (8). Any other growth is taken as that many lines, which
// keeps the points and degrees consistent.
void AppendCornerDegrees(int growth, std::vector<std::uint8_t>& degrees)
{
    switch (growth) {
    case 0: return;
    case 1: degrees.push_back(1); return;
    case 3: degrees.push_back(3); return;
    case 4: degrees.insert(degrees.end(), {1, 3}); return;
    case 6: degrees.insert(degrees.end(), {3, 3}); return;
    case 7: degrees.insert(degrees.end(), {1, 3, 3}); return;
    case 8: degrees.insert(degrees.end(), {1, 3, 1, 3}); return;
    default: degrees.insert(degrees.end(), static_cast<std::size_t>(growth), 1); return;
    }
}

} // namespace

// ---------------------------------------------------------------------------- arc handles

void CCseg::SetArcSegment(CPointGrid& grid, const CVektor& t0, const CVektor& t3, std::uint32_t i)
{
    if (std::size_t(i) + 3 >= grid.GetCellCount())
        ThrowSubscript();
    const CVektor d0 = t0.Normalized();
    const CVektor d3 = t3.Normalized();
    const double phi = d0.Angle(d3);
    CVertex* p = grid.GetData() + i;
    double l = (p[3] - p[0]).Length() / 3.0;
    p[1] = p[0] + d0 * l;
    p[2] = p[3] - d3 * l;
    if (!(phi > kArcMinAngle))
        return;
    // The handle length of a circular arc is this factor times its length; the length of the
    // segment depends on the handles, so both settle together.
    const double f = CircleArcFactor(phi);
    CCubicLength cubicLength;
    for (int round = 0; round < kArcHandleRounds; ++round) {
        const double w = f * cubicLength(p);
        p[1] = p[0] + d0 * w;
        p[2] = p[3] - d3 * w;
        if (std::fabs(w - l) < kArcHandleSettled)
            break;
        l = w;
    }
}

// ---------------------------------------------------------------------------- circle and arc

CCseg::CCseg(const CCircle& circle)
{
    SetColor(circle.GetColor());
    const double sweep = std::fabs(circle.GetSweepAngle());
    const int n = sweep <= kHalfPi ? 1 : sweep <= 2 * kHalfPi ? 2 : sweep <= 3 * kHalfPi ? 3 : 4;
    const CVertex c = circle.GetCenter();
    const double r = circle.GetRadius();
    m_controlPoints = CPointGrid(static_cast<std::uint32_t>(3 * n + 1), 1);
    CVertex* p = m_controlPoints.GetData();
    for (int j = 0; j < n; ++j) {
        CVertex* s = p + 3 * j;
        s[0] = j == 0 ? circle.GetStartPoint() : circle.GetPoint(double(j) / n);
        s[3] = j == n - 1 ? circle.GetEndPoint() : circle.GetPoint(double(j + 1) / n);
        const CVektor d0 = CircleDirection(c, s[0]);
        const CVektor d3 = CircleDirection(c, s[3]);
        // h is the cosine of half the segment's angle, k = 4/3 r tan(phi / 4); a negative
        // radius turns the handles into the clockwise sense.
        const double h = std::sqrt((1.0 + d0.Dot(d3)) / 2.0);
        const double k = r * 4.0 / 3.0 * std::sqrt((1.0 - h) / (1.0 + h));
        s[1] = s[0] + d0 * k;
        s[2] = s[3] - d3 * k;
    }
    m_segments = n;
    m_points = 3 * n + 1;
    m_order = COrder(std::vector<std::uint8_t>(static_cast<std::size_t>(n), 3));
    ResetKnots();
    // The parameter is the angle travelled from the start point.
    m_knots.Reparametrize(0.0, sweep);
    CalcSegmentStarts();
}

CCseg::CCseg(const CVertex& centre, double a0, double a1, double radius)
{
    const double lo = std::min(a0, a1);
    const double hi = std::max(a0, a1);
    const double pieces = std::ceil((hi - lo - tol::kParamConfusion) / kHalfPi);
    if (!std::isfinite(a0) || !std::isfinite(a1) || !std::isfinite(radius) || pieces > kMaxSegments)
        throw CRefusedGeometry("An arc needs finite angles that sweep at most 32768 quarter turns.");
    const int n = std::max(1, static_cast<int>(pieces));
    const double g = (hi - lo) / n;
    const double f = 4.0 / 3.0 * std::tan(g / 4.0);

    m_controlPoints = CPointGrid(static_cast<std::uint32_t>(3 * n + 1), 1);
    CVertex* p = m_controlPoints.GetData();
    for (int i = 0; i <= n; ++i) {
        const double angle = i == n ? hi : lo + i * g;
        p[3 * i] = CVertex(radius * std::cos(angle), radius * std::sin(angle), 0.0);
        if (i == 0)
            continue;
        const CVertex& s = p[3 * i - 3];
        const CVertex& e = p[3 * i];
        p[3 * i - 2] = s + CVektor(-s.y, s.x, 0.0) * f;
        p[3 * i - 1] = e - CVektor(-e.y, e.x, 0.0) * f;
    }
    m_segments = n;
    m_points = 3 * n + 1;
    m_order = COrder(std::vector<std::uint8_t>(static_cast<std::size_t>(n), 3));
    ResetKnots();
    m_knots.SetClampedRange(lo, hi);
    CalcSegmentStarts();
    // Running from a0 to a1 the knots still span [lo, hi]: t stands for the angle lo + hi - t.
    if (a0 > a1)
        Reverse();
    // Moving a new curve by the centre: no wireframe to drop, the points shift.
    for (CVertex& q : m_controlPoints.Cells())
        q = q + (centre - CVertex());
}

// ---------------------------------------------------------------------------- conic

CCseg::CCseg(const CConic& conic)
{
    m_controlPoints = CPointGrid(4, 1);
    CVertex* p = m_controlPoints.GetData();
    p[0] = conic.GetPoint(0.0);
    p[3] = conic.GetPoint(kHalfPi);
    m_segments = 1;
    m_points = 4;
    m_order = COrder({3});
    ResetKnots();
    m_knots.SetClampedRange(0.0, kHalfPi);
    CalcSegmentStarts();
    // The conic's tangents at the breakpoints, one more than the segments.
    std::vector<CVektor> tangents{conic.GetTangent(0.0), conic.GetTangent(kHalfPi)};
    tangents.reserve(kConicMaxSegments + 1);
    SetArcSegment(m_controlPoints, tangents[0], tangents[1], 0);

    bool inserted = true;
    while (inserted && m_segments < kConicMaxSegments) {
        inserted = false;
        for (int i = 0; i < m_segments && m_segments < kConicMaxSegments; ++i) {
            const double c = m_knots.GetSpanMid(i);
            const CVertex q = conic.GetPoint(c);
            if (!((GetPoint(GetParamNear(c, q)) - q).Length() > kConicTolerance))
                continue;
            InsertKnot(c, 1);
            m_controlPoints.Cells()[SegmentStart(i + 1)] = q;
            tangents.insert(tangents.begin() + i + 1, conic.GetTangent(c));
            SetArcSegment(m_controlPoints, tangents[static_cast<std::size_t>(i)],
                          tangents[static_cast<std::size_t>(i) + 1], SegmentStart(i));
            SetArcSegment(m_controlPoints, tangents[static_cast<std::size_t>(i) + 1],
                          tangents[static_cast<std::size_t>(i) + 2], SegmentStart(i + 1));
            inserted = true;
        }
    }
}

// ---------------------------------------------------------------------------- rounded polyline

CCseg::CCseg(const CPointGrid& polyline, const std::vector<double>& radii)
{
    const std::vector<CVertex> pts = polyline.GetFirstRow();
    const int n = static_cast<int>(pts.size());
    if (n == 0)
        return;
    const std::vector<double> usable = LimitCornerRadii(pts, radii);
    const bool closed = polyline.IsFirstRowClosed(tol::kConfusion);
    const int lastCorner = closed ? n - 1 : n - 2;

    std::vector<CVertex> out{pts[0]};
    out.reserve(static_cast<std::size_t>(n) * 7 + 1);
    std::vector<std::uint8_t> degrees;
    int last = 0;
    for (int i = 1; i <= lastCorner; ++i) {
        const CVertex& next = closed && i == n - 1 ? pts[1] : pts[static_cast<std::size_t>(i) + 1];
        const int written = AppendRoundedCorner(usable[static_cast<std::size_t>(i)], pts[static_cast<std::size_t>(i) - 1],
                                                pts[static_cast<std::size_t>(i)], next, out, last);
        AppendCornerDegrees(written - last, degrees);
        last = written;
    }
    out.resize(static_cast<std::size_t>(last) + 1);
    if (last == 0 || (out.back() - pts.back()).Length() > kPolylineEndGap) {
        out.push_back(pts.back());
        degrees.push_back(1);
    }
    *this = CCseg(CVertexArray(std::move(out)), COrder(std::move(degrees)));
}
