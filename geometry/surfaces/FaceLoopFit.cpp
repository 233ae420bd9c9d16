// A face's border against the curves it was trimmed by; see FaceLoopFit.h.
#include "geometry/surfaces/FaceLoopFit.h"

#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/Surface.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Segments per side of an untrimmed face's parameter range.
constexpr int kRangeSamples = 16;
// Most samples along one trim loop segment.
constexpr int kSegmentSamples = 64;
// Share of the loops' box diagonal a face border may stray (the trimming's own chords stay
// well inside it), and the chord the loops are
// sampled with as a share of it.
constexpr double kBorderShare = 0.05;
constexpr double kChordShare = 0.002;

std::int64_t Key(std::int64_t x, std::int64_t y, std::int64_t z)
{
    constexpr std::int64_t mask = 0x1FFFFF; // 21 bits a coordinate
    return ((x & mask) << 42) | ((y & mask) << 21) | (z & mask);
}

double SegmentDistance(const CVertex& p, const CVertex& a, const CVertex& b)
{
    const CVektor d = b - a;
    const double l2 = d.Dot(d);
    const double t = l2 > 0.0 ? std::clamp((p - a).Dot(d) / l2, 0.0, 1.0) : 0.0;
    return p.DistanceTo(a + d * t);
}

SBox3D LoopsBox(const CFaceLoops& loops)
{
    SBox3D box;
    for (const CGroupArray* g : {loops.outerLoop.get(), loops.innerLoops.get()})
        if (g && g->GetSize() > 0) {
            const SBox3D b = g->GetBoundingBox();
            if (!b.IsEmpty()) {
                box.Add(CVertex(b.xmin, b.ymin, b.zmin));
                box.Add(CVertex(b.xmax, b.ymax, b.zmax));
            }
        }
    return box;
}

double Diagonal(const SBox3D& box)
{
    return box.IsEmpty() ? 0.0 : std::hypot(box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin);
}

} // namespace

void CSegmentGrid::Add(const CGeo& curve, double chord)
{
    const auto addRow = [this](const CVertexArray& row) {
        for (std::int64_t i = 0; i + 1 < row.GetSize(); ++i)
            m_segments.push_back({row[i], row[i + 1]});
        if (row.GetSize() == 1)
            m_segments.push_back({row[0], row[0]});
    };
    // A group or composite curve gives its rows; a single curve (a straight edge among them)
    // only its polyline.
    if (const std::unique_ptr<CVertexMatrix> grid = curve.GetPolylineGrid(8, chord, 0.0)) {
        for (const CVertexArray& row : grid->Rows())
            addRow(row);
    } else if (const std::unique_ptr<CVertexArray> polyline = curve.GetPolyline(8, chord, 0.0)) {
        addRow(*polyline);
    }
}

SBox3D CSegmentGrid::Box() const
{
    SBox3D box;
    for (const SSegment& s : m_segments) {
        box.Add(s.a);
        box.Add(s.b);
    }
    return box;
}

std::int64_t CSegmentGrid::Cell(double x) const
{
    return static_cast<std::int64_t>(std::floor(x / m_cell));
}

