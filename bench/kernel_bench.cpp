// Innermost routines of curve and surface evaluation: the Bernstein basis and the
// B-spline span search with its basis functions.

#include "geometry/core/Bernstein.h"
#include "geometry/curves/Knotenvektor.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

void BM_EvalBernstein(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    double B[16];
    double t = 0.0;
    for (auto _ : state) {
        t += 0.001;
        if (t > 1.0)
            t = 0.0;
        EvalBernstein(t, n, B);
        benchmark::DoNotOptimize(B);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EvalBernstein)->Arg(3)->Arg(15);

// An explicit (non-uniform) clamped cubic knot vector of the given span count.
CKnotenvektor ExplicitCubic(int spans)
{
    std::vector<double> knots(4, 0.0);
    double x = 0.0;
    for (int i = 1; i < spans; ++i) {
        x += 1.0 + 0.5 * (i % 3); // uneven spacing keeps it explicit
        knots.push_back(x);
    }
    x += 1.0;
    knots.insert(knots.end(), 4, x);
    CKnotenvektor k;
    k.SetKnots(4, std::move(knots));
    return k;
}

void BM_FindSpanAndBasis(benchmark::State& state)
{
    const CKnotenvektor k = ExplicitCubic(static_cast<int>(state.range(0)));
    const double end = k.GetKnot(k.GetCount() - 1);
    const double step = end / 9973.0;
    double N[16];
    double t = 0.0;
    for (auto _ : state) {
        t += step;
        if (t > end)
            t -= end;
        const int span = k.FindSpan(t);
        k.BasisFunctions(t, span, N);
        benchmark::DoNotOptimize(N);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FindSpanAndBasis)->Arg(10000);

} // namespace
