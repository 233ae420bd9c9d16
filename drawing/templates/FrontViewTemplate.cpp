// CSchablone::BuildFrontViewTemplate: the roll segment of one pass seen along the rolling
// direction. x runs across the segment (faces at x = -G and x = G, the tongue on -G, the
// feather-key groove on G), y is the radius. The start section is drawn at its radii, the end
// face projected (every y times cos phi), the lower half (y negated) when the segment reaches
// past half a turn; which pieces are made and whether they are visible depends on phi.

#include "drawing/templates/Schablone.h"
#include "drawing/templates/TemplateStyle.h"

#include "drawing/sheet/TemplateLayout.h"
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
#include "rolling/Walzprodukt.h"

#include <cmath>
#include <numbers>

namespace {

using namespace templatestyle;
constexpr std::uint32_t kImpressionColor = kLightMagenta;
constexpr std::uint32_t kOutlineColor = kPalette24;
constexpr std::int32_t kImpressionSectionIdent = 3;
constexpr int kKind13Flag = 8;
// Chord tolerance of the section curves mapped from the surface.
constexpr double kSectionChord = 0.1;
// Angles within this of 90, 180 or 270 degrees are those cases exactly.
constexpr double kAngleCase = 0.001;
// Past 181 degrees the segment's section with a plane just above z = 0 shows, and the lower half.
constexpr double kLowerHalfAngle = 3.159045946109736;
constexpr double kPlaneSectionZ = 0.001;
// Below 90.01 degrees the end section lies behind the start section.
constexpr double kEndSectionVisibleAngle = 1.570970859720096;
// Inner control points of a cubic standing in for a quarter circle, as a share of the radius.
constexpr double kFilletFactor = 0.743802319136;

// The curve flattened and joined with its mirror image at x = 0.
std::unique_ptr<CGeo> WithMirror(std::unique_ptr<CCseg> curve)
{
    if (!curve)
        return nullptr;
    Flatten(*curve);
    CCseg mirrored(*curve);
    mirrored.Mirror(CVertex(), CVektor(1.0, 0.0, 0.0));
    return std::make_unique<CCseg>(curve.get(), &mirrored, 0, tol::kConfusion);
}

enum class Show { None, Visible, Hidden };

Show VisibleIf(bool visible) { return visible ? Show::Visible : Show::Hidden; }

// Collects the outline pieces into the visible and hidden groups; sy scales every y of a piece
// (1 the start section, cos phi the projected end face, -1 the lower half).
class COutline {
public:
    std::unique_ptr<CGroupArray> visible = std::make_unique<CGroupArray>();
    std::unique_ptr<CGroupArray> hidden = std::make_unique<CGroupArray>();

    void Line(double x0, double y0, double x1, double y1, double sy, Show show)
    {
        if (show != Show::None)
            Put(std::make_unique<CEdge>(CVertex(x0, sy * y0, 0), CVertex(x1, sy * y1, 0)), show);
    }

