// Picking on a product's built surfaces: which stretch between cross-sections a surface point
// belongs to, whether a groove display value applies there, the technology value the iso
// display shows, the initial-contact frame and the dimension composites of the product
// drawing (CWalzprodukt, see Walzprodukt.h).

#include "geometry/core/Pi.h"
#include "geometry/curves/Composite.h"
#include "geometry/surfaces/Surface.h"
#include "rolling/Kaliberplan.h"
#include "rolling/WProdAttachment.h"
#include "rolling/Walzenabmessung.h"
#include "rolling/Walzprodukt.h"

#include <cmath>
#include <numbers>

namespace {

// Surface kinds of the attachment are cache keys (CacheKey).


// The angle of a tool surface point about the roll axis, in [0, 2 pi).
double RollAngleOf(const CVertex& p, bool mirrored, double R)
{
    const double y = mirrored ? -p.y : p.y;
    // The angle is taken about an axis at y = -R and starts from the y direction, so a point at x
    // = 0, y = 0 has angle 0. With R = 100, the unmirrored point (100, -100) gives atan2(100, 0),
    // a quarter turn. Negative results move up by a full turn, so angles keep growing past half a
    // turn.
    double a = std::atan2(p.x, y + R);
    if (a < 0.0)
        a += kTwoPi;
    return a;
}

// Zero covers both null and geometry that is no surface; AppliesAtPoint reads it as a half whose
// columns are unknown.
int PatchColumns(const CGeo* g)
{
    const auto* s = dynamic_cast<const CSurface*>(g);
    return s ? s->PatchCountU() : 0;
}

// f = 0 gives t and f = 1 gives o: 10 and 20 at f = 0.25 make 12.5.
std::pair<double, double> Blend(double f, double t, double o) { return {(1.0 - f) * t + f * o, 0.0}; }

} // namespace

// Compares the point's offset from the surface's (0, 0) corner with the values of the positions.
// The result is the index of the position that ends the stretch and the fraction covered since the
// one before. Without an attachment, or with fewer than two positions, it is the last index and 1.
// That index is below 1 when there is no stretch, so callers must test it before reading the
// position before.
std::pair<int, double> CWalzprodukt::LocatePoint(const CSurface* s, const double uv[2]) const
{
    const int n = GetSize();
    const CWProdAttachment* a = s ? FindWProdAttachment(*s) : nullptr;
    if (n < 2 || !a)
        return {n - 1, 1.0};
    const int k = a->kind;
    const CVertex origin = s->Evaluate(0.0, 0.0);
    const CVertex at = s->Evaluate(uv[0], uv[1]);
    double c;
    if (k == CACHE_UPPER_GROOVE || k == CACHE_LOWER_GROOVE) {
        const double R = m_pPlan && m_pPlan->GetRollDimensions() ? 0.5 * m_pPlan->GetRollDimensions()->GetData().outer_diameter : 0.0;
        c = RollAngleOf(at, k == CACHE_LOWER_GROOVE, R) - RollAngleOf(origin, k == CACHE_LOWER_GROOVE, R);
    } else {
        c = at.x - origin.x;
    }
    // Has to yield the same quantity as c, or the search compares angles with lengths.
    const auto valueOf = [k](const SRPParams& p) {
        if (k == CACHE_UPPER_GROOVE || k == CACHE_LOWER_GROOVE)
            return p.roll_angle;
        if (k == CACHE_UPPER_DEVELOPED || k == CACHE_LOWER_DEVELOPED)
            return p.impression_position;
        return p.product_position;
    };
    double previous = valueOf(GetAt(0)->GetParams());
    for (int i = 1; i < n; ++i) {
        const double value = valueOf(GetAt(i)->GetParams());
        // Strictly greater, so a point exactly on an inner section opens the next stretch with
        // fraction 0. Values 0, 10, 30 and c = 15 give index 2 and 5 / 20 = 0.25. Equal neighbours
        // leave no width to divide by and yield the middle.
        if (value > c)
            return {i, value == previous ? 0.5 : (c - previous) / (value - previous)};
        previous = value;
    }
    return {n - 1, 1.0};
}

