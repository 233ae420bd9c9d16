#include "massdist/BrickMatrix.h"

#include "geometry/core/Tolerances.h"
#include "platform/LargePages.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Cells whose interval is shorter than this hold no material for the rotational integration.
constexpr double kMinInterval = tol::kConfusion;
// Breakpoints closer than this fraction of the depth range merge into one.
constexpr double kBreakpointMergeShare = 2e-4; // a share of the depth range
// At most this many chunks of cells (a table of slice counts each) in the passes that sort
// the interval ends.
constexpr int kMaxChunks = 4;
// Below and above a breakpoint differ (a step of the staircase) by more than this, in mm².
constexpr double kStepArea = tol::kStaircaseStep;

// The unsigned integer whose order is the value's order (-0 before +0), and back.
std::uint64_t OrderKey(double value)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    return (bits >> 63) ? ~bits : bits | (std::uint64_t(1) << 63);
}

double KeyValue(std::uint64_t key)
{
    return std::bit_cast<double>((key >> 63) ? key & ~(std::uint64_t(1) << 63) : ~key);
}

// The interval ends' keys while they are ordered, kept in the cells' spine fields: station and
// flow, and visible with the padding after it, two 8-byte slots per cell. The rotational
// integration reads none of them, and a matrix has room for two ends per cell, so the keys need
// no buffer of their own (whose fresh pages would cost more than the ordering). Slot p lies in
// cell p / 2. Writing a slot never touches a depth, so threads may read the depths of any cell
// meanwhile.
static_assert(offsetof(SBrickCell, station) == 0 && offsetof(SBrickCell, flow) == 4 &&
                  offsetof(SBrickCell, visible) == 24 && sizeof(SBrickCell) == 32,
              "two key slots per cell outside its depths");
class CKeySlots {
public:
    explicit CKeySlots(SBrickCell* cells) : m_bytes(reinterpret_cast<unsigned char*>(cells)) {}
    std::uint64_t operator[](std::size_t p) const
    {
        std::uint64_t key;
        std::memcpy(&key, Slot(p), sizeof key);
        return key;
    }
    void Set(std::size_t p, std::uint64_t key) const { std::memcpy(Slot(p), &key, sizeof key); }
    // Slots [from, to) in ascending order (`scratch` holds them meanwhile).
    void Sort(std::size_t from, std::size_t to, std::vector<std::uint64_t>& scratch) const
    {
        scratch.clear();
        for (std::size_t p = from; p < to; ++p)
            scratch.push_back((*this)[p]);
        std::sort(scratch.begin(), scratch.end());
        for (std::size_t p = from; p < to; ++p)
            Set(p, scratch[p - from]);
    }

private:
    unsigned char* Slot(std::size_t p) const
    {
        return m_bytes + (p >> 1) * sizeof(SBrickCell) + ((p & 1) ? offsetof(SBrickCell, visible) : 0);
    }
    unsigned char* m_bytes;
};

// Equal slices of [origin, origin + count / scale): the slice of a value never decreases as the
// value grows, so values in lower slices are lower. NaN and values below go to slice 0, values
// above to the last.
struct SSlices {
    double origin = 0.0;
    double scale = 0.0; // 0: everything in slice 0
    std::int64_t last = 0;

    SSlices(double from, double to, std::size_t count)
    {
        const double range = to - from;
        origin = from;
        last = static_cast<std::int64_t>(count) - 1;
        scale = range > 0.0 && std::isfinite(range) ? double(count) / range : 0.0;
    }
    std::int64_t operator()(double d) const
    {
        const double f = (d - origin) * scale;
        if (!(f > 0.0))
            return 0;
        return f >= double(last) ? last : static_cast<std::int64_t>(f);
    }
};

// The index of the breakpoint nearest to a depth (the upper one on a tie) through a table over
// equal slices of the breakpoints' range: the slice of a depth starts the search at the first
// breakpoint of that slice or a later one, all earlier ones lying below the depth (the slice
// of a value never decreases as the value grows). The few breakpoints of a slice are walked,
// so the answer is the binary search's, in a step or two.
class CNearestBreakpoint {
public:
    explicit CNearestBreakpoint(const std::vector<double>& breaks)
        : m_breaks(breaks), m_slice(breaks.front(), breaks.back(), SliceCount(breaks))
    {
        // Integer counts per slice and their prefix sums: the first breakpoint of each slice.
        const std::size_t slices = std::size_t(m_slice.last) + 1;
        m_first.assign(slices + 1, 0);
        for (double b : breaks)
            ++m_first[std::size_t(m_slice(b)) + 1];
        for (std::size_t k = 1; k <= slices; ++k)
            m_first[k] += m_first[k - 1];
    }

