// Hatch segments of a closed polygon, found by casting each hatch line through an edge tree.

#include "geometry/core/Constructions.h"
#include "geometry/core/EdgeTree.h"
#include "geometry/core/PolylineAlgorithms.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"

#include <cfloat>
#include <cmath>

namespace {

// After a crossing the walk goes on this far beyond it, so the same edge is not met again.
constexpr double kRestartStep = 0.001;

struct SRange {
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

double Snapped(double v)
{
    return std::fabs(v) < tol::kRoundOff ? 0.0 : v;
}

} // namespace

std::pair<CVertex, CVertex> ProjectionExtent(const CVektor& dir, std::span<const CVertex> points)
{
    const CVektor u = dir.Normalized();
    const SRange r = Projections(u, points);
    const CVektor low = u * r.low;
    const CVektor high = u * r.high;
    return {CVertex(low.x, low.y, low.z), CVertex(high.x, high.y, high.z)};
}

std::unique_ptr<CVertexArray> CVertexArray::HatchLines(const CVertexArray& polygon, const CVertex& reference,
                                                       double angle, double spacing)
{
    auto result = std::make_unique<CVertexArray>();
    result->SetSize(0, 10);
    if (!(spacing > 0.0) || polygon.GetSize() < 2)
        return result;

    const CVektor d(Snapped(std::cos(angle)), Snapped(std::sin(angle)), 0.0);
    const CVektor n(Snapped(-std::sin(angle)), Snapped(std::cos(angle)), 0.0);
    const SBox3D box = polygon.GetBoundingBox();
    const CVertex corners[4] = {{box.xmin, box.ymin, box.zmax},
                                {box.xmax, box.ymin, box.zmax},
                                {box.xmax, box.ymax, box.zmax},
                                {box.xmin, box.ymax, box.zmax}};
    const SRange across = Projections(n, corners);
    const SRange along = Projections(d, corners);
    const double refAcross = reference.x * n.x + reference.y * n.y + reference.z * n.z;
    const double refAlong = reference.x * d.x + reference.y * d.y + reference.z * d.z;
    const double first = std::ceil((across.low - refAcross) / spacing);
    const double stop = std::ceil((across.high - refAcross) / spacing);
    // A spacing tiny against the polygon would ask for lines without end (NaN fails too).
    if (!(stop - first <= kMaxHatchLines))
        return result;
    // Counted in integers: far from the reference, adding 1 to a double index changes nothing.
    const auto lines = static_cast<std::int64_t>(std::max(stop - first, 0.0));

    const std::unique_ptr<CEdgeTree> tree = CEdgeTree::Build(polygon);
    for (std::int64_t k = 0; k < lines; ++k) {
        const double i = first + static_cast<double>(k);
        const CVertex base = reference + n * (i * spacing);
        // From just outside the box to just beyond it on the other side.
        CVertex start = base + d * (along.low - 1.0 - refAlong);
        const CVertex end = base + d * (along.high + 1.0 - refAlong);
        bool inside = false;
        CVertex previous;
        for (;;) {
            const CKante remaining(start, end);
            if (!tree->AnyHit(remaining) && tree->Locate(start, box.xmax, box.ymax) != 0)
                break;
            // No crossing found although the start lies on an edge (or the crossing fell between
            // two cut pieces of it): there is no next point, so the line ends here.
            const double t = tree->FirstHit(remaining);
            if (t > 1.0)
                break;
            const CVertex hit = Lerp(start, end, t);
            if (inside) {
                result->Add(previous);
                result->Add(hit);
            }
            inside = !inside;
            previous = hit;
            CVertex next = hit;
            next.x += kRestartStep * d.x;
            next.y += kRestartStep * d.y;
            // Far from the origin the step can vanish in rounding; the walk must move on.
            if ((next - start).Dot(d) <= 0.0)
                break;
            start = next;
        }
    }
    return result;
}
