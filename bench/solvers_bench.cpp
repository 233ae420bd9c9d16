// The root of a Bernstein polynomial, as the curve intersections call it per span.

#include "geometry/core/Solvers.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Random coefficients in [-1, 1] whose ends differ in sign, from a fixed seed.
std::vector<double> SignChangingPolynomials(int n, int count)
{
    std::mt19937_64 random(20261214);
    const auto uniform = [&random] { return static_cast<double>(random() >> 11) * 0x1.0p-53 * 2.0 - 1.0; };
    std::vector<double> all;
    all.reserve(static_cast<std::size_t>(count) * (n + 1));
    for (int made = 0; made < count;) {
        double b[16];
        for (int i = 0; i <= n; ++i)
            b[i] = uniform();
        if (!(b[0] * b[n] < 0.0))
            continue;
        all.insert(all.end(), b, b + n + 1);
        ++made;
    }
    return all;
}

void BM_Bezsolve(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    constexpr int kCount = 1024;
    const std::vector<double> all = SignChangingPolynomials(n, kCount);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Bezsolve(all.data() + static_cast<std::size_t>(i) * (n + 1), n, 0.0, 1.0));
        i = (i + 1) % kCount;
    }
}
BENCHMARK(BM_Bezsolve)->Arg(3)->Arg(5)->Arg(15);

} // namespace
