// CSchablone::ConstructFromProduct and BuildProductDimensions: the side view of a rolled
// product (kind 15): its upper and lower contour along the product axis (x), a section line at
// every position, the markers of the transition zones, the axis, and the distances, running
// distances, heights and contour radii.

#include "drawing/templates/Schablone.h"
#include "drawing/templates/TemplateStyle.h"

#include "drawing/dimensions/BemLinear.h"
#include "drawing/dimensions/BemRadius.h"
#include "drawing/dimensions/BemRising.h"
#include "drawing/dimensions/BemText.h"
#include "drawing/sheet/TemplateLayout.h"
#include "foundation/entity/Attachments.h"
#include "geometry/core/Constructions.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Plane.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Composite.h"
#include "geometry/curves/Edge.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

// Serves both as the request for the product's contour and as the ident by which
// BuildProductDimensions finds it again.
constexpr std::int32_t kIdentProductUpper = CACHE_PRODUCT | CACHE_TOP_HALF;
constexpr std::int32_t kIdentProductLower = CACHE_PRODUCT | CACHE_BOTTOM_HALF;
using namespace templatestyle;
constexpr std::uint32_t kMarkerColor = kLightMagenta;
// Neighbouring heights closer than this are one constant stretch.
constexpr double kSameHeight = 0.1;
// Arcs get a radius note within these sweeps (a hundredth of a degree to a full turn less one)
// and radii.
constexpr double kMinSweep = 0.0001745329252;
constexpr double kMaxSweep = 6.283010774;
// Smaller arcs count as sharp edges and larger ones than the next limit as nearly straight;
// neither gets a note.
constexpr double kMinRadius = 0.1;
constexpr double kMaxRadius = 2000.0;

double Location(const CWalzposition& p) { return p.GetParams().product_position; }

// A product without positions counts as plain, and positions without a section are ignored. A
// single special section makes the whole product special, so that both halves are drawn and
// measured separately.
bool IsPlainProduct(const CWalzprodukt& product)
{
    for (int i = 0; i < product.GetSize(); ++i) {
        const CQuerschnitt* s = product.GetAt(i)->GetQuerschnitt();
        if (s && (s->GetCSdata().type & kSpecialSectionBits))
            return false;
    }
    return true;
}

// Returns the point where the contour meets the plane, or nothing if the projection fails. Callers
// must test the result, since a contour need not reach each position.
std::optional<CVertex> PointIn(const CComposite& contour, const CPlane& plane)
{
    double t = -1.0;
    if (!contour.ProjectPoint(plane, t))
        return std::nullopt;
    return contour.GetPoint(t);
}

// The transition plane of the code, brought from the product's 3D frame (axis z) into the
// drawing's (axis x): turned by +pi/2 about y.
std::optional<CPlane> TransitionPlane(const CWalzposition& position, int code, CPlane& plane)
{
    // The caller's plane is filled with the unturned 3D plane, and the turned one is returned as a
    // copy. A plane at z = 100 comes back at x = 100.
    if (!position.GetTransitionPlane(code, plane))
        return std::nullopt;
    CPlane turned = plane;
    turned.Rotate(CVertex(), CVektor(0.0, 1.0, 0.0), kPi / 2);
    return turned;
}

} // namespace

