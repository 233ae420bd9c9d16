// Plane sections of a triangle mesh by a family of parallel planes. Pass 1 gives every triangle
// the range of plane indices that can cut it; pass 2 traces each plane on its own: it starts a
// walk at every candidate triangle in storage order and follows the section curve from
// neighbour to neighbour, attaching each triangle's segment to the polylines found so far.
//
// A plane looks only at the triangles whose index range holds it (in storage order, which is
// the order a scan of all triangles would meet them in), so a plane costs the triangles it cuts
// rather than the whole mesh: a whole run buckets them once for every plane; a run block by
// block keeps the triangles meeting the block and each plane picks its own from them. Each
// thread owns one set of visited bits, one per triangle, cleared through the list of triangles
// it marked.

#include "geometry/core/Tolerances.h"
#include "geometry/mesh/Trirep.h"

#include "foundation/Progress.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/mesh/SectionRows.h"
#include "geometry/mesh/TripelAccess.h"
#include "platform/CString.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

constexpr double kSamePointSq = tol::kConfusion * tol::kConfusion;

// One thread's working state, kept across the planes it traces: once its vectors have grown
// to the largest plane, tracing allocates nothing but the plane's two output buffers.
// One thread's state, on lines of memory of its own: the threads grow their arrays at every
// triangle, and sharing a line with a neighbour's array ends would pass it back and forth.
struct alignas(64) SPlaneWork {
    std::vector<std::uint64_t> visited; // one bit per triangle
    std::vector<std::int32_t> marked;   // the bits set, to clear them again
    std::vector<std::int32_t> stack;

    // The polylines of the plane, in the order they were started. A polyline's points are two
    // linked lists of nodes: the points put in front (newest first) and the points put at the
    // back (newest first), so either end grows without moving a point.
    struct Node {
        SSectionPoint point;
        std::int32_t next;
    };
    struct Line {
        CVertex front, back;
        std::int32_t frontNodes = -1, backNodes = -1, size = 0;
    };
    std::vector<Node> nodes;
    std::vector<Line> lines;
    // The polylines' ends by cell, but for the newest polyline's (open addressing, several
    // entries per cell). An entry made for an end that has moved on since only costs a
    // comparison: candidates are tested on their present ends. An entry keeps 32 bits of its
    // cell's hash, not the cell: an entry of another cell that shares them is one more
    // candidate tested on its present ends, which are not the same as the point's (a line
    // whose end is the same as the point has its entry in one of the point's cells, so the
    // search finds what a search by exact cells finds). Small entries keep the table in cache.
    struct Slot {
        std::uint32_t tag;
        std::int32_t line; // -1 empty
    };
    std::vector<Slot> ends;
    std::vector<std::size_t> used; // the slots written since the table was last emptied
    std::size_t mask = 0;
    // The axis nearest the planes' normal is left out of the cells (0..2, -1 none): the points
    // of one plane lie in one slab along it, so a point looks in 4 cells, not 8.
    int flatAxis = -1;
    std::vector<std::int32_t> found;

    bool IsVisited(std::int32_t t) const { return (visited[std::size_t(t) >> 6] >> (t & 63)) & 1u; }
    void Mark(std::int32_t t)
    {
        visited[std::size_t(t) >> 6] |= std::uint64_t(1) << (t & 63);
        marked.push_back(t);
    }
    void ClearMarks()
    {
        for (std::int32_t t : marked)
            visited[std::size_t(t) >> 6] = 0;
        marked.clear();
    }
};

bool Same(const CVertex& a, const CVertex& b)
{
    return (a - b).Dot(a - b) < kSamePointSq;
}

// The points the same as p lie in the cells its box of the same-point half-width touches, at
// most two per axis. Cells 32 times that distance wide: the box mostly lies in one cell per
// axis (one in 16 crosses a border), and the ends of a section (points of distinct cuts) still
// fall into cells of their own.
constexpr double kEndCell = tol::kSectionEndCell;

// The cell of a coordinate. Any numbering that never decreases as the coordinate grows finds
// the same points (the search covers the cells from that of p - d to that of p + d): a product
// is as good as a quotient, and quicker.
std::int64_t EndCell(double c)
{
    constexpr double kPerCell = 1.0 / kEndCell;
    const double cell = std::floor(c * kPerCell);
    constexpr double kFar = 4.0e18; // not a tolerance: below the int64 limit
    return cell == cell ? static_cast<std::int64_t>(std::clamp(cell, -kFar, kFar)) : std::int64_t(0);
}

