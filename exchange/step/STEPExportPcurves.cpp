// The curves of a STEP export's edges in the parameter planes of the faces on closed surfaces
// (STEPExport.h). A bound's curves in space were built from its trim loop, one after the other;
// they are laid back along the loop's image in the same order: each vertex between two curves is
// looked for on the image near where the lengths of the curves before it put it, and a curve's
// pcurve is the stretch of the loop from its first vertex to its last, each point given the
// parameter of the curve where its image lies. A stretch of the loop at a vertex that the file
// resolves as that one point (a pole) is left to the reader, which builds a degenerate edge there;
// what else lies between curves (segments too short to give a curve of their own, a pole passed
// at a distance) goes to the curve that starts at the vertex's place, its nearest on the loop.

#include "exchange/step/STEPExport.h"

#include "geometry/core/Box.h"
#include "geometry/core/RefusedGeometry.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cseg.h"
#include "geometry/surfaces/GeoException.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Points of each loop segment's image that measure its length and bound its box, and of each
// span of a curve that seed the search for the parameter of a point.
constexpr int kSegmentSamples = 8;
constexpr int kSpanSamples = 8;
// Golden-section steps refining the place on a segment nearest to a point: the bracket of one
// sample step shrinks below a millionth of the segment.
constexpr int kRefineSteps = 32;
// How far from where the curves' lengths put a vertex it is still looked for, as a share of the
// length of the curve before it (the curves are chords of the image, a little shorter).
constexpr double kPlaceShare = 0.25; // not a tolerance: a share of the length

// The loop's image in space.
struct SLoopImage {
    std::vector<CVertex> uv;   // the loop's points; the last is the first again
    std::vector<double> arc;   // image length from the first point to each
    std::vector<SBox3D> boxes; // of each segment's sampled image
    double length = 0.0;
    std::size_t segments = 0;
};

CVertex Lerp(const CVertex& a, const CVertex& b, double s)
{
    return CVertex(a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z));
}

SLoopImage ImageOf(const CSurface& surface, const CVertexArray& loop)
{
    SLoopImage image;
    const auto n = static_cast<std::size_t>(loop.GetSize());
    for (std::size_t i = 0; i < n; ++i)
        image.uv.push_back(CVertex(loop[static_cast<std::int64_t>(i)].x, loop[static_cast<std::int64_t>(i)].y, 0.0));
    if (image.uv.size() >= 2 && image.uv.back().DistanceTo(image.uv.front()) > tol::kParamConfusion)
        image.uv.push_back(image.uv.front());
    image.segments = image.uv.size() < 2 ? 0 : image.uv.size() - 1;
    image.arc.assign(image.uv.size(), 0.0);
    image.boxes.resize(image.segments);
    for (std::size_t j = 0; j < image.segments; ++j) {
        CVertex last = surface.Evaluate(image.uv[j].x, image.uv[j].y);
        double length = 0.0;
        image.boxes[j].Add(last);
        for (int k = 1; k <= kSegmentSamples; ++k) {
            const CVertex uv = Lerp(image.uv[j], image.uv[j + 1], static_cast<double>(k) / kSegmentSamples);
            const CVertex p = surface.Evaluate(uv.x, uv.y);
            length += p.DistanceTo(last);
            image.boxes[j].Add(p);
            last = p;
        }
        image.arc[j + 1] = image.arc[j] + length;
    }
    image.length = image.arc.empty() ? 0.0 : image.arc.back();
    return image;
}

// A place on the loop, unrolled: segment floor(x) (modulo the segment count) at the share
// x - floor(x), one turn further for every segment count added.
struct SPlace {
    double x = 0.0;
    double distance = 0.0;
};

std::size_t SegmentOf(const SLoopImage& image, double x)
{
    const double turn = static_cast<double>(image.segments);
    const double whole = std::floor(x);
    return static_cast<std::size_t>(whole - turn * std::floor(whole / turn));
}

CVertex UvAt(const SLoopImage& image, double x)
{
    const double whole = std::floor(x);
    const std::size_t j = SegmentOf(image, x);
    return Lerp(image.uv[j], image.uv[j + 1], x - whole);
}

