// The spine steps of the brick matrix: stations by the nearest spine point, visibility of the
// station along a straight line inside the material, flow distances around obstacles and the
// projection of every cell's volume onto the spine.

#include "massdist/BrickMatrix.h"

#include "foundation/Progress.h"
#include "platform/CString.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace {

// The depth component of a model vector set to 0.
CVektor Flat(CVektor d, std::int32_t depthAxis)
{
    switch ((depthAxis - 1) % 3) {
    case 0: d.x = 0.0; break;
    case 1: d.y = 0.0; break;
    default: d.z = 0.0; break;
    }
    return d;
}

} // namespace

bool CBrickMatrix::IsCellVisible(std::int32_t i, std::int32_t j, const CVertex& target) const
{
    if (At(i, j).station < 0)
        return true;
    const SCellIndex to = CellOfPoint(target);
    // A station off the grid cannot be reached by a walk inside the material.
    if (!to.Valid())
        return false;
    if (to.i == i && to.j == j)
        return true;
    // Bresenham from (i, j) to the target, one cell a step, the target included.
    const std::int32_t dx = std::abs(to.i - i), dy = std::abs(to.j - j);
    const std::int32_t sx = to.i > i ? 1 : -1, sy = to.j > j ? 1 : -1;
    std::int32_t x = i, y = j, err = dx - dy;
    for (std::int32_t step = 0; step < std::max(dx, dy); ++step) {
        const std::int32_t e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
        if (At(x, y).IsEmpty())
            return false;
    }
    return true;
}

void CBrickMatrix::AnalyzeSpineLine(const CVertexArray& polyline)
{
    const std::int32_t rows = Rows();
    const std::int32_t step = std::max(rows / 100, 1);
    ReportProgress(PROGRESS_MASS_DISTRIBUTION, rows);
    ReportProgressText(PROGRESS_DESCRIPTION, CString("Analyzing Spineline"));
    if (polyline.IsEmpty())
        return;
    std::int32_t lastReported = 0;
    platform::ParallelFor(rows, platform::ParallelSchedule::kDynamic, [&](std::int64_t jj, int thread) {
        const std::int32_t j = static_cast<std::int32_t>(jj);
        CVertexArray centres;
        std::vector<std::int32_t> at;
        for (std::int32_t i = 0; i < cellsPerRow; ++i)
            if (!At(i, j).IsEmpty()) {
                centres.Add(CellCentre(i, j));
                at.push_back(i);
            }
        if (!centres.IsEmpty()) {
            // The stride search is approximate by design: a near station, fast.
            std::vector<std::int32_t> nearest;
            centres.NearestIndices(polyline, nearest);
            for (std::size_t n = 0; n < at.size(); ++n)
                At(at[n], j).station = nearest[n];
        }
        if (thread == 0 && j + 1 >= lastReported + step) {
            lastReported = j + 1;
            ReportProgressText(PROGRESS_LABEL2, CString::Format("Processing Spineline: %d / %d", j + 1, rows));
            ReportProgress(PROGRESS_SET_POS, j + 1);
        }
    });
    ReportProgress(PROGRESS_POS_TO_UPPER, 0);
}

void CBrickMatrix::CreateFlowLines(const CVertexArray& polyline)
{
    std::atomic<bool> hidden {false};
    platform::ParallelFor(Rows(), platform::ParallelSchedule::kDynamic, [&](std::int64_t jj, int) {
        const std::int32_t j = static_cast<std::int32_t>(jj);
        for (std::int32_t i = 0; i < cellsPerRow; ++i) {
            SBrickCell& c = At(i, j);
            if (c.station < 0 || c.station >= polyline.GetSize())
                continue;
            c.visible = IsCellVisible(i, j, polyline[c.station]) ? 1 : 0;
            if (!c.visible)
                hidden.store(true, std::memory_order_relaxed);
        }
    });
    if (hidden.load())
        BuildFlowLines(polyline);
}

