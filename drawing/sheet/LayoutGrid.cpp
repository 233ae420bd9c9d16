/*
 * Flows items into rows and columns and works out where each lands on the sheet. Layout drives it:
 * FitColumns turns the single row of items into as many columns as fit, then FindOverlap and
 * InsertClear push items past each obstacle. Positions are not stored but summed by GetCellOrigin
 * from the column and row ranges in the cells. Those ranges are derived data, so Equalize has to
 * run again after cells move and before anything is measured.
 */
#include "drawing/sheet/LayoutGrid.h"

#include <algorithm>

// The column and row ranges start as the item's own box; Equalize later widens them to those of
// its neighbours.
SLayoutCell SLayoutCell::OfItem(const SBox2D& box)
{
    SLayoutCell c;
    c.x0 = c.colMin = box.xmin;
    c.x1 = c.colMax = box.xmax;
    c.y0 = c.rowMin = box.ymin;
    c.y1 = c.rowMax = box.ymax;
    c.empty = 0;
    c.bounds = box;
    return c;
}

// ---------------------------------------------------------------- storage

void CLayoutGrid::ResizeStorage(std::uint32_t columns, std::uint32_t rows)
{
    m_cells.resize(std::size_t(columns) * rows);
    m_columns = columns;
}

// Builds the new arrangement in a second grid and swaps it in, because moving cells within the
// same storage could overwrite some not yet copied.
void CLayoutGrid::Resize(std::uint32_t columns, std::uint32_t rows, int flags)
{
    const std::uint32_t oldColumns = m_columns;
    const std::uint32_t oldRows = GetRows();
    if (columns == oldColumns && rows == oldRows)
        return;
    CLayoutGrid grid;
    grid.ResizeStorage(columns, rows);
    if (flags == kReflow) {
        // Cells keep their linear index, so their column and row change: index 5 is cell (1, 1)
        // with 4 columns and cell (2, 1) with 3. Cells beyond the new size are dropped.
        const std::size_t n = std::min(std::size_t(oldColumns) * oldRows, grid.m_cells.size());
        std::copy(m_cells.begin(), m_cells.begin() + static_cast<std::ptrdiff_t>(n), grid.m_cells.begin());
    } else {
        // The shift applies only when growing: from 3 to 5 columns with kAnchorRight it is 2, and
        // old column 0 lands in column 2. When shrinking it is 0, and the last columns or rows are
        // cut off.
        const std::uint32_t colShift = columns > oldColumns && (flags & kAnchorRight) ? columns - oldColumns : 0;
        const std::uint32_t rowShift = rows > oldRows && (flags & kAnchorBottom) ? rows - oldRows : 0;
        for (std::uint32_t j = rowShift; j < rows && j - rowShift < oldRows; ++j)
            for (std::uint32_t i = colShift; i < columns && i - colShift < oldColumns; ++i)
                grid(i, j) = (*this)(i - colShift, j - rowShift);
    }
    // Swaps the cells only. The Swap of this class would also take the item count and origin of
    // the temporary grid, which are still at their defaults.
    TGrid2D::Swap(grid);
}

// In row 0 the linear index equals the column, so the index is valid once the grid is wide enough.
// The returned reference ends with the next change of storage.
SBox2D& CLayoutGrid::At(std::uint32_t index, const SLayoutCell& cell)
{
    if (index >= m_columns || GetRows() == 0)
        Resize(std::max(index + 1, m_columns), std::max(GetRows(), 1u), 0);
    m_cells[index] = cell;
    return m_cells[index].bounds;
}

// ---------------------------------------------------------------- measures

