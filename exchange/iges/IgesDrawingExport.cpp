// Drawing pages as IGES (IgesDrawingExport.h).

#include "exchange/iges/IgesDrawingExport.h"

#include "exchange/CadJob.h"
#include "exchange/iges/IgesWriter.h"
#include "foundation/settings/DrawingExportSettings.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Composite.h"
#include "geometry/curves/Spline.h"
#include "platform/CLocaleNumbers.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Puts a drawing page into IGES template by template: the outlines, hatching and dimensions are
// written first, then the subfigure that lists them, then its placed instance. ExportDrawingToIges
// drives the run and hands the work to CDrawingWriter, which changes the writer's attribute and
// status inputs in scopes that restore them. A parent cites its children by directory entry
// number, so children come first and the drawing entity comes last. Dimension numbers travel back
// in the records' `entity` field and a hatch number through HatchSlot, and both must be collected
// before the next template starts.
constexpr double kFormatArcTolerance = 0.03;       // splines as arcs and lines (drawing rule)
constexpr double kFormatHatchPolylineTolerance = 0.1;
constexpr std::int32_t kHatchPolylineMaxSegments = 1000;
constexpr double kCentreMarkHalf = 0.4;      // mm
constexpr double kPlaneDisplaySize = 3.5;
constexpr double kNoOffset = tol::kNoLength;
constexpr std::int32_t kNoteFonts[] = {1, 2, 3, 6, 12, 13, 14, 17, 18, 19, 1001, 1002, 1003};
constexpr std::int32_t kViewLevel = 256;

// The index is clamped into the table, so a profile value outside it still gives a listed font: -3
// gives 1, 3 gives 6, and 20 ends at the last slot, 1003.
std::int32_t NoteFont(std::int32_t index)
{
    return kNoteFonts[std::clamp<std::int32_t>(index, 0, static_cast<std::int32_t>(std::size(kNoteFonts)) - 1)];
}

// Moves the reference point and the coordinates of the elements by the same offset. The text boxes
// stay as they are because they are relative to the anchor, and lengths such as `arcRadius` do not
// change under a shift.
void TranslateDimension(SIgesDimension& d, const CVektor& o)
{
    d.point = d.point + o;
    for (SIgesDimElement& e : d.elements) {
        e.anchor = e.anchor + o;
        e.p1 = e.p1 + o;
        e.p2 = e.p2 + o;
        e.arc.Translate(o);
    }
}

bool IsSplineOrComposite(const CGeo& geo)
{
    return geo.IsSpline() || geo.IsComposite();
}

class CDrawingWriter {
public:
    CDrawingWriter(CIgesWriter& w, const S2DexportSettings& p, double paperX, double paperY)
        : m_w(w), m_p(p), m_x(paperX), m_y(paperY)
    {
    }

    std::int32_t HatchSlot() const { return m_hatch; }

    // Writes the plane as the coefficients of Ax + By + Cz = D, with D taken as the dot product of
    // normal and origin. For the origin (10, 5, 0) and the normal (1, 0, 0), D is 10. The 0 after
    // the coefficients says that no curve bounds the plane.
    std::int32_t WritePlane(const CVertex& origin, const CVektor& normal)
    {
        m_w.BeginDirEntry(108);
        m_w.WritePiece("108,");
        const double d = normal.x * origin.x + normal.y * origin.y + normal.z * origin.z;
        const double v[] = {normal.x, normal.y, normal.z, d};
        m_w.WriteReals(v, 4, ',');
        m_w.WritePiece("0,");
        const double q[] = {origin.x, origin.y, origin.z, kPlaneDisplaySize};
        m_w.WriteReals(q, 4, ';');
        return m_w.WriteDirEntry();
    }

    std::int32_t WriteNameProperty(const CString& name)
    {
        m_w.BeginDirEntry(406, 15);
        m_w.WritePiece("406,1,");
        m_w.WriteHollerith(name.ToUtf8(), ';');
        return m_w.WriteDirEntry();
    }

