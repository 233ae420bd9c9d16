// The 3D rolled product: the section loft through the contours of a product's positions, the
// cached product sides, the solid of up to four quadrant copies closed by end and cut faces,
// and the trimmed copies the roll segment and the export take.

#include "geometry/core/GroupArray.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/Plane.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/SplineCompatibility.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/FaceBuilders.h"
#include "geometry/surfaces/FaceLoops.h"
#include "rolling/Kaliberplan.h"
#include "rolling/ProductColours.h"
#include "rolling/Querschnitt.h"
#include "rolling/WProdAttachment.h"
#include "rolling/Walzenabmessung.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <numbers>
#include <vector>

namespace {

// Contours closer than this in parameter share one knot when made compatible.
constexpr double kLoftParamTolerance = tol::kLoftKnotMerge;
// A groove whose arc outruns its impressions by more than this gets one more section.
constexpr double kExtensionMargin = 0.1;
// The end faces are ruled to a copy shrunk onto the axis by this factor across it.
constexpr double kAxisShrink = tol::kEndFaceShrink;
// Chord tolerance of the profile curves mapped from parameter segments.
constexpr double kProfileChord = tol::kMappedCurveChord;
// Gap the cut-face profiles close before they become a face loop.
constexpr double kProfileGap = CFaceLoops::kClosedGap;

constexpr std::uint32_t kTrimmedColour = 0xffffff;

// LocatePoint and AppliesAtPoint read faces and kind back from here, so both must be set anew
// whenever surfaces are joined or copied for another quadrant.
void Attach(CEntity& entity, int pass, int faces, int kind)
{
    CWProdAttachment* a = GetWProdAttachment(entity);
    a->pass = pass;
    a->faces = faces;
    a->kind = kind;
}

// Callers mirror, trim and join the result, so they work on a copy and the cached surface stays as
// it is. The type is tested before release, so a clone of another type is still freed.
std::unique_ptr<CBezSurf> CloneSurface(const CGeo* g)
{
    std::unique_ptr<CGeo> c = CGeo::Clone(g);
    if (!dynamic_cast<CBezSurf*>(c.get()))
        return nullptr;
    return std::unique_ptr<CBezSurf>(static_cast<CBezSurf*>(c.release()));
}

std::unique_ptr<CCseg> AsCseg(std::unique_ptr<CGeo> g)
{
    if (!dynamic_cast<CCseg*>(g.get()))
        return nullptr;
    return std::unique_ptr<CCseg>(static_cast<CCseg*>(g.release()));
}

double EndU(const CBezSurf& s) { return s.GetKnotsU().SpanKnot(s.GetKnotsU().GetSpans()); }
double EndV(const CBezSurf& s) { return s.GetKnotsV().SpanKnot(s.GetKnotsV().GetSpans()); }

// The curve runs from the first parameter pair to the second; the profiles below rely on that
// direction.
std::unique_ptr<CCseg> Segment(const CBezSurf& s, double u0, double v0, double u1, double v1)
{
    return AsCseg(s.MapParamSegment(CVertex(u0, v0, 0.0), CVertex(u1, v1, 0.0), kProfileChord));
}

// a then b as one curve; either alone when the other is missing.
std::unique_ptr<CCseg> Joined(std::unique_ptr<CCseg> a, std::unique_ptr<CCseg> b)
{
    if (!a || !b)
        return a ? std::move(a) : std::move(b);
    return std::make_unique<CCseg>(a.get(), b.get(), 0, tol::kConfusion);
}

// A planar face through the origin bounded by the profile.
std::unique_ptr<CGeo> PlanarFace(std::unique_ptr<CCseg> profile, const CVektor& normal, const char* name)
{
    if (!profile)
        return nullptr;
    profile->CloseGap(kProfileGap);
    CFaceLoops loops;
    loops.SetOuterLoop(std::move(profile));
    // The profile is a curve in space, not in the parameters of the plane.
    loops.loopSpace = LOOPS_IN_MODEL_SPACE;
    loops.trimKind = TRIM_GENERAL;
    return std::make_unique<CBezSurf>(CPlane(CVertex(0.0, 0.0, 0.0), normal), loops, CVektor(1.0, 0.0, 0.0),
                                      CString(name));
}

} // namespace

