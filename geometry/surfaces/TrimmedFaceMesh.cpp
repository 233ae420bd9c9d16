// Trim loops of a face whose boundary is known only as 3D curves on the surface: a coarse mesh
// of the untrimmed surface is cut along the curves' parameter images, the side that is the
// face is kept, and the boundary of the kept triangles is read back as the loops. The mesh is
// only a tool: it never outlives the call, whichever way the call ends.
#include "geometry/surfaces/Surface.h"

#include "foundation/settings/Tridesign.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/curves/Composite.h"
#include "geometry/curves/Spline.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/FaceLoopFit.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/GeoException.h"
#include "geometry/surfaces/ProjectionSamples.h"
#include "geometry/surfaces/SurfaceTessellation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Parts of a face meet where their boundary loops share a point within this.
constexpr double kSamePoint = tol::kParamConfusion;

// Edges the loops run both ways, as shares of the loops' size: the chord they are sampled with,
// how near two runs of one edge lie, and how far from every other edge their points must lie to
// tell which part is the face. Two runs of one edge lie on one curve; a sliver of a face four
// ten-thousandths of its length wide (trj10_b2-oc #883, #6806 as our STEP writer gives them)
// runs down one side and back up the other, and is no seam.
constexpr double kSeamChordShare = 0.002;
constexpr double kSeamSameShare = 0.0001;
constexpr double kSeamClearShare = 0.05;
// A point on a seam is moved this share of the range off it, into the mesh.
constexpr double kOffSeamShare = tol::kParamConfusion;
// An edge a loop runs there and back lies on an iso line of a closed direction when its points'
// parameters across it agree within this share of the range (the projection's own error is far
// smaller); within it of the domain's seam it is that seam already.
constexpr double kSeamIsoShare = 1e-3; // a share of the parameter range

// Coarse on purpose: the mesh only has to carry the cuts, the loops come from the curves.
CTridesign TemporaryDesign(bool hasOuterGroup)
{
    std::int32_t criteria = TRIDESIGN_EDGE_FLAGS & ~TRIDESIGN_EDGE_PATCHRAND;
    // With an outer loop the domain border is no face boundary: its edges must not look like one.
    if (hasOuterGroup)
        criteria &= ~(TRIDESIGN_EDGE_PARFACE | TRIDESIGN_EDGE_OUTERLOOP);
    return CTridesign(0.1, 1000.0, 1.5882496193148399, 1, criteria); // 91 degrees
}

// Deletes the surface's mesh when the derivation ends, also on an early stop or an exception:
// a half-cut coarse mesh left attached would be taken for the display mesh.
class CTemporaryMesh {
public:
    explicit CTemporaryMesh(CSurface& surface) : m_surface(surface) {}
    CTemporaryMesh(const CTemporaryMesh&) = delete;
    CTemporaryMesh& operator=(const CTemporaryMesh&) = delete;
    ~CTemporaryMesh() { m_surface.DeleteTrirep(); }

private:
    CSurface& m_surface;
};

// The one spline below the group (members of nested groups included); null when there is
// none or more than one.
const CSpline* OnlySpline(const CGroupArray& group)
{
    const CSpline* found = nullptr;
    for (std::int32_t i = 0; i < group.GetSize(); ++i) {
        const CGeo* member = group.GetAt(i);
        const CSpline* spline = nullptr;
        if (const auto* sub = dynamic_cast<const CGroupArray*>(member)) {
            if (sub->Count(RUNTIME_CLASS(CSpline)) == 0)
                continue;
            spline = OnlySpline(*sub);
            if (!spline)
                return nullptr;
        } else if (member && member->IsSpline()) {
            spline = dynamic_cast<const CSpline*>(member);
        }
        if (!spline)
            continue;
        if (found)
            return nullptr;
        found = spline;
    }
    return found;
}

