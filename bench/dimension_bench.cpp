// Dimensions of template drawings in the mix of the pass templates (a title, widths and heights,
// radius notes with and without centre cross, an aligned dimension, running dimensions, a
// flag, a guide text): building them, the template's scale-and-rebuild, cloning, and the
// extents the sheet layout asks for. The counters give the time per display element (constant
// from 1,000 to 10,000 dimensions when the work is linear) and the milliseconds for the whole
// set; the extents count their allocations, which must be none.

#include "drawing/dimensions/BemGde.h"
#include "drawing/dimensions/BemLinear.h"
#include "drawing/dimensions/BemRadius.h"
#include "drawing/dimensions/BemRising.h"
#include "drawing/dimensions/BemText.h"

#include "AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using DimensionSet = std::vector<std::unique_ptr<CBem>>;

// One template's worth (20 dimensions), moved along x by the template index so that no two
// are equal.
void AddTemplate(DimensionSet& set, int index)
{
    using namespace bem_flags;
    const double x0 = 100.0 * (index % 50);
    const double w = 20.0 + index % 7;
    SBemStyle s;
    s.textHeight = 3.5 * 1.666;
    s.alignment = 0;
    set.push_back(std::make_unique<CBemText>(s, CVertex(x0 - w, -30, 0), CString(u"Pass 12 product side")));
    s.textHeight = 3.5;
    s.alignment = 8;
    s.lineOffsetFactor = 3.5;
    set.push_back(std::make_unique<CBemHorz>(s, CVertex(x0 - w, 0, 0), CVertex(x0 + w, 0, 0), CVertex(x0, 12, 0)));
    set.push_back(std::make_unique<CBemHorz>(s, CVertex(x0 - 2, 0, 0), CVertex(x0 + 2, 0, 0), CVertex(x0 + 9, 12, 0)));
    s.flags = kNoFirstExtension;
    s.lineOffsetFactor = -0.5;
    set.push_back(std::make_unique<CBemVert>(s, CVertex(x0 + w, 0, 0), CVertex(x0, 12, 0), CVertex(x0 + w, 12, 0)));
    s.flags = kNoSecondExtension;
    set.push_back(std::make_unique<CBemVert>(s, CVertex(x0, -12, 0), CVertex(x0 + w, 0, 0), CVertex(x0 + w, -12, 0)));
    s.flags = 0;
    s.lineOffsetFactor = 0;
    set.push_back(std::make_unique<CBemVert>(s, CVertex(x0 + 5, -3, 0), CVertex(x0 + 5, 3, 0), CVertex(x0 + 5, -3, 0)));
    s.flags = kArrowAtFirst;
    set.push_back(std::make_unique<CBemHorz>(s, CVertex(x0 + 8, 14, 0), CVertex(x0, 13, 0), CVertex(x0, 12, 0)));
    s.lineOffsetFactor = 1.1;
    s.flags = 0;
    const double q = 0.5 * w;
    const double c = std::cos(std::numbers::pi / 4);
    set.push_back(std::make_unique<CBemParallel>(s, CVertex(x0 + q * c, q * c, 0), CVertex(x0 - q * c, -q * c, 0),
                                                 CVertex(x0 - q * c, -q * c, 0), std::numbers::pi / 4));
    s.lineOffsetFactor = 0;
    s.markerSize = 0.5;
    for (int k = 0; k < 6; ++k) {
        s.flags = (k % 2) ? kCentreCross : 0;
        const double a = 0.3 + 0.9 * k;
        const CVertex centre(x0 + 2 * std::cos(a), 2 * std::sin(a), 0);
        const CVertex p(centre.x + 8 * std::cos(a), centre.y + 8 * std::sin(a), 0);
        set.push_back(CreateRadiusDimension(s, p, CVertex(p.x - 7 * std::cos(a), p.y - 7 * std::sin(a), 0), centre));
    }
    s.markerSize = 1.0;
    s.flags = 0;
    s.lineOffsetFactor = -4;
    set.push_back(std::make_unique<CBemRising>(s, CVertex(x0, 0, 0), CVertex(x0 + w, 0, 0), CVertex(0, -20, 0), CVertex()));
    set.push_back(std::make_unique<CBemRising>(s, CVertex(x0, 0, 0), CVertex(x0 + 2 * w, 0, 0), CVertex(0, -20, 0), CVertex()));
    s.flags = kArcMode | kDegreeSuffix | kAngleMode | kArrowAtFirst;
    s.lineOffsetFactor = 0;
    set.push_back(std::make_unique<CBemRising>(s, CVertex(x0, 40, 0), CVertex(x0 + 30, 10, 0), CVertex(x0, 50, 0),
                                               CVertex(x0, 10, 0)));
    s.flags = 0;
    set.push_back(std::make_unique<CBemFlag>(s, CVertex(x0 + w, 3, 0), CVertex(x0 + w + 1, 3, 0), CString(u"4")));
    auto guide = std::make_unique<CBemGuideText>();
    guide->Texts().value = u"guide";
    set.push_back(std::move(guide));
    s.alignment = 30;
    set.push_back(std::make_unique<CBemText>(s, CVertex(x0, -40, 0), CString(u"Scale 2:1")));
}

