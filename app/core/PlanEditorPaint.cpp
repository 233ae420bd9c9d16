/*
 * Paints the plan grid in layers, later ones over earlier ones: background, selection band, then
 * pass by pass its fill, cells and outline, and last the caption bands. PaintPlanGrid takes its
 * rectangles from the layout functions, hands a cell's section to DrawSectionIcon and its value to
 * FitCellText. Texts are chosen by measuring, so the font that measures has to be the font that
 * draws; RowCaptionTextWidth gives the layout the same measure beforehand. Clip and transform are
 * state of the shared graphics object, and the functions that change them put them back before
 * they return.
 */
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
#include <cmath>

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
    // The tolerance is divided by the scale because the polyline is made in section units, before
    // the transform enlarges it: at scale 4 half a pixel is 0.125 units, at scale 0.5 a whole
    // unit. The negated test also turns away a NaN scale.
    if (!geo.IsCseg() || !(scale > 0.0f))
        return;
    if (const std::unique_ptr<CVertexArray> polyline =
            geo.GetPolyline(0, kIconChordPixels / scale, kPolylineNoLengthLimit))
        AttachWireframe(geo, CreateWireframeAttachment(*polyline));
}

void DrawZone(CGeo* geo, float scale, S2DPaintDesc& desc)
{
    // The geometry builders may return null for a section without the zone, so callers pass their
    // result on unchecked. Both colours are set, so the zone is red whichever of them the drawing
    // uses.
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
    // The contour is brought up to date first, because the extents read next decide the scale.
    section.UpdateProductContour();
    const SCSData& d = section.GetCSdata();
    const double width = 2.0 * d.half_width;
    const double height = d.top_half_height + d.bottom_half_height;
    // Written as negated comparisons so that NaN extents leave here too, before the division and
    // before the transform is touched.
    if (!(width > 0.0) || !(height > 0.0))
        return; // no contour to scale
    // The smaller ratio keeps the proportions and fits both directions: a section 40 wide and 20
    // high in a box of 30 x 30 gets min(0.75, 1.5) = 0.75 and covers 30 x 15 pixels.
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
        // The draft geometry is drawn once as built and once flipped about the section's vertical
        // axis. Its colours and wireframe are still attached from DrawZone, so a plain Draw2D is
        // enough. The flip stays in the transform until the saved matrix returns, so anything
        // drawn between here and there would come out mirrored.
        g.ScaleTransform(-1.0f, 1.0f);
        Draw2D(*draft, desc);
    }
    g.SetTransform(saved);
}

std::string FitText(gfx2d::CGraphics& g, const gfx2d::CFont& font, const std::vector<std::string>& forms, int width)
{
    // A box 40 pixels wide takes a text of up to 38. The first fitting form wins, so the caller's
    // order decides, and the forms have to come longest first.
    const auto fits = [&](const std::string& text) { return g.MeasureString(text, font).width <= float(width - 2); };
    for (const std::string& form : forms)
        if (fits(form))
            return form;
    const std::string dots = "...";
    return fits(dots) ? dots : std::string();
}

std::string FitCellText(gfx2d::CGraphics& g, const gfx2d::CFont& font, CKaliberplan& plan, int pass, int position,
                        std::int32_t type, int width)
{
    std::string text = CellText(plan, pass, position, type, true);
    // A cell without a value leaves before the second CellText call and before any measuring.
    if (text.empty())
        return text;
    return FitText(g, font, {std::move(text), CellText(plan, pass, position, type, false)}, width);
}

int RowCaptionTextWidth(gfx2d::CGraphics& g, int orientation, int passCount, int positionCount)
{
    const gfx2d::CFont& font = GetSetupFont(g, false);
    const int rows = orientation == 0 ? positionCount : passCount + 1;
    // The widest caption is one of the longest numbers; measure the last few rows.
    float widest = 0.0f;
    // With 25 positions as rows, indices 15 to 24 are measured; with fewer than ten rows the lower
    // bound stops at 0. No rows give a width of 0, which the layout takes as no left band.
    for (int r = std::max(rows - 10, 0); r < rows; ++r)
        widest = std::max(widest, g.MeasureString(CaptionForms(orientation, false, r).front(), font).width);
    // Rounded up so that the whole-pixel width given to the layout is not below the measured one.
    return static_cast<int>(std::ceil(widest));
}

