// The curves of a patch and the patch spanned by curves: iso curves, the four-curve
// constructor and the cross-border tangents applied after it.

#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/Patch.h"

#include "geometry/core/Bernstein.h"
#include "geometry/curves/Cseg.h"

#include <memory>

namespace {

// Parameters this close to 0 or 1 take the border line as it is, without blending.
constexpr double kLowEnd = tol::kParamConfusion;
constexpr double kHighEnd = 1 - tol::kParamConfusion;

// Expects a grid of one row and makes a single segment of it: 4 points give degree 3.
std::unique_ptr<CCseg> CurveOfPoints(const CPointGrid& row)
{
    return std::make_unique<CCseg>(row, static_cast<int>(row.GetColumns()) - 1);
}

// Copy of the curve's first segment raised to the degree (a copy only when needed).
const CCseg& RaisedTo(const CCseg& curve, int degree, std::unique_ptr<CCseg>& keep)
{
    // The result refers either to the caller's curve or to the copy owned by keep, so both must
    // outlive its use. A curve already above the degree is returned as it is, never lowered.
    if (curve.GetSegmentDegree(0) >= degree)
        return curve;
    keep = std::make_unique<CCseg>(curve);
    keep->ElevateSegmentDegree(0, degree);
    return *keep;
}

const CVertex& FirstSegmentPoint(const CCseg& curve, int i)
{
    return curve.GetControlPoints()(static_cast<std::uint32_t>(i), 0);
}

} // namespace

// The split works on a copy of the net, so the patch itself is unchanged; row q of the split net
// then holds the control points of the curve at v.
std::unique_ptr<CCseg> CPatch::GetIsoCurveU(double v) const
{
    const std::uint32_t columns = m_net.GetColumns();
    const std::uint32_t q = m_net.GetRows() - 1;
    CPointGrid row(columns, 1);
    if (v < kLowEnd || v > kHighEnd) {
        // Parameters outside [0, 1] also end here, so v = -0.2 gives row 0 and v = 1.3 gives row
        // q: this curve does not extrapolate.
        const std::uint32_t r = v < kLowEnd ? 0 : q;
        for (std::uint32_t c = 0; c < columns; ++c)
            row(c, 0) = m_net(c, r);
    } else {
        CPointGrid split(m_net);
        split.SubdivideColumnsAt(v, static_cast<int>(q));
        for (std::uint32_t c = 0; c < columns; ++c)
            row(c, 0) = split(c, q);
    }
    return CurveOfPoints(row);
}

std::unique_ptr<CCseg> CPatch::GetIsoCurveV(double u) const
{
    const std::uint32_t columns = m_net.GetColumns();
    const std::uint32_t rows = m_net.GetRows();
    CPointGrid line(rows, 1);
    if (u < kLowEnd || u > kHighEnd) {
        const std::uint32_t c = u < kLowEnd ? 0 : columns - 1;
        for (std::uint32_t r = 0; r < rows; ++r)
            line(r, 0) = m_net(c, r);
    } else {
        // Holds at most 16 values, so the net may not exceed degree 15 in u.
        double b[kMaxDegree + 1];
        EvalBernstein(u, static_cast<int>(columns) - 1, b);
        for (std::uint32_t r = 0; r < rows; ++r) {
            CVertex p(0, 0, 0);
            // Subtracting the origin turns the point into a vector that can be weighted. For two
            // columns and u = 0.25 the result is 0.75 P(0, r) + 0.25 P(1, r).
            for (std::uint32_t c = 0; c < columns; ++c)
                p += b[c] * (m_net(c, r) - CVertex(0, 0, 0));
            line(r, 0) = p;
        }
    }
    return CurveOfPoints(line);
}

