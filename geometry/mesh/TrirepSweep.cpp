// The first-intersection search between two meshes: both sorted along x, then a sweep over x
// on the threads of one parallel loop over blocks of the first mesh, skipping the blocks beyond
// the lowest crossing found, so the answer is the same at every thread count.
#include "geometry/mesh/TrirepSweep.h"

#include "geometry/mesh/Trirep.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Within this distance of z = 0 an end of the crossing segment is taken as the contact point.
constexpr double kContactPlaneBand = 0.1;

// Sorts the triangles for the sweep and returns how many lead the list with a finite key:
// the active triangles whose corners exist, the only ones the sweep has to look at. The keys
// and the position map are made before the first triangle moves, so a failed allocation
// leaves the mesh as it was. A list already in order, as a mesh that did not move since the
// last search has it, is only read.
std::int32_t SortForSweep(CTrirep& mesh)
{
    const std::span<CTripel> tris = mesh.Triangles();
    const std::size_t n = tris.size();
    const auto linkInside = [n](std::int32_t nb) { return nb == -1 || (nb >= 0 && std::size_t(nb) < n); };
    // (key, old position): ties keep the old order.
    std::vector<std::pair<double, std::int32_t>> order(n);
    bool placed = true; // every triangle knows its position, every link lies in the list
    for (std::size_t i = 0; i < n; ++i) {
        const CTripel& t = tris[i];
        order[i] = {t.active ? t.MinProjection() : DBL_MAX, static_cast<std::int32_t>(i)};
        placed = placed && std::size_t(t.index) == i && linkInside(t.neighbour[0]) && linkInside(t.neighbour[1]) &&
                 linkInside(t.neighbour[2]);
    }
    const bool inOrder = std::is_sorted(order.begin(), order.end());
    if (!inOrder)
        std::sort(order.begin(), order.end());
    std::int32_t swept = 0;
    while (std::size_t(swept) < n && order[std::size_t(swept)].first < DBL_MAX)
        ++swept;
    if (inOrder && placed)
        return swept;

    std::vector<std::int32_t> newPosition(n);
    for (std::size_t i = 0; i < n; ++i)
        newPosition[std::size_t(order[i].second)] = static_cast<std::int32_t>(i);
    // The texture coordinates beside the triangles go ahead of them (it may allocate: the
    // triangles have not moved yet).
    mesh.MoveIsoTexCoords(newPosition);
    // A triangle's links still name old positions until it is rewritten, once, where it lands.
    const auto rewrite = [&](std::size_t at) {
        CTripel& t = tris[at];
        t.index = static_cast<std::int32_t>(at);
        for (std::int32_t& nb : t.neighbour)
            nb = nb >= 0 && std::size_t(nb) < n ? newPosition[std::size_t(nb)] : -1;
    };
    // Each cycle of the permutation in place: position j takes the triangle from order[j];
    // a finished position points at itself.
    for (std::size_t i = 0; i < n; ++i) {
        if (std::size_t(order[i].second) == i) {
            if (newPosition[i] == static_cast<std::int32_t>(i))
                rewrite(i); // never moved (a finished cycle's positions are already rewritten)
            continue;
        }
        CTripel held = std::move(tris[i]);
        std::size_t j = i;
        for (;;) {
            const std::size_t from = std::size_t(order[j].second);
            order[j].second = static_cast<std::int32_t>(j);
            if (from == i) {
                tris[j] = std::move(held);
                rewrite(j);
                break;
            }
            tris[j] = std::move(tris[from]);
            rewrite(j);
            j = from;
        }
    }
    return swept;
}