CVertex CLayoutGrid::GetCellOrigin(std::uint32_t c, std::uint32_t r) const
{
    // Sums the widths to the left along row r and the heights above along column c. This is right
    // only after Equalize, when all cells of a column, and all of a row, carry the same range.
    double x = m_origin.x, y = m_origin.y;
    for (std::uint32_t i = 0; i < c; ++i)
        x += (*this)(i, r).colMax - (*this)(i, r).colMin;
    for (std::uint32_t j = 0; j < r; ++j)
        y += (*this)(c, j).rowMax - (*this)(c, j).rowMin;
    const SLayoutCell& cell = (*this)(c, r);
    // The left edge of the column lies at colMin and the top edge of the row at rowMax. With a
    // range of -10 to 30 in column 0 and the grid at x = 0, the origin is at x = 10, and the
    // item's point u = -10 falls on the edge at 0.
    return CVertex(x - cell.colMin, y + cell.rowMax, 0.0);
}

CVertex CLayoutGrid::GetItemPosition(std::uint32_t c, std::uint32_t r) const
{
    const CVertex o = GetCellOrigin(c, r);
    const SLayoutCell& cell = (*this)(c, r);
    return CVertex(o.x + cell.bounds.xmin, o.y - cell.bounds.ymax, 0.0);
}

SBox2D CLayoutGrid::CellBox(std::uint32_t c, std::uint32_t r) const
{
    // Where the item is drawn: the sheet's y runs against the item's.
    const SLayoutCell& cell = (*this)(c, r);
    const CVertex o = GetCellOrigin(c, r);
    SBox2D box;
    box.Add(o.x + cell.x0, o.y - cell.y0);
    box.Add(o.x + cell.x1, o.y - cell.y1);
    return box;
}

SBox2D CLayoutGrid::GetExtent(std::uint32_t lastColumn, std::uint32_t lastRow) const
{
    SBox2D box;
    const std::uint32_t rows = GetRows();
    // The row and column limits are clamped to the grid, so a limit past the end means all of
    // them.
    for (std::uint32_t r = 0; r < rows && r <= lastRow; ++r)
        for (std::uint32_t c = 0; c < m_columns && c <= lastColumn; ++c) {
            const SLayoutCell& cell = (*this)(c, r);
            if (cell.empty)
                continue;
            box.Add(CellBox(c, r));
        }
    return box;
}

void CLayoutGrid::ResetRanges()
{
    for (SLayoutCell& c : m_cells) {
        c.colMin = c.x0, c.colMax = c.x1;
        c.rowMin = c.y0, c.rowMax = c.y1;
    }
}

std::pair<double, double> CLayoutGrid::GetColumnRange(std::uint32_t column) const
{
    // The range of the first row's cell is only a fallback for a column without items. The first
    // item replaces it instead of being united with it: an empty cell's 0 to 0 would otherwise
    // stretch a column of 100 to 150 into 0 to 150.
    std::pair<double, double> range{(*this)(column, 0).colMin, (*this)(column, 0).colMax};
    bool any = false;
    for (std::uint32_t r = 0, rows = GetRows(); r < rows; ++r) {
        const SLayoutCell& c = (*this)(column, r);
        if (c.empty)
            continue;
        range = any ? std::pair{std::min(range.first, c.colMin), std::max(range.second, c.colMax)}
                    : std::pair{c.colMin, c.colMax};
        any = true;
    }
    return range;
}

std::pair<double, double> CLayoutGrid::GetRowRange(std::uint32_t row) const
{
    std::pair<double, double> range{(*this)(0, row).rowMin, (*this)(0, row).rowMax};
    bool any = false;
    for (std::uint32_t c = 0; c < m_columns; ++c) {
        const SLayoutCell& cell = (*this)(c, row);
        if (cell.empty)
            continue;
        range = any ? std::pair{std::min(range.first, cell.rowMin), std::max(range.second, cell.rowMax)}
                    : std::pair{cell.rowMin, cell.rowMax};
        any = true;
    }
    return range;
}

void CLayoutGrid::EqualizeColumns()
{
    const std::uint32_t rows = GetRows();
    if (rows == 0)
        return;
    for (std::uint32_t c = 0; c < m_columns; ++c) {
        // The range is written to empty cells too, because GetCellOrigin sums along whichever row
        // it is asked for, gaps included.
        const auto [lo, hi] = GetColumnRange(c);
        for (std::uint32_t r = 0; r < rows; ++r)
            (*this)(c, r).colMin = lo, (*this)(c, r).colMax = hi;
    }
}

