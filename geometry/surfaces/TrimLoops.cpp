// The trim loops of a surface: queries, the setters that keep loop 0 counterclockwise and
// the holes clockwise, the normalisation and check, the loops of a parameter-space face-loop
// record, and the closing of an open parameter loop along the domain boundary.

#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/Surface.h"

#include "geometry/core/EndFlags.h"
#include "geometry/curves/Spline.h"
#include "geometry/surfaces/FaceLoops.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

// Loops with a smaller area, points nearer to each other or to a line, and ends nearer than
// this are degenerate, duplicate, collinear and closed.
constexpr double kLoopTol = tol::kParamConfusion;
// Most points of a loop that tessellation accepts.
constexpr std::int64_t kMaxLoopPoints = 20000;
constexpr std::int64_t kMinLoopPoints = 4;
// AttachTrimLoops cleans with this fraction of the domain's size, in each direction its own.
constexpr double kAttachShare = 1e-5; // a share of the domain's size in each direction

// Sides of a point with an absolute tolerance, against the sorted range.
std::int32_t SidesOf(const CVertex& p, const SParamRange& r)
{
    std::int32_t bits = SIDE_NONE;
    if (std::fabs(p.x - r.umin) < kLoopTol)
        bits |= SIDE_U_MIN;
    if (std::fabs(p.x - r.umax) < kLoopTol)
        bits |= SIDE_U_MAX;
    if (std::fabs(p.y - r.vmin) < kLoopTol)
        bits |= SIDE_V_MIN;
    if (std::fabs(p.y - r.vmax) < kLoopTol)
        bits |= SIDE_V_MAX;
    return bits;
}

// Puts a point exactly onto the sides of its bits (the u bit first, then the v bit).
void SnapToSides(CVertex& p, std::int32_t bits, const SParamRange& r)
{
    if (bits & SIDE_U_MIN)
        p.x = r.umin;
    else if (bits & SIDE_U_MAX)
        p.x = r.umax;
    if (bits & SIDE_V_MIN)
        p.y = r.vmin;
    else if (bits & SIDE_V_MAX)
        p.y = r.vmax;
}

CVertex Corner(std::int32_t bits, const SParamRange& r)
{
    return {(bits & SIDE_U_MAX) ? r.umax : r.umin, (bits & SIDE_V_MAX) ? r.vmax : r.vmin, 0.0};
}

std::int32_t OppositeSide(std::int32_t side)
{
    switch (side) {
    case SIDE_U_MIN:
        return SIDE_U_MAX;
    case SIDE_U_MAX:
        return SIDE_U_MIN;
    case SIDE_V_MIN:
        return SIDE_V_MAX;
    case SIDE_V_MAX:
        return SIDE_V_MIN;
    default:
        return SIDE_NONE;
    }
}

bool IsOneSide(std::int32_t bits)
{
    return std::popcount(static_cast<std::uint32_t>(bits)) == 1;
}

// Last point := first point.
void CloseExactly(CVertexArray& loop)
{
    loop[loop.GetSize() - 1] = loop[0];
}

// Duplicates, then collinear points.
void Clean(CVertexArray& loop, double tol)
{
    if (loop.IsEmpty())
        return;
    loop.RemoveDuplicates(tol);
    loop.RemoveCollinear(tol);
}

