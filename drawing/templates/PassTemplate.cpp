// CSchablone::ConstructFromPosition, BuildPositionDimensions and IsPlainSection: the two
// templates of a rolling position (product side, kind 11; tool side, kind 12).
//
// Contour curves are piecewise Bezier curves; their "control points" here are the segment
// joints (point i at the parameter of span knot i) and their spans the segments, which is how
// the contour builders lay out a groove: span 0 the roll face, span 1 the flash corner arc,
// span 2 the flank, and the middle joint on the vertical axis.

#include "drawing/templates/Schablone.h"
#include "drawing/templates/TemplateStyle.h"

#include "drawing/dimensions/BemLinear.h"
#include "drawing/dimensions/BemRadius.h"
#include "drawing/dimensions/BemText.h"
#include "drawing/sheet/TemplateLayout.h"
#include "foundation/entity/Attachments.h"
#include "geometry/core/Constructions.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzenabmessung.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Idents by which the dimensions find the elements: the contour request codes less the
// product and tool bits (the section's top half is the upper contour).
constexpr std::int32_t kIdentSection = 0;
// These values are set as idents when the template is built and looked up again by the dimension
// code, so both ends must keep using the same constants.
constexpr std::int32_t kIdentIncoming = 1;
// The two bits also form the request code: ConstructFromPosition ors the side into this value to
// ask the position for the contour, then stores the bare value as the ident.
constexpr std::int32_t kIdentUpper = CACHE_FRONT | CACHE_TOP_HALF;
constexpr std::int32_t kIdentLower = CACHE_FRONT | CACHE_BOTTOM_HALF;
constexpr std::int32_t kIdentUpperRear = CACHE_REAR | CACHE_TOP_HALF;
constexpr std::int32_t kIdentLowerRear = CACHE_REAR | CACHE_BOTTOM_HALF;

using namespace templatestyle;
// Compared with the section type after masking with SECTION_SHAPE_MASK, so it must stay a plain
// shape value without the other type bits.
constexpr std::uint32_t kSquareShape = 2;

// Fitted arcs at or above this radius are straight for the notes.
constexpr double kArcLimit = 1000.0;
// Fitted arcs below this radius count as sharp corners and are skipped by the radius notes.
constexpr double kSmallestRadius = 0.01;
// Corners closer than this to an axis get no corner dimension.
constexpr double kCornerAxisDistance = 0.3;
void StyleWithIdent(CGeo& geo, std::uint32_t colour, std::int32_t lineType, std::int32_t ident)
{
    Style(geo, colour, lineType);
    geo.SetIdent(ident);
}

// Flips the sign of y by mirroring in the plane y = 0, so (12, 8) becomes (12, -8). The mirror
// works on a copy because the caller still needs the original as the upper contour.
std::unique_ptr<CCseg> MirroredInX(const CCseg& curve)
{
    auto copy = std::make_unique<CCseg>(curve);
    copy->Mirror(CVertex(), CVektor(0.0, 1.0, 0.0));
    return copy;
}

// The contour's joints and spans, as the dimensions read them.
struct SContour {
    // Borrowed from the template's geometry group; a SContour must not outlive that geometry.
    const CCseg* curve = nullptr;
    int points = 0; // joints: segments + 1

    // A null pointer or another kind of element leaves points at 0, which makes the object test
    // false. Param, At and Mid dereference the curve, so they need that test first.
    explicit SContour(const CGeo* g)
    {
        if (g && g->IsCseg()) {
            curve = static_cast<const CCseg*>(g);
            // A curve without segments counts as 0 joints, not 1, so a valid contour has at least
            // two joints and the clamp in Param has a proper range.
            points = curve->GetSegmentCount() > 0 ? curve->GetSegmentCount() + 1 : 0;
        }
    }
    explicit operator bool() const { return points > 0; }
    // The parameter "i + f": joint i moved the fraction f into span i.
    double Param(double p) const
    {
        const CKnotenvektor& k = curve->GetKnots();
        // The clamp lets the last joint be addressed through the last span. With 7 joints, 1.75
        // gives span 1 and fraction 0.75, while 6 is clamped to span 5 with fraction 1 and lands
        // on the end knot.
        const int i = std::clamp(static_cast<int>(std::floor(p)), 0, points - 2);
        const double a = k.SpanKnot(i);
        return a + (p - i) * (k.SpanKnot(i + 1) - a);
    }
    CVertex At(double p) const { return curve->GetPoint(Param(p)); }
    double Mid(int span) const { return curve->GetKnots().GetSpanMid(span); }
    bool Straight(int span) const { return curve->GetSegmentDegree(span) <= 1; }
};

