// Face loops known only as 3D curves on the surface, brought into the parameter plane: the
// curve is sampled, every sample projected onto the surface, and the parameter polyline cut
// where it runs across the seam of a closed direction (its image there lies in pieces at both
// ends of the domain).
#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/Surface.h"
#include "geometry/surfaces/ParallelogramPatch.h"
#include "geometry/surfaces/ProjectionSamples.h"

#include "geometry/curves/Spline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Rows are closed and ends meet within this.
constexpr double kSameParam = tol::kParamConfusion;

// The walk along a curve keeps to its sheet unless a restart comes nearer than it by this share
// of the step between the two samples.
constexpr double kWalkShare = 0.1; // a share of the step
// A restart lands elsewhere than the walk when the two lie further apart than this share of the
// domain's diagonal.
constexpr double kSheetShare = 0.01; // a share of the domain

// The ends of a loop's parameter polyline lie this share of the domain's diagonal apart at most
// to be taken as one point when the loop runs over a pole.
constexpr double kLoopGapShare = 0.01; // a share of the domain

// A boundary point this share of the loop's size (in space) from a border of the domain lies on
// that border: a boundary shared with a neighbour face may run along the border as a chain of
// chords, a little inside it between its vertices.
constexpr double kOnBorderShare = 0.0001; // a share of the size
// Only points within this share of the parameter extent of a border are measured against it.
constexpr double kBorderParamShare = 0.01; // a share of the extent

// A curve whose 3D ends lie further apart than this share of its own extent is one open piece
// of a loop (an edge handed on by itself), not a loop left with a gap: its row stays open.
constexpr double kOpenCurveShare = 0.01;

// Whether the sampled curve is open: its ends apart by more than kOpenCurveShare of the
// diagonal of its box.
bool IsOpenCurve(const CVertexArray& samples)
{
    if (samples.GetSize() < 2)
        return false;
    const SBox3D box = samples.GetBoundingBox();
    const double size = std::hypot(box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin);
    return samples.ClosureGap() > kOpenCurveShare * size;
}

double Distance2D(const CVertex& a, const CVertex& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// What one step of the seam walk does.
enum class SeamStep { Cut, Accepted, InsertCrossing };

// A parameter point of the walk with its surface point, so that each point is evaluated once.
struct SImaged {
    CVertex uv, image;
    bool known = false;
};

bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The surface point of uv: the one held when it is of these very parameters (their bits).
CVertex ImageOf(const CSurface& s, const CVertex& uv, const SImaged& held)
{
    if (held.known && SameBits(held.uv.x, uv.x) && SameBits(held.uv.y, uv.y))
        return held.image;
    return s.Evaluate(uv.x, uv.y);
}

// CSurface::MoveToOppositeSeamSide with the surface's border bands taken once.
bool MoveAcrossSeam(const CSurface& s, const CSurface::SBorderBands& bands, CVertex& point, std::int32_t which)
{
    if (!s.IsClosedU() && !s.IsClosedV())
        return false;
    const std::int32_t flags = CSurface::BorderFlagsIn(bands, point);
    const SParamRange& r = bands.range;
    bool moved = false;
    if ((which & 1) && s.IsClosedU()) {
        if (flags & SIDE_U_MAX) {
            point.x = r.umin;
            moved = true;
        } else if (flags & SIDE_U_MIN) {
            point.x = r.umax;
            moved = true;
        }
    }
    if ((which & 2) && s.IsClosedV()) {
        if (flags & SIDE_V_MAX) {
            point.y = r.vmin;
            moved = true;
        } else if (flags & SIDE_V_MIN) {
            point.y = r.vmax;
            moved = true;
        }
    }
    return moved;
}

// The step from p to q: q may be replaced by its image on the opposite seam side; a step
// running across the seam gets the crossing to insert before q when the step to it is
// straight on the surface. `next` gets the point the walk goes on from (q, or the crossing)
// with its surface point.
SeamStep CheckSeamStep(const CSurface& s, const CSurface::SBorderBands& bands, const CVertex& p, const CVertex& pImage,
                       CVertex& q, CVertex& crossing, SImaged& next)
{
    if (CSurface::BorderFlagsIn(bands, q) != SIDE_NONE) {
        CVertex best = q;
        double bestDistance = Distance2D(p, q);
        for (std::int32_t which = 1; which <= 3; ++which) {
            CVertex image = q;
            if (MoveAcrossSeam(s, bands, image, which) && Distance2D(p, image) < bestDistance) {
                best = image;
                bestDistance = Distance2D(p, image);
            }
        }
        q = best;
    }
    CVertex qImage;
    if (s.IsStraightOnSurface(p, pImage, q, qImage) || s.SnapAcrossSeam(p, pImage, q, qImage)) {
        next = {q, qImage, true};
        return SeamStep::Accepted;
    }
    if (CSurface::BorderFlagsIn(bands, p) == CSurface::BorderFlagsIn(bands, q)) {
        CVertex c = s.FindSeamCrossing(p, q);
        CVertex cImage;
        if (s.IsStraightOnSurface(p, pImage, c, cImage) || s.SnapAcrossSeam(p, pImage, c, cImage)) {
            crossing = c;
            next = {c, cImage, true};
            return SeamStep::InsertCrossing;
        }
    }
    return SeamStep::Cut;
}

// The segment whose ends lie nearest the middle of the closed direction(s); the first wins.
std::size_t StartSegment(const CSurface& s, const std::vector<CVertex>& pts)
{
    const SParamRange r = s.GetParameterRange();
    const double umid = (r.umin + r.umax) / 2.0, vmid = (r.vmin + r.vmax) / 2.0;
    const auto cost = [&](const CVertex& p) {
        double c = 0.0;
        if (s.IsClosedU())
            c += (p.x - umid) * (p.x - umid);
        if (s.IsClosedV())
            c += (p.y - vmid) * (p.y - vmid);
        return c;
    };
    std::size_t best = 0;
    double bestCost = 0.0;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const double c = cost(pts[i]) + cost(pts[i + 1]);
        if (i == 0 || c < bestCost) {
            best = i;
            bestCost = c;
        }
    }
    return best;
}