// Makes the contours of all sections compatible, builds one transition surface per stretch and
// joins them lengthwise. It returns null if there are too few sections or no stretch yields a
// surface. The curves it adjusts belong to the sections, so the change outlasts the call.
std::unique_ptr<CBezSurf> CWalzprodukt::BuildSectionLoft(int key)
{
    UpdateGeometry();
    const int n = GetSize();
    const bool groove = (key & CACHE_GROOVE) != 0;
    const int half = key & CACHE_HALVES;
    const int s = groove ? CACHE_GROOVE : CACHE_PRODUCT;
    const int sideKey = key & (s | CACHE_HALVES | CACHE_DEVELOPED);

    // The contours stay the sections' own: the transition surfaces read the same curves, so
    // they are made compatible in place.
    std::vector<CSpline*> curves;
    const auto collect = [&](int index, int zone) {
        CQuerschnitt* q = GetAt(index)->GetQuerschnitt();
        const CGeo* c = q ? q->GetContourCurve(s | zone | half) : nullptr;
        if (auto* spline = dynamic_cast<CSpline*>(const_cast<CGeo*>(c)))
            curves.push_back(spline);
    };
    if (!groove) {
        for (int i = 0; i < n; ++i)
            collect(i, CACHE_FRONT);
    } else {
        // The groove loft starts with the stretch from position 1 to 2. Position 1 therefore gives
        // only its rear contour, and position 0 none.
        for (int i = 2; i < n; ++i)
            collect(i, CACHE_FRONT);
        for (int i = 1; i < n; ++i)
            collect(i, CACHE_REAR);
    }
    if (curves.size() >= 2) {
        NormalizeSplineParams(curves, kLoftParamTolerance, groove ? 2 : 0);
        std::vector<CCseg*> segs;
        for (CSpline* c : curves)
            if (auto* cs = dynamic_cast<CCseg*>(c))
                segs.push_back(cs);
        if (!segs.empty()) {
            // Each segment is raised to the highest degree found at its place in any curve, for
            // instance degrees 1, 3 and 2 all to 3. Elevation keeps the shape. The first curve
            // sets the number of segments, and the index checks cover curves that have fewer.
            const int count = segs.front()->GetSegmentCount();
            for (int j = 0; j < count; ++j) {
                int degree = 0;
                for (CCseg* c : segs)
                    if (j < c->GetSegmentCount())
                        degree = std::max(degree, c->GetSegmentDegree(j));
                for (CCseg* c : segs)
                    if (j < c->GetSegmentCount() && c->GetSegmentDegree(j) < degree)
                        c->ElevateSegmentDegree(j, degree);
            }
        }
    }

    int sections = n;
    double arc = 0.0;
    if (groove && m_pPlan && m_pPlan->GetRollDimensions()) {
        const STDData& rolls = m_pPlan->GetRollDimensions()->GetData();
        // Length of the segment's arc at the outer radius: a diameter of 800 and an angle of 1.5
        // give 600. If the impressions from position 2 on add up to 590, the missing 10 exceeds
        // the margin and one more section is added.
        arc = rolls.outer_diameter / 2.0 * rolls.segment_angle[GetSegmentIndex()]; // radians
        double impressions = 0.0;
        for (int i = 2; i < n; ++i)
            impressions += GetAt(i)->GetParams().impression_length;
        // With only two positions, this extra section is what lets a groove loft exist at all.
        if (arc - impressions > kExtensionMargin)
            sections = n + 1;
    }
    // Too few sections to loft between.
    if (n < 2 || (groove && sections < 3))
        return nullptr;

    std::unique_ptr<CBezSurf> acc;
    for (int i = groove ? 2 : 1; i < sections; ++i) {
        const CWalzposition& prev = *GetAt(i - 1);
        bool hasTransition = true;
        std::unique_ptr<CBezSurf> surface;
        if (i < n) {
            const CWalzposition& cur = *GetAt(i);
            hasTransition = cur.HasTransitionZone(sideKey);
            surface = cur.BuildTransitionSurface(sideKey, 0.0);
        } else {
            // There is no position at index n; the last one extends its own surface up to the full
            // arc.
            surface = prev.BuildTransitionSurface(sideKey, arc);
        }
        // A stretch without a surface is left out, and the next one joins whatever has been
        // collected so far.
        if (!surface)
            continue;
        if (groove)
            surface->Mirror(CVertex(0.0, 0.0, 0.0), CVektor(0.0, 1.0, 0.0));
        CPlane plane;
        // A transition plane at either end of the previous position means that the neighbours need
        // a surface of their own between them.
        const bool bridge =
            prev.GetTransitionPlane(sideKey + CACHE_FRONT, plane) == 1 || prev.GetTransitionPlane(sideKey + CACHE_REAR, plane) == 1;
        if (!acc) {
            acc = std::move(surface);
        } else if (bridge) {
            // Has to be built from acc as it stands, before anything is joined to it, and must be
            // joined first so that the new stretch follows it.
            const CBezSurf between(*acc, *surface, CString("Intersurf2"));
            acc->Join(&between, 2);
            acc->Join(surface.get(), 2);
            // Without a transition zone the surface served to shape the bridge; the loft is then
            // cut at the start of its last V span, provided another span remains.
            if (!hasTransition) {
                const CKnotenvektor& kv = acc->GetKnotsV();
                if (kv.GetSpans() > 1)
                    acc->GetPartU(EndU(*acc), kv.SpanKnot(kv.GetSpans() - 1));
            }
        } else if (hasTransition) {
            // With neither a bridge nor a transition zone the stretch adds nothing.
            acc->Join(surface.get(), 2);
        }
    }
    if (acc)
        acc->SetIdent(key);
    return acc;
}

