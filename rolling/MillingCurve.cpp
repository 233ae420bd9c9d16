// The milling curve of a groove half: the groove without its flash land, offset inwards by
// the cutter's corner distance, led out horizontally at a working height above the land.

#include "geometry/core/GeoVertex.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Composite.h"
#include "geometry/curves/Edge.h"
#include "rolling/ContourSteps.h"
#include "rolling/Querschnitt.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// 10 degrees: a steeper end is cut at the working height, a flatter one is led to it.
constexpr double kSteepEnd = 0.17453292519943295;

// Bits 0xC must equal 8 for the top half; other values mean bottom. Bit 1 picks the product and
// makes 0x40 (rear) irrelevant. So 0x48 gives the rear top groove, 0x09 the top product.
int HalfSlot(int code)
{
    const bool top = (code & 0xC) == 8;
    if (code & 1)
        return top ? SLOT_PRODUCT_TOP : SLOT_PRODUCT_BOTTOM;
    const bool rear = (code & 0x40) != 0;
    return top ? (rear ? SLOT_GROOVE_TOP_REAR : SLOT_GROOVE_TOP_FRONT)
               : (rear ? SLOT_GROOVE_BOTTOM_REAR : SLOT_GROOVE_BOTTOM_FRONT);
}

} // namespace

// Works on a copy, so the slot's contour stays whole and its end point can still supply the land's
// height and outer x. A null result means no curve could be built.
std::unique_ptr<CGeo> CQuerschnitt::GetMillingCurve(int code)
{
    UpdateToolContour();
    const CGeo* full = m_slots[HalfSlot(code)].get();
    if (!full || !full->IsComposite())
        return nullptr;
    CComposite c(*static_cast<const CComposite*>(full));
    contour::TrimMarkers(c);
    if (c.GetSize() <= 2)
        return nullptr;
    c.RemoveAt(c.GetSize() - 2, 2);
    contour::TrimMarkers(c);
    const double cr = m_data.flash_radii_set ? m_data.flash_corner_radius_rear : DefaultFlashRadius();
    // Half the corner radius, at least 2, but always 0.1 below the radius: 10 gives 5, 3 gives 2,
    // 1.5 gives 1.4. A radius of 0.1 or less leaves nothing to offset by.
    const double d = std::min(std::max(cr / 2.0, 2.0), cr - 0.1);
    if (!(d > 0.0) || !c.Offset(d))
        return nullptr;
    contour::TrimMarkers(c);
    if (c.GetSize() == 0 || !contour::IsFinite(c))
        return nullptr;
    const CVertex land = full->GetEndPoint();
    double G = land.x;
    const double s = land.y;
    const CVertex end = c.GetEndPoint();
    const double beta = contour::AngleBetween(c.GetEndTangent().Normalized(), {0.0, -1.0, 0.0});
    // The 0.001 keeps the working height above the curve's end even when the offset end lies
    // higher than d over the land.
    const double Y = std::max(d + s, end.y + 0.001);
    CVertex P;
    if (beta > kSteepEnd) {
        const double t = contour::CrossingAtHeight(c, Y);
        if (t < 0.0)
            return nullptr;
        P = c.GetPoint(t);
        contour::CutAt(c, t);
    } else {
        // P goes d/2 past the end and keeps d from G, but the 0.5 minimum wins: end 100, d 4, G
        // 103 give 100.5.
        P = {std::max(std::min(end.x + d / 2.0, G - d), end.x + 0.5), Y, 0.0};
        G = std::min(G, std::cos(beta) * d + P.x + 0.1);
        double cut = -1.0;
        // The first piece that fits ends the search. A circle is cut at its point in P's
        // direction, giving index plus parameter; another piece is kept whole if its end tangent
        // already points from its start to P.
        for (std::int32_t k = c.NextCurve(-1); !c.IsEnd(k) && cut < 0.0; k = c.NextCurve(k)) {
            const CGeo* g = c.GetAt(k);
            if (g->IsCircle()) {
                const CVertex foot = g->GetCenter() + (P - g->GetCenter()).Normalized() * std::fabs(g->GetRadius());
                const double u = g->GetParameter(foot);
                if (u >= 0.0 && u <= 1.0)
                    cut = k + u;
            } else if (contour::AngleBetween(g->GetEndTangent().Normalized(), (P - g->GetStartPoint()).Normalized()) <
                       contour::kLineAngleTolerance) {
                cut = k + 1.0;
            }
        }
        if (cut >= 0.0)
            c.SetEndParameter(cut);
        contour::TrimMarkers(c);
        c.Add(std::make_unique<CEdge>(c.GetEndPoint(), P));
    }
    const std::int32_t marker = c.Add(std::make_unique<CGeoVertex>(P));
    c.Add(std::make_unique<CEdge>(P, CVertex{G, Y, 0.0}));
    // A corner that can't take radius d doesn't void the curve; the finite check below still
    // decides.
    try {
        c.RoundCorner(marker, d);
    } catch (const CCornerNotRounded&) {
    }
    if (!contour::IsFinite(c))
        return nullptr;
    return c.ToCseg();
}
