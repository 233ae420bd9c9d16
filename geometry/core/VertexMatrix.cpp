#include "geometry/core/VertexMatrix.h"

#include "geometry/core/FlatRows.h"

#include "geometry/core/Matrix.h"
#include "geometry/core/PolylineAlgorithms.h"
#include "geometry/core/Solvers.h"
#include "geometry/core/Tolerances.h"
#include "platform/Archive.h"
#include "platform/SubscriptError.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>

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


// A grid cell's slot in a power-of-two table: every bit of the cell numbers mixed into the low
// bits (neighbouring cells of a plane section must not crowd into neighbouring slots).
// Unsigned: far cells overflow the products, which must wrap, not be undefined.
std::size_t CellHash(std::int64_t x, std::int64_t y, std::int64_t z)
{
    std::uint64_t h = std::uint64_t(x) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 32) ^ std::uint64_t(y)) * 0xC2B2AE3D27D4EB4Full;
    h = (h ^ (h >> 29) ^ std::uint64_t(z)) * 0x165667B19E3779F9ull;
    return std::size_t(h ^ (h >> 32));
}

// The same joins as the plain search, in the same order: the pair of rows with the nearest ends
// (the first pair in row order on ties) joins first, and the joined row keeps the place of the
// first. Ends are kept in a grid, so a row is compared with the rows whose ends lie in the
// cells around its own; candidate pairs wait in a heap ordered by distance, then by the rows'
// places, and a pair whose row has changed since is dropped when it comes up. About
// (rows + joins) log(rows) instead of rows^3.
//
// A joined row is a chain of pieces of the input rows (linked both ways, each piece read
// forwards or backwards, the whole chain possibly read backwards), so a join costs the
// smaller chain's pieces at most, never the grown row's points; the caller writes the chains
// out once at the end. Rows gives Count(), Size(r) and At(r, i) of the input rows.
template <class Rows>
void JoinChains(const Rows& rows, double tol, SRowJoinWork& w)
{
    using Piece = SRowJoinWork::Piece;
    using Chain = SRowJoinWork::Chain;
    using Pair = SRowJoinWork::Pair;
    using Slot = SRowJoinWork::Slot;
    const double limit = tol * tol;
    const std::size_t n = rows.Count();
    w.pieces.assign(n, Piece {});
    w.chains.assign(n, Chain {});
    for (std::size_t r = 0; r < n; ++r) {
        w.pieces[r].hi = rows.Size(r);
        w.chains[r] = Chain {std::int32_t(r), std::int32_t(r), 1, 0};
    }
    w.alive.assign(n, 1);
    w.version.assign(n, 0);
    w.heap.clear();
    std::vector<Piece>& pieces = w.pieces;
    std::vector<Chain>& chains = w.chains;

    // ---- chains
    const auto endPoint = [&](std::int32_t p, bool lastEnd, bool flipped) -> const CVertex& {
        const Piece& q = pieces[std::size_t(p)];
        const bool backwards = (q.reversed != 0) != flipped;
        return rows.At(std::size_t(p), backwards != lastEnd ? q.hi - 1 : q.lo);
    };
    // The ends of every chain, kept up to date: the searches read them far more often than
    // joins change them.
    const auto readEnds = [&](std::size_t c) {
        const Chain& ch = chains[c];
        w.ends[c] = {endPoint(ch.flipped ? ch.tail : ch.head, false, ch.flipped != 0),
                     endPoint(ch.flipped ? ch.head : ch.tail, true, ch.flipped != 0)};
    };
    w.ends.resize(n);
    for (std::size_t r = 0; r < n; ++r)
        readEnds(r);
    const auto first = [&](std::size_t c) -> const CVertex& { return w.ends[c].first; };
    const auto last = [&](std::size_t c) -> const CVertex& { return w.ends[c].second; };
    const auto removeHead = [&](Chain& ch) {
        const std::int32_t p = ch.head;
        ch.head = pieces[std::size_t(p)].next;
        if (ch.head >= 0)
            pieces[std::size_t(ch.head)].prev = -1;
        else
            ch.tail = -1;
        --ch.pieces;
    };
    const auto removeTail = [&](Chain& ch) {
        const std::int32_t p = ch.tail;
        ch.tail = pieces[std::size_t(p)].prev;
        if (ch.tail >= 0)
            pieces[std::size_t(ch.tail)].next = -1;
        else
            ch.head = -1;
        --ch.pieces;
    };
    const auto dropFirst = [&](std::size_t c) {
        Chain& ch = chains[c];
        Piece& q = pieces[std::size_t(ch.flipped ? ch.tail : ch.head)];
        if ((q.reversed != 0) != (ch.flipped != 0))
            --q.hi;
        else
            ++q.lo;
        if (q.lo == q.hi)
            ch.flipped ? removeTail(ch) : removeHead(ch);
    };
    const auto dropLast = [&](std::size_t c) {
        Chain& ch = chains[c];
        Piece& q = pieces[std::size_t(ch.flipped ? ch.head : ch.tail)];
        if ((q.reversed != 0) != (ch.flipped != 0))
            ++q.lo;
        else
            --q.hi;
        if (q.lo == q.hi)
            ch.flipped ? removeHead(ch) : removeTail(ch);
    };
    // Turns the links around without changing what the chain reads.
    const auto relink = [&](Chain& ch) {
        for (std::int32_t p = ch.head; p >= 0;) {
            Piece& q = pieces[std::size_t(p)];
            const std::int32_t next = q.next;
            std::swap(q.next, q.prev);
            q.reversed ^= 1;
            p = next;
        }
        std::swap(ch.head, ch.tail);
        ch.flipped ^= 1;
    };
    // a becomes a then b; b is left empty.
    const auto concat = [&](std::size_t a, std::size_t b) {
        Chain& ca = chains[a];
        Chain& cb = chains[b];
        if (cb.pieces == 0)
            return;
        if (ca.pieces == 0) {
            ca = cb;
            cb = Chain {};
            return;
        }
        if (ca.flipped != cb.flipped)
            relink(ca.pieces < cb.pieces ? ca : cb);
        if (!ca.flipped) {
            pieces[std::size_t(ca.tail)].next = cb.head;
            pieces[std::size_t(cb.head)].prev = ca.tail;
            ca.tail = cb.tail;
        } else {
            pieces[std::size_t(cb.tail)].next = ca.head;
            pieces[std::size_t(ca.head)].prev = cb.tail;
            ca.head = cb.head;
        }
        ca.pieces += cb.pieces;
        cb = Chain {};
    };

    // ---- ends in a grid (open addressing, linear probing; a row's entries are taken out
    // before it changes, so the grid holds the present ends only)
    const double size = 2.0 * tol;
    // Cells are clamped to a range an int64 holds (a NaN lands in cell 0): points that far out
    // share the outermost cells, which only costs search time.
    const auto cellOf = [size](double c) {
        const double cell = std::floor(c / size);
        constexpr double kFar = 4.0e18; // not a tolerance: below the int64 limit
        return cell == cell ? static_cast<std::int64_t>(std::clamp(cell, -kFar, kFar)) : std::int64_t(0);
    };
    const auto hashOf = [](std::int64_t x, std::int64_t y, std::int64_t z) { return CellHash(x, y, z); };
    // An axis along which all ends lie within one cell's width is left out of the key (one
    // slab of cells): a plane section then looks in 4 cells per end, not 8.
    bool use[3] = {false, false, false};
    {
        double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
        for (std::size_t r = 0; r < n; ++r)
            for (const CVertex* p : {&first(r), &last(r)})
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::min(lo[a], (*p)[a]);
                    hi[a] = std::max(hi[a], (*p)[a]);
                }
        for (int a = 0; a < 3; ++a)
            use[a] = !(hi[a] - lo[a] <= size); // NaN ends keep the axis
    }
    const auto cellX = [&](double c) { return use[0] ? cellOf(c) : std::int64_t(0); };
    const auto cellY = [&](double c) { return use[1] ? cellOf(c) : std::int64_t(0); };
    const auto cellZ = [&](double c) { return use[2] ? cellOf(c) : std::int64_t(0); };
    // At most 2 entries per row and 2 per join (fewer joins than rows): half full at most.
    std::size_t capacity = 16;
    while (capacity < 8 * n)
        capacity *= 2;
    const std::size_t mask = capacity - 1;
    // Emptied through the slots written last time unless it must grow (a plane section
    // loop calls this for every section).
    if (capacity > w.grid.size()) {
        w.grid.assign(capacity, Slot {0, 0, 0, -1, 0});
    } else {
        for (std::size_t h : w.used)
            w.grid[h].row = -1;
    }
    w.used.clear();
    const auto insertAt = [&](const CVertex& p, std::size_t r) {
        const std::int64_t x = cellX(p.x), y = cellY(p.y), z = cellZ(p.z);
        const std::size_t home = hashOf(x, y, z) & mask;
        std::size_t h = home;
        while (w.grid[h].row >= 0)
            h = (h + 1) & mask;
        w.grid[h] = Slot {x, y, z, std::int32_t(r), home};
        w.used.push_back(h); // entries only move back into slots written before
    };
    // Takes row r's entry for the cell of p out, moving later entries of its run back so that
    // every entry stays reachable from its home slot.
    const auto eraseAt = [&](const CVertex& p, std::size_t r) {
        const std::int64_t x = cellX(p.x), y = cellY(p.y), z = cellZ(p.z);
        std::size_t i = hashOf(x, y, z) & mask;
        for (;; i = (i + 1) & mask) {
            const Slot& s = w.grid[i];
            if (s.row < 0)
                return;
            if (std::size_t(s.row) == r && s.x == x && s.y == y && s.z == z)
                break;
        }
        for (std::size_t j = (i + 1) & mask; w.grid[j].row >= 0; j = (j + 1) & mask) {
            const std::size_t home = w.grid[j].home;
            // The entry at j may move to i unless its home lies cyclically in (i, j].
            const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (!stays) {
                w.grid[i] = w.grid[j];
                i = j;
            }
        }
        w.grid[i].row = -1;
    };
    const auto sameCell = [&](const CVertex& a, const CVertex& b) {
        return cellX(a.x) == cellX(b.x) && cellY(a.y) == cellY(b.y) && cellZ(a.z) == cellZ(b.z);
    };
    const auto insertEnds = [&](std::size_t r) {
        const CVertex& a = first(r);
        const CVertex& b = last(r);
        insertAt(a, r);
        if (!sameCell(a, b))
            insertAt(b, r);
    };
    const auto removeEnds = [&](std::size_t r) {
        const CVertex& a = first(r);
        const CVertex& b = last(r);
        eraseAt(a, r);
        if (!sameCell(a, b))
            eraseAt(b, r);
    };
    const auto pairDistance = [&](std::size_t j, std::size_t k) {
        return std::min({last(j).SquaredDistanceTo(first(k)), last(j).SquaredDistanceTo(last(k)),
                         first(j).SquaredDistanceTo(last(k)), first(j).SquaredDistanceTo(first(k))});
    };
    const auto later = [](const Pair& a, const Pair& b) {
        return a.d != b.d ? a.d > b.d : (a.j != b.j ? a.j > b.j : a.k > b.k);
    };
    std::vector<std::int32_t>& seen = w.seen;
    // The pairs of row r within the tolerance go on the heap; with laterOnly those with the
    // rows after r only (the first sweep meets every pair from both of its rows).
    const auto candidates = [&](std::size_t r, bool laterOnly) {
        seen.clear();
        for (const CVertex* end : {&first(r), &last(r)}) {
            const std::int64_t x0 = cellX(end->x - tol), x1 = cellX(end->x + tol);
            const std::int64_t y0 = cellY(end->y - tol), y1 = cellY(end->y + tol);
            const std::int64_t z0 = cellZ(end->z - tol), z1 = cellZ(end->z + tol);
            for (std::int64_t x = x0; x <= x1; ++x)
                for (std::int64_t y = y0; y <= y1; ++y)
                    for (std::int64_t z = z0; z <= z1; ++z)
                        for (std::size_t h = hashOf(x, y, z) & mask; w.grid[h].row >= 0; h = (h + 1) & mask) {
                            const Slot& s = w.grid[h];
                            const std::size_t q = std::size_t(s.row);
                            if (s.x == x && s.y == y && s.z == z && (laterOnly ? q > r : q != r))
                                seen.push_back(s.row);
                        }
        }
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        for (std::int32_t q : seen) {
            const std::size_t j = std::min(r, std::size_t(q)), k = std::max(r, std::size_t(q));
            const double d = pairDistance(j, k);
            if (d <= limit) {
                w.heap.push_back(Pair {d, static_cast<std::int32_t>(j), static_cast<std::int32_t>(k), w.version[j],
                                       w.version[k]});
                std::push_heap(w.heap.begin(), w.heap.end(), later);
            }
        }
    };
    for (std::size_t r = 0; r < n; ++r)
        insertEnds(r);
    for (std::size_t r = 0; r < n; ++r)
        candidates(r, true);
    while (!w.heap.empty()) {
        std::pop_heap(w.heap.begin(), w.heap.end(), later);
        const Pair p = w.heap.back();
        w.heap.pop_back();
        const std::size_t j = std::size_t(p.j), k = std::size_t(p.k);
        if (!w.alive[j] || !w.alive[k] || w.version[j] != p.vj || w.version[k] != p.vk)
            continue; // a row of this pair has changed since
        // As CVertexArray::JoinAtNearestEnds decides, in its order; the first of equal
        // distances wins, and the shared point is always k's end point.
        const double d[4] = {last(j).DistanceTo(first(k)), last(j).DistanceTo(last(k)), first(j).DistanceTo(last(k)),
                             first(j).DistanceTo(first(k))};
        int best = 0;
        for (int c = 1; c < 4; ++c)
            if (d[c] < d[best])
                best = c;
        if (!(d[best] <= tol))
            break; // the distance rounds to just beyond tol: the plain search stops here too
        removeEnds(j);
        removeEnds(k);
        switch (best) {
        case 0: // j, then k
            dropLast(j);
            concat(j, k);
            break;
        case 1: // j, then k reversed
            dropLast(j);
            chains[k].flipped ^= 1;
            concat(j, k);
            break;
        case 2: // k, then j
            dropFirst(j);
            concat(k, j);
            chains[j] = chains[k];
            chains[k] = Chain {};
            break;
        default: // j reversed, then k
            dropFirst(j);
            chains[j].flipped ^= 1;
            concat(j, k);
            break;
        }
        w.alive[k] = 0;
        ++w.version[j];
        readEnds(j);
        insertEnds(j);
        candidates(j, false);
    }
}