    // The fillet of radius r in the corner c between two faces parallel to the axes, from the
    // tangent point a to the tangent point b: an arc at a true radius, a cubic on the end face.
    void Fillet(const CVertex& a, const CVertex& b, const CVertex& c, double r, double sy, Show show)
    {
        if (show == Show::None || r <= 0)
            return;
        const auto scaled = [sy](const CVertex& p) { return CVertex(p.x, sy * p.y, 0); };
        if (std::abs(std::abs(sy) - 1.0) > tol::kConfusion) {
            const CVertex a1 = scaled(a), b1 = scaled(b), c1 = scaled(c);
            CPointGrid grid(4, 1);
            grid.Cells() = {a1, a1 + (c1 - a1) * kFilletFactor, b1 + (c1 - b1) * kFilletFactor, b1};
            Put(std::make_unique<CCseg>(grid, 3), show);
            return;
        }
        const CVertex a1 = scaled(a), b1 = scaled(b), c1 = scaled(c);
        const CVertex centre = a1 + (b1 - c1);
        double s = std::atan2(a1.y - centre.y, a1.x - centre.x);
        double e = std::atan2(b1.y - centre.y, b1.x - centre.x);
        // The quarter arc: counter-clockwise from the end that makes the sweep short.
        double sweep = std::remainder(e - s, 2 * kPi);
        if (sweep < 0)
            std::swap(s, e);
        Put(std::make_unique<CCircle>(centre, r, s, e), show);
    }

private:
    void Put(std::unique_ptr<CGeo> geo, Show show) { (show == Show::Visible ? visible : hidden)->Add(std::move(geo)); }
};

struct SFrontSizes {
    double Ro, Ri, Rf, G, cr, Rgi, Rgo, kd, ch, gr, Rti, td;
};

// The parts of the tongue profile, each made and shown as the caller says.
enum TonguePart {
    T_SIDE_LOW,  // side face from the bottom up to the fillet at Rti
    T_FILLET_TI, // fillet at Rti
    T_FACE_TI,   // face at Rti
    T_CHAMFER_TI,
    T_END,       // end face x = -G - td
    T_CHAMFER_GO,
    T_FACE_GO,
    T_FILLET_GO,
    T_SIDE_HIGH, // side face above the tongue
    T_CHAMFER_LINE,
    T_BEHIND,    // side face behind the tongue
    T_COUNT
};

void TongueProfile(COutline& out, const SFrontSizes& z, double bottom, double top, double sy, const Show (&show)[T_COUNT])
{
    const double G = z.G, gr = z.gr, ch = z.ch, td = z.td;
    out.Line(-G, bottom, -G, z.Rti - gr, sy, show[T_SIDE_LOW]);
    out.Fillet(CVertex(-G, z.Rti - gr, 0), CVertex(-G - gr, z.Rti, 0), CVertex(-G, z.Rti, 0), gr, sy, show[T_FILLET_TI]);
    out.Line(-G - gr, z.Rti, -G - td + ch, z.Rti, sy, show[T_FACE_TI]);
    out.Line(-G - td + ch, z.Rti, -G - td, z.Rti + ch, sy, show[T_CHAMFER_TI]);
    out.Line(-G - td, z.Rti + ch, -G - td, z.Rgo - ch, sy, show[T_END]);
    out.Line(-G - td, z.Rgo - ch, -G - td + ch, z.Rgo, sy, show[T_CHAMFER_GO]);
    out.Line(-G - td + ch, z.Rgo, -G - gr, z.Rgo, sy, show[T_FACE_GO]);
    out.Fillet(CVertex(-G - gr, z.Rgo, 0), CVertex(-G, z.Rgo + gr, 0), CVertex(-G, z.Rgo, 0), gr, sy, show[T_FILLET_GO]);
    out.Line(-G, z.Rgo + gr, -G, top, sy, show[T_SIDE_HIGH]);
    out.Line(-G - td + ch, z.Rti, -G - td + ch, z.Rgo, sy, show[T_CHAMFER_LINE]);
    out.Line(-G, z.Rti - gr, -G, z.Rgo + gr, sy, show[T_BEHIND]);
}

void GrooveProfile(COutline& out, const SFrontSizes& z, double sy, Show show)
{
    const double G = z.G, gr = z.gr, ch = z.ch, kd = z.kd;
    out.Line(G, z.Rgo + ch, G - ch, z.Rgo, sy, show);
    out.Line(G - ch, z.Rgo, G - kd + gr, z.Rgo, sy, show);
    out.Fillet(CVertex(G - kd + gr, z.Rgo, 0), CVertex(G - kd, z.Rgo - gr, 0), CVertex(G - kd, z.Rgo, 0), gr, sy, show);
    out.Line(G - kd, z.Rgo - gr, G - kd, z.Rgi + gr, sy, show);
    out.Fillet(CVertex(G - kd, z.Rgi + gr, 0), CVertex(G - kd + gr, z.Rgi, 0), CVertex(G - kd, z.Rgi, 0), gr, sy, show);
    out.Line(G - kd + gr, z.Rgi, G - ch, z.Rgi, sy, show);
    out.Line(G - ch, z.Rgi, G, z.Rgi - ch, sy, show);
    out.Line(G - ch, z.Rgi, G - ch, z.Rgo, sy, show);
}

// A vertical edge at x from y0 to y1.
void Vertical(COutline& out, double x, double y0, double y1, Show show) { out.Line(x, y0, x, y1, 1.0, show); }

void BuildOutline(COutline& out, const SFrontSizes& z, double phi, double yt)
{
    const double c = std::cos(phi);
    const bool caseA = std::abs(phi - kPi / 2) < kAngleCase || std::abs(phi - 3 * kPi / 2) < kAngleCase;
    const bool caseB = std::abs(phi - kPi) < kAngleCase;
    const bool caseC = !caseA && !caseB;
    const bool tongue = z.td > 0;
    const bool groove = z.kd > 0;
    const bool past90 = phi > kPi / 2;
    const bool lower = caseB || phi > kLowerHalfAngle;
    const double G = z.G, td = z.td, ch = z.ch, kd = z.kd, gr = z.gr;
    constexpr Show V = Show::Visible, H = Show::Hidden, N = Show::None;

    // Start section.
    out.Line(-G, z.Ri, G, z.Ri, 1.0, V);
    out.Line(G, z.Ri, G, yt, 1.0, V);
    if (!tongue)
        out.Line(-G, z.Ri, -G, yt, 1.0, V);
    if (tongue) {
        const Show show[T_COUNT] = {V, V, V, V, V, V, V, V, V, H, H};
        TongueProfile(out, z, z.Ri, yt, 1.0, show);
    }
    if (groove)
        GrooveProfile(out, z, 1.0, V);

    // Projected end face and the circumferential edges to it.
    if (caseC) {
        out.Line(G, z.Ri, G, z.Rf, c, V);
        out.Line(-G, z.Ri, G, z.Ri, c, V);
        Vertical(out, -G, z.Ri, c * z.Ri, V);
        Vertical(out, G, yt, c * z.Ri, V);
        if (groove) {
            GrooveProfile(out, z, c, VisibleIf(past90));
            for (const double y : {z.Rgo, z.Rgi})
                Vertical(out, G - ch, y, c * y, H);
            for (const double y : {z.Rgo - gr, z.Rgi + gr})
                Vertical(out, G - kd, y, c * y, H);
        }
        if (tongue) {
            const Show back = VisibleIf(past90);
            const Show show[T_COUNT] = {V, V, V, V, V, back, back, back, V, past90 ? H : N, back};
            TongueProfile(out, z, z.Ri, z.Rf, c, show);
            for (const double y : {z.Rti + ch, z.Rgo - ch})
                Vertical(out, -G - td, y, c * y, V);
            for (const double y : {z.Rti, z.Rgo})
                Vertical(out, -G - td + ch, y, c * y, V);
        }
    }

    // Lines down to the roll axis where the segment reaches past the quarter turn.
    if (past90 || caseA)
        Vertical(out, -G, 0.0, z.Ri, V);
    if (tongue && (past90 || caseA)) {
        Vertical(out, -G - td, 0.0, z.Rti + ch, V);
        Vertical(out, -G - td + ch, 0.0, z.Rti, V);
    }
    if ((groove && past90) || caseA)
        Vertical(out, G, 0.0, z.Ri, V);
    if (groove && (past90 || caseA)) {
        Vertical(out, G - kd, 0.0, z.Rgi + gr, H);
        Vertical(out, G - ch, 0.0, z.Rgi, H);
    }
    if (caseA && tongue) {
        out.Line(-G, 0.0, G, 0.0, 1.0, V);
        out.Line(-G - td, 0.0, G, 0.0, 1.0, V);
    }

    // The lower half.
    if (lower) {
        const Show bShown = VisibleIf(caseB);
        out.Line(G, z.Ri, G, z.Rf, -1.0, V);
        Vertical(out, G, 0.0, -z.Ri, V);
        out.Line(-G, z.Ri, G, z.Ri, -1.0, bShown);
        if (groove) {
            GrooveProfile(out, z, -1.0, bShown);
            Vertical(out, G - kd, 0.0, -(z.Rgi + gr), H);
            Vertical(out, G - ch, 0.0, -z.Rgi, H);
        }
        if (tongue) {
            const Show show[T_COUNT] = {bShown, bShown, bShown, bShown, V, V, V, V, bShown, H, H};
            TongueProfile(out, z, z.Ri, z.Rf, -1.0, show);
            Vertical(out, -G - td, 0.0, -(z.Rti + ch), V);
            Vertical(out, -G - td + ch, 0.0, -z.Rti, V);
            Vertical(out, -G, 0.0, -z.Ri, bShown);
        }
    }
}

} // namespace

