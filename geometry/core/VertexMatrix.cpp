#include "geometry/core/VertexMatrix.h"

#include "geometry/core/Matrix.h"
#include "geometry/core/PolylineAlgorithms.h"
#include "geometry/core/Solvers.h"
#include "platform/Archive.h"
#include "platform/SubscriptError.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <unordered_map>

IMPLEMENT_SERIAL(CVertexMatrix, CObject, VERSIONABLE_SCHEMA | 0)

namespace {

// The least a row can take in the data: a class tag (2 bytes) and the two int32 words of an
// empty array. Null rows and references are refused, so every accepted row takes this much.
constexpr std::uint64_t kMinRowBytes = 2 + 4 + 4;

// The plain search over all pairs each round: for a zero or odd tolerance and for ends so far
// out that the grid cannot number their cells.
void JoinNearestRowsPlain(std::vector<CVertexArray>& rows, double tol)
{
    const double limit = tol * tol;
    while (rows.size() >= 2) {
        double best = -1.0;
        std::size_t bestJ = 0;
        std::size_t bestK = 0;
        for (std::size_t j = 0; j + 1 < rows.size() && best != 0.0; ++j) {
            const CVertexArray& a = rows[j];
            const CVertex& first = a.GetAt(0);
            const CVertex& last = a.GetAt(a.GetSize() - 1);
            for (std::size_t k = j + 1; k < rows.size() && best != 0.0; ++k) {
                const CVertexArray& b = rows[k];
                const CVertex& otherFirst = b.GetAt(0);
                const CVertex& otherLast = b.GetAt(b.GetSize() - 1);
                // In the order JoinAtNearestEnds takes them; the first of equal ones wins,
                // and touching ends end the search.
                for (const double d : {last.SquaredDistanceTo(otherFirst), last.SquaredDistanceTo(otherLast),
                                       first.SquaredDistanceTo(otherLast), first.SquaredDistanceTo(otherFirst)}) {
                    if (best < 0.0 || d < best) {
                        best = d;
                        bestJ = j;
                        bestK = k;
                    }
                    if (d == 0.0)
                        break;
                }
            }
        }
        if (!(best <= limit))
            return;
        std::unique_ptr<CVertexArray> joined = rows[bestJ].JoinAtNearestEnds(rows[bestK], tol);
        if (!joined)
            return; // the distance rounds to just beyond tol
        rows[bestJ].SetSize(0, 0); // a new row: the old grow-by step goes too
        rows[bestJ] = std::move(*joined);
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(bestK));
    }
}