// How often the closed parameter polyline winds round p, counterclockwise positive.
std::int32_t Winding(const CVertexArray& row, const CVertex& p)
{
    const std::int64_t n = row.GetSize();
    std::int32_t winding = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const CVertex& a = row.GetAt(i);
        const CVertex& b = row.GetAt((i + 1) % n);
        const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        if (a.y <= p.y) {
            if (b.y > p.y && side > 0.0)
                ++winding;
        } else if (b.y <= p.y && side < 0.0) {
            --winding;
        }
    }
    return winding;
}

double TwiceSignedArea(const CVertexArray& loop)
{
    double sum = 0.0;
    const std::int64_t n = loop.GetSize();
    for (std::int64_t i = 0; i < n; ++i) {
        const CVertex& a = loop.GetAt(i);
        const CVertex& b = loop.GetAt((i + 1) % n);
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

// Whether p lies in a part the row bounds the way it bounds the whole (its turning sense): a
// part the row encloses the other way round is a twist of the loop, not the face.
bool EnclosesLikeTheWhole(const CVertexArray& row, const CVertex& p)
{
    const double twiceArea = TwiceSignedArea(row);
    const std::int32_t sense = twiceArea > 0.0 ? 1 : twiceArea < 0.0 ? -1 : 0;
    return sense != 0 && Winding(row, p) == sense;
}

// The points of a closed row once each, from its point `from` on.
void AppendRound(const CVertexArray& row, std::int64_t from, CVertexArray& out)
{
    std::int64_t n = row.GetSize();
    if (n > 1 && row.GetAt(0).DistanceTo(row.GetAt(n - 1)) <= kSamePoint)
        --n; // the closing point repeats the first
    for (std::int64_t k = 0; k < n; ++k)
        out.Add(row.GetAt((from + k) % n));
}

// Whether the rows of a closed loop, whose parameter displacements add up to `travel`, run
// once round a closed direction of the surface: across its seam once more one way than the
// other, so that their displacements add up to the whole range of that direction (within a
// quarter of it), not to nothing. Rows adding up to more (a loop along the seam both ways
// whose sides there fall by chance) are left to the enclosure.
bool RunsOnceRoundAClosedDirection(const CSurface& surface, const CVektor& travel)
{
    const SParamRange r = surface.GetParameterRange();
    const auto once = [](double along, double range) {
        return range > 0.0 && std::fabs(std::fabs(along) - range) < 0.25 * range;
    };
    const bool roundU = surface.IsClosedU() && once(travel.x, r.umax - r.umin);
    const bool roundV = surface.IsClosedV() && once(travel.y, r.vmax - r.vmin);
    return roundU != roundV;
}

// A stretch of a loop's parameter rows along a side of a closed direction, as the loop runs.
struct SSeamStretch {
    double from, to; // along the seam
};

// The stretches of the rows that run along a side of a closed direction.
void NoteSeamStretches(const CSurface& surface, const CVertexMatrix& rows, std::vector<SSeamStretch>& out)
{
    for (const CVertexArray& row : rows.Rows())
        for (std::int64_t i = 0; i + 1 < row.GetSize(); ++i) {
            const CVertex& p = row.GetAt(i);
            const CVertex& q = row.GetAt(i + 1);
            if (!surface.IsSeamRun(p, q))
                continue;
            const bool alongV = std::fabs(p.x - q.x) <= std::fabs(p.y - q.y);
            out.push_back(alongV ? SSeamStretch{p.y, q.y} : SSeamStretch{p.x, q.x});
        }
}

// Whether a loop's parameter images run along a side of a closed direction both ways: two of
// their stretches on the seam overlap along it and run against each other, as a loop through the
// seam's edge there and back has them (the border of a face that holds the seam, with a hole
// across it or a pole at its end). Such a loop is cut at the seam where the face is: moving the
// seam would cut through the face instead.
bool RunsAlongTheSeamBothWays(const std::vector<SSeamStretch>& stretches)
{
    for (std::size_t i = 0; i < stretches.size(); ++i)
        for (std::size_t j = i + 1; j < stretches.size(); ++j) {
            const SSeamStretch& a = stretches[i];
            const SSeamStretch& b = stretches[j];
            if ((a.to - a.from) * (b.to - b.from) >= 0.0)
                continue; // the same way, or no way at all
            const double overlap = std::min(std::max(a.from, a.to), std::max(b.from, b.to)) -
                                   std::max(std::min(a.from, a.to), std::min(b.from, b.to));
            if (overlap > tol::kParamConfusion)
                return true;
        }
    return false;
}

// CSurface::TrimMeshByCurves, the stretches of the rows along the seam noted in `stretches`
// when given: the loop's images are mapped once for the cut and the seam test alike.
std::int32_t TrimByCurves(CSurface& surface, const CGeo* curves, bool markEdges, CVektor* travel,
                          SProjectionSamples& grid, std::vector<SSeamStretch>* stretches)
{
    if (!curves)
        return 0;
    std::int32_t used = 0;
    if (const auto* group = dynamic_cast<const CGroupArray*>(curves)) {
        for (std::int32_t i = 0; i < group->GetSize(); ++i)
            used += TrimByCurves(surface, group->GetAt(i), false, travel, grid, stretches);
    } else if (curves->IsSpline()) {
        CTrirep* mesh = surface.GetTrirep();
        const std::unique_ptr<CVertexMatrix> rows =
            surface.MapCurveToParamLoops(static_cast<const CSpline&>(*curves), grid);
        if (rows && stretches)
            NoteSeamStretches(surface, *rows, *stretches);
        if (mesh && rows) {
            for (const CVertexArray& row : rows->Rows()) {
                mesh->TrimByLoop(row);
                if (travel && row.GetSize() > 1)
                    *travel += row.GetAt(row.GetSize() - 1) - row.GetAt(0);
            }
            used += static_cast<std::int32_t>(rows->Rows().size());
        }
    }
    if (markEdges)
        if (CTrirep* mesh = surface.GetTrirep())
            MarkFaceEdgesAsOuterLoop(*mesh);
    return used;
}

// The boundary loops of parts that meet at a point become one loop through that point twice,
// as the face's own loop ran: the trim loops hold one outer loop, and every further loop is a
// hole. Only loops turning the way the largest does (outer boundaries) are joined.
void JoinPartsAtSharedPoints(CVertexMatrix& loops)
{
    std::vector<CVertexArray>& rows = loops.Rows();
    double largest = 0.0;
    for (const CVertexArray& row : rows)
        if (std::fabs(TwiceSignedArea(row)) > std::fabs(largest))
            largest = TwiceSignedArea(row);
    const auto outerLike = [largest](const CVertexArray& row) { return TwiceSignedArea(row) * largest > 0.0; };
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < rows.size() && !joined; ++i) {
            if (!outerLike(rows[i]))
                continue;
            for (std::size_t j = i + 1; j < rows.size() && !joined; ++j) {
                if (!outerLike(rows[j]))
                    continue;
                for (std::int64_t a = 0; a < rows[i].GetSize() && !joined; ++a)
                    for (std::int64_t b = 0; b < rows[j].GetSize(); ++b) {
                        if (rows[i].GetAt(a).DistanceTo(rows[j].GetAt(b)) > kSamePoint)
                            continue;
                        CVertexArray round;
                        AppendRound(rows[i], a, round);
                        AppendRound(rows[j], b, round);
                        round.Add(rows[i].GetAt(a));
                        rows[i] = std::move(round);
                        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(j));
                        joined = true;
                        break;
                    }
            }
        }
    }
}

