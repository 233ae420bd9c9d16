/*
 * Edits rectangular tables of numbers, points and vectors, and splits Bezier control points held
 * in such tables. Cells lie row by row in one vector, cell (i, j) at i + j * m_columns, so
 * m_columns and the vector have to change together. Operations that alter the shape mostly fill a
 * new vector through Rebuild, swap it in and then set m_columns; those that keep the shape move
 * cells in place. Range checks come before the first write, so a rejected call leaves the grid as
 * it was.
 */
#include "geometry/core/Grid2D.h"

#include "geometry/core/Matrix.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

[[noreturn]] void ThrowRange(const char* what)
{
    throw std::out_of_range(what);
}

// Builds a grid of the new shape; cell (i, j) comes from the old grid through `source`,
// which returns a pointer to the old cell or null for a new one.
template <class T, class Source>
std::vector<T> Rebuild(std::uint32_t columns, std::uint32_t rows, const T& fill, Source source)
{
    std::vector<T> cells;
    // The product is formed in size_t, since two 32-bit counts can overflow 32 bits.
    cells.reserve(std::size_t(columns) * rows);
    // Rows outside, columns inside: the order of the push_back calls alone puts cell (i, j) at i +
    // j * columns.
    for (std::uint32_t j = 0; j < rows; ++j)
        for (std::uint32_t i = 0; i < columns; ++i) {
            // The pointer leads into the old vector, so callers must leave that vector untouched
            // until Rebuild has returned.
            const T* old = source(i, j);
            cells.push_back(old ? *old : fill);
        }
    return cells;
}

// Code below treats whatever is not Columns as Rows, so the public operations test the value here
// first and do nothing for any other one.
bool IsDirection(EGridDirection d)
{
    return d == EGridDirection::Columns || d == EGridDirection::Rows;
}

// Rebuilds with the columns or rows changed to newLines: new line k takes old line
// oldLine(k), or `fill` when that is negative.
template <class T, class Map>
void RebuildLines(std::uint32_t& columns, std::vector<T>& cells, EGridDirection direction, std::uint32_t newLines,
                  const T& fill, Map oldLine)
{
    const bool byColumns = direction == EGridDirection::Columns;
    // `columns` and `cells` are the grid's own members by reference; the old count is kept because
    // the lambda below indexes the old cells with it.
    const std::uint32_t oldColumns = columns;
    // A grid without columns has no cells; dividing by 1 then gives 0 rows instead of a division
    // by zero.
    const auto rows = static_cast<std::uint32_t>(cells.size() / (oldColumns ? oldColumns : 1u));
    const std::uint32_t newColumns = byColumns ? newLines : oldColumns;
    std::vector<T> out = Rebuild<T>(newColumns, byColumns ? rows : newLines, fill,
                                    [&](std::uint32_t i, std::uint32_t j) -> const T* {
                                        const std::int64_t k = oldLine(byColumns ? i : j);
                                        if (k < 0)
                                            return nullptr;
                                        const auto line = static_cast<std::uint32_t>(k);
                                        // The changed direction takes its index from the map, the
                                        // other index passes through unchanged.
                                        return byColumns ? &cells[line + std::size_t(j) * oldColumns]
                                                         : &cells[i + std::size_t(line) * oldColumns];
                                    });
    // The old cells live until here, so `fill` may refer to one of them, and a failed allocation
    // leaves the grid unchanged.
    cells.swap(out);
    columns = newColumns;
}

} // namespace

// Cells inside both the old and the new shape keep their column and row, the rest get `fill`.
// Example: columns 2, rows 2 with cells 1 2 3 4 resized to 3 columns and 1 row with fill 0 gives 1
// 2 0. With an unchanged shape `fill` has no effect.
template <class T>
void TGrid2D<T>::Resize(std::uint32_t columns, std::uint32_t rows, const T& fill)
{
    const std::uint32_t oldColumns = m_columns;
    const std::uint32_t oldRows = GetRows();
    if (columns == oldColumns && rows == oldRows)
        return;
    std::vector<T> cells = Rebuild<T>(columns, rows, fill, [&](std::uint32_t i, std::uint32_t j) -> const T* {
        return i < oldColumns && j < oldRows ? &m_cells[i + std::size_t(j) * oldColumns] : nullptr;
    });
    m_cells.swap(cells);
    m_columns = columns;
}

