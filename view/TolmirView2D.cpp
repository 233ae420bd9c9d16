// The 2D pages of the document view: the 2D camera and its fit, wheel, pan and zoom box, page
// scrolling, the sub-view and option commands, the drawing of the selected position, pass or
// tool section with its temperature badge, the sheet, the information page and the
// mass-distribution diagram with its tools.
#include "view/TolmirView.h"
#include "view/PrintLayout.h"

#include "document/TolmirDoc.h"
#include "drawing/dimensions/Bem.h"
#include "drawing/info/TolmirInfo.h"
#include "drawing/paint/Paint2D.h"
#include "drawing/templates/Schablone.h"
#include "drawing/widgets/TemplateContainer.h"
#include "foundation/StringTable.h"
#include "geometry/core/GroupArray.h"
#include "gfx2d/Caches.h"
#include "gfx2d/Graphics.h"
#include "gfx2d/Resources.h"
#include "inspector/CadUI.h"
#include "inspector/PageFactory.h"
#include "inspector/SelectedObject.h"
#include "massdist/MDDiagram.h"
#include "massdist/MasListItem.h"
#include "massdist/Massenverteilung.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kFitBorder = 2.0;  // model units around a fitted page
// Zoom ratio of one wheel notch or scroll step on the drawing pages; zooming out divides by it, so
// one step in and one step out cancel.
constexpr double kWheelStep = 1.1;
constexpr std::int32_t kScrollPixels = 10;
// Zoom step of the diagram for 120 wheel units or one scroll unit, passed to ZoomAt with a sign
// instead of being used as a ratio.
constexpr double kDiagramZoomStep = 0.02;
constexpr std::uint32_t IDS_COLD = 30080;
constexpr std::uint32_t IDS_WARM = 31403;
constexpr std::uint32_t kColdBadge = 0xFF87CEEBu;
constexpr std::uint32_t kWarmBadge = 0xFFFFC864u;
constexpr std::uint8_t kBreakPointDimension = 9;
// Bit of m_buttons2D that is set while the middle button is held down.
constexpr std::int32_t kButtonMiddle = 4;

// The process-wide last cursor of the 2D pages (screen), apart from the 3D view's.
SPoint2 g_last2DCursor{INT_MIN, INT_MIN};

// Maps a page point p to the client pixel p * zoom + offset. The offset is therefore in pixels,
// which is why panning adds cursor movements to it unscaled.
gfx2d::SMatrix CameraMatrix(const SCamera2D& c)
{
    return gfx2d::SMatrix{c.zoom, 0.0f, 0.0f, c.zoom, float(c.offset[0]), float(c.offset[1])};
}

// Falls back to the given text when the string table yields an empty string, so the caller has a
// caption to measure and draw.
std::string Text(std::uint32_t id, const char* fallback)
{
    const std::string text = LoadResString(id).ToUtf8();
    return text.empty() ? fallback : text;
}

} // namespace

// ---- camera

void CTolmirView::Fit2D(std::int32_t width, std::int32_t height, const std::optional<SBox2D>& screenBox)
{
    // The box is collected in page units. f says how its vertical centre is turned into a drawn
    // coordinate: 1 as it stands, -1 mirrored.
    SBox2D box;
    double f = 1.0;
    if (screenBox && !screenBox->IsEmpty()) {
        // Inverts the camera to bring the screen box back to page units. With zoom 2 and offset
        // 100, screen x 300 becomes (300 - 100) / 2 = 100. This has to happen before the zoom and
        // offset are overwritten below.
        const double z = m_cam2D.zoom;
        box.Add((screenBox->xmin - m_cam2D.offset[0]) / z, (screenBox->ymin - m_cam2D.offset[1]) / z);
        box.Add((screenBox->xmax - m_cam2D.offset[0]) / z, (screenBox->ymax - m_cam2D.offset[1]) / z);
    } else {
        const std::int32_t kind = GetKind();
        if (kind == 3 || kind == 4) {
            // The template belongs to the plan, so the lock has to span both the lookup and the
            // reading of its extents. GetSelectionTemplate takes the same lock again, so it must
            // stay re-entrant.
            const CCPOwnerLock lock(&m_doc);
            if (CSchablone* t = GetSelectionTemplate()) {
                box = t->GetExtents(1);
                // The extents have the opposite vertical sense to the drawn page: what has its
                // centre at cy is drawn around -cy. The screen box branch needs no flip because
                // its box comes from drawn coordinates.
                f = -1.0;
            }
        } else if (kind == 6) {
            const STemplateLayout& layout = m_doc.GetSheetContainer()->GetLayout();
            box.Add(0.0, 0.0);
            box.Add(layout.GetExtentX(), layout.GetExtentY());
        }
        // Without a template, a sheet size or a kind handled above, a unit square around (0.5,
        // 0.5) is fitted, so the divisions below have a real extent to work with.
        if (box.IsEmpty()) {
            box = SBox2D{};
            box.Add(0.0, 0.0);
            box.Add(1.0, 1.0);
            f = 1.0;
        }
    }
    box.xmin -= kFitBorder;
    box.ymin -= kFitBorder;
    box.xmax += kFitBorder;
    box.ymax += kFitBorder;
    const double qx = width / (box.xmax - box.xmin);
    const double qy = height / (box.ymax - box.ymin);
    // A client area without width or height leaves the camera as it was. Written as a negated
    // comparison, the test also rejects NaN.
    if (!(qx > 0.0) || !(qy > 0.0))
        return;
    // The smaller ratio makes the whole box fit. A 100 x 50 box grows to 104 x 54 with the border;
    // in a 1040 x 540 window both ratios are 10, and x = 0 lands at 520 - 50 * 10 = 20 pixels,
    // which is the border of 2 units.
    const double zoom = std::min(qx, qy);
    m_cam2D.zoom = float(zoom);
    const double cx = 0.5 * (box.xmin + box.xmax), cy = 0.5 * (box.ymin + box.ymax);
    m_cam2D.offset[0] = width / 2 - cx * zoom;
    m_cam2D.offset[1] = height / 2 - f * cy * zoom;
    m_cam2D.offset[2] = 0.0;
}

