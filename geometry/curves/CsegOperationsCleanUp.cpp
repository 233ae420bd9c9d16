// Clean-up of a Bezier curve: segments lose the degrees their shape does not need, and runs
// of collinear lines become one line. Importers and the contour constructions leave both
// behind (cubic lines, lines split at every former joint).

#include "geometry/core/Tolerances.h"
#include "geometry/curves/Cseg.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Differences up to this times the squared chord count as zero.
constexpr double kDifferenceTolerance = tol::kDegreeTerm;
// Lines meeting at a smaller angle (0.01 degree, in radians) are one line.
constexpr double kStraightAngle = tol::kStraight;

// The lowest degree c >= 1 whose (c + 1)-th forward differences of the degree-d points all
// have a squared length of at most v.
int NeededDegree(const CVertex* p, int d, double v)
{
    CVektor diff[kMaxCurveDegree];
    for (int j = 0; j < d; ++j)
        diff[j] = p[j + 1] - p[j];
    int c = 1;
    for (int k = 1; k <= d; ++k) {
        if (k > 1)
            for (int j = 0; j + k <= d; ++j)
                diff[j] = diff[j + 1] - diff[j];
        bool small = true;
        for (int j = 0; j + k <= d && small; ++j)
            small = diff[j].SquaredLength() <= v;
        if (small)
            break;
        c = k;
    }
    return c;
}

// The degree-d points lowered to degree c < d by undoing one elevation at a time; the end
// points stay, the inner points 1 .. c - 1 are written to out (out[0] = p[0]).
void LowerDegree(const CVertex* p, int d, int c, CVertex* out)
{
    CVertex q[kMaxCurveDegree + 1];
    std::copy_n(p, d + 1, q);
    for (int deg = d; deg > c; --deg)
        for (int k = 1; k < c; ++k) {
            const double f = 1.0 / (deg - k);
            q[k] = CVertex((deg * q[k].x - k * q[k - 1].x) * f, (deg * q[k].y - k * q[k - 1].y) * f,
                           (deg * q[k].z - k * q[k - 1].z) * f);
        }
    std::copy_n(q, c, out);
}

} // namespace

void CCseg::CleanUp()
{
    if (m_segments <= 0 || m_segmentStarts.size() != static_cast<std::size_t>(m_segments) + 1)
        return;
    const std::vector<CVertex>& old = m_controlPoints.Cells();

    // Degree lowering. Each segment is decided from its own points alone, so the new point
    // row is written front to back in one pass.
    std::vector<std::uint8_t> degrees = m_order.Degrees();
    std::vector<CVertex> cells;
    cells.reserve(old.size());
    bool lowered = false;
    for (int i = 0; i < m_segments; ++i) {
        const CVertex* p = old.data() + SegmentStart(i);
        const int d = degrees[static_cast<std::size_t>(i)];
        int c = d;
        if (d >= 2) {
            const double v = kDifferenceTolerance * p[0].SquaredDistanceTo(p[d]);
            c = NeededDegree(p, d, v);
        }
        if (c < d) {
            CVertex q[kMaxCurveDegree + 1];
            LowerDegree(p, d, c, q);
            cells.insert(cells.end(), q, q + c);
            degrees[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c);
            lowered = true;
        } else {
            cells.insert(cells.end(), p, p + d);
        }
    }
    cells.push_back(old.back());

    // Merging of straight pieces, from the last joint to the first. The joint's right side is
    // the line as merged so far: from the joint to the end of its run.
    std::vector<bool> removed(static_cast<std::size_t>(m_segments) + 1, false);
    std::vector<std::uint32_t> starts(static_cast<std::size_t>(m_segments) + 1);
    for (int i = 0, s = 0; i <= m_segments; ++i) {
        starts[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(s);
        if (i < m_segments)
            s += degrees[static_cast<std::size_t>(i)];
    }
    bool merged = false;
    std::uint32_t runEnd = starts[static_cast<std::size_t>(m_segments)];
    for (int i = m_segments - 1; i >= 1; --i) {
        const std::uint32_t joint = starts[static_cast<std::size_t>(i)];
        if (degrees[static_cast<std::size_t>(i - 1)] == 1 && degrees[static_cast<std::size_t>(i)] == 1) {
            const CVektor left = cells[joint] - cells[starts[static_cast<std::size_t>(i - 1)]];
            const CVektor right = cells[runEnd] - cells[joint];
            if (left.Angle(right) < kStraightAngle) {
                removed[static_cast<std::size_t>(i)] = true;
                merged = true;
                continue; // the run goes on to the left with the same end
            }
        }
        runEnd = joint;
    }
    if (!lowered && !merged)
        return;

    CKnotenvektor knots(m_knots);
    std::vector<std::uint8_t> keptDegrees;
    std::vector<CVertex> keptCells;
    if (merged) {
        // Runs of removed joints leave the knot vector in one piece each.
        for (int i = m_segments - 1; i >= 1;) {
            if (!removed[static_cast<std::size_t>(i)]) {
                --i;
                continue;
            }
            int first = i;
            while (first > 1 && removed[static_cast<std::size_t>(first - 1)])
                --first;
            knots.RemoveKnots(first, i - first + 1);
            i = first - 1;
        }
        keptDegrees.reserve(degrees.size());
        keptCells.reserve(cells.size());
        for (int i = 0; i < m_segments; ++i) {
            if (removed[static_cast<std::size_t>(i)])
                continue;
            keptDegrees.push_back(degrees[static_cast<std::size_t>(i)]);
        }
        // A removed joint is the first point of its segment (of degree 1).
        for (int i = 0; i < m_segments; ++i) {
            if (removed[static_cast<std::size_t>(i)])
                continue;
            const std::uint32_t s = starts[static_cast<std::size_t>(i)];
            keptCells.insert(keptCells.end(), cells.begin() + s,
                             cells.begin() + s + degrees[static_cast<std::size_t>(i)]);
        }
        keptCells.push_back(cells.back());
    } else {
        keptDegrees = std::move(degrees);
        keptCells = std::move(cells);
    }

    CPointGrid grid(static_cast<std::uint32_t>(keptCells.size()), 1);
    grid.Cells() = std::move(keptCells);
    m_controlPoints.Swap(grid);
    m_knots = std::move(knots);
    m_segments = static_cast<std::int32_t>(keptDegrees.size());
    m_order = COrder(std::move(keptDegrees));
    m_points = static_cast<std::int32_t>(m_controlPoints.GetColumns());
    CalcSegmentStarts();
}
