#pragma once
// The small retained widget tree that the drawing sheet and the information page are painted
// with (through gfx2d).
//
// A widget has a position (top-left corner of its outer box), four margins and a content size;
// its content box starts at position + (left, top). Coordinates are those of the graphics'
// world space when the tree is drawn, x right and y down; children's positions are absolute,
// not relative to their container.
//
// Drawing is lazy: DrawAt measures (Layout) and places children (Arrange) only when the
// widget's layout-done flag is clear, then draws. Every change of geometry clears the flag of
// the widget concerned; a container's Arrange clears its children's, so each child is measured
// again in its own DrawAt.
//
// Classes:
//   C2DWidget                      the abstract base
//   C2DSizedWidget, C2DContainer   children (owned) with flags, an optional layout manager and
//                                  the hovered child for mouse routing
//   C2DLayoutManager, C2DFlowLayout
//   C2DLabel                       a text, word-wrapped to the draw area's width (Label.cpp)
//   C2DTable, C2DTableCell         a grid of cells whose widgets align in columns and rows (Table.cpp)

#include "geometry/core/Box.h"
#include "geometry/core/Vertex.h"
#include "gfx2d/Graphics.h"

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gfx2d {
class CFont;
}

// The area a widget is drawn into: a leading value nobody reads (0), the available width and
// height; DBL_MAX is unbounded. Only labels read the width.
struct S2DDrawArea {
    double lead = 0.0;
    double width = DBL_MAX;
    double height = DBL_MAX;
};

// A mouse event in the tree's space. Kinds 9 (enter) and 10 (leave) are the tree's own;
// the other kinds and fields are the sender's and pass through unchanged.
struct S2DMouseEvent {
    static constexpr int kEnter = 9;
    static constexpr int kLeave = 10;
    int kind = 0;
    int x = 0, y = 0;
    int buttons = 0;
    int modifiers = 0;
};

struct S2DSize {
    double width = 0.0, height = 0.0;
    friend bool operator==(const S2DSize&, const S2DSize&) = default;
};

class C2DWidget {
public:
    static constexpr int kDebugFrame = 4;

    C2DWidget() = default;
    C2DWidget(const C2DWidget&) = delete;
    C2DWidget& operator=(const C2DWidget&) = delete;
    virtual ~C2DWidget() = default;

    virtual S2DSize GetSize() const = 0;
    virtual CVertex GetCenter() const;
    // The empty box: widgets without drawing content have no bounds.
    virtual SBox2D GetBounds() const { return SBox2D{}; }
    virtual void Draw(gfx2d::CGraphics& g, const S2DDrawArea& area) = 0;
    virtual void Layout(gfx2d::CGraphics&, const S2DDrawArea&) {}
    virtual void ResetLayout() {}
    virtual void Arrange(gfx2d::CGraphics&, const S2DDrawArea&) {}
    // Inside the content box, bounds included.
    virtual bool HitTest(double x, double y) const;
    virtual bool OnMouseEvent(const S2DMouseEvent&) { return false; }

    // Lays out when needed, then draws unless hidden (with the debug frame when flagged).
    void DrawAt(gfx2d::CGraphics& g, const S2DDrawArea& area);
    // Measures and places as DrawAt would first, when the layout is not done.
    void EnsureLayout(gfx2d::CGraphics& g, const S2DDrawArea& area);
    // Outer box in red, content box in green, dashed thick.
    void DrawFrame(gfx2d::CGraphics& g) const;

    void SetMargins(double top, double bottom, double left, double right);
    void SetAllMargins(double value) { SetMargins(value, value, value, value); }
    S2DSize GetOuterSize() const;

    const CVertex& GetPosition() const { return m_position; }
    void SetPosition(const CVertex& p) { m_position = p; }
    double GetTop() const { return m_top; }
    double GetBottom() const { return m_bottom; }
    double GetLeft() const { return m_left; }
    double GetRight() const { return m_right; }

    bool IsLayoutDone() const { return m_layoutDone != 0; }
    void InvalidateLayout() { m_layoutDone = 0; }
    bool IsHidden() const { return m_hidden != 0; }
    void SetHidden(bool hidden) { m_hidden = hidden ? 1 : 0; }
    int GetFlags() const { return m_flags; }
    void SetFlags(int flags) { m_flags = flags; }

protected:
    CVertex m_position{0, 0, 0};
    double m_top = 0.0, m_bottom = 0.0, m_left = 0.0, m_right = 0.0;
    int m_layoutDone = 0;
    int m_hidden = 0;
    int m_flags = 0;
};

class C2DSizedWidget : public C2DWidget {};

class C2DContainer;

struct S2DChild {
    std::unique_ptr<C2DWidget> widget;
    int flags = 0; // the container's own use (the sheet keeps the template kind here)
};

class C2DLayoutManager {
public:
    virtual ~C2DLayoutManager() = default;
    virtual void Arrange(gfx2d::CGraphics& g, C2DContainer& container, std::vector<S2DChild>& children) = 0;
};

// Children side by side (direction 1) or stacked (any other), from the container's position;
// the container's own margins are not applied.
class C2DFlowLayout : public C2DLayoutManager {
public:
    explicit C2DFlowLayout(int direction) : m_direction(direction) {}
    void Arrange(gfx2d::CGraphics& g, C2DContainer& container, std::vector<S2DChild>& children) override;
    int GetDirection() const { return m_direction; }

private:
    int m_direction;
};