// Every bit of the cell numbers mixed into the low bits of the slot (neighbouring cells must
// not crowd into neighbouring slots). Unsigned: far cells wrap, they are not undefined.
std::size_t EndHash(std::int64_t x, std::int64_t y, std::int64_t z)
{
    std::uint64_t h = std::uint64_t(x) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 32) ^ std::uint64_t(y)) * 0xC2B2AE3D27D4EB4Full;
    h = (h ^ (h >> 29) ^ std::uint64_t(z)) * 0x165667B19E3779F9ull;
    return std::size_t(h ^ (h >> 32));
}

// The bits of a cell's hash an entry keeps: the high half (the slot comes from the low bits).
std::uint32_t EndTag(std::size_t hash)
{
    return static_cast<std::uint32_t>(std::uint64_t(hash) >> 32);
}

// Room for `entries` ends of the next plane, emptied (the slots used last time only, unless
// the table must grow).
void ResetEnds(SPlaneWork& work, std::size_t entries)
{
    std::size_t capacity = 16;
    while (capacity < 2 * entries)
        capacity *= 2;
    if (capacity > work.ends.size()) {
        work.ends.assign(capacity, SPlaneWork::Slot {0, -1});
    } else {
        for (std::size_t h : work.used)
            work.ends[h].line = -1;
    }
    work.used.clear();
    work.mask = capacity - 1;
}

// The cell number of coordinate c on axis a (0 on the flat axis).
std::int64_t EndCell(const SPlaneWork& work, int a, double c)
{
    return a == work.flatAxis ? 0 : EndCell(c);
}

// Up to this many polylines a plane compares their ends directly and fills no cells.
constexpr std::size_t kFewLines = 4;

void AddEnd(SPlaneWork& work, const CVertex& p, std::int32_t line)
{
    const std::size_t hash = EndHash(EndCell(work, 0, p.x), EndCell(work, 1, p.y), EndCell(work, 2, p.z));
    std::size_t h = hash & work.mask;
    while (work.ends[h].line >= 0)
        h = (h + 1) & work.mask;
    work.ends[h] = SPlaneWork::Slot {EndTag(hash), line};
    work.used.push_back(h);
}

// The most recently started polyline with an end the same as p0 or p1, -1 for none.
std::int32_t LatestLineAt(SPlaneWork& work, const CVertex& p0, const CVertex& p1)
{
    // A plane across a closed mesh has a few polylines: comparing their ends is quicker than
    // looking in the cells.
    if (work.lines.size() <= kFewLines) {
        for (std::size_t k = work.lines.size(); k-- > 0;) {
            const SPlaneWork::Line& line = work.lines[k];
            if (Same(p0, line.front) || Same(p1, line.front) || Same(p0, line.back) || Same(p1, line.back))
                return static_cast<std::int32_t>(k);
        }
        return -1;
    }
    // A segment mostly grows the polyline started or grown just before it: when the newest
    // polyline has the end, no other can be more recent and the cells are not searched (they
    // do not hold the newest one's ends).
    const SPlaneWork::Line& newest = work.lines.back();
    if (Same(p0, newest.front) || Same(p1, newest.front) || Same(p0, newest.back) || Same(p1, newest.back))
        return static_cast<std::int32_t>(work.lines.size() - 1);
    std::int32_t latest = -1;
    for (const CVertex* p : {&p0, &p1}) {
        const std::int64_t x0 = EndCell(work, 0, p->x - tol::kConfusion), x1 = EndCell(work, 0, p->x + tol::kConfusion);
        const std::int64_t y0 = EndCell(work, 1, p->y - tol::kConfusion), y1 = EndCell(work, 1, p->y + tol::kConfusion);
        const std::int64_t z0 = EndCell(work, 2, p->z - tol::kConfusion), z1 = EndCell(work, 2, p->z + tol::kConfusion);
        for (std::int64_t x = x0; x <= x1; ++x)
            for (std::int64_t y = y0; y <= y1; ++y)
                for (std::int64_t z = z0; z <= z1; ++z) {
                    const std::size_t hash = EndHash(x, y, z);
                    const std::uint32_t tag = EndTag(hash);
                    for (std::size_t h = hash & work.mask; work.ends[h].line >= 0; h = (h + 1) & work.mask) {
                        const SPlaneWork::Slot& s = work.ends[h];
                        if (s.line <= latest || s.tag != tag)
                            continue;
                        const SPlaneWork::Line& line = work.lines[std::size_t(s.line)];
                        if (Same(p0, line.front) || Same(p1, line.front) || Same(p0, line.back) || Same(p1, line.back))
                            latest = s.line;
                    }
                }
    }
    return latest;
}

