/*
 * Both tables are filled by a counting sort: one pass counts the cells of each row, a running sum
 * turns the counts into row offsets, and a second pass drops each cell at its row's cursor. The
 * triangle table first gathers corners in parallel blocks; the adjacency table goes on to sort its
 * rows and squeeze out repeats. Either way m_start ends one entry longer than the number of rows,
 * its last entry being the cell count, which Row needs to find where the last row ends.
 */
#include "geometry/mesh/TrirepTables.h"

#include "geometry/mesh/TriangleBlocks.h"
#include "geometry/mesh/TripelAccess.h"

#include <algorithm>
#include <array>

namespace {

// What gathering the corners of a block of triangles costs, roughly.
constexpr std::int64_t kGatherBlockNanos = 200'000;

const std::int32_t (&CornersOf(const CTripel& t, CPointTriangleTable::ECorners corners))[3]
{
    return corners == CPointTriangleTable::ECorners::Point ? t.point : t.param;
}

// Whether corner k repeats an earlier corner of the same triangle (entered once per triangle).
bool RepeatsEarlier(const std::int32_t (&c)[3], int k)
{
    for (int j = 0; j < k; ++j)
        if (c[j] == c[k])
            return true;
    return false;
}

} // namespace

// Row gives an empty span for a point outside the table, so the answer there is false. The binary
// search holds only because both Build methods leave their rows ascending.
bool CCompressedRows::Has(std::int32_t p, std::int32_t c) const
{
    const auto row = Row(p);
    return std::binary_search(row.begin(), row.end(), c);
}

void CCompressedRows::Clear()
{
    m_start.clear();
    m_cells.clear();
}

void CPointTriangleTable::Build(std::span<const CTripel> triangles, ECorners corners)
{
    Clear();
    // The corners entered, gathered first in parallel blocks (each triangle's own three, -1 for
    // one not entered), so that the two counting passes read 12 bytes a triangle, not a record.
    std::vector<std::array<std::int32_t, 3>> entered(triangles.size());
    // One slot per block, so parallel blocks never write the same element and the maximum needs no
    // lock.
    std::vector<std::int32_t> blockLargest(triblocks::Count(triangles.size()), -1);
    triblocks::ForEachBlock(triangles.size(), kGatherBlockNanos, [&](std::size_t begin, std::size_t end, std::size_t b) {
        std::int32_t largest = -1;
        for (std::size_t i = begin; i < end; ++i) {
            const auto& c = CornersOf(triangles[i], corners);
            for (int k = 0; k < 3; ++k) {
                largest = std::max(largest, c[k]);
                // Corners (5, 5, 7) are stored as 5, -1, 7, so the triangle lands in row 5 once
                // and the row stays free of repeats.
                entered[i][std::size_t(k)] = c[k] >= 0 && !RepeatsEarlier(c, k) ? c[k] : -1;
            }
        }
        blockLargest[b] = largest;
    });
    const std::int32_t largest =
        blockLargest.empty() ? -1 : *std::max_element(blockLargest.begin(), blockLargest.end());
    // Row p is counted in slot p + 1, so the running sum leaves the start of row p in slot p.
    // Triangles (0, 1, 2) and (2, 1, 3) give 0 1 2 2 1, then offsets 0 1 3 5 6. With no corner
    // set, largest is -1 and a single 0 remains, meaning no rows.
    m_start.assign(std::size_t(largest) + 2, 0);
    std::size_t total = 0;
    for (const auto& c : entered)
        for (const std::int32_t p : c)
            if (p >= 0) {
                ++m_start[std::size_t(p) + 1];
                ++total;
            }
    for (std::size_t i = 1; i < m_start.size(); ++i)
        m_start[i] += m_start[i - 1];
    m_cells.resize(total);
    // Filling in triangle order keeps every row ascending.
    std::vector<std::size_t> fill(m_start.begin(), m_start.end() - 1);
    for (std::size_t i = 0; i < entered.size(); ++i)
        for (const std::int32_t p : entered[i])
            if (p >= 0)
                m_cells[fill[std::size_t(p)]++] = std::int32_t(i);
}

void CPointAdjacency::Build(std::span<const CTripel> triangles)
{
    Clear();
    const std::int32_t largest = tripel::LargestCorner(triangles, &CTripel::param);
    // Edge k lies opposite corner k and runs from a to b. The test reads the neighbour links, so
    // these must be set before the build. Of two linked triangles running along edge 3-7 in
    // opposite directions, only the one going from 7 to 3 enters it. Counting and filling share
    // this test, because a difference between them would push cells into the wrong row.
    const auto entered = [](const CTripel& t, int k, std::int32_t& a, std::int32_t& b) {
        a = t.param[(k + 1) % 3];
        b = t.param[(k + 2) % 3];
        return a >= 0 && b >= 0 && (t.neighbour[k] == -1 || b < a);
    };
    m_start.assign(std::size_t(largest) + 2, 0);
    for (const CTripel& t : triangles)
        for (int k = 0; k < 3; ++k) {
            std::int32_t a = 0, b = 0;
            if (entered(t, k, a, b)) {
                ++m_start[std::size_t(a) + 1];
                ++m_start[std::size_t(b) + 1];
            }
        }
    for (std::size_t i = 1; i < m_start.size(); ++i)
        m_start[i] += m_start[i - 1];
    m_cells.resize(m_start.back());
    std::vector<std::size_t> fill(m_start.begin(), m_start.end() - 1);
    for (const CTripel& t : triangles)
        for (int k = 0; k < 3; ++k) {
            std::int32_t a = 0, b = 0;
            if (entered(t, k, a, b)) {
                m_cells[fill[std::size_t(a)]++] = b;
                m_cells[fill[std::size_t(b)]++] = a;
            }
        }
    // Rows sorted and each cell once; the rows are squeezed in place.
    std::size_t out = 0;
    // The old start of row p has to be carried along, since m_start[p] is overwritten with the new
    // one. With offsets 0 3 5 and row 0 holding 2 1 2, the row shrinks to 1 2, and row 1 is read
    // from 3 but moved to 2.
    std::size_t begin = 0;
    for (std::size_t p = 0; p + 1 < m_start.size(); ++p) {
        const std::size_t end = m_start[p + 1];
        auto first = m_cells.begin() + std::ptrdiff_t(begin);
        auto last = m_cells.begin() + std::ptrdiff_t(end);
        std::sort(first, last);
        last = std::unique(first, last);
        const std::size_t n = std::size_t(last - first);
        std::move(first, last, m_cells.begin() + std::ptrdiff_t(out));
        m_start[p] = out;
        out += n;
        begin = end;
    }
    m_start.back() = out;
    m_cells.resize(out);
}

CPointTriangleTable BuildPointTriangleTable(std::span<const CTripel> triangles)
{
    return CPointTriangleTable(triangles, CPointTriangleTable::ECorners::Point);
}

CPointTriangleTable BuildParamPointTriangleTable(std::span<const CTripel> triangles)
{
    return CPointTriangleTable(triangles, CPointTriangleTable::ECorners::Param);
}

CPointAdjacency BuildEdgeTable(std::span<const CTripel> triangles)
{
    return CPointAdjacency(triangles);
}