void CTolmirView::Zoom2DAbout(double factor, double x, double y)
{
    m_cam2D.zoom = float(m_cam2D.zoom * factor);
    m_cam2D.offset[0] = (m_cam2D.offset[0] - x) * factor + x;
    m_cam2D.offset[1] = (m_cam2D.offset[1] - y) * factor + y;
    m_cam2D.offset[2] *= factor;
}

// ---- mouse on the 2D pages

void CTolmirView::OnMouseWheel2D(std::int32_t delta, SPoint2 client)
{
    const std::int32_t kind = GetKind();
    // The information page scrolls one line per wheel message, whatever the size of delta.
    if (kind == 2) {
        OnVScroll(delta > 0 ? 0 : 1);
        return;
    }
    if (kind == 5) {
        // The wheel is ignored while the middle button drags the diagram, so zooming and panning
        // do not mix.
        if (GetMode() != 1 || !m_diagram || (m_buttons2D & kButtonMiddle))
            return;
        // Faster wheel turns zoom further: a delta of 240 gives 0.04. Smaller deltas than 120
        // still count as a full notch of 0.02.
        const double step = kDiagramZoomStep * std::max(1.0, std::abs(delta) / 120.0);
        {
            const CCPOwnerLock lock(&m_doc); // the diagram reads the curves the rebuild refreshes
            m_diagram->ZoomAt(CPoint2D(client.x, client.y), delta < 0 ? -step : step);
        }
        Host().Invalidate();
        return;
    }
    Zoom2DAbout(delta > 0 ? kWheelStep : 1.0 / kWheelStep, client.x, client.y);
    Host().Invalidate();
}

void CTolmirView::OnLButtonDown2D(SPoint2 p, std::uint32_t)
{
    const std::int32_t kind = GetKind();
    if (kind != 3 && kind != 4)
        return;
    // The zoom box takes two clicks, not a drag: the first, in mode 2, stores a corner and enters
    // mode 3; the second fits the box and returns to mode 2, ready for another box.
    if (GetMode() == 2) {
        m_zoomAnchor = p;
        SetMode(3);
    } else if (GetMode() == 3) {
        SetMode(2);
        const SPoint2 size = Host().GetClientSize();
        // Adding both clicks as points orders the corners, so the box may be spanned in any
        // direction. If it counts as empty, Fit2D fits the whole page instead.
        SBox2D box;
        box.Add(p.x, p.y);
        box.Add(m_zoomAnchor.x, m_zoomAnchor.y);
        Fit2D(size.x, size.y, box);
        Host().Invalidate();
    }
}