// Attaches the cut P0-P1 to the first polyline (most recently started first) that has one of
// its ends at P0 or P1, else starts a new one. The neighbour behind the joined point is dropped.
void Attach(SPlaneWork& work, const CVertex& p0, std::int32_t& n0, const CVertex& p1, std::int32_t& n1)
{
    const CVektor d = p1 - p0;
    const std::int32_t found = LatestLineAt(work, p0, p1);
    const auto node = [&](const CVertex& p, std::int32_t next) {
        work.nodes.push_back({{p, d}, next});
        return static_cast<std::int32_t>(work.nodes.size() - 1);
    };
    if (found < 0) {
        const std::int32_t line = static_cast<std::int32_t>(work.lines.size());
        const std::int32_t first = node(p0, -1);
        work.lines.push_back({p0, p1, -1, node(p1, first), 2});
        // The cells hold the ends of every polyline but the newest, which the search compares
        // directly. From kFewLines + 1 polylines on, the present ends of all the others go in
        // (the searches test candidates on their present ends only); after that, the one that
        // was newest until now.
        const std::size_t count = work.lines.size();
        if (count == kFewLines + 1) {
            for (std::size_t k = 0; k + 1 < count; ++k) {
                AddEnd(work, work.lines[k].front, static_cast<std::int32_t>(k));
                AddEnd(work, work.lines[k].back, static_cast<std::int32_t>(k));
            }
        } else if (count > kFewLines + 1) {
            AddEnd(work, work.lines[count - 2].front, line - 1);
            AddEnd(work, work.lines[count - 2].back, line - 1);
        }
        return;
    }
    SPlaneWork::Line& line = work.lines[std::size_t(found)];
    // In this order: the front before the back, P1 before P0.
    const CVertex* added = nullptr;
    if (Same(p1, line.front) || Same(p0, line.front)) {
        const bool atP1 = Same(p1, line.front);
        added = atP1 ? &p0 : &p1;
        (atP1 ? n1 : n0) = -1;
        line.frontNodes = node(*added, line.frontNodes);
        line.front = *added;
    } else {
        const bool atP1 = Same(p1, line.back);
        added = atP1 ? &p0 : &p1;
        (atP1 ? n1 : n0) = -1;
        line.backNodes = node(*added, line.backNodes);
        line.back = *added;
    }
    ++line.size;
    if (work.lines.size() > kFewLines && std::size_t(found) + 1 != work.lines.size())
        AddEnd(work, *added, found);
}

// The points of one polyline from front to back, appended to the plane's buffer. The back
// nodes are linked newest first: their links are turned around so that they are written oldest
// first (each point written once, nothing filled in beforehand).
void AppendPoints(SPlaneWork& work, const SPlaneWork::Line& line, CPlaneSection& out)
{
    std::vector<SSectionPoint>& points = out.Points();
    for (std::int32_t n = line.frontNodes; n >= 0; n = work.nodes[std::size_t(n)].next)
        points.push_back(work.nodes[std::size_t(n)].point);
    std::int32_t oldest = -1;
    for (std::int32_t n = line.backNodes; n >= 0;) {
        const std::int32_t next = work.nodes[std::size_t(n)].next;
        work.nodes[std::size_t(n)].next = oldest;
        oldest = n;
        n = next;
    }
    for (std::int32_t n = oldest; n >= 0; n = work.nodes[std::size_t(n)].next)
        points.push_back(work.nodes[std::size_t(n)].point);
    out.EndLine();
}

// Candidates as triangle indices, the triangles read from the mesh: they lie apart in memory,
// so the first two cache lines of the one a few places on (mesh, corners, neighbours, plane
// range) are fetched while one is cut.
struct SIndexCandidates {
    std::span<const CTripel> tris;
    std::span<const std::int32_t> list;