double ArcAt(const SLoopImage& image, double x)
{
    const double whole = std::floor(x);
    const std::size_t j = SegmentOf(image, x);
    const double turns = std::floor(whole / static_cast<double>(image.segments));
    return turns * image.length + image.arc[j] + (x - whole) * (image.arc[j + 1] - image.arc[j]);
}

// The place of unrolled segment js nearest to p.
SPlace NearestOnSegment(const CSurface& surface, const SLoopImage& image, double js, const CVertex& p)
{
    const std::size_t j = SegmentOf(image, js);
    const auto at = [&](double s) {
        const CVertex uv = Lerp(image.uv[j], image.uv[j + 1], s);
        return surface.Evaluate(uv.x, uv.y).DistanceTo(p);
    };
    double best = 0.0, bestDistance = at(0.0);
    for (int k = 1; k <= kSegmentSamples; ++k) {
        const double s = static_cast<double>(k) / kSegmentSamples;
        const double d = at(s);
        if (d < bestDistance) {
            best = s;
            bestDistance = d;
        }
    }
    const double step = 1.0 / kSegmentSamples;
    double a = std::max(0.0, best - step), b = std::min(1.0, best + step);
    const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
    double c = b - golden * (b - a), d = a + golden * (b - a);
    double fc = at(c), fd = at(d);
    for (int k = 0; k < kRefineSteps; ++k) {
        if (fc < fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - golden * (b - a);
            fc = at(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + golden * (b - a);
            fd = at(d);
        }
    }
    const double s = fc < fd ? c : d;
    const double fs = std::min(fc, fd);
    if (fs < bestDistance)
        return {js + s, fs};
    return {js + best, bestDistance};
}

// The places of the loop within `from` .. `to` (unrolled) whose image comes within tolerance of
// p, nearest of each run of segments, rising.
std::vector<SPlace> PlacesNear(const CSurface& surface, const SLoopImage& image, const CVertex& p, double from, double to,
                               double tolerance)
{
    std::vector<SPlace> out;
    for (double js = std::floor(from); js < to; js += 1.0) {
        SBox3D box = image.boxes[SegmentOf(image, js)];
        box.xmin -= tolerance;
        box.ymin -= tolerance;
        box.zmin -= tolerance;
        box.xmax += tolerance;
        box.ymax += tolerance;
        box.zmax += tolerance;
        if (!box.Contains(p))
            continue;
        SPlace place = NearestOnSegment(surface, image, js, p);
        if (place.distance > tolerance || place.x < from || place.x > to)
            continue;
        // A place at the joint of two segments is found in both.
        if (!out.empty() && place.x - out.back().x <= tol::kParamConfusion) {
            if (place.distance < out.back().distance)
                out.back() = place;
            continue;
        }
        out.push_back(place);
    }
    return out;
}

// The written curve's parameter of the point: the nearest of its samples at or after `from`,
// refined; the distance at it.
struct SOnCurve {
    double t = 0.0;
    double distance = 0.0;
};

SOnCurve ParameterAfter(const CCnurb& curve, const std::vector<double>& samples, double from, const CVertex& p)
{
    double best = from;
    double bestDistance = curve.GetPoint(from).DistanceTo(p);
    for (const double t : samples) {
        if (t < from)
            continue;
        const double d = curve.GetPoint(t).DistanceTo(p);
        if (d < bestDistance) {
            best = t;
            bestDistance = d;
        }
    }
    const double refined = std::max(from, curve.GetParamNear(best, p));
    const double d = curve.GetPoint(refined).DistanceTo(p);
    return d < bestDistance ? SOnCurve{refined, d} : SOnCurve{best, bestDistance};
}

// The parameters of the written curve at the images of the polyline's points, rising from its
// first to its last; points whose images lie at one place of the curve (a pole crossed) get
// parameters spread evenly between their neighbours'. False when an image lies off the curve.
bool CurveParameters(const CSurface& surface, const CCnurb& curve, const std::vector<CVertex>& uv, double tolerance,
                     std::vector<double>& t)
{
    const double t0 = curve.GetT0(), tn = curve.GetTn();
    if (!(tn > t0) || uv.size() < 2)
        return false;
    std::vector<double> samples;
    std::vector<double> breaks;
    curve.GetKnots().GetBreakpoints(breaks);
    for (std::size_t i = 0; i + 1 < breaks.size(); ++i)
        for (int k = 0; k < kSpanSamples; ++k)
            samples.push_back(breaks[i] + (breaks[i + 1] - breaks[i]) * static_cast<double>(k) / kSpanSamples);
    samples.push_back(tn);
    t.assign(uv.size(), t0);
    for (std::size_t i = 1; i + 1 < uv.size(); ++i) {
        const SOnCurve on = ParameterAfter(curve, samples, t[i - 1], surface.Evaluate(uv[i].x, uv[i].y));
        if (on.distance > tolerance)
            return false;
        t[i] = std::clamp(on.t, t0, tn);
    }
    t.back() = tn;
    if (surface.Evaluate(uv.front().x, uv.front().y).DistanceTo(curve.GetStartPoint()) > tolerance ||
        surface.Evaluate(uv.back().x, uv.back().y).DistanceTo(curve.GetEndPoint()) > tolerance)
        return false;
    // Rising strictly: points whose images lie at one place of the curve (a pole, a seam's
    // point) take small even steps from it, towards the inside of the range.
    const double least = (tn - t0) * tol::kParamConfusion;
    std::size_t i = 0;
    while (i < t.size()) {
        std::size_t j = i;
        while (j + 1 < t.size() && t[j + 1] - t[j] <= least)
            ++j;
        if (j > i) {
            const double steps = static_cast<double>(j - i);
            if (i == 0 && j + 1 == t.size()) {
                for (std::size_t k = 1; k < j; ++k)
                    t[k] = t0 + (tn - t0) * static_cast<double>(k) / steps;
            } else if (j + 1 == t.size()) {
                const double room = i == 0 ? tn - t0 : tn - t[i - 1];
                const double step = std::min(least, room / (steps + 1.0));
                for (std::size_t k = i; k < j; ++k)
                    t[k] = tn - step * static_cast<double>(j - k);
            } else {
                const double room = t[j + 1] - t[i];
                const double step = std::min(least, room / (steps + 1.0));
                for (std::size_t k = i + 1; k <= j; ++k)
                    t[k] = t[i] + step * static_cast<double>(k - i);
            }
        }
        i = j + 1;
    }
    for (std::size_t k = 1; k < t.size(); ++k)
        if (!(t[k] > t[k - 1]))
            return false;
    return true;
}

// The loop's polyline from place a to place b (unrolled, a < b), without repeated points.
std::vector<CVertex> Stretch(const SLoopImage& image, double a, double b)
{
    std::vector<CVertex> out{UvAt(image, a)};
    for (double x = std::floor(a) + 1.0; x < b; x += 1.0)
        out.push_back(UvAt(image, x));
    out.push_back(UvAt(image, b));
    std::vector<CVertex> kept;
    for (const CVertex& p : out)
        if (kept.empty() || p.DistanceTo(kept.back()) > tol::kParamConfusion)
            kept.push_back(p);
    if (kept.size() == 1)
        kept.push_back(kept.front());
    return kept;
}

// Whether the loop's image from place a to place b lies within the file's distance accuracy of
// p: a stretch the file resolves as the one point (a pole).
bool AtPoint(const CSurface& surface, const SLoopImage& image, const CVertex& p, double a, double b)
{
    for (int k = 0; k <= kSegmentSamples; ++k) {
        const CVertex uv = UvAt(image, a + (b - a) * static_cast<double>(k) / kSegmentSamples);
        if (surface.Evaluate(uv.x, uv.y).DistanceTo(p) > tol::kStepDistanceAccuracy)
            return false;
    }
    return true;
}

// Where a vertex lies on the loop: the curve before it ends at `in`, the one after it starts at
// `out`. Between them the loop runs through the one point the vertex is (a pole): neither curve
// takes it, as a reader takes such a stretch for a degenerate edge of its own.
struct SVertexPlace {
    double in = 0.0;
    double out = 0.0;
};

// The place x of vertex p widened over whole stretches of the loop at p, within lo .. hi.
SVertexPlace AroundPoint(const CSurface& surface, const SLoopImage& image, const CVertex& p, double x, double lo,
                         double hi)
{
    SVertexPlace place{x, x};
    for (;;) {
        const double start = std::ceil(place.in) - 1.0;
        if (start < lo || !AtPoint(surface, image, p, start, place.in))
            break;
        place.in = start;
    }
    for (;;) {
        const double end = std::floor(place.out) + 1.0;
        if (end > hi || !AtPoint(surface, image, p, place.out, end))
            break;
        place.out = end;
    }
    return place;
}

// The loop's places of the vertices between the curves, starting at `first`: the place of each
// next vertex near where the length of the curve before it puts it. Empty when a vertex is not
// found or the last does not close the loop.
std::vector<SVertexPlace> PlacesFrom(const CSurface& surface, const SLoopImage& image, double first,
                                     const std::vector<CVertex>& starts, const std::vector<double>& lengths,
                                     double tolerance)
{
    const std::size_t count = starts.size();
    const double turn = static_cast<double>(image.segments);
    std::vector<SVertexPlace> places;
    places.reserve(count + 1);
    places.push_back(AroundPoint(surface, image, starts[0], first, first - turn / 2.0, first + turn / 2.0));
    // The window: from the last place on, up to where the loop closes, one turn past the first.
    const double closing = places.front().in + turn;
    for (std::size_t k = 1; k <= count; ++k) {
        const double from = places.back().out;
        const double expected = ArcAt(image, from) + lengths[k - 1];
        const double reach = kPlaceShare * lengths[k - 1] + 2.0 * tolerance;
        const CVertex& p = starts[k % count];
        std::vector<SPlace> near = PlacesNear(surface, image, p, from, places.front().out + turn, tolerance);
        // Of the places there, the nearest to the vertex (a vertex where a short stretch of the
        // loop comes back near it lies at one end of it); of places equally near (within the
        // file's distance accuracy: both sides of a seam) the one the length puts it at.
        double least = std::numeric_limits<double>::infinity();
        for (const SPlace& place : near)
            if (std::fabs(ArcAt(image, place.x) - expected) <= reach)
                least = std::min(least, place.distance);
        const SPlace* chosen = nullptr;
        for (const SPlace& place : near) {
            const double off = std::fabs(ArcAt(image, place.x) - expected);
            if (off <= reach && place.distance <= least + tol::kStepDistanceAccuracy &&
                (!chosen || off < std::fabs(ArcAt(image, chosen->x) - expected)))
                chosen = &place;
        }
        if (!chosen)
            return {};
        if (k == count) {
            // The loop closes where it started, one turn on.
            if (std::fabs(ArcAt(image, chosen->x) - ArcAt(image, closing)) > reach)
                return {};
            places.push_back({closing, places.front().out + turn});
            break;
        }
        places.push_back(AroundPoint(surface, image, p, chosen->x, from, closing));
    }
    return places;
}

} // namespace

