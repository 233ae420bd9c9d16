// CSchablone::ConstructToolDrawing and BuildToolDimensions: the pass centre section of the
// tool segment (kind 0), the impression seen along the roll axis, wound on the roll or
// unwound into a straight segment (drawing flag 256). The roll axis is the origin, +y the
// direction of the segment's angle 0, angles run clockwise.

#include "drawing/templates/Schablone.h"
#include "drawing/templates/TemplateStyle.h"

#include "drawing/dimensions/BemLinear.h"
#include "drawing/dimensions/BemRadius.h"
#include "drawing/dimensions/BemRising.h"
#include "drawing/dimensions/BemText.h"
#include "drawing/sheet/TemplateLayout.h"
#include "drawing/templates/FrontViewDimensions.h"
#include "foundation/entity/Attachments.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Plane.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "geometry/surfaces/BezSurf.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzenabmessung.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

using namespace templatestyle;
constexpr std::uint32_t kIsoColor = kLightMagenta;
constexpr std::uint32_t kBodyColor = kPalette24;
constexpr unsigned kUnwound = 256;
// Makes the unwound distances use the impression positions instead of the product positions.
constexpr unsigned kToolSideFlag = 2;
// Flag bits asking for the transition zone in front of and behind a position.
constexpr int kZoneBefore = 0x20;
constexpr int kZoneAfter = 0x40;
// Below this corner radius the segment's front-face corner is drawn and dimensioned as sharp.
constexpr double kMinCornerRadius = 0.1;
// Fitted radii from here on are straight pieces: no note.
constexpr double kMaxNoteRadius = 1000.0;
// Section lines longer than this are pulled in by kSectionLineInset at both ends.
constexpr double kSectionLineShorten = 3.0;
constexpr double kSectionLineInset = 1.0;
// The diameter notes stand 5 and 10 degrees before the segment end.
constexpr double kOuterNoteAngle = 0.0872664626;
constexpr double kInnerNoteAngle = 0.1745329252;

// (x, y) turned clockwise by a about the origin.
CVertex Clockwise(double x, double y, double a)
{
    // Example: (0, 10) turned by pi/2 gives (10, 0), so a growing angle leads from +y towards +x.
    return {x * std::cos(a) + y * std::sin(a), -x * std::sin(a) + y * std::cos(a), 0.0};
}

CVertex Flat(const CVertex& p) { return {p.x, p.y, 0.0}; }

struct SToolSizes {
    double R1 = 0, R2 = 0, Rin = 0, rc = 0, phi = 0, segmentAngle = 0, lastAngle = 0;
};

// Gathers the roll sizes for both the drawing and its dimensions, so the two work from the same
// numbers. Empty without a plan, without roll dimensions or for a product the plan gives no pass
// index.
std::optional<SToolSizes> ToolSizes(const CWalzprodukt& product)
{
    const CKaliberplan* plan = product.GetPlan();
    const CWalzenabmessung* rolls = plan ? plan->GetRollDimensions() : nullptr;
    const int pass = plan ? plan->GetPassIndex(&product) : -1;
    if (!rolls || pass < 0)
        return std::nullopt;
    const STDData& d = rolls->GetData();
    // The corner radius and segment angle are arrays over the roll segments; e picks this pass's
    // entry, which also depends on the number of pre-passes.
    const auto e = static_cast<std::size_t>(FrontViewSegmentEntry(pass, plan->GetPrePassCount()));
    SToolSizes s;
    s.R1 = d.outer_diameter / 2;
    s.R2 = d.inner_diameter / 2;
    // Half the flash size is taken off the radius: an outer diameter of 600 and a flash size of 4
    // give R1 = 300 and Rin = 298.
    s.Rin = s.R1 - d.flash_size / 2;
    s.rc = d.front_corner_radius[e];
    s.segmentAngle = d.segment_angle[e];
    const int n = product.GetSize();
    s.lastAngle = n > 0 ? product.GetAt(n - 1)->GetParams().roll_angle : 0.0;
    // The larger angle counts, so the section still reaches the last position when that lies
    // beyond the segment angle: 1.2 and 1.3 give 1.3.
    s.phi = std::max(s.segmentAngle, s.lastAngle);
    return s;
}

const CBezSurf* ToolSurface(const CWalzprodukt& product, unsigned flags)
{
    // Only the low 16 bits select the cache entry. A missing entry or one of another class gives
    // null, and nothing is built in its place.
    return dynamic_cast<const CBezSurf*>(product.GetCachedGeometry(flags & 0xFFFF));
}