void CSegmentGrid::Index(double cell, std::span<const CVertex> near)
{
    m_cell = cell > 0.0 ? cell : 1.0;
    m_cells.clear();
    // The keys the lookups at `near` read, sorted: the only cells filed when there are any.
    std::vector<std::int64_t> wanted;
    wanted.reserve(27 * near.size());
    for (const CVertex& p : near) {
        const std::int64_t cx = Cell(p.x), cy = Cell(p.y), cz = Cell(p.z);
        for (const std::int64_t dx : {-1, 0, 1})
            for (const std::int64_t dy : {-1, 0, 1})
                for (const std::int64_t dz : {-1, 0, 1})
                    wanted.push_back(Key(cx + dx, cy + dy, cz + dz));
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    const auto filed = [&wanted, all = near.empty()](std::int64_t key) {
        return all || std::binary_search(wanted.begin(), wanted.end(), key);
    };
    // Every (cell, segment) pair first, sorted: each cell's list is then one run, made at its
    // final size, with its segments ascending and once each.
    std::vector<std::pair<std::int64_t, std::uint32_t>> entries;
    entries.reserve(2 * m_segments.size());
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const SSegment& s = m_segments[i];
        const int steps = std::clamp(static_cast<int>(std::ceil(s.a.DistanceTo(s.b) / m_cell)), 1, 1 << 20);
        std::int64_t last = std::numeric_limits<std::int64_t>::min();
        for (int k = 0; k <= steps; ++k) {
            const double t = static_cast<double>(k) / steps;
            const CVertex p = s.a + (s.b - s.a) * t;
            const std::int64_t key = Key(Cell(p.x), Cell(p.y), Cell(p.z));
            if (key != last && filed(key))
                entries.emplace_back(key, static_cast<std::uint32_t>(i));
            last = key;
        }
    }
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    std::size_t cells = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        cells += i == 0 || entries[i].first != entries[i - 1].first ? 1 : 0;
    m_cells.reserve(cells);
    for (std::size_t begin = 0; begin < entries.size();) {
        std::size_t end = begin + 1;
        while (end < entries.size() && entries[end].first == entries[begin].first)
            ++end;
        std::vector<std::uint32_t>& list = m_cells[entries[begin].first];
        list.reserve(end - begin);
        for (std::size_t k = begin; k < end; ++k)
            list.push_back(entries[k].second);
        begin = end;
    }
}

template <class F>
void CSegmentGrid::ForEachNear(const CVertex& p, F&& f) const
{
    const std::int64_t cx = Cell(p.x), cy = Cell(p.y), cz = Cell(p.z);
    for (const std::int64_t dx : {0, -1, 1})
        for (const std::int64_t dy : {0, -1, 1})
            for (const std::int64_t dz : {0, -1, 1}) {
                const auto it = m_cells.find(Key(cx + dx, cy + dy, cz + dz));
                if (it == m_cells.end())
                    continue;
                for (std::uint32_t i : it->second)
                    if (f(i))
                        return;
            }
}

double CSegmentGrid::Distance(const CVertex& p, double enough) const
{
    double best = std::numeric_limits<double>::infinity();
    ForEachNear(p, [&](std::uint32_t i) {
        best = std::min(best, SegmentDistance(p, m_segments[i].a, m_segments[i].b));
        return best <= enough;
    });
    return best;
}

double CSegmentGrid::DistanceAgainst(const CVertex& p, const CVektor& along) const
{
    double best = std::numeric_limits<double>::infinity();
    ForEachNear(p, [&](std::uint32_t i) {
        if ((m_segments[i].b - m_segments[i].a).Dot(along) < 0.0)
            best = std::min(best, SegmentDistance(p, m_segments[i].a, m_segments[i].b));
        return false;
    });
    return best;
}

double FaceLoopsDiagonal(const CFaceLoops& loops)
{
    return Diagonal(LoopsBox(loops));
}

double FaceBorderTolerance(const CFaceLoops& loops)
{
    const double d = Diagonal(LoopsBox(loops));
    return std::max(kBorderShare * d, tol::kCoarse);
}