void CBrickMatrix::BuildFlowLines(const CVertexArray& polyline)
{
    ReportProgress(PROGRESS_MASS_DISTRIBUTION, 3);
    ReportProgressText(PROGRESS_DESCRIPTION, CString("Creating Flowlines"));
    ReportProgressText(PROGRESS_LABEL2, CString::Format("Init Flowlines: %d / %d", 1, 3));
    ReportProgress(PROGRESS_SET_POS, 1);

    // Seeding: the cells holding a spine point within their depth interval. Cheap, and two
    // points in one cell write one value, so it runs on the calling thread.
    for (const CVertex& p : polyline) {
        const SCellIndex c = CellOfPoint(p);
        if (!c.Valid())
            continue;
        SBrickCell& cell = At(c.i, c.j);
        const double depth = Coordinate(p, w); // the depth axis, whatever the forging direction
        if (!cell.IsEmpty() && cell.depthMin <= depth && depth <= cell.depthMax)
            cell.flow = 0.0f;
    }
    ReportProgressText(PROGRESS_LABEL2, CString::Format("Init Flowlines: %d / %d", 2, 3));
    ReportProgress(PROGRESS_SET_POS, 2);

    // Propagation, first in first out.
    std::int64_t unreached = 0;
    std::vector<std::int32_t> queue;
    for (std::int32_t j = 0; j < Rows(); ++j)
        for (std::int32_t i = 0; i < cellsPerRow; ++i) {
            const SBrickCell& c = At(i, j);
            if (!c.IsEmpty() && c.flow < 0.0f)
                ++unreached;
            if (c.flow == 0.0f)
                queue.push_back(i + cellsPerRow * j);
        }
    ReportProgress(PROGRESS_SET_UPPER, static_cast<std::int32_t>(unreached));
    const double relax = 0.5 * std::min(cellU, cellV);
    std::int64_t reached = 0, threshold = 0;
    std::int32_t reports = 0;
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const SCellIndex c {queue[head] % cellsPerRow, queue[head] / cellsPerRow};
        const double f = At(c.i, c.j).flow;
        for (std::int32_t d = 0; d < 8; ++d) {
            const SCellIndex n = NeighbourCell(c, d);
            if (!n.Valid())
                continue;
            const double stepLength = n.i == c.i ? cellV : (n.j == c.j ? cellU : cellDiagonal);
            SBrickCell& nc = At(n.i, n.j);
            if (nc.flow < 0.0f) {
                ++reached;
                nc.flow = static_cast<float>(f + stepLength);
                queue.push_back(n.i + cellsPerRow * n.j);
            } else if (nc.flow > f + stepLength + relax) {
                nc.flow = static_cast<float>(f + stepLength);
                queue.push_back(n.i + cellsPerRow * n.j);
            }
        }
        if (reached > threshold) {
            threshold = reached + unreached / 100;
            ++reports;
            ReportProgressText(PROGRESS_LABEL2, CString::Format("Creating Flowlines: %d", reports));
            ReportProgress(PROGRESS_SET_POS, static_cast<std::int32_t>(reached));
        }
    }
    ReportProgress(PROGRESS_POS_TO_UPPER, 0);
    ReportProgressText(PROGRESS_LABEL2, CString::Format("Creating Flowlines: %d / %d", 3, 3));
    ReportProgress(PROGRESS_SET_POS, 3);

    // Waves: cells not seeing their station take the station of the neighbour nearer the spine
    // that lies most nearly in the direction of the current station. Only invisible cells move.
    double largest = 0.0;
    std::vector<std::int32_t> rowStart(std::size_t(Rows()) + 1, 0), hiddenCells;
    for (std::int32_t j = 0; j < Rows(); ++j) {
        rowStart[std::size_t(j)] = static_cast<std::int32_t>(hiddenCells.size());
        for (std::int32_t i = 0; i < cellsPerRow; ++i) {
            const SBrickCell& c = At(i, j);
            largest = std::max(largest, double(c.flow));
            if (c.visible == 0 && c.flow > 0.0f)
                hiddenCells.push_back(i);
        }
    }
    rowStart[std::size_t(Rows())] = static_cast<std::int32_t>(hiddenCells.size());
    const double cell = std::min(cellU, cellV);
    const std::int32_t waves = cell > 0.0 ? static_cast<std::int32_t>(std::floor(largest / cell)) : 0;
    ReportProgress(PROGRESS_SET_UPPER, waves);
    ReportProgressText(PROGRESS_DESCRIPTION, CString("Analyzing Flowlines"));
    const std::int32_t reportStep = std::max(waves / 100, 1);
    std::int32_t lastWave = 0;
    // Each wave reads the stations the previous one left, so no cell sees a neighbour's new
    // station in the same wave: the result is the same on any thread count. Only hidden cells
    // change, and a cell whose flow the wave front has passed never changes again: each row
    // keeps its still active hidden cells at the front of its slice of `hiddenCells`, and only
    // those are copied into `previous` before the next wave.
    std::vector<std::int32_t> previous(cells.size());
    for (std::size_t n = 0; n < cells.size(); ++n)
        previous[n] = cells[n].station;
    std::vector<std::int32_t> rowActiveEnd(rowStart.begin() + 1, rowStart.end());
    const auto index = [&](std::int32_t i, std::int32_t j) {
        return std::size_t(i) + std::size_t(cellsPerRow) * std::size_t(j);
    };
    for (std::int32_t k = 1; k <= waves; ++k) {
        const double t = (k - 0.5) * cell;
        platform::ParallelFor(Rows(), platform::ParallelSchedule::kDynamic, [&](std::int64_t jj, int) {
            const std::int32_t j = static_cast<std::int32_t>(jj);
            std::int32_t kept = rowStart[std::size_t(j)];
            for (std::int32_t h = rowStart[std::size_t(j)]; h < rowActiveEnd[std::size_t(j)]; ++h) {
                const std::int32_t i = hiddenCells[std::size_t(h)];
                SBrickCell& c = At(i, j);
                if (!(c.flow > t))
                    continue;  // the front has passed it: its station is final
                hiddenCells[std::size_t(kept++)] = i;
                const std::int32_t own = previous[index(i, j)];
                if (own < 0 || own >= polyline.GetSize())
                    continue;
                const CVertex p = CellCentre(i, j);
                const CVektor d0 = Flat(polyline[own] - p, w);
                double best = 0.0;
                std::int32_t station = -1;
                for (std::int32_t d = 0; d < 8; ++d) {
                    const SCellIndex n = NeighbourCell({i, j}, d);
                    if (!n.Valid())
                        continue;
                    const SBrickCell& nc = At(n.i, n.j);
                    if (!(nc.flow >= 0.0f && nc.flow < c.flow))
                        continue;
                    const double a = d0.Angle(Flat(CellCentre(n.i, n.j) - p, w));
                    if (station < 0 || a < best) {
                        best = a;
                        station = previous[index(n.i, n.j)];
                    }
                }
                if (station >= 0)
                    c.station = station;
            }
            rowActiveEnd[std::size_t(j)] = kept;
        });
        for (std::int32_t j = 0; j < Rows(); ++j)
            for (std::int32_t h = rowStart[std::size_t(j)]; h < rowActiveEnd[std::size_t(j)]; ++h) {
                const std::size_t n = index(hiddenCells[std::size_t(h)], j);
                previous[n] = cells[n].station;
            }
        if (k >= std::min(lastWave + reportStep, waves)) {
            ReportProgressText(PROGRESS_LABEL2, CString::Format("Processing Flowlines: %d / %d", k, waves));
            ReportProgress(PROGRESS_SET_POS, k);
            lastWave = k;
        }
    }
    ReportProgress(PROGRESS_POS_TO_UPPER, 0);
}

