#pragma once
// Whether a trimmed face ends where its own boundary curves say: the images of its trim loops
// (or, untrimmed, of its parameter range) measured against the 3D curves it was trimmed by. A
// trimming that silently failed leaves the face untrimmed, cut short, or built from the wrong
// loops; each shows here as a border far from every boundary curve, so readers can report the
// face instead of handing it on as if it were right.
//
// The curves are sampled into segments and filed in a uniform grid of cells of the tolerance's
// size: a point's distance is looked up in its 27 neighbouring cells.

#include "geometry/core/Box.h"
#include "geometry/core/Vertex.h"

#include <cstdint>
#include <span>
#include <vector>

class CFaceLoops;
class CGeo;
class CSurface;

class CSegmentGrid {
public:
    // The curve's polyline rows (chord `chord`) as segments; a single point is a segment of
    // length 0. Call before Index.
    void Add(const CGeo& curve, double chord);
    void AddSegment(const CVertex& a, const CVertex& b) { m_segments.push_back({a, b}); }
    bool Empty() const { return m_segments.empty(); }
    SBox3D Box() const;
    // Files the segments into cells of the given size; a later Distance finds a segment only
    // within about that size. With `near`, only the cells that a lookup at one of those points
    // reads are filed: lookups there find what they would find in the whole grid, lookups
    // elsewhere may find less. A caller with a few known points spares filing the rest.
    void Index(double cell, std::span<const CVertex> near = {});
    // The distance to the nearest segment within reach, or +infinity when none is near. With
    // `enough`, the first distance found at or below it is returned instead (the point's own
    // cell is looked at first): a caller after the largest of many distances passes the
    // largest so far, which such a distance cannot change.
    double Distance(const CVertex& p, double enough = -1.0) const;
    // The segment a lookup found last (and the cell it was filed in), tried first by the next
    // lookup whose neighbouring cells hold that cell: points along a curve find the same
    // segment again and again.
    struct SHint {
        std::int64_t cx = 0, cy = 0, cz = 0;
        std::uint32_t segment = 0;
        bool valid = false;
    };
    // Distance(p, enough), the hinted segment first: some distance at or below `enough` when a
    // segment within reach lies that near (not always the first in the order above), else the
    // same nearest distance. Either way max(enough, answer) is that of Distance.
    double Distance(const CVertex& p, double enough, SHint& hint) const;
    // The distance to the nearest segment within reach that runs against `along` (their
    // directions' dot product below 0), or +infinity when none is near.
    double DistanceAgainst(const CVertex& p, const CVektor& along) const;

private:
    struct SSegment {
        CVertex a, b;
    };
    std::int64_t Cell(double x) const;
    // The slot of the key in m_slotKey: the key's own, or the empty one where it would go.
    std::size_t Slot(std::int64_t key) const;
    // f(i) for the segments filed in the point's cell and its 26 neighbours, the point's own
    // cell first, until f returns true.
    template <class F>
    void ForEachNear(const CVertex& p, F&& f) const;
    // ForEachNear from the cell (cx, cy, cz), f(i, cell's coordinates).
    template <class F>
    void ForEachNearCell(std::int64_t cx, std::int64_t cy, std::int64_t cz, F&& f) const;
    std::vector<SSegment> m_segments;
    double m_cell = 1.0;
    // The filed cells, an open-addressed table (linear probing, a power of two slots, at most
    // half of them used): a slot's key (kNoCell when empty) and its cell's segments, ascending
    // and once each, at m_ids[m_slotBegin[s] .. m_slotBegin[s] + m_slotCount[s]).
    static constexpr std::int64_t kNoCell = -1;
    std::vector<std::int64_t> m_slotKey;
    std::vector<std::uint32_t> m_slotBegin;
    std::vector<std::uint32_t> m_slotCount;
    std::vector<std::uint32_t> m_ids;
};

// The largest distance of the face's border (every trim loop sampled at its points and along
// each segment at most half of `reach` apart in space, or the parameter range's border when
// the face has no loops) from the curves of the face-loop record; +infinity where a border
// point lies further than `reach` from every curve, and 0 when the record has no curves. Runs
// along a seam, rows collapsed into a pole and steps round a pole across a seam are border of
// the parameter plane only and are not measured; any other segment across most of a closed
// direction is (a ring, or an untrimmed end of the surface).
double FaceBorderDeviation(const CSurface& face, const CFaceLoops& loops, double reach);

// The largest distance of the curves of the face-loop record (sampled at most `reach` / 4 apart)
// from the face's border (its trim loops, or the parameter range's border, sampled as densely):
// +infinity where a curve point lies further than `reach` from the border, 0 without curves.
// A face whose bounds leave part of them away from its border was cut short by its trim.
double FaceLoopsUncovered(const CSurface& face, const CFaceLoops& loops, double reach);

// The loops' curves, plain groups taken apart; a composite curve (the chain of one bound) stays whole.
void CollectCurves(const CGeo* geo, std::vector<const CGeo*>& out);

// The diagonal of the box of the face-loop record's curves; 0 without curves.
double FaceLoopsDiagonal(const CFaceLoops& loops);

// The deviation a face may have from its loops: a twentieth of the loops' box diagonal.
double FaceBorderTolerance(const CFaceLoops& loops);
