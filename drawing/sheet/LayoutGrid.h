#pragma once
// The cell grid that places template drawings on the sheet in rows and columns inside a
// target rectangle, keeping clear of obstacles (the title block, a drawing placed already).
//
// Two coordinate systems meet here. A cell describes its item in the item's own coordinates
// (x right, y up); the grid's origin and every position it computes are sheet layout
// coordinates (millimetres from the sheet's top-left corner, x right, y down). Items of a
// column share their x reference and items of a row their y reference: a column is as wide as
// the union of its items' x ranges, a row as high as the union of their y ranges. An item point
// (u, v) of cell (c, r) lies at (GetCellOrigin(c, r).x + u, GetCellOrigin(c, r).y - v).
//
// Row-major: cell (c, r) at index c + r x columns. Cells marked empty are absent from every
// measure. Failure is a result (0 items, false), never an exception; callers keep their
// indices inside the grid.

#include "geometry/core/Box.h"
#include "geometry/core/Grid2D.h"
#include "geometry/core/Vertex.h"

#include <cstdint>
#include <utility>
#include <vector>

struct SLayoutCell {
    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0; // content box in item coordinates
    double colMin = 0.0, colMax = 0.0;             // x range of the cell's column
    double rowMin = 0.0, rowMax = 0.0;             // y range of the cell's row
    std::int32_t empty = 1;                        // 1: holds no item
    SBox2D bounds;                                 // the item's bounds box

    // A cell holding an item of that bounds box (content box and ranges the same).
    static SLayoutCell OfItem(const SBox2D& box);
};

class CLayoutGrid : public TGrid2D<SLayoutCell> {
public:
    // Flags of Resize: anchor old columns right / old rows at the bottom when growing,
    // or reflow the cells in reading order.
    static constexpr int kAnchorRight = 1;
    static constexpr int kAnchorBottom = 2;
    static constexpr int kReflow = 8;

    struct SCell {
        std::uint32_t column = 0, row = 0;
        friend bool operator==(const SCell&, const SCell&) = default;
    };
    struct SOverlap {
        bool found = false;
        SCell lo, hi;
    };

    using TGrid2D::TGrid2D;

    // --- storage
    // Cells resized to columns x rows without moving any; columns set.
    void ResizeStorage(std::uint32_t columns, std::uint32_t rows);
    void Resize(std::uint32_t columns, std::uint32_t rows, int flags);
    // Stores the cell in row 0 at that column, growing the grid first when needed;
    // returns the stored cell's extent.
    SBox2D& At(std::uint32_t index, const SLayoutCell& cell);
    void Assign(CLayoutGrid&& other)
    {
        Swap(other);
        other.FreeCells();
    }
    void Swap(CLayoutGrid& other) noexcept
    {
        TGrid2D::Swap(other);
        std::swap(m_itemCount, other.m_itemCount);
        std::swap(m_origin, other.m_origin);
    }
    void FreeCells()
    {
        m_cells.clear();
        m_cells.shrink_to_fit();
    }

    // --- measures
    int GetItemCount() const { return m_itemCount; }
    const CVertex& GetOrigin() const { return m_origin; }
    void SetOrigin(const CVertex& origin) { m_origin = origin; }

    // Where the item's own origin lands on the sheet.
    CVertex GetCellOrigin(std::uint32_t column, std::uint32_t row) const;
    // The top-left corner of the item's bounds box on the sheet: its widget's position.
    CVertex GetItemPosition(std::uint32_t column, std::uint32_t row) const;
    // Union of the sheet boxes of the items in columns <= lastColumn and rows <= lastRow;
    // the empty box when there is none.
    SBox2D GetExtent(std::uint32_t lastColumn, std::uint32_t lastRow) const;
    void ResetRanges();
    std::pair<double, double> GetColumnRange(std::uint32_t column) const;
    std::pair<double, double> GetRowRange(std::uint32_t row) const;
    void EqualizeColumns();
    void EqualizeRows();
    // The n-th cell holding an item (from 0, row-major); the last cell when there are fewer,
    // (0, 0) for a grid without cells.
    SCell FindNthOccupied(std::uint32_t n) const;
    // The columns and rows of the items whose sheet box overlaps the rectangle strictly
    // (touching does not count); nothing for an empty rectangle.
    SOverlap FindOverlap(const SBox2D& rect) const;
    // Empties the block (c0..c1, r0..r1), moving the items at and after its first cell on by
    // the block's size (rows are added for them).
    void InsertEmptyBlock(std::uint32_t c0, std::uint32_t r0, std::uint32_t c1, std::uint32_t r1);
    // Drops the columns and rows after the last that hold an item; 1 x 1 without items.
    void ShrinkToUsed();

    // The grid holds one row with one item per cell: flows the items into as many columns as
    // fit the rectangle's width and returns how many leading items fit its height (0 when
    // not even one column fits the width).
    int FitColumns(const SBox2D& rect);
    // Fits all items and then moves them clear of the obstacles, in list order: an obstacle
    // across the whole first row moves the grid below it; one that overlaps items gets an empty
    // block in their place, at most twice. False when not all items fit.
    bool Layout(const SBox2D& rect, const std::vector<SBox2D>& obstacles);

private:
    void Equalize();
    SBox2D CellBox(std::uint32_t column, std::uint32_t row) const;
    bool InsertClear(const SOverlap& overlap, const SBox2D& rect);

    int m_itemCount = 0;
    CVertex m_origin{0, 0, 0};
};