// A distance this share above another is taken as that one where two sums of it may round apart.
constexpr double kRoundingShare = 1e-6; // a share of the distance

// Whether a sample of the closed polyline (at sampleAt(1) .. sampleAt(samples - 1)) has no
// segment of the polyline running against it within `same`, all of them looked at: the segment
// grid, which looks only at those filed near it, finds none either, and the polyline does not
// run there and back. A distance within a millionth above `same` counts as found: the grid's
// sums may round otherwise. Most closed bounds end here, before any grid is filed.
template <class SampleAt>
bool SomeSampleRunsOneWay(const CVertexArray& l, double same, int samples, const SampleAt& sampleAt)
{
    const double reach = same * (1.0 + kRoundingShare);
    const std::int64_t n = l.GetSize() - 1;
    for (int s = 1; s < samples; ++s) {
        const std::int64_t k = sampleAt(s);
        const CVertex& p = l.GetAt(k);
        const CVektor along = l.GetAt(k + 1) - l.GetAt(k - 1);
        if (along.Length() <= same)
            continue;
        bool found = false;
        for (std::int64_t m = 0; m < n && !found; ++m) {
            const CVertex& a = l.GetAt(m);
            const CVektor d = l.GetAt(m + 1) - a;
            if (!(d.Dot(along) < 0.0))
                continue;
            const double l2 = d.Dot(d);
            const double t = l2 > 0.0 ? std::clamp((p - a).Dot(d) / l2, 0.0, 1.0) : 0.0;
            found = p.DistanceTo(a + d * t) <= reach;
        }
        if (!found)
            return true;
    }
    return false;
}

