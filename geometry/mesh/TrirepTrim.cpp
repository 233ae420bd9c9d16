// Cutting a mesh along a closed parameter loop: the loop's points go in coarse to fine (so
// that each location walk starts near its target and the early points spread over the
// loop), then every segment becomes a chain of marked edges.
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/mesh/Trirep.h"

#include <limits>

namespace {

constexpr double kLoopClosure = tol::kConfusion; // first and last point closer than this: one point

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

    std::vector<std::int32_t> pts;
    pts.reserve(index.size());
    for (const std::int32_t v : index)
        if (v >= 0)
            pts.push_back(v); // a point outside the mesh drops out; its neighbours join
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
            start = InsertConstraint(pts[s], pts[s + 1], start);
    Note(ETrirepEvent::TrimmedByLoop);
}
