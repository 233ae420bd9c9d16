// The groove (impression) contour: four halves built from the product halves with the width
// and height corrections, the front and rear drafts and the flash land at the parting line.

#include "geometry/core/GeoVertex.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Composite.h"
#include "geometry/curves/Edge.h"
#include "rolling/ContourBuildCount.h"
#include "rolling/ContourSteps.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzenabmessung.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr double kCorrectionThreshold = 0.1;
constexpr double kMinFlashRadius = 0.1;

int GrooveSlot(int code)
{
    const bool top = (code & 0xC) == 8;
    const bool rear = (code & 0x40) != 0;
    return top ? (rear ? SLOT_GROOVE_TOP_REAR : SLOT_GROOVE_TOP_FRONT)
               : (rear ? SLOT_GROOVE_BOTTOM_REAR : SLOT_GROOVE_BOTTOM_FRONT);
}

// The slot's index among the four groove extents.
int ExtentIndex(int code) { return GrooveSlot(code) - SLOT_GROOVE_BOTTOM_FRONT; }

// A narrowed groove starts on the axis; where its first element leaves the axis off the
// horizontal, an arc of half the distance to where the element's normal at its end meets the
// axis leads it in horizontally. Nothing is done where that arc has no place (the normal
// misses the axis, the arc would not touch the element within it).
void LeadInArc(CComposite& c)
{
    if (c.GetSize() == 0)
        return;
    CGeo* g = c.GetAt(0);
    const CVektor t = g->GetStartTangent().Normalized();
    if (contour::AngleBetween(t, {1.0, 0.0, 0.0}) <= contour::kMinAngle)
        return;
    const CVertex e = g->GetEndPoint();
    CVektor normal;
    if (g->IsCircle())
        normal = (g->GetCenter() - e).Normalized();
    else {
        const CVektor u = g->GetEndTangent().Normalized();
        normal = {u.y, -u.x, 0.0};
    }
    if (std::fabs(normal.x) < tol::kRoundOff)
        return; // the normal runs parallel to the axis
    const CVertex meet = e + normal * (-e.x / normal.x);
    const double rho = (e - meet).Length() / 2.0;
    if (!std::isfinite(rho) || rho <= contour::kNoRadius)
        return;
    CVertex centre;
    CVertex touch;
    if (g->IsCircle()) {
        const CVertex m = g->GetCenter();
        const double R = std::fabs(g->GetRadius());
        const double q = (R - rho) * (R - rho) - m.x * m.x;
        if (g->GetRadius() > 0.0 || R <= rho || q < 0.0)
            return;
        centre = {0.0, m.y + std::sqrt(q), 0.0};
        touch = m + (centre - m).Normalized() * R;
    } else {
        const CVertex s = g->GetStartPoint();
        const CVektor u = g->GetEndTangent().Normalized();
        const CVektor n = {u.y, -u.x, 0.0};
        if (std::fabs(n.y) < tol::kRoundOff)
            return;
        centre = {0.0, s.y + (rho + s.x * n.x) / n.y, 0.0};
        touch = centre - n * rho;
    }
    const double u = g->GetParameter(touch);
    if (!std::isfinite(touch.x) || !std::isfinite(touch.y) || !(u >= 0.0 && u <= 1.0) || touch.x < 0.0)
        return;
    g->SetStartPoint(touch);
    c.InsertAt(0, std::make_unique<CCircle>(centre, CVertex{0.0, centre.y + rho, 0.0}, touch, -rho));
}