// Builds a half only when the cache lacks it, so repeated calls cost little. A loft that fails
// leaves the slot empty, and callers must check what they fetch.
void CWalzprodukt::EnsureProductSurface(int key)
{
    // For both halves, the upper is built by the inner call and the lower by the rest of this one.
    if ((key & CACHE_HALVES) == CACHE_HALVES) {
        EnsureProductSurface(CACHE_UPPER_PRODUCT);
        key = CACHE_LOWER_PRODUCT;
    }
    if (GetCachedGeometry(key))
        return;
    // The upper half is cached unmirrored, and BuildProductSolid mirrors it when placing it. That
    // is why a plain copy of one half can stand for the other.
    const CGeo* other = GetCachedGeometry(key == CACHE_UPPER_PRODUCT ? CACHE_LOWER_PRODUCT : CACHE_UPPER_PRODUCT);
    if (HasOnlyPlainSections() && other) {
        SetCachedGeometry(key, CGeo::Clone(other));
        return;
    }
    std::unique_ptr<CBezSurf> loft = BuildSectionLoft(key);
    if (!loft)
        return;
    loft->CleanUp();
    loft->ReverseU();
    CMatrix turn = CMatrix::Identity4();
    // The loft's length lies along z; the quarter turn about y brings it onto x, where LocatePoint
    // and the end faces expect it. It has to happen before caching.
    turn.RotateAboutLine(CVertex(0.0, 0.0, 0.0), CVektor(0.0, 1.0, 0.0), std::numbers::pi / 2.0);
    loft->Transform(turn);
    SetCachedGeometry(key, std::move(loft));
}

// Quadrants 8 and 4 come from the upper half, 1 and 2 from the lower. Each is a mirrored copy or
// the half itself, joined with its neighbour where possible. The group is never null but may be
// empty.
std::unique_ptr<CGroupArray> CWalzprodukt::BuildProductSolid(int quadrants)
{
    const int p = PassIndex();
    const CVertex origin(0.0, 0.0, 0.0);
    const CVektor zNormal(0.0, 0.0, 1.0);
    const CVektor yNormal(0.0, 1.0, 0.0);

    // Slots by quadrant bit, then the joined pairs 12, 3, 9, 6 and 15.
    std::unique_ptr<CBezSurf> q8, q4, q1, q2, j12, j3, j9, j6, j15;
    const auto place = [&](int bit) -> std::unique_ptr<CBezSurf> {
        if (!(quadrants & bit))
            return nullptr;
        const int source = (bit == 8 || bit == 4) ? CACHE_UPPER_PRODUCT : CACHE_LOWER_PRODUCT;
        EnsureProductSurface(source);
        std::unique_ptr<CBezSurf> s = CloneSurface(GetCachedGeometry(source));
        if (!s)
            return nullptr;
        if (bit == 2)
            s->Mirror(origin, zNormal);
        if (bit == 8 || bit == 4)
            s->Mirror(origin, yNormal);
        // Quadrant 4 is mirrored twice, in y and in z. The two turns of the normals cancel, so it
        // is not reversed below.
        if (bit == 4)
            s->Mirror(origin, zNormal);
        if (bit == 8 || bit == 2)
            s->ReverseU(); // a single mirror turned the normals inwards
        s->SetIdent(source);
        Attach(*s, p, bit, source);
        return s;
    };
    q8 = place(8);
    q4 = place(4);
    q1 = place(1);
    q2 = place(2);

    // first takes second on success; the joined surface moves to out.
    const auto join = [&](std::unique_ptr<CBezSurf>& first, std::unique_ptr<CBezSurf>& second,
                          std::unique_ptr<CBezSurf>& out, int ident, int bits, int kind) {
        // If the join fails, both slots stay filled and the two surfaces enter the group
        // separately.
        if (!first || !second || first->Join(second.get(), 1) != 1)
            return;
        second.reset();
        first->SetIdent(ident);
        Attach(*first, p, bits, kind);
        out = std::move(first);
    };
    if ((quadrants & 12) == 12)
        join(q4, q8, j12, CACHE_UPPER_PRODUCT, 12, CACHE_UPPER_PRODUCT);
    if ((quadrants & 3) == 3)
        join(q1, q2, j3, CACHE_LOWER_PRODUCT, 3, CACHE_LOWER_PRODUCT);
    // Compared exactly, because with more quadrants the surfaces may already have moved into the
    // pairs 12 or 3.
    if (quadrants == 9)
        join(q8, q1, j9, CACHE_UPPER_PRODUCT, 9, CACHE_UPPER_PRODUCT);
    if (quadrants == 6)
        join(q2, q4, j6, CACHE_UPPER_PRODUCT | CACHE_LOWER_PRODUCT, 6, CACHE_UPPER_PRODUCT);
    // Needs both pairs joined before; otherwise the group keeps the parts.
    if (quadrants == 15 && j12 && j3)
        join(j12, j3, j15, CACHE_UPPER_PRODUCT, 15, CACHE_UPPER_PRODUCT);

    auto group = std::make_unique<CGroupArray>();
    group->SetName(FormatName(false));
    // This order decides which surface Build3DProduct takes as first and second, and so which
    // edges its closing faces follow.
    for (std::unique_ptr<CBezSurf>* s : {&q8, &q1, &q4, &q2, &j12, &j3, &j9, &j6, &j15})
        if (*s)
            group->Add(std::move(*s));
    group->SetColor(product_colour::kBetween);
    return group;
}