template <class T>
void TGrid2D<T>::Insert(std::uint32_t pos, EGridDirection direction, std::uint32_t n)
{
    if (!IsDirection(direction) || n == 0)
        return;
    const std::uint32_t lines = direction == EGridDirection::Columns ? m_columns : GetRows();
    if (pos >= lines)
        ThrowRange("grid insert position outside the grid");
    // The new lines are copies of the old line at pos.
    RebuildLines(m_columns, m_cells, direction, lines + n, T{}, [&](std::uint32_t k) -> std::int64_t {
        return k < pos ? k : (k < pos + n ? pos : k - n);
    });
}

template <class T>
void TGrid2D<T>::Remove(std::uint32_t pos, EGridDirection direction, std::uint32_t n)
{
    if (!IsDirection(direction) || n == 0)
        return;
    const std::uint32_t lines = direction == EGridDirection::Columns ? m_columns : GetRows();
    // Comparing n with lines - pos, after pos is known to be no larger than lines, avoids the
    // unsigned wrap that pos + n could have.
    if (pos > lines || n > lines - pos)
        ThrowRange("grid removal range outside the grid");
    RebuildLines(m_columns, m_cells, direction, lines - n, T{},
                 [&](std::uint32_t k) -> std::int64_t { return k < pos ? k : k + n; });
}

// Overwrites the n lines from dst with those from src; the shape stays, and source lines outside
// the target range keep their values. The two ranges may overlap. With lines A B C D, dst 1, src 0
// and n 2 the result is A A B D.
template <class T>
void TGrid2D<T>::MoveLines(std::uint32_t dst, std::uint32_t src, EGridDirection direction, std::uint32_t n)
{
    if (dst == src || n == 0 || !IsDirection(direction))
        return;
    const bool byColumns = direction == EGridDirection::Columns;
    const std::uint32_t rows = GetRows();
    const std::uint32_t lines = byColumns ? m_columns : rows;
    if (byColumns && rows == 0)
        return;
    if (src > lines || n > lines - src || dst > lines || n > lines - dst)
        ThrowRange("grid move range outside the grid");
    // std::copy forwards for a lower target, copy_backward for a higher one: a memmove.
    const auto move = [&](std::size_t from, std::size_t to, std::size_t count) {
        const auto first = m_cells.begin() + static_cast<std::ptrdiff_t>(from);
        const auto last = first + static_cast<std::ptrdiff_t>(count);
        // Overlapping ranges need the direction that reads each cell before it is overwritten.
        if (from > to)
            std::copy(first, last, m_cells.begin() + static_cast<std::ptrdiff_t>(to));
        else
            std::copy_backward(first, last, m_cells.begin() + static_cast<std::ptrdiff_t>(to + count));
    };
    // Rows are contiguous, so n of them move as one block; columns are spread over the rows and
    // need one move per row.
    if (!byColumns) {
        move(std::size_t(src) * m_columns, std::size_t(dst) * m_columns, std::size_t(n) * m_columns);
        return;
    }
    for (std::uint32_t j = 0; j < rows; ++j) {
        const std::size_t row = std::size_t(j) * m_columns;
        move(row + src, row + dst, n);
    }
}

// Keeps only the block of w columns and h rows whose first cell is column a, row b. The block is
// first shifted to the top left corner in place, then the grid is cut down to it.
template <class T>
void TGrid2D<T>::Crop(std::uint32_t a, std::uint32_t b, std::uint32_t w, std::uint32_t h)
{
    const std::uint32_t rows = GetRows();
    if (a > m_columns || w > m_columns - a || b > rows || h > rows - b)
        ThrowRange("grid crop block outside the grid");
    // Every target lies at or before its source, so a forward copy moves like memmove.
    for (std::uint32_t i = 0; i < h; ++i) {
        const auto from = m_cells.begin() + static_cast<std::ptrdiff_t>(a + std::size_t(b + i) * m_columns);
        // The target still uses the old row length. With 4 columns, a = b = 1 and w = h = 2, cells
        // 5 6 go to 0 1 and cells 9 10 to 4 5.
        std::copy(from, from + w, m_cells.begin() + static_cast<std::ptrdiff_t>(std::size_t(i) * m_columns));
    }
    // Resize keeps the top left w x h cells, which is where the block now lies.
    Resize(w, h);
}

