// Removing duplicate and collinear points, and reducing a profile while keeping its area.

#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"

#include <cfloat>
#include <cmath>

void CVertexArray::RemoveDuplicates(double tol)
{
    const std::size_t n = m_points.size();
    if (n <= 2)
        return;
    const double tol2 = tol * tol;
    std::size_t kept = 1; // p0 stays
    for (std::size_t i = 1; i < n; ++i) {
        if (m_points[i].SquaredDistanceTo(m_points[kept - 1]) > tol2)
            m_points[kept++] = m_points[i];
    }
    // The input's last point always survives, in the slot of the last kept one.
    if (kept < n)
        m_points[kept - 1] = m_points[n - 1];
    m_points.resize(kept);
    m_points.shrink_to_fit();
}

int CVertexArray::RemoveCollinear(double tol)
{
    const std::size_t n = m_points.size();
    if (n < 3)
        return static_cast<int>(n);
    const double tol2 = tol * tol;
    std::size_t kept = 1;
    for (std::size_t k = 1; k + 1 < n; ++k) {
        // p[k + 1] is still the input point: the writes stay at or behind k.
        const CVertex& b = m_points[kept - 1];
        const CVektor u = m_points[k] - b;
        const CVektor v = m_points[k + 1] - b;
        const double v2 = v.SquaredLength();
        if (u.Dot(v) < 0.0 || u.SquaredLength() > v2 || u.Cross(v).SquaredLength() > tol2 * v2)
            m_points[kept++] = m_points[k];
    }
    m_points[kept++] = m_points[n - 1];
    m_points.resize(kept);
    m_points.shrink_to_fit();
    return static_cast<int>(kept);
}

void CVertexArray::ReduceProfile()
{
    const std::size_t n = m_points.size();
    if (n < 3)
        return;
    double ymax = -DBL_MAX;
    for (const CVertex& p : m_points)
        ymax = std::max(ymax, p.y);
    const double tol = std::max(ymax, 0.0) * tol::kCoarse;

    const std::vector<CVertex>& in = m_points;
    std::vector<CVertex> out(n);
    out[0] = in[0];
    std::size_t slot = 1;
    std::size_t anchor = 0;
    double area = 0.0;
    for (std::size_t m = 1; m < n; ++m) {
        const double x0 = in[anchor].x;
        const double y0 = in[anchor].y;
        area += (in[m].y + in[m - 1].y) / 2.0 * (in[m].x - in[m - 1].x);
        if (m == anchor + 1) {
            out[slot] = CVertex(in[m].x, std::max(in[m].y, 0.0), 0.0);
            continue;
        }
        // The end height of a straight segment from the anchor with the same area.
        const double width = in[m].x - x0;
        const double h = 2.0 * area / width - y0;
        bool fails = h < 0.0;
        for (std::size_t i = anchor + 1; !fails && i <= m; ++i)
            fails = std::fabs(in[i].y - (y0 + (h - y0) * (in[i].x - x0) / width)) > tol;
        if (!fails) {
            out[slot] = CVertex(in[m].x, h, 0.0);
            continue;
        }
        // The slot keeps the vertex of m - 1; a new segment starts at the input point m - 1.
        ++slot;
        anchor = m - 1;
        area = (in[m].y + in[m - 1].y) / 2.0 * (in[m].x - in[m - 1].x);
        out[slot] = CVertex(in[m].x, std::max(in[m].y, 0.0), 0.0);
    }
    out.resize(slot + 1);
    out.shrink_to_fit();
    m_points.swap(out);
}