    std::int32_t operator()(double d) const
    {
        const std::size_t n = m_breaks.size();
        std::size_t hi = m_first[std::size_t(m_slice(d))];
        while (hi < n && m_breaks[hi] < d)
            ++hi;
        if (hi == n)
            return static_cast<std::int32_t>(n - 1);
        if (hi == 0)
            return 0;
        return static_cast<std::int32_t>(d - m_breaks[hi - 1] < m_breaks[hi] - d ? hi - 1 : hi);
    }

private:
    // Kept breakpoints lie at least the merge distance apart: slices that wide hold one or two
    // each. Twice the count is the bound when the range gives no usable width.
    static std::size_t SliceCount(const std::vector<double>& breaks)
    {
        const double range = breaks.back() - breaks.front();
        const double byWidth = range / (kBreakpointMergeShare * range);
        const std::size_t bound = 2 * breaks.size();
        return std::isfinite(byWidth) && byWidth >= 1.0 && byWidth < double(bound) ? std::size_t(byWidth) + 1 : bound;
    }

    const std::vector<double>& m_breaks;
    SSlices m_slice;
    std::vector<std::size_t> m_first;
};

// The breakpoints of the interval ends, keys[start[k] .. start[k + 1]) holding the keys of the
// ends in slice k in any order (reordered here): taken in ascending order (-0 before +0), up to
// the first pair of neighbours closer than t = kBreakpointMergeShare x their range every end stays;
// from there on only each first end at least t beyond the last one kept. Only the slices of the
// first part are sorted. After it the next breakpoint is the smallest end that far beyond the
// last, found in the first slice holding one, the walk starting at the slice of last + 0.9 t
// (every end that far lies above it): a handful of slices per breakpoint, not all the ends.
std::vector<double> MergedBreakpoints(const CKeySlots& keys, const std::vector<std::size_t>& start, const SSlices& slice)
{
    std::vector<std::uint64_t> scratch;
    const std::size_t slices = start.size() - 1;
    std::size_t low = 0, high = slices - 1;
    while (low < slices && start[low + 1] == start[low])
        ++low;
    if (low == slices)
        return {};
    while (start[high + 1] == start[high])
        --high;
    std::uint64_t lowest = std::numeric_limits<std::uint64_t>::max(), highest = 0;
    for (std::size_t i = start[low]; i < start[low + 1]; ++i)
        lowest = std::min(lowest, keys[i]);
    for (std::size_t i = start[high]; i < start[high + 1]; ++i)
        highest = std::max(highest, keys[i]);
    const double t = kBreakpointMergeShare * (KeyValue(highest) - KeyValue(lowest));
    std::vector<double> breaks;
    double last = 0.0;
    // Every end in order up to the first pair closer than t (all of them when no such pair can be
    // told apart: a range of 0 or a non-finite one).
    const bool merging = t > 0.0 && t <= std::numeric_limits<double>::max();
    std::size_t close = 0; // the end after the first close pair, 0 for none
    std::size_t sorted = low; // slices before this one are sorted
    for (; sorted <= high && close == 0; ++sorted) {
        const std::size_t k = sorted;
        keys.Sort(start[k], start[k + 1], scratch);
        for (std::size_t i = start[k]; i < start[k + 1]; ++i) {
            const double value = KeyValue(keys[i]);
            if (!breaks.empty() && value - last < t) {
                close = i + 1;
                break;
            }
            breaks.push_back(value);
            last = value;
        }
    }
    if (close == 0)
        return breaks;
    if (!merging) {
        // An infinite distance: the rest of the ends in full order.
        for (std::size_t k = sorted; k <= high; ++k)
            keys.Sort(start[k], start[k + 1], scratch);
        for (std::size_t i = close; i < start[high + 1]; ++i) {
            const double value = KeyValue(keys[i]);
            if (value - last >= t) {
                breaks.push_back(value);
                last = value;
            }
        }
        return breaks;
    }
    for (;;) {
        // v - last >= t (rounded) puts v above last + 0.9 t, and the rounded sum no higher than v:
        // no slice before the one of that sum holds such an end. The first slice that holds one
        // holds the smallest.
        std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
        bool found = false;
        for (auto k = std::size_t(slice(last + 0.9 * t)); k <= high && !found; ++k)
            for (std::size_t i = start[k]; i < start[k + 1]; ++i)
                if (KeyValue(keys[i]) - last >= t) {
                    found = true;
                    best = std::min(best, keys[i]);
                }
        if (!found)
            return breaks;
        last = KeyValue(best);
        breaks.push_back(last);
    }
}