// Walks one row from its start segment, forward and then backward, and cuts it where a step
// cannot be made on the surface. The row keeps the part around the start segment; the
// pieces cut off are appended to `out`.
void WalkRow(const CSurface& s, const CSurface::SBorderBands& bands, CVertexArray& row, std::vector<CVertexArray>& out)
{
    std::vector<CVertex>& pts = row.Points();
    if (pts.size() < 2)
        return;
    const bool closed = row.ClosureGap() < kSameParam && CSurface::BorderFlagsIn(bands, pts.front()) == SIDE_NONE;
    const std::size_t s0 = StartSegment(s, pts);
    // A closed row is laid out from its start segment round to the start point again:
    // L[0] = L[m] is the start point. The original first point's place is kept, so that a
    // row without a cut comes back as it was.
    std::size_t origin = 0;
    std::size_t first = s0; // the start point's index
    if (closed) {
        const std::size_t m = pts.size() - 1;
        std::vector<CVertex> laid;
        laid.reserve(pts.size());
        for (std::size_t k = 0; k <= m; ++k)
            laid.push_back(pts[(s0 + k) % m]);
        origin = (m - s0) % m;
        pts.swap(laid);
        first = 0;
    }
    std::size_t forward = first + 1; // furthest point reached forward
    std::size_t backward = closed ? pts.size() - 1 : first; // and backward
    bool cut = false;
    std::size_t steps = 0;
    CVertex crossing;
    SImaged held; // the point a step ends on, which the next one starts from

    // Forward: from the start segment to the end (an open row) or round to the start point.
    for (std::size_t i = first; i + 1 < pts.size() && steps < pts.size(); ++steps) {
        CVertex q = pts[i + 1];
        const CVertex pImage = ImageOf(s, pts[i], held);
        const SeamStep step = CheckSeamStep(s, bands, pts[i], pImage, q, crossing, held);
        if (step == SeamStep::Cut) {
            cut = true;
            break;
        }
        pts[i + 1] = q;
        if (closed && i + 1 == pts.size() - 1)
            pts.front() = q; // the start point is both ends
        if (step == SeamStep::InsertCrossing) {
            pts.insert(pts.begin() + std::ptrdiff_t(i + 1), crossing);
            if (closed && i + 1 <= origin)
                ++origin;
            if (closed)
                ++backward;
        }
        forward = i + 1;
        ++i;
    }
    if (!cut)
        forward = pts.size() - 1;

    // Backward: from the start point towards the first point (an open row) or the forward
    // mark (a closed row), only when the forward walk was cut or the row is open. A closed row
    // cut once (a ring round a closed direction) is reached from both sides at its forward
    // mark, each walk on its own side of the seam: the backward walk's image of that point
    // starts the row, the forward walk's ends it.
    bool met = false;
    CVertex metImage;
    if (cut || !closed) {
        const std::size_t stop = closed ? forward : 0;
        steps = 0;
        for (std::size_t j = backward; j > stop && steps < pts.size(); ++steps) {
            CVertex q = pts[j - 1];
            const CVertex pImage = ImageOf(s, pts[j], held);
            const SeamStep step = CheckSeamStep(s, bands, pts[j], pImage, q, crossing, held);
            if (step == SeamStep::Cut) {
                cut = true;
                break;
            }
            if (closed && j - 1 == forward) {
                met = true;
                metImage = q;
            } else {
                pts[j - 1] = q;
            }
            if (step == SeamStep::InsertCrossing) {
                pts.insert(pts.begin() + std::ptrdiff_t(j), crossing);
                if (closed && j <= origin)
                    ++origin;
                if (!closed)
                    ++forward; // an open row's forward part lies behind the insertion
                backward = j; // the crossing
                continue;     // from the crossing on to q
            }
            backward = j - 1;
            --j;
        }
    }

    if (!cut) {
        if (closed && origin != 0) {
            // Back to the original first point.
            pts.pop_back();
            std::rotate(pts.begin(), pts.begin() + std::ptrdiff_t(origin), pts.end());
            pts.push_back(pts.front());
        }
        return;
    }
    // Neighbouring pieces share their mark point.
    const auto piece = [&pts](std::size_t a, std::size_t b) {
        return CVertexArray(std::vector<CVertex>(pts.begin() + std::ptrdiff_t(a), pts.begin() + std::ptrdiff_t(b + 1)));
    };
    if (closed) {
        // Kept: from the backward mark round through the start point to the forward mark.
        std::vector<CVertex> kept(pts.begin() + std::ptrdiff_t(backward), pts.end() - 1);
        kept.insert(kept.end(), pts.begin(), pts.begin() + std::ptrdiff_t(forward + 1));
        if (met && backward == forward)
            kept.front() = metImage;
        if (backward > forward)
            out.push_back(piece(forward, backward));
        pts.swap(kept);
        return;
    }
    if (backward > 0)
        out.push_back(piece(0, backward));
    if (forward + 1 < pts.size())
        out.push_back(piece(forward, pts.size() - 1));
    CVertexArray middle = piece(backward, forward);
    pts.swap(middle.Points());
}

