/*
 * Builds edge records from a polyline and supplies the steps for splitting them between two child
 * cells: medians that can serve as split values, a side code per piece, and the handing out of
 * pieces. The codes are tied to the pieces by index alone, so ClassifySides and Distribute need
 * the same axis and value, with the array unchanged in between.
 */
#include "geometry/core/KantenArray.h"

#include "geometry/core/VertexArray.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CKantenArray, CObject)

CKantenArray::CKantenArray(const CVertexArray& polyline)
{
    const std::int64_t n = polyline.GetSize();
    // Without this return, an empty polyline would make n - 1 negative, and the cast below would
    // turn it into a huge reserve.
    if (n < 2)
        return;
    m_edges.reserve(static_cast<std::size_t>(n - 1));
    const CVertex* p = polyline.GetData();
    for (std::int64_t i = 0; i + 1 < n; ++i)
        m_edges.emplace_back(p[i], p[i + 1]);
}

std::pair<double, double> CKantenArray::MedianXY() const
{
    if (m_edges.empty())
        AfxThrowInvalidArgException();
    const std::size_t n = m_edges.size();
    std::vector<double> xs(2 * n);
    std::vector<double> ys(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        xs[2 * i] = m_edges[i].pieceStart.x;
        xs[2 * i + 1] = m_edges[i].pieceEnd.x;
        ys[2 * i] = m_edges[i].pieceStart.y;
        ys[2 * i + 1] = m_edges[i].pieceEnd.y;
    }
    // Only the value at position n of the sorted order is needed, not the whole order.
    std::nth_element(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(n), xs.end());
    std::nth_element(ys.begin(), ys.begin() + static_cast<std::ptrdiff_t>(n), ys.end());
    // One edge with x from 1 to 5 gives n = 1 and sorted values 1, 5, so the result is 5.
    return {xs[n], ys[n]};
}

namespace {

std::uint8_t SideOf(double s, double e, double v)
{
    if ((s < v && e <= v) || (s == v && e < v))
        return kSideLow;
    if ((s > v && e >= v) || (s == v && e > v))
        return kSideHigh;
    // Left over are pieces with ends strictly on opposite sides, or both exactly on v.
    return kSideBoth;
}

} // namespace

std::vector<std::uint8_t> CKantenArray::ClassifySides(int axis, double value) const
{
    std::vector<std::uint8_t> sides(m_edges.size());
    for (std::size_t i = 0; i < m_edges.size(); ++i)
        sides[i] = SideOf(m_edges[i].pieceStart[axis], m_edges[i].pieceEnd[axis], value);
    return sides;
}

// Appends to low and high without clearing them. Neither may be this array, as growing it would
// invalidate the edge reference.
void CKantenArray::Distribute(int axis, double value, const std::vector<std::uint8_t>& sides, CKantenArray& low,
                              CKantenArray& high) const
{
    if (sides.size() != m_edges.size())
        AfxThrowInvalidArgException();
    const int other = 1 - axis;
    for (std::size_t i = 0; i < m_edges.size(); ++i) {
        const CKante& edge = m_edges[i];
        if (sides[i] == kSideLow) {
            low.m_edges.push_back(edge);
            continue;
        }
        if (sides[i] == kSideHigh) {
            high.m_edges.push_back(edge);
            continue;
        }
        const double s = edge.pieceStart[axis];
        const double e = edge.pieceEnd[axis];
        if (!(s < value && value < e) && !(e < value && value < s)) {
            // On the split line: the line may run along it, and a cut would divide by zero.
            low.m_edges.push_back(edge);
            high.m_edges.push_back(edge);
            continue;
        }
        const double ls = edge.lineStart[axis];
        const double le = edge.lineEnd[axis];
        CVertex cut;
        cut[axis] = value;
        // Interpolates on the whole line, not the piece, so rounding from earlier cuts does not
        // add up. Line (0,0) to (4,8) cut at x = 1 gives y = 0 + 8 * 1 / 4 = 2.
        cut[other] = edge.lineStart[other] + (edge.lineEnd[other] - edge.lineStart[other]) * (value - ls) / (le - ls);
        // A piece runs the same way as its line, so a rising line has its piece start on the low
        // side.
        if (le > ls) {
            low.m_edges.emplace_back(edge.pieceStart, cut, edge.lineStart, edge.lineEnd);
            high.m_edges.emplace_back(cut, edge.pieceEnd, edge.lineStart, edge.lineEnd);
        } else {
            low.m_edges.emplace_back(cut, edge.pieceEnd, edge.lineStart, edge.lineEnd);
            high.m_edges.emplace_back(edge.pieceStart, cut, edge.lineStart, edge.lineEnd);
        }
    }
}
