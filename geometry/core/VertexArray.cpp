/*
 * Stores and loads coordinate arrays and measures polylines. SerializeCoords serves both array
 * classes: it handles the count and grow-by step and passes the doubles to coord_io as one block.
 * Among the measures, TurningAngle walks the polyline through NextSegment, which steps over
 * zero-length segments and uses ClosureGap to decide whether it may wrap. PointAtX needs points
 * sorted by x, and ExtractClosed needs a closed polyline; neither checks this.
 */
#include "geometry/core/VertexArray.h"

#include "geometry/core/Grid2D.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/VektorArray.h"
#include "geometry/core/Point2D.h"
#include "geometry/core/Tolerances.h"
#include "platform/Archive.h"

#include <bit>
#include <cmath>
#include <cstring>

IMPLEMENT_SERIAL(CVertexArray, CObject, 0)
IMPLEMENT_SERIAL(CVektorArray, CObject, 0)

namespace coord_io {

template <class T>
void WriteDoubles(CArchive& ar, const T* data, std::size_t count)
{
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(double) == 0);
    // A little-endian machine already holds the doubles in the file's byte order, so the block
    // goes out in one call; otherwise each double passes through the archive's own operator.
    if constexpr (std::endian::native == std::endian::little) {
        ar.CheckFinite(reinterpret_cast<const double*>(data), count * (sizeof(T) / sizeof(double)));
        ar.Write(data, count * sizeof(T));
    } else {
        double v[sizeof(T) / sizeof(double)];
        for (std::size_t i = 0; i < count; ++i) {
            std::memcpy(v, &data[i], sizeof(T));
            for (double d : v)
                ar << d;
        }
    }
}

template <class T>
void ReadDoubles(CArchive& ar, T* data, std::size_t count)
{
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(double) == 0);
    if constexpr (std::endian::native == std::endian::little) {
        ar.ReadExact(data, count * sizeof(T));
        ar.CheckFinite(reinterpret_cast<const double*>(data), count * (sizeof(T) / sizeof(double)));
    } else {
        double v[sizeof(T) / sizeof(double)];
        for (std::size_t i = 0; i < count; ++i) {
            for (double& d : v)
                ar >> d;
            std::memcpy(&data[i], v, sizeof(T));
        }
    }
}

// The template bodies are visible only in this source file, so using another record type elsewhere
// needs its own pair of instantiations here, or linking fails.
template void WriteDoubles(CArchive&, const CVertex*, std::size_t);
template void WriteDoubles(CArchive&, const CVektor*, std::size_t);
template void WriteDoubles(CArchive&, const CPoint2D*, std::size_t);
template void ReadDoubles(CArchive&, CVertex*, std::size_t);
template void ReadDoubles(CArchive&, CVektor*, std::size_t);
template void ReadDoubles(CArchive&, CPoint2D*, std::size_t);

} // namespace coord_io

template <class T>
void TCoordArray<T>::SerializeCoords(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<std::int32_t>(GetSize()) << static_cast<std::int32_t>(m_growBy);
        coord_io::WriteDoubles(ar, m_points.data(), m_points.size());
        return;
    }
    // Both words are read unsigned: a stored grow-by of -1 arrives as 4294967295, which Grow later
    // caps at 65536 elements a step.
    std::uint32_t count = 0;
    std::uint32_t growBy = 0;
    ar >> count >> growBy;
    // A count that the data cannot back is refused before anything is allocated, and a
    // block cut short raises end-of-file instead of leaving zero points behind.
    ar.EnsureAvailable(std::uint64_t(count) * sizeof(T));
    // Filled apart and swapped in last, so an exception while reading leaves the present points
    // and grow-by step untouched.
    std::vector<T> points(count);
    coord_io::ReadDoubles(ar, points.data(), points.size());
    m_points.swap(points);
    m_growBy = growBy;
}

template class TCoordArray<CVertex>;
template class TCoordArray<CVektor>;

void CVertexArray::Serialize(CArchive& ar)
{
    SerializeCoords(ar);
}

void CVektorArray::Serialize(CArchive& ar)
{
    SerializeCoords(ar);
}

// ---------------------------------------------------------------- construction

CVertexArray::CVertexArray(const SBox2D& box)
    : TCoordArray(std::vector<CVertex>{{box.xmin, box.ymin, 0.0},
                                       {box.xmax, box.ymin, 0.0},
                                       {box.xmax, box.ymax, 0.0},
                                       {box.xmin, box.ymax, 0.0},
                                       {box.xmin, box.ymin, 0.0}})
{
}

// ---------------------------------------------------------------- transforms

void CVertexArray::Reverse()
{
    std::reverse(m_points.begin(), m_points.end());
}

void CVertexArray::Transform(const CMatrix& m)
{
    for (CVertex& p : m_points)
        p = m.ApplyToPoint(p);
}

CPointGrid CVertexArray::ToPointGrid() const
{
    CPointGrid grid;
    grid.Cells() = m_points;
    grid.SetColumns(static_cast<std::uint32_t>(m_points.size()));
    return grid;
}

// ---------------------------------------------------------------- measures

double CVertexArray::ClosureGap() const
{
    return GetAt(0).DistanceTo(GetAt(GetSize() - 1));
}

