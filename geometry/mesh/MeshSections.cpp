// Plane sections of a triangle mesh by a family of parallel planes. Pass 1 gives every triangle
// the range of plane indices that can cut it; pass 2 traces each plane on its own: it starts a
// walk at every candidate triangle in storage order and follows the section curve from
// neighbour to neighbour, attaching each triangle's segment to the polylines found so far.
//
// A plane looks only at the triangles whose index range holds it (bucketed once per run in
// storage order, which is the order a scan of all triangles would meet them in), so a plane
// costs the triangles it cuts rather than the whole mesh. Each thread owns one set of visited
// bits, one per triangle, cleared through the list of triangles it marked.

#include "geometry/core/Tolerances.h"
#include "geometry/mesh/Trirep.h"

#include "foundation/Progress.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/mesh/SectionRows.h"
#include "platform/CString.h"
#include "platform/ParallelFor.h"

#include <atomic>
#include <deque>
#include <stdexcept>

namespace {

constexpr double kSamePointSq = tol::kConfusion * tol::kConfusion;

// One thread's working state, kept across the planes it traces.
struct SPlaneWork {
    std::vector<std::uint64_t> visited; // one bit per triangle
    std::vector<std::int32_t> marked;   // the bits set, to clear them again
    std::vector<std::int32_t> stack;
    std::vector<std::deque<SSectionPoint>> polylines; // in the order they were started

    bool IsVisited(std::int32_t t) const { return (visited[std::size_t(t) >> 6] >> (t & 63)) & 1u; }
    void Mark(std::int32_t t)
    {
        visited[std::size_t(t) >> 6] |= std::uint64_t(1) << (t & 63);
        marked.push_back(t);
    }
    void ClearMarks()
    {
        for (std::int32_t t : marked)
            visited[std::size_t(t) >> 6] = 0;
        marked.clear();
    }
};

bool Same(const CVertex& a, const CVertex& b)
{
    return (a - b).Dot(a - b) < kSamePointSq;
}

// Attaches the cut P0-P1 to the first polyline (most recently started first) that has one of
// its ends at P0 or P1, else starts a new one. The neighbour behind the joined point is dropped.
void Attach(std::vector<std::deque<SSectionPoint>>& polylines, const CVertex& p0, std::int32_t& n0,
            const CVertex& p1, std::int32_t& n1)
{
    const CVektor d = p1 - p0;
    for (auto it = polylines.rbegin(); it != polylines.rend(); ++it) {
        std::deque<SSectionPoint>& line = *it;
        if (Same(p1, line.front().position)) {
            line.push_front({p0, d});
            n1 = -1;
            return;
        }
        if (Same(p0, line.front().position)) {
            line.push_front({p1, d});
            n0 = -1;
            return;
        }
        if (Same(p1, line.back().position)) {
            line.push_back({p0, d});
            n1 = -1;
            return;
        }
        if (Same(p0, line.back().position)) {
            line.push_back({p1, d});
            n0 = -1;
            return;
        }
    }
    polylines.push_back(std::deque<SSectionPoint>{{p0, d}, {p1, d}});
}

// Plane i of the family through the candidates (storage order); the polylines, most recently
// started first.
std::vector<CSectionResult::Polyline> TracePlane(std::span<CTripel> tris, const CSectionParams& params,
                                                 std::int32_t i, std::span<const std::int32_t> candidates,
                                                 SPlaneWork& work)
{
    const CVektor n = params.direction.Normalized();
    const STrianglePlane plane{CVertex() + params.direction * params.PlanePosition(i), n};
    const std::int32_t count = static_cast<std::int32_t>(tris.size());
    work.polylines.clear();
    for (std::int32_t g : candidates) {
        if (work.IsVisited(g))
            continue;
        work.stack.clear();
        work.stack.push_back(g);
        while (!work.stack.empty()) {
            const std::int32_t t = work.stack.back();
            work.stack.pop_back();
            if (work.IsVisited(t))
                continue;
            work.Mark(t);
            const CTripel& tri = tris[std::size_t(t)];
            if (i < tri.cornerValue[0] || i > tri.cornerValue[1])
                continue;
            CVertex p0, p1;
            std::int32_t n0 = -1, n1 = -1;
            if (tri.IntersectPlane(plane, p0, n0, p1, n1) != 0)
                continue;
            Attach(work.polylines, p0, n0, p1, n1);
            if (n0 >= 0 && n0 < count && !work.IsVisited(n0))
                work.stack.push_back(n0);
            if (n1 >= 0 && n1 < count && !work.IsVisited(n1))
                work.stack.push_back(n1);
        }
    }
    work.ClearMarks();
    std::vector<CSectionResult::Polyline> out;
    out.reserve(work.polylines.size());
    for (auto it = work.polylines.rbegin(); it != work.polylines.rend(); ++it)
        out.emplace_back(it->begin(), it->end());
    return out;
}

// Candidate triangles of every plane, in storage order: plane i's are
// index[start[i] .. start[i + 1]).
struct SPlaneBuckets {
    std::vector<std::int64_t> start;
    std::vector<std::int32_t> index;
};

SPlaneBuckets Bucket(std::span<const CTripel> tris, std::int32_t n)
{
    SPlaneBuckets b;
    b.start.assign(std::size_t(n) + 1, 0);
    const auto range = [n](const CTripel& t, std::int32_t& lo, std::int32_t& hi) {
        lo = std::max(t.cornerValue[0], 0);
        hi = std::min(t.cornerValue[1], n - 1);
    };
    for (const CTripel& t : tris) {
        std::int32_t lo, hi;
        range(t, lo, hi);
        for (std::int32_t i = lo; i <= hi; ++i)
            ++b.start[std::size_t(i) + 1];
    }
    for (std::size_t i = 1; i < b.start.size(); ++i)
        b.start[i] += b.start[i - 1];
    b.index.resize(std::size_t(b.start.back()));
    std::vector<std::int64_t> fill(b.start.begin(), b.start.end() - 1);
    for (std::size_t k = 0; k < tris.size(); ++k) {
        std::int32_t lo, hi;
        range(tris[k], lo, hi);
        for (std::int32_t i = lo; i <= hi; ++i)
            b.index[std::size_t(fill[std::size_t(i)]++)] = static_cast<std::int32_t>(k);
    }
    return b;
}

} // namespace