std::unique_ptr<CCnurb> StepWrittenCurve(const CGeo& curve)
{
    if (const auto* nurb = dynamic_cast<const CCnurb*>(&curve)) {
        // A rational curve of degree 1 is written plain (WriteStepBSplineCurve).
        if (nurb->IsRational() && nurb->GetOrder() == 2)
            return std::make_unique<CCnurb>(2, nurb->GetControlPoints(), CGrid2D(), nurb->GetKnots());
        return std::make_unique<CCnurb>(*nurb);
    }
    if (const auto* seg = dynamic_cast<const CCseg*>(&curve))
        return std::make_unique<CCnurb>(*seg);
    return nullptr;
}

bool StepFaceNeedsPcurves(const CNurbsSurf& surface)
{
    return !surface.IsPlanar() && (surface.IsClosedU() || surface.IsClosedV());
}

bool StepPcurvesAlongLoop(const CSurface& surface, const CVertexArray& loop, const std::vector<const CGeo*>& curves,
                          const std::vector<bool>& forward, double tolerance, std::vector<SStepPcurve>& out)
{
    out.clear();
    const std::size_t count = curves.size();
    if (count == 0 || forward.size() != count)
        return false;
    const SLoopImage image = ImageOf(surface, loop);
    if (image.segments == 0)
        return false;
    std::vector<std::unique_ptr<CCnurb>> written(count);
    std::vector<CVertex> starts(count);
    std::vector<double> lengths(count);
    for (std::size_t k = 0; k < count; ++k) {
        if (!curves[k])
            return false;
        written[k] = StepWrittenCurve(*curves[k]);
        if (!written[k])
            return false;
        starts[k] = forward[k] ? written[k]->GetStartPoint() : written[k]->GetEndPoint();
        lengths[k] = written[k]->GetLength();
    }
    // The first vertex may lie at several places of the loop (on a seam, at a pole): each is
    // tried, nearest first, until the curves lie along the loop from it.
    std::vector<SPlace> firsts = PlacesNear(surface, image, starts[0], 0.0, static_cast<double>(image.segments), tolerance);
    std::stable_sort(firsts.begin(), firsts.end(), [](const SPlace& a, const SPlace& b) { return a.distance < b.distance; });
    for (const SPlace& first : firsts) {
        const std::vector<SVertexPlace> places = PlacesFrom(surface, image, first.x, starts, lengths, tolerance);
        if (places.size() != count + 1)
            continue;
        std::vector<SStepPcurve> pcurves(count);
        bool laid = true;
        for (std::size_t k = 0; k < count && laid; ++k) {
            SStepPcurve& pc = pcurves[k];
            pc.uv = Stretch(image, places[k].out, places[k + 1].in);
            if (!forward[k])
                std::reverse(pc.uv.begin(), pc.uv.end());
            laid = CurveParameters(surface, *written[k], pc.uv, 2.0 * tolerance, pc.t);
        }
        if (laid) {
            out = std::move(pcurves);
            return true;
        }
    }
    return false;
}

