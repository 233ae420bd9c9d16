// Structural operations of the Bezier curve: knot insertion, degree raising, trimming,
// reparametrisation, reversal, transformation, end points and the one-sided tangent.
// None of them changes the shape except Transform and the end-point setters.

#include "geometry/core/Matrix.h"
#include "geometry/curves/Cseg.h"

#include "geometry/core/Bernstein.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/BezierSegment.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {


} // namespace

// ---------------------------------------------------------------------------- knots

void CCseg::InsertKnot(double t, int /*multiplicity*/)
{
    if (m_segments <= 0)
        return;
    // Also refuses NaN: it compares false.
    if (!(t > GetT0() && t < GetTn()) || m_knots.IsKnot(t))
        return;
    double u = 0.0;
    const int i = SegmentOf(t, u);
    const int d = m_order[i];
    // Everything that may throw happens before the curve changes.
    CKnotenvektor knots(m_knots);
    knots.InsertKnot(t, 1);
    COrder order(m_order);
    order.Degrees().insert(order.Degrees().begin() + i, static_cast<std::uint8_t>(d));
    m_controlPoints.SubdivideAt(u, d, SegmentStart(i));
    m_knots = std::move(knots);
    m_order = std::move(order);
    ++m_segments;
    m_points += d;
    CalcSegmentStarts();
}