// Which quadrant each radius note goes into, shared by every loop of one template.
struct SQuadrants {
    // Counts the notes placed in each quadrant. Concave only reads it; the caller must add the
    // note after choosing, or the same quadrant comes back each time.
    std::array<int, 4> uses{};
    // Convex arcs have their own counter and do not enter uses, so they leave the choice for
    // concave arcs unchanged.
    int convex = 0;

    // Proposes a quadrant for a concave arc: an empty one first, in the order 1, 0, 3, 2, and
    // after that the least used one.
    int Concave(bool lastSpan)
    {
        for (int q : {1, 0, 3, 2})
            if (uses[static_cast<std::size_t>(q)] == 0)
                return q;
        const auto u = [this](int q) { return uses[static_cast<std::size_t>(q)]; };
        int best = 1;
        // On a tie quadrant 1 wins, except for the last span, where 0 does. With uses {1, 1, 1, 1}
        // the result is 1, or 0 on the last span; quadrants 3 and 2 must be strictly less used to
        // take over.
        if (u(0) < u(best) || (lastSpan && u(0) == u(best)))
            best = 0;
        for (int q : {3, 2})
            if (u(q) < u(best))
                best = q;
        return best;
    }
};

} // namespace

// Gathers the contours first, since their size and the roll data set the frame, and then styles
// them, gives them idents and hands them to the group. The template keeps a plain pointer to the
// position, which must outlive it.
std::unique_ptr<CSchablone> CSchablone::ConstructFromPosition(CWalzposition& position, int side,
                                                              const STemplateLayout& layout)
{
    side &= 3;
    const bool tool = side == 2;
    auto t = std::make_unique<CSchablone>();
    t->sourcePosition = &position;
    t->kind = tool ? 12 : 11;
    t->scaledCopy = tool ? 0 : 1;
    CWalzprodukt* product = position.GetProduct();
    CKaliberplan* plan = product ? product->GetPlan() : nullptr;
    CQuerschnitt* section = position.GetQuerschnitt();
    // Without product, plan or section the caller still gets a template, but with no name and no
    // geometry. BuildPositionDimensions copes with the missing geometry.
    if (!product || !plan || !section)
        return t;
    const int index = product->IndexOf(&position);
    const int pass = plan->GetPassIndex(product);
    {
        char number[16];
        // The label counts from 1 while the index counts from 0. The longest int with the colon,
        // the blank and the terminator needs 14 characters at most, so the buffer suffices.
        std::snprintf(number, sizeof number, ": %d", index + 1);
        t->name = product->FormatName(true);
        t->name += CString(number);
    }
    const SCSData& d = section->GetCSdata();
    // A special section may differ above and below the axis, so its lower contour is requested
    // separately; for the others a mirror image of the upper one does.
    const bool special = (d.type & kSpecialSectionBits) != 0;
    const double h = section->GetDimension(CACHE_PRODUCT | CACHE_TOP_HALF);
    const double w = d.half_width;
    const CWalzenabmessung* rolls = plan->GetRollDimensions();

    double c = w;
    if (tool) {
        // Roll segments are counted from the end of the pre-passes, taking at least one pre-pass.
        // Pass 3 with no pre-pass gives entry 2, with two pre-passes entry 1; the clamp keeps
        // early and late passes inside the table.
        const int entry = std::clamp(pass - std::max<int>(plan->GetPrePassCount(), 1), 0, ROLL_SEGMENT_COUNT - 1);
        const double halfSegment = rolls ? rolls->GetData().segment_width[entry] / 2 : 40.0;
        const double groove =
            section->GetExtent(CACHE_GROOVE | CACHE_TOP_HALF | CACHE_FRONT) + std::max(d.flash_corner_radius_front, d.flash_corner_radius_rear) + 1.0;
        // The body must be wide enough for the groove with its larger corner radius and 1 unit of
        // land, even where the roll segment is narrower. This half width also serves as the depth
        // of the body below the axis.
        c = std::max(halfSegment, groove);
    }

    std::unique_ptr<CCseg> upper = AsCseg(position.BuildContourCurve(kIdentUpper | side));
    // The mirror has to be taken here, while upper still owns its curve; further down the curve is
    // moved into the group. If upper is missing, a plain section gets no lower contour either.
    std::unique_ptr<CCseg> lower = special ? AsCseg(position.BuildContourCurve(kIdentLower | side))
                                           : (upper ? MirroredInX(*upper) : nullptr);
    // The axes stick out by a tenth of the half width but at least 10 units: c = 150 gives 15, c =
    // 60 gives 10.
    const double m = std::max(0.1 * c, 10.0);

    if (tool && lower) {
        const double g = rolls ? rolls->GetData().flash_size / 2 : 1.5;
        CPointGrid grid(4, 1);
        // Three straight sides run down, across and up again, beginning and ending half the flash
        // size below the axis. Joined to the lower contour they make an outline that can be
        // hatched.
        grid.Cells() = {CVertex(c, -g, 0), CVertex(c, -c, 0), CVertex(-c, -c, 0), CVertex(-c, -g, 0)};
        const CCseg body(grid, 3, 1);
        auto joined = std::make_unique<CCseg>(lower.get(), &body, 0, tol::kConfusion);
        CDrawAttachment* draw = joined->SetDrawMode(1);
        // The layout flag turns the hatch from +45 to -45 degrees.
        const double angle = layout.reverseHatch[2] ? -kPi / 4 : kPi / 4;
        draw->SetHatch({0.0, 0.0, angle, kHatchSpacing});
        // The joined outline takes the place of the lower contour and later gets its ident. The
        // dimensions therefore find the body's extra spans in it and have to leave them out.
        lower = std::move(joined);
    }

    auto horizontal = std::make_unique<CEdge>(CVertex(-(c + m), 0, 0), CVertex(c + m, 0, 0));
    // For the tool the axis has to pass the bottom of the body at -c, on the product side only the
    // section. With c = 60 and m = 10 the tool's axis reaches down to -70.
    auto vertical = std::make_unique<CEdge>(CVertex(0, tool ? -(c + m) : -(h + m), 0), CVertex(0, h + m, 0));
    // The ident -1 keeps the axes apart from the contour codes and from the section's ident 0.
    StyleWithIdent(*horizontal, kBlue, kThinDashDot, -1);
    StyleWithIdent(*vertical, kBlue, kThinDashDot, -1);

    t->geometry = std::make_unique<CGroupArray>();
    if (std::unique_ptr<CGeo> drawing = section->BuildSectionDrawing()) {
        StyleWithIdent(*drawing, kBlue, kThickSolid, kIdentSection);
        t->AddGeometry(std::move(drawing));
    }
    if (upper) {
        StyleWithIdent(*upper, kContourColor, kThickSolid, kIdentUpper);
        t->AddGeometry(std::move(upper));
    }
    if (lower) {
        StyleWithIdent(*lower, kContourColor, kThickSolid, kIdentLower);
        t->AddGeometry(std::move(lower));
    }
    t->AddGeometry(std::move(horizontal));
    t->AddGeometry(std::move(vertical));

    if (tool) {
        const bool ownRadii = d.flash_radii_set == 1 && d.flash_corner_radius_front != d.flash_corner_radius_rear;
        // The rear contour is drawn only where it differs from the front one: by corner radii that
        // are set and unequal, or by unequal draft angles. Otherwise the two would coincide.
        if (ownRadii || d.draft_angle_front != d.draft_angle_rear) {
            std::unique_ptr<CCseg> upperRear = AsCseg(position.BuildContourCurve(kIdentUpperRear | CACHE_GROOVE));
            if (upperRear) {
                std::unique_ptr<CCseg> lowerRear = special ? AsCseg(position.BuildContourCurve(kIdentLowerRear | CACHE_GROOVE)) : MirroredInX(*upperRear);
                StyleWithIdent(*upperRear, kContourColor, kThickSolid, kIdentUpperRear);
                t->AddGeometry(std::move(upperRear));
                if (lowerRear) {
                    StyleWithIdent(*lowerRear, kContourColor, kThickSolid, kIdentLowerRear);
                    t->AddGeometry(std::move(lowerRear));
                }
            }
        }
        const CWalzprodukt* previous = pass > 0 ? plan->GetProduct(pass - 1) : nullptr;
        // The first pass has no predecessor, and the previous product may have fewer positions.
        // The section is matched by its index along the product, so an index of -1 is ruled out
        // too.
        if (previous && index >= 0 && index < previous->GetSize()) {
            CQuerschnitt* incoming = previous->GetAt(index)->GetQuerschnitt();
            if (std::unique_ptr<CGeo> drawing = incoming ? incoming->BuildSectionDrawing() : nullptr) {
                // The incoming section is shown a quarter turn about the rolling axis from its own
                // drawing: a point (30, 10) goes to (-10, 30).
                drawing->Rotate(CVertex(), CVektor(0.0, 0.0, 1.0), kPi / 2);
                StyleWithIdent(*drawing, kRed, kThickSolid, kIdentIncoming);
                t->AddGeometry(std::move(drawing));
            }
        }
    }
    return t;
}

