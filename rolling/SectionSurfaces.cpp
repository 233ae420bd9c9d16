// Geometry built from a position's cross-section: the closed contour curve, the ruled
// transition surface of the stretch in front of it, and the planar cross-section faces of
// product and tool with their caches (CWalzposition, see Walzposition.h).

#include "geometry/core/Constructions.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Plane.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Cseg.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/FaceBuilders.h"
#include "geometry/surfaces/FaceLoops.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzenabmessung.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

const CVertex kOrigin{0.0, 0.0, 0.0};
const CVektor kX{1.0, 0.0, 0.0};
const CVektor kY{0.0, 1.0, 0.0};
const CVektor kZ{0.0, 0.0, 1.0};
// Colour of the cross-section faces (COLORREF with alpha).
constexpr std::uint32_t kSectionColour = 0x980000FF;
// How far a transition plane is moved off a stretch too short to bound, mm.
constexpr double kMinStretch = tol::kMinTransitionZone;
// Tool faces end this far inside the roll's shaft circle at the latest, mm.
constexpr double kShaftMargin = 10.0;

// Two curves joined at their nearest ends; null when either is missing or no spline.
std::unique_ptr<CCseg> Joined(const CGeo* a, const CGeo* b)
{
    const auto* ca = dynamic_cast<const CCseg*>(a);
    const auto* cb = dynamic_cast<const CCseg*>(b);
    if (!ca || !cb)
        return nullptr;
    return std::make_unique<CCseg>(ca, cb, 0, tol::kConfusion);
}

std::unique_ptr<CCseg> CsegCopy(const CGeo* g)
{
    if (!g)
        return nullptr;
    // The type is tested while c still owns the result, so a curve of another class is freed on
    // the early return. Callers may move and mirror what they get without touching the source
    // curve.
    std::unique_ptr<CGeo> c = g->ToCseg();
    if (!dynamic_cast<CCseg*>(c.get()))
        return nullptr;
    return std::unique_ptr<CCseg>(static_cast<CCseg*>(c.release()));
}

// The curve joined with its mirror image at the plane through the origin.
std::unique_ptr<CCseg> WithMirror(std::unique_ptr<CCseg> c, const CVektor& normal)
{
    if (c)
        c->JoinWithTransformedCopy(CPlane(kOrigin, normal));
    return c;
}

// A planar face of the closed curve in the plane, u along the direction.
std::unique_ptr<CGeo> PlanarFace(std::unique_ptr<CGeo> loop, const CPlane& plane, const CVektor& direction)
{
    if (!loop)
        return nullptr;
    CFaceLoops loops;
    loops.SetOuterLoop(std::move(loop));
    loops.loopSpace = LOOPS_IN_MODEL_SPACE;
    loops.trimKind = TRIM_GENERAL;
    auto face = std::make_unique<CBezSurf>(plane, loops, direction, CString("Crosssection"));
    face->SetColor(kSectionColour);
    return face;
}

CMatrix Translation(const CVektor& v)
{
    CMatrix m = CMatrix::Identity4();
    m.Translate(v);
    return m;
}

CMatrix Rotation(const CVektor& axis, double angle)
{
    CMatrix m = CMatrix::Identity4();
    m.Rotate(axis, angle);
    return m;
}

CMatrix Reflection(const CVektor& normal)
{
    CMatrix m = CMatrix::Identity4();
    m.Mirror(kOrigin, normal);
    return m;
}

} // namespace

// Without a half bit the function calls itself once for each half and joins the two; those calls
// carry a half bit, so the recursion stops there. If either half is missing, the whole contour is
// null.
std::unique_ptr<CGeo> CWalzposition::BuildContourCurve(int flags) const
{
    if (!m_section)
        return nullptr;
    const int side = (flags & CACHE_TOP_HALF) ? CACHE_TOP_HALF : (flags & CACHE_BOTTOM_HALF) ? CACHE_BOTTOM_HALF : 0;
    if (side == 0) {
        auto top = BuildContourCurve(flags | CACHE_TOP_HALF);
        auto bottom = BuildContourCurve((flags & ~CACHE_TOP_HALF) | CACHE_BOTTOM_HALF);
        return Joined(top.get(), bottom.get());
    }
    // The section's curve ends at the plane x = 0, and its mirror image completes the half. The
    // bottom curve arrives the same way up as the top one, so it is turned over below; this acts
    // on the copy, not on the section's own curve.
    auto half = WithMirror(CsegCopy(m_section->GetContourCurve((flags & ~CACHE_HALVES) | side)), kX);
    if (half && side == CACHE_BOTTOM_HALF)
        half->Mirror(kOrigin, kY);
    return half;
}

