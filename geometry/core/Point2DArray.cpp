/*
 * Evaluates, searches, edits and stores a curve kept as a list of points joined by straight
 * segments. Looking up a value goes through a bisection that returns a segment index, and both
 * interpolation and insertion build on that index. The bisection relies on x ascending, which
 * nothing here checks or restores, whereas the crossing and closest-point searches walk the
 * segments in stored order and need no sorting. Simplification rewrites the points in place and
 * can leave fewer of them.
 */
#include "geometry/core/Point2DArray.h"

#include "geometry/core/VertexArray.h"
#include "platform/Archive.h"

#include <algorithm>
#include <cmath>
#include <numbers>

IMPLEMENT_SERIAL(CPoint2DArray, CObject, 0 | VERSIONABLE_SCHEMA)

namespace {

constexpr double kOneDegree = 0.017453292519943295;

} // namespace

CPoint2DArray::CPoint2DArray(const CVertexArray& points)
{
    m_points.reserve(points.Points().size());
    for (const CVertex& p : points)
        m_points.emplace_back(p.x, p.y);
}

void CPoint2DArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<std::int32_t>(m_points.size()) << std::int32_t{1};
        coord_io::WriteDoubles(ar, m_points.data(), m_points.size());
        return;
    }
    std::int32_t count = 0;
    std::int32_t marker = 0;
    ar >> count >> marker; // the marker is always 1 and carries nothing
    // Must come before the casts below, which would turn a negative count into a huge unsigned
    // one.
    if (count < 0)
        throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
    ar.EnsureAvailable(std::uint64_t(count) * sizeof(CPoint2D));
    std::vector<CPoint2D> points(static_cast<std::size_t>(count));
    coord_io::ReadDoubles(ar, points.data(), points.size());
    // The points are read into a local vector first, so an exception during reading leaves the old
    // table untouched.
    m_points.swap(points);
}

int CPoint2DArray::FindInterval(double x) const
{
    const auto n = static_cast<int>(m_points.size());
    // Fewer than two points hold no interval; tested apart because a NaN x read from a
    // file fails both end comparisons.
    if (n < 2 || !(x > m_points.front().x && x < m_points.back().x)) // a NaN x is outside too
        return -1;
    int lo = 0;
    int hi = n - 1;
    int mid = hi / 2;
    // Keeps x[lo] < x < x[hi] throughout, which the end test above establishes. For x values 0, 1,
    // 2, 5 and x = 3, mid 1 moves lo to 1, mid 2 moves it to 2, and the width of 1 ends the search
    // with interval 2.
    for (;;) {
        const double xm = m_points[static_cast<std::size_t>(mid)].x;
        if (x == xm)
            return mid;
        if (x < xm)
            hi = mid;
        else
            lo = mid;
        mid = (lo + hi) / 2;
        if (hi - lo < 2)
            return lo;
    }
}

CPoint2D CPoint2DArray::Interpolate(double x) const
{
    const int i = FindInterval(x);
    if (i < 0) {
        if (m_points.empty())
            return {x, 0.0};
        // Also reached at exactly the first or last x. A NaN x fails the comparison and takes the
        // last y.
        return {x, x <= m_points.front().x ? m_points.front().y : m_points.back().y};
    }
    const CPoint2D& a = m_points[static_cast<std::size_t>(i)];
    const CPoint2D& b = m_points[static_cast<std::size_t>(i) + 1];
    if (a.x == b.x) {
        // A vertical step (only x itself lands on one): the value right of it, that of the last
        // point at this x, whichever of the equal points the search met.
        std::size_t last = static_cast<std::size_t>(i) + 1;
        while (last + 1 < m_points.size() && m_points[last + 1].x == x)
            ++last;
        return {x, m_points[last].y};
    }
    if (a.y == b.y)
        return {x, a.y};
    // Each end is weighted by the distance to the other: between (0, 10) and (4, 20), x = 1 gives
    // (1 * 20 + 3 * 10) / 4 = 12.5.
    return {x, ((x - a.x) * b.y + (b.x - x) * a.y) / (b.x - a.x)};
}

void CPoint2DArray::InsertInterpolated(double x)
{
    const int i = FindInterval(x);
    // Placing the point after i keeps x ascending. An x that equals an inner point's adds a second
    // point there; one at or beyond the ends changes nothing.
    if (i >= 0)
        m_points.insert(m_points.begin() + i + 1, Interpolate(x));
}

