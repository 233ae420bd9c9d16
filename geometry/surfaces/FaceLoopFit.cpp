// A face's border against the curves it was trimmed by; see FaceLoopFit.h.
#include "geometry/surfaces/FaceLoopFit.h"

#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/curves/Composite.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/Surface.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace {

// Segments per side of an untrimmed face's parameter range.
constexpr int kRangeSamples = 16;
// Most samples along one trim loop segment.
constexpr int kSegmentSamples = 64;
// Share of the loops' box diagonal a face border may stray (the trimming's own chords stay
// well inside it), and the chord, as a share of it, below which a border segment is too short
// to measure.
constexpr double kBorderShare = 0.05;
constexpr double kChordShare = 0.002;
// The loops are sampled with this share of that chord: their polylines' own sag stays a small
// part of the deviation measured.
constexpr double kSampleChordShare = 0.25;

std::int64_t Key(std::int64_t x, std::int64_t y, std::int64_t z)
{
    constexpr std::int64_t mask = 0x1FFFFF; // 21 bits a coordinate
    return ((x & mask) << 42) | ((y & mask) << 21) | (z & mask);
}

// The squared distance from p to the segment ab (its square root is the distance).
double SegmentDistance2(const CVertex& p, const CVertex& a, const CVertex& b)
{
    const CVektor d = b - a;
    const double l2 = d.Dot(d);
    const double t = l2 > 0.0 ? std::clamp((p - a).Dot(d) / l2, 0.0, 1.0) : 0.0;
    return (p - (a + d * t)).SquaredLength();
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
    if (const std::unique_ptr<CVertexMatrix> grid = curve.GetPolylineGrid(8, chord, kPolylineNoLengthLimit)) {
        for (const CVertexArray& row : grid->Rows())
            addRow(row);
    } else if (const std::unique_ptr<CVertexArray> polyline = curve.GetPolyline(8, chord, kPolylineNoLengthLimit)) {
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

std::size_t CSegmentGrid::Slot(std::int64_t key) const
{
    // Fibonacci hashing: the product's top bits depend on every bit of the key.
    const std::size_t mask = m_slotKey.size() - 1;
    const int bits = std::countr_zero(m_slotKey.size());
    std::size_t s = bits == 0 ? 0 : static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
    while (m_slotKey[s] != kNoCell && m_slotKey[s] != key)
        s = (s + 1) & mask;
    return s;
}

void CSegmentGrid::Index(double cell, std::span<const CVertex> near)
{
    m_cell = cell > 0.0 ? cell : 1.0;
    // The keys the lookups at `near` read, in an open-addressed set: the only cells filed when
    // there are any.
    std::size_t wantedSlots = 16;
    while (wantedSlots < 2 * 27 * near.size())
        wantedSlots *= 2;
    std::vector<std::int64_t> wanted(near.empty() ? 0 : wantedSlots, kNoCell);
    const int wantedBits = std::countr_zero(wantedSlots);
    const auto wantedSlot = [&wanted, wantedBits](std::int64_t key) {
        std::size_t s = static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ULL) >> (64 - wantedBits));
        while (wanted[s] != kNoCell && wanted[s] != key)
            s = (s + 1) & (wanted.size() - 1);
        return s;
    };
    for (const CVertex& p : near) {
        const std::int64_t cx = Cell(p.x), cy = Cell(p.y), cz = Cell(p.z);
        for (const std::int64_t dx : {-1, 0, 1})
            for (const std::int64_t dy : {-1, 0, 1})
                for (const std::int64_t dz : {-1, 0, 1}) {
                    const std::int64_t key = Key(cx + dx, cy + dy, cz + dz);
                    wanted[wantedSlot(key)] = key;
                }
    }
    const auto filed = [&](std::int64_t key) { return wanted.empty() || wanted[wantedSlot(key)] == key; };
    // Every (cell, segment) pair in segment order; a segment's pairs come one after the other,
    // so a pair it gave a cell before is that cell's last one.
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
    // The cells' slots (room for every entry a cell of its own, so that the table stays at
    // most half full), each cell's segments counted once, then placed in segment order: each
    // cell's list ascending, as a sort of the pairs would leave it.
    std::size_t slots = 16;
    while (slots < 2 * entries.size())
        slots *= 2;
    m_slotKey.assign(slots, kNoCell);
    m_slotCount.assign(slots, 0);
    m_slotBegin.assign(slots, 0);
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> lastSegment(slots, kNone); // then each slot's next place
    std::vector<std::uint32_t> slotOf(entries.size());
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const auto [key, segment] = entries[e];
        const std::size_t s = Slot(key);
        m_slotKey[s] = key;
        if (lastSegment[s] == segment) {
            slotOf[e] = kNone;
            continue;
        }
        lastSegment[s] = segment;
        slotOf[e] = static_cast<std::uint32_t>(s);
        ++m_slotCount[s];
    }
    std::uint32_t total = 0;
    for (std::size_t s = 0; s < slots; ++s) {
        m_slotBegin[s] = total;
        lastSegment[s] = total;
        total += m_slotCount[s];
    }
    m_ids.resize(total);
    for (std::size_t e = 0; e < entries.size(); ++e)
        if (slotOf[e] != kNone)
            m_ids[lastSegment[slotOf[e]]++] = entries[e].second;
}