// Clean with kAttachShare of the domain measured in each direction on its own: a domain
// far narrower in u than in v (or the other way) keeps the bends of its loops across the narrow
// direction, which a share of the diagonal would take for collinear and cut off. The cleaning
// runs on the loop scaled to the unit square and keeps the original points it kept.
void CleanInDomain(CVertexArray& loop, const SParamRange& r)
{
    const double su = r.umax - r.umin, sv = r.vmax - r.vmin;
    if (!(su > 0.0) || !(sv > 0.0) || !std::isfinite(su) || !std::isfinite(sv)) {
        Clean(loop, kAttachShare * std::hypot(su, sv));
        return;
    }
    std::vector<CVertex> original(loop.begin(), loop.end());
    CVertexArray scaled;
    for (const CVertex& p : original)
        scaled.Add(CVertex((p.x - r.umin) / su, (p.y - r.vmin) / sv, p.z));
    Clean(scaled, kAttachShare * std::numbers::sqrt2);
    // The cleaning keeps points in their order and only drops some: walk both in step.
    std::vector<CVertex> kept;
    kept.reserve(static_cast<std::size_t>(scaled.GetSize()));
    std::size_t j = 0;
    for (const CVertex& q : scaled) {
        while (j < original.size() &&
               !((original[j].x - r.umin) / su == q.x && (original[j].y - r.vmin) / sv == q.y))
            ++j;
        if (j == original.size())
            return; // not met (cannot happen): the loop stays as it was
        kept.push_back(original[j++]);
    }
    loop = CVertexArray(std::move(kept));
}

} // namespace

// ---------------------------------------------------------------- queries

std::int32_t CSurface::GetTrimLoopCount() const
{
    return m_trimLoops ? static_cast<std::int32_t>(m_trimLoops->Rows().size()) : 0;
}

CVertexArray* CSurface::GetTrimLoop(std::int32_t i)
{
    if (i < 0 || i >= GetTrimLoopCount())
        return nullptr;
    return &m_trimLoops->Rows()[static_cast<std::size_t>(i)];
}

const CVertexArray* CSurface::GetTrimLoop(std::int32_t i) const
{
    return const_cast<CSurface*>(this)->GetTrimLoop(i);
}

SParamRange CSurface::GetTrimmedParamRange() const
{
    if (GetTrimType() != TRIM_GENERAL)
        return GetParameterRange();
    SBox2D box;
    for (const CVertexArray& loop : m_trimLoops->Rows())
        for (const CVertex& p : loop)
            box.Add(p);
    if (box.IsEmpty())
        return {};
    return {box.xmin, box.xmax, box.ymin, box.ymax};
}

SParamRange CSurface::GetTrimmedSpanRange() const
{
    SParamRange r = GetTrimmedParamRange();
    r.umin = m_knotsU.GetCount() ? m_knotsU.GetKnotAtOrBelow(r.umin) : r.umin;
    r.umax = m_knotsU.GetCount() ? DomainKnot(m_knotsU, m_knotsU.FindKnotNotBelow(r.umax)) : r.umax;
    r.vmin = m_knotsV.GetCount() ? m_knotsV.GetKnotAtOrBelow(r.vmin) : r.vmin;
    r.vmax = m_knotsV.GetCount() ? DomainKnot(m_knotsV, m_knotsV.FindKnotNotBelow(r.vmax)) : r.vmax;
    return r;
}

