#pragma once
// Row-major two-dimensional grids: a column count and one flat vector of cells.
// Cell (i, j) is cells[i + j * columns]; rows = cells / columns, where a column count
// of 0 counts as 1. Grids are values; rebuilding operations build the new grid aside
// and swap it in, so a failing allocation leaves the old grid unchanged.
//
//   CGrid2D      doubles (weights of rational curves and surfaces)
//   CPointGrid   control points of curves (one row) and surfaces
//   CIntGrid     32-bit integers
//
// Ranges passed to the editing operations must lie inside the grid; one that does not
// raises std::out_of_range instead of touching memory outside the cells.

#include "geometry/core/Box.h"
#include "geometry/core/Vektor.h"
#include "geometry/core/Vertex.h"

#include <cstdint>
#include <utility>
#include <vector>

class CMatrix;

// The lines a grid operation works on. The values are the mode numbers the curve, surface and
// exchange code have always passed and stored; any other value read back makes the
// operations do nothing.
enum class EGridDirection : std::int32_t { Columns = 0, Rows = 1 };

// Where each line of a grid comes from after `count` lines are inserted at `position` among
// `lines`, by fill kind: 1 copies the line before the position, 2 the line at it (each takes the
// neighbour on the other side when there is none), 3 a run of count lines ending before the
// position, 4 a run starting at it; any other kind gives -1 (the caller's fill value). A run
// reaching outside the grid raises std::out_of_range. Point grids and patch grids share it.
class CLineInsertion {
public:
    CLineInsertion(std::uint32_t position, std::uint32_t count, std::uint32_t lines, int kind);
    // The old line of new line k, or -1 for the fill value.
    std::int64_t OldLine(std::uint32_t k) const
    {
        if (k < m_position)
            return k;
        if (k >= m_position + m_count)
            return std::int64_t(k) - m_count;
        return m_runStart >= 0 ? m_runStart + (k - m_position) : m_copyLine;
    }

private:
    std::uint32_t m_position;
    std::uint32_t m_count;
    std::int64_t m_copyLine = -1;
    std::int64_t m_runStart = -1;
};

template <class T>
class TGrid2D {
public:
    using value_type = T;

    TGrid2D() = default;
    TGrid2D(std::uint32_t columns, std::uint32_t rows, const T& fill = T{})
        : m_columns(columns), m_cells(std::size_t(columns) * rows, fill)
    {
    }

    std::uint32_t GetColumns() const { return m_columns; }
    std::uint32_t GetRows() const
    {
        return static_cast<std::uint32_t>(m_cells.size() / (m_columns ? m_columns : 1u));
    }
    std::size_t GetCellCount() const { return m_cells.size(); }
    bool IsEmpty() const { return m_cells.empty(); }

    // Not range-checked: the hot paths of curve and surface evaluation use these.
    T& operator()(std::uint32_t column, std::uint32_t row) { return m_cells[column + std::size_t(row) * m_columns]; }
    const T& operator()(std::uint32_t column, std::uint32_t row) const
    {
        return m_cells[column + std::size_t(row) * m_columns];
    }
    T* GetData() { return m_cells.data(); }
    const T* GetData() const { return m_cells.data(); }
    std::vector<T>& Cells() { return m_cells; }
    const std::vector<T>& Cells() const { return m_cells; }
    // Sets the shape directly; the cell count is the caller's to match.
    void SetColumns(std::uint32_t columns) { m_columns = columns; }

    void AssignValues(const TGrid2D& other)
    {
        if (this != &other) {
            m_columns = other.m_columns;
            m_cells = other.m_cells;
        }
    }
    void Swap(TGrid2D& other) noexcept
    {
        std::swap(m_columns, other.m_columns);
        m_cells.swap(other.m_cells);
    }
    void Fill(const T& value) { m_cells.assign(m_cells.size(), value); }

    // New shape; cells whose column and row exist in both shapes keep their place,
    // all others are `fill`. Nothing happens when the shape is unchanged.
    void Resize(std::uint32_t columns, std::uint32_t rows, const T& fill = T{});
    // n columns or rows inserted before pos, copies of column/row pos.
    void Insert(std::uint32_t pos, EGridDirection direction, std::uint32_t n);
    // n columns or rows starting at pos removed.
    void Remove(std::uint32_t pos, EGridDirection direction, std::uint32_t n);
    void RemoveColumn(std::uint32_t column) { Remove(column, EGridDirection::Columns, 1); }
    // Copies n columns or rows from src to dst; overlapping ranges move like memmove. The
    // size does not change.
    void MoveLines(std::uint32_t dst, std::uint32_t src, EGridDirection direction, std::uint32_t n);
    // The block of w x h cells at (column a, row b) becomes the whole grid.
    void Crop(std::uint32_t a, std::uint32_t b, std::uint32_t w, std::uint32_t h);
    // Columns reverses every row (the order of the columns), Rows the order of the rows.
    void Reverse(EGridDirection direction);
    // Copies the other grid into this one with its first cell at (column, row); returns
    // the other grid's row count.
    std::uint32_t PasteGrid(std::uint32_t column, std::uint32_t row, const TGrid2D& other);

protected:
    std::uint32_t m_columns = 0;
    std::vector<T> m_cells;
};