template <class F>
void CSegmentGrid::ForEachNearCell(std::int64_t cx, std::int64_t cy, std::int64_t cz, F&& f) const
{
    if (m_slotKey.empty())
        return;
    for (const std::int64_t dx : {0, -1, 1})
        for (const std::int64_t dy : {0, -1, 1})
            for (const std::int64_t dz : {0, -1, 1}) {
                const std::size_t s = Slot(Key(cx + dx, cy + dy, cz + dz));
                if (m_slotKey[s] == kNoCell)
                    continue;
                const std::uint32_t* id = m_ids.data() + m_slotBegin[s];
                for (const std::uint32_t* end = id + m_slotCount[s]; id != end; ++id)
                    if (f(*id, cx + dx, cy + dy, cz + dz))
                        return;
            }
}

template <class F>
void CSegmentGrid::ForEachNear(const CVertex& p, F&& f) const
{
    ForEachNearCell(Cell(p.x), Cell(p.y), Cell(p.z), [&f](std::uint32_t i, std::int64_t, std::int64_t, std::int64_t) { return f(i); });
}

double CSegmentGrid::Distance(const CVertex& p, double enough) const
{
    SHint none;
    return Distance(p, enough, none);
}

double CSegmentGrid::Distance(const CVertex& p, double enough, SHint& hint) const
{
    const std::int64_t cx = Cell(p.x), cy = Cell(p.y), cz = Cell(p.z);
    // The hinted segment is filed in one of the cells read below when its cell neighbours
    // the point's: a distance at or below `enough` there answers as one found below would.
    if (hint.valid && std::abs(hint.cx - cx) <= 1 && std::abs(hint.cy - cy) <= 1 && std::abs(hint.cz - cz) <= 1) {
        const SSegment& s = m_segments[hint.segment];
        const double d = std::sqrt(SegmentDistance2(p, s.a, s.b));
        if (d <= enough)
            return d;
    }
    // The root of the smallest square is the smallest root: taken only when the square falls.
    double best = std::numeric_limits<double>::infinity(), best2 = best;
    ForEachNearCell(cx, cy, cz, [&](std::uint32_t i, std::int64_t x, std::int64_t y, std::int64_t z) {
        const double d2 = SegmentDistance2(p, m_segments[i].a, m_segments[i].b);
        if (d2 < best2) {
            best2 = d2;
            best = std::sqrt(d2);
            hint = {x, y, z, i, true};
        }
        return best <= enough;
    });
    return best;
}

double CSegmentGrid::DistanceAgainst(const CVertex& p, const CVektor& along) const
{
    double best = std::numeric_limits<double>::infinity();
    ForEachNear(p, [&](std::uint32_t i) {
        if ((m_segments[i].b - m_segments[i].a).Dot(along) < 0.0)
            best = std::min(best, std::sqrt(SegmentDistance2(p, m_segments[i].a, m_segments[i].b)));
        return false;
    });
    return best;
}

void CollectCurves(const CGeo* geo, std::vector<const CGeo*>& out)
{
    const auto* group = dynamic_cast<const CGroupArray*>(geo);
    if (group && !dynamic_cast<const CComposite*>(geo)) {
        for (std::int32_t i = 0; i < group->GetSize(); ++i)
            CollectCurves(group->GetAt(i), out);
    } else if (geo) {
        out.push_back(geo);
    }
}