bool CSurface::CheckTrimLoops() const
{
    if (!m_trimLoops)
        return true;
    const SParamRange r = GetParameterRange();
    const auto& loops = m_trimLoops->Rows();
    for (std::size_t k = 0; k < loops.size(); ++k) {
        const CVertexArray& loop = loops[k];
        if (loop.GetSize() < kMinLoopPoints || loop.GetSize() > kMaxLoopPoints)
            return false;
        // Written so that NaN fails every test.
        for (const CVertex& p : loop)
            if (!(std::fabs(p.z) <= kLoopTol) || !(p.x >= r.umin && p.x <= r.umax) || !(p.y >= r.vmin && p.y <= r.vmax))
                return false;
        if (!(loop.ClosureGap() <= kLoopTol))
            return false;
        const double area = SignedAreaXY(loop);
        if (k == 0 ? !(area >= 0.0) : !(area <= 0.0))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- setters

void CSurface::ResetTrim()
{
    ClearDerivedData();
    const SParamRange r = GetParameterRange();
    std::vector<CVertexArray> rows;
    rows.emplace_back(SBox2D{r.umin, r.umax, r.vmin, r.vmax});
    m_trimLoops = std::make_unique<CVertexMatrix>(std::move(rows));
}

std::int32_t CSurface::SetOuterTrimLoop(const CVertexArray* loop)
{
    ClearDerivedData();
    if (!loop || loop->GetSize() < kMinLoopPoints)
        return 0;
    const double area = SignedAreaXY(*loop);
    if (!(std::fabs(area) >= kLoopTol))
        return 0;
    const double turning = TurningAngle(*loop);
    std::vector<CVertexArray> rows;
    rows.push_back(*loop);
    if (area < 0.0 || turning < kLoopTol)
        rows.front().Reverse();
    auto loops = std::make_unique<CVertexMatrix>(std::move(rows));
    // The old mesh was cut by other loops, or by none when the surface was untrimmed: it
    // must go with them, also where ClearDerivedData keeps it.
    DropDerivedAttachments();
    m_trimLoops = std::move(loops);
    return 1;
}

std::int32_t CSurface::AddInnerTrimLoop(const CVertexArray* loop)
{
    if (!loop || loop->GetSize() < kMinLoopPoints)
        return 0;
    if (GetTrimLoopCount() == 0)
        ResetTrim();
    CVertexArray copy(*loop);
    std::vector<CVertexArray>& rows = m_trimLoops->Rows();
    const SBox2D box = copy.GetBoundingBox2D();
    const SBox2D outer = rows.front().GetBoundingBox2D();
    const bool encloses =
        box.xmin <= outer.xmin && box.xmax >= outer.xmax && box.ymin <= outer.ymin && box.ymax >= outer.ymax;
    const double turning = TurningAngle(copy);
    DropDerivedAttachments();
    if (encloses) {
        if (turning < 0.0)
            copy.Reverse();
        rows.insert(rows.begin(), std::move(copy));
        rows[1].Reverse();
    } else {
        if (turning > 0.0)
            copy.Reverse();
        rows.push_back(std::move(copy));
    }
    return 1;
}

void CSurface::SetTrimLoops(const CVertexMatrix* loops)
{
    ClearDerivedData();
    if (!loops || loops->Rows().empty())
        return;
    const auto& rows = loops->Rows();
    SetOuterTrimLoop(&rows.front());
    for (std::size_t i = 1; i < rows.size(); ++i)
        AddInnerTrimLoop(&rows[i]);
    NormalizeTrimLoops();
}

void CSurface::NormalizeTrimLoops()
{
    if (!m_trimLoops || m_trimLoops->Rows().empty())
        return;
    const SParamRange r = GetParameterRange();
    auto& loops = m_trimLoops->Rows();
    for (CVertexArray& loop : loops)
        for (CVertex& p : loop) {
            p.z = 0.0;
            p.x = std::clamp(p.x, r.umin, r.umax);
            p.y = std::clamp(p.y, r.vmin, r.vmax);
        }
    for (CVertexArray& loop : loops) {
        Clean(loop, kLoopTol);
        if (loop.GetSize() < 2)
            continue;
        if (loop.ClosureGap() < kLoopTol)
            CloseExactly(loop);
        else
            loop.CloseEnds();
    }
    for (std::size_t k = 0; k < loops.size(); ++k) {
        const double area = SignedAreaXY(loops[k]);
        if (k == 0 ? area < 0.0 : area > 0.0)
            loops[k].Reverse();
    }
    // The check only tells; loops that fail it stay as they are.
    (void)CheckTrimLoops();
}

// ---------------------------------------------------------------- face-loop records

namespace {

// The (u, v) samples of a parameter curve, or null.
std::unique_ptr<CVertexArray> SampleParamCurve(const CGeo& curve)
{
    return curve.GetPolyline(-1, 0.1, kPolylineNoLengthLimit);
}

// The span of a loop's parameters across one direction (x: u, else v).
std::pair<double, double> LoopSpan(const CVertexArray& loop, bool alongU)
{
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const CVertex& p : loop) {
        lo = std::min(lo, alongU ? p.x : p.y);
        hi = std::max(hi, alongU ? p.x : p.y);
    }
    return {lo, hi};
}

// Moves a loop whole by turns of a closed direction's period until its middle lies in the
// domain [lo, lo + width].
void ShiftIntoPeriod(CVertexArray& loop, bool alongU, double lo, double width)
{
    const auto [a, b] = LoopSpan(loop, alongU);
    const double turns = std::floor((0.5 * (a + b) - lo) / width);
    if (turns == 0.0 || !std::isfinite(turns))
        return;
    for (CVertex& p : loop)
        (alongU ? p.x : p.y) -= turns * width;
}

} // namespace

// A loop drawn across the seam of a direction the surface closes round runs out of the domain
// on one side (u from -pi/2 to pi/2 on a domain from 0 to 2 pi): clipped to the domain, the face
// would lose what lies beyond. The seam is moved to where the loop begins (or ends) and the loop
// mapped into the period that follows, so that it lies whole in the domain.
void CSurface::MoveSeamOffLoop(CVertexArray& loop)
{
    for (const bool alongU : {true, false}) {
        if (!(alongU ? IsClosedU() : IsClosedV()))
            continue;
        const SParamRange r = GetParameterRange();
        const double lo = alongU ? r.umin : r.vmin, width = (alongU ? r.umax : r.vmax) - lo;
        if (!(width > 0.0))
            continue;
        const double slack = kAttachShare * width;
        const auto [a, b] = LoopSpan(loop, alongU);
        if (b - a > width + slack || (a >= lo - slack && b <= lo + width + slack))
            continue; // more than a turn, or inside already
        const double seam = a < lo - slack ? a + width : b - width;
        if (alongU)
            SplitAtU(seam);
        else
            SplitAtV(seam);
        const SParamRange moved = GetParameterRange();
        const double start = alongU ? moved.umin : moved.vmin;
        if (std::fabs(start - seam) > slack)
            continue; // this kind of surface keeps its seam
        for (CVertex& p : loop) {
            double& t = alongU ? p.x : p.y;
            if (t < start - slack)
                t += width;
            else if (t > start + width + slack)
                t -= width;
        }
    }
}

namespace {

} // namespace

void CSurface::AttachTrimLoops(const CFaceLoops& faceLoops)
{
    if (faceLoops.trimKind == TRIM_NONE || faceLoops.trimKind == TRIM_DOMAIN)
        return;
    SParamRange r = GetParameterRange();
    if (faceLoops.trimKind == TRIM_GENERAL) {
        if (!faceLoops.outerLoop)
            return;
        // A boundary without a spline gives no loop: without an outer loop the holes have
        // nothing to lie in either.
        const CGeo* spline = faceLoops.outerLoop->FindByType(GEO_SPLINE);
        if (!spline)
            return;
        std::unique_ptr<CVertexArray> loop = SampleParamCurve(*spline);
        if (!loop || loop->IsEmpty())
            return;
        MoveSeamOffLoop(*loop);
        r = GetParameterRange();
        for (CVertex& p : *loop)
            SnapToSides(p, GetBorderFlags(p), r);
        const SBox2D domain{r.umin, r.umax, r.vmin, r.vmax};
        domain.ClipPolyline(loop->Points());
        CloseParamLoop(loop.get());
        CleanInDomain(*loop, r);
        SetOuterTrimLoop(loop.get());
    }
    if (!faceLoops.innerLoops)
        return;
    faceLoops.innerLoops->ForEachMember([&](const CGeo& member) {
        if (!member.IsType(GEO_SPLINE))
            return;
        std::unique_ptr<CVertexArray> hole = SampleParamCurve(member);
        if (!hole || hole->IsEmpty())
            return;
        // A hole drawn a period off (past a seam moved for the outer loop) is the same hole.
        if (IsClosedU())
            ShiftIntoPeriod(*hole, true, r.umin, r.umax - r.umin);
        if (IsClosedV())
            ShiftIntoPeriod(*hole, false, r.vmin, r.vmax - r.vmin);
        CloseParamLoop(hole.get());
        CleanInDomain(*hole, r);
        AddInnerTrimLoop(hole.get());
    });
}

// ---------------------------------------------------------------- closing open loops

void CSurface::CloseParamLoop(CVertexArray* polyline) const
{
    if (!polyline || polyline->IsEmpty())
        return;
    if (polyline->ClosureGap() < kLoopTol) {
        CloseExactly(*polyline);
        return;
    }
    const std::int32_t flags = polyline->ClassifyEnds();
    if ((flags & ENDS_CROSSING) && (flags & ENDS_FIRST_T_MID) && (flags & ENDS_LAST_T_MID)) {
        polyline->ApplyEndActions(ENDS_CROSSING | ENDS_MOVE_FIRST | ENDS_MOVE_LAST);
        return;
    }
    if (!CloseLoopAlongBoundary(*polyline))
        polyline->CloseEnds();
}

bool CSurface::SnapLoopEndsToBoundary(CVertexArray& polyline) const
{
    if (polyline.GetSize() < 2)
        return false;
    const SParamRange r = GetParameterRange();
    CVertex& first = polyline[0];
    const std::int32_t f = SidesOf(first, r);
    SnapToSides(first, f, r);
    CVertex& last = polyline[polyline.GetSize() - 1];
    const std::int32_t l = SidesOf(last, r);
    SnapToSides(last, l, r);
    return f != SIDE_NONE && l != SIDE_NONE;
}

bool CSurface::CloseLoopAlongBoundary(CVertexArray& polyline) const
{
    if (!SnapLoopEndsToBoundary(polyline))
        return false;
    const SParamRange r = GetParameterRange();
    const CVertex first = polyline[0];
    const CVertex last = polyline[polyline.GetSize() - 1];
    std::int32_t f = SidesOf(first, r);
    std::int32_t l = SidesOf(last, r);
    if (f & l) {
        polyline.Add(first);
        return true;
    }
    std::int32_t s = f | l;
    if (IsOneSide(f))
        s &= ~OppositeSide(f);
    if (IsOneSide(l))
        s &= ~OppositeSide(l);
    if (s == SIDE_ALL_CORNERS)
        return true; // diagonally opposite corners
    if (s != SIDE_NONE) {
        // Adjacent sides: through their common corner.
        polyline.Add(Corner(s, r));
        polyline.Add(first);
        return true;
    }
    // Opposite sides.
    if (m_closedU) {
        if ((f & (SIDE_U_MIN | SIDE_U_MAX)) && std::fabs(first.y - last.y) > kLoopTol)
            polyline.Add(CVertex(last.x, first.y, 0.0));
        return true;
    }
    if (m_closedV) {
        if ((f & (SIDE_V_MIN | SIDE_V_MAX)) && std::fabs(first.x - last.x) > kLoopTol)
            polyline.Add(CVertex(first.x, last.y, 0.0));
        return true;
    }
    // Round the domain counterclockwise from the last point to the first.
    std::int32_t extra = SIDE_NONE;
    if (l & SIDE_V_MIN)
        extra = SIDE_U_MAX;
    else if (l & SIDE_V_MAX)
        extra = SIDE_U_MIN;
    else if (l & SIDE_U_MAX)
        extra = SIDE_V_MAX;
    else if (l & SIDE_U_MIN)
        extra = SIDE_V_MIN;
    l |= extra;
    f |= extra;
    polyline.Add(Corner(l, r));
    polyline.Add(Corner(f, r));
    polyline.Add(first);
    return true;
}
