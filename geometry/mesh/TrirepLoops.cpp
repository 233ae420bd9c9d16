// Parameter-space loops of the trim edges around the active triangles.
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/mesh/TrirepLinks.h"

namespace {

constexpr double kLoopTol = tol::kConfusion;
constexpr std::size_t kStackHint = 10;
// A walk visits each (triangle, slot) state at most once per loop in a consistent mesh.
constexpr std::size_t kStepsPerTriangle = 3;

bool HasTrimEdge(const CTripel& t)
{
    return ((t.edgeFlags[0] | t.edgeFlags[1] | t.edgeFlags[2]) & EDGE_PARFACE) != 0;
}

} // namespace

std::unique_ptr<CVertexMatrix> CTrirep::ExtractBoundaryLoops()
{
    ClassifyRegions();
    InitVisitedFlags();
    std::unique_ptr<CVertexMatrix> loops;
    const auto add = [&loops](std::unique_ptr<CVertexArray> loop) {
        if (!loops)
            loops = std::make_unique<CVertexMatrix>();
        loops->Rows().push_back(std::move(*loop));
    };
    // Marks only grow here, so the search for the next boundary triangle goes on from the last.
    for (std::size_t i = 0; i < m_triangles.size(); ++i) {
        const CTripel& t = m_triangles[i];
        if (!t.active || t.visited || !HasTrimEdge(t))
            continue;
        auto loop = TraceBoundaryLoop(std::int32_t(i));
        if (!loop)
            continue;
        add(std::move(loop));
        while (auto next = TraceNextLoop(std::int32_t(i)))
            add(std::move(next));
    }
    return loops;
}

std::unique_ptr<CVertexArray> CTrirep::TraceBoundaryLoop(std::int32_t t)
{
    if (t < 0 || std::size_t(t) >= m_triangles.size())
        return nullptr;
    int e = 0;
    while (e < 3 && !(m_triangles[std::size_t(t)].edgeFlags[e] & EDGE_PARFACE))
        ++e;
    if (e == 3)
        return nullptr;
    const std::size_t np = m_params.size();
    const auto valid = [np](std::int32_t p) { return p >= 0 && std::size_t(p) < np; };
    const std::int32_t start = m_triangles[std::size_t(t)].param[(e + 2) % 3];
    if (!valid(start))
        return nullptr;
    auto loop = std::make_unique<CVertexArray>();
    loop->Add(m_params[std::size_t(start)]);
    std::int32_t c = t;
    int s = e;
    // Turns around the current vertex (corner s + 2 of c) through non-trim edges to the next
    // trim edge, and follows that against the triangle's own edge direction. A mesh that is not
    // oriented or not manifold may never lead back to the start: the walk ends after three steps
    // per triangle, with the points it reached.
    const std::size_t limit = kStepsPerTriangle * m_triangles.size();
    for (std::size_t step = 0; step < limit; ++step) {
        CTripel& cur = m_triangles[std::size_t(c)];
        int back = -1;
        const std::int32_t n = trilinks::Linked(m_triangles, c, s, back);
        if (n >= 0 && !(cur.edgeFlags[s] & EDGE_PARFACE)) {
            c = n;
            s = (back + 2) % 3;
            continue;
        }
        const std::int32_t idx = cur.param[(s + 1) % 3];
        if (valid(idx))
            loop->Add(m_params[std::size_t(idx)]);
        cur.visited = 1;
        s = (s + 2) % 3;
        if (idx == start)
            break;
    }
    Note(ETrirepEvent::VisitUsed);
    loop->RemoveDuplicates(kLoopTol);
    loop->RemoveCollinear(kLoopTol);
    if (loop->GetSize() < 4)
        return nullptr;
    return loop;
}

std::unique_ptr<CVertexArray> CTrirep::TraceNextLoop(std::int32_t t)
{
    if (t < 0 || std::size_t(t) >= m_triangles.size())
        return nullptr;
    std::vector<std::uint8_t> seen(m_triangles.size(), 0);
    std::vector<std::int32_t> stack;
    stack.reserve(kStackHint);
    stack.push_back(t);
    std::int32_t found = -1;
    while (!stack.empty()) {
        const std::int32_t c = stack.back();
        stack.pop_back();
        seen[std::size_t(c)] = 1;
        CTripel& cur = m_triangles[std::size_t(c)];
        if (!cur.visited) {
            cur.visited = 1;
            if (HasTrimEdge(cur)) {
                found = c;
                break;
            }
        }
        for (int k = 0; k < 3; ++k) {
            if (cur.edgeFlags[k] & EDGE_PARFACE)
                continue;
            const std::int32_t n = trilinks::Linked(m_triangles, c, k);
            if (n >= 0 && !seen[std::size_t(n)])
                stack.push_back(n);
        }
    }
    Note(ETrirepEvent::VisitUsed);
    return found >= 0 ? TraceBoundaryLoop(found) : nullptr;
}