void CTrirep::RunSections(const CSectionParams& params, bool report)
{
    ClearSections();
    const std::int32_t n = std::max(params.planeCount, 0);
    auto result = std::make_unique<CSectionResult>();
    result->planes.resize(std::size_t(n));
    std::span<CTripel> tris = m_triangles;
    const std::int64_t triangleCount = static_cast<std::int64_t>(tris.size());

    platform::ParallelFor(triangleCount, platform::ParallelSchedule::kDynamic, [&](std::int64_t k, int) {
        tris[std::size_t(k)].GetSectionIndexRange(params);
    });
    const SPlaneBuckets buckets = Bucket(tris, n);

    const int threads = platform::ParallelThreadCount();
    std::vector<SPlaneWork> work(static_cast<std::size_t>(threads));
    for (SPlaneWork& w : work)
        w.visited.assign((tris.size() + 63) / 64, 0);

    const std::int32_t step = std::max(1, n / 100);
    std::atomic<std::int32_t> reported {0};
    platform::ParallelFor(n, platform::ParallelSchedule::kDynamic, [&](std::int64_t i, int thread) {
        const std::span<const std::int32_t> candidates(buckets.index.data() + buckets.start[std::size_t(i)],
                                                       std::size_t(buckets.start[std::size_t(i) + 1] - buckets.start[std::size_t(i)]));
        result->planes[std::size_t(i)] =
            TracePlane(tris, params, static_cast<std::int32_t>(i), candidates, work[std::size_t(thread)]);
        // Only the calling thread reports, so the callbacks never run on a worker.
        if (report && thread == 0 && i + 1 >= reported.load(std::memory_order_relaxed) + step) {
            const std::int32_t now = static_cast<std::int32_t>(i + 1);
            reported.exchange(now);
            ReportProgressText(PROGRESS_LABEL2, CString::Format("Processing cutting planes: %d / %d", now, n));
            ReportProgress(PROGRESS_SET_POS, now);
        }
    }, threads);
    m_sections = std::move(result);
}

void CTrirep::SectionByPlanes(const CSectionParams& params)
{
    if (!IsVisible())
        return;
    RunSections(params, false);
}

std::int32_t CTrirep::SectionByPlanesReport(const CSectionParams& params)
{
    if (!IsVisible())
        return 2;
    ReportProgress(PROGRESS_SET_UPPER, params.planeCount);
    ReportProgress(PROGRESS_SET_POS, 1);
    RunSections(params, true);
    return 0;
}

std::unique_ptr<CVertexMatrix> CTrirep::GetSection(std::int32_t index) const
{
    return SectionRows(m_sections.get(), index, [](const SSectionPoint& p) { return p.position; });
}

std::unique_ptr<CVertexArray> CSectionResult::GetPolyline(const CSectionResult& result, std::size_t k)
{
    if (result.planes.empty())
        throw std::out_of_range("section result without planes");
    const std::vector<Polyline>& plane = result.planes.front();
    if (plane.empty())
        return nullptr;
    if (k >= plane.size())
        throw std::out_of_range("section polyline index");
    if (plane[k].empty())
        return nullptr;
    auto out = std::make_unique<CVertexArray>();
    for (const SSectionPoint& p : plane[k])
        out->Add(p.position);
    out->RemoveDuplicates(tol::kConfusion);
    return out;
}