// A border row (or column) whose image is shorter than this has collapsed into a pole: a
// conical face stops where its cone is 0.001 wide, a ring of about 0.006.
constexpr double kPoleRow = tol::kPoleRow;
// Points along a row measured for its length and for their distances from a target.
constexpr std::int32_t kPoleRowSamples = 8;

// Whether the parameter point lies on a pole in the given direction (0: u, 1: v): on a border
// of the other direction, whose row through the point is shorter than kPoleRow, or which the
// point's target (the 3D point it was projected from) sees as one point: every point of the
// row at the same distance from it within kPoleRow, and the target further off the row than
// that. A sphere keeps a hole at each pole, a ring of a thousandth of its radius; a boundary
// running over the pole crosses the hole's middle, and there every point of the ring is as
// near as any other, so the projection's parameter along it is any at all. A target on the
// row itself sees it stretch from 0 to its length: only the length decides there.
bool OnPole(const CSurface& s, const SParamRange& r, const CVertex& p, const CVertex& target, int direction)
{
    const std::int32_t flags = s.GetBorderFlags(p);
    if (!(flags & (direction == 0 ? SIDE_V_MIN | SIDE_V_MAX : SIDE_U_MIN | SIDE_U_MAX)))
        return false;
    const double lo = direction == 0 ? r.umin : r.vmin, hi = direction == 0 ? r.umax : r.vmax;
    double length = 0.0;
    double nearest = 0.0, farthest = 0.0; // of the row's points from the target
    CVertex previous;
    for (std::int32_t k = 0; k <= kPoleRowSamples; ++k) {
        const double t = lo + (hi - lo) * k / kPoleRowSamples;
        const CVertex q = direction == 0 ? s.Evaluate(t, p.y) : s.Evaluate(p.x, t);
        const double d = q.DistanceTo(target);
        nearest = k == 0 ? d : std::min(nearest, d);
        farthest = k == 0 ? d : std::max(farthest, d);
        if (k > 0)
            length += q.DistanceTo(previous);
        if (length >= kPoleRow && farthest - nearest >= kPoleRow)
            return false;
        previous = q;
    }
    if (length < kPoleRow)
        return true;
    const double spread = farthest - nearest;
    return spread < kPoleRow && nearest > spread;
}

// A stretch within this share of a turn from half a turn goes either way round.
constexpr double kHalfTurnShare = 0.001; // a share of the period

// A run of points on a pole, in the walk order of a polyline.
struct SPoleRun {
    std::size_t first, end; // [first, end) in walk order
    double from, stretch;   // the previous point's parameter and the way to the next one's
};

