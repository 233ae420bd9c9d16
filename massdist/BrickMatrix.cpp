#include "massdist/BrickMatrix.h"

#include "geometry/core/Tolerances.h"
#include "platform/LargePages.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <memory>

namespace {

// Cells whose interval is shorter than this hold no material for the rotational integration.
constexpr double kMinInterval = tol::kConfusion;
// Breakpoints closer than this fraction of the depth range merge into one.
constexpr double kBreakpointMerge = 2.0 * tol::kCoarse;
// Below and above a breakpoint differ (a step of the staircase) by more than this, in mm².
constexpr double kStepArea = 1000.0 * tol::kConfusion;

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

// Sorts the n keys of `keys` ascending by four passes of 16-bit digits, with `other` (n too)
// as the second buffer; the sorted keys end up in `keys`. Linear in the count, where a
// comparison sort of the millions of interval ends of a fine grid is not.
void SortKeys(std::unique_ptr<std::uint64_t[]>& keys, std::unique_ptr<std::uint64_t[]>& other, std::size_t n)
{
    constexpr int kDigitBits = 16;
    constexpr std::size_t kBuckets = std::size_t(1) << kDigitBits;
    std::vector<std::size_t> start(kBuckets);
    for (int shift = 0; shift < 64; shift += kDigitBits) {
        std::fill(start.begin(), start.end(), 0);
        for (std::size_t k = 0; k < n; ++k)
            ++start[(keys[k] >> shift) & (kBuckets - 1)];
        std::size_t sum = 0;
        for (std::size_t& s : start) {
            const std::size_t count = s;
            s = sum;
            sum += count;
        }
        for (std::size_t k = 0; k < n; ++k)
            other[start[(keys[k] >> shift) & (kBuckets - 1)]++] = keys[k];
        keys.swap(other);
    }
}

// The index of the breakpoint nearest to a depth (the upper one on a tie) through a table over
// equal slices of the breakpoints' range: the slice of a depth starts the search at the first
// breakpoint of that slice or a later one, all earlier ones lying below the depth (the slice
// of a value never decreases as the value grows). The few breakpoints of a slice are walked,
// so the answer is the binary search's, in a step or two.
class CNearestBreakpoint {
public:
    explicit CNearestBreakpoint(const std::vector<double>& breaks) : m_breaks(breaks)
    {
        const std::size_t n = breaks.size();
        const double range = breaks.back() - breaks.front();
        // Kept breakpoints lie at least the merge distance apart: slices that wide hold one or
        // two each. Twice the count is the bound when the range gives no usable width.
        std::size_t slices = 2 * n;
        const double byWidth = range / (kBreakpointMerge * range);
        if (std::isfinite(byWidth) && byWidth >= 1.0 && byWidth < double(slices))
            slices = std::size_t(byWidth) + 1;
        m_last = static_cast<std::int64_t>(slices) - 1;
        m_scale = range > 0.0 && std::isfinite(range) ? double(slices) / range : 0.0;
        // Integer counts per slice and their prefix sums: the first breakpoint of each slice.
        m_first.assign(slices + 1, 0);
        for (double b : breaks)
            ++m_first[std::size_t(Slice(b)) + 1];
        for (std::size_t k = 1; k <= slices; ++k)
            m_first[k] += m_first[k - 1];
    }

    std::int32_t operator()(double d) const
    {
        const std::size_t n = m_breaks.size();
        std::size_t hi = m_first[std::size_t(Slice(d))];
        while (hi < n && m_breaks[hi] < d)
            ++hi;
        if (hi == n)
            return static_cast<std::int32_t>(n - 1);
        if (hi == 0)
            return 0;
        return static_cast<std::int32_t>(d - m_breaks[hi - 1] < m_breaks[hi] - d ? hi - 1 : hi);
    }

private:
    std::int64_t Slice(double d) const
    {
        const double f = (d - m_breaks.front()) * m_scale;
        if (!(f > 0.0))
            return 0; // also NaN: slice 0 starts at the first breakpoint, never too late
        return f >= double(m_last) ? m_last : static_cast<std::int64_t>(f);
    }

    const std::vector<double>& m_breaks;
    std::vector<std::size_t> m_first;
    std::int64_t m_last = 0;
    double m_scale = 0.0;
};

std::int32_t AxisIndex(std::int32_t code)
{
    return (code - 1) % 3; // 4..6 are the negative directions of 1..3
}

} // namespace

void CBrickMatrix::Reset(const SBox3D& geometryBox, std::int32_t perRow, bool allocate)
{
    u = 1;
    v = 2;
    w = 3;
    cellU = cellV = cellDiagonal = 0.0;
    originU = originV = originW = 0.0;
    box = geometryBox;
    cellsPerRow = perRow;
    if (allocate) {
        const std::size_t count = std::size_t(perRow) * std::size_t(perRow);
        if (cells.capacity() < count) {
            // A fresh block, advised before its first touch: the fill below is the only pass
            // that faults its 128 MiB in, in large pages where the system gives them.
            Release();
            cells.reserve(count);
            platform::AdviseLargePages(cells.data(), count * sizeof(SBrickCell));
        }
        cells.assign(count, SBrickCell {});
    } else
        Release();
}

void CBrickMatrix::Release()
{
    std::vector<SBrickCell>().swap(cells);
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
    std::size_t material = 0;
    for (const SBrickCell& c : cells)
        material += c.depthMax - c.depthMin > kMinInterval ? 1 : 0;
    if (material == 0)
        return {}; // no material: no curve (the ends of an empty list do not exist)
    // The interval ends go straight in as sort keys, written before they are read: no pass of
    // zeros and no third buffer over tens of MiB (fresh pages cost more than the sort itself).
    const std::size_t ends = 2 * material;
    auto keys = std::make_unique_for_overwrite<std::uint64_t[]>(ends);
    platform::AdviseLargePages(keys.get(), ends * sizeof(std::uint64_t));
    {
        std::size_t k = 0;
        for (const SBrickCell& c : cells)
            if (c.depthMax - c.depthMin > kMinInterval) {
                keys[k++] = OrderKey(c.depthMin);
                keys[k++] = OrderKey(c.depthMax);
            }
        auto other = std::make_unique_for_overwrite<std::uint64_t[]>(ends);
        platform::AdviseLargePages(other.get(), ends * sizeof(std::uint64_t));
        SortKeys(keys, other, ends);
    }
    std::vector<double> breaks;
    {
        // Up to the first pair of neighbours closer than t everything stays; from there on
        // only values at least t beyond the last kept one.
        const double t = kBreakpointMerge * (KeyValue(keys[ends - 1]) - KeyValue(keys[0]));
        double last = KeyValue(keys[0]);
        breaks.push_back(last);
        std::size_t k = 1;
        for (; k < ends; ++k) {
            const double value = KeyValue(keys[k]);
            if (value - last < t)
                break;
            breaks.push_back(value);
            last = value;
        }
        for (; k < ends; ++k) {
            const double value = KeyValue(keys[k]);
            if (value - last >= t) {
                breaks.push_back(value);
                last = value;
            }
        }
    }
    keys.reset();
    const CNearestBreakpoint nearest(breaks);
    // Integer counts of cells per breakpoint, one set per thread: the sums are exact whatever
    // the order, so the thread count changes nothing, and the staircase costs cells +
    // breakpoints (difference array over the breakpoints strictly between). One read of the
    // cells; nothing is written back to them.
    const std::size_t n = breaks.size();
    const std::int64_t count = static_cast<std::int64_t>(cells.size());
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
                const SBrickCell& c = cells[std::size_t(k)];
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