// Points of the face's bounds that run an edge there and back and nothing else (a seam of the
// surface the face holds, as a bound of its own), clear of every other edge by `clear`: such a
// bound encloses nothing, the face lies on both sides of it, so its points lie inside the face
// whatever way the other loops run. `chord` samples the curves. A bound runs there and back when
// each of its samples lies within `same` of a segment of its own running against it; those
// bounds go to `bounds`. An edge run both ways within a longer loop (a slit, an edge reaching
// into a hole and back) tells nothing: the face need not lie on either side of it.
// Ends this many times further apart than the closing distance tell an open curve whatever its
// polyline's ends round to.
constexpr double kOpenEndsShare = 4.0; // a multiple of the closing distance

CVertexArray PointsOfEdgesRunBothWays(const CFaceLoops& loops, double chord, double same, double clear,
                                      std::vector<const CGeo*>& bounds)
{
    std::vector<const CGeo*> curves;
    CollectCurves(loops.outerLoop.get(), curves);
    CollectCurves(loops.innerLoops.get(), curves);
    std::vector<std::unique_ptr<CVertexArray>> lines;
    lines.reserve(curves.size());
    // Only a closed curve can be a bound of its own: one whose ends lie far apart (the ends of
    // its polyline are its own) needs no polyline here.
    for (const CGeo* c : curves)
        lines.push_back(c->GetStartPoint().DistanceTo(c->GetEndPoint()) > kOpenEndsShare * same
                            ? nullptr
                            : c->GetPolyline(8, chord, kPolylineNoLengthLimit));
    constexpr int kSamples = 8;
    std::vector<char> twice(curves.size(), 0);
    std::vector<CVertex> samples;
    CVertexArray points;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const CVertexArray* l = lines[i].get();
        if (!l || l->GetSize() < 3)
            continue;
        const std::int64_t n = l->GetSize() - 1;
        if (l->GetAt(0).DistanceTo(l->GetAt(n)) > same)
            continue; // not closed: no bound of its own
        const auto sampleAt = [n](int s) { return std::clamp<std::int64_t>(n * s / kSamples, 1, n - 1); };
        if (SomeSampleRunsOneWay(*l, same, kSamples, sampleAt))
            continue;
        CSegmentGrid own;
        for (std::int64_t k = 0; k < n; ++k)
            own.AddSegment(l->GetAt(k), l->GetAt(k + 1));
        // Only the cells about the samples are looked at.
        CVertex at[kSamples - 1];
        for (int s = 1; s < kSamples; ++s)
            at[s - 1] = l->GetAt(sampleAt(s));
        own.Index(std::max(same, chord), at);
        samples.clear();
        bool both = true;
        for (int s = 1; s < kSamples && both; ++s) {
            const std::int64_t k = sampleAt(s);
            const CVertex& p = l->GetAt(k);
            const CVektor along = l->GetAt(k + 1) - l->GetAt(k - 1);
            if (along.Length() <= same)
                continue; // where a curve turns back on itself: no direction to tell
            both = own.DistanceAgainst(p, along) <= same;
            samples.push_back(p);
        }
        if (!both || samples.empty())
            continue;
        twice[i] = 1;
        bounds.push_back(curves[i]);
        for (const CVertex& p : samples)
            points.Add(p);
    }
    if (points.IsEmpty())
        return points;
    CSegmentGrid others;
    for (std::size_t i = 0; i < curves.size(); ++i)
        if (!twice[i])
            others.Add(*curves[i], chord);
    others.Index(clear, points.Points());
    CVertexArray clearOnes;
    for (std::int64_t k = 0; k < points.GetSize(); ++k)
        if (!(others.Distance(points.GetAt(k)) <= clear))
            clearOnes.Add(points.GetAt(k));
    return clearOnes;
}