// Types outside 11 to 14 are refused only on the first patch row of a rounded tool corner. For
// those four, the column under u is located in the runs that the joined faces contribute, and its
// place in the run is compared with the one the type belongs to.
bool CWalzprodukt::AppliesAtPoint(int type, const CSurface* s, const double uv[2]) const
{
    const CWProdAttachment* att = s ? FindWProdAttachment(*s) : nullptr;
    const int faces = att ? att->faces : 0;
    const int kind = att ? att->kind : 0;
    const bool tool = (kind & 2) != 0;
    const int i = static_cast<int>(uv[0]);
    // A rounded segment corner takes the first patch row of the tool.
    if (tool && m_pPlan && m_pPlan->GetRollDimensions() && HasSegmentCornerRadius() && static_cast<int>(uv[1]) <= 0)
        return false;
    if (type < 11 || type > 14)
        return true;
    // The counts come from the cached half surfaces, so a half that is not cached counts 0. With
    // both at 0 no column can be told from another, and the value is accepted.
    const int d = (faces & (1 | 2)) ? PatchColumns(GetCachedGeometry(tool ? CACHE_LOWER_GROOVE : CACHE_LOWER_PRODUCT)) : 0;
    const int f = (faces & (4 | 8)) ? PatchColumns(GetCachedGeometry(tool ? CACHE_UPPER_GROOVE : CACHE_UPPER_PRODUCT)) : 0;
    if (d + f == 0)
        return true;

    // The faces the surface is made of, in order: length, negative when counted from its end.
    int runs[4] = {0, 0, 0, 0};
    int count = 0;
    // Does not check the bound of runs: a case may add four entries at most.
    const auto put = [&](std::initializer_list<int> r) {
        for (int v : r)
            runs[count++] = v;
    };
    // Mirrored faces run the other way, hence the sign. Faces 3 with d = 5 give {5, -5}: columns 0
    // to 4 count up and 5 to 9 count down again, so columns 4 and 5 at the joint are both the last
    // of their run.
    switch (faces) {
    case 1: put({tool ? -d : d}); break;
    case 2: put({tool ? d : -d}); break;
    case 4: put({tool ? -f : f}); break;
    case 8: put({tool ? f : -f}); break;
    case 3: put({d, -d}); break;
    case 12: put({f, -f}); break;
    case 9: tool ? put({f, -d}) : put({-f, d}); break;
    case 6: tool ? put({d, -f}) : put({-d, f}); break;
    case 15:
        // A tool surface of all four faces gets no runs; a type that fits a tool is then accepted
        // at the end.
        if (!tool)
            put({f, -f, d, -d});
        break;
    default: break;
    }

    int wanted = 0;
    switch (type) {
    case 11: wanted = -1; break; // the last patch of its run
    case 12:
        if (tool)
            return false;
        wanted = 0;
        break;
    case 13:
        if (!tool)
            return false;
        wanted = 1;
        break;
    default: // 14
        if (!tool)
            return false;
        wanted = 2;
        break;
    }
    int start = 0;
    for (int r = 0; r < count; ++r) {
        const int length = std::abs(runs[r]);
        if (i < start + length) {
            // With runs {5, -5}, column 8 falls in the second run, which starts at 5, and becomes
            // 5 + 5 - 1 - 8 = 1, the same place as column 1 in the first.
            const int within = runs[r] > 0 ? i - start : start + length - 1 - i;
            return within == (wanted < 0 ? length - 1 : wanted);
        }
        start += length;
    }
    return true;
}

