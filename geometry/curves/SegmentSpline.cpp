#include "geometry/curves/SegmentSpline.h"

#include "platform/Archive.h"

#include <algorithm>

namespace {

// Control points a segment of degree d adds to the table: its joint with the next segment
// counts once where the two share it.
template <ESegmentJoints Joints>
constexpr std::uint32_t PointStep(std::uint32_t degree)
{
    return Joints == ESegmentJoints::Shared ? degree : degree + 1;
}

[[noreturn]] void Damaged(const CArchive& ar)
{
    throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
}

} // namespace

template <ESegmentJoints Joints>
TSegmentSpline<Joints>::TSegmentSpline() = default;

template <ESegmentJoints Joints>
TSegmentSpline<Joints>::TSegmentSpline(const TSegmentSpline& other) : CSpline(other), m_order(other.m_order)
{
    CalcSegmentStarts();
}

template <ESegmentJoints Joints>
TSegmentSpline<Joints>& TSegmentSpline<Joints>::operator=(const TSegmentSpline& other)
{
    if (this != &other) {
        CSpline::operator=(other);
        m_order = other.m_order;
        CalcSegmentStarts();
    }
    return *this;
}

template <ESegmentJoints Joints>
TSegmentSpline<Joints>::~TSegmentSpline() = default;

template <ESegmentJoints Joints>
void TSegmentSpline<Joints>::CalcSegmentStarts()
{
    const int n = m_order.GetSize();
    m_segmentStarts.resize(static_cast<std::size_t>(n) + 1);
    std::uint32_t sum = 0;
    for (int i = 0; i < n; ++i) {
        m_segmentStarts[static_cast<std::size_t>(i)] = sum;
        sum += PointStep<Joints>(static_cast<std::uint32_t>(m_order[i]));
    }
    m_segmentStarts[static_cast<std::size_t>(n)] = sum;
}

template <ESegmentJoints Joints>
int TSegmentSpline<Joints>::GetSegmentDegree(int i) const
{
    if (m_order.IsEmpty())
        return 0;
    return m_order[std::clamp(i, 0, m_order.GetSize() - 1)];
}

template <ESegmentJoints Joints>
int TSegmentSpline<Joints>::GetDegreeAt(double t) const
{
    return GetSegmentDegree(m_knots.FindSpan(t));
}

template <ESegmentJoints Joints>
void TSegmentSpline<Joints>::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeSplinePart(ar);
        WriteDegreeBytes(ar, m_order);
        return;
    }
    // Read into a fresh curve and take it over only when the whole record is sound.
    TSegmentSpline loaded;
    loaded.SerializeSplinePart(ar);
    // Breakpoints only: a B-spline knot vector would put the segments at other parameters.
    if (loaded.m_knots.GetOrder() != 0)
        Damaged(ar);
    const std::int32_t n = loaded.m_segments;
    std::vector<std::uint8_t> degrees = ReadDegreeBytes(ar, n);
    std::int64_t points = 0;
    for (std::uint8_t d : degrees)
        points += PointStep<Joints>(d);
    // An empty curve has neither segments nor points; shared joints add the chain's last point.
    if (Joints == ESegmentJoints::Shared && n > 0)
        ++points;
    if (loaded.m_points != points)
        Damaged(ar);
    TakeLoadedSplinePart(loaded);
    m_order = COrder(std::move(degrees));
    RemoveWireframe();
    CalcSegmentStarts();
}

template class TSegmentSpline<ESegmentJoints::Shared>;
template class TSegmentSpline<ESegmentJoints::Separate>;