// Columns reverses the cells within each row, Rows reverses the order of the rows.
template <class T>
void TGrid2D<T>::Reverse(EGridDirection direction)
{
    const std::uint32_t rows = GetRows();
    if (direction == EGridDirection::Columns) {
        for (std::uint32_t j = 0; j < rows; ++j) {
            const auto row = m_cells.begin() + static_cast<std::ptrdiff_t>(std::size_t(j) * m_columns);
            std::reverse(row, row + m_columns);
        }
    } else if (direction == EGridDirection::Rows) {
        // Swapping up to rows / 2 pairs each row with its mirror once; going on to the end would
        // undo the swaps. With an odd count the middle row stays.
        for (std::uint32_t k = 0; k < rows / 2; ++k) {
            const auto top = m_cells.begin() + static_cast<std::ptrdiff_t>(std::size_t(k) * m_columns);
            const auto bottom = m_cells.begin() + static_cast<std::ptrdiff_t>(std::size_t(rows - 1 - k) * m_columns);
            std::swap_ranges(top, top + m_columns, bottom);
        }
    }
}

// Overwrites the cells from (column, row) on with the other grid, which must fit completely: the
// target does not grow. Returns the number of rows written. A grid without rows writes nothing and
// is accepted at any position.
template <class T>
std::uint32_t TGrid2D<T>::PasteGrid(std::uint32_t column, std::uint32_t row, const TGrid2D& other)
{
    const std::uint32_t otherRows = other.GetRows();
    if (otherRows == 0)
        return 0;
    const std::uint32_t w = other.m_columns;
    if (column > m_columns || w > m_columns - column || row > GetRows() || otherRows > GetRows() - row)
        ThrowRange("pasted grid does not fit");
    for (std::uint32_t i = 0; i < otherRows; ++i) {
        const auto from = other.m_cells.begin() + static_cast<std::ptrdiff_t>(std::size_t(i) * w);
        std::copy(from, from + w, m_cells.begin() + static_cast<std::ptrdiff_t>(column + std::size_t(row + i) * m_columns));
    }
    return otherRows;
}

// The member templates are defined in this .cpp, so other sources can link them only for the
// element types instantiated here; a further type needs its own line.
template class TGrid2D<double>;
template class TGrid2D<std::int32_t>;
template class TGrid2D<CVertex>;
template class TGrid2D<CVektor>;

// ---------------------------------------------------------------- CGrid2D

void CGrid2D::SetSize(std::uint32_t columns, std::uint32_t rows, const double* fill)
{
    // Only cells that the new size adds get the fill value, or 0.0 for a null pointer; existing
    // cells keep theirs.
    Resize(columns, rows, fill ? *fill : 0.0);
}

// The largest absolute difference of a cell from x; 0 for an empty grid. A NaN cell does not
// count, since std::max keeps `worst` when the comparison with NaN is false.
double CGrid2D::MaxDeviationFrom(double x) const
{
    double worst = 0.0;
    for (double v : m_cells)
        worst = std::max(worst, std::fabs(v - x));
    return worst;
}

// Drops each column that differs by at most tol, in every row, from the last column kept. The
// first column always stays. Comparing with the kept column rather than the direct neighbour stops
// a slow drift from merging everything: one row 0, 0.6, 1.2 with tol 1 becomes 0, 1.2.
void CGrid2D::MergeCloseColumns(double tol)
{
    const std::uint32_t rows = GetRows();
    if (rows == 0 || m_columns < 2)
        return;
    std::vector<std::uint32_t> kept{0};
    for (std::uint32_t c = 1; c < m_columns; ++c) {
        const std::uint32_t last = kept.back();
        bool close = true;
        for (std::uint32_t j = 0; close && j < rows; ++j)
            close = std::fabs((*this)(c, j) - (*this)(last, j)) <= tol;
        if (!close)
            kept.push_back(c);
    }
    const auto newColumns = static_cast<std::uint32_t>(kept.size());
    if (newColumns == m_columns)
        return;
    std::vector<double> cells = Rebuild<double>(newColumns, rows, 0.0, [&](std::uint32_t i, std::uint32_t j) -> const double* {
        return &(*this)(kept[i], j);
    });
    m_cells.swap(cells);
    m_columns = newColumns;
}

// Sorts each row ascending on its own, so values that shared a column may be separated. Returns
// the row count.
std::uint32_t CGrid2D::SortRows()
{
    const std::uint32_t rows = GetRows();
    for (std::uint32_t j = 0; j < rows; ++j) {
        const auto row = m_cells.begin() + static_cast<std::ptrdiff_t>(std::size_t(j) * m_columns);
        std::sort(row, row + m_columns);
    }
    return rows;
}