std::unique_ptr<CSchablone> CSchablone::BuildFrontViewTemplate(CWalzprodukt& product, int flags,
                                                               const STemplateLayout& layout)
{
    const CKaliberplan* plan = product.GetPlan();
    const CWalzenabmessung* rolls = plan ? plan->GetRollDimensions() : nullptr;
    if (!rolls || plan->GetPassIndex(&product) < 0)
        return nullptr;
    const auto* surface = dynamic_cast<const CBezSurf*>(product.GetCachedGeometry(static_cast<unsigned>(flags) & 0xFFFF));
    const STDData& d = rolls->GetData();
    const auto s = static_cast<std::size_t>(product.GetSegmentIndex());
    SFrontSizes z{};
    z.Ro = d.outer_diameter / 2;
    if (!surface || !(z.Ro > 0))
        return nullptr;
    z.Ri = d.inner_diameter / 2;
    z.Rf = z.Ro - d.flash_size / 2;
    z.G = d.segment_width[s] / 2;
    z.cr = d.front_corner_radius[s];
    z.Rgi = d.groove_inner_diameter / 2;
    z.Rgo = d.groove_outer_diameter / 2;
    z.kd = d.key_groove_depth;
    z.ch = d.chamfer_depth;
    z.gr = d.groove_ground_radius;
    z.Rti = d.tongue_inner_diameter / 2;
    z.td = d.tongue_depth;
    const double phi = product.GetToolSegmentLength() / z.Ro;
    const double c = std::cos(phi);
    const double th = layout.textHeight;

    auto t = std::make_unique<CSchablone>();
    t->kind = (flags & kKind13Flag) ? 13 : 14;
    t->name = CString("FRONTVIEW");
    t->sourceProduct = &product;
    t->scaledCopy = 0;
    t->geometry = std::make_unique<CGroupArray>();

    CBezSurf turned(*surface);
    turned.Rotate(CVertex(), CVektor(0.0, 1.0, 0.0), kPi / 2);

    // 1. The impression outline and its mirror image.
    if (std::unique_ptr<CGroupArray> outline = turned.GetBoundary()) {
        Flatten(*outline);
        StyleWithMembers(*outline, kImpressionColor, kThinDotted);
        auto mirrored = std::make_unique<CGroupArray>(*outline);
        mirrored->Mirror(CVertex(), CVektor(1.0, 0.0, 0.0));
        t->AddGeometry(std::move(outline));
        t->AddGeometry(std::move(mirrored));
    }

    // 2. Centre lines.
    const double G = z.G, td = z.td;
    const double a = z.Ro + 0.1 * G + 2 * th;
    const double right = G + 0.1 * G + 14 * th;
    const auto centreLine = [&](double x0, double y0, double x1, double y1) {
        auto e = std::make_unique<CEdge>(CVertex(x0, y0, 0), CVertex(x1, y1, 0));
        StyleWithMembers(*e, kBlue, kThinDashDot);
        t->AddGeometry(std::move(e));
    };
    centreLine(-G - td - 0.1 * G - 5 * th, 0.0, right, 0.0);
    centreLine(0.0, a, 0.0, phi >= kPi ? -a : std::min(a * c, (z.Ri - 0.1 * G) * c));
    centreLine(-G - td - 0.1 * G, z.Ro, right, z.Ro);
    if (phi > kPi)
        centreLine(-G - td - 0.1 * G, -z.Ro, right, -z.Ro);

    // 3. Section curves of the impression.
    const CKnotenvektor& ku = turned.GetKnotsU();
    const CKnotenvektor& kv = turned.GetKnotsV();
    const int nv = kv.GetSpans();
    const double u0 = ku.SpanKnot(0), u1 = ku.SpanKnot(ku.GetSpans());
    const auto sectionAt = [&](double v) {
        return WithMirror(AsCseg(turned.MapParamSegment(CVertex(u0, v, 0), CVertex(u1, v, 0), kSectionChord)));
    };
    std::unique_ptr<CGeo> endSection = sectionAt(kv.SpanKnot(nv));
    std::vector<double> drawn;
    if (z.cr > 0) {
        if (nv >= 1)
            drawn.push_back(kv.SpanKnot(1));
        if (nv >= 2)
            drawn.push_back(kv.SpanKnot(2));
    } else {
        drawn.push_back(kv.SpanKnot(0));
    }
    double yt = z.Rf;
    CGeo* last = nullptr;
    for (const double v : drawn) {
        if (std::unique_ptr<CGeo> curve = sectionAt(v)) {
            StyleWithMembers(*curve, kOutlineColor, kThickSolid);
            last = curve.get();
            t->AddGeometry(std::move(curve));
        }
    }
    if (last) {
        last->SetIdent(kImpressionSectionIdent);
        yt = last->GetStartPoint().y;
    }
    if (z.cr > 0) {
        if (std::unique_ptr<CGeo> silhouette = WithMirror(turned.GetSilhouetteCurve())) {
            StyleWithMembers(*silhouette, kOutlineColor, kThickSolid);
            t->AddGeometry(std::move(silhouette));
        }
    }
    std::unique_ptr<CGeo> planeSection;
    if (phi > kLowerHalfAngle) {
        planeSection = turned.IntersectPlane(CPlane(CVertex(0, 0, kPlaneSectionZ), CVektor(0.0, 0.0, 1.0)));
        if (planeSection)
            Flatten(*planeSection);
    }

    // 4, 5. The outline, visible and hidden.
    COutline out;
    BuildOutline(out, z, phi, yt);
    if (endSection)
        (phi < kEndSectionVisibleAngle ? out.hidden : out.visible)->Add(std::move(endSection));
    if (planeSection)
        out.visible->Add(std::move(planeSection));
    StyleWithMembers(*out.visible, kOutlineColor, kThickSolid);
    t->AddGeometry(std::move(out.visible));
    if (out.hidden->GetSize() > 0) {
        StyleWithMembers(*out.hidden, kOutlineColor, kThinDashed);
        t->AddGeometry(std::move(out.hidden));
    }
    return t;
}