CVertexArray CBrickMatrix::ProjectToSpineLine(const CVertexArray& polyline) const
{
    const std::int64_t n = polyline.GetSize();
    CVertexArray out;
    if (n < 1)
        return out;
    std::vector<double> s(std::size_t(n), 0.0);
    for (std::int64_t k = 1; k < n; ++k)
        s[std::size_t(k)] = s[std::size_t(k - 1)] + polyline[k].DistanceTo(polyline[k - 1]);
    const double length = s.back();
    ReportProgressText(PROGRESS_DESCRIPTION, CString("Projection to Spine Line"));
    ReportProgress(PROGRESS_SET_UPPER, Rows());
    const std::int32_t reportStep = std::max(Rows() / 100, 1);
    // The triangle of a cell depends on its station only and scales with its volume: the
    // volumes are summed per station first (in cell order) and each station spread once.
    std::vector<double> volume(std::size_t(n), 0.0);
    std::int32_t lastReported = 0;
    for (std::int32_t j = 0; j < Rows(); ++j) {
        for (std::int32_t i = 0; i < cellsPerRow; ++i) {
            const SBrickCell& c = At(i, j);
            const double v = (c.depthMax - c.depthMin) * cellU * cellV;
            if (v > 0.0 && c.station >= 0 && c.station < n)
                volume[std::size_t(c.station)] += v;
        }
        if (j + 1 >= std::min(lastReported + reportStep, Rows())) {
            ReportProgressText(PROGRESS_LABEL2, CString::Format("Processing element: %d / %d", j + 1, Rows()));
            ReportProgress(PROGRESS_SET_POS, j + 1);
            lastReported = j + 1;
        }
    }
    std::vector<double> area(std::size_t(n), 0.0);
    const double h = std::min(0.01 * length, 10.0);
    for (std::int64_t e = 0; e < n; ++e) {
        const double v = volume[std::size_t(e)];
        if (!(v > 0.0))
            continue;
        const double o = s[std::size_t(e)];
        std::int64_t t = -1;
        for (std::int64_t k = e <= 1 ? 0 : e - 1; k >= 0; --k)
            if (s[std::size_t(k)] <= o - h) {
                t = k;
                break;
            }
        const double wl = t >= 0 ? s[std::size_t(t)] : s[0];
        std::int64_t m = n;
        for (std::int64_t k = std::min(e + 1, n - 1); k < n; ++k)
            if (s[std::size_t(k)] >= o + h) {
                m = k;
                break;
            }
        const double b = m < n ? s[std::size_t(m)] : s[std::size_t(n - 1)];
        if (!(b > wl))
            continue; // a spine without length spreads nothing
        const double peak = 2.0 * v / (b - wl);
        for (std::int64_t k = t + 1; k <= e - 1; ++k)
            area[std::size_t(k)] += (s[std::size_t(k)] - wl) * peak / (o - wl);
        area[std::size_t(e)] += peak;
        for (std::int64_t k = e + 1; k <= m - 1; ++k)
            area[std::size_t(k)] += (b - s[std::size_t(k)]) * peak / (b - o);
    }
    ReportProgress(PROGRESS_POS_TO_UPPER, 0);
    out.Points().reserve(std::size_t(n));
    for (std::int64_t k = 0; k < n; ++k)
        out.Add(CVertex(s[std::size_t(k)], area[std::size_t(k)], 0.0));
    return out;
}
