// The section formulas as the contour builders and the property pages call them: every closed
// form and solver, and the dimension solver in each mode per shape. One iteration is 10^5
// calls over a fixed spread of realistic sizes; items per second give the calls.

#include "rolling/SectionFormulas.h"
#include "rolling/SectionSizing.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace {

constexpr int kCalls = 100000;
constexpr double kFill = 0.9816825;

// Areas (mm²) and sizes (mm) of groove sections, from small finishing passes to large stock.
constexpr std::array<double, 8> kAreas = {120.0, 450.0, 900.0, 1800.0, 3200.0, 5200.0, 8100.0, 12500.0};
constexpr std::array<double, 8> kSizes = {12.0, 24.0, 33.0, 47.0, 63.0, 80.0, 101.0, 126.0};

template <class Call>
void RunCalls(benchmark::State& state, Call call)
{
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < kCalls; ++i)
            sum += call(i & 7);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{kCalls});
}

#define SECTION_BENCH(name, expr)                                                                  \
    void BM_##name(benchmark::State& state) { RunCalls(state, [](int i) { return expr; }); }        \
    BENCHMARK(BM_##name)->Unit(benchmark::kMicrosecond)

SECTION_BENCH(DiameterFromArea, DiameterFromArea(kAreas[i], 0.0));
SECTION_BENCH(RoundEdgeFlats, RoundEdgeFlats(kSizes[i]));
SECTION_BENCH(RoundEdgeArea, RoundEdgeArea(kSizes[i]));
SECTION_BENCH(RhombArea, RhombArea(kSizes[i] * 1.6, kSizes[i], 2.0, 1.0));
SECTION_BENCH(OvalArea, OvalArea(kSizes[i] * 1.8, kSizes[i]));
SECTION_BENCH(OvalHeightFromWidth, OvalHeightFromWidth(kSizes[i] * 1.5, kAreas[i]));
SECTION_BENCH(OvalWidthFromHeight, OvalWidthFromHeight(kSizes[i] * 0.6, kAreas[i]));
SECTION_BENCH(LensArea, LensArea(kSizes[i] * 0.6, kSizes[i], 0.0));
SECTION_BENCH(LensWidthFromHeight, LensWidthFromHeight(kSizes[i] * 0.6, kAreas[i], 0.0));
SECTION_BENCH(LensHeightFromWidth, LensHeightFromWidth(kSizes[i] * 1.5, kAreas[i], 0.0));
SECTION_BENCH(SquareAreaFromEdge, SquareAreaFromEdge(kSizes[i], kFill, false, {}));
SECTION_BENCH(SquareAreaFromEdgeRoundEdges, SquareAreaFromEdge(kSizes[i], kFill, true, {}));
SECTION_BENCH(SquareWidthFromArea, SquareWidthFromArea(kAreas[i], kFill, false, {}));
SECTION_BENCH(SquareWidthFromAreaRoundEdges, SquareWidthFromArea(kAreas[i], kFill, true, {}));
SECTION_BENCH(RhombTopRadius, RhombTopRadius(kAreas[i], kFill, 1.6, {}));
SECTION_BENCH(RhombSideRadius, RhombSideRadius(kAreas[i], kFill, 1.6, {}));
SECTION_BENCH(RhombHeightFromWidth, RhombHeightFromWidth(kAreas[i], kFill, kSizes[i] * 1.6, {}, {}));
SECTION_BENCH(RhombWidthFromHeight, RhombWidthFromHeight(kAreas[i], kFill, kSizes[i] * 0.5, {}, {}));
SECTION_BENCH(RhombAreaFromSize, RhombAreaFromSize(kSizes[i] * 1.6, kSizes[i], kFill, {}, {}));

// ComputeDimensions per shape (type word) and mode: 0 area, 1 diameter or edge, 2 area and
// width, 3 area and height, 4 width and height, 5 nothing usable.
void BM_ComputeDimensions(benchmark::State& state)
{
    SCSData data{};
    data.type = static_cast<std::uint32_t>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    // Widths and heights that suit every shape: a rhomb is at least as wide as the square of
    // its area and at most as high.
    RunCalls(state, [&data, mode](int i) {
        const double A = kAreas[i], s = kSizes[i];
        const double w = 1.25 * s * 1.6, h = 0.5 * s;
        SectionDimensions d{};
        switch (mode) {
        case 0: d = ComputeDimensions(data, A, kFill, 0.0, 0.0, 0.0); break;
        case 1: d = ComputeDimensions(data, 0.0, kFill, s, 0.0, 0.0); break;
        case 2: d = ComputeDimensions(data, A, kFill, 0.0, w, 0.0); break;
        case 3: d = ComputeDimensions(data, A, kFill, 0.0, 0.0, h); break;
        case 4: d = ComputeDimensions(data, 0.0, kFill, 0.0, w, h); break;
        default: d = ComputeDimensions(data, 0.0, kFill, 0.0, w, 0.0); break;
        }
        return d.area + d.ratio;
    });
}
BENCHMARK(BM_ComputeDimensions)
    ->ArgNames({"type", "mode"})
    ->ArgsProduct({{0x1, 0x2, 0x12, 0x4, 0x3, 0x5, 0x6, 0x8}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