// ---------------------------------------------------------------- CLineInsertion

CLineInsertion::CLineInsertion(std::uint32_t position, std::uint32_t count, std::uint32_t lines, int kind)
    : m_position(position), m_count(count)
{
    if (kind == 1 || kind == 2) {
        // Without such a line (kind 1 at the front, kind 2 at the end) the neighbour serves.
        const std::int64_t before = std::int64_t(position) - 1;
        const std::int64_t at = position < lines ? std::int64_t(position) : -1;
        m_copyLine = kind == 1 ? (before >= 0 ? before : at) : (at >= 0 ? at : before);
    } else if (kind == 3) {
        if (count > position)
            ThrowRange("copied lines before the insert position outside the grid");
        m_runStart = std::int64_t(position) - count;
    } else if (kind == 4) {
        // Kind 4 starts its run at the position itself, so count old lines must exist from there
        // on: position 1 and count 2 need at least 3 lines.
        if (position > lines || count > lines - position)
            ThrowRange("copied lines behind the insert position outside the grid");
        m_runStart = position;
    }
}

// ---------------------------------------------------------------- CPointGrid

void CPointGrid::InsertPoints(std::uint32_t position, EGridDirection direction, std::uint32_t count, int kind,
                              const CVertex& point)
{
    if (!IsDirection(direction) || count == 0)
        return;
    const std::uint32_t lines = direction == EGridDirection::Columns ? m_columns : GetRows();
    // A position equal to the line count is valid and appends.
    if (position > lines)
        ThrowRange("point insert position outside the grid");
    if (m_cells.empty()) {
        // A curve starts from an empty grid: inserted columns make one row.
        if (direction == EGridDirection::Columns) {
            m_cells.assign(count, point);
            m_columns = count;
        }
        // Inserted rows have no width to take from an empty grid, so nothing happens.
        return;
    }
    // The constructor may throw for kinds 3 and 4, which is why it runs before the grid is
    // touched.
    const CLineInsertion insertion(position, count, lines, kind);
    // New lines for which OldLine gives a negative number are filled with `point`.
    RebuildLines(m_columns, m_cells, direction, lines + count, point,
                 [&insertion](std::uint32_t k) { return insertion.OldLine(k); });
}

// Returns a copy of the block; the grid itself stays as it is.
CPointGrid CPointGrid::GetBlock(std::uint32_t column, std::uint32_t row, std::uint32_t columns,
                                std::uint32_t rows) const
{
    if (column > m_columns || columns > m_columns - column || row > GetRows() || rows > GetRows() - row)
        ThrowRange("grid block outside the grid");
    CPointGrid block;
    block.m_cells = Rebuild<CVertex>(columns, rows, CVertex(), [&](std::uint32_t i, std::uint32_t j) {
        return &(*this)(column + i, row + j);
    });
    block.m_columns = columns;
    return block;
}

// Swaps columns and rows: new cell (i, j) is old cell (j, i), so 3 columns and 2 rows become 2
// columns and 3 rows.
void CPointGrid::Transpose()
{
    const std::uint32_t rows = GetRows();
    std::vector<CVertex> cells = Rebuild<CVertex>(rows, m_columns, CVertex(), [&](std::uint32_t i, std::uint32_t j) {
        return &(*this)(j, i);
    });
    m_cells.swap(cells);
    m_columns = rows;
}

void CPointGrid::Transform(const CMatrix& m)
{
    for (CVertex& p : m_cells)
        p = m.ApplyToPoint(p);
}

