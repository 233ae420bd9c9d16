/*
 * Measures a face's area in space in two independent ways. The first sizes a parameter grid to the
 * trim loops, evaluates its corners on the surface, gathers per-cell coverage from scan lines,
 * then sums flat cell areas weighted by it. The second adds up the mesh's active triangles. Both
 * only read the surface, so the mesh must already exist for the second.
 */
#include "geometry/surfaces/TrimmedArea.h"

#include "geometry/core/VertexArray.h"
#include "geometry/mesh/Trirep.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

double TrimmedArea(const CSurface& surface, int cells, int scans)
{
    if (cells < 2 || cells > 1024 || scans < 1 || scans > 64)
        return 0.0;
    const SParamRange range = surface.GetParameterRange();
    double u0 = range.umin, u1 = range.umax, v0 = range.vmin, v1 = range.vmax;
    const std::int32_t loops = surface.GetTrimLoopCount();
    if (loops > 0) {
        // The box starts inside out, so loops that are all null or empty leave it that way and the
        // extent test below returns 0.
        u0 = v0 = std::numeric_limits<double>::infinity();
        u1 = v1 = -std::numeric_limits<double>::infinity();
        for (std::int32_t i = 0; i < loops; ++i) {
            const CVertexArray* loop = surface.GetTrimLoop(i);
            for (std::int64_t k = 0; loop && k < loop->GetSize(); ++k) {
                u0 = std::min(u0, (*loop)[k].x);
                u1 = std::max(u1, (*loop)[k].x);
                v0 = std::min(v0, (*loop)[k].y);
                v1 = std::max(v1, (*loop)[k].y);
            }
        }
    }
    // Written as negations so that a NaN bound is turned away too.
    if (!(u1 > u0) || !(v1 > v0))
        return 0.0;
    const double du = (u1 - u0) / cells, dv = (v1 - v0) / cells;
    const int n = cells + 1;
    std::vector<CVertex> grid(static_cast<std::size_t>(n) * n);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i)
            grid[static_cast<std::size_t>(j) * n + i] = surface.Evaluate(u0 + i * du, v0 + j * dv);
    }
    // The share of each cell inside the loops: along each scan line the loops' crossings pair up
    // into the spans inside (even-odd, so holes fall out).
    std::vector<double> cover(static_cast<std::size_t>(cells) * cells, loops > 0 ? 0.0 : 1.0);
    std::vector<double> crossings;
    for (int j = 0; j < cells && loops > 0; ++j) {
        for (int s = 0; s < scans; ++s) {
            // Lines run mid-strip: with 4 scans they lie at 0.125, 0.375, 0.625 and 0.875 of the
            // row.
            const double v = v0 + (j + (s + 0.5) / scans) * dv;
            crossings.clear();
            for (std::int32_t i = 0; i < loops; ++i) {
                const CVertexArray* loop = surface.GetTrimLoop(i);
                const std::int64_t m = loop ? loop->GetSize() : 0;
                for (std::int64_t k = 0; k < m; ++k) {
                    const CVertex& a = (*loop)[k];
                    const CVertex& b = (*loop)[(k + 1) % m];
                    // The half-open test counts a vertex lying on the line once where the loop
                    // passes through, and skips level edges, so the division never meets a zero
                    // b.y - a.y.
                    if ((a.y <= v) != (b.y <= v))
                        crossings.push_back(a.x + (v - a.y) * (b.x - a.x) / (b.y - a.y));
                }
            }
            std::sort(crossings.begin(), crossings.end());
            for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
                const double a = std::max(crossings[k], u0), b = std::min(crossings[k + 1], u1);
                // With u0 = 0, du = 0.25 and 4 scans, a span from 0.3 to 0.6 starts in cell 1,
                // adding 0.2 there and 0.1 to cell 2.
                for (int i = std::max(0, static_cast<int>((a - u0) / du)); i < cells && u0 + i * du < b; ++i) {
                    const double lo = std::max(a, u0 + i * du), hi = std::min(b, u0 + (i + 1) * du);
                    if (hi > lo)
                        cover[static_cast<std::size_t>(j) * cells + i] += (hi - lo) / du / scans;
                }
            }
        }
    }
    double area = 0.0;
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const double c = cover[static_cast<std::size_t>(j) * cells + i];
            if (c <= 0.0)
                continue;
            const CVertex& p00 = grid[static_cast<std::size_t>(j) * n + i];
            const CVertex& p10 = grid[static_cast<std::size_t>(j) * n + i + 1];
            const CVertex& p01 = grid[static_cast<std::size_t>(j + 1) * n + i];
            const CVertex& p11 = grid[static_cast<std::size_t>(j + 1) * n + i + 1];
            // Half the cross product of the diagonals is a flat quad's area: a unit square gives
            // 0.5 * 2 = 1.
            area += c * 0.5 * (p11 - p00).Cross(p01 - p10).Length();
        }
    }
    return area;
}

double MeshedArea(const CSurface& surface)
{
    const CTrirep* mesh = surface.GetTrirep();
    if (!mesh)
        return 0.0;
    const auto params = mesh->GetParamPoints();
    double area = 0.0;
    for (const CTripel& t : mesh->GetTriangles()) {
        if (!t.active)
            continue;
        CVertex p[3];
        // Corners are evaluated anew from their parameters; the mesh's stored points are not
        // consulted.
        for (int k = 0; k < 3; ++k)
            p[k] = surface.Evaluate(params[t.param[k]].x, params[t.param[k]].y);
        area += 0.5 * (p[1] - p[0]).Cross(p[2] - p[0]).Length();
    }
    return area;
}