// The surface is ruled between two contours. For x up to 0 they are the previous section and this
// one; for x above 0 both are this section, once at its own position and once at z = x. The
// previous position needs a section in both cases.
std::unique_ptr<CBezSurf> CWalzposition::BuildTransitionSurface(int flags, double x) const
{
    const int index = IndexInProduct();
    if (index < 1 || !m_section)
        return nullptr; // position 0 has no stretch in front of it
    const CWalzposition& previous = *m_pProduct->GetAt(index - 1);
    if (!previous.m_section)
        return nullptr;
    const int c = flags & 0xF;
    const bool tool = (flags & 2) != 0;
    const auto zOf = [tool](const CWalzposition& p) {
        return tool ? p.m_params.impression_position : p.m_params.product_position;
    };
    // The section's contour for c plus the zone code, moved along z.
    const auto contour = [c](const CWalzposition& p, int zone, double z) {
        std::unique_ptr<CCseg> k = CsegCopy(p.m_section->GetContourCurve(c | zone));
        if (k)
            k->Translate(CVektor(0.0, 0.0, z));
        return k;
    };
    const CWalzposition& ref = x > 0.0 ? *this : previous;
    const double zRef = zOf(ref);
    const double zThis = x > 0.0 ? x : zOf(*this);
    std::unique_ptr<CCseg> first = contour(ref, 0x40, zRef);
    std::unique_ptr<CCseg> last = x > 0.0 ? contour(*this, 0x40, x) : contour(*this, 0x20, zThis);
    if (!first || !last)
        return nullptr;
    const int pass = m_pPlan ? m_pPlan->GetPassIndex(m_pProduct) : 0;
    std::unique_ptr<CSurface> ruled = CreateRuled(*first, *last, CString::Format("Product Surface no %d", pass));
    if (!dynamic_cast<CBezSurf*>(ruled.get()))
        return nullptr;
    std::unique_ptr<CBezSurf> surface(static_cast<CBezSurf*>(ruled.release()));

    // The bounding planes.
    CPlane before, after;
    // The plane at the start is used from index 2 on for the product (bit 1) and from index 3 on
    // for the tool (bit 2). At index 2 a tool surface therefore keeps its ruled start.
    const bool deepEnough = (!(flags & 1) || index >= 2) && (!tool || index >= 3);
    const bool useBefore = deepEnough && ref.GetTransitionPlane(c + CACHE_REAR, before) == 1;
    const bool lastOfProduct = index == m_pProduct->GetSize() - 1;
    // GetTransitionPlane stands last, so it is asked only when the other conditions hold. No end
    // plane is used for a stretch up to x, nor for the product at its last position.
    const bool useAfter = x <= 0.0 && !(lastOfProduct && (flags & 1)) && HasTransitionZone(flags) &&
                          GetTransitionPlane(c + CACHE_FRONT, after) == 1;

    if (useBefore || useAfter) {
        // The extent and height lines between the two sections, cut by the planes used.
        CQuerschnitt& rs = *ref.m_section;
        CQuerschnitt& ts = *m_section;
        // The extent line runs at y = 0 and the height line at x = 0. Their cut points show how
        // much stretch the planes leave; an end without a plane keeps the section's own point.
        const CVertex e0(rs.GetExtent(c + 48), 0.0, zRef), e1(ts.GetExtent(c + 48), 0.0, zThis);
        const CVertex h0(0.0, rs.GetDimension(c + 32), zRef), h1(0.0, ts.GetDimension(c + 32), zThis);
        const SLine extentLine{e0, e1 - e0};
        const SLine heightLine{h0, h1 - h0};
        CVertex ea = useBefore ? IntersectLinePlane(extentLine, before) : e0;
        CVertex eb = useAfter ? IntersectLinePlane(extentLine, after) : e1;
        CVertex ha = useBefore ? IntersectLinePlane(heightLine, before) : h0;
        CVertex hb = useAfter ? IntersectLinePlane(heightLine, after) : h1;
        const double heightStretch = (hb - ha).Length();
        // The plane passes through both points and runs parallel to the x axis. For h = (0, 10,
        // 50) and e = (20, 0, 50) the cross product is (0, 0, 10), so the normal is (0, 0, 1) and
        // the plane lies across z.
        const auto rebuild = [](CPlane& plane, const CVertex& h, const CVertex& e) {
            plane = CPlane(h, (e - h).Cross(kX).Normalized());
        };
        // Planes that would leave no stretch are moved off it, backwards before, forwards after.
        if ((eb - ea).Length() < kMinStretch) {
            ea.z -= kMinStretch;
            eb.z += kMinStretch;
            if (useBefore)
                rebuild(before, ha, ea);
            if (useAfter)
                rebuild(after, hb, eb);
        }
        // If both lines are too short, this second rebuild replaces the first and uses the points
        // moved by both corrections.
        if (heightStretch < kMinStretch) {
            ha.z -= kMinStretch;
            hb.z += kMinStretch;
            if (useBefore)
                rebuild(before, ha, ea);
            if (useAfter)
                rebuild(after, hb, eb);
        }
        if (useBefore)
            surface->MakeSideOrthogonal(before, 5);
        if (useAfter)
            surface->MakeSideOrthogonal(after, 2);
    }
    surface->SmoothPatchJoins();
    return surface;
}

