// Cutting a mesh along a closed parameter loop: the loop's points go in coarse to fine (so
// that each location walk starts near its target and the early points spread over the
// loop), then every segment becomes a chain of marked edges.
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/mesh/Trirep.h"

#include <algorithm>
#include <limits>

namespace {

constexpr double kLoopClosure = tol::kConfusion; // first and last point closer than this: one point
// How often a segment whose edge cannot be forced is halved before it stays open.
constexpr int kMaxHalvings = 6;

// The segment as an edge chain; where the channel it crosses cannot be re-made (a fan of thin
// triangles along it), its middle goes in as a point and each half is forced on its own.
std::int32_t InsertConstraintHalving(CTrirep& mesh, std::int32_t a, std::int32_t b, std::int32_t start, int depth)
{
    const std::int32_t r = mesh.InsertConstraint(a, b, start);
    if (r >= 0 || depth <= 0)
        return r;
    const auto params = mesh.GetParamPoints();
    const CVertex pa = params[std::size_t(a)], pb = params[std::size_t(b)];
    const CVertex middle((pa.x + pb.x) / 2, (pa.y + pb.y) / 2, (pa.z + pb.z) / 2);
    const std::int32_t v = mesh.InsertPoint(middle, start >= 0 ? start : 0);
    if (v < 0 || v == a || v == b)
        return -1;
    const std::int32_t first = InsertConstraintHalving(mesh, a, v, start, depth - 1);
    const std::int32_t second = InsertConstraintHalving(mesh, v, b, first >= 0 ? first : start, depth - 1);
    return first < 0 ? -1 : second;
}

} // namespace

void CTrirep::TrimByLoop(const CVertexArray& loop)
{
    const std::int64_t n64 = loop.GetSize();
    if (n64 <= 0)
        return;
    if (n64 > std::numeric_limits<std::int32_t>::max() / 2)
        throw std::length_error("trim loop beyond int32 indices");
    const auto n = static_cast<std::int32_t>(n64);
    Reserve(GetElementCount() + 2 * n, static_cast<std::int32_t>(m_params.size()) + n, 0, 0);

    // Levels p down to 1 with p = ceil(log2(n + 1)): level k takes the indices i whose i + 1
    // has exactly k - 1 trailing zero bits.
    int levels = 0;
    while ((std::int64_t(1) << levels) < std::int64_t(n) + 1)
        ++levels;
    std::vector<std::int32_t> index(std::size_t(n), -1);
    std::int32_t start = 0;
    for (int k = levels; k >= 1; --k) {
        const std::int64_t step = std::int64_t(1) << k;
        for (std::int64_t i = (std::int64_t(1) << (k - 1)) - 1; i < n; i += step) {
            const std::int32_t v = InsertPoint(loop.GetAt(i), start);
            index[std::size_t(i)] = v;
            if (v >= 0)
                start = WalkToPoint(v, start);
        }
    }
    if (loop.ClosureGap() < kLoopClosure)
        index.back() = index.front();

    // The points in loop order, in place of their indices: a point outside the mesh drops out
    // and its neighbours join.
    std::vector<std::int32_t>& pts = index;
    pts.erase(std::remove_if(pts.begin(), pts.end(), [](std::int32_t v) { return v < 0; }), pts.end());
    std::vector<char> done(pts.empty() ? 0 : pts.size() - 1, 0);
    start = 0;
    for (std::size_t s = 0; s < done.size(); ++s) {
        if (pts[s] == pts[s + 1])
            continue;
        const std::int32_t r = MarkLoopEdge(pts[s], pts[s + 1], start);
        if (r >= 0) {
            done[s] = 1;
            start = r;
        }
    }
    SwapPassParam();
    start = 0;
    for (std::size_t s = 0; s < done.size(); ++s)
        if (!done[s] && pts[s] != pts[s + 1])
            start = InsertConstraintHalving(*this, pts[s], pts[s + 1], start, kMaxHalvings);
    Note(ETrirepEvent::TrimmedByLoop);
}
