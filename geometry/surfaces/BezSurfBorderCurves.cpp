// Curves through control rows and columns of a piecewise Bezier surface: its patch borders
// (the interior knot lines the drawings show), and the inverse, a curve written into a
// control row of the first patch row.
#include "geometry/surfaces/BezSurf.h"

#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Cseg.h"
#include "platform/InvalidArgException.h"

#include <algorithm>

namespace {

// Control row (alongU) or column `line` of a patch net, negative counting from the end.
std::uint32_t NetLine(const CPointGrid& net, std::int32_t line, bool alongU)
{
    const std::int32_t n = static_cast<std::int32_t>(alongU ? net.GetRows() : net.GetColumns());
    // With four rows, line -1 becomes row 3 and -4 becomes row 0; -5 stays negative and is refused
    // by the check below.
    const std::int32_t k = line < 0 ? n + line : line;
    if (k < 0 || k >= n)
        AfxThrowInvalidArgException();
    return static_cast<std::uint32_t>(k);
}

} // namespace

// Chains the chosen net row of patches 0 to patchCount - 1 into one curve, one segment per patch.
// Null when there is nothing to walk.
std::unique_ptr<CCseg> CBezSurf::GetIsoCurve(std::int32_t patchRow, std::int32_t patchCount, std::int32_t netRow) const
{
    if (patchCount <= 0 || m_nv <= 0)
        return nullptr;
    std::int32_t row = patchRow, line = netRow;
    // A patch row outside the surface is clamped to its outer border, and netRow is then ignored:
    // below 0 the first net row of the first patch row, from m_nv on the last net row of the last
    // one.
    if (patchRow < 0) {
        row = 0;
        line = 0;
    } else if (patchRow >= m_nv) {
        row = m_nv - 1;
        line = -1;
    }
    CVertexArray points;
    COrder order;
    for (std::int32_t k = 0; k < patchCount; ++k) {
        const CPointGrid& net = GetPatch(k, row).GetNet();
        // Resolved per patch, because nets may differ in row count and -1 must mean the last row
        // of each.
        const std::uint32_t r = NetLine(net, line, true);
        // Neighbours share the joint point: it is taken once.
        for (std::uint32_t c = k == 0 ? 0 : 1; c < net.GetColumns(); ++c)
            points.Add(net(c, r));
        // Each segment keeps its patch's own degree: two cubic patches give 4 + 3 = 7 points and
        // degrees 3, 3.
        order.Degrees().push_back(static_cast<std::uint8_t>(net.GetColumns() - 1));
    }
    return std::make_unique<CCseg>(points, order);
}

std::unique_ptr<CCseg> CBezSurf::GetBoundaryCurve(std::int32_t patchColumn, std::int32_t rowStart,
                                                  std::int32_t rowEnd) const
{
    if (rowEnd <= rowStart || m_nu <= 0)
        return nullptr;
    const std::int32_t c = std::max(patchColumn, 0);
    const std::int32_t column = std::min(c, m_nu - 1);
    // Tested on c, before the clamp to the last column: with m_nu = 3, patchColumn 3 reads the
    // last net column of patch column 2, the far border.
    const std::int32_t line = c < m_nu ? 0 : -1;
    CVertexArray points;
    COrder order;
    for (std::int32_t k = rowStart; k < rowEnd; ++k) {
        const CPointGrid& net = GetPatch(column, k).GetNet();
        const std::uint32_t col = NetLine(net, line, false);
        for (std::uint32_t r = k == rowStart ? 0 : 1; r < net.GetRows(); ++r)
            points.Add(net(col, r));
        order.Degrees().push_back(static_cast<std::uint8_t>(net.GetRows() - 1));
    }
    return std::make_unique<CCseg>(points, order);
}

std::unique_ptr<CGroupArray> CBezSurf::GetBoundary() const
{
    auto group = std::make_unique<CGroupArray>(GetName());
    // Runs from 1 to m_nu - 1, so the outer borders stay out: a 3 x 2 surface gives two curves
    // here and one below, a single patch an empty group.
    for (std::int32_t i = 1; i < m_nu; ++i)
        group->Add(GetBoundaryCurve(i, 0, m_nv));
    for (std::int32_t i = 1; i < m_nv; ++i)
        group->Add(GetIsoCurve(i, m_nu, 0));
    return group;
}

// The index count is inclusive: count + 1 patches are written, so both the surface and the curve
// need more than count pieces.
void CBezSurf::MatchCurveDegrees(std::int32_t count, std::int32_t netRow, const CCseg& curve)
{
    if (count >= GetPatchCount() || count >= curve.GetSegmentCount())
        AfxThrowInvalidArgException();
    // Degrees are raised on a copy; the caller's curve stays as it is.
    CCseg copy(curve);
    for (std::int32_t k = 0; k <= count; ++k) {
        CPointGrid& net = m_patches.Cells()[static_cast<std::size_t>(k)].GetNet();
        const std::uint32_t r = NetLine(net, netRow, true);
        const int d = static_cast<int>(net.GetColumns()) - 1;
        if (copy.GetSegmentDegree(k) < d)
            copy.ElevateSegmentDegree(k, d);
        const CPointGrid points = copy.GetSegmentPoints(k);
        const std::uint32_t n = points.GetColumns();
        if (static_cast<int>(n) - 1 == d) {
            for (std::uint32_t c = 0; c < n; ++c)
                net(c, r) = points(c, 0);
        } else {
            // A segment of higher degree than the patch is not lowered: only its end points are
            // written, and the inner control points keep their old places.
            net(0, r) = points(0, 0);
            net(static_cast<std::uint32_t>(d), r) = points(n - 1, 0);
        }
    }
    // Data derived from the old net no longer matches the moved control points.
    DropDerivedAttachments();
}
