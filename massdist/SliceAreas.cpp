#include "massdist/SliceAreas.h"

#include "geometry/core/FlatRows.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexMatrix.h"
#include "massdist/BrickMatrix.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <span>

namespace {

using Segment = SSliceWork::Segment;

double YAt(const Segment& s, double x)
{
    return s.slope * x + s.offset;
}

// The envelope of the active lines over [left, right]: the highest (sign +1) or lowest (-1)
// line at left, then at every crossing the line that overtakes it. Lines are ranked by
// sign * y, so the lowest envelope is the highest of the mirrored lines.
void EnvelopeOver(const std::vector<Segment>& segs, const std::vector<std::int32_t>& active, double left,
                  double right, double sign, std::vector<CPoint2D>& out)
{
    std::int32_t cur = -1;
    double best = -DBL_MAX, bestSlope = -DBL_MAX;
    for (std::int32_t id : active) {
        const Segment& s = segs[std::size_t(id)];
        const double y = sign * YAt(s, left), m = sign * s.slope;
        if (y > best || (y == best && m > bestSlope)) {
            cur = id;
            best = y;
            bestSlope = m;
        }
    }
    out.emplace_back(left, YAt(segs[std::size_t(cur)], left));
    double x = left;
    // Each change goes to a line of larger (mirrored) slope, so there are fewer than
    // active.size() changes.
    for (std::size_t guard = 0; guard < active.size(); ++guard) {
        const Segment& c = segs[std::size_t(cur)];
        const double mc = sign * c.slope;
        std::int32_t next = -1;
        double at = right, nextSlope = -DBL_MAX;
        for (std::int32_t id : active) {
            const Segment& s = segs[std::size_t(id)];
            const double m = sign * s.slope;
            if (!(m > mc))
                continue;
            const double cross = (c.offset - s.offset) / (s.slope - c.slope);
            if (!(cross > x) || cross > at)
                continue;
            if (cross < at || m > nextSlope) {
                at = cross;
                next = id;
                nextSlope = m;
            }
        }
        if (next < 0 || !(at < right))
            break;
        out.emplace_back(at, YAt(c, at));
        cur = next;
        x = at;
    }
    out.emplace_back(right, YAt(segs[std::size_t(cur)], right));
}

// Integral of a piecewise linear function of x (0 outside its points) walked left to right.
class CRunningIntegral {
public:
    explicit CRunningIntegral(const std::vector<CPoint2D>& p) : m_p(p) {}
    double To(double x)
    {
        double sum = 0.0;
        while (m_j + 1 < m_p.size()) {
            const CPoint2D& a = m_p[m_j];
            const CPoint2D& b = m_p[m_j + 1];
            const double s = std::max(m_x, a.x);
            const double e = std::min(x, b.x);
            if (e > s && b.x > a.x) {
                const double ys = a.y + (b.y - a.y) * (s - a.x) / (b.x - a.x);
                const double ye = a.y + (b.y - a.y) * (e - a.x) / (b.x - a.x);
                sum += 0.5 * (ys + ye) * (e - s);
            }
            if (x < b.x)
                break;
            ++m_j;
        }
        m_x = std::max(m_x, x);
        return sum;
    }

private:
    const std::vector<CPoint2D>& m_p;
    std::size_t m_j = 0;
    double m_x = -DBL_MAX;
};

// The function restricted to [a0, a1] with its values clamped to [b0, b1] (points added where
// it crosses b0 or b1, so the clamped function is still exact between the points).
void ClipToBox(const std::vector<CPoint2D>& in, double a0, double a1, double b0, double b1, std::vector<CPoint2D>& out)
{
    out.clear();
    for (std::size_t k = 0; k + 1 < in.size(); ++k) {
        const CPoint2D& p = in[k];
        const CPoint2D& q = in[k + 1];
        if (!(q.x > p.x))
            continue;
        const double s = std::max(p.x, a0), e = std::min(q.x, a1);
        if (!(e > s))
            continue;
        const auto y = [&](double x) { return p.y + (q.y - p.y) * (x - p.x) / (q.x - p.x); };
        double xs[4] = {s, 0.0, 0.0, e};
        int n = 1;
        const double ys = y(s), ye = y(e);
        for (double level : {b0, b1})
            if ((ys - level) * (ye - level) < 0.0)
                xs[n++] = s + (e - s) * (level - ys) / (ye - ys);
        xs[n++] = e;
        if (n == 4 && xs[2] < xs[1]) // at most two crossings between the ends
            std::swap(xs[1], xs[2]);
        out.emplace_back(s, std::clamp(ys, b0, b1));
        for (int i = 1; i + 1 < n; ++i)
            out.emplace_back(xs[i], std::clamp(y(xs[i]), b0, b1));
        out.emplace_back(e, std::clamp(ye, b0, b1));
    }
}


// The index (0, 1, 2) of the coordinate along an axis code, as CBrickMatrix::Coordinate reads it.
int CoordinateIndex(std::int32_t axis)
{
    return static_cast<int>(CBrickMatrix::Coordinate(CVertex(0.0, 1.0, 2.0), axis));
}

// The segments of one row, as the envelopes take them (coordinates a and b by index), and the
// x of their points: a point that ends one kept segment and starts the next goes in once.
void AddRowSegments(std::span<const CVertex> row, int a, int b, SSliceWork& work)
{
    bool shared = false; // the previous segment was kept: the x of row[k] is in already
    for (std::size_t k = 0; k + 1 < row.size(); ++k) {
        double x0 = row[k][a], y0 = row[k][b];
        double x1 = row[k + 1][a], y1 = row[k + 1][b];
        const double start = x0, end = x1;
        if (x1 < x0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        if (!(x1 - x0 > tol::kConfusion)) {
            shared = false;
            continue; // vertical: no width, no part of an envelope
        }
        const double slope = (y1 - y0) / (x1 - x0);
        work.segments.push_back(Segment {x0, y0, x1, y1, slope, y0 - slope * x0});
        if (!shared)
            work.xs.push_back(start);
        work.xs.push_back(end);
        shared = true;
    }
}

void ClearEnvelopes(SSliceWork& work)
{
    work.segments.clear();
    work.xs.clear();
    work.lower.clear();
    work.upper.clear();
}

// The envelopes of the segments collected in work.
void EnvelopesOfSegments(SSliceWork& work)
{
    std::vector<Segment>& segs = work.segments;
    if (segs.empty())
        return;
    std::sort(segs.begin(), segs.end(), [](const Segment& p, const Segment& q) {
        return p.x0 != q.x0 ? p.x0 < q.x0 : (p.y0 != q.y0 ? p.y0 < q.y0 : (p.x1 != q.x1 ? p.x1 < q.x1 : p.y1 < q.y1));
    });
    std::vector<double>& xs = work.xs;
    std::sort(xs.begin(), xs.end());
    std::size_t kept = 1;
    for (std::size_t k = 1; k < xs.size(); ++k)
        if (xs[k] - xs[kept - 1] > tol::kConfusion)
            xs[kept++] = xs[k];
    xs.resize(kept);

    std::vector<std::int32_t>& active = work.active;
    active.clear();
    std::size_t next = 0;
    for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
        const double left = xs[k], right = xs[k + 1], mid = 0.5 * (left + right);
        std::erase_if(active, [&](std::int32_t id) { return !(segs[std::size_t(id)].x1 > mid); });
        for (; next < segs.size() && segs[next].x0 < mid; ++next)
            if (segs[next].x1 > mid)
                active.push_back(static_cast<std::int32_t>(next));
        if (active.empty()) {
            work.lower.emplace_back(left, 0.0);
            work.lower.emplace_back(right, 0.0);
            work.upper.emplace_back(left, 0.0);
            work.upper.emplace_back(right, 0.0);
            continue;
        }
        EnvelopeOver(segs, active, left, right, -1.0, work.lower);
        EnvelopeOver(segs, active, left, right, 1.0, work.upper);
    }
}

// SliceAreas once the envelopes are in work.lower and work.upper.
std::int32_t RasterizeEnvelopes(const CSectionParams& family, std::int32_t symmetry, SSliceWork& work)
{
    const std::int32_t count = family.planeCount;
    const double range = family.rangeEnd - family.rangeStart;
    const double c = range / count;

    const bool useUpper = (symmetry & (1 | 2)) != 0;
    const bool useLower = (symmetry & (4 | 8)) != 0;
    double a0 = DBL_MAX, a1 = -DBL_MAX, b0 = DBL_MAX, b1 = -DBL_MAX;
    // The extent of the whole section: a used outline alone may be flat (the top of a box).
    for (const std::vector<CPoint2D>* outline : {&work.lower, &work.upper})
        for (const CPoint2D& p : *outline) {
            a0 = std::min(a0, p.x);
            a1 = std::max(a1, p.x);
            b0 = std::min(b0, p.y);
            b1 = std::max(b1, p.y);
        }
    if (!(useUpper || useLower) || !(a1 > a0) || !(b0 < b1))
        return -1;
    if (!(symmetry & (1 | 8)))
        a0 = 0.0;
    else if (!(symmetry & (2 | 4)))
        a1 = 0.0;
    if (!(symmetry & (4 | 8)))
        b0 = 0.0;
    else if (!(symmetry & (1 | 2)))
        b1 = 0.0;
    if (!(a1 > a0) || b0 > b1)
        return -1; // the kept quarter holds nothing of this section

    // The symmetry plane at depth 0 stands in for an outline that is not used.
    const auto finish = [&](bool used, std::vector<CPoint2D>& outline) {
        if (used) {
            ClipToBox(outline, a0, a1, b0, b1, work.clipped);
            outline.swap(work.clipped);
        } else {
            outline.clear();
            outline.emplace_back(a0, 0.0);
            outline.emplace_back(a1, 0.0);
        }
    };
    finish(useLower, work.lower);
    finish(useUpper, work.upper);

    const double last = std::floor((a1 - family.rangeStart) * count / range);
    const std::int32_t l = last <= 0.0 ? 0 : (last >= count ? count : static_cast<std::int32_t>(last));
    // The cell holding a1 is partly covered and counts too; only a1 at the range end (l = count)
    // names no cell of its own.
    const std::int32_t lastCell = std::min(l, count - 1);
    const auto lowerEdgeOf = [&](std::int32_t k) {
        const double t = (k + 0.5) / count;
        const double centre = k == 0 ? family.firstPlane : (1.0 - t) * family.rangeStart + t * family.rangeEnd;
        return centre - 0.5 * c;
    };
    // The cells that end before a0 are passed over: the edges grow with k (by a cell, far
    // beyond their rounding), so one cell checked before the first one looked at stands for
    // all before it.
    std::int32_t from = 0;
    const double before = std::floor((a0 - family.rangeStart) / c) - 1.0;
    if (before >= 2.0 && before <= lastCell) {
        const auto k = static_cast<std::int32_t>(before);
        if (lowerEdgeOf(k - 1) + c <= a0)
            from = k;
    }
    CRunningIntegral lowerSum(work.lower), upperSum(work.upper);
    std::int32_t k0 = -1;
    for (std::int32_t k = from; k <= lastCell; ++k) {
        const double lowerEdge = lowerEdgeOf(k);
        const double upperEdge = lowerEdge + c;
        if (a1 <= lowerEdge)
            break;
        if (upperEdge <= a0)
            continue;
        const double lo = lowerSum.To(upperEdge);
        const double hi = upperSum.To(upperEdge);
        if (k0 < 0)
            k0 = k;
        work.buffer.emplace_back(lo / c, hi / c);
    }
    return k0;
}

bool RasterizableFamily(const CSectionParams& family)
{
    return family.planeCount >= 1 && family.rangeEnd - family.rangeStart > 0.0;
}

} // namespace