class C2DContainer : public C2DSizedWidget {
public:
    C2DContainer() = default;
    ~C2DContainer() override;

    // Per axis the largest child position + content size; (0, 0) without children.
    S2DSize GetSize() const override;
    void Draw(gfx2d::CGraphics& g, const S2DDrawArea& area) override;
    void Layout(gfx2d::CGraphics& g, const S2DDrawArea& area) override;
    void ResetLayout() override;
    void Arrange(gfx2d::CGraphics& g, const S2DDrawArea& area) override;
    bool OnMouseEvent(const S2DMouseEvent& event) override;

    virtual C2DWidget* AddChild(std::unique_ptr<C2DWidget> widget, int flags = 0);
    // Deletes the children in list order; the hovered child goes with them.
    virtual void RemoveAllChildren();

    void SetLayoutManager(std::unique_ptr<C2DLayoutManager> manager) { m_manager = std::move(manager); }
    C2DLayoutManager* GetLayoutManager() const { return m_manager.get(); }
    const std::vector<S2DChild>& GetChildren() const { return m_children; }
    C2DWidget* GetHoveredChild() const { return m_hovered; }

protected:
    std::vector<S2DChild> m_children;
    std::unique_ptr<C2DLayoutManager> m_manager;
    C2DWidget* m_hovered = nullptr; // not owned: one of the children
};

class C2DLabel : public C2DWidget {
public:
    // UTF-8 text, ARGB colour; no font = the graphics' default font. The font is not owned.
    C2DLabel(std::string text, std::uint32_t argb, const gfx2d::CFont* font = nullptr);

    S2DSize GetSize() const override { return m_size; }
    void Draw(gfx2d::CGraphics& g, const S2DDrawArea& area) override;
    // Wraps the text at blanks to the area's width less the label's x position.
    void Layout(gfx2d::CGraphics& g, const S2DDrawArea& area) override;

    const std::string& GetText() const { return m_text; }
    const std::string& GetPreparedText() const { return m_prepared; }
    std::uint32_t GetColor() const { return m_argb; }
    const gfx2d::CFont* GetFont() const { return m_font; }

private:
    std::string m_text;
    std::string m_prepared;
    S2DSize m_size;
    std::uint32_t m_argb;
    const gfx2d::CFont* m_font;
    // What the last layout was made for: measures depend only on the text, the font and the
    // wrap width (never on the graphics' zoom), so the same request reuses its result.
    const gfx2d::CFont* m_laidOutFont = nullptr;
    double m_laidOutWrap = 0.0;
    double m_textWidth = 0.0; // the source text on one line
    bool m_wrapped = false;
};

class C2DTable;

class C2DTableCell {
public:
    enum EAlign : int { kNear = 0, kCenter = 1, kFar = 2 };

    explicit C2DTableCell(C2DTable* table = nullptr) : m_table(table) {}

    C2DTableCell& SetText(std::string text, std::uint32_t argb, const gfx2d::CFont* font = nullptr);
    // The text of the string table's id; id 0 is the empty text.
    C2DTableCell& SetTextId(std::uint32_t id, std::uint32_t argb, const gfx2d::CFont* font = nullptr);
    C2DTableCell& SetHAlign(int alignment);
    C2DTableCell& SetVAlign(int alignment);
    // Replaces the widget (the previous one is deleted).
    C2DTableCell& SetWidget(std::unique_ptr<C2DWidget> widget);

    C2DWidget* GetWidget() const { return m_widget.get(); }
    int GetHAlign() const { return m_hAlign; }
    int GetVAlign() const { return m_vAlign; }

private:
    friend class C2DTable;
    std::unique_ptr<C2DWidget> m_widget;
    C2DTable* m_table;
    int m_hAlign = kNear;
    int m_vAlign = kNear;
};

class C2DTable : public C2DWidget {
public:
    C2DTable(std::uint32_t columns, std::uint32_t rows);

    S2DSize GetSize() const override;
    void Draw(gfx2d::CGraphics& g, const S2DDrawArea& area) override;
    // Column widths and row heights grow to the cells' outer sizes; they never shrink.
    void Layout(gfx2d::CGraphics& g, const S2DDrawArea& area) override;
    // Places each cell's widget in its column and row by its alignment (by its content size).
    void Arrange(gfx2d::CGraphics& g, const S2DDrawArea& area) override;

    // Not range-checked: callers keep inside the table.
    C2DTableCell& At(std::uint32_t column, std::uint32_t row) { return m_cells[column + std::size_t(row) * m_columns]; }
    std::uint32_t GetColumns() const { return m_columns; }
    std::uint32_t GetRows() const { return m_columns ? std::uint32_t(m_cells.size() / m_columns) : 0u; }
    template <class F>
    void ForEachCell(F f)
    {
        for (C2DTableCell& c : m_cells)
            f(&c);
    }
    const std::vector<double>& GetColumnWidths() const { return m_columnWidths; }
    const std::vector<double>& GetRowHeights() const { return m_rowHeights; }

private:
    std::uint32_t m_columns;
    std::vector<C2DTableCell> m_cells;
    std::vector<double> m_columnWidths;
    std::vector<double> m_rowHeights;
};
