// Volume integral of one bicubic patch, the area distribution of a 40 x 20 bicubic product
// surface and the bend of 200 patches around a roll axis, the last two at 1 .. N threads.

#include "geometry/core/VertexArray.h"
#include "geometry/surfaces/BezSurf.h"
#include "platform/ParallelFor.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A bicubic tube-like product surface: x along v, the section in y, z across u.
CBezSurf Product(int nu, int nv)
{
    const std::uint32_t columns = static_cast<std::uint32_t>(3 * nu + 1);
    const std::uint32_t rows = static_cast<std::uint32_t>(3 * nv + 1);
    CPointGrid net(columns, rows);
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c)
            net(c, r) = CVertex(2.0 * r, c, 10.0 + std::sin(0.2 * c) + 0.01 * r);
    return CBezSurf(net, std::vector<std::uint8_t>(static_cast<std::size_t>(nu), 3),
                    std::vector<std::uint8_t>(static_cast<std::size_t>(nv), 3), nullptr);
}

void BM_VolumeIntegralBicubic(benchmark::State& state)
{
    const auto power = Product(1, 1).CopyToPowerBasis();
    const CPatch& patch = power->GetPatch(0, 0);
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < 100000; ++i)
            sum += patch.VolumeIntegral(0.1, 0.2, 0.9, 0.8, 0.05, 0.6);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_VolumeIntegralBicubic)->Unit(benchmark::kMillisecond);

void BM_AreaDistribution(benchmark::State& state)
{
    const CBezSurf surface = Product(40, 20);
    platform::SetParallelThreadCount(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(surface.CalcAreaDistribution());
    platform::SetParallelThreadCount(0);
}
BENCHMARK(BM_AreaDistribution)->DenseRange(1, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrepareAlongAxis(benchmark::State& state)
{
    // 20 x 10 bilinear spans at the roll radius, each under 20 degrees: 200 patches bent.
    const double radius = 200.0;
    CPointGrid net(21, 11);
    for (std::uint32_t r = 0; r <= 10; ++r)
        for (std::uint32_t c = 0; c <= 20; ++c)
            net(c, r) = CVertex(30.0 * c, radius + std::sin(0.3 * c + 0.2 * r), 5.0 * r);
    const CBezSurf flat(net, std::vector<std::uint8_t>(20, 1), std::vector<std::uint8_t>(10, 1), nullptr);
    platform::SetParallelThreadCount(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CBezSurf surface = flat;
        surface.PrepareAlongAxis(radius, 3, 1, 0.001);
        benchmark::DoNotOptimize(surface.GetNu());
    }
    platform::SetParallelThreadCount(0);
}
BENCHMARK(BM_PrepareAlongAxis)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
