// The read side of a section: contour curves of the halves, the closed outline, the
// leading-groove and draft zones, heights and extents.

#include "geometry/core/Plane.h"
#include "geometry/curves/Composite.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "rolling/ContourSteps.h"
#include "rolling/Querschnitt.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The composite slot of a half's build code; -1 for a code naming none.
int CompositeSlot(int code)
{
    // Only bit 8 without bit 4 selects the top; any other combination means the bottom. Code 0x4A
    // is the rear top groove, while 0xD is the product bottom because both bits are set.
    const bool top = (code & 0xC) == 8;
    if (code & 1)
        return top ? SLOT_PRODUCT_TOP : SLOT_PRODUCT_BOTTOM;
    if (code & 2) {
        const bool rear = (code & 0x40) != 0;
        return top ? (rear ? SLOT_GROOVE_TOP_REAR : SLOT_GROOVE_TOP_FRONT)
                   : (rear ? SLOT_GROOVE_BOTTOM_REAR : SLOT_GROOVE_BOTTOM_FRONT);
    }
    return -1;
}

constexpr CVektor kMirrorX = {-1.0, 1.0, 1.0}; // about the vertical axis
constexpr CVektor kMirrorY = {1.0, -1.0, 1.0}; // about the horizontal axis

std::unique_ptr<CCseg> AsCseg(const CGeo& g)
{
    // The cast depends on the IsSpline test before it; a result of another kind is released and
    // reported as null.
    std::unique_ptr<CGeo> s = g.ToCseg();
    if (!s || !s->IsSpline())
        return nullptr;
    return std::unique_ptr<CCseg>(static_cast<CCseg*>(s.release()));
}

// The whole half from the left to the right parting point: the mirrored copy reversed, then
// the curve.
std::unique_ptr<CCseg> WholeHalf(const CGeo& curve)
{
    std::unique_ptr<CGeo> left = CGeo::Clone(&curve);
    if (!left)
        return nullptr;
    // Mirroring leaves the copy running from the top to the left, so it is reversed to end where
    // the right part begins.
    left->ScaleAbout(kMirrorX, {});
    left->Reverse();
    std::unique_ptr<CCseg> whole = AsCseg(*left);
    std::unique_ptr<CCseg> right = AsCseg(curve);
    if (!whole || !right)
        return nullptr;
    whole->ConnectTo(right.get());
    return whole;
}

} // namespace

// The contour is updated before its valid flag is read. The returned curve belongs to the section,
// so the caller must not delete it.
const CGeo* CQuerschnitt::GetContourCurve(int code)
{
    const int slot = CompositeSlot(code);
    if (slot < 0)
        return nullptr;
    if (code & 1) {
        UpdateProductContour();
        if (m_data.product_valid != 1)
            return nullptr;
    } else {
        UpdateToolContour();
        if (m_data.groove_valid != 1)
            return nullptr;
    }
    const CGeo* half = m_slots[slot].get();
    if (!half)
        return nullptr;
    // The curve slots must follow the order of the half slots, offset by
    // SLOT_PRODUCT_BOTTOM_CURVE. A curve is converted on first request and reused while its slot
    // stays filled.
    std::unique_ptr<CGeo>& curve = m_slots[slot + SLOT_PRODUCT_BOTTOM_CURVE];
    if (!curve)
        curve = half->ToCseg();
    return curve.get();
}

// Draws from the stored state without updating it. Existing curves are preferred, with the bottom
// one serving both halves of a symmetric section; otherwise the outline is assembled from the
// quarter composites.
std::unique_ptr<CGeo> CQuerschnitt::BuildSectionDrawing()
{
    if (m_data.product_valid == 0)
        return nullptr;
    const CGeo* bottomCurve = m_slots[SLOT_PRODUCT_BOTTOM_CURVE].get();
    const CGeo* topCurve = m_slots[SLOT_PRODUCT_TOP_CURVE].get();
    const bool asymmetric = (m_data.type & SECTION_ASYMMETRIC_MASK) != 0;
    if (bottomCurve && (!asymmetric || topCurve)) {
        std::unique_ptr<CCseg> bottom = WholeHalf(*bottomCurve);
        std::unique_ptr<CCseg> top = WholeHalf(asymmetric ? *topCurve : *bottomCurve);
        if (!bottom || !top)
            return nullptr;
        // The bottom below the axis, run from the right back to the left.
        bottom->ScaleAbout(kMirrorY, {});
        bottom->Reverse();
        top->ConnectTo(bottom.get());
        return top;
    }
    const CGeo* topHalf = m_slots[SLOT_PRODUCT_TOP].get();
    const CGeo* bottomHalf = m_slots[SLOT_PRODUCT_BOTTOM].get();
    if (!topHalf || !bottomHalf)
        return nullptr;
    std::unique_ptr<CCseg> outline = AsCseg(*topHalf);
    if (!outline)
        return nullptr;
    // The pieces continue the top right quarter clockwise: bottom right, bottom left, top left. A
    // single mirroring turns the running direction round and needs a reversal; mirroring about
    // both axes keeps it.
    const CVektor pieces[3] = {kMirrorY, {-1.0, -1.0, 0.0}, kMirrorX};
    const bool reversed[3] = {true, false, true};
    const CGeo* sources[3] = {bottomHalf, bottomHalf, topHalf};
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<CGeo> piece = CGeo::Clone(sources[i]);
        piece->ScaleAbout(pieces[i], {});
        if (reversed[i])
            piece->Reverse();
        std::unique_ptr<CCseg> s = AsCseg(*piece);
        if (!s)
            return nullptr;
        outline->ConnectTo(s.get());
        outline->SetColor(piece->GetColor());
    }
    return outline;
}