// Splits, in every row, the Bezier segment of degree + 1 points starting at `column` into two that
// share the split point. Its d + 1 points become 2d + 1, so the grid gains d columns. Example:
// degree 2, u 0.5 and x values 0 4 4 give 0 2 3 4 4, the halves being 0 2 3 and 3 4 4.
void CPointGrid::SubdivideAt(double u, int degree, std::uint32_t column)
{
    // The limit follows from the buffer `tmp`, which has room for 16 points.
    if (degree < 0 || degree > 15)
        throw std::invalid_argument("Bezier degree outside 0 .. 15");
    const auto d = static_cast<std::uint32_t>(degree);
    if (column > m_columns || d + 1 > m_columns - column)
        ThrowRange("Bezier segment outside the grid");
    // A single point has nothing to split.
    if (d == 0)
        return;
    const std::uint32_t rows = GetRows();
    const std::uint32_t newColumns = m_columns + d;
    std::vector<CVertex> cells(std::size_t(newColumns) * rows);
    const double v = 1.0 - u;
    for (std::uint32_t j = 0; j < rows; ++j) {
        const CVertex* in = &m_cells[std::size_t(j) * m_columns];
        CVertex* out = &cells[std::size_t(j) * newColumns];
        std::copy(in, in + column, out);
        // de Casteljau: the first points of the levels are the left half, the last ones
        // (read backwards) the right half.
        CVertex tmp[16];
        std::copy(in + column, in + column + d + 1, tmp);
        CVertex* seg = out + column;
        // The end points of the segment stay the outer ends of the two halves.
        seg[0] = tmp[0];
        seg[2 * d] = tmp[d];
        for (std::uint32_t level = 1; level <= d; ++level) {
            // Ascending i lets the level be computed in place: tmp[i + 1] still holds the previous
            // level when tmp[i] is overwritten.
            for (std::uint32_t i = 0; i + level <= d; ++i)
                tmp[i] = CVertex(v * tmp[i].x + u * tmp[i + 1].x, v * tmp[i].y + u * tmp[i + 1].y,
                                 v * tmp[i].z + u * tmp[i + 1].z);
            // At the last level both lines write the same value to seg[d], the shared split point.
            seg[level] = tmp[0];
            seg[2 * d - level] = tmp[d - level];
        }
        // Points behind the segment move d columns to the right.
        std::copy(in + column + d + 1, in + m_columns, seg + 2 * d + 1);
    }
    m_cells.swap(cells);
    m_columns = newColumns;
}

// The same split along the columns, always for the segment in rows 0 to degree. The grid gains
// `degree` rows: 4 rows of degree 3 become 7.
void CPointGrid::SubdivideColumnsAt(double v, int degree)
{
    if (degree < 0 || degree > 15)
        throw std::invalid_argument("Bezier degree outside 0 .. 15");
    const auto d = static_cast<std::uint32_t>(degree);
    const std::uint32_t rows = GetRows();
    if (d + 1 > rows)
        ThrowRange("Bezier segment outside the grid");
    if (d == 0)
        return;
    std::vector<CVertex> cells(std::size_t(m_columns) * (rows + d));
    const auto at = [&](std::uint32_t c, std::uint32_t r) -> CVertex& { return cells[c + std::size_t(r) * m_columns]; };
    const double w = 1.0 - v;
    for (std::uint32_t c = 0; c < m_columns; ++c) {
        CVertex tmp[16];
        // The points of a column are not contiguous, so they are gathered one by one.
        for (std::uint32_t r = 0; r <= d; ++r)
            tmp[r] = (*this)(c, r);
        at(c, 0) = tmp[0];
        at(c, 2 * d) = tmp[d];
        for (std::uint32_t level = 1; level <= d; ++level) {
            for (std::uint32_t i = 0; i + level <= d; ++i)
                tmp[i] = CVertex(w * tmp[i].x + v * tmp[i + 1].x, w * tmp[i].y + v * tmp[i + 1].y,
                                 w * tmp[i].z + v * tmp[i + 1].z);
            at(c, level) = tmp[0];
            at(c, 2 * d - level) = tmp[d - level];
        }
        for (std::uint32_t r = d + 1; r < rows; ++r)
            at(c, r + d) = (*this)(c, r);
    }
    // m_columns is unchanged; the added rows show only in the larger cell count.
    m_cells.swap(cells);
}

std::vector<CVertex> CPointGrid::GetFirstRow() const
{
    // A grid may have a column count but no rows; the smaller of the two numbers then gives an
    // empty result instead of reading past the end.
    const std::size_t n = std::min<std::size_t>(m_columns, m_cells.size());
    return std::vector<CVertex>(m_cells.begin(), m_cells.begin() + static_cast<std::ptrdiff_t>(n));
}

// Compares the first and last point of row 0. Two points or fewer never count as closed, and as
// the test is strict, neither does any row with a tol of 0.
bool CPointGrid::IsFirstRowClosed(double tol) const
{
    if (m_columns <= 2 || m_cells.size() < m_columns)
        return false;
    return m_cells.front().DistanceTo(m_cells[m_columns - 1]) < tol;
}

