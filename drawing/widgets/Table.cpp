/*
 * Implements a grid widget whose cells each hold at most one child widget, and the chainable
 * setters that fill and align those cells. A cell setter replaces the content or alignment and
 * then invalidates the layout of the table the cell points back to. Layout measures the children
 * into column widths and row heights, Arrange turns these into child positions, and Draw paints
 * the children, so the passes must run in that order.
 */
#include "drawing/widgets/Widget.h"

#include "foundation/StringTable.h"

#include <algorithm>
#include <numeric>

C2DTableCell& C2DTableCell::SetText(std::string text, std::uint32_t argb, const gfx2d::CFont* font)
{
    return SetWidget(std::make_unique<C2DLabel>(std::move(text), argb, font));
}

C2DTableCell& C2DTableCell::SetTextId(std::uint32_t id, std::uint32_t argb, const gfx2d::CFont* font)
{
    // Id 0 skips the string table and gives a label with empty text.
    return SetText(id ? LoadResString(id).ToUtf8() : std::string(), argb, font);
}

C2DTableCell& C2DTableCell::SetWidget(std::unique_ptr<C2DWidget> widget)
{
    // The cell owns its widget: the previous one is destroyed here, and a null pointer leaves the
    // cell empty.
    m_widget = std::move(widget);
    if (m_table)
        m_table->InvalidateLayout();
    return *this;
}

C2DTableCell& C2DTableCell::SetHAlign(int alignment)
{
    m_hAlign = alignment;
    if (m_table)
        m_table->InvalidateLayout();
    return *this;
}

C2DTableCell& C2DTableCell::SetVAlign(int alignment)
{
    m_vAlign = alignment;
    if (m_table)
        m_table->InvalidateLayout();
    return *this;
}

C2DTable::C2DTable(std::uint32_t columns, std::uint32_t rows) : m_columns(columns)
{
    // Widening to size_t before multiplying keeps the product from wrapping at 32 bits where
    // size_t is wider.
    m_cells.reserve(std::size_t(columns) * rows);
    for (std::size_t i = 0; i < std::size_t(columns) * rows; ++i)
        m_cells.emplace_back(this);
}

S2DSize C2DTable::GetSize() const
{
    // The 0.0 start value makes accumulate sum in double; an int 0 would truncate every step.
    return {std::accumulate(m_columnWidths.begin(), m_columnWidths.end(), 0.0),
            std::accumulate(m_rowHeights.begin(), m_rowHeights.end(), 0.0)};
}

void C2DTable::Draw(gfx2d::CGraphics& g, const S2DDrawArea& area)
{
    for (C2DTableCell& c : m_cells)
        if (c.m_widget)
            c.m_widget->DrawAt(g, area);
}

void C2DTable::Layout(gfx2d::CGraphics& g, const S2DDrawArea& area)
{
    // Children go first because the outer sizes read below depend on their own layout.
    for (C2DTableCell& c : m_cells)
        if (c.m_widget)
            c.m_widget->Layout(g, area);
    const std::uint32_t rows = GetRows();
    m_columnWidths.resize(m_columns, 0.0);
    m_rowHeights.resize(rows, 0.0);
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < m_columns; ++c)
            if (const C2DWidget* w = At(c, r).m_widget.get()) {
                const S2DSize outer = w->GetOuterSize();
                m_columnWidths[c] = std::max(m_columnWidths[c], outer.width);
                m_rowHeights[r] = std::max(m_rowHeights[r], outer.height);
            }
}

void C2DTable::Arrange(gfx2d::CGraphics& g, const S2DDrawArea& area)
{
    // Limiting the loops to the measured tracks keeps the indexing in range when no Layout has
    // filled them yet; then no child is positioned.
    const std::uint32_t rows = std::min<std::uint32_t>(GetRows(), std::uint32_t(m_rowHeights.size()));
    const std::uint32_t columns = std::min<std::uint32_t>(m_columns, std::uint32_t(m_columnWidths.size()));
    double x = m_position.x + m_left;
    for (std::uint32_t c = 0; c < columns; ++c) {
        double y = m_position.y + m_top;
        for (std::uint32_t r = 0; r < rows; ++r) {
            C2DTableCell& cell = At(c, r);
            if (C2DWidget* w = cell.m_widget.get()) {
                const S2DSize s = w->GetSize();
                // In a column 50 wide, a widget 20 wide starts at x + 15 when centred and at x +
                // 30 when far.
                const double px = cell.m_hAlign == C2DTableCell::kCenter ? x + (m_columnWidths[c] - s.width) * 0.5
                                  : cell.m_hAlign == C2DTableCell::kFar  ? x + m_columnWidths[c] - s.width
                                                                         : x;
                const double py = cell.m_vAlign == C2DTableCell::kCenter ? y + (m_rowHeights[r] - s.height) * 0.5
                                  : cell.m_vAlign == C2DTableCell::kFar  ? y + m_rowHeights[r] - s.height
                                                                         : y;
                w->SetPosition(CVertex(px, py, m_position.z));
                w->InvalidateLayout();
            }
            // Advances for empty cells too, so the rows below keep their place.
            y += m_rowHeights[r];
        }
        x += m_columnWidths[c];
    }
    // Runs after all positions are set, since a nested table places its cells from its own
    // position.
    for (C2DTableCell& cell : m_cells)
        if (cell.m_widget)
            cell.m_widget->Arrange(g, area);
}