// Twice the signed area of a closed polyline walked from `start` (a point off the pole) with
// its parameter in `direction` unwound: each step off the pole the shorter way (step), each
// run of pole points its stretch. Positive when the polyline runs counterclockwise in (u, v).
template <class Step>
double UnwoundArea(const std::vector<CVertex>& pts, const std::vector<SPoleRun>& runs, std::size_t start, int direction,
                   const Step& step)
{
    const std::size_t m = pts.size() - 1; // a closed polyline: its last point repeats its first
    const auto at = [&](std::size_t k) { return pts[(start + k) % m]; };
    const auto along = [direction](const CVertex& p) { return direction == 0 ? p.x : p.y; };
    const auto across = [direction](const CVertex& p) { return direction == 0 ? p.y : p.x; };
    double sum = 0.0, x0 = 0.0, y0 = 0.0, x = 0.0, y = 0.0;
    bool first = true;
    const auto add = [&](double unwound, double other) {
        const double nx = direction == 0 ? unwound : other, ny = direction == 0 ? other : unwound;
        if (first) {
            x0 = nx;
            y0 = ny;
            first = false;
        } else {
            sum += x * ny - nx * y;
        }
        x = nx;
        y = ny;
    };
    double unwound = along(at(0)), last = unwound;
    std::size_t next = 0;
    for (std::size_t k = 0; k < m;) {
        if (next < runs.size() && k == runs[next].first) {
            const SPoleRun& run = runs[next++];
            add(unwound, across(at(k)));
            unwound += run.stretch;
            add(unwound, across(at(k)));
            last = run.from + run.stretch;
            k = run.end;
            continue;
        }
        if (k > 0)
            unwound += step(last, along(at(k)));
        last = along(at(k));
        add(unwound, across(at(k)));
        ++k;
    }
    return sum + x * y0 - x0 * y;
}