namespace {

// The bound's trim loop in the parameter plane: the loop itself, or the border of the range.
CVertexArray BoundLoop(const CSurface& surface, const SStepBound& bound)
{
    if (bound.loop >= 0) {
        const CVertexArray* loop = surface.GetTrimLoop(bound.loop);
        return loop ? *loop : CVertexArray();
    }
    const SParamRange r = surface.GetParameterRange();
    CVertexArray rectangle;
    for (const CVertex& p : {CVertex(r.umin, r.vmin, 0), CVertex(r.umax, r.vmin, 0), CVertex(r.umax, r.vmax, 0),
                             CVertex(r.umin, r.vmax, 0), CVertex(r.umin, r.vmin, 0)})
        rectangle.Add(p);
    return rectangle;
}

void BuildFacePcurves(SStepPreparedFace& face, const SStepTopology& topology)
{
    if (!face.surface || !StepFaceNeedsPcurves(*face.surface))
        return;
    for (SStepBound& bound : face.bounds) {
        bound.pcurves.clear();
        std::vector<const CGeo*> curves;
        std::vector<bool> forward;
        if (bound.shared) {
            for (const SStepEdgeUse& use : bound.uses) {
                curves.push_back(topology.edges[use.edge].curve.get());
                forward.push_back(use.forward);
            }
        } else {
            for (const std::unique_ptr<CGeo>& chain : bound.chains) {
                curves.push_back(chain.get());
                forward.push_back(true);
            }
        }
        const CVertexArray loop = BoundLoop(*face.surface, bound);
        if (!StepPcurvesAlongLoop(*face.surface, loop, curves, forward, kStepShareTolerance, bound.pcurves))
            bound.pcurves.clear();
    }
}

} // namespace