// The points of chain c in order, through emit(point).
template <class Rows, class Emit>
void WriteChain(const Rows& rows, const SRowJoinWork& w, std::size_t c, Emit emit)
{
    const SRowJoinWork::Chain& ch = w.chains[c];
    const bool flipped = ch.flipped != 0;
    for (std::int32_t p = flipped ? ch.tail : ch.head; p >= 0;) {
        const SRowJoinWork::Piece& q = w.pieces[std::size_t(p)];
        if ((q.reversed != 0) != flipped)
            for (std::size_t i = q.hi; i-- > q.lo;)
                emit(rows.At(std::size_t(p), i));
        else
            for (std::size_t i = q.lo; i < q.hi; ++i)
                emit(rows.At(std::size_t(p), i));
        p = flipped ? q.prev : q.next;
    }
}

struct SArrayRows {
    const std::vector<CVertexArray>& rows;
    std::size_t Count() const { return rows.size(); }
    std::size_t Size(std::size_t r) const { return rows[r].Points().size(); }
    const CVertex& At(std::size_t r, std::size_t i) const { return rows[r].Points()[i]; }
};

struct SFlatRowsView {
    const SFlatRows& rows;
    std::size_t Count() const { return rows.RowCount(); }
    std::size_t Size(std::size_t r) const { return rows.RowSize(r); }
    const CVertex& At(std::size_t r, std::size_t i) const { return rows.points[rows.Begin(r) + i]; }
};

