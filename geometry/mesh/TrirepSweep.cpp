// The first-intersection search between two meshes: both sorted along x, then a sweep over x
// on one worker per processor that stops all workers at the first crossing pair.
#include "geometry/mesh/TrirepSweep.h"

#include "geometry/mesh/Trirep.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::atomic<int> g_workerSetting {0};
std::atomic<int> g_threadStartLimit {-1};
std::atomic<int> g_runningThreads {0};

// Within this distance of z = 0 an end of the crossing segment is taken as the contact point.
constexpr double kContactPlaneBand = 0.1;

// Starts a thread of the search. A refused start (by the system or by the test limit) throws
// std::system_error before anything runs; the thread counts as running until its body ends.
template <class F>
std::jthread StartThread(F&& body)
{
    for (int limit = g_threadStartLimit.load(); limit >= 0;) {
        if (limit == 0)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "thread start refused");
        if (g_threadStartLimit.compare_exchange_weak(limit, limit - 1))
            break;
    }
    g_runningThreads.fetch_add(1);
    try {
        return std::jthread([body = std::forward<F>(body)]() mutable {
            body();
            g_runningThreads.fetch_sub(1);
        });
    } catch (...) {
        g_runningThreads.fetch_sub(1);
        throw;
    }
}

// Sorts the triangles for the sweep and returns how many lead the list with a finite key:
// the active triangles whose corners exist, the only ones the sweep has to look at. The keys
// and the position map are made before the first triangle moves, so a failed allocation
// leaves the mesh as it was.
std::int32_t SortForSweep(CTrirep& mesh)
{
    const std::span<CTripel> tris = mesh.Triangles();
    const std::size_t n = tris.size();
    // (key, old position): ties keep the old order.
    std::vector<std::pair<double, std::int32_t>> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = {tris[i].active ? tris[i].MinProjection() : DBL_MAX, static_cast<std::int32_t>(i)};
    std::sort(order.begin(), order.end());
    std::vector<std::int32_t> newPosition(n);
    std::int32_t swept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        newPosition[std::size_t(order[i].second)] = static_cast<std::int32_t>(i);
        if (order[i].first < DBL_MAX)
            swept = static_cast<std::int32_t>(i + 1);
    }
    // Each cycle of the permutation in place: position j takes the triangle from order[j];
    // a finished position points at itself.
    for (std::size_t i = 0; i < n; ++i) {
        if (std::size_t(order[i].second) == i)
            continue;
        CTripel held = std::move(tris[i]);
        std::size_t j = i;
        for (;;) {
            const std::size_t from = std::size_t(order[j].second);
            order[j].second = static_cast<std::int32_t>(j);
            if (from == i) {
                tris[j] = std::move(held);
                break;
            }
            tris[j] = std::move(tris[from]);
            j = from;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        CTripel& t = tris[i];
        t.index = static_cast<std::int32_t>(i);
        for (std::int32_t& nb : t.neighbour)
            nb = nb >= 0 && std::size_t(nb) < n ? newPosition[std::size_t(nb)] : -1;
    }
    return swept;
}

// Shared state of one search. Only the result pair and the stop request change while the
// workers run; the mutex guards both.
struct SSweep {
    std::span<const CTripel> a; // the swept part of each list
    std::span<const CTripel> b;
    double x2 = 0.0;            // largest x of b's box
    double w = 0.0;             // largest x extent of a triangle of b
    std::int64_t stride = 1;
    std::mutex mutex;
    std::int32_t best1 = -1;
    std::int32_t best2 = -1;
    bool abandoned = false;     // a thread could not start: the others stop
};

struct SWorkerCounts {
    std::int64_t windowSteps = 0;
    std::int64_t pairTests = 0;
};

