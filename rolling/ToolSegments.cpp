// The 3D roll segment of a pass: the groove surface wrapped around the roll axis (or laid out
// straight for the developed variant), and the segment closed around it by the bore, front,
// back, side and mid-plane faces. Everything is built in the frame of one roll: roll axis = z,
// the product's centre line on the circle of radius R = outer_diameter / 2 at +y, the segment
// running from +y towards +x (a rotation about -z) through theta = L / R.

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
#include "rolling/Querschnitt.h"
#include "rolling/ToolSegmentFrame.h"
#include "rolling/Walzenabmessung.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {


constexpr int kMaskHalf = 9;   // the half as built
constexpr int kMaskMirror = 6; // its mirror image at z = 0

constexpr int kOptionNoLeftSide = 0x10;
constexpr int kOptionNoRightSide = 0x20;

// PrepareAlongAxis codes: bend about the z axis, arc length along x.
constexpr int kRollAxis = 3;
constexpr int kArcAxis = 1;
// Unused by the bending itself; passed as the bending's callers always have.
constexpr double kBendTolerance = tol::kContour;
// Gap the front-face loop closes before it becomes a face loop.
constexpr double kLoopGap = tol::kJoinGap;
// A rear contour whose second-last segment starts within this angle of straight down gets a
// back face through the milling curve.
constexpr double kSteepRearAngle = std::numbers::pi / 18.0; // 10 degrees
// Contours closer than this in parameter share one knot when made compatible.
constexpr double kCompatibleParams = 0.25;

constexpr std::uint32_t kSegmentColour = 0xffffff;

std::unique_ptr<CCseg> AsCseg(std::unique_ptr<CGeo> g)
{
    if (!dynamic_cast<CCseg*>(g.get()))
        return nullptr;
    return std::unique_ptr<CCseg>(static_cast<CCseg*>(g.release()));
}

void Rotate(CGeo& g, const CVektor& axis, double angle)
{
    g.Rotate(CVertex(0.0, 0.0, 0.0), axis, angle);
}

// Keeps a point whose line runs parallel to the plane: there is no better place for it.
CVertex OntoPlaneX(const CVertex& p, const CVertex& a, const CVertex& b, double x)
{
    const double dx = b.x - a.x;
    if (std::abs(dx) <= tol::kParallel)
        return p;
    const double t = (x - p.x) / dx;
    return CVertex(x, p.y + t * (b.y - a.y), p.z + t * (b.z - a.z));
}

// The last patch column of every patch row (the contour's end beyond the groove) laid flat on
// the flash plane y = flashY, with straight rows along x, and the patch before it meeting it
// with the same tangent plane.
void ShapeFlashLand(CBezSurf& s, double flashY)
{
    CPatchGrid& patches = s.Patches();
    const std::uint32_t nu = patches.GetColumns();
    const std::uint32_t nv = patches.GetRows();
    if (nu == 0)
        return;
    for (std::uint32_t row = 0; row < nv; ++row) {
        CPointGrid& last = patches(nu - 1, row).GetNet();
        CPointGrid* before = nu > 1 ? &patches(nu - 2, row).GetNet() : nullptr;
        const std::uint32_t lc = last.GetColumns();
        const std::uint32_t lr = last.GetRows();
        for (std::uint32_t r = 0; r < lr; ++r)
            for (std::uint32_t c = 0; c < lc; ++c)
                last(c, r).y = flashY;
        if (before) {
            const std::uint32_t bc = before->GetColumns();
            for (std::uint32_t r = 0; r < before->GetRows(); ++r)
                for (std::uint32_t c = bc >= 2 ? bc - 2 : 0; c < bc; ++c)
                    (*before)(c, r).y = flashY;
        }
        if (lr >= 4) {
            const CVertex p0 = last(lc - 1, 0);
            const CVertex p3 = last(lc - 1, 3);
            last(lc - 1, 1) = p0 + (p3 - p0) * (1.0 / 3.0);
            last(lc - 1, 2) = p0 + (p3 - p0) * (2.0 / 3.0);
        }
        // Straight rows: every point of a row onto the plane x = x(last column, row), along
        // the line its column takes there.
        const auto straighten = [&](CPointGrid& net, std::uint32_t c) {
            const std::uint32_t rows = net.GetRows();
            const CPointGrid original = net;
            for (std::uint32_t r = 0; r < rows && r < lr; ++r) {
                const std::uint32_t a = (r < 2 || rows < 4) ? 0 : 2;
                const std::uint32_t b = std::min(a + 1, rows - 1);
                if (a == b)
                    continue;
                net(c, r) = OntoPlaneX(original(c, r), original(c, a), original(c, b), last(lc - 1, r).x);
            }
        };
        for (std::uint32_t c = 0; c < lc; ++c)
            straighten(last, c);
        if (before && before->GetColumns() >= 2 && before->GetRows() == lr) {
            straighten(*before, before->GetColumns() - 2);
            for (std::uint32_t r = 0; r < lr; ++r)
                (*before)(before->GetColumns() - 1, r) = last(0, r);
        }
    }
}

} // namespace