    // The box holds x low, x high, y low, y high, z low, z high, with each low value first. The
    // planes and the name property must be complete before the 410 begins, because it lists their
    // entry numbers.
    std::int32_t WriteView(std::int32_t h, double scale, const double box[6], const CString& name)
    {
        const CVertex low{box[0], box[2], box[4]}, high{box[1], box[3], box[5]};
        // The order is fixed by the 410: left, top, right, bottom. A braced list is evaluated from
        // left to right, so the planes also go into the file in this order. For the box 0 to 100
        // by 0 to 50 their D values are 0, 50, 100 and 0.
        const std::int32_t planes[] = {WritePlane(low, {1, 0, 0}), WritePlane(high, {0, 1, 0}), WritePlane(high, {1, 0, 0}),
                                       WritePlane(low, {0, 1, 0})};
        std::int32_t nameProperty = 0;
        {
            CIgesDepth physical(m_w.Status().physical);
            nameProperty = WriteNameProperty(name);
        }
        // The view's level and use flag are set only now, so the planes and the name property
        // above are written without them.
        CIgesScopedValue level(m_w.Attributes().level, kViewLevel);
        CIgesScopedValue use(m_w.Status().entityUse, 1);
        m_w.BeginDirEntry(410);
        m_w.SetLabel("VIEW");
        m_w.WritePiece("410,");
        m_w.WriteInt(h, ',');
        m_w.WriteReal(scale, ',');
        for (std::int32_t p : planes)
            m_w.WriteInt(p, ',');
        // No back or front clipping plane, no associativities, and one property, whose number
        // follows.
        m_w.WritePiece("0,0,0,1,");
        m_w.WriteInt(nameProperty, ';');
        return m_w.WriteDirEntry();
    }

    // Draws the cross as one path through five points. For a centre at (10, 20) it runs (10,
    // 20.4), (10, 19.6), (10, 20), (9.6, 20), (10.4, 20).
    std::int32_t WriteCentreMark(const CVertex& c)
    {
        CVertexArray points;
        points.Add(c + CVektor{0, kCentreMarkHalf, 0});
        points.Add(c - CVektor{0, kCentreMarkHalf, 0});
        // The path returns to the centre here; without this point it would cut diagonally from the
        // lower end to the left end.
        points.Add(c);
        points.Add(c - CVektor{kCentreMarkHalf, 0, 0});
        points.Add(c + CVektor{kCentreMarkHalf, 0, 0});
        CIgesScopedValue use(m_w.Status().entityUse, 1);
        return m_w.WriteCopiousData(2, 12, points);
    }