std::int32_t AxisIndex(std::int32_t code)
{
    return (code - 1) % 3; // 4..6 are the negative directions of 1..3
}

} // namespace

void CCellBlock::Fill(std::size_t count)
{
    if (m_capacity < count) {
        // A fresh block, advised before its first touch: the fill below faults it in.
        Release();
        m_data = std::allocator<SBrickCell>().allocate(count);
        m_capacity = count;
        platform::AdviseLargePages(m_data, count * sizeof(SBrickCell));
    }
    m_size = count;
    // The threads fill 2 MB pieces in turn: clearing fresh pages and writing the cells are
    // shared. Every cell gets the same value, so the pieces' order changes nothing.
    constexpr std::size_t kPiece = (std::size_t(1) << 21) / sizeof(SBrickCell);
    const auto pieces = static_cast<std::int64_t>((count + kPiece - 1) / kPiece);
    platform::ParallelFor(pieces, platform::ParallelSchedule::kDynamic, [&](std::int64_t k, int) {
        const std::size_t from = std::size_t(k) * kPiece;
        std::uninitialized_fill_n(m_data + from, std::min(kPiece, count - from), SBrickCell {});
    });
}

void CCellBlock::Release()
{
    if (m_data)
        std::allocator<SBrickCell>().deallocate(m_data, m_capacity);
    m_data = nullptr;
    m_size = m_capacity = 0;
}

void CBrickMatrix::Reset(const SBox3D& geometryBox, std::int32_t perRow, bool allocate)
{
    u = 1;
    v = 2;
    w = 3;
    cellU = cellV = cellDiagonal = 0.0;
    originU = originV = originW = 0.0;
    box = geometryBox;
    cellsPerRow = perRow;
    if (allocate)
        cells.Fill(std::size_t(perRow) * std::size_t(perRow));
    else
        Release();
}

void CBrickMatrix::Release()
{
    cells.Release();
}

void CBrickMatrix::ClearIntervals()
{
    for (SBrickCell& c : cells)
        c.depthMin = c.depthMax = 0.0;
}

double CBrickMatrix::Volume() const
{
    double sum = 0.0;
    for (const SBrickCell& c : cells)
        sum += c.depthMax - c.depthMin;
    return cellU * cellV * sum;
}

double CBrickMatrix::Coordinate(const CVertex& p, std::int32_t axis)
{
    switch (AxisIndex(axis)) {
    case 0:
        return p.x;
    case 1:
        return p.y;
    default:
        return p.z;
    }
}

void CBrickMatrix::Init(const CSectionParams& family)
{
    u = family.direction.DominantAxis();
    w = family.secondAxis.DominantAxis();
    v = 6 - u - w;
    const double lo[3] = {box.xmin, box.ymin, box.zmin};
    const double hi[3] = {box.xmax, box.ymax, box.zmax};
    originU = lo[AxisIndex(u)];
    originV = lo[AxisIndex(v)];
    originW = lo[AxisIndex(w)];
    const double extentU = hi[AxisIndex(u)] - lo[AxisIndex(u)];
    const double extentV = hi[AxisIndex(v)] - lo[AxisIndex(v)];
    cellU = cellsPerRow < 2 ? extentU : extentU / cellsPerRow;
    cellV = cellsPerRow < 2 ? extentV : extentV / cellsPerRow;
    cellDiagonal = std::sqrt(cellU * cellU + cellV * cellV);
}

CVertex CBrickMatrix::ToModel(double cu, double cv, double cw) const
{
    double c[3] = {0.0, 0.0, 0.0};
    c[AxisIndex(u)] = cu;
    c[AxisIndex(v)] = cv;
    c[AxisIndex(w)] = cw;
    return CVertex(c[0], c[1], c[2]);
}

