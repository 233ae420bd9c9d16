// CCseg constructors from points, grids and degree lists, and the joining constructors the
// contours are built with: a point and a curve, two curves, the transition of the nearest
// ends and the blend by a cubic fillet.

#include "geometry/curves/Cseg.h"

#include "geometry/core/Constructions.h"
#include "geometry/core/RefusedGeometry.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"

#include <cmath>
#include <optional>
#include <string>

IMPLEMENT_GEO_CLONE(CCseg)

namespace {

// Two curve ends nearer than this meet; farther apart they are bridged by a line.
constexpr double kChainJoinGap = tol::kConfusion;
constexpr int kMaxBlendIterations = 50;
constexpr double kBlendConverged = tol::kConfusion;

// A curve without segments has no end to join: it counts as missing.
bool IsMissing(const CCseg* c)
{
    return c == nullptr || c->GetSegmentCount() <= 0;
}

void CheckDegree(int degree)
{
    if (degree < 0 || degree > COrder::kMaxDegree)
        throw CRefusedGeometry("A Bezier segment degree must lie between 0 and 15, not " +
                                   std::to_string(degree) + ".");
}

// A vector without stored values is replaced by the uniform one; stored values must be
// breakpoints, one span per segment.
bool KnotsFit(const CKnotenvektor& knots, int segments)
{
    return knots.IsUniform() || (knots.GetOrder() == 0 && knots.GetSpans() == segments);
}

// The first `count` points of the grid's first row, or an exception naming what is missing.
CVertexArray FirstPointsOfRow(const CPointGrid& grid, std::int64_t count)
{
    const std::vector<CVertex> row = grid.GetFirstRow();
    if (count < 1 || static_cast<std::int64_t>(row.size()) < count)
        throw CRefusedGeometry("The Bezier curve needs " + std::to_string(count) +
                                   " control points; the grid's first row holds " + std::to_string(row.size()) + ".");
    return CVertexArray(std::vector<CVertex>(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(count)));
}

// How two curves are chained: the second's points follow the first's, sharing the joint point
// when the gap is below the tolerance (the joint then holds `shared`), else with a line between.
CCseg Chain(const CCseg& a, const CCseg& b, double tolerance, const CVertex* shared)
{
    const CVertex end = a.GetEndPoint();
    const bool joined = (end - b.GetStartPoint()).Length() < tolerance;

    const auto& pa = a.GetControlPoints().Cells();
    const auto& pb = b.GetControlPoints().Cells();
    const std::size_t ma = static_cast<std::size_t>(a.GetPointCount());
    const std::size_t mb = static_cast<std::size_t>(b.GetPointCount());
    std::vector<CVertex> points;
    points.reserve(ma + mb);
    points.insert(points.end(), pa.begin(), pa.begin() + static_cast<std::ptrdiff_t>(ma));
    points.insert(points.end(), pb.begin() + (joined ? 1 : 0), pb.begin() + static_cast<std::ptrdiff_t>(mb));
    if (joined && shared != nullptr)
        points[ma - 1] = *shared;

    std::vector<std::uint8_t> degrees = a.GetOrder().Degrees();
    if (!joined)
        degrees.push_back(1);
    degrees.insert(degrees.end(), b.GetOrder().Degrees().begin(), b.GetOrder().Degrees().end());

    CKnotenvektor knots = a.GetKnots();
    knots.Append(b.GetKnots(), joined);

    return CCseg(CVertexArray(std::move(points)), COrder(std::move(degrees)), knots);
}

// Joins the tangent lines at the ends of c1 and c2 by a cubic fillet of the radius.
CCseg Blend(const CCseg& c1, const CCseg& c2, double radius)
{
    const double a0 = c1.GetTn();
    const double b0 = c2.GetT0();
    double a = a0;
    double b = b0;
    double nextA = a0;
    double nextB = b0;
    CVertex q1;
    CVertex q2;
    for (int iteration = 1; iteration <= kMaxBlendIterations; ++iteration) {
        const CVektor t1 = c1.GetTangent(a).Normalized();
        const CVektor t2 = c2.GetTangent(b).Normalized();
        const CVertex x = ClosestPointOfLines(SLine{c1.GetPoint(a), t1}, SLine{c2.GetPoint(b), t2}, 0);
        const double w = radius * std::tan(t1.Angle(t2) / 2.0);
        q1 = x - t1 * w;
        q2 = x + t2 * w;
        nextA = std::min(a0, c1.GetParamNear(a, q1));
        nextB = std::max(b0, c2.GetParamNear(b, q2));
        if (std::fabs(nextA - a) + std::fabs(nextB - b) <= kBlendConverged)
            break;
        a = nextA;
        b = nextB;
    }

    // Where the fillet end stays at the curve's end but off it, a line leads there instead.
    const bool lineToQ1 = nextA == a0 && (c1.GetPoint(a0) - q1).Length() > kChainJoinGap;
    const bool lineFromQ2 = nextB == b0 && (c2.GetPoint(b0) - q2).Length() > kChainJoinGap;
    CCseg first = lineToQ1 ? CCseg(c1, q1) : CCseg(c1);
    if (!lineToQ1)
        first.GetPart(first.GetT0(), nextA);
    CCseg second = lineFromQ2 ? CCseg(q2, c2) : CCseg(c2);
    if (!lineFromQ2)
        second.GetPart(nextB, second.GetTn());

    const auto& pf = first.GetControlPoints().Cells();
    const auto& ps = second.GetControlPoints().Cells();
    const std::size_t mf = static_cast<std::size_t>(first.GetPointCount());
    const std::size_t ms = static_cast<std::size_t>(second.GetPointCount());
    CPointGrid grid(static_cast<std::uint32_t>(mf + ms + 2), 1);
    std::copy(pf.begin(), pf.begin() + static_cast<std::ptrdiff_t>(mf), grid.Cells().begin());
    std::copy(ps.begin(), ps.begin() + static_cast<std::ptrdiff_t>(ms),
              grid.Cells().begin() + static_cast<std::ptrdiff_t>(mf + 2));
    CCseg::SetArcSegment(grid, first.GetTangent(first.GetTn()), second.GetTangent(second.GetT0()),
                         static_cast<std::uint32_t>(mf - 1));

    std::vector<std::uint8_t> degrees = first.GetOrder().Degrees();
    degrees.push_back(3);
    degrees.insert(degrees.end(), second.GetOrder().Degrees().begin(), second.GetOrder().Degrees().end());
    return CCseg(CVertexArray(std::move(grid.Cells())), COrder(std::move(degrees)));
}

CCseg Transition(const CCseg& g1, const CCseg& g2, int type, double tolerance)
{
    if (type == 3)
        return Blend(g1, g2, tolerance);
    if (type == 4)
        return Blend(g1, g2, 0.0);

    const CVertex s1 = g1.GetStartPoint();
    const CVertex e1 = g1.GetEndPoint();
    const CVertex s2 = g2.GetStartPoint();
    const CVertex e2 = g2.GetEndPoint();
    const double h = (e1 - s2).Length();
    const double t = (e1 - e2).Length();
    const double c = (s1 - s2).Length();
    const double e = (s1 - e2).Length();
    // The nearest ends meet; on a tie g1 stays first and g2 keeps its direction.
    const bool g2First = std::min(h, t) > std::min(c, e);
    const bool reverse = g2First ? c < e : h > t;
    // Made only when needed: most joins keep g2 as it is.
    std::optional<CCseg> reversed;
    if (reverse) {
        reversed.emplace(g2);
        reversed->Reverse();
    }
    const CCseg& second = reverse ? *reversed : g2;
    const CCseg& a = g2First ? second : g1;
    const CCseg& b = g2First ? g1 : second;

    // Types other than 1 and 2 keep the first curve's end, like type 0.
    CVertex shared = a.GetEndPoint();
    if (type == 1)
        shared = b.GetStartPoint();
    else if (type == 2)
        shared = shared + (b.GetStartPoint() - shared) * 0.5;
    return Chain(a, b, tolerance, &shared);
}

} // namespace