// Builds a closed zone from the part of the contour within a quarter of the half width on either
// side of the vertical axis, closed by two lines meeting at a foot on the horizontal axis.
std::unique_ptr<CGeo> CQuerschnitt::BuildLeadingGrooveGeometry(int code)
{
    if (!(m_data.type & SECTION_LEADING_GROOVE))
        return nullptr;
    const int slot = CompositeSlot(code);
    if (slot < 0)
        return nullptr;
    if (code & 1)
        UpdateProductContour();
    else
        UpdateToolContour();
    const CGeo* half = m_slots[slot].get();
    if (!half || !half->IsComposite())
        return nullptr;
    CComposite right(*static_cast<const CComposite*>(half));
    const double t = contour::CrossingAtX(right, m_data.half_width / 4.0);
    if (t < 0.0)
        return nullptr;
    contour::CutAt(right, t);
    if (right.GetSize() == 0)
        return nullptr;
    CComposite left(right);
    left.ScaleAbout(kMirrorX, {});
    left.Reverse();
    const CVertex l = left.GetStartPoint();
    const CVertex r = right.GetEndPoint();
    // For a left end at (-5, 20) the foot is (-25, 0), which gives the line its 45 degree slope.
    const CVertex foot = {-(-l.x + l.y), 0.0, 0.0}; // the (1, 1) line from the left end
    CComposite zone;
    zone.Add(std::make_unique<CEdge>(foot, l));
    for (std::int32_t i = 0; i < left.GetSize(); ++i)
        zone.Add(CGeo::Clone(left.GetAt(i)));
    for (std::int32_t i = 0; i < right.GetSize(); ++i)
        zone.Add(CGeo::Clone(right.GetAt(i)));
    zone.Add(std::make_unique<CEdge>(r, foot));
    if (!contour::IsFinite(zone))
        return nullptr;
    std::unique_ptr<CGeo> curve = zone.ToCseg();
    // The halves are stored above the axis, so bit 4 mirrors the finished zone to the lower side.
    if (curve && (code & 4))
        curve->ScaleAbout(kMirrorY, {});
    return curve;
}

// The zone covers the outer quarter of the half width on the right, from the bottom contour
// through the parting point to the top contour.
std::unique_ptr<CGeo> CQuerschnitt::BuildDraftGeometry()
{
    if (!(m_data.type & SECTION_DRAFT_ANGLE))
        return nullptr;
    UpdateProductContour();
    const CGeo* bottomHalf = m_slots[SLOT_PRODUCT_BOTTOM].get();
    const CGeo* topHalf = m_slots[SLOT_PRODUCT_TOP].get();
    if (m_data.product_valid != 1 || !bottomHalf || !topHalf)
        return nullptr;
    const double x = 0.75 * m_data.half_width;
    CComposite bottom(*static_cast<const CComposite*>(bottomHalf));
    CComposite top(*static_cast<const CComposite*>(topHalf));
    for (CComposite* c : {&bottom, &top}) {
        const double t = contour::CrossingAtX(*c, x);
        if (t < 0.0)
            return nullptr;
        // The point is read while t still refers to the uncut curve, then set as the exact start
        // of the first remaining piece.
        const CVertex p = c->GetPoint(t);
        c->SetStartParameter(t);
        contour::TrimMarkers(*c);
        if (c->GetSize() == 0)
            return nullptr;
        c->GetAt(0)->SetStartPoint(p);
    }
    // The mirrored bottom runs out to the parting point and the reversed top runs back from it, so
    // one edge at x closes the loop.
    bottom.ScaleAbout(kMirrorY, {});
    top.Reverse();
    CComposite zone(bottom);
    for (std::int32_t i = 0; i < top.GetSize(); ++i)
        zone.Add(CGeo::Clone(top.GetAt(i)));
    zone.Add(std::make_unique<CEdge>(zone.GetEndPoint(), zone.GetStartPoint()));
    if (!contour::IsFinite(zone))
        return nullptr;
    return zone.ToCseg();
}

// Bit 1 asks for the product and bit 2 for the groove; within each, bit 8 picks the top, else bit
// 4 the bottom, else the mean. Flags 0x89 give the product's top half height less the leading
// groove depth, if the type has such a groove.
double CQuerschnitt::GetDimension(int flags)
{
    if (flags & 1) {
        UpdateProductContour();
        double v = (flags & 8) ? m_data.top_half_height : (flags & 4) ? m_data.bottom_half_height : m_data.mean_half_height;
        if ((flags & 0x80) && (m_data.type & SECTION_LEADING_GROOVE))
            v -= m_data.leading_groove_depth;
        return v;
    }
    if (flags & 2) {
        UpdateToolContour();
        return (flags & 8) ? m_data.groove_top_height : (flags & 4) ? m_data.groove_bottom_height : m_data.groove_mean_height;
    }
    return 0.0;
}

// Reads the stored values without an update, so they are those of the last build.
double CQuerschnitt::GetExtent(int flags) const
{
    const double* e = m_data.groove_extent;
    if (flags & 1)
        return m_data.half_width;
    if (flags & 2) {
        // Exactly 2 + 4 + 8 asks for the largest of the four extents. Otherwise 0x20 or 0x40 must
        // pick one of a pair: 0x2A gives e[2], and 0x0A alone gives 0.
        if (flags == 14)
            return std::max({e[0], e[1], e[2], e[3]});
        if (flags & 8)
            return (flags & 0x20) ? e[2] : (flags & 0x40) ? e[3] : 0.0;
        if (flags & 4)
            return (flags & 0x20) ? e[0] : (flags & 0x40) ? e[1] : 0.0;
    }
    return 0.0;
}