CVertex CBrickMatrix::CellCentre(std::int32_t i, std::int32_t j) const
{
    const SBrickCell& c = At(i, j);
    return ToModel((i + 0.5) * cellU + originU, (j + 0.5) * cellV + originV, 0.5 * (c.depthMin + c.depthMax));
}

SCellIndex CBrickMatrix::CellOfPoint(const CVertex& p) const
{
    if (!(cellU > 0.0) || !(cellV > 0.0))
        return {};
    const double fi = (Coordinate(p, u) - originU) / cellU;
    const double fj = (Coordinate(p, v) - originV) / cellV;
    if (!(fi >= 0.0 && fi < cellsPerRow && fj >= 0.0 && fj < Rows()))
        return {}; // also NaN
    return {static_cast<std::int32_t>(fi), static_cast<std::int32_t>(fj)};
}

SCellIndex CBrickMatrix::NeighbourCell(SCellIndex c, std::int32_t direction) const
{
    static constexpr std::int32_t kDi[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    static constexpr std::int32_t kDj[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    if (direction < 0 || direction > 7)
        return {};
    const std::int32_t i = c.i + kDi[direction], j = c.j + kDj[direction];
    if (i < 0 || j < 0 || i >= cellsPerRow || j >= Rows() || At(i, j).IsEmpty())
        return {};
    return {i, j};
}

CPoint2DArray CBrickMatrix::IntegrateSections()
{
    // The passes over the cells run on consecutive chunks of them, one per thread. What they
    // give does not depend on the chunks: counts are integers; of equal lowest (highest) depths
    // the first in cell order is kept, as each chunk keeps its first and the chunks are
    // combined in order; the ends of a slice are sorted afterwards, so the places the chunks
    // write them to within the slice change nothing.
    const std::int64_t count = static_cast<std::int64_t>(cells.size());
    const int chunks = std::min(platform::ParallelTeamSize(Rows(), {}), kMaxChunks);
    const auto chunkBegin = [&](int c) { return std::size_t(count * c / chunks); };
    struct SChunk {
        std::size_t material = 0;
        double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
        std::vector<std::size_t> place; // per slice: its ends, then where the next one goes
    };
    std::vector<SChunk> parts(static_cast<std::size_t>(chunks));
    platform::ParallelFor(chunks, platform::ParallelSchedule::kStatic, [&](std::int64_t c, int) {
        SChunk& part = parts[std::size_t(c)];
        for (std::size_t k = chunkBegin(int(c)); k < chunkBegin(int(c) + 1); ++k) {
            const SBrickCell& cell = cells[k];
            if (cell.depthMax - cell.depthMin > kMinInterval) {
                ++part.material;
                part.lowest = std::min(part.lowest, cell.depthMin);
                part.highest = std::max(part.highest, cell.depthMax);
            }
        }
    }, chunks);
    std::size_t material = 0;
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    for (const SChunk& part : parts) {
        material += part.material;
        lowest = std::min(lowest, part.lowest);
        highest = std::max(highest, part.highest);
    }
    if (material == 0)
        return {}; // no material: no curve (the ends of an empty list do not exist)
    // The interval ends in ascending order (-0 before +0) by a counting sort over equal slices
    // of their range, then a sort of each slice's few keys: the keys written once from the
    // cells into the cells' spine fields (CKeySlots).
    // Slices of about 128 ends (the scatter below writes to few enough places at a time to
    // stay in cache), and at most a quarter of the merge distance wide, so that the search for
    // the next breakpoint reads a slice or two.
    const std::size_t ends = 2 * material;
    constexpr auto kNarrowSlices = static_cast<std::size_t>(4.0 / kBreakpointMergeShare);
    const std::size_t sliceCount = std::min(std::max(ends / 128, kNarrowSlices), std::size_t(1) << 20);
    const SSlices slice(lowest, highest, sliceCount);
    const std::size_t slices = std::size_t(slice.last) + 1;
    platform::ParallelFor(chunks, platform::ParallelSchedule::kStatic, [&](std::int64_t c, int) {
        std::vector<std::size_t>& place = parts[std::size_t(c)].place;
        place.assign(slices, 0);
        for (std::size_t k = chunkBegin(int(c)); k < chunkBegin(int(c) + 1); ++k) {
            const SBrickCell& cell = cells[k];
            if (cell.depthMax - cell.depthMin > kMinInterval) {
                ++place[std::size_t(slice(cell.depthMin))];
                ++place[std::size_t(slice(cell.depthMax))];
            }
        }
    }, chunks);
    // Slice k's ends are keys[start[k] .. start[k + 1]); chunk c writes its own after those of
    // the chunks before it.
    std::vector<std::size_t> start(slices + 1, 0);
    for (std::size_t k = 0; k < slices; ++k) {
        std::size_t at = start[k];
        for (SChunk& part : parts) {
            const std::size_t n = part.place[k];
            part.place[k] = at;
            at += n;
        }
        start[k + 1] = at;
    }
    // Two slots per cell hold every end (two per cell at most).
    const CKeySlots keys(cells.data());
    platform::ParallelFor(chunks, platform::ParallelSchedule::kStatic, [&](std::int64_t c, int) {
        std::vector<std::size_t>& place = parts[std::size_t(c)].place;
        for (std::size_t k = chunkBegin(int(c)); k < chunkBegin(int(c) + 1); ++k) {
            const SBrickCell& cell = cells[k];
            if (cell.depthMax - cell.depthMin > kMinInterval) {
                keys.Set(place[std::size_t(slice(cell.depthMin))]++, OrderKey(cell.depthMin));
                keys.Set(place[std::size_t(slice(cell.depthMax))]++, OrderKey(cell.depthMax));
            }
        }
    }, chunks);
    parts.clear();
    const std::vector<double> breaks = MergedBreakpoints(keys, start, slice);
    const CNearestBreakpoint nearest(breaks);
    // The cells whose spine fields held keys get them back as Reset gives them.
    const auto slotCells = static_cast<std::int64_t>((ends + 1) / 2);
    const SBrickCell fresh {};
    // Integer counts of cells per breakpoint, one set per thread: the sums are exact whatever
    // the order, so the thread count changes nothing, and the staircase costs cells +
    // breakpoints (difference array over the breakpoints strictly between). One read of the
    // cells; of the cells that held keys the spine fields are written back, no depth is.
    const std::size_t n = breaks.size();
    const int team = platform::ParallelTeamSize(Rows(), {});
    std::vector<std::vector<std::int64_t>> counts(static_cast<std::size_t>(team));
    platform::ParallelFor(
        Rows(), platform::ParallelSchedule::kStatic, {},
        [&](std::int64_t j, int thread) {
            std::vector<std::int64_t>& mine = counts[std::size_t(thread)];
            if (mine.empty())
                mine.assign(3 * n + 1, 0);
            std::int64_t* above = mine.data();
            std::int64_t* below = above + n;
            std::int64_t* between = below + n;
            for (std::int64_t k = j * cellsPerRow; k < std::min(count, (j + 1) * cellsPerRow); ++k) {
                SBrickCell& c = cells[std::size_t(k)];
                if (k < slotCells) {
                    c.station = fresh.station;
                    c.flow = fresh.flow;
                    c.visible = fresh.visible;
                }
                if (!(c.depthMax - c.depthMin > kMinInterval))
                    continue;
                const std::int32_t lo = nearest(c.depthMin), hi = nearest(c.depthMax);
                above[lo] += 1;
                below[hi] += 1;
                if (hi > lo + 1) {
                    between[lo + 1] += 1;
                    between[hi] -= 1;
                }
            }
        },
        team);
    std::vector<std::int64_t> total(3 * n + 1, 0);
    for (const std::vector<std::int64_t>& mine : counts)
        for (std::size_t k = 0; k < mine.size(); ++k)
            total[k] += mine[k];
    const std::int64_t* above = total.data();
    const std::int64_t* below = above + n;
    const std::int64_t* between = below + n;
    const double cellArea = cellU * cellV;
    CPoint2DArray out;
    out.Points().reserve(2 * n);
    std::int64_t running = 0;
    for (std::size_t k = 0; k < n; ++k) {
        running += between[k];
        const double lower = double(below[k] + running) * cellArea;
        const double upper = double(above[k] + running) * cellArea;
        out.Points().push_back(CPoint2D(breaks[k], lower));
        if (std::fabs(lower - upper) > kStepArea)
            out.Points().push_back(CPoint2D(breaks[k], upper));
    }
    return out;
}