std::unique_ptr<CGeo> CWalzposition::BuildProductSectionSurface() const
{
    if (!m_pProduct || !m_section)
        return nullptr;
    const int index = IndexInProduct();
    const int n = m_pProduct->GetSize();
    std::unique_ptr<CGeo> loop;
    // The first and last positions use the section's own contour; those between are cut from the
    // product's cached surfaces, so the face matches the built body.
    if (index == 0 || index == n - 1) {
        loop = BuildContourCurve(CACHE_PRODUCT);
        if (!loop)
            return nullptr;
        // The contour is drawn across z. The quarter turn about the Y axis puts it across x, the
        // direction in which the product positions are laid off here; position 0 stays at x = 0.
        loop->Rotate(kOrigin, CVektor(0.0, -1.0, 0.0), std::numbers::pi / 2);
        if (index != 0)
            loop->Translate(CVektor(m_params.product_position, 0.0, 0.0));
    } else {
        auto* top = dynamic_cast<CBezSurf*>(m_pProduct->GetCachedGeometry(CACHE_LOWER_PRODUCT));
        if (!top)
            return nullptr;
        const CPlane plane = GetSectionPlane(1);
        // One half: the surface's section completed by its mirror image at the XY plane.
        const auto half = [&plane](CBezSurf& s) { return WithMirror(s.IntersectPlane(plane), kZ); };
        std::unique_ptr<CCseg> first = half(*top);
        std::unique_ptr<CCseg> other;
        // With plain sections only, a copy of the first half serves as the other, and the second
        // surface is not requested.
        if (m_pProduct->HasOnlyPlainSections()) {
            other = first ? std::make_unique<CCseg>(*first) : nullptr;
        } else if (auto* bottom = dynamic_cast<CBezSurf*>(m_pProduct->GetCachedGeometry(CACHE_UPPER_PRODUCT))) {
            other = half(*bottom);
        }
        if (!first || !other)
            return nullptr;
        // Both halves arrive on the same side of the plane y = 0; without this flip they could not
        // close into a loop.
        other->Mirror(kOrigin, kY);
        loop = Joined(first.get(), other.get());
    }
    auto face = PlanarFace(std::move(loop), GetSectionPlane(1), kY);
    if (face)
        face->Transform(m_pProduct->GetPlacement().GetMatrix(CACHE_UPPER_PRODUCT));
    return face;
}

