// Where a cross-section lies on product, impression and roll, and the planes that bound the
// transition zones between neighbouring cross-sections (CWalzposition, see Walzposition.h).

#include "geometry/core/Constructions.h"
#include "geometry/core/Plane.h"
#include "geometry/core/Solvers.h"
#include "geometry/core/Tolerances.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzenabmessung.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <cmath>

namespace {

// The shortest stretch a transition zone or a fillet gets; boundaries are kept this far from
// the section and from a neighbour, mm.
constexpr double kMinZone = tol::kMinTransitionZone;
// Two unit normals whose cross product is shorter than this point the same way.
constexpr double kSameNormal = tol::kConfusion;

const CVektor kAxis{1.0, 0.0, 0.0};

double Distance(const CVertex& a, const CVertex& b) { return (a - b).Length(); }

// The values a transition plane reads from one section.
struct SSectionValues {
    // Front and rear values are kept apart because the two sides of one section may differ, which
    // puts a step in the profile at z.
    double frontExtent;
    double rearExtent;
    double frontHeight;
    double rearHeight;
    double z;
};

// False when the section's contour cannot be built: its values would be those of no shape.
bool ReadSection(const CWalzposition& p, int m, int s, SSectionValues& out)
{
    // The section pointer is used unchecked, so a caller tests GetQuerschnitt() first. The contour
    // is brought up to date before the validity flag and the dimensions are read from it.
    CQuerschnitt& q = *p.GetQuerschnitt();
    if (m == 1)
        q.UpdateProductContour();
    else
        q.UpdateToolContour();
    if ((m == 1 ? q.GetCSdata().product_valid : q.GetCSdata().groove_valid) != 1)
        return false;
    // The position has to match the shape being read: the impression position for a groove (m ==
    // 2), the product position otherwise.
    const SRPParams& r = p.GetParams();
    out = {q.GetExtent(m + s + 48), q.GetExtent(m + s + 80), q.GetDimension(m + s + 32),
           q.GetDimension(m + s + 64), m == 2 ? r.impression_position : r.product_position};
    return true;
}

} // namespace

CVertex CWalzposition::GetAxisPoint(int flags) const
{
    if (flags & CACHE_PRODUCT)
        return CVertex(m_params.product_position, 0.0, 0.0);
    if (flags & CACHE_DEVELOPED)
        return CVertex(m_params.impression_position, 0.0, 0.0);
    // Without roll dimensions the radius is 0 and the point falls on the roll axis.
    const double R = m_pPlan && m_pPlan->GetRollDimensions() ? 0.5 * m_pPlan->GetRollDimensions()->GetData().outer_diameter : 0.0;
    // Angle 0 is the top of the circle, (0, R), and the angle grows towards +x, so a quarter turn
    // gives (R, 0).
    return CVertex(R * std::sin(m_params.roll_angle), R * std::cos(m_params.roll_angle), 0.0);
}

CPlane CWalzposition::GetSectionPlane(int flags) const
{
    // On the round roll the normal turns with roll_angle and so stays tangent to the circle at the
    // axis point. Product and developed impression are straight and keep the x axis.
    CVektor normal = kAxis;
    if ((flags & CACHE_GROOVE) && !(flags & CACHE_DEVELOPED))
        normal = normal.RotatedAboutAxis(CVektor(0.0, 0.0, -1.0), m_params.roll_angle);
    return CPlane(GetAxisPoint(flags), normal);
}