void JoinNearestRowsGrid(std::vector<CVertexArray>& rows, double tol)
{
    SRowJoinWork w;
    const SArrayRows view {rows};
    JoinChains(view, tol, w);
    const std::size_t n = rows.size();
    // Written out before any row changes: a chain may read pieces of every row.
    std::vector<std::vector<CVertex>> joined(n);
    for (std::size_t r = 0; r < n; ++r)
        if (w.alive[r] && w.version[r] != 0)
            WriteChain(view, w, r, [&](const CVertex& p) { joined[r].push_back(p); });
    for (std::size_t r = 0; r < n; ++r)
        if (w.version[r] != 0) {
            rows[r].SetSize(0, 0); // a new row: the old grow-by step goes too
            rows[r].Points() = std::move(joined[r]);
        }
    std::size_t kept = 0;
    for (std::size_t r = 0; r < n; ++r)
        if (w.alive[r]) {
            if (kept != r)
                rows[kept] = std::move(rows[r]);
            ++kept;
        }
    rows.resize(kept);
}

// Ends whose cells the grid cannot number (or a tolerance it cannot use) go to the plain search.
bool Gridable(double tol, const CVertex& a, const CVertex& b)
{
    // Cells of the grid are 2 tol wide; their numbers must fit the key.
    constexpr double kMaxCell = 1e15;
    if (!(tol > 0.0 && std::isfinite(tol)))
        return false;
    for (const CVertex& p : {a, b})
        if (!(std::fabs(p.x / tol) < kMaxCell && std::fabs(p.y / tol) < kMaxCell && std::fabs(p.z / tol) < kMaxCell))
            return false;
    return true;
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
    bool gridable = true;
    for (std::size_t r = 0; r < m_rows.size() && gridable; ++r)
        gridable = Gridable(tol, m_rows[r].GetAt(0), m_rows[r].GetAt(m_rows[r].GetSize() - 1));
    if (!gridable) {
        JoinNearestRowsPlain(m_rows, tol);
        return;
    }
    JoinNearestRowsGrid(m_rows, tol);
}