// Closes the surfaces of BuildProductSolid with ruled end faces and, unless all four quadrants are
// present, with planar faces where the product is cut. Only the first two surfaces of the group
// supply edges.
std::unique_ptr<CGroupArray> CWalzprodukt::Build3DProduct(int quadrants)
{
    std::unique_ptr<CGroupArray> group = BuildProductSolid(quadrants);
    // Nothing to close: no quadrant asked for, or no surface could be built.
    if (group->GetSize() == 0)
        return nullptr;
    const auto* s1 = dynamic_cast<const CBezSurf*>(group->GetAt(0));
    const auto* s2 = group->GetSize() > 1 ? dynamic_cast<const CBezSurf*>(group->GetAt(1)) : nullptr;
    if (!s1)
        return nullptr;
    const double l = EndU(*s1);
    const double o = EndV(*s1);
    const double u2 = s2 ? EndU(*s2) : 0.0;
    const double t2 = s2 ? EndV(*s2) : 0.0;

    std::unique_ptr<CCseg> centre, base;
    // Four quadrants close round the axis and leave no cut to cover.
    if (quadrants != 15) {
        CVertex a = s1->Evaluate(0.0, 0.0);
        CVertex b = s1->Evaluate(0.0, o);
        // Feet of the two end points on the axis; with the free edge they outline the cut.
        a = CVertex(a.x, 0.0, 0.0);
        b = CVertex(b.x, 0.0, 0.0);
        std::unique_ptr<CCseg> c1 = Segment(*s1, 0.0, 0.0, 0.0, o);
        // Runs backwards, from b's end to a's, so that the two edges can follow each other as one
        // profile. A second surface, if there is one, supplies the far edge.
        std::unique_ptr<CCseg> c2 = s2 ? Segment(*s2, u2, t2, u2, 0.0) : Segment(*s1, l, o, l, 0.0);
        std::unique_ptr<CCseg> pp, qq;
        if (c1)
            pp = std::make_unique<CCseg>(CCseg(a, *c1), b);
        if (c2)
            qq = std::make_unique<CCseg>(CCseg(b, *c2), a);
        // Quadrants 8 and 2 were reversed in U when placed, so their u = 0 edge lies on the centre
        // cut; for 1 and 4 it lies on the base.
        if (quadrants == 8 || quadrants == 2) {
            centre = std::move(pp);
            base = std::move(qq);
        } else if (quadrants == 1 || quadrants == 4) {
            centre = std::move(qq);
            base = std::move(pp);
        } else {
            // In a pair both free edges lie in one plane: the base for 12 and 3, the centre for 9
            // and 6. They make a single face.
            std::unique_ptr<CCseg> j = Joined(std::move(pp), std::move(qq));
            if (quadrants == 12 || quadrants == 3)
                base = std::move(j);
            else
                centre = std::move(j);
        }
    }

    const CVektor shrink(1.0, kAxisShrink, kAxisShrink);
    const CVertex origin(0.0, 0.0, 0.0);
    const auto endFace = [&](double v1, double v2, bool front) -> std::unique_ptr<CSurface> {
        // The second surface has its own V range, so its end is passed separately.
        std::unique_ptr<CCseg> f = Joined(Segment(*s1, 0.0, v1, l, v1), s2 ? Segment(*s2, 0.0, v2, u2, v2) : nullptr);
        if (!f)
            return nullptr;
        CCseg onAxis(*f);
        onAxis.TransformAbout(shrink, origin);
        // Swapping the two curves reverses the ruled face, so front and back face opposite ways.
        return front ? CreateRuled(onAxis, *f, CString("Front")) : CreateRuled(*f, onAxis, CString("Back"));
    };
    std::unique_ptr<CSurface> front = endFace(0.0, 0.0, true);
    std::unique_ptr<CSurface> back = endFace(o, t2, false);
    if (front)
        group->Add(std::move(front));
    if (back)
        group->Add(std::move(back));
    if (centre) {
        // Quadrants 2 and 4 are the ones mirrored in z, so their centre face takes the opposite
        // normal.
        const CVektor normal(0.0, 0.0, (quadrants & (2 | 4)) ? -1.0 : 1.0);
        if (auto face = PlanarFace(std::move(centre), normal, "Center"))
            group->Add(std::move(face));
    }
    if (base) {
        const CVektor normal(0.0, (quadrants & (4 | 8)) ? 1.0 : -1.0, 0.0);
        if (auto face = PlanarFace(std::move(base), normal, "Base"))
            group->Add(std::move(face));
    }
    group->SetName(FormatName(false));
    group->SetColor(product_colour::kBetween);
    return group;
}