// Works in the section's own frame: x is the extent, y the height and z the position along the
// pass. Two corners are examined, one in the height profile and one in the extent profile, and
// each yields a boundary before and behind the section. The plane joins the height boundary to the
// extent boundary of the side asked for; with both sides set, front wins. Returns 0 and leaves out
// untouched when there is no plane.
int CWalzposition::GetTransitionPlane(int flags, CPlane& out) const
{
    if (!(flags & (CACHE_FRONT | CACHE_REAR)))
        return 0; // no zone asked for: nothing to build
    if (!m_section)
        return 0;
    // The product bit wins over the groove bit, and 8 wins over 4.
    const int m = (flags & 1) ? 1 : (flags & 2) ? 2 : 0;
    const int s = (flags & 8) ? 8 : (flags & 4) ? 4 : 0;
    const int index = IndexInProduct();
    const int n = m_pProduct ? m_pProduct->GetSize() : 0;
    const CWalzposition* prev = index > 0 ? m_pProduct->GetAt(index - 1) : nullptr;
    const CWalzposition* next = index >= 0 && index + 1 < n ? m_pProduct->GetAt(index + 1) : nullptr;

    SSectionValues a, p, q;
    if (!ReadSection(*this, m, s, a))
        return 0;
    const CVertex Ef(a.frontExtent, 0.0, a.z);
    const CVertex Er(a.rearExtent, 0.0, a.z);
    const CVertex Hf(0.0, a.frontHeight, a.z);
    const CVertex Hr(0.0, a.rearHeight, a.z);
    // A missing neighbour is replaced by a phantom with this section's own extent and height, far
    // away in z, so the profile runs straight on at that end.
    CVertex Pe(Ef.x, 0.0, a.z - kPhantomDistance);
    CVertex Ph(0.0, Hf.y, a.z - kPhantomDistance);
    CVertex Ne(Er.x, 0.0, a.z + kPhantomDistance);
    CVertex Nh(0.0, Hr.y, a.z + kPhantomDistance);
    double tPh = 0.0, tNh = 0.0, tPw = 0.0, tNw = 0.0;
    if (prev && prev->GetQuerschnitt()) {
        if (!ReadSection(*prev, m, s, p))
            return 0;
        Pe = CVertex(p.frontExtent, 0.0, p.z);
        Ph = CVertex(0.0, p.frontHeight, p.z);
        // The stretch the neighbour's own fillet already takes from the shared leg; it is
        // subtracted below so that the two fillets do not overlap.
        tPh = prev->GetParams().height_fillet_tangent;
        tPw = prev->GetParams().width_fillet_tangent;
    }
    if (next && next->GetQuerschnitt()) {
        if (!ReadSection(*next, m, s, q))
            return 0;
        Ne = CVertex(q.frontExtent, 0.0, q.z);
        Nh = CVertex(0.0, q.frontHeight, q.z);
        tNh = next->GetParams().height_fillet_tangent;
        tNw = next->GetParams().width_fillet_tangent;
    }
    const double rh = m_params.height_fillet_radius;
    const double rw = m_params.width_fillet_radius;

    // Boundaries start on the section itself and are moved outwards by the steps below. The two
    // flags record which profile has supplied a zone, and the completion step fills in the other.
    CVertex Bh = Hf, Rh = Hr, Be = Ef, Re = Er;
    bool heightFillet = false;
    bool extentZone = false;

    // 1. The height profile's corner.
    if ((Hf - Ph).Angle(Nh - Hr) > tol::kStraight) {
        const double c = HalfAngleCotangent(Ph, Hf, Nh);
        const double l1 = Distance(Ph, Hf) - tPh;
        const double l2 = Distance(Hr, Nh) - tNh;
        if (l1 <= 0.0 || l2 <= 0.0)
            return 0; // the neighbours' fillets leave no room for this one
        // This equals min(c * rh, l1, l2): the fillet's tangent length, cut to the shorter free
        // leg. With c = 0.5, rh = 40, l1 = 15 and l2 = 30 the radius asks for 20 and gets 15.
        const double t = c * std::min(rh, std::min(l1, l2) / c);
        if (t > kMinZone) {
            heightFillet = true;
            Bh = Hf + t * (Ph - Hf).Normalized();
            Rh = Hr + t * (Nh - Hr).Normalized();
        }
    }

    // 2. The extent profile.
    const double angle = (Ef - Pe).Angle(Ne - Er);
    if (angle < tol::kStraight) {
        // Both sides run in the same direction, so only a step in extent needs a zone, as long as
        // the step is high and centred on the section. Extents 40 and 46 at z = 100 give d = 6 and
        // boundaries at 97 and 103.
        const double d = std::fabs(Ef.x - Er.x);
        if (d > kMinZone) {
            extentZone = true;
            Be.z = a.z - d / 2.0;
            Re.z = a.z + d / 2.0;
        }
    } else if (angle > tol::kStraight) {
        // Front and rear extents may differ, so the two flanks can meet away from the section; the
        // fillet is laid at that meeting point X.
        const CVertex X = ClosestPointOfLines({Ef, (Ef - Pe).Normalized()}, {Er, (Ne - Er).Normalized()}, 1);
        // Pw and Nw are the closest the zone may come to either neighbour: past its fillet tangent
        // plus the minimum zone.
        const CVertex Pw = Pe + (tPw + kMinZone) * (Ef - Pe).Normalized();
        const CVertex Nw = Ne + (tNw + kMinZone) * (Er - Ne).Normalized();
        // Free length from X to each limit, 0 once X has passed that limit.
        const double f = X.z > Pw.z ? Distance(Pw, X) : 0.0;
        const double g = Nw.z > X.z ? Distance(X, Nw) : 0.0;
        const double q = std::min(f, g);
        if (q > 0.0) {
            const double c = HalfAngleCotangent(Pe, X, Ne);
            const double t = c * std::min(rw, q / c);
            if (t > kMinZone) {
                extentZone = true;
                const CVertex Fw = X + t * (Pe - X).Normalized();
                const CVertex Rw = X + t * (Ne - X).Normalized();
                // Since X can lie off the section, a tangent point is taken only if it keeps the
                // order: the front boundary before the section, the rear one behind the front one.
                if (a.z > Fw.z)
                    Be = Fw;
                if (Rw.z > Be.z)
                    Re = Rw;
            }
        } else {
            extentZone = true;
            // X lies beyond a limit, so no fillet fits. The boundary on that side goes to the
            // limit and the other stays at the section.
            if (f > 0.0)
                Re = Nw;
            else
                Be = Pw;
        }
    }

    // 3. Completion.
    if (heightFillet && !extentZone) {
        Be = Be + kMinZone * (Pe - Be).Normalized();
        Re = Re + kMinZone * (Ne - Re).Normalized();
    }
    if (!heightFillet && !extentZone) {
        if (!(flags & 2))
            return 0;
        // A groove whose front and rear differ in corner radius or draft still needs a zone.
        const SCSData& d = m_section->GetCSdata();
        if (d.flash_corner_radius_front == d.flash_corner_radius_rear && d.draft_angle_front == d.draft_angle_rear)
            return 0;
        // Half the radius difference, the extent step or the minimum zone, whichever is largest:
        // radii 8 and 2 with equal extents give 3, if the minimum is smaller.
        const double V = std::max({kMinZone, std::fabs(d.flash_corner_radius_front - d.flash_corner_radius_rear) / 2.0,
                                   std::fabs(Ef.x - Er.x)});
        // The clamps keep the zone a minimum distance away from both neighbours.
        Be.z = std::max(a.z - V, Pe.z + kMinZone);
        Re.z = std::min(a.z + V, Ne.z - kMinZone);
    }
    if (!heightFillet) {
        // Without a height fillet the height boundaries still leave the section by the minimum
        // zone, along the profile's legs.
        Bh = Hf + kMinZone * (Ph - Hf).Normalized();
        Rh = Hr + kMinZone * (Nh - Hr).Normalized();
    }

    // 4. The plane through the height boundary that contains the x direction.
    if (flags & CACHE_FRONT)
        out.Set(Bh, (Be - Bh).Cross(kAxis).Normalized());
    else
        out.Set(Rh, (Re - Rh).Cross(kAxis).Normalized());
    return 1;
}

