#include "massdist/BrickMatrix.h"

#include "geometry/core/Tolerances.h"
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

// Ascending order of values that are not NaN, as std::sort gives it (equal values are equal
// doubles, so only the sign of a zero could tell the orders apart), by four passes of 16-bit
// digits over keys whose unsigned order is the values' order: linear in the count, where a
// comparison sort of the millions of interval ends of a fine grid is not.
void SortValues(std::vector<double>& values)
{
    constexpr int kDigitBits = 16;
    constexpr std::size_t kBuckets = std::size_t(1) << kDigitBits;
    const std::size_t n = values.size();
    // The key buffers are written before they are read: left uninitialized (no pass of zeros
    // over tens of MiB).
    auto keys = std::make_unique_for_overwrite<std::uint64_t[]>(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(values[k]);
        keys[k] = (bits >> 63) ? ~bits : bits | (std::uint64_t(1) << 63);
    }
    // Two buffers of the count at a time, not three: the values go while the keys are sorted.
    std::vector<double>().swap(values);
    auto other = std::make_unique_for_overwrite<std::uint64_t[]>(n);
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
    other.reset();
    values.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint64_t key = keys[k];
        values.push_back(std::bit_cast<double>((key >> 63) ? key & ~(std::uint64_t(1) << 63) : ~key));
    }
}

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
    if (allocate)
        cells.assign(std::size_t(perRow) * std::size_t(perRow), SBrickCell {});
    else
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
    std::vector<double> breaks;
    std::size_t material = 0;
    for (const SBrickCell& c : cells)
        material += c.depthMax - c.depthMin > kMinInterval ? 1 : 0;
    breaks.reserve(2 * material);
    for (const SBrickCell& c : cells)
        if (c.depthMax - c.depthMin > kMinInterval) {
            breaks.push_back(c.depthMin);
            breaks.push_back(c.depthMax);
        }
    if (breaks.empty())
        return {}; // no material: no curve (the ends of an empty list do not exist)
    SortValues(breaks);
    const double t = kBreakpointMerge * (breaks.back() - breaks.front());
    {
        // Up to the first pair of neighbours closer than t everything stays; from there on
        // only values at least t beyond the last kept one.
        std::size_t first = breaks.size();
        for (std::size_t k = 1; k < breaks.size(); ++k)
            if (breaks[k] - breaks[k - 1] < t) {
                first = k;
                break;
            }
        std::size_t kept = first;
        for (std::size_t k = first; k < breaks.size(); ++k)
            if (breaks[k] - breaks[kept - 1] >= t)
                breaks[kept++] = breaks[k];
        breaks.resize(kept);
    }
    const auto nearest = [&](double d) {
        // The first breakpoint >= d and the one before it; the upper one on a tie.
        const auto it = std::lower_bound(breaks.begin(), breaks.end(), d);
        if (it == breaks.end())
            return static_cast<std::int32_t>(breaks.size() - 1);
        const std::int32_t hi = static_cast<std::int32_t>(it - breaks.begin());
        if (hi == 0)
            return hi;
        return d - breaks[std::size_t(hi - 1)] < breaks[std::size_t(hi)] - d ? hi - 1 : hi;
    };
    const std::int64_t count = static_cast<std::int64_t>(cells.size());
    platform::ParallelFor(Rows(), platform::ParallelSchedule::kStatic, [&](std::int64_t j, int) {
        for (std::int64_t k = j * cellsPerRow; k < std::min(count, (j + 1) * cellsPerRow); ++k) {
            SBrickCell& c = cells[std::size_t(k)];
            if (c.depthMax - c.depthMin > kMinInterval) {
                c.station = nearest(c.depthMin);
                c.visible = nearest(c.depthMax);
            }
        }
    });
    // Integer counts of cells: the sums are exact whatever the order, and the staircase costs
    // cells + breakpoints (difference array over the breakpoints strictly between).
    const std::size_t n = breaks.size();
    std::vector<std::int64_t> above(n, 0), below(n, 0), between(n + 1, 0);
    for (SBrickCell& c : cells) {
        if (!(c.depthMax - c.depthMin > kMinInterval))
            continue;
        const std::int32_t a = c.station, b = c.visible;
        c.station = -1;
        c.visible = 0;
        above[std::size_t(a)] += 1;
        below[std::size_t(b)] += 1;
        if (b > a + 1) {
            between[std::size_t(a) + 1] += 1;
            between[std::size_t(b)] -= 1;
        }
    }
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