    // One display element; its entry number, or 0 for a kind without an entity.
    std::int32_t WriteBemElement(const SIgesDimElement& e)
    {
        switch (e.kind) {
        case 1: {
            if (!m_w.ColourFixed())
                m_w.Attributes().colour = 5;
            const std::string text = e.text.ToUtf8();
            const double x0 = e.box[0], x1 = e.box[1], y0 = e.box[2], y1 = e.box[3];
            const double c = std::cos(e.angle), s = std::sin(e.angle);
            // The note starts at the left edge of the box, a quarter of its height above the
            // bottom, and this offset is then turned by the text angle about the anchor. With a
            // box of 0 to 20 by 0 to 8 the offset is (0, 2) at angle 0 and (-2, 0) at a quarter
            // turn.
            const double lx = x0, ly = y0 + (y1 - y0) / 4.0;
            const CVertex start{e.anchor.x + c * lx - s * ly, e.anchor.y + s * lx + c * ly, e.anchor.z};
            m_w.BeginDirEntry(212);
            m_w.WritePiece("212,1,");
            m_w.WriteInt(std::max(e.text.GetLength(), 1), ',');
            // The full box width, but only two thirds of its height as the character height: a box
            // 9 high gives 6.
            const double v[] = {x1 - x0, 2.0 * (y1 - y0) / 3.0};
            m_w.WriteReals(v, 2, ',');
            m_w.WriteInt(NoteFont(m_p.iges_font), ',');
            // A slant of a quarter turn means upright characters; the second value rotates the
            // whole text.
            const double w[] = {std::numbers::pi / 2.0, e.angle};
            m_w.WriteReals(w, 2, ',');
            m_w.WritePiece("0,0,");
            const double p[] = {start.x, start.y, start.z};
            m_w.WriteReals(p, 3, ',');
            m_w.WriteHollerith(text, ';');
            return m_w.WriteDirEntry();
        }
        case 7: {
            m_w.BeginDirEntry(214, e.arrowSize == 0.0 ? 4 : 2);
            m_w.WritePiece("214,1,");
            // The head is a third as wide as it is long, so an arrow size of 3 gives 3 and 1. The
            // depth comes before the points, and the tip's z serves for the tail too.
            const double v[] = {e.arrowSize, e.arrowSize / 3.0, e.p1.z, e.p1.x, e.p1.y, e.p2.x, e.p2.y};
            m_w.WriteReals(v, 7, ';');
            return m_w.WriteDirEntry();
        }
        case 10: {
            // WriteArc returns success rather than an entry number, so the number is taken from
            // the writer once the entity count shows that something was written.
            const std::int32_t before = m_w.EntityCount();
            m_w.WriteArc(e.arc);
            return m_w.EntityCount() != before ? m_w.LastEntry() : 0;
        }
        case 11: {
            CVertexArray points;
            // A witness line begins with an undrawn gap between its first two points. Giving the
            // start twice makes that gap zero long, so the line is visible from p1 on.
            points.Add(e.p1);
            points.Add(e.p1);
            points.Add(e.p2);
            return m_w.WriteCopiousData(1, 40, points);
        }
        default:
            return 0;
        }
    }

    struct SParts {
        std::int32_t note = 0, leader1 = 0, leader2 = 0, witness1 = 0, witness2 = 0;
    };

    // A slot holding 0 is free, and a number that finds both slots taken is dropped. After 11, 13
    // and 15 the slots hold 11 and 13.
    static void FillFirstFree(std::int32_t& first, std::int32_t& second, std::int32_t n)
    {
        if (first == 0)
            first = n;
        else if (second == 0)
            second = n;
    }

    // Writes the elements in order and sorts their numbers into the roles a dimension entity can
    // cite. Arcs, further notes and a third arrow or line are still written, but no role refers to
    // them. A role that stays 0 goes out as a null pointer.
    SParts WriteBemElements(const SIgesDimension& d)
    {
        SParts parts;
        for (const SIgesDimElement& e : d.elements) {
            const std::int32_t n = WriteBemElement(e);
            if (n == 0)
                continue;
            if (e.kind == 1 && parts.note == 0)
                parts.note = n;
            else if (e.kind == 7)
                FillFirstFree(parts.leader1, parts.leader2, n);
            else if (e.kind == 11)
                FillFirstFree(parts.witness1, parts.witness2, n);
        }
        return parts;
    }