CPatch::CPatch(std::span<const CCseg, 4> curves)
{
    // Opposite curves must share a degree to fill one net. If curve 0 is linear and curve 1
    // quadratic, both are raised to 3.
    const int p = curves[0].GetSegmentDegree(0) > 1 || curves[1].GetSegmentDegree(0) > 1 ? 3 : 1;
    const int q = curves[2].GetSegmentDegree(0) > 1 || curves[3].GetSegmentDegree(0) > 1 ? 3 : 1;
    // Owns the raised copies; it must live as long as the four references below.
    std::unique_ptr<CCseg> keep[4];
    const CCseg& bottom = RaisedTo(curves[0], p, keep[0]);
    const CCseg& top = RaisedTo(curves[1], p, keep[1]);
    const CCseg& left = RaisedTo(curves[2], q, keep[2]);
    const CCseg& right = RaisedTo(curves[3], q, keep[3]);

    const auto pu = static_cast<std::uint32_t>(p);
    const auto qu = static_cast<std::uint32_t>(q);
    m_net.SetSize(pu + 1, qu + 1);
    for (std::uint32_t c = 0; c <= pu; ++c) {
        m_net(c, 0) = FirstSegmentPoint(bottom, static_cast<int>(c));
        m_net(c, qu) = FirstSegmentPoint(top, static_cast<int>(c));
    }
    // For q = 1 the two rows just filled are the whole net, and curves 2 and 3 add nothing beyond
    // their degree.
    if (q != 3)
        return;
    for (std::uint32_t r = 1; r <= 2; ++r) {
        m_net(0, r) = FirstSegmentPoint(left, static_cast<int>(r));
        m_net(pu, r) = FirstSegmentPoint(right, static_cast<int>(r));
    }
    if (p != 3)
        return;
    SetInnerFromBorders();
}

// Each inner point makes the mixed derivative Suv vanish at its corner. With P(0, 0) = (0, 0, 0),
// P(1, 0) = (1, 0, 0) and P(0, 1) = (0, 1, 1), P(1, 1) becomes (1, 1, 1). Only border points are
// read, so the order of the four lines does not matter.
void CPatch::SetInnerFromBorders()
{
    if (m_net.GetColumns() != 4 || m_net.GetRows() != 4)
        return;
    CPointGrid& n = m_net;
    n(1, 1) = n(1, 0) + (n(0, 1) - n(0, 0));
    n(2, 1) = n(2, 0) + (n(3, 1) - n(3, 0));
    n(1, 2) = n(1, 3) + (n(0, 2) - n(0, 3));
    n(2, 2) = n(2, 3) + (n(3, 2) - n(3, 3));
}

void CPatch::ApplyBorderTangents(std::span<const CCseg, 4> tangents)
{
    if (m_net.GetColumns() < 4 || m_net.GetRows() < 4)
        return;
    CVertex points[4][4];
    for (int i = 0; i < 4; ++i) {
        // A copy is raised, so the caller's curves keep their degree.
        CCseg copy(tangents[static_cast<std::size_t>(i)]);
        copy.ElevateSegmentDegree(0, 3);
        for (int j = 0; j < 4; ++j)
            points[i][j] = FirstSegmentPoint(copy, j);
    }
    ApplyBorderTangents(points);
}

void CPatch::ApplyBorderTangents(const CVertex (&points)[4][4])
{
    if (m_net.GetColumns() < 4 || m_net.GetRows() < 4)
        return;
    CVektor t[4][4];
    for (int i = 0; i < 4; ++i) {
        for (std::uint32_t j = 0; j < 4; ++j) {
            // The tangent is scaled to the distance across the patch at that line.
            const double across = i < 2 ? (m_net(j, 0) - m_net(j, 3)).Length()
                                        : (m_net(0, j) - m_net(3, j)).Length();
            CVektor v = points[i][j] - CVertex(0, 0, 0);
            const double g = v.Length();
            // Only the direction of a tangent counts: (0, 0, 2) across a width of 6 becomes (0, 0,
            // 6). A vector too short to have a direction is multiplied without the division by g,
            // so a zero tangent stays zero.
            v *= g < tol::kNoDirection ? across : across / g;
            t[i][j] = v;
        }
    }
    // In a bicubic net a third of the change in cross tangent between a corner and the next
    // control point is the inner point's offset from its parallelogram. Two borders meet at each
    // corner and their offsets are averaged, hence the 6: two changes of 0.6 move the point by
    // 0.2. The signs assume tangents pointing towards increasing u or v on all borders. The
    // offsets are added to the present points, so a second call moves them again.
    m_net(1, 1) += (t[0][1] - t[0][0] + t[2][1] - t[2][0]) / 6.0;
    m_net(2, 1) += (t[3][0] - t[3][1] + t[0][2] - t[0][3]) / 6.0;
    m_net(1, 2) += (t[1][0] - t[1][1] + t[2][2] - t[2][3]) / 6.0;
    m_net(2, 2) += (t[3][3] - t[3][2] + t[1][3] - t[1][2]) / 6.0;
}