// The parameter in `direction` of a point on a pole is any at all: the projection leaves it
// where its start happened to be. Each run of such points takes it from its neighbours along
// the polyline instead: a run at an end takes its one neighbour's, a run between two points
// becomes the pole's stretch from the one's parameter to the other's. Across a closed
// direction that stretch runs the way that leaves a closed polyline wound round the surface
// as often as its other steps (each the shorter way) say it is, with the seam crossing
// given as its two sides; the pole is a point, so either way lies on the surface, but only
// the right one keeps the loop from running round the seam. A closed polyline is walked
// round from a point off the pole; one wholly on the pole stays as it is. A polyline whose
// curve is a loop (`loop`) is closed even when its ends were projected a little apart (the
// curve's own gap, or the projection's, or the two sides of a seam, or two places along the
// pole it starts on): its last point becomes its first.
void SettlePoleRuns(const CSurface& s, std::vector<CVertex>& pts, const std::vector<CVertex>& targets, int direction,
                    bool loop)
{
    const std::size_t n = pts.size();
    if (n < 2 || targets.size() != n)
        return;
    const SParamRange r = s.GetParameterRange();
    std::vector<char> pole(n);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i)
        any |= (pole[i] = OnPole(s, r, pts[i], targets[i], direction)) != 0;
    if (!any)
        return;
    // Ends on the two sides of a seam are one point: the gap across a closed direction is taken
    // the shorter way round.
    const auto across = [](double d, bool closedHere, double period) {
        return closedHere && period > 0.0 ? d - period * std::round(d / period) : d;
    };
    const double gap = std::hypot(across(pts.front().x - pts.back().x, s.IsClosedU(), r.umax - r.umin),
                                  across(pts.front().y - pts.back().y, s.IsClosedV(), r.vmax - r.vmin));
    const double domain = std::hypot(r.umax - r.umin, r.vmax - r.vmin);
    // A loop that starts on the pole ends there too: its two ends are one point in space, however
    // far apart along the pole their parameters were left.
    const double apart = direction == 0 ? std::fabs(pts.front().y - pts.back().y) : std::fabs(pts.front().x - pts.back().x);
    const bool bothOnPole = pole.front() && pole.back() && apart < kSameParam;
    const bool closed = n > 2 && (gap < kSameParam || (loop && (gap < kLoopGapShare * domain || bothOnPole)));
    // A closed polyline starts again at its first point off the pole, so that every run lies
    // between two neighbours.
    std::size_t start = 0;
    if (closed) {
        while (start + 1 < n && pole[start])
            ++start;
        if (start + 1 == n)
            return;
    }
    const std::size_t m = closed ? n - 1 : n; // distinct points
    const auto at = [&](std::size_t k) { return (start + k) % m; };
    const auto coordinate = [direction](const CVertex& p) { return direction == 0 ? p.x : p.y; };
    const double lo = direction == 0 ? r.umin : r.vmin, hi = direction == 0 ? r.umax : r.vmax;
    const bool seam = direction == 0 ? s.IsClosedU() : s.IsClosedV();
    const double period = hi - lo;
    // The step from a to b, across a seam the shorter way.
    const auto step = [&](double a, double b) {
        double d = b - a;
        if (seam && period > 0.0)
            d -= period * std::round(d / period);
        return d;
    };

    using SRun = SPoleRun;
    std::vector<SRun> runs;
    double winding = 0.0; // the steps between points off the pole
    for (std::size_t k = 0; k < m;) {
        if (!pole[at(k)]) {
            if (k > 0 && !pole[at(k - 1)])
                winding += step(coordinate(pts[at(k - 1)]), coordinate(pts[at(k)]));
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < m && pole[at(end)])
            ++end;
        SRun run{k, end, 0.0, 0.0};
        if ((k > 0 || closed) && (end < m || closed)) {
            run.from = coordinate(pts[at(k + m - 1)]);
            run.stretch = step(run.from, coordinate(pts[at(end % m)]));
        }
        runs.push_back(run);
        k = end;
    }
    if (closed && !pole[at(m - 1)])
        winding += step(coordinate(pts[at(m - 1)]), coordinate(pts[at(0)]));
    if (closed && seam && period > 0.0) {
        // Whole turns the stretches add to the other steps are taken off the longest stretch.
        double total = winding;
        std::size_t longest = runs.size();
        for (std::size_t i = 0; i < runs.size(); ++i) {
            total += runs[i].stretch;
            if (longest == runs.size() || std::fabs(runs[i].stretch) > std::fabs(runs[longest].stretch))
                longest = i;
        }
        const double turns = std::round(total / period);
        if (turns != 0.0 && longest < runs.size())
            runs[longest].stretch -= turns * period;
        // A stretch of half a turn is as short one way as the other: a loop over both poles of a
        // sphere cut along a meridian. Either way closes the loop; the one that leaves the face
        // to the left of it, as every outer trim loop runs, is taken: the loop's turning sense
        // decides where nothing else does, and a loop written from a face comes back round it.
        const auto halfTurn = [&](const SRun& run) {
            return std::fabs(std::fabs(run.stretch) - period / 2.0) <= kHalfTurnShare * period;
        };
        if (std::any_of(runs.begin(), runs.end(), halfTurn) && UnwoundArea(pts, runs, start, direction, step) < 0.0) {
            std::vector<SRun> other = runs;
            double otherTotal = winding;
            for (SRun& run : other) {
                if (halfTurn(run))
                    run.stretch -= std::copysign(period, run.stretch);
                otherTotal += run.stretch;
            }
            if (std::round(otherTotal / period) == 0.0 && UnwoundArea(pts, other, start, direction, step) > 0.0)
                runs.swap(other);
        }
    }

    std::vector<CVertex> out;
    out.reserve(n + 4 * runs.size());
    const auto with = [direction](CVertex p, double c) {
        (direction == 0 ? p.x : p.y) = c;
        return p;
    };
    std::size_t next = 0; // the next run
    for (std::size_t k = 0; k < m;) {
        if (next == runs.size() || k < runs[next].first) {
            out.push_back(pts[at(k)]);
            ++k;
            continue;
        }
        const SRun& run = runs[next++];
        const CVertex onPole = pts[at(run.first)];
        const bool hasPrevious = run.first > 0 || closed;
        const bool hasNext = run.end < m || closed;
        if (!hasPrevious && !hasNext) {
            for (; k < run.end; ++k)
                out.push_back(pts[at(k)]);
            continue;
        }
        if (!hasNext) {
            out.push_back(with(onPole, coordinate(pts[at(run.first - 1)])));
        } else if (!hasPrevious) {
            out.push_back(with(onPole, coordinate(pts[at(run.end)])));
        } else {
            const double to = run.from + run.stretch;
            out.push_back(with(onPole, run.from));
            if (to > hi || to < lo) {
                // Across the seam: its one side, then the other.
                out.push_back(with(onPole, to > hi ? hi : lo));
                out.push_back(with(onPole, to > hi ? lo : hi));
            }
            out.push_back(with(onPole, to > hi || to < lo ? to - period * std::floor((to - lo) / period) : to));
        }
        k = run.end;
    }
    if (closed)
        out.push_back(out.front());
    pts.swap(out);
}

