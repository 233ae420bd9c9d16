#include "geometry/mesh/TrirepTables.h"

#include "geometry/mesh/TripelAccess.h"

#include <algorithm>

namespace {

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
    const std::int32_t largest =
        tripel::LargestCorner(triangles, corners == ECorners::Point ? &CTripel::point : &CTripel::param);
    m_start.assign(std::size_t(largest) + 2, 0);
    std::size_t total = 0;
    for (const CTripel& t : triangles) {
        const auto& c = CornersOf(t, corners);
        for (int k = 0; k < 3; ++k)
            if (c[k] >= 0 && !RepeatsEarlier(c, k)) {
                ++m_start[std::size_t(c[k]) + 1];
                ++total;
            }
    }
    for (std::size_t i = 1; i < m_start.size(); ++i)
        m_start[i] += m_start[i - 1];
    m_cells.resize(total);
    // Filling in triangle order keeps every row ascending.
    std::vector<std::size_t> fill(m_start.begin(), m_start.end() - 1);
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const auto& c = CornersOf(triangles[i], corners);
        for (int k = 0; k < 3; ++k)
            if (c[k] >= 0 && !RepeatsEarlier(c, k))
                m_cells[fill[std::size_t(c[k])]++] = std::int32_t(i);
    }
}

void CPointAdjacency::Build(std::span<const CTripel> triangles)
{
    Clear();
    const std::int32_t largest = tripel::LargestCorner(triangles, &CTripel::param);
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