void CTolmirView::OnLButtonUp2D(SPoint2 p, std::uint32_t keys)
{
    const std::int32_t kind = GetKind();
    if (kind == 5) {
        if (!m_diagram)
            return;
        if (m_pendingTool == 0) {
            if (GetMode() != 1)
                return;
            // Stays -1 when the click hits no curve. The page is then null, and passing it on
            // clears the selection in the frame.
            std::int32_t curve = -1;
            {
                const CCPOwnerLock lock(&m_doc);
                curve = m_diagram->SelectCurveAt(CPoint2D(p.x, p.y));
            }
            if (m_cadUI) {
                std::unique_ptr<CSelectedObject> page;
                if (curve >= 0)
                    page = MakePage(EPageKind::MassDistCurve, m_doc, curve);
                m_cadUI->SetSelectedObject(std::move(page));
            }
            Host().Invalidate();
        } else if (RunDiagramTool(p, MDEVENT_CLICK)) {
            Host().Invalidate();
        }
        return;
    }
    if (kind == 3 || kind == 4)
        CCADViewEx::OnLButtonUp(p, keys);
}

void CTolmirView::OnRButtonDown2D(SPoint2 p)
{
    const std::int32_t kind = GetKind();
    if (kind == 5) {
        // The cancel has to run before m_pendingTool is cleared, because RunDiagramTool picks the
        // tool to notify by that member.
        const bool changed = m_pendingTool != 0 && RunDiagramTool(p, MDEVENT_CANCEL);
        m_pendingTool = 0;
        if (changed)
            Host().Invalidate();
        return;
    }
    // Cancels a half-finished zoom box: going back to mode 2 makes the next click set a new first
    // corner.
    if ((kind == 3 || kind == 4) && GetMode() == 3) {
        SetMode(2);
        Host().Invalidate();
    }
}

// Dispatches on m_pendingTool, so the caller must leave it set during the call. Without a diagram,
// or for an id that has no case here, nothing changes and the result is false.
bool CTolmirView::RunDiagramTool(SPoint2 p, std::int32_t stage)
{
    if (!m_diagram)
        return false;
    const CPoint2D at(p.x, p.y);
    // The tools read and add curves of the distribution the rebuild refreshes.
    const CCPOwnerLock lock(&m_doc);
    switch (m_pendingTool) {
    case ID_MD_DIGITIZE: return m_diagram->OnDigitizeTargetCurve(at, stage) != 0;
    case ID_MD_LABEL_CIRCLE: return m_diagram->OnPointLabelCircle(at, stage) != 0;
    case ID_MD_LABEL_SQUARE: return m_diagram->OnPointLabelSquare(at, stage) != 0;
    case ID_MD_DISTANCE_X: return m_diagram->OnHorizontalDistance(at, stage) != 0;
    case ID_MD_DISTANCE_Y: return m_diagram->OnVerticalDistance(at, stage) != 0;
    default: return false;
    }
}

void CTolmirView::OnMButtonDown(SPoint2 p)
{
    m_buttons2D |= kButtonMiddle;
    // Start point of a diagram pan, in client pixels. The drawing pages do not use it; they pan by
    // the difference of screen positions in OnMouseMove2D.
    m_middleDrag = CPoint2D(p.x, p.y);
    CCADViewEx::OnMButtonDown(p);
}

void CTolmirView::OnMButtonUp(SPoint2 p)
{
    m_buttons2D &= ~kButtonMiddle;
    CCADViewEx::OnMButtonUp(p);
}

void CTolmirView::OnMouseMove2D(SPoint2 client, SPoint2 screen)
{
    const std::int32_t kind = GetKind();
    // The previous position is read before it is overwritten, and it is stored for all kinds and
    // modes, so a pan that starts later begins from the latest move and does not jump.
    const SPoint2 last = g_last2DCursor;
    g_last2DCursor = screen;
    if (kind == 5) {
        if (GetMode() != 1 || !m_diagram)
            return;
        if (m_pendingTool != 0) {
            Host().DeactivateTooltip();
        } else {
            const CCPOwnerLock lock(&m_doc);
            const CPoint2D v = m_diagram->ToValues(CPoint2D(client.x, client.y));
            // The ranges may run in either direction, hence the min and max of both ends. Outside
            // them the pointer is off the plotted values and the tooltip goes away.
            const CMDDiagram::SRanges& r = m_diagram->GetRanges();
            if (v.x >= std::min(r.x0, r.x1) && v.x <= std::max(r.x0, r.x1) && v.y >= std::min(r.y0, r.y1) &&
                v.y <= std::max(r.y0, r.y1)) {
                // The text is sent again only when the pointer has really moved; a repeated move
                // message at the same place is skipped. Values 123.44 and 56.7 show as "123.4,
                // 57".
                if (!(client == m_lastTooltip)) {
                    char text[64];
                    std::snprintf(text, sizeof text, "%.1f, %.0f", v.x, v.y);
                    Host().ShowTooltip(text);
                }
            } else {
                Host().DeactivateTooltip();
            }
            m_lastTooltip = client;
        }
        bool changed = false;
        // Dragging with the middle button takes precedence over a pending tool, so the tool gets
        // no move events while the diagram is being panned.
        if (m_buttons2D & kButtonMiddle) {
            const CCPOwnerLock lock(&m_doc);
            changed = m_diagram->Pan(m_middleDrag.x - client.x, m_middleDrag.y - client.y) != 0;
            // Re-anchors after each move, because Pan is given only the step since the last one.
            // Without this the whole distance would be added again on every move.
            m_middleDrag = CPoint2D(client.x, client.y);
        } else if (m_pendingTool != 0) {
            changed = RunDiagramTool(client, MDEVENT_MOVE);
        }
        if (changed)
            Host().Invalidate();
        return;
    }
    if (kind == 6 || kind == 3 || kind == 4) {
        // INT_MIN marks that no cursor position has been recorded yet. The first move then only
        // stores one, since a difference to it would throw the page far away.
        if (GetMode() == 1 && (m_buttons2D & kButtonMiddle) && last.x != INT_MIN) {
            m_cam2D.offset[0] += screen.x - last.x;
            m_cam2D.offset[1] += screen.y - last.y;
            Host().Invalidate();
        }
        if (GetMode() == 3) {
            // Moving corner of the rubber band that DrawPlanPage paints in mode 3.
            m_zoomCursor = client;
            Host().Invalidate();
        }
    }
}