SRevolutionAxis SegmentSweep(const STSFrame& f)
{
    SRevolutionAxis axis;
    axis.origin = CVertex(0.0, 0.0, 0.0);
    axis.direction = CVektor(0.0, 0.0, -1.0);
    axis.startAngle = 0.0;
    axis.endAngle = f.theta;
    axis.orientation = 2;
    return axis;
}

SParamBox ParamBoxOf(const CBezSurf& s)
{
    const CKnotenvektor& ku = s.GetKnotsU();
    const CKnotenvektor& kv = s.GetKnotsV();
    return {ku.SpanKnot(0), ku.SpanKnot(ku.GetSpans()), kv.SpanKnot(0), kv.SpanKnot(kv.GetSpans())};
}

bool HasFilletedFront(const CBezSurf& groove)
{
    // A sharp groove's second v knot lies a position along the segment, off the front plane.
    const CKnotenvektor& kv = groove.GetKnotsV();
    if (kv.GetSpans() < 3)
        return false;
    const SParamBox box = ParamBoxOf(groove);
    const double v = kv.SpanKnot(1);
    for (double u : {box.ua, (box.ua + box.ub) / 2.0, box.ub})
        if (std::abs(groove.Evaluate(u, v).x) > tol::kConfusion)
            return false;
    return true;
}

STSFrame CWalzprodukt::ToolSegmentFrame(int key) const
{
    STSFrame f;
    f.developed = (key & CACHE_DEVELOPED) != 0;
    if (!m_pPlan || !m_pPlan->GetRollDimensions())
        return f;
    const STDData& d = m_pPlan->GetRollDimensions()->GetData();
    const int s = GetSegmentIndex();
    f.R = d.outer_diameter / 2.0;
    f.r = d.inner_diameter / 2.0;
    f.h = (d.outer_diameter - d.flash_size) / 2.0;
    f.w = d.segment_width[s] / 2.0;
    f.L = GetToolSegmentLength();
    f.theta = f.R > 0.0 ? f.L / f.R : 0.0;
    f.cornerRadius = d.front_corner_radius[s];
    return f;
}

int CWalzprodukt::BuildRollerSurface(int key)
{
    if (GetCachedGeometry(key))
        return 1;
    const int otherKey = (key & ~CACHE_HALVES) | ((key & CACHE_LOWER) ? CACHE_UPPER : CACHE_LOWER);
    if (HasOnlyPlainSections()) {
        if (const CGeo* other = GetCachedGeometry(otherKey)) {
            SetCachedGeometry(key, CGeo::Clone(other));
            return 1;
        }
    }
    if (GetSize() < kMinToolPositions)
        return 0;
    std::unique_ptr<CBezSurf> s = BuildSectionLoft(key);
    if (!s)
        return 0;
    const STSFrame f = ToolSegmentFrame(key);
    Rotate(*s, CVektor(0.0, 1.0, 0.0), std::numbers::pi / 2.0);
    s->Translate(CVektor(0.0, f.R, 0.0));
    ShapeFlashLand(*s, f.h);
    if (!f.developed)
        s->PrepareAlongAxis(f.R, kRollAxis, kArcAxis, kBendTolerance);
    // A corner that cannot be rounded stays sharp; the faces closing the segment see which.
    if (f.cornerRadius > kSharpCornerRadius) {
        CBezSurf trial(*s);
        if (FilletGrooveFrontCorner(trial, f.cornerRadius) && AddRollerFrontStrip(trial, f.r))
            *s = trial;
    }
    s->ReverseU();
    s->SetIdent(key);
    SetCachedGeometry(key, std::move(s));
    return 1;
}