    std::size_t size() const { return list.size(); }
    std::int32_t Index(std::size_t c) const { return list[c]; }
    void Prefetch(std::size_t c) const
    {
        constexpr std::size_t kAhead = 8;
        if (c + kAhead < list.size()) {
            const char* ahead = reinterpret_cast<const char*>(&tris[std::size_t(list[c + kAhead])]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
    }
    int Cut(std::size_t c, std::int32_t i, const STrianglePlane& plane, CVertex& p0, std::int32_t& n0, CVertex& p1,
            std::int32_t& n1) const
    {
        const CTripel& tri = tris[std::size_t(list[c])];
        if (i < tri.work[0] || i > tri.work[1])
            return 5;
        return tri.IntersectPlane(plane, p0, n0, p1, n1);
    }
};

// Plane i of the family through the candidates (storage order); the polylines, most recently
// started first. A walk starts at each candidate not visited yet, cut from the candidate's own
// data, and goes on through the neighbours, read from the mesh.
template <class Candidates>
void TracePlane(std::span<const CTripel> tris, const CSectionParams& params, std::int32_t i,
                const Candidates& candidates, SPlaneWork& work, CPlaneSection& out)
{
    out.Clear();
    const CVektor n = params.direction.Normalized();
    const STrianglePlane plane{CVertex() + params.direction * params.PlanePosition(i), n};
    const std::int32_t count = static_cast<std::int32_t>(tris.size());
    work.nodes.clear();
    work.lines.clear();
    work.flatAxis = n.DominantAxis() - 1;
    // A walk reaches the candidates only (the others lie off the plane): one segment each,
    // two ends for a new polyline, one for a grown one.
    ResetEnds(work, 2 * candidates.size());
    // The segment P0-P1 goes onto a polyline; the walk goes on to the neighbours across the
    // cut edges that are still to be visited.
    const auto attach = [&](const CVertex& p0, std::int32_t n0, const CVertex& p1, std::int32_t n1) {
        Attach(work, p0, n0, p1, n1);
        if (n0 >= 0 && n0 < count && !work.IsVisited(n0))
            work.stack.push_back(n0);
        if (n1 >= 0 && n1 < count && !work.IsVisited(n1))
            work.stack.push_back(n1);
    };
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        candidates.Prefetch(c);
        const std::int32_t g = candidates.Index(c);
        if (work.IsVisited(g))
            continue;
        work.Mark(g);
        work.stack.clear();
        CVertex p0, p1;
        std::int32_t n0 = -1, n1 = -1;
        if (candidates.Cut(c, i, plane, p0, n0, p1, n1) == 0)
            attach(p0, n0, p1, n1);
        while (!work.stack.empty()) {
            const std::int32_t t = work.stack.back();
            work.stack.pop_back();
            if (work.IsVisited(t))
                continue;
            work.Mark(t);
            const CTripel& tri = tris[std::size_t(t)];
            if (i < tri.work[0] || i > tri.work[1])
                continue;
            n0 = n1 = -1;
            if (tri.IntersectPlane(plane, p0, n0, p1, n1) == 0)
                attach(p0, n0, p1, n1);
        }
    }
    work.ClearMarks();
    if (work.lines.empty())
        return;
    // Every node is one point of one polyline: the buffer is sized exactly, once (a buffer
    // kept from an earlier plane may hold it already).
    out.Reserve(work.nodes.size(), work.lines.size());
    for (auto it = work.lines.rbegin(); it != work.lines.rend(); ++it)
        AppendPoints(work, *it, out);
}

// Candidate triangles of every plane, in storage order: plane i's are
// index[start[i] .. start[i + 1]).
struct SPlaneBuckets {
    std::vector<std::int64_t> start;
    std::vector<std::int32_t> index;
};

SPlaneBuckets Bucket(std::span<const CTripel> tris, std::int32_t n)
{
    SPlaneBuckets b;
    b.start.assign(std::size_t(n) + 1, 0);
    const auto range = [n](const CTripel& t, std::int32_t& lo, std::int32_t& hi) {
        lo = std::max(t.work[0], 0);
        hi = std::min(t.work[1], n - 1);
    };
    for (const CTripel& t : tris) {
        std::int32_t lo, hi;
        range(t, lo, hi);
        for (std::int32_t i = lo; i <= hi; ++i)
            ++b.start[std::size_t(i) + 1];
    }
    for (std::size_t i = 1; i < b.start.size(); ++i)
        b.start[i] += b.start[i - 1];
    b.index.resize(std::size_t(b.start.back()));
    std::vector<std::int64_t> fill(b.start.begin(), b.start.end() - 1);
    for (std::size_t k = 0; k < tris.size(); ++k) {
        std::int32_t lo, hi;
        range(tris[k], lo, hi);
        for (std::int32_t i = lo; i <= hi; ++i)
            b.index[std::size_t(fill[std::size_t(i)]++)] = static_cast<std::int32_t>(k);
    }
    return b;
}

} // namespace