// The land at height s from the groove's end to x = G, its corner with the groove rounded by
// r, built directly when the rounding touches the groove's last member (a line running down
// or a clockwise arc); false, chain unchanged, otherwise.
bool LandFillet(CComposite& c, double s, double r, double G)
{
    const std::int32_t p = c.PrevCurve(c.End());
    if (c.IsEnd(p) || !(r > 0.0))
        return false;
    CGeo* last = c.GetAt(p);
    const CVertex e = last->GetEndPoint();
    CVertex centre;
    CVertex touch;
    if (last->IsEdge()) {
        const CVektor d = last->GetEndTangent().Normalized();
        if (!(d.y < -tol::kRoundOff))
            return false;
        const CVektor n = {-d.y, d.x, 0.0}; // left of the way down: towards the land
        const double t = r * (1.0 - n.y) / d.y;
        touch = e + d * t;
        centre = touch + n * r;
    } else if (last->IsCircle() && last->GetRadius() < 0.0) {
        const CVertex m = last->GetCenter();
        const double R = std::fabs(last->GetRadius());
        const double q = (R + r) * (R + r) - (s + r - m.y) * (s + r - m.y);
        if (q < 0.0)
            return false;
        centre = {m.x + std::sqrt(q), s + r, 0.0};
        touch = m + (centre - m).Normalized() * R;
    } else {
        return false;
    }
    const double u = last->GetParameter(touch);
    const CVertex foot = {centre.x, s, 0.0};
    if (!std::isfinite(centre.x) || !std::isfinite(touch.x) || !std::isfinite(touch.y) || !(u >= 0.0 && u < 1.0) ||
        foot.x >= G)
        return false;
    last->SetEndPoint(touch);
    c.Add(std::make_unique<CCircle>(centre, touch, foot, r));
    c.Add(std::make_unique<CEdge>(foot, CVertex{G, s, 0.0}));
    return true;
}

} // namespace

void CQuerschnitt::UpdateToolContour()
{
    if (m_data.groove_valid != 0)
        return;
    NoteGrooveContourBuild();
    InvalidateToolContour();
    UpdateProductContour();
    if (m_data.product_valid != 1)
        return;
    SCSData& d = m_data;
    const double a = BuildGrooveHalf(0x26);
    d.groove_bottom_height = d.bottom_half_height;
    const double b = BuildGrooveHalf(0x46);
    double c = a;
    double e = b;
    if (d.type & SECTION_ASYMMETRIC_MASK) {
        c = BuildGrooveHalf(0x2A);
        d.groove_top_height = d.top_half_height;
        e = BuildGrooveHalf(0x4A);
    } else {
        d.groove_top_height = d.groove_bottom_height;
        d.groove_extent[2] = d.groove_extent[0];
        d.groove_extent[3] = d.groove_extent[1];
        m_slots[SLOT_GROOVE_TOP_FRONT] = CGeo::Clone(m_slots[SLOT_GROOVE_BOTTOM_FRONT].get());
        m_slots[SLOT_GROOVE_TOP_REAR] = CGeo::Clone(m_slots[SLOT_GROOVE_BOTTOM_REAR].get());
    }
    d.groove_mean_height = (d.groove_bottom_height + d.groove_top_height) / 2.0;
    d.impression_area = 2.0 * std::max(a + c, b + e);
    d.filling_ratio = d.target_area > 0.0 ? d.impression_area / d.target_area : 0.0;
    // A groove that came out with a number that is none stays unbuilt rather than spread it.
    const double values[] = {d.impression_area, d.filling_ratio, d.groove_mean_height, d.groove_extent[0],
                             d.groove_extent[1], d.groove_extent[2], d.groove_extent[3]};
    for (double v : values)
        if (!std::isfinite(v)) {
            InvalidateToolContour();
            return;
        }
    for (int slot = SLOT_GROOVE_BOTTOM_FRONT; slot <= SLOT_GROOVE_TOP_REAR; ++slot) {
        const CGeo* g = m_slots[slot].get();
        if (!g || !g->IsComposite() || !contour::IsFinite(*static_cast<const CComposite*>(g))) {
            InvalidateToolContour();
            return;
        }
    }
    d.groove_valid = 1;
}