// Types 1 to 7, 13 and 14 are asked of the surface itself; the others come from the positions and
// sections around the point. A type that does not apply there yields 0, which cannot be told from
// a real value of 0.
std::pair<double, double> CWalzprodukt::TechnologyValueAt(int type, const double uv[2], const CSurface* s) const
{
    if (!s || type < 1 || type > 24 || !FindWProdAttachment(*s))
        return {0.0, 0.0};
    if (type >= 11 && type <= 14 && !AppliesAtPoint(type, s, uv))
        return {0.0, 0.0};
    if (type <= 7 || type == 13 || type == 14)
        return s->GetIsoColorValue(type, uv[0], uv[1]);

    const auto [i, f] = LocatePoint(s, uv);
    if (i < 1)
        return {0.0, 0.0}; // no stretch before the first position
    // These three belong to the stretch as a whole and are read from the position that ends it,
    // before the section check because they need no section.
    const SRPParams& p = GetAt(i)->GetParams();
    switch (type) {
    case 17: return {p.length_correction, 0.0};
    case 18: return {p.relative_motion, 0.0};
    case 20: return {p.attack_angle, 0.0};
    default: break;
    }
    const CQuerschnitt* gs = GetAt(i - 1)->GetQuerschnitt();
    const CQuerschnitt* ms = GetAt(i)->GetQuerschnitt();
    if (!gs || !ms)
        return {0.0, 0.0};
    const SCSData& G = gs->GetCSdata();
    const SCSData& M = ms->GetCSdata();
    const STDData* rolls = m_pPlan && m_pPlan->GetRollDimensions() ? &m_pPlan->GetRollDimensions()->GetData() : nullptr;
    // A section without the feature counts as 0 even if a depth is stored; the roll default only
    // fills in for a section that has the feature but no value of its own.
    const auto leadingGroove = [rolls](const SCSData& d) {
        if (!(d.type & SECTION_LEADING_GROOVE))
            return 0.0;
        return d.leading_groove_depth_set ? d.leading_groove_depth : rolls ? rolls->default_leading_groove_depth : 0.0;
    };
    const auto draft = [rolls](const SCSData& d) {
        if (!(d.type & SECTION_DRAFT_ANGLE))
            return 0.0;
        return d.draft_angle_set ? d.draft_angle : rolls ? rolls->default_draft_angle : 0.0;
    };
    switch (type) {
    case 8: return Blend(f, G.reduction, M.reduction);
    case 9: return Blend(f, G.top_half_height + G.bottom_half_height, M.top_half_height + M.bottom_half_height);
    case 10: return Blend(f, 2.0 * G.half_width, 2.0 * M.half_width);
    case 11: return Blend(f, leadingGroove(G), leadingGroove(M));
    case 12: return Blend(f, draft(G), draft(M));
    case 15: return Blend(f, G.height_correction, M.height_correction);
    case 16: return Blend(f, G.width_correction, M.width_correction);
    // One figure for the whole stretch, not blended: half widths 20 and 26 show 6 everywhere
    // between them.
    case 19: return {M.half_width - G.half_width, 0.0};
    case 21: return Blend(f, G.filling_ratio, M.filling_ratio);
    case 22: return Blend(f, G.target_area, M.target_area);
    case 23: return Blend(f, G.impression_area, M.impression_area);
    case 24: return Blend(f, G.half_width / G.min_half_height, M.half_width / M.min_half_height);
    default: return {0.0, 0.0};
    }
}

// The flags serve as the cache key and also select the contact point. Nothing is built here: if
// that surface is not cached, the frame is zero.
std::pair<CVertex, CVektor> CWalzprodukt::GetContactFrame(int flags) const
{
    const auto* s = dynamic_cast<const CSurface*>(GetCachedGeometry(static_cast<unsigned>(flags)));
    if (!s)
        return {CVertex(0.0, 0.0, 0.0), CVektor{}};
    // The contact vertex holds surface parameters in x and y, not a place in space.
    const CVertex& uv = (flags & 4) ? m_contact.contact_point_b : m_contact.contact_point_a;
    const CVertex p = s->Evaluate(uv.x, uv.y);
    const CVektor axis(0.0, 0.0, -1.0);
    const double a = m_placement.tool_angle;
    const CVektor turned = CVektor(p.x, p.y, p.z).RotatedAboutAxis(axis, a);
    // Point and normal turn by the same angle about the same axis through the origin, so the
    // normal still fits the surface at the turned point.
    return {CVertex(turned.x, turned.y, turned.z), s->GetNormal(uv.x, uv.y).RotatedAboutAxis(axis, a)};
}

// Plots one dimension of each section over its position. Bit 1 takes the product contour instead
// of the tool's, bit 2 the impression position as abscissa, and bit 16 an extent instead of a
// dimension. One missing section drops the whole curve.
std::unique_ptr<CComposite> CWalzprodukt::BuildComposite(int code) const
{
    const int n = GetSize();
    if (n < 2)
        return nullptr; // no stretch to draw
    std::vector<CVertex> points;
    std::vector<double> radii;
    points.reserve(static_cast<std::size_t>(n));
    radii.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const CWalzposition& pos = *GetAt(i);
        CQuerschnitt* q = pos.GetQuerschnitt();
        if (!q)
            return nullptr;
        // The contour must be brought up to date before the dimension is read from it below.
        if (code & 1)
            q->UpdateProductContour();
        else
            q->UpdateToolContour();
        const SRPParams& p = pos.GetParams();
        const double x = (code & 2) ? p.impression_position : p.product_position;
        const double y = (code & 16) ? q->GetExtent(code) : q->GetDimension(code & 0xFF);
        points.emplace_back(x, y, 0.0);
        // Radii run parallel to the points, one for each; the first point has no stretch before it
        // to round against.
        radii.push_back(i == 0 ? 0.0 : p.fillet_radius);
    }
    auto c = std::make_unique<CComposite>(points, radii);
    c->SetKind(code);
    return c;
}