// Whether the kept triangles of the cut mesh miss every one of the face's inner points and the
// others hold one at least: then the cut kept the wrong part. Points in no triangle (projected
// off the surface, or outside the mesh) tell nothing; a point on a seam is moved off it a
// little, the face lies on both sides there. A projection further than `off` from its point
// tells nothing either.
bool KeptPartMissesInnerPoints(const CSurface& surface, const CTrirep& mesh, const CVertexArray& inner, double off)
{
    if (inner.IsEmpty())
        return false;
    const std::unique_ptr<CVertexArray> params = surface.ProjectPolylineToParams(inner);
    if (!params || params->GetSize() != inner.GetSize())
        return false;
    const SParamRange r = surface.GetParameterRange();
    const double du = kOffSeamShare * (r.umax - r.umin), dv = kOffSeamShare * (r.vmax - r.vmin);
    const auto triangles = mesh.GetTriangles();
    std::int32_t held = 0, missed = 0;
    for (std::int64_t i = 0; i < params->GetSize(); ++i) {
        CVertex p = params->GetAt(i);
        if (surface.Evaluate(p.x, p.y).DistanceTo(inner.GetAt(i)) > off)
            continue;
        p.x = std::clamp(p.x, r.umin + du, r.umax - du);
        p.y = std::clamp(p.y, r.vmin + dv, r.vmax - dv);
        const std::int32_t t = mesh.LocatePoint(p, 0).triangle;
        if (t < 0 || static_cast<std::size_t>(t) >= triangles.size())
            continue;
        (triangles[static_cast<std::size_t>(t)].active ? held : missed) += 1;
    }
    return held == 0 && missed > 0;
}

// The domain border of the active triangles made a face boundary: the part kept holds the seam
// its loops run both ways, which no longer cuts the mesh, and its border is then traced as a
// loop of its own even where no other loop reaches it (the whole domain round a hole).
void MarkActiveDomainBorder(CTrirep& mesh)
{
    for (CTripel& t : mesh.Triangles())
        if (t.active)
            for (std::uint16_t& f : t.edgeFlags)
                if (f & EDGE_DOMAIN)
                    f |= EDGE_PARFACE | EDGE_OUTERLOOP | EDGE_INSIDE;
}

// The loop of the largest parameter area first: the outer one, along the domain border when
// the face reaches round it.
void LargestLoopFirst(CVertexMatrix& loops)
{
    std::vector<CVertexArray>& rows = loops.Rows();
    const auto larger = [](const CVertexArray& a, const CVertexArray& b) {
        return std::fabs(TwiceSignedArea(a)) < std::fabs(TwiceSignedArea(b));
    };
    const auto largest = std::max_element(rows.begin(), rows.end(), larger);
    if (largest != rows.end())
        std::rotate(rows.begin(), largest, largest + 1);
}

