/*
 * Implements the shared behaviour of drawable widgets, the container that owns child widgets, and
 * a layout that places them in a row or a stack. Drawing enters through DrawAt, which measures,
 * then places, then paints; a container's Draw calls DrawAt on its children, so the same path runs
 * down the tree. The layout-done flag decides whether the first two steps run again. Mouse events
 * travel down the same tree, with the container remembering which child is hovered.
 */
#include "drawing/widgets/Widget.h"

#include "gfx2d/Caches.h"

#include <algorithm>

// ---------------------------------------------------------------- C2DWidget

CVertex C2DWidget::GetCenter() const
{
    const S2DSize s = GetSize();
    // Uses the content box, not the outer one: x = 10, left margin 2 and width 20 give 22,
    // whatever the right margin is.
    return CVertex(m_position.x + m_left + s.width / 2, m_position.y + m_top + s.height / 2, m_position.z);
}

bool C2DWidget::HitTest(double x, double y) const
{
    const S2DSize s = GetSize();
    const double x0 = m_position.x + m_left, y0 = m_position.y + m_top;
    return x0 <= x && x <= x0 + s.width && y0 <= y && y <= y0 + s.height;
}

void C2DWidget::EnsureLayout(gfx2d::CGraphics& g, const S2DDrawArea& area)
{
    if (m_layoutDone)
        return;
    // Placement reads the sizes that measuring produces, so this order matters. The flag is set
    // last because a container's own Arrange works on flags too.
    Layout(g, area);
    Arrange(g, area);
    m_layoutDone = 1;
}

void C2DWidget::DrawAt(gfx2d::CGraphics& g, const S2DDrawArea& area)
{
    EnsureLayout(g, area);
    // Checked after the layout, so a hidden widget still has a current size.
    if (m_hidden)
        return;
    Draw(g, area);
    if (m_flags & kDebugFrame)
        DrawFrame(g);
}

void C2DWidget::DrawFrame(gfx2d::CGraphics& g) const
{
    const S2DSize s = GetSize();
    const S2DSize o = GetOuterSize();
    g.DrawRectangle(gfx2d::GetCachedPen(0xFFFF0000u, 7, 0),
                    {float(m_position.x), float(m_position.y), float(o.width), float(o.height)});
    g.DrawRectangle(gfx2d::GetCachedPen(0xFF00FF00u, 7, 0),
                    {float(m_position.x + m_left), float(m_position.y + m_top), float(s.width), float(s.height)});
}

void C2DWidget::SetMargins(double top, double bottom, double left, double right)
{
    m_top = top, m_bottom = bottom, m_left = left, m_right = right;
    m_layoutDone = 0;
}

S2DSize C2DWidget::GetOuterSize() const
{
    const S2DSize s = GetSize();
    return {s.width + m_left + m_right, s.height + m_top + m_bottom};
}

// ---------------------------------------------------------------- C2DFlowLayout

void C2DFlowLayout::Arrange(gfx2d::CGraphics&, C2DContainer& container, std::vector<S2DChild>& children)
{
    CVertex p = container.GetPosition();
    for (S2DChild& child : children) {
        child.widget->SetPosition(p);
        // A label's wrap width depends on its x position, so a moved child has to be measured
        // again.
        child.widget->InvalidateLayout();
        const S2DSize outer = child.widget->GetOuterSize();
        // From x = 10, outer widths 30 and 20 put the children at 10 and 40.
        if (m_direction == 1)
            p.x += outer.width;
        else
            p.y += outer.height;
    }
}

// ---------------------------------------------------------------- C2DContainer

C2DContainer::~C2DContainer()
{
    // The manager goes first, then the children one by one in list order.
    m_manager.reset();
    m_hovered = nullptr;
    for (S2DChild& c : m_children)
        c.widget.reset();
}

S2DSize C2DContainer::GetSize() const
{
    S2DSize size;
    bool any = false;
    for (const S2DChild& c : m_children) {
        const S2DSize s = c.widget->GetSize();
        const CVertex& p = c.widget->GetPosition();
        // The first child sets the value instead of competing with 0: a lone child at x = -50 with
        // width 20 gives -30.
        size.width = any ? std::max(size.width, p.x + s.width) : p.x + s.width;
        size.height = any ? std::max(size.height, p.y + s.height) : p.y + s.height;
        any = true;
    }
    return size;
}

void C2DContainer::Draw(gfx2d::CGraphics& g, const S2DDrawArea& area)
{
    for (S2DChild& c : m_children)
        c.widget->DrawAt(g, area);
}

void C2DContainer::Layout(gfx2d::CGraphics& g, const S2DDrawArea& area)
{
    for (S2DChild& c : m_children)
        c.widget->Layout(g, area);
}

void C2DContainer::ResetLayout()
{
    for (S2DChild& c : m_children)
        c.widget->ResetLayout();
}

void C2DContainer::Arrange(gfx2d::CGraphics& g, const S2DDrawArea&)
{
    if (m_manager)
        m_manager->Arrange(g, *this, m_children);
    for (S2DChild& c : m_children)
        c.widget->InvalidateLayout();
}

C2DWidget* C2DContainer::AddChild(std::unique_ptr<C2DWidget> widget, int flags)
{
    // Taken before the move empties the pointer; it stays valid when the vector grows, since only
    // the owning pointers move.
    C2DWidget* raw = widget.get();
    m_children.push_back({std::move(widget), flags});
    m_layoutDone = 0;
    return raw;
}

void C2DContainer::RemoveAllChildren()
{
    // The hovered child is one of them: a later leave event must not reach a deleted widget.
    m_hovered = nullptr;
    for (S2DChild& c : m_children)
        c.widget.reset();
    m_children.clear();
    m_layoutDone = 0;
}

bool C2DContainer::OnMouseEvent(const S2DMouseEvent& event)
{
    auto leave = [&] {
        if (!m_hovered)
            return false;
        S2DMouseEvent e = event;
        e.kind = S2DMouseEvent::kLeave;
        C2DWidget* old = m_hovered;
        // Cleared before the call, so the handler already sees no hovered child.
        m_hovered = nullptr;
        return old->OnMouseEvent(e);
    };
    if (event.kind == S2DMouseEvent::kLeave)
        return leave();
    for (S2DChild& c : m_children) {
        C2DWidget* w = c.widget.get();
        // The first hit in list order wins, also on an edge two children share.
        if (!w->HitTest(double(event.x), double(event.y)))
            continue;
        if (w != m_hovered) {
            if (m_hovered) {
                S2DMouseEvent e = event;
                e.kind = S2DMouseEvent::kLeave;
                m_hovered->OnMouseEvent(e);
            }
            m_hovered = w;
            S2DMouseEvent e = event;
            e.kind = S2DMouseEvent::kEnter;
            w->OnMouseEvent(e);
        }
        // A newly hovered child has just had its enter event, so it is not sent twice.
        if (event.kind != S2DMouseEvent::kEnter)
            m_hovered->OnMouseEvent(event);
        return true;
    }
    return leave();
}