// The curve is projected onto z = 0, so later distances and crossings are measured in the section
// plane. Null is passed on to the caller.
std::unique_ptr<CCseg> FlatBoundary(const CBezSurf& s, int column, int rowStart, int rowEnd)
{
    std::unique_ptr<CCseg> c = s.GetBoundaryCurve(column, rowStart, rowEnd);
    if (c)
        Flatten(*c);
    return c;
}

// One patch fewer than knots: 5 knots bound 4 patches. The patch count is therefore also the index
// of the last boundary, which is how nu is used below.
int PatchesU(const CBezSurf& s) { return s.GetKnotCountU() - 1; }
int PatchesV(const CBezSurf& s) { return s.GetKnotCountV() - 1; }

} // namespace

// Works from the surface's two outer boundaries, B0 at column 0 and B1 at column nu. B1 gives the
// body outline and the points where the section lines start; B0 gives the start outline and,
// through its end point, the direction in which the segment ends. The surface belongs to the
// product's cache and is only read, so nothing called here may cause that cache to be rebuilt.
std::unique_ptr<CSchablone> CSchablone::ConstructToolDrawing(CWalzprodukt& product, int flags,
                                                             const STemplateLayout& layout)
{
    const auto f = static_cast<unsigned>(flags);
    const std::optional<SToolSizes> sizes = ToolSizes(product);
    const CBezSurf* S = ToolSurface(product, f);
    if (!sizes || !S)
        return nullptr;
    const int nu = PatchesU(*S), nv = PatchesV(*S);
    std::unique_ptr<CCseg> B0 = FlatBoundary(*S, 0, 0, nv);
    std::unique_ptr<CCseg> B1 = FlatBoundary(*S, nu, 0, nv);
    if (!B0 || !B1)
        return nullptr;
    const SToolSizes& z = *sizes;
    const bool unwound = (f & kUnwound) != 0;
    const double th = layout.textHeight;
    const CVertex E0 = B0->GetEndPoint(), E1 = B1->GetEndPoint();
    const double e0 = std::hypot(E0.x, E0.y);
    // Unit direction from the roll axis to the end of B0. With that end on the axis the division
    // would fail, so +y stands in.
    const CVektor u = e0 > tol::kConfusion ? CVektor(E0.x / e0, E0.y / e0, 0.0) : CVektor(0.0, 1.0, 0.0);

    auto t = std::make_unique<CSchablone>();
    t->kind = 0;
    t->scaledCopy = 0;
    t->sourceProduct = &product;
    t->name = product.FormatName(false);
    t->geometry = std::make_unique<CGroupArray>();

    auto start = std::make_unique<CCseg>(*B0, E1);
    std::unique_ptr<CCseg> closing;
    CVertex Q;
    if (unwound) {
        closing = std::make_unique<CCseg>(CVertex(E0.x, z.R2, 0), CVertex(0, z.R2, 0));
        Q = CVertex(E0.x, z.R2, 0);
    } else {
        // Circle angles run counterclockwise from +x, segment angles clockwise from +y, hence pi/2
        // minus the angle: phi = pi/3 gives the arc from pi/6 to pi/2.
        closing = std::make_unique<CCseg>(CVertex(), kPi / 2 - z.phi, kPi / 2, z.R2);
        Q = CVertex() + u * z.R2;
    }
    // The outline is put together from B1, the point Q at height or radius R2 below the segment
    // end, and the closing piece along R2.
    const CCseg toQ(*B1, Q);
    auto body = std::make_unique<CCseg>(&toQ, closing.get(), 0, tol::kConfusion);

    const SBox3D box = S->GetBoundingBox();
    // Overhang of the centre lines: 2 percent of the larger extent, but at least five text
    // heights. An extent of 400 with text height 2.5 gives max(8, 12.5) = 12.5, an extent of 1000
    // gives 20.
    const double tt = std::max(0.02 * std::max(box.xmax - box.xmin, box.ymax - box.ymin), 5 * th);
    const auto centreLine = [&](std::unique_ptr<CGeo> g) {
        Style(*g, kBlue, kThinDashDot);
        t->AddGeometry(std::move(g));
    };
    centreLine(std::make_unique<CEdge>(CVertex(box.xmin - tt, 0, 0), CVertex(box.xmax + tt, 0, 0)));
    centreLine(std::make_unique<CEdge>(CVertex(0, -tt, 0), CVertex(0, tt + z.R1 + 2 * th, 0)));
    centreLine(std::make_unique<CEdge>(CVertex(box.xmin - tt, z.R1, 0), CVertex(box.xmax + tt, z.R1, 0)));
    // The arc covers just the segment, from the direction of its end to angle 0 at +y. Unwound,
    // the straight line at y = R1 takes its place.
    if (!unwound)
        centreLine(std::make_unique<CCircle>(CVertex(), z.R1, std::atan2(u.y, u.x), kPi / 2));
    if (z.rc > kMinCornerRadius) {
        if (std::unique_ptr<CCseg> iso = S->GetIsoCurve(2, nu, 0)) {
            Flatten(*iso);
            Style(*iso, kIsoColor, 0);
            t->AddGeometry(std::move(iso));
        }
    }

    // The section line of each rolling position, from the impression's bottom to the flash line.
    const int n = product.GetSize();
    for (int i = 2; i < n; ++i) {
        const CWalzposition& position = *product.GetAt(i);
        // s is both the start of the search and its result. When the section plane misses the
        // curve, the position gets neither a section line nor zone lines.
        double s = B1->GetKnots().SpanKnot(0);
        if (!B1->NextPlaneCrossing(position.GetSectionPlane(flags), s))
            continue;
        CVertex P = Flat(B1->GetPoint(s));
        // Wound, the line ends on the radius at the position's roll angle; unwound, it runs
        // parallel to y at the x of P.
        CVertex other = unwound ? CVertex(P.x, z.Rin, 0) : Clockwise(0.0, z.Rin, position.GetParams().roll_angle);
        const CVektor along = other - P;
        const double length = along.Length();
        // A line of length 10 loses 1 at each end and keeps 8. The test also keeps the division
        // below away from length zero.
        if (length > kSectionLineShorten) {
            const CVektor step = along * (kSectionLineInset / length);
            P += step;
            other -= step;
        }
        auto line = std::make_unique<CEdge>(P, other);
        Style(*line, kBodyColor, kThickSolid);
        t->AddGeometry(std::move(line));
        // The knot lines where the position's transition zones begin and end. The zones are
        // only looked at, never built: building a contour would free this very surface.
        const int last = B1->GetKnots().GetSpans();
        // Used as a knot index, so the number of spans itself, the end knot, is allowed.
        const int span = std::clamp(B1->GetKnots().FindSpan(s), 0, last);
        const auto knot = [&](int k) { return B1->GetKnots().SpanKnot(k); };
        const auto isoLine = [&](int k) {
            if (std::unique_ptr<CCseg> iso = S->GetIsoCurve(k, nu, 0)) {
                Flatten(*iso);
                Style(*iso, kIsoColor, 0);
                t->AddGeometry(std::move(iso));
            }
        };
        CPlane zone;
        if (position.PeekTransitionPlane(flags | kZoneBefore, zone)) {
            // Finds the last knot not behind s. With knots 0, 1, 2, 3, s = 1.4 and span 1 the
            // search starts at 2 and steps back to 1.
            int k = std::min(span + 1, last);
            while (k > 0 && knot(k) > s)
                --k;
            isoLine(k);
        }
        if (position.PeekTransitionPlane(flags | kZoneAfter, zone)) {
            // Finds the first knot not before s: in the same example it starts at 1 and steps on
            // to 2. When s lies on a knot, both searches can end on that knot.
            int k = std::min(span, last);
            while (k < last && s > knot(k))
                ++k;
            isoLine(k);
        }
    }

    Style(*body, kBodyColor, kThickSolid);
    CDrawAttachment* draw = body->SetDrawMode(1);
    // The first reverse-hatch switch (the pass centre section) turns the hatch over.
    draw->SetHatch({0.0, 0.0, layout.reverseHatch[0] ? -kPi / 4 : kPi / 4, kHatchSpacing});
    t->AddGeometry(std::move(body));
    Style(*start, kBodyColor, kThickSolid);
    t->AddGeometry(std::move(start));
    return t;
}