// Answers only when the contours of this section and its existing neighbours are already marked
// valid. A 0 can therefore mean not built yet as well as no plane.
int CWalzposition::PeekTransitionPlane(int flags, CPlane& out) const
{
    const bool product = (flags & 1) != 0;
    const auto built = [product](const CWalzposition* p) {
        if (!p || !p->GetQuerschnitt())
            return true; // a missing neighbour is read as a phantom, not built
        const SCSData& d = p->GetQuerschnitt()->GetCSdata();
        return (product ? d.product_valid : d.groove_valid) == 1;
    };
    const int index = IndexInProduct();
    const int n = m_pProduct ? m_pProduct->GetSize() : 0;
    if (!m_section || !built(this))
        return 0;
    if (index > 0 && !built(m_pProduct->GetAt(index - 1)))
        return 0;
    if (index >= 0 && index + 1 < n && !built(m_pProduct->GetAt(index + 1)))
        return 0;
    return GetTransitionPlane(flags, out);
}

bool CWalzposition::HasTransitionZone(int flags) const
{
    CPlane front, rear;
    // The mask keeps just the shape bits; a front bit left in the flags would win over the rear
    // one in the second call.
    if (!GetTransitionPlane((flags & 0xF) | CACHE_FRONT, front) || !GetTransitionPlane((flags & 0xF) | CACHE_REAR, rear))
        return true;
    // For unit normals the cross product's length is the sine of the angle between them. Parallel
    // planes no further apart than the minimum zone count as one plane, hence no zone.
    const bool parallel = front.GetNormal().Cross(rear.GetNormal()).Length() < kSameNormal;
    return !(parallel && std::fabs(front.GetDistance(rear.GetOrigin())) <= kMinZone);
}
