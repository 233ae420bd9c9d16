#include "app/core/PlanEditorPaint.h"

#include "drawing/paint/Paint2D.h"
#include "gfx2d/Caches.h"
#include "geometry/core/GeoAttachments.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/Wireframe.h"
#include "gfx2d/Graphics.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"

#include <algorithm>

namespace planedit {

namespace {

// Red for the extra zones of an icon (0x00BBGGRR).
constexpr std::uint32_t kZoneColor = 255;

// One pixel wide: the grid's outlines sit on pixel centres.
const gfx2d::CPen kCellOutline{0xFF000000u, 1.0f};
const gfx2d::CPen kPassOutline{kPaintPassOutline, 1.0f};

// How far an icon's polyline may stray from its curve, in pixels: the default wireframe is
// made for drawings at full size and holds many times the points an icon of a few dozen
// pixels can show (and cairo strokes every one of them).
constexpr double kIconChordPixels = 0.5;

// The icon's own wireframe, as fine as the icon's scale needs; Draw2D then uses it.
void AttachIconWireframe(CGeo& geo, float scale)
{
    if (!geo.IsCseg() || !(scale > 0.0f))
        return;
    if (const std::unique_ptr<CVertexArray> polyline =
            geo.GetPolyline(0, kIconChordPixels / scale, kPolylineNoLengthLimit))
        AttachWireframe(geo, CreateWireframeAttachment(*polyline));
}

void DrawZone(CGeo* geo, float scale, S2DPaintDesc& desc)
{
    if (!geo)
        return;
    AttachIconWireframe(*geo, scale);
    geo->SetColor(kZoneColor);
    geo->SetColor2(kZoneColor);
    Draw2D(*geo, desc);
}

} // namespace

void DrawSectionIcon(gfx2d::CGraphics& g, CQuerschnitt& section, const gfx2d::SRectF& box, const CColorSetup* setup)
{
    section.UpdateProductContour();
    const SCSData& d = section.GetCSdata();
    const double width = 2.0 * d.half_width;
    const double height = d.top_half_height + d.bottom_half_height;
    if (!(width > 0.0) || !(height > 0.0))
        return; // no contour to scale
    const float scale = static_cast<float>(std::min(box.width / width, box.height / height));
    const gfx2d::SMatrix saved = g.GetTransform();
    g.TranslateTransform(box.x + box.width / 2, box.y + box.height / 2);
    g.ScaleTransform(scale, scale);
    S2DPaintDesc desc;
    desc.graphics = &g;
    desc.colorSetup = setup;
    if (std::unique_ptr<CGeo> outline = section.BuildSectionDrawing()) {
        outline->SetDrawMode(2); // filled with the second colour
        outline->SetColor(0);
        outline->SetColor2(section.GetTypeColor());
        AttachIconWireframe(*outline, scale);
        Draw2D(*outline, desc);
    }
    for (const int code : {5, 9}) {
        std::unique_ptr<CGeo> groove = section.BuildLeadingGrooveGeometry(code);
        DrawZone(groove.get(), scale, desc);
    }
    if (std::unique_ptr<CGeo> draft = section.BuildDraftGeometry()) {
        DrawZone(draft.get(), scale, desc);
        g.ScaleTransform(-1.0f, 1.0f);
        Draw2D(*draft, desc);
    }
    g.SetTransform(saved);
}

std::string FitCellText(gfx2d::CGraphics& g, const gfx2d::CFont& font, CKaliberplan& plan, int pass, int position,
                        std::int32_t type, int width)
{
    std::string text = CellText(plan, pass, position, type, true);
    if (!text.empty() && g.MeasureString(text, font).width > float(width - 2)) {
        text = CellText(plan, pass, position, type, false);
        if (g.MeasureString(text, font).width > float(width))
            text = "...";
    }
    return text;
}

void PaintPlanGrid(gfx2d::CGraphics& g, const SGridLayout& grid, int width, int height, CKaliberplan* plan,
                   std::int32_t type, const CColorSetup* setup)
{
    g.FillRectangle(gfx2d::GetCachedBrush(kPaintBackground), {0.0f, 0.0f, float(width), float(height)});
    if (!plan)
        return;
    const auto [selPass, selPos] = plan->GetSelectedPosition();
    const int P = plan->GetPassCount();
    const CWalzprodukt* last = plan->GetLastProduct();
    const int N = last ? last->GetSize() : 0;
    const int W = grid.W, H = grid.H, S = grid.S, p = grid.Pitch();
    const float left = 0.0f;

    // The band lies outside the cells when nothing is selected (position -1).
    const gfx2d::CBrush& band = gfx2d::GetCachedBrush(kPaintBand);
    if (grid.orientation == 0)
        g.FillRectangle(band, {left + W / 2.0f, float(H * selPos + W / 2 - S - 2), float(p * P), 4.0f});
    else
        g.FillRectangle(band, {float(p * selPos) + left + W / 2.0f - 2.0f, float(W / 2 - S), 4.0f, float(H * P)});

    const gfx2d::CFont& font = GetSetupFont(g, false);
    const gfx2d::CBrush& black = gfx2d::GetCachedBrush(0xFF000000u);
    const gfx2d::CBrush& white = gfx2d::GetCachedBrush(0xFFFFFFFFu);
    for (int k = 0; k <= P; ++k) {
        gfx2d::SRectF passRect;
        if (grid.orientation == 0)
            passRect = {left + float(k * p), float(-S), float(W), float(N * H)};
        else
            passRect = {left, float(-S + k * H), float(N * p), float(H)};
        // Passes wholly outside the client area paint nothing visible.
        const bool visible = passRect.y < float(height) && passRect.y + passRect.height > 0.0f &&
                             passRect.x < float(width) && passRect.x + passRect.width + grid.G > 0.0f;
        if (!visible)
            continue;
        if (k == selPass)
            g.FillRectangle(gfx2d::GetCachedBrush(kPaintSelectedPass), passRect);
        const bool hasProduct = plan->GetProduct(k) != nullptr;
        for (int i = 0; i < N && hasProduct; ++i) {
            const float x = grid.orientation == 0 ? left + float(k * p) : left + float(i * p);
            const float y = grid.orientation == 0 ? float(i * H - S) : float(k * H - S);
            if (y >= float(height) || y + float(H) <= 0.0f || x >= float(width) || x + float(W) <= 0.0f)
                continue;
            CWalzposition* rp = plan->GetPosition(k, i);
            CQuerschnitt* section = rp ? rp->GetQuerschnitt() : nullptr;
            if (!section)
                continue; // a product shorter than the last one: the cell stays empty
            const bool selected = section->GetSelected() != 0;
            if (selected) {
                g.FillRectangle(gfx2d::GetCachedBrush(kPaintSelectedCell), {x, y, float(W), float(H)});
                g.DrawRectangle(kCellOutline, {x + 0.5f, y + 0.5f, float(W) - 1.0f, float(H) - 1.0f});
            }
            const float inset = 0.1f * float(W);
            DrawSectionIcon(g, *section, {x + inset, y + inset, float(W) - 2 * inset, float(W) - 2 * inset}, setup);

            const std::string text = FitCellText(g, font, *plan, k, i, type, W);
            if (!text.empty())
                g.DrawString(text, font, selected ? white : black, {x + W / 2.0f, y + 5.0f + 0.9f * float(W), 0.0f, 0.0f},
                             gfx2d::EAlign::Center, gfx2d::EAlign::Near);
        }
        const float half = float(grid.G) / 2.0f;
        g.DrawRectangle(kPassOutline, {passRect.x - half + 0.5f, passRect.y + 0.5f, passRect.width + grid.G - 1.0f,
                                       passRect.height - 1.0f});
    }
}

} // namespace planedit