// ---------------------------------------------------------------------------- from points

CCseg::CCseg(const CVertex& p0, const CVertex& p1) : CCseg(CVertexArray(std::vector<CVertex>{p0, p1}), COrder({1})) {}

CCseg::CCseg(const CPointGrid& grid, int degree) : CCseg(grid, 1, degree) {}

CCseg::CCseg(const CPointGrid& grid, int count, int degree) : CCseg(grid, count, degree, CKnotenvektor()) {}

CCseg::CCseg(const CPointGrid& grid, int count, int degree, const CKnotenvektor& knots)
{
    CheckDegree(degree);
    if (count < 1 || count > kMaxSegments)
        throw CRefusedGeometry("A Bezier curve has 1 to 32768 segments, not " + std::to_string(count) + ".");
    const CVertexArray points = FirstPointsOfRow(grid, std::int64_t(count) * degree + 1);
    if (!KnotsFit(knots, count))
        throw CRefusedGeometry("The knot vector of a Bezier curve of " + std::to_string(count) +
                                   " segments needs as many breakpoint spans.");
    *this = CCseg(points, COrder(std::vector<std::uint8_t>(static_cast<std::size_t>(count), static_cast<std::uint8_t>(degree))),
                  knots);
}

CCseg::CCseg(const CVertexArray& points, const COrder& order) : CCseg(points, order, CKnotenvektor()) {}