// Shared state of one search. Only the best pair changes while the workers run.
struct SSweep {
    std::span<const CTripel> a; // the swept part of each list
    std::span<const CTripel> b;
    // The boxes of b's swept triangles side by side: the windows walk them many times, and a
    // box read there would otherwise be worked out from three points each time.
    std::vector<SBox3D> boxesB;
    double x2 = 0.0;            // largest x of b's box
    double w = 0.0;             // largest x extent of a triangle of b
    std::int64_t blockSize = 1; // triangles of a handed out at a time
    // The crossing pair with the lowest position in a found so far, as (i << 32) | j; kNoPair
    // while there is none. Every worker reads it once per triangle: on a cache line of its
    // own, so that the rare write does not evict the values above from the other caches.
    alignas(64) std::atomic<std::int64_t> best {kNoPair};
    static constexpr std::int64_t kNoPair = INT64_MAX;
};

// One worker's counts, on a cache line of its own.
struct alignas(64) SWorkerCounts {
    std::int64_t windowSteps = 0;
    std::int64_t pairTests = 0;
    std::int64_t triangleTests = 0;
};

// The first test of CTripel::IntersectTriangle, on boxes worked out once.
bool BoundsApart(const SBox3D& a, const SBox3D& b)
{
    return a.xmin > b.xmax || b.xmin > a.xmax || a.ymin > b.ymax || b.ymin > a.ymax || a.zmin > b.zmax ||
           b.zmin > a.zmax;
}

// Keeps the lower of the stored pair and `pair`.
void PublishPair(std::atomic<std::int64_t>& best, std::int64_t pair)
{
    std::int64_t seen = best.load(std::memory_order_relaxed);
    while (pair < seen && !best.compare_exchange_weak(seen, pair, std::memory_order_relaxed)) {
    }
}