DimensionSet MakeSet(int count)
{
    DimensionSet set;
    set.reserve(static_cast<std::size_t>(count));
    for (int i = 0; static_cast<int>(set.size()) < count; ++i)
        AddTemplate(set, i);
    set.resize(static_cast<std::size_t>(count));
    return set;
}

std::size_t ElementCount(const DimensionSet& set)
{
    std::size_t n = 0;
    for (const auto& bem : set)
        n += bem->GetElementCount();
    return n;
}

// Allocations per display element and pass: constant across set sizes when the work is linear,
// whatever the allocator and the caches make of the time.
void Report(benchmark::State& state, const DimensionSet& set, std::uint64_t allocations)
{
    const double elements = static_cast<double>(ElementCount(set));
    state.counters["allocs_per_element"] =
        static_cast<double>(allocations) / (elements * static_cast<double>(state.iterations()));
    state.counters["dimensions"] = static_cast<double>(set.size());
    state.counters["elements"] = elements;
    state.counters["ns_per_element"] =
        benchmark::Counter(elements * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["ms_per_set"] = benchmark::Counter(1e-3, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}

void BM_DimensionBuild(benchmark::State& state)
{
    DimensionSet set;
    const std::uint64_t before = bench_alloc::Count();
    for (auto _ : state) {
        set = MakeSet(static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(set.data());
    }
    Report(state, set, bench_alloc::Count() - before);
}

void BM_DimensionScaleRebuild(benchmark::State& state)
{
    DimensionSet set = MakeSet(static_cast<int>(state.range(0)));
    bool shrink = true;
    const std::uint64_t before = bench_alloc::Count();
    for (auto _ : state) {
        // Down and up again by turns, so that long runs keep the same sizes.
        const double f = shrink ? 0.9 : 1 / 0.9;
        shrink = !shrink;
        for (auto& bem : set) {
            bem->Scale(f, 1);
            bem->Rebuild();
        }
        benchmark::DoNotOptimize(set.data());
    }
    Report(state, set, bench_alloc::Count() - before);
}

// Each pass replaces the copies of the pass before, as a sheet replaces its template copies
// (and as DimensionBuild replaces its set). Freeing all copies first and then cloning anew costs
// far more at 10,000 dimensions on glibc: the freed top of the heap is returned to the system
// and every page is faulted in again on the next pass.
void BM_DimensionClone(benchmark::State& state)
{
    const DimensionSet set = MakeSet(static_cast<int>(state.range(0)));
    DimensionSet copies;
    const std::uint64_t before = bench_alloc::Count();
    for (auto _ : state) {
        DimensionSet next;
        next.reserve(set.size());
        for (const auto& bem : set)
            next.push_back(bem->Clone());
        copies = std::move(next);
        benchmark::DoNotOptimize(copies.data());
    }
    Report(state, set, bench_alloc::Count() - before);
}

void BM_DimensionExtents(benchmark::State& state)
{
    const DimensionSet set = MakeSet(static_cast<int>(state.range(0)));
    const std::uint64_t before = bench_alloc::Count();
    for (auto _ : state) {
        SBox2D all;
        for (const auto& bem : set) {
            all.Add(bem->GetExtents());
            all.Add(bem->GetTextExtents(1.0));
        }
        benchmark::DoNotOptimize(all);
    }
    const std::uint64_t allocations = bench_alloc::Count() - before;
    state.counters["allocs"] = static_cast<double>(allocations);
    Report(state, set, allocations);
}

} // namespace

BENCHMARK(BM_DimensionBuild)->Name("DimensionBuild")->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DimensionScaleRebuild)->Name("DimensionScaleRebuild")->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DimensionClone)->Name("DimensionClone")->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DimensionExtents)->Name("DimensionExtents")->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