// Moves the points that lie within `reach` (in space) of a border of the domain onto it. Only
// the borders of an open direction count, and none that has collapsed into a pole: a seam is
// no border of the face, and on a pole every point nearby would be pulled onto it.
void SnapToOpenBorders(const CSurface& s, std::vector<CVertex>& pts, double reach)
{
    const SParamRange r = s.GetParameterRange();
    struct SSide {
        int axis;     // 0: a border at fixed u, 1: at fixed v
        double value; // its parameter
    };
    std::vector<SSide> sides;
    for (const SSide side : {SSide{0, r.umin}, SSide{0, r.umax}, SSide{1, r.vmin}, SSide{1, r.vmax}}) {
        if (side.axis == 0 ? s.IsClosedU() : s.IsClosedV())
            continue;
        const double lo = side.axis == 0 ? r.vmin : r.umin, hi = side.axis == 0 ? r.vmax : r.umax;
        const auto at = [&](double t) { return side.axis == 0 ? s.Evaluate(side.value, t) : s.Evaluate(t, side.value); };
        const CVertex a = at(lo), m = at((lo + hi) / 2.0), b = at(hi);
        if (a.DistanceTo(m) + m.DistanceTo(b) > reach)
            sides.push_back(side);
    }
    const double extent[2] = {r.umax - r.umin, r.vmax - r.vmin};
    for (CVertex& p : pts) {
        CVertex here = s.Evaluate(p.x, p.y);
        for (const SSide& side : sides) {
            double& coordinate = side.axis == 0 ? p.x : p.y;
            if (coordinate == side.value || std::fabs(coordinate - side.value) > kBorderParamShare * extent[side.axis])
                continue;
            CVertex q = p;
            (side.axis == 0 ? q.x : q.y) = side.value;
            const CVertex there = s.Evaluate(q.x, q.y);
            if (there.DistanceTo(here) <= reach) {
                coordinate = side.value;
                here = there;
            }
        }
    }
}

// The Newton iteration takes a point's derivatives as degenerate when the shorter squared one
// is no more than tol::kConfusion of the longer (plus tol::kConfusion), and searches a grid
// there instead (SurfaceProjection.cpp). A parallelogram's derivatives are the same everywhere:
// it is projected in closed form only when they lie this many times clear of that bound, so
// that every point of it would have taken the Newton steps.
constexpr double kNewtonClearance = 2.0;

bool NewtonTakesAsSound(const SParallelogramPatch& patch)
{
    const double e = patch.su.Dot(patch.su), h = patch.sv.Dot(patch.sv);
    return std::min(e, h) / (std::max(e, h) + tol::kConfusion) > kNewtonClearance * tol::kConfusion;
}

// The polyline's points projected onto the parallelogram as the Newton steps project them: the
// foot on its plane, each parameter clamped to the range on its own (a step is clamped in each
// direction by itself, and from the clamped point the next one asks for nothing more across),
// then snapped to knots. Null when a point has no finite foot: the general path decides then.
std::unique_ptr<CVertexArray> ProjectOntoParallelogram(const CSurface& s, const SParallelogramPatch& patch,
                                                       const CVertexArray& polyline)
{
    const SParamRange r = s.GetParameterRange();
    auto out = std::make_unique<CVertexArray>();
    out->Points().reserve(std::size_t(polyline.GetSize()));
    for (const CVertex& target : polyline) {
        double u = 0.0, v = 0.0;
        if (!ParallelogramFootParams(patch, target, u, v))
            return nullptr;
        CVertex result(std::clamp(u, r.umin, r.umax), std::clamp(v, r.vmin, r.vmax), 0.0);
        s.SnapToKnot(result);
        out->Add(result);
    }
    return out;
}

} // namespace

std::int32_t CSurface::ProjectionSamplesPerPatch(std::int32_t nu, std::int32_t nv)
{
    // e samples per patch give (nv e + 1)(nu e + 1) grid points: about 5000.
    const double a = std::max(nv, 1), b = std::max(nu, 1);
    const double e = (std::sqrt((a + b) * (a + b) + 2.0 * a * b * 9998.0) - (a + b)) / (2.0 * a * b);
    return std::clamp(static_cast<std::int32_t>(e), 5, 10);
}