const CGeo* CWalzprodukt::EnsureCachedSurface(int key)
{
    if (!GetCachedGeometry(key)) {
        if (key & CACHE_PRODUCT)
            EnsureProductSurface(key);
        else
            BuildRollerSurface(key);
    }
    return GetCachedGeometry(key);
}

std::unique_ptr<CGroupArray> CWalzprodukt::BuildToolSegment(int quadrants, int key, int options)
{
    const auto* g = dynamic_cast<const CBezSurf*>(EnsureCachedSurface(key));
    // Without a groove surface (fewer than three positions) there is nothing to close.
    if (!g)
        return nullptr;
    const STSFrame f = ToolSegmentFrame(key);
    const SParamBox box = ParamBoxOf(*g);
    const CVertex e = g->Evaluate(box.ua, box.vb);

    const bool half = (quadrants & kMaskHalf) != 0;
    const bool mirror = (quadrants & kMaskMirror) != 0;
    const bool both = half && mirror;
    const double zs = (both || (!half && !mirror)) ? f.w : 0.0;
    const CCseg bore(CVertex(0.0, f.r, zs), CVertex(0.0, f.r, -f.w));

    auto group = std::make_unique<CGroupArray>(FormatTitle());
    group->AddFlattened(GetTrimmedSurface(quadrants, key, 0));

    auto work = std::make_unique<CGroupArray>();
    std::unique_ptr<CSurface> inside;
    if (f.developed) {
        inside = std::make_unique<CBezSurf>(bore, CVektor(e.x, 0.0, 0.0), CString("Rulesurf"));
    } else {
        inside = std::make_unique<CBezSurf>(bore, SegmentSweep(f), CString("Rotsurf"));
    }
    inside->SetName(CString("Inside"));
    work->Add(std::move(inside));

    if (!HasFilletedFront(*g)) {
        std::unique_ptr<CCseg> edge =
            AsCseg(g->MapParamSegment(CVertex(box.ua, box.va, 0.0), CVertex(box.ub, box.va, 0.0), kEdgeChord));
        if (edge && both) {
            // Both halves stand on the front plane: the groove edge runs on through its mirror
            // image, or the loop would close across the groove.
            CCseg other(*edge);
            other.Mirror(CVertex(0.0, 0.0, 0.0), CVektor(0.0, 0.0, 1.0));
            other.Reverse();
            edge = std::make_unique<CCseg>(edge.get(), &other);
        }
        if (edge) {
            auto loop = std::make_unique<CCseg>(edge.get(), &bore, 0, tol::kConfusion);
            loop->CloseGap(kLoopGap);
            CFaceLoops loops;
            loops.SetOuterLoop(std::move(loop));
            loops.loopSpace = LOOPS_IN_MODEL_SPACE;
            loops.trimKind = TRIM_GENERAL;
            work->Add(std::make_unique<CBezSurf>(CPlane(CVertex(0.0, 0.0, 0.0), CVektor(-1.0, 0.0, 0.0)), loops,
                                                 CVektor(0.0, 0.0, 1.0), CString("Front_face")));
        }
    }
    if (auto back = BuildBackFace(quadrants, key))
        work->Add(std::move(back));
    if (half != mirror)
        if (auto centre = BuildCenterGroup(key))
            work->Add(std::move(centre));
    if (mirror && !half) {
        work->ForEachMember([](CGeo& m) {
            m.Mirror(CVertex(0.0, 0.0, 0.0), CVektor(0.0, 0.0, 1.0));
            m.ReverseU();
        });
    }
    // A filleted front's side faces come as a group that keeps its own name.
    const auto nameSide = [](CGeo& side, const char* name) {
        if (!dynamic_cast<CGroupArray*>(&side))
            side.SetName(CString(name));
    };
    if (half && !(options & kOptionNoLeftSide)) {
        if (auto side = BuildSideFaces(key)) {
            nameSide(*side, "Leftside");
            side->Translate(CVektor(0.0, 0.0, -f.w));
            work->Add(std::move(side));
        }
    }
    if (mirror && !(options & kOptionNoRightSide)) {
        if (auto side = BuildSideFaces(key)) {
            nameSide(*side, "Rightside");
            side->Translate(CVektor(0.0, 0.0, f.w));
            side->ReverseU();
            work->Add(std::move(side));
        }
    }
    auto faces = std::make_unique<CGroupArray>();
    for (int i = 0; i < work->GetSize(); ++i)
        faces->AddFlattened(work->TakeAt(i));
    group->Add(std::move(faces));
    group->SetColor(kSegmentColour);
    return group;
}