// The same joins as the plain search, in the same order: the pair of rows with the nearest ends
// (the first pair in row order on ties) joins first, and the joined row keeps the place of the
// first. Ends are kept in a grid, so a row is compared with the rows whose
// ends lie in the cells around its own; candidate pairs wait in a heap ordered by distance,
// then by the rows' places, and a pair whose row has changed since is dropped when it comes up.
// About (rows + joins) log(rows) instead of rows^3.
void JoinNearestRowsGrid(std::vector<CVertexArray>& rows, double tol)
{
    const double limit = tol * tol;
    const std::size_t n = rows.size();
    struct Pair {
        double d;
        std::int32_t j, k;
        std::uint32_t vj, vk;
        bool operator>(const Pair& o) const
        {
            return d != o.d ? d > o.d : (j != o.j ? j > o.j : k > o.k);
        }
    };
    std::vector<std::uint8_t> alive(n, 1);
    std::vector<std::uint32_t> version(n, 0);
    std::priority_queue<Pair, std::vector<Pair>, std::greater<Pair>> heap;
    struct Key {
        std::int64_t x, y, z;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const
        {
            // Unsigned: far cells overflow the products, which must wrap, not be undefined.
            return std::size_t(std::uint64_t(k.x) * 73856093u) ^ std::size_t(std::uint64_t(k.y) * 19349663u) ^
                   std::size_t(std::uint64_t(k.z) * 83492791u);
        }
    };
    // Cells two tolerances wide: the ends within tol of a point lie in at most two cells per
    // axis (one on the constant axis of a plane section), found from the point's tol-box.
    const double size = 2.0 * tol;
    // Cells are clamped to a range an int64 holds (a NaN lands in cell 0): points that far out
    // share the outermost cells, which only costs search time.
    const auto cellOf = [size](double c) {
        const double cell = std::floor(c / size);
        constexpr double kFar = 4.0e18; // not a tolerance: below the int64 limit
        return cell == cell ? static_cast<std::int64_t>(std::clamp(cell, -kFar, kFar)) : std::int64_t(0);
    };
    const auto keyOf = [&](const CVertex& p) { return Key {cellOf(p.x), cellOf(p.y), cellOf(p.z)}; };
    std::unordered_map<Key, std::vector<std::int32_t>, KeyHash> grid; // row numbers by end cell
    const auto first = [&](std::size_t r) -> const CVertex& { return rows[r].GetAt(0); };
    const auto last = [&](std::size_t r) -> const CVertex& { return rows[r].GetAt(rows[r].GetSize() - 1); };
    // Each row is listed in the cells of its current ends only, so a cell holds the few ends
    // that lie in it however often the rows around it grow.
    std::vector<std::pair<Key, Key>> listed(n);
    const auto insertEnds = [&](std::size_t r) {
        const Key a = keyOf(first(r)), b = keyOf(last(r));
        grid[a].push_back(static_cast<std::int32_t>(r));
        if (!(b == a))
            grid[b].push_back(static_cast<std::int32_t>(r));
        listed[r] = {a, b};
    };
    const auto removeEnds = [&](std::size_t r) {
        for (const Key& key : {listed[r].first, listed[r].second}) {
            const auto it = grid.find(key);
            if (it != grid.end())
                std::erase(it->second, static_cast<std::int32_t>(r));
        }
    };
    const auto pairDistance = [&](std::size_t j, std::size_t k) {
        return std::min({last(j).SquaredDistanceTo(first(k)), last(j).SquaredDistanceTo(last(k)),
                         first(j).SquaredDistanceTo(last(k)), first(j).SquaredDistanceTo(first(k))});
    };
    std::vector<std::int32_t> seen;
    const auto candidates = [&](std::size_t r) {
        seen.clear();
        for (const CVertex& end : {first(r), last(r)}) {
            const Key lo = keyOf(CVertex(end.x - tol, end.y - tol, end.z - tol));
            const Key hi = keyOf(CVertex(end.x + tol, end.y + tol, end.z + tol));
            for (std::int64_t x = lo.x; x <= hi.x; ++x)
                for (std::int64_t y = lo.y; y <= hi.y; ++y)
                    for (std::int64_t z = lo.z; z <= hi.z; ++z) {
                        const auto it = grid.find(Key {x, y, z});
                        if (it == grid.end())
                            continue;
                        for (std::int32_t q : it->second)
                            if (std::size_t(q) != r && alive[std::size_t(q)])
                                seen.push_back(q);
                    }
        }
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        for (std::int32_t q : seen) {
            const std::size_t j = std::min(r, std::size_t(q)), k = std::max(r, std::size_t(q));
            const double d = pairDistance(j, k);
            if (d <= limit)
                heap.push(Pair {d, static_cast<std::int32_t>(j), static_cast<std::int32_t>(k), version[j], version[k]});
        }
    };
    for (std::size_t r = 0; r < n; ++r)
        insertEnds(r);
    for (std::size_t r = 0; r < n; ++r)
        candidates(r);
    while (!heap.empty()) {
        const Pair p = heap.top();
        heap.pop();
        const std::size_t j = std::size_t(p.j), k = std::size_t(p.k);
        if (!alive[j] || !alive[k] || version[j] != p.vj || version[k] != p.vk)
            continue; // a row of this pair has changed since
        std::unique_ptr<CVertexArray> joined = rows[j].JoinAtNearestEnds(rows[k], tol);
        if (!joined)
            break; // the distance rounds to just beyond tol: the plain search stops here too
        removeEnds(j);
        removeEnds(k);
        rows[j].SetSize(0, 0); // a new row: the old grow-by step goes too
        rows[j] = std::move(*joined);
        alive[k] = 0;
        ++version[j];
        insertEnds(j);
        candidates(j);
    }
    std::size_t kept = 0;
    for (std::size_t r = 0; r < n; ++r)
        if (alive[r]) {
            if (kept != r)
                rows[kept] = std::move(rows[r]);
            ++kept;
        }
    rows.resize(kept);
}

} // namespace