void CSurface::MakeProjectionSamples(SProjectionSamples& grid) const
{
    if (grid.made)
        return;
    grid.made = true;
    if (m_nu <= 0 || m_nv <= 0)
        return;
    const std::int32_t e = ProjectionSamplesPerPatch(m_nu, m_nv);
    // The points of GetParamGrid(e, e), row after row, without its rows: the u values of its
    // line along u, each over the v values of the line across, which every row shares.
    const std::unique_ptr<CVertexArray> uLine = GetParamLineU(DomainKnot(m_knotsV, 0), e);
    if (!uLine)
        return;
    // Checked before the points are made, as GetParamGrid checks them.
    const std::int64_t rowPoints = std::int64_t(m_nv) * e + 1;
    if (rowPoints * uLine->GetSize() > std::int64_t(kMaxPolylineSegments))
        return;
    const std::unique_ptr<CVertexArray> vLine = GetParamLineV(DomainKnot(m_knotsU, 0), e);
    if (!vLine)
        return;
    std::vector<double> us, vs;
    us.reserve(std::size_t(uLine->GetSize()));
    vs.reserve(std::size_t(vLine->GetSize()));
    for (const CVertex& p : *uLine)
        us.push_back(p.x);
    for (const CVertex& p : *vLine)
        vs.push_back(p.y);
    std::vector<CVertex>& params = grid.params.Points();
    params.reserve(us.size() * vs.size());
    for (const double u : us)
        for (const double v : vs)
            params.emplace_back(u, v, 0.0);
    // The grid us x vs evaluated as one (the same points as one by one); a parameter that is no
    // number leaves no grid to speak of, and every point is evaluated by itself.
    const auto number = [](double t) { return t == t; };
    if (std::all_of(us.begin(), us.end(), number) && std::all_of(vs.begin(), vs.end(), number)) {
        grid.samples.Points().resize(params.size());
        EvaluateParamGrid(us, vs, grid.samples.Points());
    } else {
        grid.samples = grid.params;
        EvaluatePolyline(grid.samples);
    }
    if (!grid.samples.IsEmpty())
        grid.samples.SortByKey(grid.keys, 7, CVektor());
    grid.usable = true;
}

std::unique_ptr<CVertexArray> CSurface::ProjectPolylineToParams(const CVertexArray& polyline) const
{
    SProjectionSamples grid;
    return ProjectPolylineToParams(polyline, grid);
}

std::unique_ptr<CVertexArray> CSurface::ProjectPolylineToParams(const CVertexArray& polyline, SProjectionSamples& grid) const
{
    if (!grid.shapeKnown) {
        grid.shapeKnown = true;
        grid.parallelogram = ParallelogramPatchOf(*this);
        if (grid.parallelogram && !NewtonTakesAsSound(*grid.parallelogram))
            grid.parallelogram.reset();
    }
    if (grid.parallelogram)
        if (std::unique_ptr<CVertexArray> out = ProjectOntoParallelogram(*this, *grid.parallelogram, polyline))
            return out;
    MakeProjectionSamples(grid);
    if (!grid.usable)
        return nullptr;
    const CVertexArray& params = grid.params;
    const CVertexArray& samples = grid.samples;
    auto out = std::make_unique<CVertexArray>();
    if (polyline.IsEmpty() || samples.IsEmpty())
        return out;
    std::vector<std::int32_t> nearest;
    polyline.NearestIndicesSorted(samples, grid.keys, nearest);
    out->Points().reserve(std::size_t(polyline.GetSize()));
    CVertex last = params[nearest[0]];
    const SParamRange range = GetParameterRange();
    const double domain = std::hypot(range.umax - range.umin, range.vmax - range.vmin);
    // Only a surface open both ways can pass a curve on another sheet: on a closed one, params
    // far apart are the two sides of a seam or the row of a pole, one place in space.
    const bool foldable = !IsClosedU() && !IsClosedV();
    for (std::int64_t i = 0; i < polyline.GetSize(); ++i) {
        const CVertex& target = polyline[i];
        const std::int32_t k = nearest[std::size_t(i)];
        CVertex result = last;
        CVertex lastImage; // the walk's first step evaluates its start
        const bool walked = ProjectPointNewton(target, last, result, lastImage);
        // Restart from the sample when the walk has strayed further than it, taking the nearer
        // of the two; a restart that lands elsewhere in the domain is taken only when it is
        // plainly nearer: a surface folded back on itself passes the curve twice, and a jump to
        // the other sheet would tear the row apart. A walk that did not converge left its
        // result at its start, whose image it has.
        if (samples[k].DistanceTo(target) < lastImage.DistanceTo(target)) {
            CVertex jumped = params[k];
            CVertex sampleImage;
            const bool restarted = ProjectPointNewton(target, params[k], jumped, sampleImage);
            const bool elsewhere = foldable && Distance2D(jumped, result) > kSheetShare * domain;
            const double step = i > 0 && elsewhere ? target.DistanceTo(polyline[i - 1]) : 0.0;
            const CVertex jumpedImage = restarted ? Evaluate(jumped.x, jumped.y) : sampleImage;
            const CVertex resultImage = walked ? Evaluate(result.x, result.y) : lastImage;
            if (jumpedImage.DistanceTo(target) < resultImage.DistanceTo(target) - kWalkShare * step)
                result = jumped;
        }
        result.z = 0.0;
        SnapToKnot(result);
        out->Add(result);
        last = result;
    }
    return out;
}

