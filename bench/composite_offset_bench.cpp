// Offset of a groove contour of about 200 members: a zig-zag of 100 flanks with corner radii
// of 0.5 and 3 mm alternating, so that offsets inward make the tight arcs vanish and squeeze
// out edges, and outward offsets grow the arcs. Offsets of 1, 5 and 20 mm to both sides.
// Reports the time of one offset (copy of the contour included), the steps it used and
// whether it reached the distance.

#include "geometry/curves/Composite.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

CComposite GrooveContour(int flanks = 100)
{
    std::vector<CVertex> points;
    std::vector<double> radii;
    for (int i = 0; i <= flanks; ++i) {
        points.emplace_back(8.0 * i, i % 2 ? 6.0 : 0.0, 0.0);
        radii.push_back(i % 4 < 2 ? 0.5 : 3.0);
    }
    return CComposite(points, radii);
}

void BM_CompositeOffset(benchmark::State& state)
{
    const double d = static_cast<double>(state.range(0)) * (state.range(1) ? -1.0 : 1.0);
    const CComposite contour = GrooveContour();
    std::int32_t steps = 0;
    bool reached = false;
    std::int32_t members = 0;
    for (auto _ : state) {
        CComposite c(contour);
        reached = CompositeOffsetAccess::Offset(c, d, steps);
        members = c.GetSize();
        benchmark::DoNotOptimize(c.GetEndPoint());
    }
    state.counters["members_in"] = contour.GetSize();
    state.counters["members_out"] = members;
    state.counters["steps"] = steps;
    state.counters["reached"] = reached ? 1 : 0;
}
// Distance in mm, then 0 for outward (right of the direction, the groove's bottom side), 1 for inward.
BENCHMARK(BM_CompositeOffset)
    ->ArgsProduct({{1, 5, 20}, {0, 1}})
    ->ArgNames({"mm", "left"})
    ->Unit(benchmark::kMicrosecond);

// The same contour with 10 and 100 times the flanks, offset by 5 mm inward: the time per
// member stays flat when a step costs linear time in the members.
void BM_CompositeOffsetScaling(benchmark::State& state)
{
    const CComposite contour = GrooveContour(static_cast<int>(state.range(0)));
    std::int32_t steps = 0;
    for (auto _ : state) {
        CComposite c(contour);
        CompositeOffsetAccess::Offset(c, -5.0, steps);
        benchmark::DoNotOptimize(c.GetEndPoint());
    }
    state.counters["members_in"] = contour.GetSize();
    state.counters["steps"] = steps;
    state.counters["per_member"] = benchmark::Counter(static_cast<double>(contour.GetSize()),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompositeOffsetScaling)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