void JoinNearestRows(SFlatRows& rows, double tol, SRowJoinWork& work)
{
    const std::size_t n = rows.RowCount();
    if (n < 2)
        return;
    bool gridable = true;
    for (std::size_t r = 0; r < n; ++r) {
        if (rows.RowSize(r) == 0)
            AfxThrowInvalidArgException(); // every row needs a point; refused before anything changes
        gridable = gridable && Gridable(tol, rows.points[rows.Begin(r)], rows.points[rows.ends[r] - 1]);
    }
    SFlatRows& out = work.out;
    out.Clear();
    if (!gridable) {
        // Rare (far points, odd tolerances): through the arrays and the plain search.
        std::vector<CVertexArray> arrays(n);
        for (std::size_t r = 0; r < n; ++r)
            arrays[r].Points().assign(rows.Row(r).begin(), rows.Row(r).end());
        JoinNearestRowsPlain(arrays, tol);
        for (const CVertexArray& row : arrays) {
            out.points.insert(out.points.end(), row.Points().begin(), row.Points().end());
            out.EndRow();
        }
        std::swap(rows, out);
        return;
    }
    const SFlatRowsView view {rows};
    JoinChains(view, tol, work);
    for (std::size_t r = 0; r < n; ++r) {
        if (!work.alive[r])
            continue;
        if (work.version[r] == 0)
            out.points.insert(out.points.end(), rows.Row(r).begin(), rows.Row(r).end());
        else
            WriteChain(view, work, r, [&](const CVertex& p) { out.points.push_back(p); });
        out.EndRow();
    }
    std::swap(rows, out);
}