std::string FitCaption(gfx2d::CGraphics& g, const SGridLayout& grid, bool column, int index)
{
    const SPixelRect box = column ? ColumnCaptionRect(grid, index) : RowCaptionRect(grid, index);
    return FitText(g, GetSetupFont(g, false), CaptionForms(grid.orientation, column, index), box.width);
}

namespace {

// Draws the text centred horizontally on cx, its top at `top` (or its middle at `top` when
// `middle`): the point form of DrawString places a text's top-left corner, not its centre.
void DrawCentred(gfx2d::CGraphics& g, const std::string& text, const gfx2d::CFont& font, const gfx2d::CBrush& brush,
                 float cx, float top, bool middle)
{
    const gfx2d::SSizeF size = g.MeasureString(text, font);
    g.DrawString(text, font, brush, gfx2d::SPointF{cx - size.width / 2.0f, middle ? top - size.height / 2.0f : top});
}

void PaintCaptions(gfx2d::CGraphics& g, const SGridLayout& grid, int width, int height, int columns, int rows)
{
    const gfx2d::CBrush& bandBrush = gfx2d::GetCachedBrush(kPaintCaptionBand);
    const gfx2d::CFont& font = GetSetupFont(g, false);
    const gfx2d::CBrush& black = gfx2d::GetCachedBrush(0xFF000000u);
    // With W = 80 a row caption is centred 40 pixels below the top of its row; the icon's square
    // there runs from 8 to 72 and has the same middle.
    const auto draw = [&](bool column, int index) {
        const SPixelRect box = column ? ColumnCaptionRect(grid, index) : RowCaptionRect(grid, index);
        const std::string text = FitCaption(g, grid, column, index);
        // A row's caption stands level with the icons of its row.
        if (!text.empty())
            DrawCentred(g, text, font, black, float(box.x) + float(box.width) / 2.0f,
                        float(box.y) + float(column ? box.height : grid.W) / 2.0f, true);
    };
    // The left band goes first and the top band over it, so the corner where they meet belongs to
    // the top band. The clip below starts at captionTop, which keeps the captions of half-scrolled
    // rows out of that corner.
    if (grid.captionLeft > 0) {
        g.FillRectangle(bandBrush, {0.0f, 0.0f, float(grid.captionLeft), float(height)});
        g.Save();
        g.SetClip({0.0f, float(grid.captionTop), float(grid.captionLeft), float(height - grid.captionTop)});
        for (int r = 0; r < rows; ++r) {
            const SPixelRect box = RowCaptionRect(grid, r);
            if (box.y < height && box.y + box.height > grid.captionTop)
                draw(false, r);
        }
        g.Restore();
    }
    g.FillRectangle(bandBrush, {0.0f, 0.0f, float(width), float(grid.captionTop)});
    g.Save();
    g.SetClip({float(grid.captionLeft), 0.0f, float(width - grid.captionLeft), float(grid.captionTop)});
    for (int c = 0; c < columns; ++c) {
        const SPixelRect box = ColumnCaptionRect(grid, c);
        if (box.x < width && box.x + box.width > grid.captionLeft)
            draw(true, c);
    }
    g.Restore();
}

} // namespace