// The parameter across a closed direction of the surface (u for one closed in u, else v) at
// which the outer loop runs a stretch there and back (the seam a file draws for a face round a
// closed surface, between its two bounding curves, which the reader chains into one loop), when
// that stretch lies along the direction's iso line away from the domain's own seam; none
// otherwise.
std::optional<std::pair<bool, double>> LoopSeamParameter(const CSurface& surface, const CFaceLoops& loops)
{
    const bool closedU = surface.IsClosedU();
    if (!loops.outerLoop || (!closedU && !surface.IsClosedV()))
        return std::nullopt;
    const double size = FaceLoopsDiagonal(loops);
    if (!(size > 0.0))
        return std::nullopt;
    const double chord = kSeamChordShare * size;
    const double same = kSeamSameShare * size; // a sliver's two sides lie further apart
    std::vector<const CGeo*> curves;
    CollectCurves(loops.outerLoop.get(), curves);
    std::vector<std::unique_ptr<CVertexArray>> lines;
    CSegmentGrid grid;
    for (const CGeo* c : curves)
        if (std::unique_ptr<CVertexArray> line = c->GetPolyline(8, chord, kPolylineNoLengthLimit)) {
            for (std::int64_t k = 0; k + 1 < line->GetSize(); ++k)
                grid.AddSegment(line->GetAt(k), line->GetAt(k + 1));
            lines.push_back(std::move(line));
        }
    if (grid.Empty())
        return std::nullopt;
    grid.Index(same);
    // The points where the loop runs against itself, each with its share of the loop's length.
    CVertexArray points;
    std::vector<double> lengths;
    for (const auto& line : lines)
        for (std::int64_t k = 1; k + 1 < line->GetSize(); ++k) {
            const CVektor along = line->GetAt(k + 1) - line->GetAt(k - 1);
            if (along.Length() <= same || grid.DistanceAgainst(line->GetAt(k), along) > same)
                continue;
            points.Add(line->GetAt(k));
            lengths.push_back(0.5 * along.Length());
        }
    if (points.GetSize() < 2)
        return std::nullopt;
    const std::unique_ptr<CVertexArray> params = surface.ProjectPolylineToParams(points);
    if (!params || params->GetSize() != points.GetSize())
        return std::nullopt;
    // The seam is where most of them lie across the closed direction (other stretches run both
    // ways, a slit into a hole, may lie elsewhere): the median, and the points on its iso line.
    const SParamRange r = surface.GetParameterRange();
    const double lo = closedU ? r.umin : r.vmin, hi = closedU ? r.umax : r.vmax;
    const double border = kSeamIsoShare * (hi - lo);
    std::vector<double> across;
    for (std::int64_t k = 0; k < params->GetSize(); ++k)
        if (surface.Evaluate(params->GetAt(k).x, params->GetAt(k).y).DistanceTo(points.GetAt(k)) <= same)
            across.push_back(closedU ? params->GetAt(k).x : params->GetAt(k).y);
    if (across.empty())
        return std::nullopt;
    std::vector<double> sorted = across;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    double length = 0.0;
    for (std::int64_t k = 0, m = 0; k < params->GetSize(); ++k) {
        if (surface.Evaluate(params->GetAt(k).x, params->GetAt(k).y).DistanceTo(points.GetAt(k)) > same)
            continue;
        if (std::fabs(across[static_cast<std::size_t>(m++)] - median) <= border)
            length += lengths[static_cast<std::size_t>(k)];
    }
    // A stretch run both ways is a seam only when it is a fair part of the face's size; on the
    // domain's seam already there is nothing to move.
    if (length < 2.0 * kSeamClearShare * size || median < lo + border || median > hi - border)
        return std::nullopt;
    return std::make_pair(closedU, median);
}

} // namespace