// Takes the sizes from the product and the surface, not from the elements drawn, so flags must be
// those the drawing was constructed with: the unwound bit decides which coordinates are used. The
// old dimensions go first, hence none remain when the sizes or the surface are not available. One
// style object is changed from block to block, which makes the order of the blocks matter.
void CSchablone::BuildToolDimensions(CWalzprodukt& product, int flags, const STemplateLayout& layout)
{
    dimensions.clear();
    const auto f = static_cast<unsigned>(flags);
    const std::optional<SToolSizes> sizes = ToolSizes(product);
    const CBezSurf* S = ToolSurface(product, f);
    if (!sizes || !S)
        return;
    const SToolSizes& z = *sizes;
    const bool unwound = (f & kUnwound) != 0;
    const double th = layout.textHeight;
    const double T = z.R1 + 4 * th;
    const int n = product.GetSize();

    SBemStyle st = TitleTextStyle(layout.arrowLength, th, 10);
    // The title stands at height T, above the segment's end. With T = 320 and phi = pi/6 its x is
    // 160; from pi/2 on the sine would fall again, so x stays at T.
    AddDimension(std::make_unique<CBemText>(st, z.phi < kPi / 2 ? CVertex(std::sin(z.phi) * T, T, 0) : CVertex(T, T, 0),
                                            name));

    // The roll's outer and shaft diameters.
    st.textHeight = th;
    st.flags = bem_flags::kDiameterPrefix | bem_flags::kHalf;
    if (layout.markArcCenters)
        st.flags |= bem_flags::kCentreCross;
    CVertex A1, A2, C1, C2;
    if (unwound) {
        // Unwound there is no common centre, so the notes stand two text heights to either side of
        // the segment end. phi = 1.2, R1 = 300 and a text height of 5 give x = 370 and 350.
        C1 = CVertex(z.phi * z.R1 + 2 * th, 0, 0);
        C2 = CVertex(z.phi * z.R1 - 2 * th, 0, 0);
        A1 = CVertex(C1.x, z.R1, 0);
        A2 = CVertex(C2.x, z.R2, 0);
    } else {
        A1 = Clockwise(0.0, z.R1, z.phi - kOuterNoteAngle);
        A2 = Clockwise(0.0, z.R2, z.phi - kInnerNoteAngle);
    }
    // Puts both leader points at half the shaft radius from their centres. With R1 = 300 and R2 =
    // 100 the share is 1/6, which gives 50, the same as 0.5 times R2 for the second note.
    const double share = z.R1 > 0 ? z.R2 / (2 * z.R1) : 0.0;
    AddDimension(CreateRadiusDimension(st, A1, C1 + (A1 - C1) * share, C1));
    AddDimension(CreateRadiusDimension(st, A2, C2 + (A2 - C2) * 0.5, C2));

    // The front-face corner radii of the impression's two ends.
    if (z.rc > kMinCornerRadius) {
        st.flags = bem_flags::kOutside;
        const int nu = PatchesU(*S), nv = PatchesV(*S);
        const auto note = [&](const CCseg* curve, double at) {
            CCircle circle;
            // Written as a negated "less than" so that a radius that is not a number is refused
            // too.
            if (!curve || !curve->ToCircle(circle, 0.5) || !(std::fabs(circle.GetRadius()) < kMaxNoteRadius))
                return;
            const CVertex P = curve->GetPoint(at);
            const CVertex C = circle.GetCenter();
            // A radius of 8 puts the leader point on the centre, a radius of 40 puts it 12 from P.
            const CVertex leader = P + (C - P).Normalized() * std::min(kToolRadiusLeaderCap, std::fabs(circle.GetRadius()));
            AddDimension(CreateRadiusDimension(st, P, leader, C));
        };
        // The temporary curve lives until the call ends, so the raw pointer stays valid inside
        // note.
        note(FlatBoundary(*S, 0, 1, 3).get(), 0.4);
        note(FlatBoundary(*S, nu, 1, nv).get(), 0.5);
    }

    // The radii where the impression changes: at each position with a transition zone, the
    // curvature of the impression's end where the position's radial plane crosses it.
    if (std::unique_ptr<CCseg> B1 = FlatBoundary(*S, PatchesU(*S), 1, PatchesV(*S))) {
        for (int i = 2; i < n; ++i) {
            const CWalzposition& position = *product.GetAt(i);
            CPlane zone;
            // Only the answer whether a zone exists matters here, on either side; the plane itself
            // is not used.
            if (!position.PeekTransitionPlane(flags | kZoneBefore, zone) &&
                !position.PeekTransitionPlane(flags | kZoneAfter, zone))
                continue;
            // The plane contains the roll axis. At roll angle 0 its normal is +x, so it holds the
            // +y direction, and it turns clockwise with the angle.
            const CVertex normal = Clockwise(1.0, 0.0, position.GetParams().roll_angle);
            const CPlane radial(CVertex(), CVektor(normal.x, normal.y, 0.0));
            double at = B1->GetKnots().SpanKnot(0);
            CCircle circle;
            // The order counts: the crossing search moves at, and the circle is then fitted at the
            // place found.
            if (!B1->NextPlaneCrossing(radial, at) || !B1->ToCircle(circle, at) ||
                !(std::fabs(circle.GetRadius()) < kMaxNoteRadius))
                continue;
            const CKnotenvektor& kv = B1->GetKnots();
            // The note is placed at the middle of the span that holds the crossing, not at the
            // crossing itself. A middle needs a real span, so the clamp ends one below the span
            // count, and a crossing at the curve's end falls into the last span.
            const int span = std::clamp(kv.FindSpan(at), 0, std::max(kv.GetSpans() - 1, 0));
            const CVertex P = B1->GetPoint(kv.GetSpanMid(span));
            const CVertex C = circle.GetCenter();
            const CVertex leader = P + (C - P).Normalized() * std::min(kToolRadiusLeaderCap, std::fabs(circle.GetRadius()));
            // Compares distances from the roll axis: with P at 300 a centre at 290 gives no flag,
            // a centre at 310 gives kOutside.
            st.flags = std::hypot(P.x, P.y) > std::hypot(C.x, C.y) ? 0 : bem_flags::kOutside;
            AddDimension(CreateRadiusDimension(st, P, leader, C));
        }
    }

    // Adds one dimension measured from angle 0 on the roll radius. It then sets kNoArc in the
    // shared style, so the first call of a chain is made without that flag and the following ones
    // carry it. The value counts only when unwound; wound callers pass 0.0.
    const auto rising = [&](const CVertex& second, const CVertex& linePoint, double value) {
        auto r = std::make_unique<CBemRising>(st, CVertex(0, z.R1, 0), second, linePoint, CVertex());
        if (unwound) {
            // Straight mode: the distance along the segment, not the angle about the centre.
            r->SetValue(value);
            r->Rebuild();
        }
        AddDimension(std::move(r));
        st.flags |= bem_flags::kNoArc;
    };
    // Otherwise phi equals the last position's angle, and that position's own dimension already
    // marks the end.
    const bool toEnd = z.segmentAngle > z.lastAngle;
    if (unwound) {
        const bool tool = (f & kToolSideFlag) != 0;
        const auto x = [&](int i) {
            const SRPParams& p = product.GetAt(i)->GetParams();
            return tool ? p.impression_position : p.product_position;
        };
        st.lineOffsetFactor = 4.0;
        st.flags = bem_flags::kInside | bem_flags::kNoFirstExtension;
        // Starts at 2 because each step looks back at i - 1, so the first distance is the one from
        // position 1 to position 2. Positions at 120 and 165 give 45.
        for (int i = 2; i < n; ++i) {
            const double xa = x(i - 1), xb = x(i);
            auto h = std::make_unique<CBemHorz>(st, CVertex(xa, z.R1, 0), CVertex(xb, z.R1, 0), CVertex(0, z.R1, 0));
            h->SetValue(xb - xa);
            h->Rebuild();
            AddDimension(std::move(h));
        }
        st.lineOffsetFactor = 6.0;
        // Assigned, not added, so the flags of the distances above do not carry over into the
        // running distances.
        st.flags = bem_flags::kNoFirstExtension;
        if (toEnd)
            rising(CVertex(z.phi * z.R1, z.R1, 0), CVertex(0, z.R1, 0), z.phi * z.R1);
        // Runs from the last position down, continuing the chain the segment end may have started.
        for (int i = n - 1; i >= 2; --i) {
            const CVertex a = Flat(product.GetAt(i)->GetAxisPoint(flags));
            rising(a, CVertex(0, z.R1, 0), std::fabs(a.x));
        }
    } else {
        // Angles are measured about the roll axis here, so the dimensions keep their own measured
        // value and none is set.
        st.flags = bem_flags::kArcMode | bem_flags::kDegreeSuffix | bem_flags::kAngleMode | bem_flags::kNoFirstExtension;
        if (toEnd)
            rising(Clockwise(0.0, z.Rin, z.phi), CVertex(0, T, 0), 0.0);
        for (int i = n - 1; i >= 2; --i)
            rising(Flat(product.GetAt(i)->GetAxisPoint(flags)), CVertex(0, T, 0), 0.0);
    }
}