void ComputeSectionEnvelopes(const CVertexMatrix& section, std::int32_t a, std::int32_t b, SSliceWork& work)
{
    ClearEnvelopes(work);
    const int ia = CoordinateIndex(a), ib = CoordinateIndex(b);
    for (const CVertexArray& row : section.Rows())
        AddRowSegments(row, ia, ib, work);
    EnvelopesOfSegments(work);
}

void ComputeSectionEnvelopes(const SFlatRows& section, std::int32_t a, std::int32_t b, SSliceWork& work)
{
    ClearEnvelopes(work);
    const int ia = CoordinateIndex(a), ib = CoordinateIndex(b);
    for (std::size_t r = 0; r < section.RowCount(); ++r)
        AddRowSegments(section.Row(r), ia, ib, work);
    EnvelopesOfSegments(work);
}

std::int32_t SliceAreas(const CVertexMatrix* section, const CSectionParams& family, std::int32_t symmetry,
                        SSliceWork& work)
{
    work.buffer.clear();
    if (!section || section->Rows().empty() || !RasterizableFamily(family))
        return -1;
    ComputeSectionEnvelopes(*section, family.direction.DominantAxis(), family.secondAxis.DominantAxis(), work);
    return RasterizeEnvelopes(family, symmetry, work);
}

std::int32_t SliceAreas(const SFlatRows& section, const CSectionParams& family, std::int32_t symmetry,
                        SSliceWork& work)
{
    work.buffer.clear();
    if (section.RowCount() == 0 || !RasterizableFamily(family))
        return -1;
    ComputeSectionEnvelopes(section, family.direction.DominantAxis(), family.secondAxis.DominantAxis(), work);
    return RasterizeEnvelopes(family, symmetry, work);
}