double FaceLoopsUncovered(const CSurface& face, const CFaceLoops& loops, double reach)
{
    const double spacing = std::max(0.25 * reach, tol::kCoarse);
    CSegmentGrid border;
    // A parameter segment, cut into pieces no longer than the spacing in space (at most a
    // thousand: a longer one is border far off the curves anyway).
    const auto addSegment = [&](const CVertex& p, const CVertex& q) {
        const CVertex a = face.Evaluate(p.x, p.y);
        const CVertex m = face.Evaluate((p.x + q.x) / 2.0, (p.y + q.y) / 2.0);
        const CVertex b = face.Evaluate(q.x, q.y);
        const double length = a.DistanceTo(m) + m.DistanceTo(b);
        const int pieces = static_cast<int>(std::clamp(std::ceil(length / spacing), 1.0, 1000.0));
        CVertex last = a;
        for (int k = 1; k <= pieces; ++k) {
            const double t = static_cast<double>(k) / pieces;
            const CVertex next = face.Evaluate(p.x + t * (q.x - p.x), p.y + t * (q.y - p.y));
            border.AddSegment(last, next);
            last = next;
        }
    };
    const std::int32_t count = face.GetTrimLoopCount();
    for (std::int32_t i = 0; i < count; ++i)
        if (const CVertexArray* loop = face.GetTrimLoop(i))
            for (std::int64_t k = 0; k + 1 < loop->GetSize(); ++k)
                addSegment(loop->GetAt(k), loop->GetAt(k + 1));
    if (count == 0) {
        const SParamRange r = face.GetParameterRange();
        const CVertex c[4] = {{r.umin, r.vmin, 0}, {r.umax, r.vmin, 0}, {r.umax, r.vmax, 0}, {r.umin, r.vmax, 0}};
        for (int k = 0; k < 4; ++k)
            addSegment(c[k], c[(k + 1) % 4]);
    }
    std::vector<const CGeo*> curves;
    CollectCurves(loops.outerLoop.get(), curves);
    CollectCurves(loops.innerLoops.get(), curves);
    if (curves.empty())
        return 0.0;
    if (border.Empty())
        return std::numeric_limits<double>::infinity();
    border.Index(reach);
    double worst = 0.0;
    for (const CGeo* c : curves)
        if (const std::unique_ptr<CVertexArray> line = c->GetPolyline(8, spacing, kPolylineNoLengthLimit)) {
            // A bound of a point (a loop of one vertex, at an apex or a pole) says nothing of
            // where the border runs: a cone's apex may lie in a cap the face leaves out.
            if (Diagonal(line->GetBoundingBox()) <= spacing)
                continue;
            for (const CVertex& p : *line) {
                worst = std::max(worst, border.Distance(p, worst));
                if (!std::isfinite(worst))
                    return worst;
            }
        }
    return worst;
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
            grid.Add(*g, kSampleChordShare * chord);
    if (grid.Empty())
        return 0.0;
    grid.Index(reach);
    double worst = 0.0;
    // Only the largest distance counts: a point whose segment lies within the largest so far
    // need not find its nearest one, and once a point is beyond reach nothing changes.
    constexpr double kBeyond = std::numeric_limits<double>::infinity();
    CSegmentGrid::SHint hint;
    const auto measureAt = [&](const CVertex& p) {
        if (worst < kBeyond)
            worst = std::max(worst, grid.Distance(p, worst, hint));
    };
    const auto measure = [&](double u, double v) {
        if (worst < kBeyond)
            measureAt(face.Evaluate(u, v));
    };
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
    // A loop's next segment starts where the last one ended: its image there is kept, and
    // not measured again when the last segment measured it.
    CVertex lastEnd, lastImage;
    bool haveLast = false, lastMeasured = false;
    const auto measureSegment = [&](const CVertex& p, const CVertex& q) {
        if (!(worst < kBeyond))
            return;
        const bool known = haveLast && p.x == lastEnd.x && p.y == lastEnd.y;
        const bool measured = known && lastMeasured;
        const CVertex a = known ? lastImage : face.Evaluate(p.x, p.y), b = face.Evaluate(q.x, q.y);
        lastEnd = q;
        lastImage = b;
        haveLast = true;
        lastMeasured = false;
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
        if (!measured)
            measureAt(a);
        measureAt(m);
        measureAt(b);
        lastMeasured = true;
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