std::unique_ptr<CVertexMatrix> CSurface::MapCurveToParamLoops(const CSpline& curve) const
{
    SProjectionSamples grid;
    return MapCurveToParamLoops(curve, grid);
}

std::unique_ptr<CVertexMatrix> CSurface::MapCurveToParamLoops(const CSpline& curve, SProjectionSamples& grid) const
{
    const std::int32_t segments = curve.GetSegmentCount();
    // Fewer points a segment the more segments a curve has, so that long boundaries stay cheap.
    const std::int32_t perSegment =
        segments < 2001 ? 5 : segments < 3001 ? 4 : segments < 4001 ? 3 : segments < 5001 ? 2 : 1;
    const std::unique_ptr<CVertexArray> samples = curve.GetPolyline(perSegment, 0.1, 1.0);
    if (!samples || samples->IsEmpty())
        return nullptr;
    std::unique_ptr<CVertexArray> params = ProjectPolylineToParams(*samples, grid);
    if (!params || params->IsEmpty())
        return nullptr;
    const bool loop = !IsOpenCurve(*samples);
    const SBox3D box = samples->GetBoundingBox();
    SnapToOpenBorders(*this, params->Points(),
                      kOnBorderShare * std::hypot(box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin));
    SettlePoleRuns(*this, params->Points(), samples->Points(), 0, loop);
    SettlePoleRuns(*this, params->Points(), samples->Points(), 1, loop);
    if (!IsClosedU() && !IsClosedV() && curve.IsClosed(tol::kCoarse) && params->ClosureGap() < tol::kCoarse)
        params->Points().back() = params->Points().front();
    std::unique_ptr<CVertexMatrix> rows = SplitLoopAtSeams(*params);
    if (!rows) {
        rows = std::make_unique<CVertexMatrix>();
        rows->Rows().push_back(std::move(*params));
    }
    for (CVertexArray& row : rows->Rows()) {
        row.RemoveDuplicates(kSameParam);
        row.RemoveCollinear(kSameParam);
    }
    // A row within one parameter point (a curve along a pole, or one shorter than a parameter
    // step) cuts nothing: it goes, and a curve left without rows gives none.
    std::erase_if(rows->Rows(), [](const CVertexArray& row) {
        return std::all_of(row.begin(), row.end(), [&](const CVertex& p) { return Distance2D(p, row[0]) <= kSameParam; });
    });
    if (rows->Rows().empty())
        return nullptr;
    // Only a loop is closed: closing an open piece of one would draw it back onto itself, and a
    // straight piece (two points) would shrink to its crossing with itself, a point.
    if (rows->Rows().size() == 1 && loop)
        CloseParamLoop(&rows->Rows().front());
    for (CVertexArray& row : rows->Rows())
        SnapToKnotLines(row);
    return rows;
}

std::unique_ptr<CVertexMatrix> CSurface::SplitLoopAtSeams(const CVertexArray& loop) const
{
    if (!IsClosedU() && !IsClosedV())
        return nullptr;
    auto matrix = std::make_unique<CVertexMatrix>();
    std::vector<CVertexArray>& rows = matrix->Rows();
    rows.push_back(loop);
    // Every cut leaves pieces with fewer segments than their row, so the rows run out; the
    // cap only guards against a surface whose projection keeps inserting crossings.
    const std::size_t maxRows = 4 * std::size_t(loop.GetSize()) + 16;
    const SBorderBands bands = GetBorderBands();
    for (std::size_t r = 0; r < rows.size() && rows.size() <= maxRows; ++r) {
        std::vector<CVertexArray> cutOff;
        CVertexArray row = std::move(rows[r]);
        WalkRow(*this, bands, row, cutOff);
        rows[r] = std::move(row);
        for (CVertexArray& piece : cutOff)
            rows.push_back(std::move(piece));
    }
    std::erase_if(rows, [](const CVertexArray& row) { return row.GetSize() < 2; });
    if (!rows.empty())
        matrix->JoinNearestRows(kSameParam);
    return matrix;
}

bool CSurface::MoveToOppositeSeamSide(CVertex& point, std::int32_t which) const
{
    if (!IsClosedU() && !IsClosedV())
        return false;
    return MoveAcrossSeam(*this, GetBorderBands(), point, which);
}