// Builds the contours first and then cuts them with planes to find the ends of the section lines
// and markers. The product is kept as a plain pointer and must outlive the template.
std::unique_ptr<CSchablone> CSchablone::ConstructFromProduct(CWalzprodukt& product)
{
    auto t = std::make_unique<CSchablone>();
    t->sourceProduct = &product;
    t->kind = 15;
    t->name = product.FormatName(false);
    const bool plain = IsPlainProduct(product);
    const int n = product.GetSize();

    const double L = product.TotalLength();
    // The total length may be negative; sorting the ends keeps the axis running from left to
    // right. For -800 it spans -800 to 0 and sticks out by 16 at both ends.
    const double x0 = std::min(L, 0.0), x1 = std::max(L, 0.0);
    const double m = std::max(0.02 * (x1 - x0), 5.0);

    std::unique_ptr<CComposite> upper = product.BuildComposite(kIdentProductUpper);
    std::unique_ptr<CComposite> lower;
    const bool lowerIsCopy = upper && product.HasOnlyPlainSections();
    // With plain sections alone the upper contour is copied instead of built a second time. The
    // copy must be made before upper is moved into the group.
    if (lowerIsCopy)
        lower = std::make_unique<CComposite>(*upper);
    else
        lower = product.BuildComposite(kIdentProductLower);
    if (lower)
        lower->Mirror(CVertex(), CVektor(0.0, 1.0, 0.0));

    auto axis = std::make_unique<CEdge>(CVertex(x0 - m, 0, 0), CVertex(x1 + m, 0, 0));
    axis->SetColor(kBlue);
    axis->GetDrawAttachment()->SetLineType(kThinDashDot);

    t->geometry = std::make_unique<CGroupArray>();
    // The unique pointers are emptied when the contours go into the group, yet the contours are
    // still needed for the intersections. These plain pointers stay usable because the template
    // keeps the elements.
    const CComposite* up = upper.get();
    const CComposite* down = lower.get();
    if (upper) {
        upper->SetColor(kContourColor);
        SetLineTypeRecursive(*upper, kThickSolid);
        upper->SetIdent(kIdentProductUpper);
        t->AddGeometry(std::move(upper));
    }
    if (lower) {
        lower->SetColor(kContourColor);
        SetLineTypeRecursive(*lower, kThickSolid);
        // The mirrored copy keeps the upper contour's ident.
        lower->SetIdent(lowerIsCopy ? kIdentProductUpper : kIdentProductLower);
        t->AddGeometry(std::move(lower));
    }

    if (up) {
        for (int i = 0; i < n; ++i) {
            const CPlane plane(CVertex(Location(*product.GetAt(i)), 0, 0), CVektor(1.0, 0.0, 0.0));
            const std::optional<CVertex> U = PointIn(*up, plane);
            if (!U)
                continue;
            std::optional<CVertex> below;
            // On a plain product the lower end is the mirrored upper point, which saves a second
            // intersection and works without a lower contour.
            if (plain)
                below = CVertex(U->x, -U->y, U->z);
            else if (down)
                below = PointIn(*down, plane);
            if (!below)
                continue;
            auto line = std::make_unique<CEdge>(*below, *U);
            line->SetColor(kContourColor);
            line->GetDrawAttachment()->SetLineType(kThickSolid);
            t->AddGeometry(std::move(line));
        }
        const CDrawAttachment defaultDraw;
        // The first and last positions get no transition markers: with five positions the loop
        // visits 1 to 3, with fewer than three none.
        for (int i = 1; i + 1 < n; ++i) {
            const CWalzposition& position = *product.GetAt(i);
            // Each pair holds the upper and the lower code of one transition plane.
            for (const auto& [upperCode, lowerCode] : {std::pair{41, 37}, std::pair{73, 69}}) {
                CPlane plane;
                const std::optional<CPlane> turned = TransitionPlane(position, upperCode, plane);
                if (!turned)
                    continue; // a lone lower plane has no axis point: no marker
                const std::optional<CVertex> U = PointIn(*up, *turned);
                if (!U)
                    continue;
                // The marker passes through the point where the upper plane cuts the axis, so it
                // can have a kink there if the plane is inclined or the lower plane differs.
                const CVertex A = IntersectLinePlane({CVertex(), CVektor(1.0, 0.0, 0.0)}, *turned);
                std::optional<CVertex> below;
                if (plain) {
                    below = CVertex(U->x, -U->y, U->z);
                } else if (down) {
                    if (std::optional<CPlane> lowerPlane = TransitionPlane(position, lowerCode, plane)) {
                        // The drawn lower contour is a mirror image, so its plane has to be
                        // mirrored as well before the two are intersected.
                        lowerPlane->Mirror(CVertex(), CVektor(0.0, 1.0, 0.0));
                        below = PointIn(*down, *lowerPlane);
                    }
                }
                if (!below)
                    continue;
                auto marker = std::make_unique<CComposite>(*below, A, *U);
                CopyDrawAttachmentRecursive(*marker, defaultDraw);
                marker->SetColor(kMarkerColor);
                t->AddGeometry(std::move(marker));
            }
        }
    }
    // The axis is added last and does not depend on the contours, so even a product without any
    // still gets one.
    t->AddGeometry(std::move(axis));
    return t;
}