// Returning false leaves the scrolling to the caller, which happens when no 2D page is shown or
// its kind has no case below.
bool CTolmirView::Scroll(std::int32_t kind, std::int32_t dx, std::int32_t dy)
{
    if (!IsPage2DShown())
        return false;
    const SPoint2 size = Host().GetClientSize();
    switch (GetKind()) {
    case 2:
        if (dy != 0)
            OnVScroll(dy < 1 ? 1 : 0);
        return true;
    case 3:
    case 4:
    case 6:
        if (kind == 0 || kind == 2) {
            m_cam2D.offset[0] += kScrollPixels * dx;
            m_cam2D.offset[1] -= kScrollPixels * dy;
        } else if (kind == 1) {
            // Only the sign of dx + dy counts: each call zooms by one fixed step about the window
            // centre, and a sum of 0 zooms in. The diagram below scales its step with the sum
            // instead.
            Zoom2DAbout(dx + dy >= 0 ? kWheelStep : 1.0 / kWheelStep, size.x / 2, size.y / 2);
        }
        Host().Invalidate();
        return true;
    case 5: {
        // Without a diagram there is nothing to move, but the page still counts as having taken
        // the scroll.
        if (!m_diagram)
            return true;
        const CCPOwnerLock lock(&m_doc);
        if (kind == 0 || kind == 2)
            m_diagram->Pan(kScrollPixels * dx, -kScrollPixels * dy);
        else if (kind == 1)
            m_diagram->ZoomAt(CPoint2D(size.x / 2, size.y / 2), (dx + dy) * kDiagramZoomStep);
        Host().Invalidate();
        return true;
    }
    default:
        return false;
    }
}

std::int32_t CTolmirView::GetCursorId() const
{
    if (GetKind() == 5) {
        // The pending tool decides on the diagram page. The digitizing tool has no cursor of its
        // own and falls to the arrow.
        switch (m_pendingTool) {
        case ID_MD_LABEL_CIRCLE: return IDC_LABEL_CIRCLE;
        case ID_MD_LABEL_SQUARE: return IDC_LABEL_SQUARE;
        case ID_MD_DISTANCE_X: return IDC_DISTANCE_X;
        case ID_MD_DISTANCE_Y: return IDC_DISTANCE_Y;
        default: return 0;
        }
    }
    return GetMode() == 2 || GetMode() == 3 ? IDC_ZOOM_BOX : 0;
}

// ---- commands

