// The first-intersection search of the initial contact: a roll segment turned step by step
// onto the stock, each step one search, as the rolling technology iterates.
//   Stock: a cylinder of radius 20 along x over [-100, 100], 250 x 400 squares = 200,000
//     triangles (about 0.5 mm). Roll: the inner half of a torus band (groove radius 18 about a
//     centre circle of radius 150 round an axis parallel to y at height 150), a 40-degree
//     segment, 400 x 250 squares = 200,000 triangles (about 0.25 mm).
//   BM_FindFirstIntersection/threads: the segment's leading edge turns from 24.95 to 15.05
//     degrees in 100 steps of 0.1; the boxes overlap at every step, the groove edges touch the
//     stock from about 19.6 degrees on. Time is that of the 100 searches (sorts included;
//     turning the points and the box are outside); time_per_call is their mean, contacts the
//     number of true answers, pair_tests_per_call the pairs tested in the x windows (bounds,
//     then triangles), pair_fraction their share of NA x NB, triangle_tests_per_call those
//     whose bounds overlap, window_steps_per_call all triangles looked at in the windows,
//     sort_ms_per_call the wall time of the two sorts running side by side.
//   BM_SortTrianglesForSweep: one sort of the sorted roll segment after a turn of 0.1 degrees
//     (the turning mesh at every step) and without a turn (the mesh that stays).

#include "geometry/mesh/Trirep.h"
#include "geometry/mesh/TrirepSweep.h"
#include "platform/ParallelFor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// A grid of nu x nv squares over the parameter square (parameter points (u, v, 0)), two
// triangles a square, linked; closed in u (the last column joins the first) when `closedU`.
std::unique_ptr<CTrirep> GridMesh(int nu, int nv, bool closedU, const std::function<CVertex(double, double)>& f)
{
    auto mesh = std::make_unique<CTrirep>();
    const int columns = closedU ? nu : nu + 1;
    mesh->Reserve(2 * nu * nv, columns * (nv + 1), columns * (nv + 1), 0);
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i < columns; ++i) {
            const double u = double(i) / nu, v = double(j) / nv;
            mesh->AddParamPoint(CVertex(u, v, 0));
            mesh->AddPoint(f(u, v));
        }
    const auto at = [&](int i, int j) { return j * columns + (closedU ? i % nu : i); };
    // Square (i, j): lower (i, j), (i+1, j), (i, j+1) and upper (i+1, j+1), (i, j+1), (i+1, j).
    const auto lower = [&](int i, int j) {
        if (closedU)
            i = (i + nu) % nu;
        return i < 0 || i >= nu || j < 0 || j >= nv ? -1 : 2 * (j * nu + i);
    };
    const auto upper = [&](int i, int j) {
        const int l = lower(i, j);
        return l < 0 ? -1 : l + 1;
    };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            CTripel lo, up;
            lo.active = up.active = 1;
            const int cl[3] = {at(i, j), at(i + 1, j), at(i, j + 1)};
            const int cu[3] = {at(i + 1, j + 1), at(i, j + 1), at(i + 1, j)};
            for (int k = 0; k < 3; ++k) {
                lo.param[k] = lo.point[k] = cl[k];
                up.param[k] = up.point[k] = cu[k];
            }
            lo.neighbour[0] = upper(i, j);
            lo.neighbour[1] = upper(i - 1, j);
            lo.neighbour[2] = upper(i, j - 1);
            up.neighbour[0] = lower(i, j);
            up.neighbour[1] = lower(i + 1, j);
            up.neighbour[2] = lower(i, j + 1);
            mesh->AddTriangle(lo);
            mesh->AddTriangle(up);
        }
    return mesh;
}

std::unique_ptr<CTrirep> Stock()
{
    return GridMesh(250, 400, true, [](double u, double v) {
        const double a = 2.0 * std::numbers::pi * u;
        return CVertex(-100.0 + 200.0 * v, 20.0 * std::cos(a), 20.0 * std::sin(a));
    });
}

// The roll segment at rest: theta from 0 to 40 degrees about the roll axis (0 pointing down),
// phi over the half of the groove facing the axis.
std::unique_ptr<CTrirep> RollSegment()
{
    return GridMesh(400, 250, false, [](double u, double v) {
        const double theta = 40.0 * kDegree * u;
        const double phi = std::numbers::pi * (v - 0.5);
        const double rho = 150.0 - 18.0 * std::cos(phi);
        return CVertex(rho * std::sin(theta), 18.0 * std::sin(phi), 150.0 - rho * std::cos(theta));
    });
}

