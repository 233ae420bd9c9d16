/*
 * Paints geometry objects and dimension texts on a 2D graphics. Draw2D walks through groups down
 * to single objects; for each it resolves a colour, puts the matching pen or brush into the paint
 * description and draws the wireframe, fill or hatch with it. The description is shared by the
 * whole walk, so a changed pass or flag is put back afterwards. Dimension elements draw their text
 * first and then pass their group to Draw2D. Geometry has y pointing up and the graphics down, so
 * y is negated wherever points are handed over.
 */
#include "drawing/paint/Paint2D.h"

#include "drawing/dimensions/Bem.h"
#include "drawing/dimensions/BemGde.h"
#include "foundation/entity/Attachments.h"
#include "foundation/settings/ColorSetups.h"
#include "geometry/core/Geo.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/Wireframe.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Widgets and the other 2D helpers fall back on the setup font of the graphics.
const bool kDefaultFontRegistered = [] {
    // Runs during static initialisation, so no caller has to register the font; the constant
    // exists to trigger it.
    gfx2d::SetDefaultFontProvider(&GetDefaultFont);
    return true;
}();

bool HasRow(std::int32_t role)
{
    for (const SColorDefault& row : ColorDefaults())
        if (row.id == role)
            return true;
    return false;
}

// 0x00BBGGRR -> opaque 0xFFRRGGBB.
std::uint32_t ToArgb(std::uint32_t bgr)
{
    // Swaps the outer two colour bytes and discards the input's top byte: 0x00C08040 becomes
    // 0xFF4080C0.
    return 0xFF000000u | ((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
}

const CDrawAttachment* DrawAttachmentOf(const CGeo& geo) { return geo.FindAttachment<CDrawAttachment>(); }

} // namespace

gfx2d::SLogFont ToLogFont(const SFontDesc& font)
{
    gfx2d::SLogFont lf;
    lf.height = font.height;
    lf.weight = font.weight;
    lf.italic = font.italic;
    lf.underline = font.underline;
    lf.strikeout = font.strikeout;
    lf.face = font.face.ToUtf8();
    return lf;
}

const gfx2d::CFont& GetSetupFont(const gfx2d::CGraphics&, bool printing)
{
    return gfx2d::FontFromLogFont(
        ToLogFont(GetColorSetup(printing ? COLORSETUP_USAGE_PRINTER : COLORSETUP_USAGE_SCREEN).GetFont()));
}

const gfx2d::CFont& GetDefaultFont(const gfx2d::CGraphics& g) { return GetSetupFont(g, g.IsPrinting()); }

std::uint32_t GetRoleColor(const CColorSetup* setup, std::int32_t role)
{
    // Without this check the cast below would cut a larger role to 16 bits and fetch another
    // role's colour, such as 3 for 0x10003. White is returned instead.
    if (role < 0 || role > 0xFFFF)
        return 0xFFFFFFu;
    return setup ? setup->GetColor(std::uint16_t(role)) : DefaultColor(std::uint16_t(role), COLORTARGET_SCREEN);
}

std::uint32_t ResolveDrawColor(const CGeo& geo, const CColorSetup* setup, std::int32_t passKind, std::int32_t flags,
                               bool lines)
{
    // Wire passes and the remaining passes use separate roles. In both, highlighting wins over
    // selection. Roles other than 3 and 4 keep their setup colour, so an object's own colour shows
    // neither while it is highlighted or selected nor in passes 7 and 8.
    const bool wirePass = passKind == 2 || passKind == 3 || passKind == 5;
    std::int32_t role;
    if (wirePass)
        role = geo.IsHighlighted() ? 9 : geo.IsSelected() ? 7 : 3;
    else
        role = geo.IsHighlighted() ? 10 : geo.IsSelected() ? 8 : (passKind == 7 || passKind == 8) ? 27 : 4;
    std::uint32_t color = GetRoleColor(setup, role);
    const CDrawAttachment* attachment = DrawAttachmentOf(geo);
    if (role == 3 && (flags & S2DPaintDesc::kShadingOn)) {
        color = GetRoleColor(setup, 5);
    } else if (role == 3 || role == 4) {
        // Filled objects (the default draw style) fill with their second colour.
        std::uint32_t own = geo.GetColor();
        if (!lines && attachment && attachment->GetDrawMode() == 2)
            own = geo.GetColor2();
        // The own colour has three forms: without the default flag it is a colour itself, the flag
        // alone keeps the role's colour, and the flag with further bits names a palette entry in
        // the low 16 bits.
        if (!(own & GEO_COLOR_DEFAULT)) {
            color = own;
        } else if (own != GEO_COLOR_DEFAULT) {
            const std::int32_t palette = std::int32_t(own & 0xFFFFu);
            // Entries without a row in the defaults get fixed colours. These are in blue-green-red
            // order, so 16 is red, 17 green and 18 blue.
            if (HasRow(palette))
                color = GetRoleColor(setup, palette);
            else
                color = palette == 16 ? 0x0000FFu : palette == 17 ? 0x00FF00u : palette == 18 ? 0xFF0000u
                        : palette == 21                             ? 0x000000u
                                                                    : 0xFFFFFFu;
        }
    }
    return color;
}

void GetDrawColor(CGeo& geo, S2DPaintDesc& desc, bool lines)
{
    const std::uint32_t color = ResolveDrawColor(geo, desc.colorSetup, desc.passKind, desc.flags, lines);
    const CDrawAttachment* attachment = DrawAttachmentOf(geo);
    const std::uint32_t argb = ToArgb(color);
    // Sets either the pen or the brush and leaves the other as it was, so a caller that both fills
    // and outlines calls this twice.
    if (lines)
        desc.pen = &gfx2d::GetCachedPen(argb, attachment ? attachment->GetLineType() : 0, 0);
    else
        desc.brush = &gfx2d::GetCachedBrush(argb);
}

void DrawPolylines2D(const CWireframe& wire, S2DPaintDesc& desc)
{
    const gfx2d::CPen& pen = desc.pen ? *desc.pen : gfx2d::GetCachedPen(0xFF000000u, 0, 0);
    const auto vertices = wire.GetVertices();
    std::vector<gfx2d::SPointF> points;
    // The vertices of all polylines lie in one array and the counts cut it up: counts 3 and 2 take
    // vertices 0 to 2 and 3 to 4.
    std::size_t at = 0;
    for (const std::int32_t count : wire.GetCounts()) {
        const std::size_t n = std::size_t(std::max(count, 0));
        // A count that reaches past the vertices ends the drawing, as the runs after it could not
        // be placed either.
        if (at + n > vertices.size())
            break;
        points.clear();
        for (std::size_t i = at; i < at + n; ++i)
            points.push_back({vertices[i].x, -vertices[i].y});
        // Advances before the length test, so a run too short to draw still uses up its vertices.
        at += n;
        if (n >= 2)
            desc.graphics->DrawLines(pen, points.data(), points.size());
    }
}

void FillPolygon2D(const CWireframe& wire, S2DPaintDesc& desc)
{
    const gfx2d::CBrush& brush = desc.brush ? *desc.brush : gfx2d::GetCachedBrush(0xFF000000u);
    const auto vertices = wire.GetVertices();
    std::size_t at = 0;
    for (const std::int32_t count : wire.GetCounts()) {
        // Runs are cut as in DrawPolylines2D, but each is filled as a polygon of its own and needs
        // three points.
        const std::size_t n = std::size_t(std::max(count, 0));
        if (at + n > vertices.size())
            break;
        std::vector<gfx2d::SPointF> points;
        for (std::size_t i = at; i < at + n; ++i)
            points.push_back({vertices[i].x, -vertices[i].y});
        at += n;
        if (n >= 3)
            desc.graphics->FillPolygon(brush, points.data(), points.size());
    }
}

void Draw2D(CGeo& geo, S2DPaintDesc& desc)
{
    // A pass override holds for this object and its members only.
    const std::int32_t pass = desc.passKind;
    const CDrawAttachment* attachment = DrawAttachmentOf(geo);
    // An override of 0 means none. Members of a group inherit the group's pass unless they carry
    // an override themselves.
    if (attachment && attachment->GetPassOverride() != 0)
        desc.passKind = attachment->GetPassOverride();
    // Restores the pass in its destructor, which covers the early returns below as well.
    struct SRestore {
        S2DPaintDesc& d;
        std::int32_t pass;
        ~SRestore() { d.passKind = pass; }
    } restore{desc, pass};

    const bool visible = (geo.GetVisible() & 1) != 0;
    // The group's own visibility is not tested; each member is judged by its own flags in the
    // recursive call.
    if (geo.IsGroupArray()) {
        auto& group = static_cast<CGroupArray&>(geo);
        for (std::int32_t i = 0, n = group.GetSize(); i < n; ++i)
            if (CGeo* member = group.GetAt(i))
                Draw2D(*member, desc);
        return;
    }
    // A hidden object is still painted when it is selected or when the caller asks for hidden ones
    // too.
    if (!geo.IsSelected() && !visible && !(desc.flags & S2DPaintDesc::kHiddenToo))
        return;
    // Visible objects get their lines in pass 2; hidden ones that came this far get them in
    // whatever pass is running.
    if (!visible || desc.passKind == 2) {
        CWireframe* wire = geo.GetWireframe<CWireframe>();
        // The wireframe is made on first use and looked up again, since generating may yield none.
        if (!wire) {
            geo.GenWireframe();
            wire = geo.GetWireframe<CWireframe>();
        }
        if (wire) {
            // The fill comes before the lines so that the outline stays visible on top of it.
            if (attachment && attachment->GetDrawMode() == 2) {
                GetDrawColor(geo, desc, false);
                FillPolygon2D(*wire, desc);
            }
            const std::int32_t flags = desc.flags;
            // With the flag on, a wire pass would give role 5 to the lines. Clearing it for the
            // colour lookup lets objects that are not surfaces keep their own colour.
            if (!geo.IsSurface())
                desc.flags &= ~S2DPaintDesc::kShadingOn;
            GetDrawColor(geo, desc, true);
            desc.flags = flags;
            DrawPolylines2D(*wire, desc);
        }
    }
    // Surfaces in the surface passes are triangles: back end 4 draws none.
    if (geo.IsCseg() && attachment && attachment->GetDrawMode() == 1) {
        const auto polyline = geo.GetPolyline(0, 0.1, kPolylineNoLengthLimit);
        if (!polyline)
            return;
        const CDrawAttachment::SHatch& h = attachment->GetHatch();
        const auto lines = CVertexArray::HatchLines(*polyline, CVertex(h.x, h.y, 0), h.angle, h.spacing);
        if (!lines)
            return;
        // Hatch lines: role 25, thin solid, as edges of their own would be drawn.
        const gfx2d::CPen& pen = gfx2d::GetCachedPen(ToArgb(GetRoleColor(desc.colorSetup, 25)), 0, 0);
        // Two consecutive points make one hatch line, and an odd point at the end is ignored: 5
        // points give 2 lines.
        for (std::int64_t i = 0; i + 1 < lines->GetSize(); i += 2) {
            const CVertex& a = (*lines)[i];
            const CVertex& b = (*lines)[i + 1];
            desc.graphics->DrawLine(pen, {float(a.x), float(-a.y)}, {float(b.x), float(-b.y)});
        }
    }
}

void DrawLabels3D(const CBemGde& element, S2DPaintDesc& desc)
{
    const SBemStyle& style = element.Style();
    if (element.GetKind() == 1 && desc.graphics) {
        const std::string text = element.GetDisplayText().ToUtf8();
        if (!text.empty()) {
            gfx2d::CGraphics& g = *desc.graphics;
            const double height = style.textHeight;
            const gfx2d::CFont& font = gfx2d::GetCachedFont("Arial", float(height), 0);
            const int align = style.alignment;
            CVertex anchor = element.GetA();
            // Bits 8 and 16 set the vertical anchor: both mean the baseline, 8 alone the bottom
            // edge, otherwise the top. Bits 2 and 4 set the horizontal one: both mean the centre,
            // 2 alone the right edge, otherwise the left. So 30 is centred on the baseline.
            const bool baseline = (align & 24) == 24;
            if (baseline) {
                // The top of the text an ascent above the anchor, along the text's up direction.
                const double shift = double(g.GetAscentRatio(font)) * height;
                // The up direction is (-sin, cos): at angle 0 the anchor moves along +y, at 90
                // degrees along -x.
                anchor.x -= std::sin(style.textAngle) * shift;
                anchor.y += std::cos(style.textAngle) * shift;
            }
            const gfx2d::SSizeF size = g.MeasureString(text, font);
            float dx = 0.0f, dy = 0.0f;
            if ((align & 6) == 6)
                dx = -size.width / 2;
            else if ((align & 6) == 2)
                dx = -size.width;
            if (!baseline && (align & 24) == 8)
                dy = -size.height;
            // Saved because the text is drawn in a frame moved to the anchor and turned. The group
            // below must be painted in the caller's frame again.
            const gfx2d::SMatrix saved = g.GetTransform();
            g.TranslateTransform(float(anchor.x), float(-anchor.y));
            // Text angles run counter-clockwise with y up; in the flipped frame the turn is
            // reversed, so 30 degrees becomes 330.
            g.RotateTransform(float(360.0 - style.textAngle * 180.0 / std::numbers::pi));
            g.DrawString(text, font, gfx2d::GetCachedBrush(0xFF000000u), gfx2d::SPointF{dx, dy});
            g.SetTransform(saved);
        }
    }
    // The group is the element's drawing cache: painting may add its wireframes.
    if (const CGroupArray* group = element.GetGroup())
        Draw2D(const_cast<CGroupArray&>(*group), desc);
}

void DrawBem(const CBem& bem, S2DPaintDesc& desc)
{
    // Paints the elements in list order, so later ones lie on top.
    for (const auto& element : bem.Elements())
        if (element)
            DrawLabels3D(*element, desc);
}