double FaceBorderDeviation(const CSurface& face, const CFaceLoops& loops, double reach)
{
    const double chord = std::max(kChordShare * Diagonal(LoopsBox(loops)), tol::kCoarse);
    CSegmentGrid grid;
    for (const CGroupArray* g : {loops.outerLoop.get(), loops.innerLoops.get()})
        if (g)
            grid.Add(*g, chord);
    if (grid.Empty())
        return 0.0;
    grid.Index(reach);
    double worst = 0.0;
    // Only the largest distance counts: a point whose segment lies within the largest so far
    // need not find its nearest one.
    const auto measureAt = [&](const CVertex& p) { worst = std::max(worst, grid.Distance(p, worst)); };
    const auto measure = [&](double u, double v) { measureAt(face.Evaluate(u, v)); };
    const SParamRange r = face.GetParameterRange();
    // Whether the row of the closed direction (u when alongU) through p has collapsed into a
    // pole: its point there, a quarter and half way round all within a chord of each other.
    const auto onPole = [&](const CVertex& p, bool alongU) {
        const double lo = alongU ? r.umin : r.vmin, hi = alongU ? r.umax : r.vmax;
        const CVertex here = face.Evaluate(p.x, p.y);
        for (const double t : {lo, lo + (hi - lo) / 4.0, lo + (hi - lo) / 2.0})
            if ((alongU ? face.Evaluate(t, p.y) : face.Evaluate(p.x, t)).DistanceTo(here) >= chord)
                return false;
        return true;
    };
    // A run along a seam, a row collapsed into a pole, or a step round a pole across the seam
    // of a closed direction (the pole's parameter there is any at all) is border of the
    // parameter plane only: in space it lies inside the face, where no boundary curve need
    // run. Any other segment reaching across most of a closed direction is border the whole
    // way (the loops lie inside the range and are meshed straight): a ring, or an end of the
    // surface left untrimmed, measured as such.
    // A loop's next segment starts where the last one ended: its image there is kept.
    CVertex lastEnd, lastImage;
    bool haveLast = false;
    const auto image = [&](const CVertex& p) {
        return haveLast && p.x == lastEnd.x && p.y == lastEnd.y ? lastImage : face.Evaluate(p.x, p.y);
    };
    const auto measureSegment = [&](const CVertex& p, const CVertex& q) {
        const CVertex a = image(p), b = face.Evaluate(q.x, q.y);
        lastEnd = q;
        lastImage = b;
        haveLast = true;
        const CVertex m = face.Evaluate((p.x + q.x) / 2.0, (p.y + q.y) / 2.0);
        if (face.IsSeamRun(p, q) || (a.DistanceTo(b) < chord && a.DistanceTo(m) < chord))
            return;
        if ((face.IsClosedU() && std::fabs(p.x - q.x) > (r.umax - r.umin) / 2.0 && (onPole(p, true) || onPole(q, true))) ||
            (face.IsClosedV() && std::fabs(p.y - q.y) > (r.vmax - r.vmin) / 2.0 && (onPole(p, false) || onPole(q, false))))
            return;
        // A loop segment may be long in space (a parameter-plane rectangle's side runs the
        // face's whole width): sampled so that no two samples lie further apart than half the
        // reach, or a loop right at its ends and middle but off in between would pass.
        const double length = a.DistanceTo(m) + m.DistanceTo(b);
        const double step = std::max(reach, tol::kCoarse);
        const int pieces = 2 * std::clamp(static_cast<int>(std::ceil(length / step)), 1, kSegmentSamples / 2);
        measureAt(a);
        measureAt(m);
        measureAt(b);
        for (int k = 1; k < pieces; ++k)
            if (k * 2 != pieces) {
                const double t = static_cast<double>(k) / pieces;
                measure(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t);
            }
    };
    if (face.GetTrimLoopCount() == 0) {
        const CVertex corners[] = {{r.umin, r.vmin, 0.0}, {r.umax, r.vmin, 0.0}, {r.umax, r.vmax, 0.0}, {r.umin, r.vmax, 0.0}};
        for (int side = 0; side < 4; ++side) {
            const CVertex& a = corners[side];
            const CVertex& b = corners[(side + 1) % 4];
            for (int k = 0; k < kRangeSamples; ++k) {
                const double s0 = static_cast<double>(k) / kRangeSamples, s1 = static_cast<double>(k + 1) / kRangeSamples;
                measureSegment(a + (b - a) * s0, a + (b - a) * s1);
            }
        }
        return worst;
    }
    for (std::int32_t i = 0; i < face.GetTrimLoopCount(); ++i)
        if (const CVertexArray* loop = face.GetTrimLoop(i))
            for (std::int64_t k = 0; k + 1 < loop->GetSize(); ++k)
                measureSegment((*loop)[k], (*loop)[k + 1]);
    return worst;
}