CCseg::CCseg(const CVertexArray& points, const COrder& order, const CKnotenvektor& knots)
{
    if (order.GetSize() > kMaxSegments)
        throw CRefusedGeometry("A Bezier curve has at most 32768 segments.");
    for (int i = 0; i < order.GetSize(); ++i)
        CheckDegree(order[i]);
    const std::int64_t count = std::int64_t(order.GetDegreeSum()) + 1;
    // Too few points (or knots that do not fit) leave the curve empty, which is not valid but
    // stores and loads as an empty curve; degrees without points or knots with the wrong
    // span count would make the stored form unreadable.
    if (order.IsEmpty() || points.GetSize() < count || !KnotsFit(knots, order.GetSize()))
        return;
    m_order = order;
    m_segments = order.GetSize();
    m_points = static_cast<std::int32_t>(count);
    m_controlPoints = CPointGrid(static_cast<std::uint32_t>(count), 1);
    std::copy(points.begin(), points.begin() + count, m_controlPoints.Cells().begin());
    if (knots.IsUniform())
        ResetKnots();
    else
        m_knots = knots;
    CalcSegmentStarts();
}

// ---------------------------------------------------------------------------- joins

CCseg::CCseg(const CVertex& point, const CCseg& curve)
{
    if (IsMissing(&curve) || (point - curve.GetStartPoint()).Length() < kChainJoinGap) {
        *this = curve;
        return;
    }
    SetColor(curve.GetColor());
    m_segments = curve.m_segments + 1;
    m_points = curve.m_points + 1;
    m_order = curve.m_order;
    m_order.Degrees().insert(m_order.Degrees().begin(), 1);
    m_controlPoints = curve.m_controlPoints;
    m_controlPoints.InsertPoints(0, EGridDirection::Columns, 1, 0, point);
    // The line covers one knot unit in front of the curve.
    m_knots = curve.m_knots;
    m_knots.InsertKnot(m_knots.SpanKnot(0) - 1.0, 1);
    CalcSegmentStarts();
}

CCseg::CCseg(const CCseg& curve, const CVertex& point)
{
    if (IsMissing(&curve) || (point - curve.GetEndPoint()).Length() < kChainJoinGap) {
        *this = curve;
        return;
    }
    SetColor(curve.GetColor());
    m_segments = curve.m_segments + 1;
    m_points = curve.m_points + 1;
    m_order = curve.m_order;
    m_order.Degrees().push_back(1);
    m_controlPoints = curve.m_controlPoints;
    m_controlPoints.InsertPoints(static_cast<std::uint32_t>(curve.m_points), EGridDirection::Columns, 1, 0, point);
    m_knots = curve.m_knots;
    m_knots.InsertKnot(m_knots.SpanKnot(m_knots.GetSpans()) + 1.0, 1);
    CalcSegmentStarts();
}

CCseg::CCseg(const CCseg* first, const CCseg* second)
{
    if (IsMissing(first) || IsMissing(second)) {
        if (const CCseg* other = IsMissing(first) ? second : first)
            *this = *other;
        return;
    }
    // The new curve's data taken over, not copied: this curve is as new as the chained one.
    CCseg chained = Chain(*first, *second, kChainJoinGap, nullptr);
    TakeCurveData(chained);
}

CCseg::CCseg(const CCseg* g1, const CCseg* g2, int type, double tolerance)
{
    if (IsMissing(g1) || IsMissing(g2)) {
        if (const CCseg* other = IsMissing(g1) ? g2 : g1)
            *this = *other;
        return;
    }
    CCseg joined = Transition(*g1, *g2, type, tolerance);
    TakeCurveData(joined);
}

CCseg::CCseg(const CCseg& c1, const CCseg& c2, double radius)
{
    *this = Blend(c1, c2, radius);
}

// ---------------------------------------------------------------------------- conversions

std::unique_ptr<CGeo> CCseg::ToBezier(double) const
{
    return std::make_unique<CCseg>(*this);
}

std::unique_ptr<CGeo> CCseg::ToCseg() const
{
    return std::make_unique<CCseg>(*this);
}