// Works from the product's current positions and sections, and takes only the left edge and the
// contour arcs from the stored geometry. The style is passed from step to step, so each block sets
// the offset and flags it needs.
void CSchablone::BuildProductDimensions(CWalzprodukt& product, const STemplateLayout& layout)
{
    dimensions.clear();
    const bool plain = IsPlainProduct(product);
    const int n = product.GetSize();
    const double H = std::fabs(product.MaxSectionValue());
    // The distance rows hang below the deepest section by 4 percent of its height, at least 10: H
    // = 100 gives -110, H = 400 gives -416.
    const double y0 = -H - std::max(0.04 * H, 10.0);

    SBemStyle st = TitleTextStyle(layout.arrowLength, layout.textHeight, 0, -3.6);

    double xmin = 0.0;
    if (geometry) {
        const SBox3D b = geometry->GetBoundingBox();
        if (b.xmin <= b.xmax)
            xmin = b.xmin;
    }
    AddDimension(std::make_unique<CBemText>(st, CVertex(xmin, y0, 0), name));
    st.textHeight = layout.textHeight;

    const auto x = [&product](int i) { return Location(*product.GetAt(i)); };
    st.lineOffsetFactor = -2.0;
    st.flags = bem_flags::kInside;
    // One dimension for each pair of neighbours; the larger offset of the next loop puts the
    // running distances in a row of their own.
    for (int i = 1; i < n; ++i)
        AddDimension(std::make_unique<CBemHorz>(st, CVertex(x(i - 1), 0, 0), CVertex(x(i), 0, 0), CVertex(0, y0, 0)));
    st.lineOffsetFactor = -4.0;
    st.flags = 0;
    for (int i = 1; i < n; ++i) {
        auto rising = std::make_unique<CBemRising>(st, CVertex(x(0), 0, 0), CVertex(x(i), 0, 0), CVertex(0, y0, 0),
                                                   CVertex(0, 0, 0));
        // Straight mode: the distance along the axis, not the angle about the centre.
        rising->SetValue(std::fabs(x(i) - x(0)));
        rising->Rebuild();
        AddDimension(std::move(rising));
    }

    // Lower and upper half heights; on a plain product the upper ones are the lower ones.
    const auto heights = [&product, plain](int i) {
        CQuerschnitt* s = product.GetAt(i)->GetQuerschnitt();
        if (!s)
            return std::pair{0.0, 0.0};
        // The product contour is brought up to date before its dimensions are read.
        s->UpdateProductContour();
        const double l = s->GetDimension(CACHE_PRODUCT | CACHE_BOTTOM_HALF);
        return std::pair{l, plain ? l : s->GetDimension(CACHE_PRODUCT | CACHE_TOP_HALF)};
    };
    // Measured at the drawn contours: from the upper height above the axis to the lower height
    // below it (on a plain product the two are one).
    std::vector<bool> dimensioned(static_cast<std::size_t>(std::max(n, 0)), false);
    st.lineOffsetFactor = 0.5;
    // First pass: where both half heights of two neighbours agree within 0.1, one dimension
    // halfway between them stands for both. Positions covered this way are marked so that the
    // second pass leaves them out.
    for (int i = 1; i < n; ++i) {
        const auto [la, ua] = heights(i - 1);
        const auto [lb, ub] = heights(i);
        const CQuerschnitt* sa = product.GetAt(i - 1)->GetQuerschnitt();
        // The flags are set anew in each round, otherwise a diameter prefix from a round section
        // would carry over to the next stretch.
        st.flags = bem_flags::kNoFirstExtension | bem_flags::kNoSecondExtension;
        if (plain && sa && (sa->GetCSdata().type & SECTION_SHAPE_MASK) == SECTION_ROUND)
            st.flags |= bem_flags::kDiameterPrefix;
        if (!(std::fabs(la - lb) < kSameHeight && std::fabs(ua - ub) < kSameHeight))
            continue;
        const double xm = (x(i - 1) + x(i)) / 2;
        // The averages of the two ends are used: upper heights of 40 and 40.06 give 40.03. With u
        // = 40 and l = 30 the dimension runs from 40 to -30 and its line passes through y = 5.
        const double l = (la + lb) / 2, u = (ua + ub) / 2;
        const CVertex first(xm, u, 0), second(xm, -l, 0);
        AddDimension(std::make_unique<CBemVert>(st, first, second, CVertex(xm, (u - l) / 2, 0)));
        dimensioned[static_cast<std::size_t>(i - 1)] = dimensioned[static_cast<std::size_t>(i)] = true;
    }
    st.lineOffsetFactor = 2.0;
    st.flags = 0;
    // Second pass: the remaining positions each get their full height at their own place. Position
    // 0 is not visited, so it has a height only as part of a constant stretch.
    for (int i = 1; i < n; ++i) {
        if (dimensioned[static_cast<std::size_t>(i)])
            continue;
        const auto [l, u] = heights(i);
        const CVertex first(x(i), u, 0);
        AddDimension(std::make_unique<CBemVert>(st, first, CVertex(x(i), -l, 0), first));
    }

    st.lineOffsetFactor = n < 2 ? 0.5 : 2.0;
    st.markerSize = 1.0;
    const CGeo* upper = geometry ? geometry->FindByIdent(kIdentProductUpper) : nullptr;
    // The group test has to precede the cast below; without an upper contour the dimensions end
    // with the heights.
    if (!upper || !upper->IsGroupArray())
        return;
    const auto& members = static_cast<const CGroupArray&>(*upper);
    // The first member of the contour is left out; of the others only circular arcs are
    // considered.
    for (std::int32_t k = 1; k < members.GetSize(); ++k) {
        const CGeo* g = members.GetAt(k);
        if (!g || !g->IsCircle())
            continue;
        const auto& arc = static_cast<const CCircle&>(*g);
        // Sweep and radius can be negative depending on the arc's direction, so the limits are
        // applied to their absolute values.
        const double sweep = std::fabs(arc.GetSweepAngle());
        const double r = std::fabs(arc.GetRadius());
        if (sweep < kMinSweep || sweep > kMaxSweep || r < kMinRadius || r > kMaxRadius)
            continue;
        const CVertex C = arc.GetCenter();
        const CVertex M = arc.GetPoint(0.5);
        // The sign decides to which side of the arc's middle the note moves. An arc whose middle
        // lies right of and below its centre gets -1 and the note goes to parameter 0.3.
        double s = M.x > C.x ? -1.0 : 1.0;
        st.flags = 0;
        if (M.y > C.y) {
            st.flags = bem_flags::kOutside;
            // If the middle lies above the centre the text goes outside and the shift is reversed:
            // right of and above the centre, the note goes to 0.7 instead of 0.3.
            s = -s;
        }
        const CVertex P = arc.GetPoint(0.5 + 0.2 * s);
        // The leader points from the arc to its centre and is cut at the cap for large radii, so
        // it does not run across the whole drawing.
        AddDimension(CreateRadiusDimension(st, P, P + (C - P).Normalized() * std::min(kRadiusLeaderCap, r), C));
    }
}