// A triangle that can meet the planes of a block, with its plane range (clamped to the family).
struct SBlockTriangle {
    std::int32_t index, lo, hi;
};

// A triangle meeting the planes of the block being traced, with copies of what cutting it reads
// (its 3D corners and neighbours), so that tracing the block's planes reads these few records in
// order rather than the triangles and points all over the mesh, again for every plane.
struct SBlockCut {
    CVertex corners[3];
    std::int32_t neighbours[3];
    std::int32_t index, lo, hi;
    bool cornersRead; // false: a corner index outside the points (never cut)
};

// Candidates as positions in the block's records.
struct SBlockCandidates {
    std::span<const SBlockCut> block;
    std::span<const std::int32_t> list;

    std::size_t size() const { return list.size(); }
    std::int32_t Index(std::size_t c) const { return block[std::size_t(list[c])].index; }
    void Prefetch(std::size_t) const {}
    int Cut(std::size_t c, std::int32_t i, const STrianglePlane& plane, CVertex& p0, std::int32_t& n0, CVertex& p1,
            std::int32_t& n1) const
    {
        const SBlockCut& t = block[std::size_t(list[c])];
        if (i < t.lo || i > t.hi || !t.cornersRead)
            return 5;
        return CTripel::IntersectPlaneAt(t.corners, t.neighbours, plane, p0, n0, p1, n1);
    }
};

// What a mesh keeps between the blocks of one family: the family, every triangle's plane
// range, the triangles that meet the block being traced (storage order), the threads' tracing
// state, and the point buffers of the block traced last (reused by the next). A plane's
// candidates are picked from the block's triangles by the thread tracing it, so no list of
// every plane's candidates is held (for planes along a long part it would be tens of times the
// triangle count).
struct CTrirep::SSectionPlan {
    CSectionParams params;
    const CTripel* triangles = nullptr; // the triangle storage planned for, and its size
    std::size_t triangleCount = 0;
    std::vector<SBlockTriangle> ranges;     // triangles with a plane in the family, storage order
    std::vector<SBlockCut> block;           // those of them meeting the block planned last
    std::vector<std::pair<std::int32_t, std::int32_t>> blockRanges; // their plane ranges, for the picking
    std::int32_t blockFirst = 0, blockEnd = 0; // its planes
    struct alignas(64) SThreadCandidates {
        std::vector<std::int32_t> list;
    };
    std::vector<SThreadCandidates> candidates; // per thread: the plane being traced
    std::vector<SPlaneWork> work;
    std::int32_t lastFirst = 0, lastCount = 0;
};

namespace {

// A triangle's plane range takes a few tens of nanoseconds: handed out one at a time, the
// threads met at the loop counter and wrote into each other's lines of triangles.
constexpr platform::ParallelCost kRangeCost {30};

// Every triangle's plane range for the family.
void RangeTriangles(std::span<CTripel> tris, const CSectionParams& params)
{
    platform::ParallelFor(static_cast<std::int64_t>(tris.size()), platform::ParallelSchedule::kDynamic, kRangeCost,
                          [&](std::int64_t k, int) { tris[std::size_t(k)].GetSectionIndexRange(params); });
}

// Every triangle's plane range for the family, then the planes' candidates.
SPlaneBuckets PlanFamily(std::span<CTripel> tris, const CSectionParams& params, std::int32_t n)
{
    RangeTriangles(tris, params);
    return Bucket(tris, n);
}

// The triangles with a plane of the family and their ranges clamped to it, in storage order
// (the order Bucket gives every plane its candidates in).
void RangesOfFamily(std::span<const CTripel> tris, std::int32_t n, std::vector<SBlockTriangle>& out)
{
    out.clear();
    for (std::size_t k = 0; k < tris.size(); ++k) {
        const std::int32_t lo = std::max(tris[k].work[0], 0), hi = std::min(tris[k].work[1], n - 1);
        if (lo <= hi)
            out.push_back({static_cast<std::int32_t>(k), lo, hi});
    }
}

// One tracing state per thread of a team of `threads`, each with a visited bit per triangle.
// Returns the team size: the loop must run with it, since the setting may change meanwhile.
int PrepareWork(std::vector<SPlaneWork>& work, std::size_t triangles, int threads = platform::ParallelThreadCount())
{
    if (work.size() < static_cast<std::size_t>(threads))
        work.resize(static_cast<std::size_t>(threads));
    for (SPlaneWork& w : work)
        if (w.visited.size() != (triangles + 63) / 64)
            w.visited.assign((triangles + 63) / 64, 0);
    return threads;
}

std::span<const std::int32_t> Candidates(const SPlaneBuckets& buckets, std::int64_t i)
{
    return {buckets.index.data() + buckets.start[std::size_t(i)],
            std::size_t(buckets.start[std::size_t(i) + 1] - buckets.start[std::size_t(i)])};
}

} // namespace