// The roll turned by alpha about its axis (parallel to y through (0, 0, 150)); bounds and box
// brought up to date as the caller of the search does.
void TurnRoll(CTrirep& roll, const std::vector<CVertex>& rest, double alpha)
{
    const double c = std::cos(alpha), s = std::sin(alpha);
    auto points = roll.Points();
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const CVertex& p = rest[i];
        const double dz = p.z - 150.0;
        points[i] = CVertex(c * p.x - s * dz, p.y, 150.0 + s * p.x + c * dz);
    }
    roll.Note(ETrirepEvent::Transformed);
    roll.CalcBoundingBox();
}

void Prepare(CTrirep& mesh)
{
    mesh.CalcBoundingBox();
}

void BM_FindFirstIntersection(benchmark::State& state)
{
    platform::SetParallelThreadCount(static_cast<int>(state.range(0)));
    auto stock = Stock();
    auto roll = RollSegment();
    Prepare(*stock);
    Prepare(*roll);
    const std::vector<CVertex> rest(roll->GetPoints().begin(), roll->GetPoints().end());
    const double pairs = double(stock->GetElementCount()) * double(roll->GetElementCount());
    constexpr int kSteps = 100;
    std::int64_t calls = 0, contacts = 0, pairTests = 0, triangleTests = 0, windowSteps = 0;
    double sortSeconds = 0.0;
    int workers = 0;
    for (auto _ : state) {
        double seconds = 0.0;
        for (int step = 0; step < kSteps; ++step) {
            // The leading edge at 24.95 - 0.1 step degrees: the segment starts there.
            TurnRoll(*roll, rest, (24.95 - 0.1 * step) * kDegree);
            trisweep::SSearchStats stats;
            CVertex contact;
            const auto t0 = std::chrono::steady_clock::now();
            const bool hit = trisweep::FindFirstIntersection(*stock, *roll, &contact, &stats);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            benchmark::DoNotOptimize(contact);
            ++calls;
            contacts += hit ? 1 : 0;
            pairTests += stats.pairTests;
            triangleTests += stats.triangleTests;
            sortSeconds += stats.sortSeconds;
            windowSteps += stats.windowSteps;
            workers = stats.workers;
        }
        state.SetIterationTime(seconds);
    }
    platform::SetParallelThreadCount(0);
    const double n = calls ? double(calls) : 1.0;
    state.counters["workers"] = workers;
    state.counters["time_per_call"] =
        benchmark::Counter(double(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["contacts"] = double(contacts) / n * kSteps;
    state.counters["pair_tests_per_call"] = double(pairTests) / n;
    state.counters["pair_fraction"] = double(pairTests) / n / pairs;
    state.counters["triangle_tests_per_call"] = double(triangleTests) / n;
    state.counters["window_steps_per_call"] = double(windowSteps) / n;
    state.counters["sort_ms_per_call"] = 1000.0 * sortSeconds / n;
}
BENCHMARK(BM_FindFirstIntersection)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// turned 1: the sorted roll segment turned by 0.1 degrees before each sort (back and forth;
// the turning mesh at every step of the iteration); 0: sorted and unchanged (the mesh that
// stays). The mesh is sorted in place, so no fresh memory is timed.
void BM_SortTrianglesForSweep(benchmark::State& state)
{
    const bool turned = state.range(0) != 0;
    auto roll = RollSegment();
    const std::vector<CVertex> rest(roll->GetPoints().begin(), roll->GetPoints().end());
    TurnRoll(*roll, rest, 20.0 * kDegree);
    roll->SortTrianglesForSweep();
    int step = 0;
    for (auto _ : state) {
        if (turned)
            TurnRoll(*roll, rest, (++step % 2 ? 19.9 : 20.0) * kDegree);
        const auto t0 = std::chrono::steady_clock::now();
        roll->SortTrianglesForSweep();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        benchmark::DoNotOptimize(roll->GetTriangles().data());
    }
    state.SetItemsProcessed(state.iterations() * roll->GetElementCount());
}
BENCHMARK(BM_SortTrianglesForSweep)->ArgName("turned")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
