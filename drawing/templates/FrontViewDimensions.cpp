// CSchablone::BuildFrontViewDimensions and its roll sizes.

#include "drawing/templates/FrontViewDimensions.h"

#include "drawing/dimensions/BemLinear.h"
#include "drawing/dimensions/BemRadius.h"
#include "drawing/sheet/TemplateLayout.h"
#include "drawing/templates/Schablone.h"
#include "geometry/core/Geo.h"
#include "geometry/core/GroupArray.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The ident by which the front view marks the impression's section curve.
constexpr std::int32_t kImpressionSectionIdent = 3;

// Unit vector, so adding or subtracting kD45 * rg from a fillet's centre lands on the middle of
// its quarter arc.
const CVektor kD45(std::numbers::sqrt2 / 2, std::numbers::sqrt2 / 2, 0.0);

} // namespace

int FrontViewSegmentEntry(int passIndex, int prePasses)
{
    // With one pre-pass or none, pass 3 takes entry 2; a negative pass index ends at entry 0.
    return std::clamp(passIndex - std::max(prePasses, 1), 0, ROLL_SEGMENT_COUNT - 1);
}

SFrontViewSizes FrontViewSizes(const STDData& d, int entry)
{
    // Clamped again here because the entry indexes the per-segment arrays and callers may pass any
    // number.
    const auto e = static_cast<std::size_t>(std::clamp(entry, 0, ROLL_SEGMENT_COUNT - 1));
    SFrontViewSizes s;
    s.R1 = d.outer_diameter / 2;
    s.R2 = d.inner_diameter / 2;
    s.Rin = s.R1 - d.flash_size / 2;
    s.c = d.segment_width[e] / 2;
    s.m = 0.1 * s.c;
    s.alpha = d.segment_angle[e];
    s.k1 = d.groove_inner_diameter / 2;
    s.k2 = d.groove_outer_diameter / 2;
    s.km = (s.k1 + s.k2) / 2;
    s.U = d.key_groove_depth;
    s.ch = d.chamfer_depth;
    s.rg = d.groove_ground_radius;
    s.Q = d.tongue_depth;
    s.kt = d.tongue_inner_diameter / 2;
    return s;
}

void CSchablone::BuildFrontViewDimensions(const CWalzprodukt& product, int /*flags*/, const STemplateLayout& layout)
{
    // Cleared before the plan is looked at, so a product without roll dimensions ends with no
    // dimensions instead of stale ones.
    dimensions.clear();
    const CKaliberplan* plan = product.GetPlan();
    const CWalzenabmessung* rolls = plan ? plan->GetRollDimensions() : nullptr;
    if (!rolls)
        return;
    const int entry = FrontViewSegmentEntry(plan->GetPassIndex(&product), plan->GetPrePassCount());
    BuildFrontViewDimensions(FrontViewSizes(rolls->GetData(), entry), layout);
}

