#include "geometry/surfaces/PatchGrid.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Builds the cells of a columns x rows grid; cell (i, j) is a copy of *source(i, j), or an
// empty patch where source answers null.
template <class Source>
std::vector<CPatch> Rebuild(std::uint32_t columns, std::uint32_t rows, Source source)
{
    std::vector<CPatch> cells;
    cells.reserve(std::size_t(columns) * rows);
    for (std::uint32_t j = 0; j < rows; ++j)
        for (std::uint32_t i = 0; i < columns; ++i) {
            const CPatch* old = source(i, j);
            cells.push_back(old ? *old : CPatch());
        }
    return cells;
}

} // namespace

void CPatchGrid::SetSize(std::uint32_t columns, std::uint32_t rows)
{
    const std::uint32_t oldColumns = m_columns;
    const std::uint32_t oldRows = GetRows();
    if (columns == oldColumns && rows == oldRows)
        return;
    std::vector<CPatch> cells = Rebuild(columns, rows, [&](std::uint32_t i, std::uint32_t j) -> const CPatch* {
        return i < oldColumns && j < oldRows ? &(*this)(i, j) : nullptr;
    });
    m_patches.swap(cells);
    m_columns = columns;
}

void CPatchGrid::InsertPatches(std::uint32_t position, EGridDirection direction, std::uint32_t count, int kind,
                               const CPatch& fill)
{
    if ((direction != EGridDirection::Columns && direction != EGridDirection::Rows) || count == 0)
        return;
    const bool byColumns = direction == EGridDirection::Columns;
    const std::uint32_t rows = GetRows();
    const std::uint32_t lines = byColumns ? m_columns : rows;
    if (position > lines)
        throw std::out_of_range("patch insert position outside the grid");
    if (m_patches.empty()) {
        // As for a point grid: inserted columns of an empty grid make one row.
        if (byColumns) {
            m_patches.assign(count, fill);
            m_columns = count;
        }
        return;
    }
    const CLineInsertion insertion(position, count, lines, kind);
    const std::uint32_t newColumns = byColumns ? m_columns + count : m_columns;
    const std::uint32_t newRows = byColumns ? rows : rows + count;
    std::vector<CPatch> cells(std::size_t(newColumns) * newRows);
    const auto inserted = [&](std::uint32_t line) { return line >= position && line - position < count; };
    const auto old = [&](std::uint32_t i, std::uint32_t j) -> CPatch& {
        const auto line = static_cast<std::uint32_t>(insertion.OldLine(byColumns ? i : j));
        return byColumns ? (*this)(line, j) : (*this)(i, line);
    };
    // The inserted lines first, copies of the fill or of old lines, while every old patch is
    // still in place (the fill may be one of them); then each old line moves to its new place,
    // which cannot fail: a failed copy leaves the grid as it was.
    for (std::uint32_t j = 0; j < newRows; ++j)
        for (std::uint32_t i = 0; i < newColumns; ++i)
            if (inserted(byColumns ? i : j))
                cells[std::size_t(j) * newColumns + i] = insertion.OldLine(byColumns ? i : j) < 0 ? fill : old(i, j);
    for (std::uint32_t j = 0; j < newRows; ++j)
        for (std::uint32_t i = 0; i < newColumns; ++i)
            if (!inserted(byColumns ? i : j))
                cells[std::size_t(j) * newColumns + i] = std::move(old(i, j));
    m_patches.swap(cells);
    m_columns = newColumns;
}

void CPatchGrid::Reverse(EGridDirection direction)
{
    const std::uint32_t rows = GetRows();
    if (direction == EGridDirection::Columns) {
        for (std::uint32_t j = 0; j < rows; ++j) {
            const auto row = m_patches.begin() + static_cast<std::ptrdiff_t>(std::size_t(j) * m_columns);
            std::reverse(row, row + m_columns);
        }
    } else if (direction == EGridDirection::Rows) {
        for (std::uint32_t k = 0; k < rows / 2; ++k) {
            const auto top = m_patches.begin() + static_cast<std::ptrdiff_t>(std::size_t(k) * m_columns);
            const auto bottom = m_patches.begin() + static_cast<std::ptrdiff_t>(std::size_t(rows - 1 - k) * m_columns);
            std::swap_ranges(top, top + m_columns, bottom);
        }
    }
}

void CPatchGrid::Transpose()
{
    const std::uint32_t rows = GetRows();
    std::vector<CPatch> cells =
        Rebuild(rows, m_columns, [&](std::uint32_t i, std::uint32_t j) -> const CPatch* { return &(*this)(j, i); });
    m_patches.swap(cells);
    m_columns = rows;
}

void CPatchGrid::Rotate(EGridDirection direction, std::int64_t count)
{
    if (direction != EGridDirection::Columns && direction != EGridDirection::Rows)
        return;
    const bool byColumns = direction == EGridDirection::Columns;
    const std::uint32_t rows = GetRows();
    const std::int64_t n = byColumns ? m_columns : rows;
    if (n == 0)
        return;
    const std::int64_t shift = ((count % n) + n) % n;
    if (shift == 0)
        return;
    // New line k holds old line (k - shift) mod n.
    std::vector<CPatch> cells = Rebuild(m_columns, rows, [&](std::uint32_t i, std::uint32_t j) -> const CPatch* {
        const std::int64_t k = byColumns ? i : j;
        const auto old = static_cast<std::uint32_t>((k - shift + n) % n);
        return byColumns ? &(*this)(old, j) : &(*this)(i, old);
    });
    m_patches.swap(cells);
}