bool CTolmirView::OnView2D(std::uint32_t id)
{
    // Copies of the state before the command. Comparing them afterwards shows whether to repaint
    // and whether the camera must be fitted anew.
    const bool side = m_planSideView;
    const std::int32_t subView = m_toolSubView;
    const std::int32_t options = m_toolOptions;
    const std::int32_t drawing = m_drawingOptions;
    switch (id) {
    case ID_2D_CROSS_SECTION: m_planSideView = false; break;
    case ID_2D_SIDE_VIEW: m_planSideView = true; break;
    case ID_2D_TOOL_SECTION: m_toolSubView = 0; break;
    case ID_2D_TOOL_CENTER_TOP: m_toolSubView = 1; break;
    case ID_2D_TOOL_CENTER_BOTTOM: m_toolSubView = 2; break;
    case ID_2D_TOOL_FRONT_TOP: m_toolSubView = 3; break;
    case ID_2D_TOOL_FRONT_BOTTOM: m_toolSubView = 4; break;
    case ID_2D_PRODUCT_CONTOUR: m_toolOptions ^= 1; break;
    case ID_2D_PREVIOUS_PASS: m_toolOptions ^= 2; break;
    case ID_2D_FLAT_SEGMENT: {
        // The flat option is part of the flags the tool drawings are requested with, so the cached
        // groove and half drawings of all products are freed. Otherwise drawings made under the
        // previous setting could be shown again.
        m_toolOptions ^= 4;
        const CCPOwnerLock lock(&m_doc);
        if (CKaliberplan* plan = m_doc.GetKaliberplan())
            plan->ForEachPass([](CWalzprodukt* product) {
                if (product)
                    product->FreeDrawings(CACHE_GROOVE | CACHE_HALVES);
            });
        break;
    }
    case ID_2D_BREAK_POINTS: m_drawingOptions ^= 1; break;
    case ID_2D_DIMENSIONS: m_drawingOptions ^= 2; break;
    case ID_SHEET_FIRST:
    case ID_SHEET_PREVIOUS:
    case ID_SHEET_NEXT:
    case ID_SHEET_LAST: {
        const CCPOwnerLock lock(&m_doc);
        C2DTemplateContainer* sheet = m_doc.GetSheetContainer();
        // A negative page count is treated as 0 before the conversion, which would otherwise turn
        // it into a huge unsigned number.
        const unsigned count = unsigned(std::max(sheet->GetPageCount(), 0));
        const unsigned page = sheet->GetCurrentPage();
        // The target stays inside the sheet: with 3 pages, next on page 2 stays at 2, and previous
        // on page 0 stays at 0 instead of wrapping round. On an empty sheet, next keeps the
        // current page and last gives 0.
        unsigned next = page;
        if (id == ID_SHEET_FIRST)
            next = 0;
        else if (id == ID_SHEET_PREVIOUS)
            next = page > 0 ? page - 1 : 0;
        else if (id == ID_SHEET_NEXT)
            next = count > 0 ? std::min(page + 1, count - 1) : page;
        else
            next = count > 0 ? count - 1 : 0;
        sheet->SetCurrentPage(next);
        ZoomAll();
        Host().Invalidate();
        // Returns here because a page change touches none of the four copied members, so the
        // comparison below would take it for no change.
        return true;
    }
    default: return false;
    }
    if (side == m_planSideView && subView == m_toolSubView && options == m_toolOptions && drawing == m_drawingOptions)
        return true;
    // Another drawing has another extent and is fitted again. Toggled options keep the same
    // drawing, so the user's zoom and pan survive.
    if (side != m_planSideView || subView != m_toolSubView)
        ZoomAll();
    Host().Invalidate();
    return true;
}

// ---- selection context and template

SSelectionContext CTolmirView::GetSelectionContext() const
{
    const CSelectedObject* page = m_cadUI ? m_cadUI->GetSelectedObject() : nullptr;
    // The dereference below relies on this test also failing for a null page. A page of another
    // document must not steer this view.
    if (!PageOfThisDoc(page))
        return {0, 0};
    switch (page->GetPageKind()) {
    case EPageKind::ToolDimensions:
    case EPageKind::RawMaterial: return {0, -1};
    case EPageKind::FinishedProduct: return {-1, std::int32_t(page->GetPageItemIndex())};
    default: break;
    }
    const CCPOwnerLock lock(&m_doc);
    const CKaliberplan* plan = m_doc.GetKaliberplan();
    if (!plan)
        return {0, 0};
    const auto [pass, position] = plan->GetSelectedPosition();
    if (pass < 0 || position < 0)
        return {0, 0};
    return {pass, position};
}