std::unique_ptr<CSurface> CWalzprodukt::BuildBackFace(int quadrants, int key)
{
    const int n = GetSize();
    if (n == 0)
        return nullptr;
    CQuerschnitt* q = GetAt(n - 1)->GetQuerschnitt();
    const int code = CACHE_GROOVE | CACHE_REAR | (key & CACHE_HALVES);
    const auto* contour = q ? dynamic_cast<const CCseg*>(q->GetContourCurve(code)) : nullptr;
    if (!contour || contour->GetSegmentCount() < 1)
        return nullptr;
    const STSFrame f = ToolSegmentFrame(key);
    const CVertex origin(0.0, 0.0, 0.0);
    const CVektor yNormal(0.0, 1.0, 0.0);

    auto c = std::make_unique<CCseg>(*contour);
    const int probe = std::max(0, c->GetSegmentCount() - 2);
    const CPointGrid sp = c->GetSegmentPoints(probe);
    const CVektor tangent = sp(1, 0) - sp(0, 0);
    const double tl = tangent.Length();
    const double a = tl > tol::kNoLength ? std::acos(std::clamp(-tangent.y / tl, -1.0, 1.0)) : std::numbers::pi;
    c->Mirror(origin, yNormal);
    c->Translate(CVektor(0.0, f.R, 0.0));

    std::unique_ptr<CCseg> m;
    if (a <= kSteepRearAngle) {
        m = AsCseg(q->GetMillingCurve(code));
        if (m) {
            m->Mirror(origin, yNormal);
            m->Translate(CVektor(0.0, f.R, 0.0));
            // The milling curve's run at the working height stops short of the flash land's
            // end. Its shadow on the bore and the part between it and the curve must still
            // reach the side face, or the segment stays open beside the groove: that run goes
            // on to the contour's end (a copy of the section's curve; the section keeps its own).
            const CVertex me = m->GetEndPoint();
            m = std::make_unique<CCseg>(*m, CVertex(c->GetEndPoint().x, me.y, me.z));
            if (m->GetSegmentCount() != c->GetSegmentCount()) {
                CSpline* curves[] = {m.get(), c.get()};
                NormalizeSplineParams(curves, kCompatibleParams, 2);
            }
        }
    }
    CCseg p(m ? *m : *c);
    p.TransformAbout(CVektor(1.0, 0.0, 1.0), origin);
    p.Translate(CVektor(0.0, f.r, 0.0));

    std::unique_ptr<CBezSurf> face;
    if (!m) {
        face = std::make_unique<CBezSurf>(p, *c, CString("Intersurf1"));
    } else {
        face = std::make_unique<CBezSurf>(p, *m, CString("Intersurf1"));
        const CBezSurf outer(*m, *c, CString("Intersurf1"));
        face->Join(&outer, 2);
    }
    const bool bothHalves = (quadrants & kMaskHalf) && (quadrants & kMaskMirror);
    if (bothHalves) {
        CBezSurf other(*face);
        other.Mirror(origin, CVektor(1.0, 0.0, 0.0));
        other.ReverseU();
        face->Join(&other, 4);
    }
    Rotate(*face, yNormal, std::numbers::pi / 2.0);
    if (f.developed)
        face->Translate(CVektor(f.L, 0.0, 0.0));
    else
        Rotate(*face, CVektor(0.0, 0.0, -1.0), f.theta);
    face->SetName(CString("Backface"));
    return face;
}