// Worker k takes a's positions k, k + P, k + 2P, ...: increasing smallest x, so its start in
// b only moves forward.
void SweepWorker(SSweep& s, std::int64_t start, SWorkerCounts& counts)
{
    std::int64_t windowSteps = 0, pairTests = 0;
    std::size_t j0 = 0;
    const std::size_t nb = s.b.size();
    for (std::int64_t i = start; i < std::int64_t(s.a.size()); i += s.stride) {
        {
            const std::lock_guard lock(s.mutex);
            if (s.best1 >= 0 || s.abandoned)
                break;
        }
        const CTripel& t = s.a[std::size_t(i)];
        // No later triangle of this worker starts before this one: none can reach b.
        if (t.bounds.xmin > s.x2)
            break;
        bool found = false;
        for (std::size_t j = j0; j < nb; ++j) {
            const CTripel& u = s.b[j];
            ++windowSteps;
            if (t.bounds.xmin > u.bounds.xmin + s.w) {
                // u ends before t and every later triangle of this worker begins.
                if (j == j0)
                    ++j0;
                continue;
            }
            if (u.bounds.xmin > t.bounds.xmax)
                break;
            ++pairTests;
            if (t.IntersectTriangle(u)) {
                const std::lock_guard lock(s.mutex);
                if (s.best1 < 0) {
                    s.best1 = static_cast<std::int32_t>(i);
                    s.best2 = static_cast<std::int32_t>(j);
                }
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    counts.windowSteps = windowSteps;
    counts.pairTests = pairTests;
}

bool BoxesApart(const SBox3D& p, const SBox3D& q)
{
    return p.xmin > q.xmax || q.xmin > p.xmax || p.ymin > q.ymax || q.ymin > p.ymax || p.zmin > q.zmax ||
           q.zmin > p.zmax;
}

} // namespace

int trisweep::ProcessorCount()
{
    // Initialised once, thread-safely, on the first search of the process.
    static const int count = [] {
        const unsigned n = std::thread::hardware_concurrency();
        return n > 0 ? static_cast<int>(n) : 1;
    }();
    return count;
}

void trisweep::SetWorkerCount(int n)
{
    g_workerSetting.store(n);
}

int trisweep::WorkerCount()
{
    const int n = g_workerSetting.load();
    return n > 0 ? n : ProcessorCount();
}

CVertex trisweep::ContactPoint(const CVertex& start, const CVertex& end)
{
    if (std::fabs(start.z) < kContactPlaneBand)
        return start;
    if (std::fabs(end.z) < kContactPlaneBand)
        return end;
    return {(start.x + end.x) / 2, (start.y + end.y) / 2, (start.z + end.z) / 2};
}

void trisweep::SetThreadStartLimit(int n)
{
    g_threadStartLimit.store(n);
}

int trisweep::RunningThreads()
{
    return g_runningThreads.load();
}

bool trisweep::FindFirstIntersection(CTrirep& a, CTrirep& b, CVertex* contact, SSearchStats* stats)
{
    if (stats)
        *stats = SSearchStats {};
    const bool same = &a == &b;
    if (!same) {
        // The callers keep both boxes current, so this reads the stored boxes.
        if (BoxesApart(a.GetBoundingBox(), b.GetBoundingBox()))
            return false;
    }

    // Both sorts at once; one mesh given twice is sorted once.
    std::int32_t na = 0, nb = 0;
    if (same) {
        na = nb = SortForSweep(a);
    } else {
        std::exception_ptr sortFailure;
        std::jthread sorter = StartThread([&a, &na, &sortFailure] {
            try {
                na = SortForSweep(a);
            } catch (...) {
                sortFailure = std::current_exception();
            }
        });
        nb = SortForSweep(b); // a failure here joins the sorter on the way out
        sorter.join();
        if (sortFailure)
            std::rethrow_exception(sortFailure);
    }

    b.CalcBoundingBox();
    SSweep s;
    s.a = a.GetTriangles().first(std::size_t(na));
    s.b = b.GetTriangles().first(std::size_t(nb));
    if (s.a.empty() || s.b.empty())
        return false;
    s.x2 = b.GetBoundingBox().xmax;
    for (const CTripel& u : s.b)
        s.w = std::max(s.w, u.bounds.xmax - u.bounds.xmin);
    // More workers than triangles of a would have nothing to do.
    const int workers = static_cast<int>(std::min<std::int64_t>(WorkerCount(), na));
    s.stride = workers;

    std::vector<SWorkerCounts> counts(std::size_t(workers), SWorkerCounts {});
    std::vector<std::jthread> threads;
    threads.reserve(std::size_t(workers - 1));
    try {
        for (int k = 1; k < workers; ++k)
            threads.push_back(StartThread([&s, k, &counts] { SweepWorker(s, k, counts[std::size_t(k)]); }));
    } catch (...) {
        {
            const std::lock_guard lock(s.mutex);
            s.abandoned = true;
        }
        for (std::jthread& t : threads)
            t.join();
        throw;
    }
    // The calling thread is worker 0.
    SweepWorker(s, 0, counts[0]);
    for (std::jthread& t : threads)
        t.join();

    if (stats) {
        stats->workers = workers;
        for (const SWorkerCounts& c : counts) {
            stats->windowSteps += c.windowSteps;
            stats->pairTests += c.pairTests;
        }
    }
    if (s.best1 < 0)
        return false;
    if (contact) {
        const CTripel& t = s.a[std::size_t(s.best1)];
        const CTripel& u = s.b[std::size_t(s.best2)];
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