void CTrirep::RunSections(const CSectionParams& params, bool report)
{
    ClearSections();
    const std::int32_t n = std::max(params.planeCount, 0);
    auto result = std::make_unique<CSectionResult>();
    result->planes.resize(std::size_t(n));
    std::span<CTripel> tris = m_triangles;
    const SPlaneBuckets buckets = PlanFamily(tris, params, n);
    std::vector<SPlaneWork> work;
    const int threads = PrepareWork(work, tris.size());

    const std::int32_t step = std::max(1, n / 100);
    std::atomic<std::int32_t> reported {0};
    platform::ParallelFor(n, platform::ParallelSchedule::kDynamic, [&](std::int64_t i, int thread) {
        TracePlane(tris, params, static_cast<std::int32_t>(i), SIndexCandidates {tris, Candidates(buckets, i)},
                   work[std::size_t(thread)], result->planes[std::size_t(i)]);
        // Only the calling thread reports, so the callbacks never run on a worker.
        if (report && thread == 0 && i + 1 >= reported.load(std::memory_order_relaxed) + step) {
            const std::int32_t now = static_cast<std::int32_t>(i + 1);
            reported.exchange(now);
            ReportProgressText(PROGRESS_LABEL2, CString::Format("Processing cutting planes: %d / %d", now, n));
            ReportProgress(PROGRESS_SET_POS, now);
        }
    }, threads);
    // The workers may have taken the last planes (or all of them) while the caller was busy:
    // the progress still ends at the full count.
    if (report && reported.load(std::memory_order_relaxed) < n) {
        ReportProgressText(PROGRESS_LABEL2, CString::Format("Processing cutting planes: %d / %d", n, n));
        ReportProgress(PROGRESS_SET_POS, n);
    }
    m_sections = std::move(result);
}

CTrirep::SSectionPlan& CTrirep::PlanBlock(const CSectionParams& params, std::int32_t first, std::int32_t count,
                                           int threads)
{
    const std::int32_t n = std::max(params.planeCount, 0);
    std::span<CTripel> tris = m_triangles;
    // A mesh whose triangles were replaced or resized since is planned afresh.
    if (!m_sectionPlan || !(m_sectionPlan->params == params) || m_sectionPlan->triangles != tris.data() ||
        m_sectionPlan->triangleCount != tris.size()) {
        ClearSections();
        auto plan = std::make_shared<SSectionPlan>();
        plan->params = params;
        plan->triangles = tris.data();
        plan->triangleCount = tris.size();
        RangeTriangles(tris, params);
        RangesOfFamily(tris, n, plan->ranges);
        m_sectionPlan = std::move(plan);
    }
    SSectionPlan& plan = *m_sectionPlan;
    plan.blockFirst = std::clamp(first, 0, n);
    plan.blockEnd = std::clamp(first + std::max(count, 0), plan.blockFirst, n);
    PrepareWork(plan.work, tris.size(), threads);
    if (plan.candidates.size() < std::size_t(threads))
        plan.candidates.resize(std::size_t(threads));
    plan.block.clear();
    plan.blockRanges.clear();
    for (const SBlockTriangle& t : plan.ranges)
        if (t.lo < plan.blockEnd && t.hi >= plan.blockFirst) {
            plan.blockRanges.emplace_back(t.lo, t.hi);
            const CTripel& tri = tris[std::size_t(t.index)];
            SBlockCut& cut = plan.block.emplace_back();
            cut.cornersRead = tripel::SpaceCorners(tri, cut.corners);
            std::copy(std::begin(tri.neighbour), std::end(tri.neighbour), cut.neighbours);
            cut.index = t.index;
            cut.lo = t.lo;
            cut.hi = t.hi;
        }
    return plan;
}