CPoint2D CPoint2DArray::NearestCrossingAtY(const CPoint2D& q) const
{
    const CPoint2D none{0.0, q.y};
    if (m_points.size() < 2)
        return none;
    const SBox3D box = GetBoundingBox();
    if (q.x < box.xmin || q.x > box.xmax || q.y < box.ymin || q.y > box.ymax)
        return none;
    bool found = false;
    double best = 0.0;
    const auto consider = [&](double x) {
        // The strict comparison keeps the first crossing found when two are equally near.
        if (!found || std::fabs(x - q.x) < std::fabs(best - q.x))
            best = x;
        found = true;
    };
    for (std::size_t i = 0; i + 1 < m_points.size(); ++i) {
        const CPoint2D& a = m_points[i];
        const CPoint2D& b = m_points[i + 1];
        const bool aOn = a.y == q.y;
        const bool bOn = b.y == q.y;
        if (aOn && bOn) {
            if (std::min(a.x, b.x) < q.x && q.x < std::max(a.x, b.x))
                return q; // on a level part of the curve
            consider(a.x);
            consider(b.x);
        } else if (bOn) {
            consider(b.x);
        } else if (aOn) {
            consider(a.x);
        } else if ((a.y < q.y) != (b.y < q.y)) {
            // The ends lie strictly on opposite sides, so the divisor cannot be zero. From (0, 0)
            // to (4, 8), the level 2 is crossed at (2 * 4 + 6 * 0) / 8 = 1.
            consider(a.x == b.x ? a.x : ((q.y - a.y) * b.x + (b.y - q.y) * a.x) / (b.y - a.y));
        }
    }
    return found ? CPoint2D{best, q.y} : none;
}

SBox3D CPoint2DArray::GetBoundingBox() const
{
    SBox3D box;
    for (const CPoint2D& p : m_points)
        box.Add(CVertex(p.x, p.y, 0.0));
    return box;
}

CPoint2D CPoint2DArray::ClosestPoint(const CPoint2D& q) const
{
    if (m_points.empty())
        return q;
    CPoint2D best = m_points.front();
    double bestDist = (best.x - q.x) * (best.x - q.x) + (best.y - q.y) * (best.y - q.y);
    for (std::size_t i = 1; i < m_points.size(); ++i) {
        const CPoint2D a = m_points[i - 1];
        const CPoint2D d = m_points[i] - a;
        const double len2 = d.x * d.x + d.y * d.y;
        // A segment of zero length keeps t = 0 and so yields its start point.
        double t = 0.0;
        if (len2 > 0.0)
            t = std::clamp(((q.x - a.x) * d.x + (q.y - a.y) * d.y) / len2, 0.0, 1.0);
        // The end itself at t = 1, not a + d, so that a vertex is returned exactly.
        const CPoint2D f = t >= 1.0 ? m_points[i] : a + d * t;
        const double dist = (f.x - q.x) * (f.x - q.x) + (f.y - q.y) * (f.y - q.y);
        if (dist < bestDist) {
            bestDist = dist;
            best = f;
        }
    }
    return best;
}

void CPoint2DArray::SimplifyAreaCurve()
{
    const std::size_t n = m_points.size();
    if (n < 3)
        return;
    // Negative areas have no circle; a signed radius carries them through unchanged.
    for (CPoint2D& p : m_points)
        p.y = std::copysign(std::sqrt(std::fabs(p.y) / std::numbers::pi), p.y);
    const CVektor xAxis(1.0, 0.0, 0.0);
    for (std::size_t j = 1; j < n; ++j) {
        CPoint2D& a = m_points[j - 1];
        CPoint2D& b = m_points[j];
        // Levelling takes the larger radius for both ends, and the next pair already sees the
        // raised value. Radii 5 and 5.1 at a spacing of 10 rise by about 0.57 degrees, so both
        // become 5.1.
        if (CVektor(b.x - a.x, b.y - a.y, 0.0).Angle(xAxis) < kOneDegree)
            a.y = b.y = std::max(a.y, b.y);
    }
    // Running backwards keeps the indices still to be visited valid after an erase, and next is
    // then the nearest point that was kept. The first and last points are never removed.
    for (std::size_t i = n - 2; i >= 1; --i) {
        const CPoint2D& prev = m_points[i - 1];
        const CPoint2D& p = m_points[i];
        const CPoint2D& next = m_points[i + 1];
        const CVektor u(p.x - next.x, p.y - next.y, 0.0);
        const CVektor v(prev.x - p.x, prev.y - p.y, 0.0);
        if (u.Angle(v) < kOneDegree)
            m_points.erase(m_points.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (CPoint2D& p : m_points)
        p.y = std::copysign(std::numbers::pi * p.y * p.y, p.y);
}
