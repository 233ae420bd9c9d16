// Crossings of a closed polyline with an axis-parallel line, and the intersection of two
// interval lists (the inside intervals of a region minus its holes).

#include "geometry/core/PolylineAlgorithms.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A scan line that passes exactly through a vertex is moved off it by this much.
constexpr double kScanShift = tol::kLengthRounding;

bool AnyOnLine(const std::vector<CVertex>& points, int axis, double v)
{
    return std::any_of(points.begin(), points.end(), [&](const CVertex& p) { return p[axis] == v; });
}

// v moved off every vertex in direction dir (+1 or -1). Far from 0 the shift is below half a
// unit in the last place and the sum would round back to v, so every step moves by at least
// one representable value. Returns whether v was moved.
bool ShiftOffVertices(const std::vector<CVertex>& points, int axis, double& v, double dir)
{
    bool shifted = false;
    const double towards = dir * std::numeric_limits<double>::infinity();
    while (AnyOnLine(points, axis, v)) {
        const double step = v + dir * kScanShift;
        const double next = dir > 0.0 ? std::max(step, std::nextafter(v, towards))
                                      : std::min(step, std::nextafter(v, towards));
        if (next == v)
            break; // an infinite coordinate: there is nothing beyond it
        v = next;
        shifted = true;
    }
    return shifted;
}

// The sorted crossings of the line axis = v with the segments of the points.
void Crossings(const std::vector<CVertex>& points, int axis, double v, std::vector<double>& out)
{
    out.clear();
    const int other = 1 - axis;
    for (std::size_t k = 1; k < points.size(); ++k) {
        const CVertex& a = points[k - 1];
        const CVertex& b = points[k];
        if ((v < a[axis]) == (v < b[axis]))
            continue;
        const double oa = a[other];
        const double ob = b[other];
        out.push_back(oa == ob ? oa : oa + (ob - oa) * (v - a[axis]) / (b[axis] - a[axis]));
    }
    std::sort(out.begin(), out.end());
}

} // namespace

int CVertexArray::ScanCrossings(int code, double value, std::vector<double>& out) const
{
    out.clear();
    if (m_points.empty())
        return 0;
    // Only x and y scans are used; z or an unknown code finds nothing.
    if (code != 1 && code != 4 && code != 2 && code != 5)
        return 0;
    const int axis = (code == 1 || code == 4) ? 0 : 1;

    // An open polyline is scanned as closed, on a copy with its ends merged.
    CVertexArray closed;
    const std::vector<CVertex>* points = &m_points;
    if (ClosureGap() >= tol::kConfusion) {
        closed = *this;
        closed.ApplyEndActions(ENDS_CLOSED);
        points = &closed.m_points;
    }

    double v = value;
    const bool shifted = ShiftOffVertices(*points, axis, v, +1.0);
    Crossings(*points, axis, v, out);
    if (out.empty() || !shifted)
        return static_cast<int>(out.size());

    // Through a vertex: only what is inside on both sides of it counts.
    double below = value - kScanShift;
    below = std::min(below, std::nextafter(value, -std::numeric_limits<double>::infinity()));
    ShiftOffVertices(*points, axis, below, -1.0);
    std::vector<double> second;
    Crossings(*points, axis, below, second);
    if (second.empty()) {
        out.clear();
        return 0;
    }
    return IntersectIntervals(out, second, out);
}

int IntersectIntervals(const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& out)
{
    std::vector<double> result;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i + 1 < a.size() && j + 1 < b.size()) {
        const double lo = std::max(a[i], b[j]);
        const double hi = std::min(a[i + 1], b[j + 1]);
        if (lo < hi) {
            result.push_back(lo);
            result.push_back(hi);
        }
        bool nextA = hi >= a[i + 1];
        bool nextB = hi >= b[j + 1];
        if (!nextA && !nextB)
            nextA = nextB = true; // NaN ends compare false: move on rather than loop
        if (nextA)
            i += 2;
        if (nextB)
            j += 2;
    }
    out.swap(result);
    return static_cast<int>(out.size());
}