std::int32_t CSurface::TrimMeshByCurves(const CGeo* curves, bool markEdges, CVektor* travel)
{
    SProjectionSamples grid;
    return TrimMeshByCurves(curves, markEdges, travel, grid);
}

std::int32_t CSurface::TrimMeshByCurves(const CGeo* curves, bool markEdges, CVektor* travel, SProjectionSamples& grid)
{
    return TrimByCurves(*this, curves, markEdges, travel, grid, nullptr);
}

void CSurface::TriangulateTrimmedFace(const CFaceLoops& faceLoops)
{
    const CGroupArray* outer = faceLoops.outerLoop.get();
    const CGroupArray* inner = faceLoops.innerLoops.get();
    if (faceLoops.trimKind == TRIM_NONE || (!outer && !inner))
        return;
    ClearDerivedData();
    DropDerivedAttachments();
    // A face round a closed surface whose loop draws its seam as an edge there and back: the
    // surface's own seam is moved onto that edge, so that the loop runs along the border of the
    // parameter plane as the face's seam does. Cut elsewhere, the loop's two full turns cross the
    // domain's seam away from their vertices and the cut kept only the part between them.
    if (const auto seam = LoopSeamParameter(*this, faceLoops)) {
        if (seam->first)
            SplitAtU(seam->second);
        else
            SplitAtV(seam->second);
        ClearDerivedData();
        DropDerivedAttachments();
    }
    const CTemporaryMesh temporary(*this);
    const CTridesign design = TemporaryDesign(outer != nullptr);
    GenTrirep(design);

    std::int32_t parts = 1; // parts of the face kept where its outer loop touches itself
    // Bounds that run the seam there and back with the face on both sides: they cut nothing.
    std::vector<const CGeo*> seamBounds;
    bool alongSeam = false; // the outer loop runs along the seam both ways: the seam stays
    SProjectionSamples grid; // of the surface as it stands: made anew after a split
    if (!outer) {
        ResetTrim();
    } else {
        const std::int32_t splines = outer->Count(RUNTIME_CLASS(CSpline));
        CVektor travel;
        std::vector<SSeamStretch> stretches; // of the outer loop's rows as they cut the mesh
        std::int32_t used = TrimByCurves(*this, outer, true, &travel, grid, &stretches);
        alongSeam = used > splines && RunsAlongTheSeamBothWays(stretches);
        if (used > splines && !alongSeam) {
            // A loop was cut at the seam: move the seam off the face and start again.
            const CTrirep* mesh = GetTrirep();
            const int direction = !mesh ? 0 : mesh->CheckSeamBoundary(1) ? 1 : mesh->CheckSeamBoundary(2) ? 2 : 0;
            double seam = 0.0;
            if (direction != 0 && mesh->FindSeamParameter(direction, seam)) {
                DeleteTrirep();
                if (direction == 1)
                    SplitAtU(seam);
                else
                    SplitAtV(seam);
                DeleteTrirep();
                GenTrirep(design);
                travel = CVektor();
                grid = SProjectionSamples();
                stretches.clear();
                used = TrimByCurves(*this, outer, true, &travel, grid, &stretches);
            }
        }
        CTrirep* mesh = GetTrirep();
        if (!mesh)
            return;
        // A loop running once round a closed direction (a sphere's equator, a ring round a
        // torus) parts the surface in two, neither of which its parameter image encloses, and
        // the parts alternating across the cuts from the domain border are kept by chance: the
        // face is the part on the loops' left, as they run, when their sides say so.
        const bool round = alongSeam || RunsOnceRoundAClosedDirection(*this, travel);
        auto [activeRegions, inactiveRegions] = mesh->ClassifyRegions();
        // A loop along the seam both ways that parts nothing off runs round the whole domain
        // (a face round its holes, its seam and poles as our writer gives its border): the
        // face is all of it.
        const bool whole = activeRegions == 0 && inactiveRegions == 1 && !alongSeam &&
                           (IsClosedU() || IsClosedV()) && RunsAlongTheSeamBothWays(stretches);
        std::int64_t balance = round ? mesh->TrimSideBalance() : 0;
        if (whole)
            balance = -1; // every part outside: the other side is kept
        const bool ringed = balance != 0; // the loops' sides decide
        if (balance < 0) {
            mesh->InvertActiveTriangles();
            std::swap(activeRegions, inactiveRegions);
        }
        if ((alongSeam || whole) && ringed) {
            MarkActiveDomainBorder(*mesh);
            alongSeam = true;
        }
        // The largest part of the face is kept, and with one loop also the parts it encloses
        // where it touches itself (a loop through one point twice bounds parts that meet
        // there); each such part gives a boundary loop of its own.
        if (activeRegions > 1) {
            std::unique_ptr<CVertexMatrix> rows;
            if (used == 1 && splines == 1)
                if (const CSpline* curve = OnlySpline(*outer))
                    rows = MapCurveToParamLoops(*curve, grid);
            if (rows && rows->Rows().size() == 1) {
                const CVertexArray& row = rows->Rows().front();
                mesh->KeepLargestComponent([&row](const CVertex& p) { return EnclosesLikeTheWhole(row, p); }, &parts);
            } else {
                mesh->KeepLargestComponent();
            }
        }
        const std::unique_ptr<CVertexMatrix> found = mesh->ExtractBoundaryLoops();
        if (!found)
            return; // nothing to derive the loops from: the surface stays untrimmed
        // Parts found by enclosure are bounded clockwise (TraceBoundaryLoop); parts found by the
        // loops' direction border on the domain and are already the face.
        bool invert = !ringed && static_cast<std::int64_t>(found->Rows().size()) > used + (parts - 1);
        for (const CVertexArray& loop : found->Rows())
            invert = invert || (!ringed && TurningAngle(loop) > 0.0);
        if (invert)
            mesh->InvertActiveTriangles();
        // A face that holds an edge its loops run both ways (the surface's seam) is the part
        // that edge lies in. Where enclosure kept a part without it (a loop passing both poles
        // of a sphere encloses the part away from its seam in the parameter plane), the face is
        // the rest of the surface; where that misses it as well, the loops do not say the face:
        // it is refused, and its reader names it. Only a closed surface has a seam.
        const double size = FaceLoopsDiagonal(faceLoops);
        if (!ringed && parts == 1 && (IsClosedU() || IsClosedV()) && size > 0.0) {
            const CVertexArray seamPoints = PointsOfEdgesRunBothWays(
                faceLoops, kSeamChordShare * size, kSeamSameShare * size, kSeamClearShare * size, seamBounds);
            const double off = std::max(kSeamSameShare * size, tol::kCoarse);
            if (KeptPartMissesInnerPoints(*this, *mesh, seamPoints, off)) {
                mesh->InvertActiveTriangles();
                if (KeptPartMissesInnerPoints(*this, *mesh, seamPoints, off))
                    throw CGeoException("the face's loops enclose the part of its surface without its seam", this);
            }
            if (seamPoints.IsEmpty())
                seamBounds.clear();
            else
                MarkActiveDomainBorder(*mesh);
        }
    }

    // The holes; a seam bound would only slit the face where the seam of the parameter plane
    // lies elsewhere.
    std::vector<const CGeo*> holes;
    CollectCurves(inner, holes);
    for (const CGeo* hole : holes)
        if (std::find(seamBounds.begin(), seamBounds.end(), hole) == seamBounds.end())
            TrimMeshByCurves(hole, false, nullptr, grid);
    CTrirep* mesh = GetTrirep();
    if (!mesh)
        return;
    const std::unique_ptr<CVertexMatrix> loops = mesh->ExtractBoundaryLoops();
    if (loops && parts > 1)
        JoinPartsAtSharedPoints(*loops);
    if (loops && (!seamBounds.empty() || alongSeam))
        LargestLoopFirst(*loops);
    SetTrimLoops(loops.get());
}