int CVertexArray::NextSegment(int start) const
{
    const auto n = static_cast<int>(GetSize());
    if (n < 2)
        return -1;
    int k = start;
    // Each of the n - 1 segments is looked at once at most.
    for (int checked = 0; checked < n - 1; ++checked) {
        // With the five points of a closed square, start 4 is past the last segment (3), so the
        // search goes on at segment 0.
        if (k >= n - 1) {
            if (ClosureGap() >= tol::kConfusion)
                return -1; // an open polyline does not wrap
            k = 0;
        }
        // Only a squared length of exactly 0 is skipped; very short segments still count.
        if (GetAt(k).SquaredDistanceTo(GetAt(k + 1)) > 0.0)
            return k;
        ++k;
    }
    return -1;
}

double SignedAreaXY(const CVertexArray& points)
{
    const std::vector<CVertex>& p = points.Points();
    double sum = 0.0;
    // Sums trapezoids between each edge and the x axis. The counter-clockwise unit square from (0,
    // 0) gets 2 from its top edge and 0 from the others, so the area is 1. No closing edge is
    // added, so the first point must be repeated at the end.
    for (std::size_t i = 0; i + 1 < p.size(); ++i)
        sum += (p[i + 1].y + p[i].y) * (p[i].x - p[i + 1].x);
    return 0.5 * sum;
}

double TurningAngle(const CVertexArray& points)
{
    if (points.GetSize() < 3)
        return 0.0;
    const int a = points.NextSegment(0);
    if (a < 0)
        return 0.0;
    const auto direction = [&](int s) { return points[s + 1] - points[s]; };
    double sum = 0.0;
    int b = a;
    // A closed polyline comes back to a after at most size segments.
    for (std::int64_t guard = 0; guard <= points.GetSize(); ++guard) {
        // On a closed polyline this wraps, so the corner at the closing point is counted too and a
        // counter-clockwise square sums four turns of pi/2. On an open one it returns -1 after the
        // last segment, leaving the inner corners only.
        const int d = points.NextSegment(b + 1);
        if (d < 0)
            break;
        const CVektor u = direction(b);
        const CVektor v = direction(d);
        const double turn = u.Angle(v);
        // Angle has no sign; the z component of the cross product supplies it. An exact reversal
        // in the plane has z = 0 and counts as +pi.
        sum += (u.x * v.y - v.x * u.y < 0.0) ? -turn : turn;
        if (d == a)
            break;
        b = d;
    }
    constexpr double kNoTurn = tol::kTurnRounding; // the rounding of the summed turns
    return std::fabs(sum) < kNoTurn ? 0.0 : sum;
}

int CVertexArray::RunLengthConst(int start, int axis) const
{
    const CVertex& s = GetAt(start);
    double lo = s[axis];
    double hi = lo;
    int j = 0;
    for (std::int64_t i = std::int64_t(start) + 1; i < GetSize(); ++i, ++j) {
        const CVertex& p = m_points[static_cast<std::size_t>(i)];
        const CVertex& prev = m_points[static_cast<std::size_t>(i - 1)];
        if (j > 0 && (p - prev).Dot(prev - s) < 0.0)
            return j; // the walk turns back
        // The range covers every point since start, so slow drift ends the run as well: for a
        // tolerance t, coordinates 0, 0.6t, 1.2t on a straight walk give 1. The start point itself
        // is not counted.
        lo = std::min(lo, p[axis]);
        hi = std::max(hi, p[axis]);
        if (hi - lo > tol::kConfusion)
            return j;
    }
    return j;
}

int CVertexArray::RunLengthConstX(int start) const
{
    return RunLengthConst(start, 0);
}

int CVertexArray::RunLengthConstY(int start) const
{
    return RunLengthConst(start, 1);
}

bool CVertexArray::PointAtX(double x, CVertex& out) const
{
    if (m_points.empty() || x < m_points.front().x || x > m_points.back().x)
        return false;
    std::size_t lo = 0;
    std::size_t hi = m_points.size() - 1;
    // Bisection keeps x between the points at lo and hi. With <=, lo moves on to the later of
    // points that share the same x.
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (m_points[mid].x <= x)
            lo = mid;
        else
            hi = mid;
    }
    const CVertex& a = m_points[lo];
    const CVertex& b = m_points[hi];
    if (x == a.x) {
        // Exact hits copy the stored point, z included. The next branch is reached only for the
        // last point's x, since hi otherwise moves only to points beyond x.
        out = a;
    } else if (x == b.x) {
        out = b;
    } else {
        const double y = a.y == b.y ? a.y : a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        out = CVertex(x, y, a.z);
    }
    return true;
}

std::unique_ptr<CVertexArray> CVertexArray::ExtractClosed(int start, int end) const
{
    // Equal indices return null before the range check, so they raise nothing even when out of
    // range.
    if (start == end)
        return nullptr;
    const auto size = static_cast<int>(GetSize());
    Checked(start);
    Checked(end);
    // When wrapping, index 0 and the last index are the same point and count once: with size 5,
    // start 3 and end 1 this is 3, and the loop copies points 3, 4 and 1.
    const int n = end > start ? end - start + 1 : end + size - start;
    auto out = std::make_unique<CVertexArray>();
    out->m_points.reserve(static_cast<std::size_t>(n));
    int i = start;
    for (int k = 0; k < n; ++k) {
        out->m_points.push_back(m_points[static_cast<std::size_t>(i)]);
        if (++i >= size)
            i = 1; // index 0 repeats the closing point
    }
    return out;
}