// Picks the cached drawing for the selection and sets the visibility of its parts by the options.
// The result belongs to the plan, so a caller must already hold the document lock and keep it
// until done with the pointer.
CSchablone* CTolmirView::GetSelectionTemplate()
{
    const SSelectionContext ctx = GetSelectionContext();
    const CCPOwnerLock lock(&m_doc);
    CKaliberplan* plan = m_doc.GetKaliberplan();
    if (!plan || ctx.pass < -1)
        return nullptr;
    CWalzprodukt* product = nullptr;
    bool flag = false;
    if (ctx.pass == -1) {
        product = plan->GetLastProduct();
        flag = plan->GetColdDimensions() != 0;
    } else {
        product = plan->GetProduct(ctx.pass);
        flag = ctx.position < 0;
    }
    if (!product)
        return nullptr;
    // For the product itself (position -1) the first position stands in wherever a single section
    // is drawn.
    const std::int32_t index = std::max(ctx.position, 0);
    const STemplateLayout& layout = m_doc.GetSheetContainer()->GetLayout();
    const std::int32_t kind = GetKind();
    CCachedDrawing* drawing = nullptr;
    bool section = true;
    if (kind == 3 && m_planSideView) {
        drawing = product->GetProductDrawing(layout, flag);
        section = false;
    } else if (kind == 4 && m_toolSubView != 0) {
        // Bit 4 of the tool options is passed on as flag 0x100, so toggling it requests a
        // different drawing from the product.
        const unsigned flat = (m_toolOptions & 4) ? 0x100u : 0u;
        switch (m_toolSubView) {
        case 1: drawing = product->GetToolDrawing(layout, 10u | flat); break;
        case 2: drawing = product->GetToolDrawing(layout, 6u | flat); break;
        case 3: drawing = product->GetDrawing(layout, 10u | flat); break;
        case 4: drawing = product->GetDrawing(layout, 6u | flat); break;
        default: break;
        }
        // If the product has no drawing for the chosen sub-view, the tool section is shown
        // instead. The side view above has no such fallback and then yields no template.
        section = drawing == nullptr;
    } else if (kind != 3 && kind != 4) {
        return nullptr;
    }
    if (section) {
        CWalzposition* position = index < product->GetSize() ? product->GetAt(index) : nullptr;
        if (!position)
            return nullptr;
        if (kind == 3) {
            drawing = position->GetTemplate(layout, flag);
        } else {
            drawing = position->GetToolTemplate(layout);
            // Visibility is set anew on each call, because the drawing is cached and would
            // otherwise keep the state of earlier options. The finished product always shows the
            // part with ident 0 and never the one with ident 1; passes follow bits 1 and 2 of the
            // tool options.
            if (auto* t = dynamic_cast<CSchablone*>(drawing); t && t->GetGeometry()) {
                if (CGeo* contour = t->GetGeometry()->FindByIdent(0))
                    contour->SetVisible(ctx.pass < 0 || (m_toolOptions & 1) ? 1u : 0u);
                if (CGeo* previous = t->GetGeometry()->FindByIdent(1))
                    previous->SetVisible(ctx.pass >= 0 && (m_toolOptions & 2) ? 1u : 0u);
            }
        }
    }
    auto* t = dynamic_cast<CSchablone*>(drawing);
    if (!t)
        return nullptr;
    // Bit 2 rules over bit 1: with options 3 all dimensions show, with 2 those of type 9 are
    // hidden, and with 1 none show, because the dimensions as a whole are off.
    if (!(m_drawingOptions & 2)) {
        t->SetBemVisible(0);
    } else {
        for (const auto& bem : t->GetDimensions())
            bem->SetVisible(bem->GetType() != kBreakPointDimension || (m_drawingOptions & 1) ? 1 : 0);
    }
    return t;
}

// ---- pages

void CTolmirView::DrawPlanPage(const SDrawTarget& target)
{
    gfx2d::CGraphics& g = *target.graphics;
    g.Clear(0xFFFFFFFFu);
    // Held until the end of the drawing, as the template and its dimensions belong to the plan and
    // its update thread may replace them.
    const CCPOwnerLock lock(&m_doc);
    CSchablone* t = GetSelectionTemplate();
    if (!t)
        return;
    // The badge follows the template actually drawn, not the selection, so caption and colour
    // match the dimensions on the page.
    const bool cold = t->scaledCopy != 0;
    const std::string title = cold ? Text(IDS_COLD, "cold") : Text(IDS_WARM, "warm");
    const gfx2d::CFont& font = GetDefaultFont(g);
    const gfx2d::SSizeF size = g.MeasureString(title, font);
    // Placed in window pixels before the camera is applied, so the badge stays in the top right
    // corner, one pixel from the edges, at any zoom or pan.
    const gfx2d::SRectF badge{float(target.PrintableWidth()) - size.width - 1.0f, 1.0f, size.width, size.height};
    g.FillRectangle(gfx2d::GetCachedBrush(cold ? kColdBadge : kWarmBadge), badge);
    g.DrawString(title, font, gfx2d::GetCachedBrush(0xFF000000u), gfx2d::SPointF{badge.x, badge.y});

    g.Save();
    g.MultiplyTransform(CameraMatrix(m_cam2D));
    S2DPaintDesc desc;
    desc.passKind = 2;
    desc.graphics = &g;
    desc.colorSetup = &GetColorSetup(target.UsesPrinterColors());
    if (CGroupArray* geometry = t->GetGeometry())
        Draw2D(*geometry, desc);
    // Drawn after the geometry so that lines and figures lie on top of it; the visibility was set
    // in GetSelectionTemplate.
    for (const auto& bem : t->GetDimensions())
        if (bem && bem->GetVisible())
            DrawBem(*bem, desc);
    g.Restore();
    // The camera is already undone here, because both corners of the zoom box are client pixels.
    // The band is a screen aid and is left out of prints.
    if (GetMode() == 3 && !target.IsPrinting()) {
        const float ax = float(m_zoomAnchor.x), ay = float(m_zoomAnchor.y);
        const float cx = float(m_zoomCursor.x), cy = float(m_zoomCursor.y);
        const gfx2d::SRectF box{std::min(ax, cx), std::min(ay, cy), std::abs(cx - ax), std::abs(cy - ay)};
        g.FillRectangle(gfx2d::GetCachedBrush(0x649696FFu), box);
        g.DrawRectangle(gfx2d::CPen{0xC89696FFu, 1.0f}, box);
    }
}