// A missing position or section also yields false, so false alone does not prove a special
// section. BuildPositionDimensions returns before using the result if there is no section.
bool CSchablone::IsPlainSection() const
{
    const CQuerschnitt* section = sourcePosition ? sourcePosition->GetQuerschnitt() : nullptr;
    return section && (section->GetCSdata().type & kSpecialSectionBits) == 0;
}

// Rebuilds the whole list from the stored geometry, so it can be run again after a layout change.
// One style object passes through the steps and keeps whatever the last step set, which makes
// their order matter.
void CSchablone::BuildPositionDimensions(const STemplateLayout& layout)
{
    dimensions.clear();
    const SContour e40(geometry ? geometry->FindByIdent(kIdentUpper) : nullptr);
    const SContour e36(geometry ? geometry->FindByIdent(kIdentLower) : nullptr);
    const SContour e72(geometry ? geometry->FindByIdent(kIdentUpperRear) : nullptr);
    CQuerschnitt* section = sourcePosition ? sourcePosition->GetQuerschnitt() : nullptr;
    const bool tool = kind == 12;
    const bool plain = IsPlainSection();

    SBox2D box{0.0, 0.0, 0.0, 0.0};
    if (geometry) {
        const SBox3D b = geometry->GetBoundingBox();
        // An empty group reports its minimum above its maximum; the box then stays at zero and the
        // title goes to the origin.
        if (b.xmin <= b.xmax && b.ymin <= b.ymax)
            box = {b.xmin, b.xmax, b.ymin, b.ymax};
    }
    const double xmin = box.xmin, xmax = box.xmax, ymin = box.ymin;

    SBemStyle st = TitleTextStyle(layout.arrowLength, layout.textHeight, 0);

    AddDimension(std::make_unique<CBemText>(st, CVertex(xmin, box.ymin, 0), name));
    // The title stands even when contours or section are missing; the steps below need all three.
    if (!e40 || !e36 || !section)
        return;
    st.textHeight = layout.textHeight;
    const SCSData& d = section->GetCSdata();
    const double w = d.half_width;
    // The middle joint lies on the vertical axis, so its y is the upper half height: with 7 joints
    // it is joint 3 of 0 to 6.
    const double S = e40.At(e40.points / 2).y;
    // On the tool the loops begin after the roll face and the corner arc, which have dimensions of
    // their own below.
    const int s0 = tool ? 2 : 0;

    st.alignment = 8;
    st.lineOffsetFactor = 3.5;
    st.flags = 0;
    AddDimension(std::make_unique<CBemHorz>(st, CVertex(-w, 0, 0), CVertex(w, 0, 0), CVertex(0, S, 0)));

    st.flags = bem_flags::kNoFirstExtension;
    st.lineOffsetFactor = -0.5;
    AddDimension(std::make_unique<CBemVert>(st, CVertex(xmax, 0, 0), CVertex(0, S, 0), CVertex(xmax, S, 0)));

    // On a plain section the lower half height equals the upper one and gets no dimension.
    if (!plain) {
        const double b = tool ? section->GetDimension(CACHE_GROOVE | CACHE_BOTTOM_HALF)
                          : section->GetDimension(CACHE_PRODUCT | CACHE_BOTTOM_HALF);
        st.flags = bem_flags::kNoSecondExtension;
        AddDimension(std::make_unique<CBemVert>(st, CVertex(0, -b, 0), CVertex(xmax, 0, 0), CVertex(xmax, -b, 0)));
    } else if ((d.type & SECTION_SHAPE_MASK) == kSquareShape) {
        // Measures across the section at 45 degrees between opposite points. With q = 20 they are
        // (14.14, 14.14) and (-14.14, -14.14), 40 apart.
        const double q = d.half_diameter;
        const double cs = std::cos(kPi / 4), sn = std::sin(kPi / 4);
        st.flags = 0;
        st.lineOffsetFactor = 1.1;
        const CVertex second(-q * cs, -q * sn, 0);
        AddDimension(std::make_unique<CBemParallel>(st, CVertex(q * cs, q * sn, 0), second, second, kPi / 4));
    }

    // Changes flags, marker size and line offset in the shared style, so a dimension that follows
    // must set its own values or knowingly inherit these.
    const auto radiusNote = [&](const CVertex& p, const CVertex& centre, double r) {
        st.flags = layout.markArcCenters ? bem_flags::kCentreCross : 0;
        st.markerSize = 0.5;
        st.lineOffsetFactor = 0.0;
        const CVektor toCentre = (centre - p).Normalized();
        // The leader runs from the arc towards its centre and ends there or at the cap, whichever
        // comes first. The radius may be negative, hence the absolute value.
        AddDimension(CreateRadiusDimension(st, p, p + toCentre * std::min(kRadiusLeaderCap, std::fabs(r)), centre));
    };

    if (tool) {
        // The groove edge: the flash corner arc (span 1) between the roll face and the flank.
        if (e40.points >= 3) {
            const CVertex A = e40.At(1.0);
            CCircle fit;
            e40.curve->ToCircle(fit, e40.Mid(1));
            const double r = fit.GetRadius();
            if (std::fabs(r) < kArcLimit) {
                const CVertex C = fit.GetCenter();
                // The note sits three quarters along the arc, towards the flank, clear of the
                // joint with the roll face.
                radiusNote(e40.At(1.75), C, r);
                st.flags = bem_flags::kNoSecondExtension;
                st.lineOffsetFactor = 2.0;
                // Gives the horizontal distance of the arc's centre from the vertical axis. The
                // first point lies one radius above the centre, the radius being taken as the
                // distance from C to joint 1.
                AddDimension(std::make_unique<CBemHorz>(st, CVertex(C.x, C.y + (C - A).Length(), 0),
                                                        CVertex(0, S + 0.05 * xmax, 0), CVertex(0, S, 0)));
            }
        }
        if (e72 && e72.points >= 2) {
            CCircle fit;
            // On the rear contour the arc is looked for in the last span. With 7 joints that is
            // span 5, and the note goes to 5.25, a quarter into it.
            e72.curve->ToCircle(fit, e72.Mid(e72.points - 2));
            if (std::fabs(fit.GetRadius()) < kArcLimit)
                radiusNote(e72.At(e72.points - 1.75), fit.GetCenter(), fit.GetRadius());
        }
        if (e40.points >= 2) {
            // Keeps the flags word the dimension before it left.
            const CVertex p = e40.curve->GetPoint(e40.Mid(0));
            st.lineOffsetFactor = 0.0;
            // Measures the gap between the roll faces at the middle of span 0, from the point to
            // its mirror image: a face at y = 1.5 gives 3.
            AddDimension(std::make_unique<CBemVert>(st, CVertex(p.x, -p.y, 0), CVertex(p.x, p.y, 0), CVertex(p.x, -p.y, 0)));
        }
        if (e40.points >= 3) {
            const CVertex A = e40.At(1.0);
            const CVertex B = e40.At(2.0);
            CVektor tangent;
            e40.curve->GetTangentAtKnot(tangent, e40.Param(2.0), 1);
            const CVektor along = tangent.Normalized();
            // A flank parallel to the roll face has no theoretical corner.
            if (std::fabs(along.y) > tol::kParallel && tangent.Length() > tol::kNoLength) {
                // The theoretical corner is where the roll face line through joint 1 meets the
                // flank's tangent at joint 2. With A at y = 1.5, B = (24, 6) and a 45 degree flank
                // rising inwards, J.x is 28.5 and the width in parentheses is 57.
                const CVertex J = ClosestPointOfLines({A, CVektor(1.0, 0.0, 0.0)}, {B, along}, 0);
                st.flags = bem_flags::kShortExtensions | bem_flags::kParentheses;
                st.lineOffsetFactor = 5.0;
                AddDimension(std::make_unique<CBemHorz>(st, J, CVertex(-J.x, J.y, 0), CVertex(0, S, 0)));
            }
        }
    }

    // Declared outside the loops so that the upper and lower contours share the counts and their
    // notes spread over the same four quadrants.
    SQuadrants quadrants;
    int corners = 0;
    int lastCornerMode = 0;
    // Writes a note for each curved span in the range and, if asked, locates the centres of up to
    // two concave corners. Straight spans and radii outside the limits are passed over without
    // touching the counters.
    const auto radii = [&](const SContour& e, int first, int last, bool withCorners) {
        int previousMode = 0;
        for (int i = first; i <= last && i <= e.points - 2; ++i) {
            if (e.Straight(i))
                continue;
            CCircle fit;
            e.curve->ToCircle(fit, e.Mid(i));
            const double r = fit.GetRadius();
            if (std::fabs(r) < kSmallestRadius || std::fabs(r) > kArcLimit)
                continue;
            CVertex P = e.curve->GetPoint(e.Mid(i));
            CVertex C = fit.GetCenter();
            int k = 0;
            // A corner needs a concave arc, which here means a radius not above 0, with its centre
            // off both axes and within the drawing. An arc noted right after a corner does not
            // become one itself.
            if (withCorners && previousMode == 0 && corners < 2 && r <= 0.0 && std::fabs(C.x) >= kCornerAxisDistance &&
                C.x <= xmax && std::fabs(C.y) >= kCornerAxisDistance && C.y <= std::fabs(ymin)) {
                // Mode 1 locates the centre horizontally, mode 2 vertically. The first corner
                // takes mode 1 if its arc's middle lies within 45 degrees of straight up from the
                // centre; the second takes the other mode, 3 - 1 = 2 or 3 - 2 = 1.
                k = corners == 0 ? ((P - C).Angle(CVektor(0.0, 1.0, 0.0)) < kPi / 4 ? 1 : 2) : 3 - lastCornerMode;
                ++corners;
                lastCornerMode = k;
            }
            int q = 0;
            if (r > 0.0) {
                // Convex notes alternate between quadrants 1 and 2, beginning with 1.
                q = quadrants.convex++ % 2 == 0 ? 1 : 2;
            } else {
                if (k == 1)
                    q = C.x > 0 ? (C.y <= 0 ? 1 : 0) : (C.y > 0 ? 3 : 2);
                else if (k == 2)
                    q = C.x > 0 ? (C.y > 0 ? 1 : 0) : (C.y > 0 ? 2 : 3);
                else
                    q = quadrants.Concave(i == last);
                ++quadrants.uses[static_cast<std::size_t>(q)];
            }
            const bool negX = q == 2 || q == 3;
            // Quadrants 2 and 3 flip x, quadrants 1 and 2 flip y. The flip in y relies on the
            // lower contour being a mirror image, so on a special section the note stays on its
            // own contour. On a plain one, quadrant 2 moves (12, 8) to (-12, -8).
            const bool negY = plain && (q == 1 || q == 2);
            if (negX) {
                P.x = -P.x;
                C.x = -C.x;
            }
            if (negY) {
                P.y = -P.y;
                C.y = -C.y;
            }
            if (k == 1) {
                // A fresh style keeps the corner's offset and flags out of the shared one.
                SBemStyle corner;
                corner.lineOffsetFactor = 1.5;
                AddDimension(std::make_unique<CBemHorz>(corner, CVertex(0, S + 0.05 * xmax, 0),
                                                        CVertex(C.x, C.y + 0.05 * xmax, 0), CVertex(C.x, S, 0)));
            } else if (k == 2) {
                SBemStyle corner;
                corner.lineOffsetFactor = -1.5;
                corner.flags = bem_flags::kShortExtensions;
                AddDimension(std::make_unique<CBemVert>(corner, CVertex(std::max(xmin, C.x), C.y, 0),
                                                        CVertex(1.05 * xmax, 0, 0), CVertex(1.05 * xmax, 0, 0)));
            }
            radiusNote(P, C, r);
            previousMode = k;
        }
    };
    const auto flats = [&](const SContour& e, int first, int last, std::int32_t flags) {
        for (int i = first; i <= last && i <= e.points - 2; ++i) {
            const double mid = e.Mid(i);
            // A span is flat if the y part of its tangent at the middle is practically zero. Its
            // height above or below the axis is then dimensioned from the mirrored point at -p.x.
            if (!(std::fabs(e.curve->GetTangent(mid).y) < tol::kConfusion))
                continue;
            const CVertex p = e.curve->GetPoint(mid);
            st.flags = flags;
            st.lineOffsetFactor = -2.0;
            AddDimension(std::make_unique<CBemVert>(st, CVertex(-p.x, p.y, 0), CVertex(xmax, 0, 0), CVertex(xmax, 0, 0)));
        }
    };

    // Only the half up to the middle joint is covered, since the other half repeats it. With 7
    // joints the product side looks at spans 0 to 2, the tool at span 2 alone.
    radii(e40, s0, e40.points / 2 - 1, plain);
    // The span that ends at the middle joint is left out, because the height there is already
    // dimensioned as S.
    flats(e40, s0 + 1, e40.points / 2 - 2, bem_flags::kNoFirstExtension);
    if (!plain) {
        // On the tool the joined body adds three spans, which come off before halving: 6 contour
        // spans and 3 body spans make 10 joints, and M is 3.
        const int M = (e36.points - 3) / 2;
        if (M > 1)
            radii(e36, s0 + 1, s0 + M - 1, false);
        flats(e36, s0 + 1, M - 1, bem_flags::kNoSecondExtension);
    }

    // Flags the joints with their index from 1 on; joint 0 gets none. It changes the colour, the
    // sizes and the flags of the shared style, so it has to come after the other dimensions.
    const auto numbered = [&](const SContour& e, int last) {
        st.flags = bem_flags::kOutside;
        st.color = kBemColorMeasured;
        st.lineOffsetFactor = -0.15;
        st.arrowLength = layout.arrowLength;
        st.markerSize = 1.2 * layout.arrowLength;
        st.textHeight = layout.textHeight;
        for (int i = 1; i <= last && i < e.points; ++i) {
            const double p = e.Param(i);
            const CVertex P = e.curve->GetPoint(p);
            char label[16];
            std::snprintf(label, sizeof label, "%d", i);
            AddDimension(std::make_unique<CBemFlag>(st, P, P - e.curve->GetTangent(p), CString(label)));
        }
    };
    numbered(e40, e40.points - 1);
    if (e72)
        numbered(e72, e72.points - 1);
    // Stops before the joints the tool body added: of 10 joints, 1 to 6 get a number.
    if (!plain)
        numbered(e36, e36.points - 4);
}