void CCseg::ElevateSegmentDegree(int i, int target)
{
    if (i < 0 || i >= m_segments)
        return;
    const int d = m_order[i];
    // The evaluation keeps its basis in fixed arrays up to degree 15: a higher target would
    // make a curve that cannot be evaluated.
    if (target <= d || target > kMaxCurveDegree)
        return;
    const std::uint32_t s = SegmentStart(i);
    CVertex q[kMaxCurveDegree + 1];
    std::copy_n(m_controlPoints.GetData() + s, d + 1, q);
    ElevateBezierPoints(q, d, target);
    const int c = target - d;
    m_controlPoints.InsertPoints(s, EGridDirection::Columns, static_cast<std::uint32_t>(c), 2, q[0]);
    std::copy_n(q, target + 1, m_controlPoints.GetData() + s);
    m_order.Degrees()[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(target);
    m_points += c;
    CalcSegmentStarts();
}

void CCseg::GetPart(double a, double b)
{
    // a >= b (or NaN) asks for no piece: the curve stays as it is.
    if (m_segments <= 0 || !(a < b))
        return;
    if (std::fabs(a - GetT0()) < tol::kNoLength && std::fabs(b - GetTn()) < tol::kNoLength)
        return;
    InsertKnot(a, 1);
    InsertKnot(b, 1);
    const int i = m_knots.FindNearestKnot(a);
    const int j = m_knots.FindNearestKnot(b);
    if (i >= j || (i == 0 && j == m_segments))
        return;
    const std::uint32_t first = SegmentStart(i);
    const std::uint32_t count = SegmentStart(j) - first + 1;
    CKnotenvektor knots(m_knots);
    knots.KeepRange(i, j);
    std::vector<std::uint8_t> degrees(m_order.Degrees().begin() + i, m_order.Degrees().begin() + j);
    m_controlPoints.Crop(first, 0, count, 1);
    m_knots = std::move(knots);
    m_order = COrder(std::move(degrees));
    m_segments = j - i;
    m_points = static_cast<std::int32_t>(count);
    CalcSegmentStarts();
}

void CCseg::ParametrizeByLength()
{
    if (m_segments <= 0)
        return;
    std::vector<double> knots(static_cast<std::size_t>(m_segments) + 1);
    double total = 0.0;
    knots[0] = 0.0;
    for (int i = 0; i < m_segments; ++i) {
        total += GetSegmentLength(i);
        knots[static_cast<std::size_t>(i) + 1] = total;
    }
    // A curve without length (or with a length that is not a number) has no arc-length
    // parameter: dividing by it would fill the knots with NaN.
    if (!(total > 0.0) || !std::isfinite(total))
        return;
    for (double& k : knots)
        k /= total;
    m_knots.SetKnots(0, std::move(knots));
}

// ---------------------------------------------------------------------------- direction, place

void CCseg::Reverse()
{
    std::reverse(m_order.Degrees().begin(), m_order.Degrees().end());
    CalcSegmentStarts();
    m_controlPoints.Reverse(EGridDirection::Columns);
    m_knots.Reverse();
}

void CCseg::Transform(const CMatrix& m)
{
    // The wireframe shows the old place; it is built again when asked for.
    RemoveWireframe();
    m_controlPoints.Transform(m);
}

void CCseg::SetStartPoint(const CVertex& p)
{
    if (!m_controlPoints.IsEmpty())
        m_controlPoints.Cells().front() = p;
}

void CCseg::SetEndPoint(const CVertex& p)
{
    if (!m_controlPoints.IsEmpty())
        m_controlPoints.Cells().back() = p;
}

// ---------------------------------------------------------------------------- one-sided queries

CVektor CCseg::GetTangentFromSide(double t, int r) const
{
    if (m_segments <= 0 || m_segmentStarts.size() != static_cast<std::size_t>(m_segments) + 1)
        return {};
    double u = 0.0;
    int i = SegmentOf(t, u);
    if (m_knots.IsKnot(t)) {
        if (std::fabs(u) < tol::kParamConfusion && r < i && i > 0) {
            --i;
            u = 1.0;
        } else if (std::fabs(u - 1.0) < tol::kParamConfusion && i < m_segments - 1 && i < r) {
            ++i;
            u = 0.0;
        }
    }
    double inv = 1.0;
    if (!m_knots.IsUniform()) {
        const double w = m_knots.SpanKnot(i + 1) - m_knots.SpanKnot(i);
        inv = w > 0.0 ? 1.0 / w : 1.0;
    }
    return BezierSegmentDerivative(m_controlPoints.GetData() + SegmentStart(i), m_order[i], u, inv);
}

double CCseg::GetMaxCurvature() const
{
    double best = 0.0;
    for (int i = 0; i < m_segments; ++i)
        if (m_order[i] > 1)
            best = std::max(best, GetCurvature(m_knots.GetSpanMid(i)));
    return best;
}

// ---------------------------------------------------------------------------- shared edits

void CCseg::ReplaceSpansByCubic(int i, int j, const CVertex& h1, const CVertex& h2)
{
    // Segment i keeps its first point, the old first point of segment j ends the cubic.
    const std::uint32_t first = SegmentStart(i);
    const std::uint32_t last = SegmentStart(j);
    const std::vector<CVertex>& old = m_controlPoints.Cells();
    std::vector<CVertex> cells;
    cells.reserve(old.size() - (last - first - 1) + 2);
    cells.insert(cells.end(), old.begin(), old.begin() + first + 1);
    cells.push_back(h1);
    cells.push_back(h2);
    cells.insert(cells.end(), old.begin() + last, old.end());
    CKnotenvektor knots(m_knots);
    knots.RemoveKnots(i + 1, j - i - 1);
    std::vector<std::uint8_t> degrees = m_order.Degrees();
    degrees.erase(degrees.begin() + i + 1, degrees.begin() + j);
    degrees[static_cast<std::size_t>(i)] = 3;

    CPointGrid grid(static_cast<std::uint32_t>(cells.size()), 1);
    grid.Cells() = std::move(cells);
    m_controlPoints.Swap(grid);
    m_knots = std::move(knots);
    m_order = COrder(std::move(degrees));
    m_segments -= j - i - 1;
    m_points = static_cast<std::int32_t>(m_controlPoints.GetColumns());
    CalcSegmentStarts();
}

void CCseg::TakeCurveData(CCseg& other)
{
    m_segments = other.m_segments;
    m_points = other.m_points;
    m_knots = std::move(other.m_knots);
    m_controlPoints.Swap(other.m_controlPoints);
    m_order = std::move(other.m_order);
    RemoveWireframe();
    CalcSegmentStarts();
}