double CQuerschnitt::BuildGrooveHalf(int code)
{
    SCSData& d = m_data;
    const int half = code & 0xC;
    const double w = d.width_correction;
    const bool narrowed = std::fabs(w) > kCorrectionThreshold;
    std::unique_ptr<CComposite> c;
    if ((d.type & SECTION_LEADING_GROOVE) && narrowed) {
        // Rebuilt without its crest, which goes on after the shift; the record keeps the
        // product's values.
        const SCSData kept = d;
        const bool built = BuildProductHalf(half | 1, false);
        c = std::move(m_pWork);
        d = kept;
        if (!built || !c)
            c.reset();
    }
    if (!c) {
        const CGeo* product = m_slots[half == 4 ? SLOT_PRODUCT_BOTTOM : SLOT_PRODUCT_TOP].get();
        c = product ? std::make_unique<CComposite>(*static_cast<const CComposite*>(product))
                    : std::make_unique<CComposite>();
    }
    if (narrowed && c->GetSize() > 0) {
        contour::Shift(*c, w / 2.0, 0.0);
        if (w > 0.0) {
            const CVertex s = c->GetStartPoint();
            c->InsertAt(0, std::make_unique<CEdge>(CVertex{0.0, s.y, 0.0}, s));
        } else {
            const double t = contour::CrossingAtX(*c, 0.0);
            if (t >= 0.0) {
                const CVertex p = c->GetPoint(t);
                c->SetStartParameter(t);
                contour::TrimMarkers(*c);
                if (c->GetSize() > 0) {
                    c->GetAt(0)->SetStartPoint({0.0, p.y, 0.0});
                    LeadInArc(*c);
                }
            }
        }
        if (d.type & SECTION_LEADING_GROOVE) {
            const SCSData kept = d;
            ApplyLeadingGrooveCrest(*c);
            d = kept;
        }
    }
    const double h = d.height_correction;
    if (std::fabs(h / 2.0) > tol::kConfusion && c->GetSize() > 0) {
        contour::Shift(*c, 0.0, h / 2.0);
        contour::CloseAtPartingLine(*c);
    }
    contour::ApplyDraft(*c, (code & 0x40) ? d.draft_angle_rear : d.draft_angle_front);
    const int extent = ExtentIndex(code);
    d.groove_extent[extent] = c->GetSize() > 0 ? c->GetEndPoint().x : 0.0;
    const double area = c->GetTotalArea();
    d.impression_area = area;

    // Flash land.
    const double s = std::min(FlashSize() / 2.0, 0.49 * d.half_height);
    const double cut = contour::CrossingAtHeight(*c, s);
    if (cut >= 0.0 && s > 0.0) {
        contour::CutAt(*c, cut);
        const CVertex p = c->GetEndPoint();
        d.groove_extent[extent] = p.x;
        double r = DefaultFlashRadius();
        if (d.flash_radii_set)
            r = std::max(kMinFlashRadius, (code & 0x40) ? d.flash_corner_radius_rear : d.flash_corner_radius_front);
        double f = 0.0;
        if (const STDData* rolls = RollData()) {
            int pass = 0;
            if (m_pPosition && m_pPosition->GetProduct())
                pass = m_pPlan->GetPassIndex(m_pPosition->GetProduct()) - m_pPlan->GetPrePassCount();
            f = rolls->segment_width[std::clamp(pass, 0, ROLL_SEGMENT_COUNT - 1)] / 2.0;
        }
        const double G = std::max(f, p.x + r + 1.0);
        if (!LandFillet(*c, s, r, G)) {
            const std::int32_t marker = c->Add(std::make_unique<CGeoVertex>(p));
            c->Add(std::make_unique<CEdge>(p, CVertex{G, s, 0.0}));
            try {
                c->RoundCorner(marker, r);
            } catch (const CCornerNotRounded&) {
            }
        }
        if (f < p.x + r + 1.0) {
            CGeo* land = c->GetAt(c->GetSize() - 1);
            const CVertex start = land->GetStartPoint();
            land->SetEndPoint({std::max(f, start.x + 0.5), s, 0.0});
        }
    }
    c->SetKind(code);
    c->Finish();
    m_slots[GrooveSlot(code)] = std::move(c);
    return area;
}
