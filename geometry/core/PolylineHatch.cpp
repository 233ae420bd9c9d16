// Hatch segments of a closed polygon.

#include "geometry/core/PolylineAlgorithms.h"
#include "geometry/core/VertexArray.h"

#include <cfloat>

namespace {

struct SRange {
    // The range starts inverted so that the first projection replaces both ends.
    double low = DBL_MAX;
    double high = -DBL_MAX;
};

SRange Projections(const CVektor& u, std::span<const CVertex> points)
{
    SRange r;
    for (const CVertex& p : points) {
        const double t = u.x * p.x + u.y * p.y + u.z * p.z;
        r.low = std::min(r.low, t);
        r.high = std::max(r.high, t);
    }
    return r;
}

} // namespace

std::pair<CVertex, CVertex> ProjectionExtent(const CVektor& dir, std::span<const CVertex> points)
{
    // Scaling by a projection gives the point's foot on the line through the origin only at unit
    // length: dir (0, 2, 0) with points at y = -1 and 3 yields (0, -1, 0) and (0, 3, 0).
    const CVektor u = dir.Normalized();
    const SRange r = Projections(u, points);
    const CVektor low = u * r.low;
    const CVektor high = u * r.high;
    return {CVertex(low.x, low.y, low.z), CVertex(high.x, high.y, high.z)};
}