    // Leaves the entry number in `d.entity`, with 0 when nothing was written. An unknown type or a
    // text without elements still returns 1, so it does not stop the template.
    int WriteBem(SIgesDimension& d)
    {
        d.entity = 0;
        // Sets the colour to the value it already has, purely for the restore at the end of the
        // scope: WriteBemElement may overwrite the colour while writing a text.
        CIgesScopedValue colour(m_w.Attributes().colour, m_w.Attributes().colour);
        if (d.type == 1) {
            if (!d.elements.empty())
                d.entity = WriteBemElement(d.elements.front());
            return 1;
        }
        if (d.type < 2 || d.type > 6)
            return 1;
        SParts parts;
        {
            // The elements become physically dependent on their dimension except for type 5, the
            // label. This block must close before the parent entity starts, otherwise the parent
            // would get the raised dependence as well.
            CIgesDepth physical(m_w.Status().physical, d.type != 5);
            CIgesScopedValue use(m_w.Status().entityUse, 1);
            parts = WriteBemElements(d);
        }
        CIgesScopedValue use(m_w.Status().entityUse, 1);
        CIgesScopedValue hierarchy(m_w.Status().hierarchy, d.type == 2 || d.type == 3 ? 1 : m_w.Status().hierarchy);
        switch (d.type) {
        case 2:
        case 3:
            m_w.BeginDirEntry(216);
            m_w.WritePiece("216,");
            m_w.WriteInt(parts.note, ',');
            m_w.WriteInt(parts.leader1, ',');
            m_w.WriteInt(parts.leader2, ',');
            m_w.WriteInt(parts.witness1, ',');
            m_w.WriteInt(parts.witness2, ';');
            break;
        case 4: {
            m_w.BeginDirEntry(222);
            m_w.WritePiece("222,");
            m_w.WriteInt(parts.note, ',');
            m_w.WriteInt(parts.leader1, ',');
            const double c[] = {d.point.x, d.point.y};
            m_w.WriteReals(c, 2, ';');
            break;
        }
        case 5:
            m_w.BeginDirEntry(210);
            m_w.WritePiece("210,");
            m_w.WriteInt(parts.note, ',');
            m_w.WritePiece("1,");
            m_w.WriteInt(parts.leader1, ';');
            break;
        default: {
            m_w.BeginDirEntry(202);
            m_w.WritePiece("202,");
            m_w.WriteInt(parts.note, ',');
            m_w.WriteInt(parts.witness1, ',');
            m_w.WriteInt(parts.witness2, ',');
            const double v[] = {d.point.x, d.point.y, d.arcRadius};
            m_w.WriteReals(v, 3, ',');
            m_w.WriteInt(parts.leader1, ',');
            m_w.WriteInt(parts.leader2, ';');
            break;
        }
        }
        d.entity = m_w.WriteDirEntry();
        return 1;
    }

    // Writes one template as a subfigure definition and its instance. A template without members
    // still gets both, with an empty list. Returns 0 when a member or dimension failed or the
    // writer was aborted.
    int WriteTemplate(SIgesTemplate& t)
    {
        // HatchSlot is read after each template, so an old number left here would be listed again
        // for a template without hatching.
        m_hatch = 0;
        // True when the dimensions belong to the drawing as annotations and not to the subfigure.
        // They then miss the instance's placement and need sheet coordinates of their own.
        const bool a = m_p.use_drawing != 0 && m_p.bem_in_part == 0;
        // A positive paper height is added to y while a positive width adds nothing to x; for a
        // negative width it is the other way round. On a sheet of 841 by 594 a template at (100,
        // -200) is placed at (100, 394).
        const CVektor o{std::min(m_x, 0.0) + t.x, std::max(m_y, 0.0) + t.y, 0.0};
        std::vector<std::int32_t> list;
        {
            CIgesDepth physical(m_w.Status().physical);
            for (const SIgesTemplateMember& m : t.members) {
                if (!m.geometry)
                    continue;
                if (!WriteMember(m, a, o, list))
                    return 0;
            }
            if (!t.dimensions.empty()) {
                CIgesScopedValue hierarchy(m_w.Status().hierarchy, 1);
                CIgesScopedValue font(m_w.Attributes().lineFont, 1);
                const bool moved = o.Length() >= kNoOffset;
                for (SIgesDimension& d : t.dimensions) {
                    CIgesScopedValue colour(m_w.Attributes().colour, d.type == 1   ? m_p.color_text
                                                                     : d.type == 5 ? m_p.color_centerline
                                                                                   : m_p.color_annotation);
                    if (a) {
                        // The shift is made on a copy, so the caller's record keeps its template
                        // coordinates. Only the entry number is carried back, and
                        // ExportDrawingToIges collects it from there.
                        SIgesDimension clone = d;
                        if (moved)
                            TranslateDimension(clone, o);
                        if (!WriteBem(clone))
                            return 0;
                        d.entity = clone.entity;
                    } else {
                        if (!WriteBem(d))
                            return 0;
                        if (d.entity != 0)
                            list.push_back(d.entity);
                    }
                    // The mark uses the unshifted point, not the clone's, because it goes into the
                    // subfigure's list even when the dimension does not, and the instance moves it
                    // into place.
                    if (d.type == 4 && m_p.arcpoint != 0 && d.point.x >= t.extents[0] && d.point.x <= t.extents[1] &&
                        d.point.y >= t.extents[2] && d.point.y <= t.extents[3])
                        list.push_back(WriteCentreMark(d.point));
                }
            }
            CIgesScopedValue colour(m_w.Attributes().colour, 0);
            CIgesScopedValue hierarchy(m_w.Status().hierarchy, 1);
            m_w.WriteSubfigureDefinition(t.name, list);
        }
        CIgesScopedValue colour(m_w.Attributes().colour, 0);
        CIgesScopedValue hierarchy(m_w.Status().hierarchy, 1);
        // LastEntry must still be the definition written just above; any entity written in between
        // would be instanced in its place. The physical dependence has ended by now, so the
        // instance stands on its own.
        m_w.WriteSubfigureInstance(m_w.LastEntry(), o.x, o.y, o.z);
        return m_w.CheckAborted() ? 0 : 1;
    }