// The half is chosen by the key; quadrants 1 or 8 ask for it as it is, 2 or 4 for its mirror
// image. The result is null, one surface, or a group of two when they cannot be joined, so callers
// must not assume a surface.
std::unique_ptr<CGeo> CWalzprodukt::GetTrimmedSurface(int quadrants, int key, int trim)
{
    const int p = PassIndex();
    // Face bits of the half, narrowed below: a lower half has 3, so 3 & 9 = 1 marks the plain copy
    // and 3 & 6 = 2 the mirrored one; for 12 they are 8 and 4.
    const int d = (key & CACHE_LOWER) ? 3 : 12;
    std::unique_ptr<CBezSurf> r = CloneSurface(EnsureCachedSurface(key));
    if (!r)
        return nullptr;
    if (trim & 3) {
        const CKnotenvektor& ku = r->GetKnotsU();
        const CKnotenvektor& kv = r->GetKnotsV();
        // Bit 2 moves the start in U to the second knot, bit 1 the start in V. Both values are
        // read before the surface is cut, as cutting changes the knots.
        const double us = (trim & 2) && ku.GetSpans() > 0 ? ku.SpanKnot(1) : ku.SpanKnot(0);
        const double vs = (trim & 1) && kv.GetSpans() > 0 ? kv.SpanKnot(1) : kv.SpanKnot(0);
        r->GetPartV(us, vs);
    }
    std::unique_ptr<CBezSurf> m;
    if (quadrants & (2 | 4)) {
        // Copied after trimming and before r may be dropped, so both sides are trimmed alike.
        m = std::make_unique<CBezSurf>(*r);
        m->Mirror(CVertex(0.0, 0.0, 0.0), CVektor(0.0, 0.0, 1.0));
        m->ReverseU();
        m->SetColor(kTrimmedColour);
        Attach(*m, p, d & 6, key);
    }
    if (!(quadrants & (1 | 8))) {
        r.reset();
    } else {
        r->SetColor(kTrimmedColour);
        r->SetIdent(key);
        Attach(*r, p, d & 9, key);
    }
    // With neither side asked for, both are empty and the result is null.
    if (!r || !m)
        return r ? std::unique_ptr<CGeo>(std::move(r)) : std::unique_ptr<CGeo>(std::move(m));
    if (r->Join(m.get(), 1) == 1) {
        // The joined surface now covers both faces of the half, so the single bit set above is
        // replaced.
        Attach(*r, p, d, key);
        return r;
    }
    auto group = std::make_unique<CGroupArray>();
    group->SetName(FormatTitle());
    group->Add(std::move(r));
    group->Add(std::move(m));
    return group;
}