void CTolmirView::DrawSheet(const SDrawTarget& target)
{
    gfx2d::CGraphics& g = *target.graphics;
    g.Clear(0xFFFFFFFFu);
    // A plan change the rebuild notifies empties the sheet under the lock.
    const CCPOwnerLock lock(&m_doc);
    C2DTemplateContainer* sheet = m_doc.GetTemplateDrawing();
    if (!sheet)
        return;
    g.Save();
    if (target.IsPrinting()) {
        // A sheet not shown yet is laid out first: the layout leaves its first page current.
        sheet->EnsureLayout(g, S2DDrawArea{});
        // Print pages count from 1, the pages of the sheet from 0.
        sheet->SetCurrentPage(unsigned(target.printPage - 1));
        // 1:1 on paper: millimetres to the printer's pixels.
        const double sx = target.widthMm > 0 ? double(target.width) / target.widthMm : 1.0;
        const double sy = target.heightMm > 0 ? double(target.height) / target.heightMm : 1.0;
        g.ScaleTransform(float(sx), float(sy));
    } else {
        g.MultiplyTransform(CameraMatrix(m_cam2D));
    }
    sheet->DrawAt(g, S2DDrawArea{});
    g.Restore();
}

// Builds the page afresh from the document on each call, for the screen, for one printed page or
// just to measure. Only drawing on the screen changes the scroll members; printing and measuring
// leave them alone.
double CTolmirView::DrawInformation(const SDrawTarget& target, bool measureOnly)
{
    gfx2d::CGraphics& g = *target.graphics;
    if (!measureOnly)
        g.Clear(0xFFFFFFFFu);
    C2DContainer page;
    SInfoOutput info;
    info.graphics = &g;
    info.deviceWidth = target.width;
    info.deviceHeight = target.height;
    info.widthMm = target.widthMm;
    info.heightMm = target.heightMm;
    info.topMargin = target.marginTop;
    info.bottomMargin = target.marginBottom;
    if (target.IsPrinting())
        info.printPage = target.printPage;
    const SInfoPages pages = GenTolmirInfo(&m_doc, m_doc.GetTitle(), page, g, info);
    if (measureOnly && target.IsPrinting()) {
        // Whole pages up to the last, which never counts as full: the count of pages this gives
        // is the pages the blocks fill.
        const double printable = target.PrintableHeight();
        // With 3 pages of printable height 1000 and 400 used on the last, the result is 2 * 1000 +
        // 400 = 2400, provided kInfoScrollExtra leaves that much room. The upper limit keeps a
        // full last page from counting as one page more.
        return (pages.count - 1) * printable + std::clamp(pages.lastUsed, 0.0, std::max(printable - kInfoScrollExtra, 0.0));
    }
    // Each printed page holds only its own blocks, from its top.
    const double offset = target.IsPrinting() || measureOnly ? 0 : m_infoScroll;
    S2DDrawArea area;
    area.width = target.PrintableWidth();
    // Layout and Arrange give the page its size without painting, so the height read below is
    // valid in both branches.
    if (measureOnly) {
        page.Layout(g, area);
        page.Arrange(g, area);
    } else {
        g.Save();
        g.TranslateTransform(0.0f, float(-offset));
        page.DrawAt(g, area);
        g.Restore();
    }
    const double content = page.GetSize().height + page.GetTop() + page.GetBottom();
    if (!target.IsPrinting() && !measureOnly) {
        m_infoPage = std::max(target.height, 1);
        // Leaves 10 pixels of space below the content. A height of 1490.2 gives 1491 + 10 = 1501;
        // with a window of 600 the furthest scroll position is 901.
        m_infoScrollMax = std::int32_t(std::ceil(content)) + 10;
        m_infoScroll = std::clamp(m_infoScroll, 0, std::max(m_infoScrollMax - m_infoPage, 0));
        Host().SetVerticalScroll(m_infoScrollMax, m_infoPage, m_infoScroll);
    }
    return content;
}