    // Writes the 404 from numbers that already exist. `origins` runs parallel to `views` and is
    // read at the same index, so it must be at least as long.
    int WriteDrawing(const std::vector<std::int32_t>& views, const std::vector<CVertex>& origins,
                     const std::vector<std::int32_t>& annotations, const std::vector<std::int32_t>& properties)
    {
        std::vector<std::int32_t> props;
        // Null numbers are dropped before counting, since the count written must match the
        // pointers that follow it.
        for (std::int32_t p : properties)
            if (p != 0)
                props.push_back(p);
        m_w.BeginDirEntry(404);
        m_w.WritePiece("404,");
        m_w.WriteInt(static_cast<std::int64_t>(views.size()), ',');
        for (std::size_t i = 0; i < views.size(); ++i) {
            m_w.WriteInt(views[i], ',');
            const double v[] = {origins[i].x, origins[i].y};
            m_w.WriteReals(v, 2, ',');
        }
        m_w.WriteInt(static_cast<std::int64_t>(annotations.size()), ',');
        for (std::int32_t n : annotations)
            m_w.WriteInt(n, ',');
        m_w.WriteInt(0, ',');
        // The terminator has to follow the very last value: the count itself when there are no
        // properties, otherwise the last property number.
        m_w.WriteInt(static_cast<std::int64_t>(props.size()), props.empty() ? ';' : ',');
        for (std::size_t i = 0; i < props.size(); ++i)
            m_w.WriteInt(props[i], i + 1 < props.size() ? ',' : ';');
        m_w.WriteDirEntry();
        return 1;
    }

private:
    // Writes one member's outline and, if asked, its hatching, and adds to `list` the numbers the
    // subfigure must contain. A member that writes no entity is not listed and not hatched, yet
    // counts as success.
    int WriteMember(const SIgesTemplateMember& m, bool a, const CVektor& o, std::vector<std::int32_t>& list)
    {
        std::int32_t font = 0, colour = 0;
        switch (m.lineMode) {
        case 0:
            font = 3, colour = m_p.color_helpline;
            break;
        case 1:
            font = 2, colour = m_p.color_dashed;
            break;
        case 2:
            font = 4, colour = m_p.color_centerline;
            break;
        case 3:
            font = 5, colour = m_p.color_helpline;
            break;
        case 4:
            font = 1, colour = m_p.color_contour;
            break;
        default:
            break;
        }
        std::int32_t number = 0;
        {
            CIgesScopedValue lineFont(m_w.Attributes().lineFont, font);
            CIgesScopedValue colourValue(m_w.Attributes().colour, colour);
            // Makes WriteGeometry take the colour set above instead of the geometry's own. The
            // flag has no scope object, so it is cleared by hand before the failure return further
            // down.
            m_w.SetColourFixed(true);
            const std::int32_t before = m_w.EntityCount();
            int ok = 1;
            if (m.geometry->IsSpline() && m_p.splineconvert != 0) {
                std::unique_ptr<CComposite> arcs = static_cast<const CSpline&>(*m.geometry).ApproximateByArcs(kFormatArcTolerance);
                // A spline without an arc approximation writes nothing and does not fail the
                // export.
                ok = arcs ? m_w.WriteComposite(*arcs) : 1;
            } else {
                ok = m_w.WriteGeometry(m.geometry);
            }
            m_w.SetColourFixed(false);
            if (!ok)
                return 0;
            if (m_w.EntityCount() != before) {
                number = m_w.LastEntry();
                list.push_back(number);
            }
        }
        if (!m.hatched || number == 0)
            return 1;
        CIgesScopedValue lineFont(m_w.Attributes().lineFont, 1);
        CIgesScopedValue colourValue(m_w.Attributes().colour, m_p.color_hatch);
        if (m_p.entity_230 != 0) {
            std::int32_t boundary = number;
            // The hatch will be an annotation in sheet coordinates, while the outline is in
            // template coordinates. A subfigure around the outline gives the hatch a boundary at
            // the sheet position. The instance is blanked so the outline is not drawn twice; the
            // definition is written before the blank scope starts.
            if (a) {
                m_w.WriteSubfigureDefinition(CString("HatchSubfigure"), {number});
                CIgesScopedValue blank(m_w.Status().blank, 1);
                boundary = m_w.WriteSubfigureInstance(m_w.LastEntry(), o.x, o.y, o.z);
            }
            CIgesScopedValue use(m_w.Status().entityUse, 1);
            CIgesScopedValue matrix(m_w.Attributes().matrix, 0);
            m_w.BeginDirEntry(230);
            m_w.WritePiece(platform::FormatC("230,%d,1,0.0,0.0,0.0,%G,%G,0;", boundary, m.hatchSpacing, m.hatchAngle), true);
            const std::int32_t hatch = m_w.WriteDirEntry();
            // As an annotation the hatch leaves through HatchSlot; listed in the subfigure as
            // well, it would be placed a second time by the instance.
            if (a)
                m_hatch = hatch;
            else
                list.push_back(hatch);
            return 1;
        }
        // Single hatch lines: only a spline or composite outline has a polygon to hatch; a
        // hatch that yields no segment writes nothing.
        if (!IsSplineOrComposite(*m.geometry))
            return 1;
        std::unique_ptr<CVertexArray> polygon = m.geometry->GetPolyline(0, kFormatHatchPolylineTolerance, kHatchPolylineMaxSegments);
        // Fewer than three points enclose no area, so there is nothing to hatch.
        if (!polygon || polygon->GetSize() < 3)
            return 1;
        std::unique_ptr<CVertexArray> lines = CVertexArray::HatchLines(*polygon, CVertex{0, 0, 0}, m.hatchAngle, m.hatchSpacing);
        if (lines && lines->GetSize() > 0)
            list.push_back(m_w.WriteCopiousData(1, 31, *lines));
        return 1;
    }