class CGrid2D : public TGrid2D<double> {
public:
    using TGrid2D::TGrid2D;

    // Resize with new cells = *fill (0 when fill is null).
    void SetSize(std::uint32_t columns, std::uint32_t rows, const double* fill);
    // The largest |cell - x|; 0 without cells.
    double MaxDeviationFrom(double x) const;
    // Drops every column within tol of the last kept column in all rows.
    void MergeCloseColumns(double tol);
    // Sorts every row ascending; returns the row count.
    std::uint32_t SortRows();
};

class CIntGrid : public TGrid2D<std::int32_t> {
public:
    using TGrid2D::TGrid2D;
};

class CPointGrid : public TGrid2D<CVertex> {
public:
    using TGrid2D::TGrid2D;

    void SetSize(std::uint32_t columns, std::uint32_t rows) { Resize(columns, rows); }
    void MoveAssign(CPointGrid&& other) noexcept
    {
        m_columns = other.m_columns;
        m_cells = std::move(other.m_cells);
        other.m_columns = 0;
        other.m_cells.clear();
    }
    // count columns or rows inserted before position. The inserted line j (0 .. count - 1)
    // copies, by kind (lines counted in the old grid): 1 line position - 1; 2 line position;
    // 3 line position - count + j; 4 line position + j; any other kind is `point`. Kinds 3 and 4
    // need their lines inside the grid.
    void InsertPoints(std::uint32_t position, EGridDirection direction, std::uint32_t count, int kind,
                      const CVertex& point);
    void RemoveColumnsOrRows(std::uint32_t position, EGridDirection direction, std::uint32_t count)
    {
        Remove(position, direction, count);
    }
    void MoveColumnsOrRows(std::uint32_t dst, std::uint32_t src, EGridDirection direction, std::uint32_t count)
    {
        MoveLines(dst, src, direction, count);
    }
    // Copies the other grid in with its first point at (column, row).
    void CopyBlock(std::uint32_t column, std::uint32_t row, const CPointGrid& other) { PasteGrid(column, row, other); }
    // A new grid of columns x rows whose point (c, r) is this grid's (column + c, row + r).
    CPointGrid GetBlock(std::uint32_t column, std::uint32_t row, std::uint32_t columns, std::uint32_t rows) const;
    // Columns and rows exchanged: point (c, r) becomes point (r, c).
    void Transpose();
    void Transform(const CMatrix& m);
    // Splits the degree-d Bezier segment starting at `column` of every row at local u.
    void SubdivideAt(double u, int degree, std::uint32_t column);
    // The same split in every column for the segment in rows 0 .. d: the grid gains d rows,
    // and row d holds the points at v.
    void SubdivideColumnsAt(double v, int degree);
    // f(point, next point) of neighbours along the rows (Columns: columns - 1 columns) or
    // along the columns (Rows: rows - 1 rows), e.g. the difference nets of a patch.
    template <class F>
    TGrid2D<CVektor> MapAdjacentPairs(EGridDirection direction, F f) const;

    std::vector<CVertex> GetFirstRow() const;
    bool IsFirstRowClosed(double tol) const;
};

template <class F>
TGrid2D<CVektor> CPointGrid::MapAdjacentPairs(EGridDirection direction, F f) const
{
    const std::uint32_t rows = GetRows();
    if (direction == EGridDirection::Columns) {
        const std::uint32_t columns = m_columns > 0 ? m_columns - 1 : 0;
        TGrid2D<CVektor> out(columns, rows);
        for (std::uint32_t r = 0; r < rows; ++r)
            for (std::uint32_t c = 0; c < columns; ++c)
                out(c, r) = f((*this)(c, r), (*this)(c + 1, r));
        return out;
    }
    const std::uint32_t outRows = rows > 0 ? rows - 1 : 0;
    TGrid2D<CVektor> out(m_columns, outRows);
    for (std::uint32_t r = 0; r < outRows; ++r)
        for (std::uint32_t c = 0; c < m_columns; ++c)
            out(c, r) = f((*this)(c, r), (*this)(c, r + 1));
    return out;
}