void CTolmirView::OnVScroll(std::int32_t code, std::int32_t pos)
{
    // The page height of the last drawing is used, or the client height before the first one. At
    // least 1 keeps the line step and the scroll bar's page size positive.
    const std::int32_t page = std::max(m_infoPage > 0 ? m_infoPage : Host().GetClientSize().y, 1);
    const std::int32_t line = std::max(page / 10, 1);
    std::int32_t at = m_infoScroll;
    switch (code) {
    case 0: at -= line; break;
    case 1: at += line; break;
    case 2: at -= page; break;
    case 3: at += page; break;
    case 4:
    case 5: at = pos; break;
    case 6: at = 0; break;
    // Overshoots on purpose; the clamp below brings it back to the last position that still fills
    // the window.
    case 7: at = m_infoScrollMax; break;
    default: return;
    }
    // The range is known only after the page has been drawn once. Until then it is 0 and the
    // position stays at 0.
    m_infoScroll = std::clamp(at, 0, std::max(m_infoScrollMax - page, 0));
    Host().SetVerticalScroll(m_infoScrollMax, page, m_infoScroll);
    Host().Invalidate();
}

// Drops the old diagram first, so it is gone even when no new one follows. A null m_diagram is a
// normal state that the mouse, scroll and drawing code tests for.
void CTolmirView::RebuildDiagram()
{
    m_diagram.reset();
    const CCPOwnerLock lock(&m_doc);
    CMassenverteilung* md = m_doc.GetMassenverteilung();
    if (!md)
        return;
    const CMasListArray& curves = md->Curves();
    // A diagram needs at least one visible curve with two or more points; a single point spans no
    // line to plot. The search stops at the first such curve.
    bool any = false;
    for (std::int64_t i = 0; i < curves.GetSize() && !any; ++i)
        any = curves[i].GetProperties().bVisible && curves[i].GetPoints().GetSize() >= 2;
    if (any)
        m_diagram = std::make_unique<CMDDiagram>(md);
}

void CTolmirView::DrawDiagramPage(const SDrawTarget& target)
{
    gfx2d::CGraphics& g = *target.graphics;
    g.Clear(0xFFFFFFFFu);
    if (!m_diagram)
        return;
    const CCPOwnerLock lock(&m_doc);
    // Set before each drawing because the same diagram serves window and printer; the next repaint
    // brings back the window's size after a print.
    m_diagram->SetOuterRect({0, 0, target.PrintableWidth(), target.PrintableHeight()});
    m_diagram->Draw(g, target.IsPrinting());
}

// ---- output

EOutputPage CTolmirView::GetOutputPage()
{
    if (!IsPage2DShown())
        return EOutputPage::Scene3D;
    switch (GetKind()) {
    case 2: return EOutputPage::Information;
    case 6: return EOutputPage::Sheet;
    // Kinds 3, 4 and 5 share this answer; DrawPage then tells them apart by the kind.
    default: return EOutputPage::Drawing2D;
    }
}

std::int32_t CTolmirView::GetSheetPageCount()
{
    const CCPOwnerLock lock(&m_doc);
    C2DTemplateContainer* sheet = m_doc.GetTemplateDrawing();
    if (!sheet)
        return 0;
    // The pages are the groups that hold widgets, whether the sheet was laid out yet or not.
    return std::int32_t(std::count_if(sheet->GetGroups().begin(), sheet->GetGroups().end(),
                                      [](const auto& group) { return !group.empty(); }));
}

double CTolmirView::MeasureInformationPage(const SDrawTarget& target)
{
    return DrawInformation(target, true);
}

void CTolmirView::DrawPage(const SDrawTarget& target)
{
    if (!target.graphics)
        return;
    switch (GetKind()) {
    case 2: DrawInformation(target, false); break;
    case 5: DrawDiagramPage(target); break;
    case 6: DrawSheet(target); break;
    case 3:
    case 4: DrawPlanPage(target); break;
    // A kind without a 2D page still gets a white background, so no stale pixels remain on the
    // target.
    default: target.graphics->Clear(0xFFFFFFFFu); break;
    }
}

std::string CTolmirView::GetDocumentPath()
{
    return m_doc.GetPathName().string();
}

std::string CTolmirView::GetDocumentTitle()
{
    return m_doc.GetTitle().ToUtf8();
}

SSheetPaper CTolmirView::GetSheetPaper()
{
    return SheetPaperOf(m_doc.GetSheetContainer()->GetLayout());
}