CVertexArray::CVertexArray(const CVertexMatrix& matrix)
{
    std::size_t total = 0;
    for (const CVertexArray& row : matrix.Rows())
        total += row.Points().size();
    m_points.reserve(total);
    for (const CVertexArray& row : matrix.Rows())
        m_points.insert(m_points.end(), row.Points().begin(), row.Points().end());
}

void CVertexMatrix::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(m_rows.size());
        for (const CVertexArray& row : m_rows)
            ar.WriteObject(&row);
        return;
    }
    const std::uint64_t count = ar.ReadCount(kMinRowBytes);
    std::vector<CVertexArray> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        // Owned: the row's points move into the matrix and the object the archive made is
        // deleted, so the archive must never hand it out again to a later reference.
        std::unique_ptr<CVertexArray> row = ar.ReadOwnedObjectAs<CVertexArray>();
        if (!row)
            throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
        rows.push_back(std::move(*row));
    }
    m_rows.swap(rows);
}

SBox3D CVertexMatrix::GetBoundingBox() const
{
    SBox3D box;
    for (const CVertexArray& row : m_rows)
        box.Add(row.GetBoundingBox());
    return box;
}

void CVertexMatrix::ScaleAbout(const CVertex& factors, const CVertex& centre)
{
    const CVektor toCentre(centre.x, centre.y, centre.z);
    CMatrix m = CMatrix::Identity4();
    m.Translate(toCentre);
    m.Scale(CVektor(factors.x, factors.y, factors.z));
    m.Translate(-toCentre);
    for (CVertexArray& row : m_rows)
        row.Transform(m);
}

void CVertexMatrix::SelectAxes(int a, int b)
{
    const int ia = AxisIndexFromCode(a);
    const int ib = AxisIndexFromCode(b);
    const auto pick = [](const CVertex& p, int index) { return index < 0 ? 0.0 : p[index % 3]; };
    for (CVertexArray& row : m_rows)
        for (CVertex& p : row)
            p = CVertex(pick(p, ia), pick(p, ib), 0.0);
}

void CVertexMatrix::JoinNearestRows(double tol)
{
    if (m_rows.size() < 2)
        return;
    for (const CVertexArray& row : m_rows)
        (void)row.GetAt(0); // every row needs a point; refused before anything changes
    // Cells of the grid are 2 tol wide; their numbers must fit the key.
    constexpr double kMaxCell = 1e15;
    bool gridable = tol > 0.0 && std::isfinite(tol);
    for (std::size_t r = 0; r < m_rows.size() && gridable; ++r)
        for (const CVertex& p : {m_rows[r].GetAt(0), m_rows[r].GetAt(m_rows[r].GetSize() - 1)})
            if (!(std::fabs(p.x / tol) < kMaxCell && std::fabs(p.y / tol) < kMaxCell && std::fabs(p.z / tol) < kMaxCell))
                gridable = false;
    if (!gridable) {
        JoinNearestRowsPlain(m_rows, tol);
        return;
    }
    JoinNearestRowsGrid(m_rows, tol);
}

int CVertexMatrix::GetScanIntervals(int code, double value, std::vector<double>& out) const
{
    if (m_rows.empty())
        ThrowSubscript();
    m_rows[0].ScanCrossings(code, value, out);
    std::vector<double> hole;
    std::vector<double> gaps;
    for (std::size_t r = 1; r < m_rows.size() && !out.empty(); ++r) {
        if (m_rows[r].ScanCrossings(code, value, hole) == 0)
            continue;
        // The pairs of first, hole..., last are the stretches between the hole's intervals.
        gaps.clear();
        gaps.push_back(out.front());
        gaps.insert(gaps.end(), hole.begin(), hole.end());
        gaps.push_back(out.back());
        IntersectIntervals(out, gaps, out);
    }
    return static_cast<int>(out.size());
}