void CLayoutGrid::EqualizeRows()
{
    if (m_columns == 0)
        return;
    for (std::uint32_t r = 0, rows = GetRows(); r < rows; ++r) {
        const auto [lo, hi] = GetRowRange(r);
        for (std::uint32_t c = 0; c < m_columns; ++c)
            (*this)(c, r).rowMin = lo, (*this)(c, r).rowMax = hi;
    }
}

void CLayoutGrid::Equalize()
{
    // The reset has to come first: the union would otherwise include ranges from the previous
    // arrangement, and a column would stay as wide as an item that has left it.
    ResetRanges();
    EqualizeColumns();
    EqualizeRows();
}

CLayoutGrid::SCell CLayoutGrid::FindNthOccupied(std::uint32_t n) const
{
    if (m_cells.empty() || m_columns == 0)
        return {};
    std::uint32_t seen = 0;
    // The counter advances only on occupied cells, since the test for empty ends the condition
    // before it.
    for (std::size_t i = 0; i < m_cells.size(); ++i)
        if (!m_cells[i].empty && seen++ == n)
            return {std::uint32_t(i % m_columns), std::uint32_t(i / m_columns)};
    const std::size_t last = m_cells.size() - 1;
    return {std::uint32_t(last % m_columns), std::uint32_t(last / m_columns)};
}

CLayoutGrid::SOverlap CLayoutGrid::FindOverlap(const SBox2D& rect) const
{
    SOverlap out;
    if (rect.xmin >= rect.xmax || rect.ymin >= rect.ymax)
        return out;
    for (std::uint32_t r = 0, rows = GetRows(); r < rows; ++r)
        for (std::uint32_t c = 0; c < m_columns; ++c) {
            if ((*this)(c, r).empty)
                continue;
            const SBox2D box = CellBox(c, r);
            // Strict comparisons let an item share an edge with the rectangle without counting as
            // overlapping.
            if (!(rect.xmin < box.xmax && box.xmin < rect.xmax && rect.ymin < box.ymax && box.ymin < rect.ymax))
                continue;
            if (!out.found) {
                out = {true, {c, r}, {c, r}};
                continue;
            }
            // Keeps the smallest block of cells around all hits, which may take in cells that do
            // not overlap: hits at (2, 0) and (0, 1) give the block (0, 0) to (2, 1).
            out.lo = {std::min(out.lo.column, c), std::min(out.lo.row, r)};
            out.hi = {std::max(out.hi.column, c), std::max(out.hi.row, r)};
        }
    return out;
}

void CLayoutGrid::InsertEmptyBlock(std::uint32_t c0, std::uint32_t r0, std::uint32_t c1, std::uint32_t r1)
{
    if (m_columns == 0 || c0 > c1 || r0 > r1)
        return;
    const std::uint64_t blockCells = std::uint64_t(r1 - r0 + 1) * (c1 - c0 + 1);
    // Rounds up to whole rows, so that every old cell still finds a place: a block of 4 cells in a
    // grid of 3 columns adds (4 + 2) / 3 = 2 rows.
    const std::uint32_t extraRows = std::uint32_t((blockCells + m_columns - 1) / m_columns);
    CLayoutGrid grid;
    grid.ResizeStorage(m_columns, GetRows() + extraRows);
    auto inBlock = [&](std::uint32_t c, std::uint32_t r) { return c >= c0 && c <= c1 && r >= r0 && r <= r1; };
    std::size_t next = 0;
    // Refills the grid in reading order and steps over the block. Cells before the block keep
    // their place; empty cells are moved along like items, so gaps made earlier remain in the
    // sequence.
    for (std::uint32_t r = 0, rows = grid.GetRows(); r < rows; ++r)
        for (std::uint32_t c = 0; c < m_columns; ++c)
            if (!inBlock(c, r) && next < m_cells.size())
                grid(c, r) = m_cells[next++];
    // Swap exchanges these two as well, so they must be copied first or they would be lost.
    grid.m_itemCount = m_itemCount;
    grid.m_origin = m_origin;
    Swap(grid);
}