void PaintPlanGrid(gfx2d::CGraphics& g, const SGridLayout& grid, int width, int height, CKaliberplan* plan,
                   std::int32_t type, const CColorSetup* setup)
{
    g.FillRectangle(gfx2d::GetCachedBrush(kPaintBackground), {0.0f, 0.0f, float(width), float(height)});
    if (!plan)
        return;
    const auto [selPass, selPos] = plan->GetSelectedPosition();
    const int P = plan->GetPassCount();
    const CWalzprodukt* last = plan->GetLastProduct();
    // The last product sets the number of positions for the whole grid; a pass with more would
    // show its first N.
    const int N = last ? last->GetSize() : 0;
    const int W = grid.W, H = grid.H, p = grid.Pitch();

    // The cells never paint over the caption bands.
    g.Save();
    g.SetClip({float(grid.captionLeft), float(grid.captionTop), float(width - grid.captionLeft),
               float(height - grid.captionTop)});

    // The band lies outside the cells when nothing is selected (position -1).
    const gfx2d::CBrush& band = gfx2d::GetCachedBrush(kPaintBand);
    const SPixelRect selectedRow = CellRect(grid, {0, selPos});
    // The band runs from the icon centre of the stock to that of the last pass: with W = 60, G =
    // 10 and P = 3 it starts 30 pixels into the first cell and is 210 long, ending 30 pixels into
    // column 3. It is painted before the passes, so their fills and icons cover it.
    if (grid.orientation == 0)
        g.FillRectangle(band, {selectedRow.x + W / 2.0f, float(selectedRow.y + W / 2 - 2), float(p * P), 4.0f});
    else
        g.FillRectangle(band, {selectedRow.x + W / 2.0f - 2.0f, float(selectedRow.y + W / 2), 4.0f, float(H * P)});

    const gfx2d::CFont& font = GetSetupFont(g, false);
    const gfx2d::CBrush& black = gfx2d::GetCachedBrush(0xFF000000u);
    const gfx2d::CBrush& white = gfx2d::GetCachedBrush(0xFFFFFFFFu);
    for (int k = 0; k <= P; ++k) {
        const SPixelRect first = CellRect(grid, {k, 0});
        gfx2d::SRectF passRect;
        if (grid.orientation == 0)
            passRect = {float(first.x), float(first.y), float(W), float(N * H)};
        else
            passRect = {float(first.x), float(first.y), float(N * p), float(H)};
        // Passes wholly outside the client area paint nothing visible.
        const bool visible = passRect.y < float(height) && passRect.y + passRect.height > 0.0f &&
                             passRect.x < float(width) && passRect.x + passRect.width + grid.G > 0.0f;
        if (!visible)
            continue;
        if (k == selPass)
            g.FillRectangle(gfx2d::GetCachedBrush(kPaintSelectedPass), passRect);
        const bool hasProduct = plan->GetProduct(k) != nullptr;
        for (int i = 0; i < N && hasProduct; ++i) {
            const SPixelRect cell = CellRect(grid, {k, i});
            const float x = float(cell.x), y = float(cell.y);
            // Hidden cells are skipped early because an icon is costly: its contour is updated and
            // its geometry built anew at every paint.
            if (cell.y >= height || cell.y + H <= grid.captionTop || cell.x >= width || cell.x + W <= 0)
                continue;
            CWalzposition* rp = plan->GetPosition(k, i);
            CQuerschnitt* section = rp ? rp->GetQuerschnitt() : nullptr;
            if (!section)
                continue; // a product shorter than the last one: the cell stays empty
            // The cell's highlight follows the section's own flag, while the band and the pass
            // fill follow the plan's selected position, so a change of selection has to reach
            // both.
            const bool selected = section->GetSelected() != 0;
            if (selected) {
                g.FillRectangle(gfx2d::GetCachedBrush(kPaintSelectedCell), {x, y, float(W), float(H)});
                // For x = 10 and W = 60 the line runs from 10.5 to 69.5 and so fills pixel columns
                // 10 and 69, both inside the cell.
                g.DrawRectangle(kCellOutline, {x + 0.5f, y + 0.5f, float(W) - 1.0f, float(H) - 1.0f});
            }
            const float inset = 0.1f * float(W);
            DrawSectionIcon(g, *section, {x + inset, y + inset, float(W) - 2 * inset, float(W) - 2 * inset}, setup);

            // The icon ends at 0.9 W and the text starts 5 pixels lower. With W = 60 and T = 14
            // the row is 84 high and the text takes 59 to 73.
            const std::string text = FitCellText(g, font, *plan, k, i, type, W);
            if (!text.empty())
                DrawCentred(g, text, font, selected ? white : black, x + W / 2.0f, y + 5.0f + 0.9f * float(W), false);
        }
        // Half the gap on either side makes neighbouring outlines meet without overlapping: with W
        // = 60 and G = 10 the pass at x = 100 is outlined from 95.5 to 164.5, the next one from
        // 165.5. Drawn after the cells, so their fills do not cover it.
        const float half = float(grid.G) / 2.0f;
        g.DrawRectangle(kPassOutline, {passRect.x - half + 0.5f, passRect.y + 0.5f, passRect.width + grid.G - 1.0f,
                                       passRect.height - 1.0f});
    }
    g.Restore();

    // The captions wait until the cell clip is lifted, since that clip shuts out both bands. The
    // passes count P + 1 because the stock is pass 0.
    const int columns = grid.orientation == 0 ? P + 1 : N;
    const int rows = grid.orientation == 0 ? N : P + 1;
    PaintCaptions(g, grid, width, height, columns, rows);
}

} // namespace planedit
