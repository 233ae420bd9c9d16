/*
 * Turns one page of template widgets into plain records for the IGES writer. IgesPageRecords picks
 * the templates and hands each to IgesTemplateRecord, which calls IgesDimensionRecord for each
 * dimension, and that calls ElementRecord for each display element. The text scale is chosen once
 * per template and passed down unchanged; it measures text boxes and alters no geometry. Where a
 * source value is absent or empty, the record keeps its default.
 */
#include "drawing/sheet/IgesPageRecords.h"

#include "drawing/dimensions/BemGde.h"
#include "drawing/dimensions/BemRadius.h"
#include "drawing/sheet/TemplateLayout.h"
#include "drawing/templates/Schablone.h"
#include "drawing/widgets/TemplateContainer.h"
#include "foundation/entity/Attachments.h"
#include "geometry/core/Constructions.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"

namespace {

// Draw mode of a closed outline that the sheet hatches (Paint2D draws the same).
constexpr std::int32_t kHatchedDrawMode = 1;

// The crossing of the two legs of an angle, or the middle of their first points when they
// run parallel: the vertex CBemAngular measures its arc radius from.
CVertex AngleVertex(const CBemAngular& a)
{
    const CVektor u1 = (a.points[1] - a.points[0]).Normalized();
    const CVektor u2 = (a.points[3] - a.points[2]).Normalized();
    const double cosine = u1.Dot(u2);
    // 1 - cosine² is the squared sine of the angle between the legs, so legs running the same way
    // (cosine 1) and opposite ways (cosine -1) both give 0 and take the midpoint. Legs at 90
    // degrees give 1 and are intersected.
    if (1 - cosine * cosine > tol::kParallel)
        return ClosestPointOfLines(SLine{a.points[0], u1}, SLine{a.points[2], u2}, 0);
    return CVertex(0.5 * (a.points[0].x + a.points[2].x), 0.5 * (a.points[0].y + a.points[2].y),
                   0.5 * (a.points[0].z + a.points[2].z));
}

// The kind decides which fields are filled; a reader must look at the kind before it uses the
// others.
SIgesDimElement ElementRecord(const CBemGde& e, double scale)
{
    SIgesDimElement r;
    r.kind = e.GetKind();
    switch (r.kind) {
    case BEM_KIND_TEXT: {
        r.text = e.GetDisplayText();
        const SBox2D box = e.GetTextExtents(scale);
        // An empty box is not copied, so its limits never reach the record as if they were a size.
        // The order is both x limits, then both y limits, not two corner points.
        if (!box.IsEmpty()) {
            r.box[0] = box.xmin;
            r.box[1] = box.xmax;
            r.box[2] = box.ymin;
            r.box[3] = box.ymax;
        }
        r.anchor = e.GetA();
        r.angle = e.Style().textAngle;
        break;
    }
    case BEM_KIND_DIMENSION_LINE: // with its arrow heads: the tip first
        r.p1 = e.GetA();
        r.p2 = e.GetB();
        r.arrowSize = e.Style().arrowLength;
        break;
    case BEM_KIND_ARC:
        // An arc element may have no circle yet; the record then keeps its default arc.
        if (const CCircle* arc = e.GetArc())
            r.arc = *arc;
        break;
    // Every other kind is passed on as a plain segment from A to B, without an arrow size.
    default:
        r.p1 = e.GetA();
        r.p2 = e.GetB();
        break;
    }
    return r;
}

} // namespace

SIgesSheetLayout IgesSheetLayout(const STemplateLayout& layout)
{
    SIgesSheetLayout s;
    s.paperWidth = layout.paperWidth;
    s.paperHeight = layout.paperHeight;
    s.landscape = layout.landscape != 0;
    // The order IgesTemplateScale reads them in: the record's order of the six scales.
    s.scales[0] = layout.productSideViewScale;
    s.scales[1] = layout.productSectionScale;
    s.scales[2] = layout.toolCenterSectionScale;
    s.scales[3] = layout.toolFrontViewScale;
    s.scales[4] = layout.toolSideViewScale;
    s.scales[5] = layout.toolSectionScale;
    return s;
}

SIgesDimension IgesDimensionRecord(const CBem& dimension, double scale)
{
    SIgesDimension d;
    d.type = dimension.GetType();
    // Null elements are skipped, so an index in the record can be lower than the index in the
    // dimension.
    for (const auto& element : dimension.Elements())
        if (element)
            d.elements.push_back(ElementRecord(*element, scale));
    // The type word and the class must agree: if the cast fails, the point stays at its default.
    if (d.type == BEM_TYPE_RADIUS) {
        if (const auto* radius = dynamic_cast<const CBemRadius*>(&dimension))
            d.point = radius->points[2];
    } else if (d.type == BEM_TYPE_ANGULAR) {
        if (const auto* angular = dynamic_cast<const CBemAngular*>(&dimension)) {
            d.point = AngleVertex(*angular);
            d.arcRadius = angular->GetArcRadius();
        }
    }
    return d;
}

SIgesTemplate IgesTemplateRecord(const CSchablone& drawing, double scale)
{
    SIgesTemplate t;
    t.kind = drawing.kind;
    t.name = drawing.name;
    t.x = drawing.sheetOffset.x;
    t.y = drawing.sheetOffset.y;
    const SBox2D e = drawing.GetExtents(1);
    if (!e.IsEmpty()) {
        t.extents[0] = e.xmin;
        t.extents[1] = e.xmax;
        t.extents[2] = e.ymin;
        t.extents[3] = e.ymax;
    }
    if (const CGroupArray* group = drawing.GetGeometry()) {
        group->ForEachMember([&t](const CGeo& g) {
            SIgesTemplateMember m;
            m.geometry = &g;
            // A member without a draw attachment is still exported, with the default line mode and
            // hatching.
            if (const auto* a = g.FindAttachment<CDrawAttachment>()) {
                m.lineMode = a->GetLineType();
                // Both conditions are needed, since a spacing of 0 gives no distance between hatch
                // lines. Angle and spacing are copied even when this is false, so a reader has to
                // test the flag first.
                m.hatched = a->GetDrawMode() == kHatchedDrawMode && a->GetHatch().spacing > 0.0;
                m.hatchAngle = a->GetHatch().angle;
                m.hatchSpacing = a->GetHatch().spacing;
            }
            t.members.push_back(m);
        });
    }
    for (const auto& dimension : drawing.GetDimensions())
        if (dimension)
            t.dimensions.push_back(IgesDimensionRecord(*dimension, scale));
    return t;
}

std::vector<SIgesTemplate> IgesPageRecords(const std::vector<C2DWidget*>& page, const STemplateLayout& layout)
{
    std::vector<SIgesTemplate> out;
    out.reserve(page.size());
    for (const C2DWidget* widget : page) {
        // The cast gives null for other widgets and for a null entry alike, so both are passed
        // over.
        const auto* t = dynamic_cast<const C2DTemplate*>(widget);
        if (!t)
            continue;
        const CSchablone& drawing = t->GetTemplate();
        // The scale follows the kind of each drawing, so templates on the same page can have their
        // texts measured at different scales.
        out.push_back(IgesTemplateRecord(drawing, layout.GetScaleForKind(drawing.kind)));
    }
    return out;
}