void CLayoutGrid::ShrinkToUsed()
{
    std::uint32_t columns = 0, rows = 0;
    // The test of m_columns guards the division and remainder below against zero.
    for (std::size_t i = 0; m_columns && i < m_cells.size(); ++i)
        if (!m_cells[i].empty) {
            columns = std::max(columns, std::uint32_t(i % m_columns) + 1);
            rows = std::max(rows, std::uint32_t(i / m_columns) + 1);
        }
    Resize(std::max(columns, 1u), std::max(rows, 1u), 0);
}

int CLayoutGrid::FitColumns(const SBox2D& rect)
{
    // The item count is the column count of the single starting row, so it must be taken before
    // the first reflow.
    m_itemCount = int(m_columns);
    m_origin = CVertex(rect.xmin, rect.ymin, 0.0);
    if (m_columns == 0)
        return 0;
    std::uint32_t rows = GetRows();
    for (;;) {
        Equalize();
        // Columns are dropped one at a time, so the first arrangement that fits is the one with
        // the most columns.
        if (GetExtent(m_columns - 1, rows - 1).xmax <= rect.xmax)
            break;
        if (m_columns == 1)
            return 0;
        const std::uint32_t columns = m_columns - 1;
        // Rounded up: 7 items in 3 columns need (7 + 2) / 3 = 3 rows. The cells a reflow cuts off
        // thus lie behind the last item.
        rows = (std::uint32_t(m_itemCount) + columns - 1) / columns;
        Resize(columns, rows, kReflow);
    }
    // Drops rows from the bottom until the rest fits the height. The last row may be partly
    // filled, hence the cap: with 7 items in 3 columns, 3 rows give 7 and 2 rows give 6.
    for (std::uint32_t r = rows; r >= 1; --r)
        if (rect.ymax >= GetExtent(m_columns - 1, r - 1).ymax)
            return std::min(int(r * m_columns), m_itemCount);
    return 0;
}

bool CLayoutGrid::InsertClear(const SOverlap& o, const SBox2D& rect)
{
    InsertEmptyBlock(o.lo.column, o.lo.row, o.hi.column, o.hi.row);
    // The insertion can leave unused rows at the end, and items now sit in other columns and rows,
    // so the grid is trimmed and the ranges are rebuilt before the height is tested.
    ShrinkToUsed();
    Equalize();
    return GetExtent(m_columns - 1, GetRows() - 1).ymax <= rect.ymax;
}

// On failure the grid stays as the last step left it; the earlier arrangement is not restored.
bool CLayoutGrid::Layout(const SBox2D& rect, const std::vector<SBox2D>& obstacles)
{
    if (FitColumns(rect) < m_itemCount)
        return false;
    const std::uint32_t columns = m_columns;
    for (const SBox2D& obstacle : obstacles) {
        if (obstacle.xmin >= obstacle.xmax || obstacle.ymin >= obstacle.ymax)
            continue;
        SOverlap o = FindOverlap(obstacle);
        // Only the origin changes in this case. The ranges do not depend on it, so no Equalize is
        // needed.
        if (o.found && o.lo == SCell{0, 0} && o.hi.column == columns - 1) {
            // Across the whole first row: the grid starts below the obstacle instead.
            m_origin = CVertex(rect.xmin, obstacle.ymax, 0.0);
            continue;
        }
        if (!o.found)
            continue;
        if (!InsertClear(o, rect))
            return false;
        // The first block changes column widths and row heights, which can bring other items onto
        // the obstacle, so the overlap is searched afresh.
        o = FindOverlap(obstacle);
        if (o.found && !InsertClear(o, rect))
            return false;
    }
    // Two empty blocks need not clear an obstacle (a block in a column that holds no item has
    // no width), and a later obstacle's block can move items onto an earlier one: a layout
    // that leaves an item on an obstacle has failed.
    for (const SBox2D& obstacle : obstacles)
        if (FindOverlap(obstacle).found)
            return false;
    return true;
}