std::unique_ptr<CGeo> CWalzposition::BuildToolSectionSurface(int flags) const
{
    if (!m_pProduct || !m_section)
        return nullptr;
    const int index = IndexInProduct();
    const int n = m_pProduct->GetSize();
    const STDData* rolls = m_pPlan && m_pPlan->GetRollDimensions() ? &m_pPlan->GetRollDimensions()->GetData() : nullptr;
    const double R = rolls ? 0.5 * rolls->outer_diameter : 0.0;
    const double w = rolls ? rolls->segment_width[m_pProduct->GetSegmentIndex()] : 0.0;
    const double h = m_section->GetDimension(flags);
    // The face ends at distance d from the roll axis: the shaft radius, or 10 mm below the groove
    // bottom if that is nearer the axis. With R = 250 and a shaft radius of 150, h = 20 gives
    // min(150, 220) = 150, and h = 100 gives min(150, 140) = 140.
    const double d = std::min(rolls ? 0.5 * rolls->inner_diameter : 0.0, R - h - kShaftMargin);
    const SICPlacement& place = m_pProduct->GetPlacement();

    std::unique_ptr<CGeo> face;
    if (index == 1 || index == n - 1) {
        std::unique_ptr<CCseg> groove = CsegCopy(m_section->GetContourCurve(flags | (index == 1 ? 0x20 : 0x40)));
        if (!groove)
            return nullptr;
        const CCseg shoulder(CVertex(-w / 2, R - d, 0.0), CVertex(0.0, R - d, 0.0));
        auto curve = WithMirror(Joined(groove.get(), &shoulder), kX);
        face = PlanarFace(std::move(curve), CPlane(kOrigin, kZ), kX);
        if (!face)
            return nullptr;
        CMatrix m = place.GetMatrix(static_cast<unsigned>(flags));
        // Bit 0x100 places the face by a shift along x, in the opposite direction for side 8;
        // otherwise the face is turned about the roll axis by the roll angle.
        if (flags & 0x100) {
            const double v = (flags & 8) ? -m_params.impression_position : m_params.impression_position;
            m = CMatrix::Product4(m, Translation(CVektor(v, 0.0, 0.0)));
        } else {
            m = CMatrix::Product4(m, Rotation(CVektor(0.0, 0.0, -1.0), m_params.roll_angle));
        }
        // Factors added later act on the curve first: it is reflected, turned about y and then
        // raised by R, so y becomes R - y. With R = 250 and d = 150 the shoulder drawn at y = 100
        // ends up 150 from the roll axis, ready for the turn by the roll angle.
        m = CMatrix::Product4(m, Translation(CVektor(0.0, R, 0.0)));
        m = CMatrix::Product4(m, Rotation(kY, std::numbers::pi / 2));
        m = CMatrix::Product4(m, Reflection(kY));
        face->Transform(m);
        return face;
    }
    auto* surface = dynamic_cast<CBezSurf*>(m_pProduct->GetCachedGeometry(static_cast<unsigned>(flags)));
    if (!surface)
        return nullptr;
    const CPlane plane = GetSectionPlane(flags);
    std::unique_ptr<CCseg> cut = surface->IntersectPlane(plane);
    if (!cut)
        return nullptr;
    const CVertex end = cut->GetEndPoint();
    // The end of the cut gives the direction from the roll axis, which is z here, and the foot
    // lies on it at distance d. An end at (0, 240, -60) with d = 150 gives the foot (0, 150, 0).
    const CVektor radial = CVektor(end.x, end.y, 0.0).Normalized();
    const CVertex foot(radial.x * d, radial.y * d, 0.0);
    const CCseg shoulder(CVertex(foot.x, foot.y, -w / 2), CVertex(foot.x, foot.y, 0.0));
    auto curve = WithMirror(Joined(cut.get(), &shoulder), kZ);
    face = PlanarFace(std::move(curve), plane, kY);
    if (face)
        face->Transform(place.GetMatrix(static_cast<unsigned>(flags)));
    return face;
}

std::unique_ptr<CGeo> CWalzposition::BuildSectionSurface(int flags) const
{
    if (flags & 1)
        return BuildProductSectionSurface();
    if (IndexInProduct() < 1)
        return nullptr;
    auto group = std::make_unique<CGroupArray>();
    const int base = flags & (CACHE_GROOVE | CACHE_DEVELOPED);
    // Each side is built by its own call because the placement depends on the side bit. A side
    // without a face is skipped, so the group can be empty but not null.
    for (int side : {4, 8})
        if (flags & side)
            if (auto face = BuildToolSectionSurface(base | side))
                group->Add(std::move(face));
    return group;
}

// Builds on first use and keeps ownership; a build that returned null is tried again on the next
// call. Side bits 4 and 8 take no part in the choice of slot, so the call that fills a slot
// settles which sides its group holds.
CGeo* CWalzposition::GetSectionSurface(int flags)
{
    const PositionSurface slot = (flags & 1) ? POSITION_PRODUCT_SURFACE
                                 : (flags & 0x100) ? POSITION_SECOND_TOOL_SURFACE
                                                   : POSITION_TOOL_SURFACE;
    if (!m_surfaces[slot])
        m_surfaces[slot] = BuildSectionSurface(flags);
    return m_surfaces[slot].get();
}