// The triangles of a in block k, in order, each against its window of b; for each the first
// crossing triangle of b in list order is taken, so the pair of the lowest crossing position
// of a is the answer whatever the number of threads or the order in which blocks run. A block
// beyond the best position published is skipped, and a block stops at its first crossing.
void SweepBlock(SSweep& s, std::int64_t k, SWorkerCounts& counts)
{
    const std::span<const CTripel> a = s.a, b = s.b;
    const std::int64_t first = k * s.blockSize;
    const std::int64_t last = std::min<std::int64_t>(first + s.blockSize, std::int64_t(a.size()));
    if (first > (s.best.load(std::memory_order_relaxed) >> 32))
        return;
    const double firstXmin = a[std::size_t(first)].Bounds().xmin;
    if (firstXmin > s.x2)
        return;
    std::int64_t windowSteps = 0, pairTests = 0, triangleTests = 0;
    // The read-only values as locals, loaded once.
    const SBox3D* const boxes = s.boxesB.data();
    const std::size_t nb = b.size();
    const double x2 = s.x2, w = s.w;
    // The window of the block's first triangle starts at the first u that does not end before
    // it begins (b is sorted by smallest x); later triangles start no earlier.
    std::size_t j0 = std::size_t(
        std::partition_point(boxes, boxes + nb,
                             [xmin = firstXmin, w](const SBox3D& ub) { return xmin > ub.xmin + w; }) -
        boxes);
    for (std::int64_t i = first; i < last; ++i) {
        if (i > (s.best.load(std::memory_order_relaxed) >> 32))
            break;
        const CTripel& t = a[std::size_t(i)];
        const SBox3D tb = t.Bounds();
        // No later triangle starts before this one: none can reach b.
        if (tb.xmin > x2)
            break;
        bool found = false;
        for (std::size_t j = j0; j < nb; ++j) {
            const SBox3D& ub = boxes[j];
            ++windowSteps;
            if (tb.xmin > ub.xmin + w) {
                // u ends before t and every later triangle of the block begins.
                if (j == j0)
                    ++j0;
                continue;
            }
            if (ub.xmin > tb.xmax)
                break;
            ++pairTests;
            if (BoundsApart(tb, ub))
                continue;
            ++triangleTests;
            if (t.IntersectTriangle(b[j])) {
                PublishPair(s.best, (i << 32) | std::int64_t(j));
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    counts.windowSteps += windowSteps;
    counts.pairTests += pairTests;
    counts.triangleTests += triangleTests;
}

} // namespace

CVertex trisweep::ContactPoint(const CVertex& start, const CVertex& end)
{
    if (std::fabs(start.z) < kContactPlaneBand)
        return start;
    if (std::fabs(end.z) < kContactPlaneBand)
        return end;
    return {(start.x + end.x) / 2, (start.y + end.y) / 2, (start.z + end.z) / 2};
}

bool trisweep::FindFirstIntersection(CTrirep& a, CTrirep& b, CVertex* contact, SSearchStats* stats)
{
    if (stats)
        *stats = SSearchStats {};
    const bool same = &a == &b;
    if (!same) {
        // The callers keep both boxes current, so this reads the stored boxes.
        if (BoundsApart(a.GetBoundingBox(), b.GetBoundingBox()))
            return false;
    }

    // Both sorts at once; one mesh given twice is sorted once. A failed sort rethrows here.
    const auto sortStart = std::chrono::steady_clock::now();
    std::int32_t na = 0, nb = 0;
    if (same) {
        na = nb = SortForSweep(a);
    } else {
        CTrirep* const meshes[2] = {&a, &b};
        std::int32_t* const swept[2] = {&na, &nb};
        platform::ParallelFor(2, platform::ParallelSchedule::kStatic,
                              [&](std::int64_t k, int) { *swept[k] = SortForSweep(*meshes[k]); });
    }
    if (stats)
        stats->sortSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sortStart).count();

    b.CalcBoundingBox();
    SSweep s;
    s.a = a.GetTriangles().first(std::size_t(na));
    s.b = b.GetTriangles().first(std::size_t(nb));
    if (s.a.empty() || s.b.empty())
        return false;
    s.x2 = b.GetBoundingBox().xmax;
    s.boxesB.reserve(s.b.size());
    for (const CTripel& u : s.b) {
        const SBox3D& ub = s.boxesB.emplace_back(u.Bounds());
        s.w = std::max(s.w, ub.xmax - ub.xmin);
    }
    // Blocks of a handed out one at a time in increasing order: a thread the busy machine holds
    // back delays one block, not a whole share, and the blocks after the first crossing are
    // skipped. About eight blocks per thread, of at least kMinBlock triangles.
    constexpr std::int64_t kMinBlock = 32;
    const int threads = platform::ParallelThreadCount();
    s.blockSize = std::max<std::int64_t>(kMinBlock, na / (8 * std::int64_t(threads)));
    const std::int64_t blocks = (na + s.blockSize - 1) / s.blockSize;
    const int workers = platform::ParallelTeamSize(blocks, platform::ParallelCost {}, threads);
    std::vector<SWorkerCounts> counts(std::size_t(workers), SWorkerCounts {});
    platform::ParallelFor(
        blocks, platform::ParallelSchedule::kDynamic,
        [&](std::int64_t k, int thread) { SweepBlock(s, k, counts[std::size_t(thread)]); }, workers);

    if (stats) {
        stats->workers = workers;
        for (const SWorkerCounts& c : counts) {
            stats->windowSteps += c.windowSteps;
            stats->pairTests += c.pairTests;
            stats->triangleTests += c.triangleTests;
        }
    }
    const std::int64_t best = s.best.load(std::memory_order_relaxed);
    if (best == SSweep::kNoPair)
        return false;
    if (contact) {
        const CTripel& t = s.a[std::size_t(best >> 32)];
        const CTripel& u = s.b[std::size_t(best & 0xffffffff)];
        // The crossing was just confirmed; should the segment still fail, the centroid stands in.
        CVertex start = t.SpaceCentroid(), end = start;
        t.IntersectionSegment(u, start, end);
        *contact = t.MapToParam(ContactPoint(start, end));
    }
    return true;
}

void CTrirep::SortTrianglesForSweep()
{
    SortForSweep(*this);
}

bool CTrirep::FindFirstIntersection(CTrirep& a, CTrirep& b, CVertex* contact)
{
    return trisweep::FindFirstIntersection(a, b, contact, nullptr);
}