void CTrirep::PlanSectionBlock(const CSectionParams& params, std::int32_t first, std::int32_t count, int threads)
{
    if (IsVisible())
        PlanBlock(params, first, count, std::max(threads, 1));
}

void CTrirep::SectionOfPlannedBlock(std::int32_t i, int thread, CPlaneSection& out)
{
    out.Clear();
    if (!m_sectionPlan)
        return;
    SSectionPlan& plan = *m_sectionPlan;
    if (i < plan.blockFirst || i >= plan.blockEnd || thread < 0 || std::size_t(thread) >= plan.candidates.size())
        return;
    std::vector<std::int32_t>& candidates = plan.candidates[std::size_t(thread)].list;
    candidates.clear();
    for (std::size_t k = 0; k < plan.blockRanges.size(); ++k)
        if (plan.blockRanges[k].first <= i && i <= plan.blockRanges[k].second)
            candidates.push_back(static_cast<std::int32_t>(k));
    TracePlane(m_triangles, plan.params, i, SBlockCandidates {plan.block, candidates}, plan.work[std::size_t(thread)],
               out);
}

void CTrirep::SectionPlaneBlock(const CSectionParams& params, std::int32_t first, std::int32_t count)
{
    if (!IsVisible())
        return;
    const std::int32_t n = std::max(params.planeCount, 0);
    const int threads = platform::ParallelThreadCount();
    SSectionPlan& plan = PlanBlock(params, first, count, threads);
    if (!m_sections) {
        m_sections = std::make_unique<CSectionResult>();
        m_sections->planes.resize(std::size_t(n));
        plan.lastFirst = plan.lastCount = 0;
    }
    std::vector<CPlaneSection>& planes = m_sections->planes;
    const std::int32_t lo = plan.blockFirst, hi = plan.blockEnd;
    // The last block's buffers move to this block's planes (emptied as they are traced); planes
    // of that block outside this one keep nothing.
    std::vector<CPlaneSection> spare;
    for (std::int32_t i = plan.lastFirst; i < plan.lastFirst + plan.lastCount; ++i)
        if (i < lo || i >= hi)
            spare.push_back(std::exchange(planes[std::size_t(i)], CPlaneSection()));
    for (std::int32_t i = lo; i < hi && !spare.empty(); ++i)
        if (i < plan.lastFirst || i >= plan.lastFirst + plan.lastCount) {
            planes[std::size_t(i)] = std::move(spare.back());
            spare.pop_back();
        }
    plan.lastFirst = lo;
    plan.lastCount = hi - lo;
    platform::ParallelFor(hi - lo, platform::ParallelSchedule::kDynamic, [&](std::int64_t k, int thread) {
        const std::int32_t i = lo + static_cast<std::int32_t>(k);
        SectionOfPlannedBlock(i, thread, planes[std::size_t(i)]);
    }, threads);
}

void CTrirep::SectionByPlanes(const CSectionParams& params)
{
    if (!IsVisible())
        return;
    RunSections(params, false);
}

std::int32_t CTrirep::SectionByPlanesReport(const CSectionParams& params)
{
    if (!IsVisible())
        return 2;
    ReportProgress(PROGRESS_SET_UPPER, params.planeCount);
    ReportProgress(PROGRESS_SET_POS, 1);
    RunSections(params, true);
    return 0;
}

std::unique_ptr<CVertexMatrix> CTrirep::GetSection(std::int32_t index) const
{
    return SectionRows(m_sections.get(), index, [](const SSectionPoint& p) { return p.position; });
}

std::unique_ptr<CVertexArray> CSectionResult::GetPolyline(const CSectionResult& result, std::size_t k)
{
    if (result.planes.empty())
        throw std::out_of_range("section result without planes");
    const CPlaneSection& plane = result.planes.front();
    if (plane.empty())
        return nullptr;
    if (k >= plane.size())
        throw std::out_of_range("section polyline index");
    if (plane[k].empty())
        return nullptr;
    auto out = std::make_unique<CVertexArray>();
    for (const SSectionPoint& p : plane[k])
        out->Add(p.position);
    out->RemoveDuplicates(tol::kConfusion);
    return out;
}