void BuildStepPcurves(std::vector<SStepPreparedFace>& faces, SStepTopology& topology)
{
    platform::ParallelFor(static_cast<std::int64_t>(faces.size()), platform::ParallelSchedule::kDynamic,
                          [&](std::int64_t k, int) {
                              SStepPreparedFace& face = faces[static_cast<std::size_t>(k)];
                              try {
                                  BuildFacePcurves(face, topology);
                              } catch (const CRefusedGeometry&) {
                                  // A face whose curves cannot be laid is written without them.
                                  for (SStepBound& bound : face.bounds)
                                      bound.pcurves.clear();
                              } catch (const CGeoException&) {
                                  for (SStepBound& bound : face.bounds)
                                      bound.pcurves.clear();
                              }
                          });
    topology.pcurveUses.assign(topology.edges.size(), {});
    for (std::size_t f = 0; f < faces.size(); ++f)
        for (std::size_t b = 0; b < faces[f].bounds.size(); ++b) {
            const SStepBound& bound = faces[f].bounds[b];
            if (!bound.shared || bound.pcurves.size() != bound.uses.size())
                continue;
            for (std::size_t u = 0; u < bound.uses.size(); ++u)
                topology.pcurveUses[bound.uses[u].edge].push_back({f, b, u});
        }
}