namespace {

// JoinNearestRows on the joined rows, then whether one of them is open.
bool JoinAndTellOpen(SFlatRows& rows, double tol, double openGap, SRowJoinWork& work)
{
    JoinNearestRows(rows, tol, work);
    for (std::size_t r = 0; r < rows.RowCount(); ++r) {
        const std::span<const CVertex> row = rows.Row(r);
        if (row.front().DistanceTo(row.back()) > openGap)
            return true;
    }
    return false;
}

} // namespace

bool JoinRowEnds(SFlatRows& rows, double tol, double openGap, SRowJoinWork& w)
{
    const std::size_t n = rows.RowCount();
    if (n < 2)
        return JoinAndTellOpen(rows, tol, openGap, w);
    const auto endPoint = [&](std::uint32_t e) -> const CVertex& {
        const std::size_t r = e / 2;
        return rows.points[(e & 1) ? rows.ends[r] - 1 : rows.Begin(r)];
    };
    // Ends sorted along the axis where they spread most; pairs within tol found in a window.
    double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (std::size_t r = 0; r < n; ++r) {
        if (rows.RowSize(r) < 2 || !Gridable(tol, rows.points[rows.Begin(r)], rows.points[rows.ends[r] - 1]))
            return JoinAndTellOpen(rows, tol, openGap, w);
        for (const std::uint32_t e : {std::uint32_t(2 * r), std::uint32_t(2 * r + 1)})
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], endPoint(e)[a]);
                hi[a] = std::max(hi[a], endPoint(e)[a]);
            }
    }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (hi[a] - lo[a] > hi[axis] - lo[axis])
            axis = a;
    const std::size_t ends = 2 * n;
    // Sorted with their coordinates beside them (no look-up through the rows per comparison);
    // ties by end number, so the order is one and the same whatever the sort does.
    w.keyed.resize(ends);
    for (std::size_t e = 0; e < ends; ++e)
        w.keyed[e] = {endPoint(std::uint32_t(e))[axis], std::uint32_t(e)};
    std::sort(w.keyed.begin(), w.keyed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    const double limit = tol * tol;
    // Crowded ends (a degenerate spread) go to the grid of JoinNearestRows: more than 32 per end
    // of the ends that follow an end within twice tol along the axis (counted with two
    // pointers: the differences of sorted coordinates grow with the later end and shrink with
    // the earlier one).
    {
        const double window = 2.0 * tol;
        const std::size_t budget = 32 * ends;
        std::size_t compared = 0;
        std::size_t j = 0;
        for (std::size_t i = 0; i < ends; ++i) {
            j = std::max(j, i + 1);
            while (j < ends && w.keyed[j].first - w.keyed[i].first <= window)
                ++j;
            compared += j - i - 1;
            if (compared > budget)
                return JoinAndTellOpen(rows, tol, openGap, w);
        }
    }
    // A squared distance within tol² needs its axis difference within tol (1 + 4 units in the
    // last place): the search window, with room to spare.
    const double reach = tol * (1.0 + tol::kRoundOff);
    w.pairs.clear();
    for (std::size_t i = 0; i < ends; ++i) {
        const std::uint32_t e = w.keyed[i].second;
        const CVertex& p = endPoint(e);
        const double at = w.keyed[i].first;
        for (std::size_t j = i + 1; j < ends && w.keyed[j].first - at <= reach; ++j) {
            const std::uint32_t f = w.keyed[j].second;
            if (e / 2 == f / 2)
                continue;
            const CVertex& q = endPoint(f);
            // As CVertex::SquaredDistanceTo computes it.
            const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
            const double d = dx * dx + dy * dy + dz * dz;
            if (!(d <= limit))
                continue;
            w.pairs.push_back({d, std::min(e, f), std::max(e, f)});
        }
    }
    // By distance. The order within equal distances is free: the joins below take a group of
    // equal distances by the rows' places, whatever order it comes in. Touching ends, the bulk
    // of a plane section's pairs, are put first without a sort.
    const auto touching = std::partition(w.pairs.begin(), w.pairs.end(), [](const SRowJoinWork::EndPair& x) {
        return x.d == 0.0;
    });
    std::sort(touching, w.pairs.end(), [](const SRowJoinWork::EndPair& a, const SRowJoinWork::EndPair& b) {
        return a.d < b.d;
    });
    // The pairs of every end (an end may be near two others): pairsOf[pairsAt[e] .. pairsAt[e + 1]).
    w.pairsAt.assign(ends + 1, 0);
    for (const SRowJoinWork::EndPair& pair : w.pairs) {
        ++w.pairsAt[pair.e + 1];
        ++w.pairsAt[pair.f + 1];
    }
    for (std::size_t e = 0; e < ends; ++e)
        w.pairsAt[e + 1] += w.pairsAt[e];
    w.cursor.assign(w.pairsAt.begin(), w.pairsAt.end() - 1);
    w.pairsOf.resize(2 * w.pairs.size());
    for (std::size_t k = 0; k < w.pairs.size(); ++k) {
        w.pairsOf[w.cursor[w.pairs[k].e]++] = std::uint32_t(k);
        w.pairsOf[w.cursor[w.pairs[k].f]++] = std::uint32_t(k);
    }
    w.joined.assign(ends, 0);
    // As the heap of JoinNearestRows takes them: by distance, equal distances by the places of
    // the two joined rows at the time (the lower, then the higher). A pair joins unless its rows
    // are one already or one of its ends is joined already (an end near two others joins one
    // of them); the joined row takes the lower place, and the end dropped is the one of the row
    // in the lower place (the other row's point is kept).
    w.parent.resize(n);
    w.lowest.resize(n);
    w.freeA.resize(n);
    w.freeB.resize(n);
    for (std::size_t r = 0; r < n; ++r) {
        w.parent[r] = w.lowest[r] = std::int32_t(r);
        w.freeA[r] = std::uint32_t(2 * r);
        w.freeB[r] = std::uint32_t(2 * r + 1);
    }
    w.done.assign(w.pairs.size(), 0);
    std::vector<std::int32_t>& replaced = w.seen; // per end: the end whose point replaces it, -1 none
    replaced.assign(ends, -1);
    const auto find = [&](std::int32_t r) {
        while (w.parent[std::size_t(r)] != r) {
            w.parent[std::size_t(r)] = w.parent[std::size_t(w.parent[std::size_t(r)])];
            r = w.parent[std::size_t(r)];
        }
        return r;
    };
    // The joined row read as JoinNearestRows reads it: first and last end (freeA, freeB).
    // Joins pair k; false when it joins nothing (its rows are one already, or an end is used).
    const auto join = [&](std::size_t k) {
        w.done[k] = 1;
        const SRowJoinWork::EndPair& pair = w.pairs[k];
        if (w.joined[pair.e] || w.joined[pair.f])
            return false;
        const std::int32_t a = find(std::int32_t(pair.e / 2)), b = find(std::int32_t(pair.f / 2));
        if (a == b)
            return false;
        w.joined[pair.e] = w.joined[pair.f] = 1;
        const bool aLower = w.lowest[std::size_t(a)] < w.lowest[std::size_t(b)];
        const std::int32_t j = aLower ? a : b, kk = aLower ? b : a;
        const std::uint32_t ej = aLower ? pair.e : pair.f, ek = aLower ? pair.f : pair.e;
        replaced[ej] = std::int32_t(ek);
        const std::uint32_t firstJ = w.freeA[std::size_t(j)], lastJ = w.freeB[std::size_t(j)];
        const std::uint32_t firstK = w.freeA[std::size_t(kk)], lastK = w.freeB[std::size_t(kk)];
        std::uint32_t first, last;
        if (ej == lastJ) {
            first = firstJ; // j, then k forwards or backwards
            last = ek == firstK ? lastK : firstK;
        } else if (ek == lastK) {
            first = firstK; // k, then j
            last = lastJ;
        } else {
            first = lastJ; // j backwards, then k
            last = lastK;
        }
        w.parent[std::size_t(b)] = a;
        w.lowest[std::size_t(a)] = std::min(w.lowest[std::size_t(a)], w.lowest[std::size_t(b)]);
        w.freeA[std::size_t(a)] = first;
        w.freeB[std::size_t(a)] = last;
        return true;
    };
    // Equal distances go as the heap of JoinNearestRows takes them: the pair of the two sets
    // with the lowest places (the lower, then the higher) first. The set with the lowest place
    // that still has a pair of the group therefore grows until none is left at its two free
    // ends, taking the neighbour in the lower place first; only then does the next such set
    // start. A set joins through its free ends only, and a pair once unusable (an end joined)
    // stays so: a set that still has a usable pair when its turn comes either is the lower
    // place of that pair as the group began, or was taken in by the set that was. So the sets
    // to start from are the lower places of the group's pairs as it begins, in order.
    const auto lowestOf = [&](std::uint32_t end) { return w.lowest[std::size_t(find(std::int32_t(end / 2)))]; };
    // Pairs [g0, g1) are the group; [r0, r1) the pairs of its root. The joined ends of two sets
    // are the first of the four in the order JoinNearestRows compares them (last-first,
    // last-last, first-last, first-first, the set in the lower place first) with the least
    // root, as it compares roots: the group's pair unless another pair between the two sets
    // has the same root.
    const auto grow = [&](std::int32_t start, std::size_t g0, std::size_t g1, std::size_t r0, std::size_t r1) {
        const auto usable = [&](std::uint32_t k, std::size_t from, std::size_t to) {
            return k >= from && k < to && !w.done[k] && !w.joined[w.pairs[k].e] && !w.joined[w.pairs[k].f];
        };
        const auto pending = [&](std::uint32_t k) { return usable(k, g0, g1); };
        const auto otherEnd = [&](std::uint32_t k, std::uint32_t end) {
            return w.pairs[k].e == end ? w.pairs[k].f : w.pairs[k].e;
        };
        // The usable pair of the root between two ends, -1 none.
        const auto between = [&](std::uint32_t x, std::uint32_t y) {
            for (std::uint32_t i = w.pairsAt[x]; i < w.pairsAt[x + 1]; ++i)
                if (const std::uint32_t k = w.pairsOf[i]; usable(k, r0, r1) && otherEnd(k, x) == y)
                    return std::int32_t(k);
            return std::int32_t(-1);
        };
        const bool sharedRoot = r0 != g0 || r1 != g1;
        std::int32_t set = find(start);
        if (w.lowest[std::size_t(set)] != start)
            return; // taken into a set with a lower place already
        for (;;) {
            // The pending pairs at the set's free ends: the one to the set in the lowest place
            // (a pair back to the set itself joins nothing).
            std::int32_t chosen = -1, to = -1;
            bool twice = false; // a second pair to that set
            for (const std::uint32_t end : {w.freeA[std::size_t(set)], w.freeB[std::size_t(set)]})
                for (std::uint32_t i = w.pairsAt[end]; i < w.pairsAt[end + 1]; ++i) {
                    const std::uint32_t k = w.pairsOf[i];
                    if (!pending(k))
                        continue;
                    const std::int32_t other = find(std::int32_t(otherEnd(k, end) / 2));
                    if (other == set) {
                        w.done[k] = 1;
                        continue;
                    }
                    if (chosen < 0 || w.lowest[std::size_t(other)] < w.lowest[std::size_t(to)]) {
                        chosen = std::int32_t(k);
                        to = other;
                        twice = false;
                    } else if (other == to) {
                        twice = true;
                    }
                }
            if (chosen < 0)
                return;
            if (twice || sharedRoot) {
                const std::size_t j = std::size_t(set), k = std::size_t(to);
                const std::uint32_t combos[4][2] = {{w.freeB[j], w.freeA[k]},
                                                    {w.freeB[j], w.freeB[k]},
                                                    {w.freeA[j], w.freeB[k]},
                                                    {w.freeA[j], w.freeA[k]}};
                for (const auto& c : combos)
                    if (const std::int32_t p = between(c[0], c[1]); p >= 0) {
                        chosen = p;
                        break;
                    }
            }
            join(std::size_t(chosen));
            set = find(start);
        }
    };
    double lastRoot = -1.0;
    std::size_t r0 = 0, r1 = 0; // the pairs of the root lastRoot
    for (std::size_t g0 = 0; g0 < w.pairs.size();) {
        std::size_t g1 = g0 + 1;
        while (g1 < w.pairs.size() && w.pairs[g1].d == w.pairs[g0].d)
            ++g1;
        // A distance just over tol after the square root ends the joins there.
        const double root = std::sqrt(w.pairs[g0].d);
        if (!(root <= tol))
            return JoinAndTellOpen(rows, tol, openGap, w);
        if (root != lastRoot) {
            r0 = g0;
            r1 = g1;
            while (r1 < w.pairs.size() && std::sqrt(w.pairs[r1].d) == root)
                ++r1;
            lastRoot = root;
        }
        if (g1 == g0 + 1 && r0 == g0 && r1 == g1) {
            join(g0);
            g0 = g1;
            continue;
        }
        // The starts in order of place: through a mark per row for a large group, sorted for
        // a small one (a section may have many small groups).
        if (8 * (g1 - g0) >= n) {
            w.start.assign(n, 0);
            for (std::size_t k = g0; k < g1; ++k) {
                w.start[std::size_t(std::min(lowestOf(w.pairs[k].e), lowestOf(w.pairs[k].f)))] = 1;
            }
            for (std::size_t r = 0; r < n; ++r)
                if (w.start[r])
                    grow(std::int32_t(r), g0, g1, r0, r1);
        } else {
            w.starts.clear();
            for (std::size_t k = g0; k < g1; ++k) {
                w.starts.push_back(std::min(lowestOf(w.pairs[k].e), lowestOf(w.pairs[k].f)));
            }
            std::sort(w.starts.begin(), w.starts.end());
            for (const std::int32_t r : w.starts)
                grow(r, g0, g1, r0, r1);
        }
        g0 = g1;
    }
    // A joined row's ends are the two ends of its rows that no join used.
    bool open = false;
    for (std::size_t r = 0; r < n && !open; ++r)
        if (find(std::int32_t(r)) == std::int32_t(r))
            open = endPoint(w.freeA[r]).DistanceTo(endPoint(w.freeB[r])) > openGap;
    for (std::size_t r = 0; r < n; ++r) {
        if (replaced[2 * r] >= 0)
            rows.points[rows.Begin(r)] = endPoint(std::uint32_t(replaced[2 * r]));
        if (replaced[2 * r + 1] >= 0)
            rows.points[rows.ends[r] - 1] = endPoint(std::uint32_t(replaced[2 * r + 1]));
    }
    return open;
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
