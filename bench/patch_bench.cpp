// Bicubic Bezier patch evaluation as the surfaces call it per sample point: the point, the
// five derivatives and the derivatives with the normal, 10^7 calls each on changing
// parameters. The calls work on fixed local arrays and allocate nothing.

#include "geometry/surfaces/Patch.h"

#include <benchmark/benchmark.h>
#include <cstdint>

namespace {

CPatch Bicubic()
{
    CPointGrid net(4, 4);
    for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t c = 0; c < 4; ++c)
            net(c, r) = CVertex(c + 0.1 * r, r - 0.05 * c, 0.3 * ((c * 7 + r * 3) % 5));
    return CPatch(std::move(net));
}

// Parameters walking through the square without a pattern the predictor could learn.
struct SWalk {
    double u = 0.1, v = 0.7;
    void Next()
    {
        u += 0.6180339887498949;
        v += 0.4142135623730951;
        if (u >= 1)
            u -= 1;
        if (v >= 1)
            v -= 1;
    }
};

constexpr std::int64_t kCalls = 10'000'000;

void BM_PatchEvaluate(benchmark::State& state)
{
    const CPatch patch = Bicubic();
    SWalk w;
    for (auto _ : state) {
        benchmark::DoNotOptimize(patch.Evaluate(w.u, w.v));
        w.Next();
    }
}
BENCHMARK(BM_PatchEvaluate)->Iterations(kCalls);

void BM_PatchGetDerivs(benchmark::State& state)
{
    const CPatch patch = Bicubic();
    SWalk w;
    CVektor d[5];
    for (auto _ : state) {
        patch.GetDerivs(w.u, w.v, d);
        benchmark::DoNotOptimize(d);
        w.Next();
    }
}
BENCHMARK(BM_PatchGetDerivs)->Iterations(kCalls);

void BM_PatchGetDerivsAndNormal(benchmark::State& state)
{
    const CPatch patch = Bicubic();
    SWalk w;
    CVektor d[3];
    for (auto _ : state) {
        patch.GetDerivsAndNormal(w.u, w.v, d);
        benchmark::DoNotOptimize(d);
        w.Next();
    }
}
BENCHMARK(BM_PatchGetDerivsAndNormal)->Iterations(kCalls);

} // namespace