// The template's geometry has to be built first, since the impression offset is measured from its
// marked curve. One style object serves every dimension and is changed in between, so the order of
// the calls matters.
void CSchablone::BuildFrontViewDimensions(const SFrontViewSizes& s, const STemplateLayout& layout)
{
    dimensions.clear();
    SBemStyle style;
    style.kind = 0;
    style.flags = 0;
    style.arrowLength = layout.arrowLength;
    style.markerSize = 1.0;
    style.textHeight = layout.textHeight;
    style.textAngle = 0.0;
    style.textGapFactor = 0.25;
    style.alignment = 24;
    style.decimals = 1;
    style.overrideSwitch = 0;

    // The offset factor stays in the style after the call, and a radius dimension that follows
    // picks it up.
    const auto horz = [&](double lineOffset, const CVertex& p1, const CVertex& p2, const CVertex& t) -> CBem& {
        style.lineOffsetFactor = lineOffset;
        AddDimension(std::make_unique<CBemHorz>(style, p1, p2, t));
        return *dimensions.back();
    };
    // The suffix belongs in the text box too: set, then rebuilt.
    const auto suffix = [](CBem& bem, const char* text) {
        bem.Texts().suffix = CString(text);
        bem.Rebuild();
    };
    // The tongue and the groove each have two fillets of this radius, so one is dimensioned and
    // marked for both.
    const auto groundRadius = [&](const CVertex& centre, const CVertex& arc, const CVertex& leader) {
        auto bem = CreateRadiusDimension(style, arc, leader, centre);
        suffix(*bem, "(2x)");
        AddDimension(std::move(bem));
    };

    // Shared end point of the dimensions above the roll, which stack over it by their factors 1.0,
    // 2.5 and 4.0.
    const CVertex flashCorner(s.c, s.Rin, 0.0);
    const CVertex above(0.0, s.R1 + s.m, 0.0);

    style.flags = bem_flags::kNoFirstExtension;
    horz(1.0, {0.0, 0.0, 0.0}, flashCorner, above);
    style.flags = 0;

    // Without the marked section curve the template is not a front view; the other dimensions
    // need only the roll sizes.
    if (const CGeo* e3 = geometry ? geometry->FindByIdent(kImpressionSectionIdent) : nullptr)
        horz(2.5, e3->GetStartPoint(), flashCorner, above);

    if (s.Q > 0.0) {
        horz(4.0, {-s.c - s.Q, s.k2, 0.0}, flashCorner, above);
        // The fillet touches the side face x = -c and the tongue face y = kt, so its centre lies
        // rg off both. With c = 50, kt = 200 and rg = 2 the centre is (-52, 198) and the arc point
        // about (-50.59, 199.41).
        const CVertex centre(-s.c - s.rg, s.kt - s.rg, 0.0);
        const CVertex arc = centre + kD45 * s.rg;
        groundRadius(centre, arc, arc + kD45);
        const CVertex first(-s.c - s.Q, s.k2 - s.ch, 0.0);
        suffix(horz(2.0, first, {-s.c - s.Q + s.ch, s.k2, 0.0}, first), "x45");
    }

    horz(-6.0, {-s.c, s.R2, 0.0}, {s.c, s.R2, 0.0}, {-s.c, s.R2, 0.0});

    if (s.U > 0.0) {
        horz(-0.5, {s.c - s.U, s.km, 0.0}, {s.c, s.km, 0.0}, {s.c, s.km, 0.0});
        // Set by hand because the depth dimension just above left -0.5 in the style; the tongue's
        // radius gets its 4.0 from the width dimension before it.
        style.lineOffsetFactor = 4.0;
        // Here the centre lies inside the groove, rg from its floor x = c - U and its lower side y
        // = k1, so the arc point is reached against kD45.
        const CVertex centre(s.c - s.U + s.rg, s.k1 + s.rg, 0.0);
        const CVertex arc = centre - kD45 * s.rg;
        groundRadius(centre, arc, arc - kD45);
        const CVertex first(s.c, s.k2, 0.0);
        suffix(horz(2.0, first, {s.c - s.ch, s.k2, 0.0}, first), "x45");
    }

    // At 180 degrees a diameter runs from -r to r; at 170 or 190 it runs from the axis to r and
    // carries the half flag.
    const bool half = std::fabs(s.alpha - std::numbers::pi) > kFrontViewHalfDiameterAngle;
    const std::int32_t diameterFlags =
        half ? bem_flags::kDiameterPrefix | bem_flags::kHalf | bem_flags::kNoFirstExtension : bem_flags::kDiameterPrefix;
    struct SDiameter {
        double x;
        double r;
        double lineOffset;
        bool skipped;
        bool left; // line point on the inner side of the face
    };
    // Offsets are fixed per row, so a skipped tongue or groove row leaves its place empty and the
    // others do not move.
    const SDiameter rows[] = {
        {-s.c, s.k2, -4.5, s.Q <= 0.0, true}, {-s.c, s.kt, -3.0, s.Q <= 0.0, true},
        {s.c, s.R2, 3.0, false, false},        {s.c, s.k1, 4.5, s.U <= 0.0, false},
        {s.c, s.k2, 6.0, s.U <= 0.0, false},   {s.c, s.Rin, 7.5, false, false},
        {s.c, s.R1, 9.0, false, false},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const SDiameter& row = rows[i];
        if (row.skipped)
            continue;
        // Assigned afresh for each row, so the additions for the last one cannot leak into
        // another.
        style.flags = diameterFlags;
        if (i + 1 == std::size(rows))
            style.flags |= bem_flags::kNoFirstExtension | bem_flags::kNoSecondExtension;
        style.lineOffsetFactor = row.lineOffset;
        const CVertex first(row.x, half ? 0.0 : -row.r, 0.0);
        // All lines are placed from height R1, m beyond the face: with c = 50 and m = 5 at x = -55
        // or x = 55.
        const CVertex line(row.left ? row.x - s.m : row.x + s.m, s.R1, 0.0);
        AddDimension(std::make_unique<CBemVert>(style, first, CVertex(row.x, row.r, 0.0), line));
    }
}