    CIgesWriter& m_w;
    const S2DexportSettings& m_p;
    double m_x;
    double m_y;
    std::int32_t m_hatch = 0;
};

} // namespace

// Maps the template kind to one of the layout's scales: kind 12 takes `scales[5]`, while kind 7 is
// 1.0 whatever the layout says. Kinds outside 0 to 21 also give 1.0, and `scales[4]` is not read.
double IgesTemplateScale(const SIgesSheetLayout& layout, std::int32_t kind)
{
    const double* f = layout.scales;
    if (kind == 0)
        return f[2];
    if (kind == 4 || kind == 15)
        return f[0];
    if (kind >= 5 && kind <= 9)
        return 1.0;
    if (kind == 12)
        return f[5];
    if (kind == 13 || kind == 14)
        return f[3];
    if ((kind >= 1 && kind <= 3) || kind == 10 || kind == 11 || (kind >= 16 && kind <= 21))
        return f[1];
    return 1.0;
}

int ExportDrawingToIges(CIgesWriter& writer, const S2DexportSettings& profile, const SIgesSheetLayout& layout,
                        std::vector<SIgesTemplate>& templates)
{
    const S2DexportSettings p = profile;
    SIgesAttributes& attr = writer.Attributes();
    attr.textFont = p.iges_font;
    attr.lineFont = 1;
    attr.level = 1;
    attr.matrix = 0;
    attr.view = 0;
    // With the default sheet of 594 by 841 in landscape, x becomes 841 and y 594.
    const double x = layout.landscape ? layout.paperHeight : layout.paperWidth;
    const double y = layout.landscape ? layout.paperWidth : layout.paperHeight;
    CDrawingWriter w(writer, p, x, y);
    const bool drawing = p.use_drawing != 0;
    std::int32_t sizeProperty = 0, unitsProperty = 0;
    if (drawing) {
        writer.BeginDirEntry(406, 16);
        writer.WritePiece("406,2,");
        // The paper extents may carry a sign, which WriteTemplate uses for placement; the size
        // property takes lengths only.
        const double v[] = {std::fabs(x), std::fabs(y)};
        writer.WriteReals(v, 2, ';');
        sizeProperty = writer.WriteDirEntry();
        writer.BeginDirEntry(406, 17);
        writer.WritePiece("406,2,2,");
        writer.WriteHollerith("MM", ';');
        unitsProperty = writer.WriteDirEntry();
    }
    std::vector<std::int32_t> views, annotations;
    std::vector<CVertex> origins;
    for (SIgesTemplate& t : templates) {
        std::int32_t view = 0;
        if (drawing) {
            const std::int32_t h = static_cast<std::int32_t>(views.size()) + 1;
            // Extents may come in either order, but WriteView relies on low before high. Extents
            // of 80 and 20 in x become 20 and 80.
            const double box[6] = {std::min(t.extents[0], t.extents[1]), std::max(t.extents[0], t.extents[1]),
                                   std::min(t.extents[2], t.extents[3]), std::max(t.extents[2], t.extents[3]), 0.0, 0.0};
            view = w.WriteView(h, IgesTemplateScale(layout, t.kind), box, t.name);
            views.push_back(view);
            origins.push_back(CVertex{t.extents[0], t.extents[2], 0.0});
        }
        int ok = 0;
        {
            // Only this template's entities point to its view; without a drawing the value stays
            // 0, which means no view.
            CIgesScopedValue viewAttr(attr.view, view);
            ok = w.WriteTemplate(t);
        }
        if (!ok)
            return 0;
        // When dimensions are kept in the part they are already subfigure members, so nothing is
        // collected here.
        if (drawing && p.bem_in_part == 0) {
            if (w.HatchSlot() > 0)
                annotations.push_back(w.HatchSlot());
            for (const SIgesDimension& d : t.dimensions)
                if (d.entity > 0)
                    annotations.push_back(d.entity);
        }
    }
    if (drawing) {
        const std::int32_t page = w.WriteNameProperty(CString("Page: 1"));
        CIgesScopedValue use(writer.Status().entityUse, 0);
        w.WriteDrawing(views, origins, annotations, {page, sizeProperty, unitsProperty});
    }
    return writer.CheckAborted() ? 0 : 1;
}

bool WriteIgesDrawingFile(CCadJob& job, const S2DexportSettings& profile, const SIgesSheetLayout& layout,
                          std::vector<SIgesTemplate>& templates)
{
    if (job.Path().IsEmpty()) {
        job.Report(CADMSG_INVALID_PATH);
        return false;
    }
    CIgesWriter writer(job);
    bool ok = writer.WriteStartSection() && writer.WriteGlobalSection();
    if (ok) {
        writer.BeginParameterSection();
        // The terminate section is attempted only when the page succeeded. A failure leaves before
        // Commit, and the message is given only if the user did not stop the job.
        ok = ExportDrawingToIges(writer, profile, layout, templates) && writer.WriteTerminateSection();
    }
    if (!ok) {
        if (!job.StopRequested())
            job.Report(CADMSG_FAILED);
        return false;
    }
    if (!writer.Commit())
        return false;
    job.ReportDropped(); // the curves and surfaces left out, by count and total
    return true;
}
