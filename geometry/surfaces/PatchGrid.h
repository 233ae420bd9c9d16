#pragma once
// The patches of a piecewise Bezier surface in the row-major layout of the point grids: a
// column count and one flat sequence, patch (c, r) at c + r x columns, rows = patches /
// columns (a column count of 0 counting as 1). Copies are deep. Reshapes build the new grid
// aside and swap it in, so a failing allocation leaves the grid as it was.

#include "geometry/core/Grid2D.h"
#include "geometry/surfaces/Patch.h"

#include <cstdint>
#include <utility>
#include <vector>

class CPatchGrid {
public:
    CPatchGrid() = default;

    std::uint32_t GetColumns() const { return m_columns; }
    std::uint32_t GetRows() const
    {
        return static_cast<std::uint32_t>(m_patches.size() / (m_columns ? m_columns : 1u));
    }
    std::size_t GetCellCount() const { return m_patches.size(); }
    bool IsEmpty() const { return m_patches.empty(); }

    // Not range-checked: surface evaluation uses these.
    CPatch& operator()(std::uint32_t column, std::uint32_t row) { return m_patches[column + std::size_t(row) * m_columns]; }
    const CPatch& operator()(std::uint32_t column, std::uint32_t row) const
    {
        return m_patches[column + std::size_t(row) * m_columns];
    }
    std::vector<CPatch>& Cells() { return m_patches; }
    const std::vector<CPatch>& Cells() const { return m_patches; }

    void MoveAssign(CPatchGrid&& other) noexcept
    {
        m_columns = other.m_columns;
        m_patches = std::move(other.m_patches);
        other.m_columns = 0;
        other.m_patches.clear();
    }
    void Swap(CPatchGrid& other) noexcept
    {
        std::swap(m_columns, other.m_columns);
        m_patches.swap(other.m_patches);
    }

    // Patches inside both shapes keep their nets; new cells hold patches with empty nets.
    void SetSize(std::uint32_t columns, std::uint32_t rows);
    // As CPointGrid::InsertPoints, with nets copied in place of points and the fill patch's
    // net in place of the fill point.
    void InsertPatches(std::uint32_t position, EGridDirection direction, std::uint32_t count, int kind,
                       const CPatch& fill);
    // Columns reverses the patch order in every row, Rows the row order; the nets themselves
    // are not reversed.
    void Reverse(EGridDirection direction);
    // Patch (c, r) becomes patch (r, c), its net unchanged.
    void Transpose();
    // Cyclic shift by count (any sign): line k moves to (k + count) mod lines, so a count of
    // -k brings line k to the front (the seam of a closed surface).
    void Rotate(EGridDirection direction, std::int64_t count);
    // f(patch) on every patch, row by row, columns ascending.
    template <class F>
    void ForEach(F f)
    {
        for (CPatch& patch : m_patches)
            f(patch);
    }
    template <class F>
    void ForEach(F f) const
    {
        for (const CPatch& patch : m_patches)
            f(patch);
    }

private:
    std::uint32_t m_columns = 0;
    std::vector<CPatch> m_patches;
};
