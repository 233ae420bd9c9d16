// The root of a Bernstein polynomial, as the curve intersections call it per span; at degree 5
// beside a textbook Brent search on the same polynomials.

#include "geometry/core/Solvers.h"
#include "geometry/core/Tolerances.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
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

// Degree 5 from five real roots in [0, 1] (an odd count, so the ends differ in sign), in
// Bernstein form: each factor (t - r) has the coefficients -r and 1 - r.
std::vector<double> Quintics(bool clustered, int count)
{
    std::mt19937_64 random(20261215);
    const auto uniform = [&random] { return static_cast<double>(random() >> 11) * 0x1.0p-53; };
    std::vector<double> all;
    all.reserve(static_cast<std::size_t>(count) * 6);
    for (int made = 0; made < count; ++made) {
        double roots[5];
        if (clustered) {
            // Three roots within 2e-3 of a centre, two spread apart.
            const double centre = 0.2 + 0.6 * uniform();
            for (int i = 0; i < 3; ++i)
                roots[i] = centre + 1e-3 * (i - 1) * (1.0 + 0.1 * uniform());
            roots[3] = 0.05 * uniform();
            roots[4] = 1.0 - 0.05 * uniform();
        } else {
            // Wilkinson-like: evenly spaced, each nudged by a little of the spacing.
            for (int i = 0; i < 5; ++i)
                roots[i] = (i + 0.5) / 5.0 + 0.02 * (uniform() - 0.5);
        }
        std::vector<double> c = {1.0};
        for (double r : roots) {
            const int m = static_cast<int>(c.size()) - 1;
            std::vector<double> next(c.size() + 1, 0.0);
            for (int k = 0; k <= m + 1; ++k) {
                const double keep = k <= m ? (m + 1 - k) * c[static_cast<std::size_t>(k)] * -r : 0.0;
                const double step = k >= 1 ? k * c[static_cast<std::size_t>(k - 1)] * (1.0 - r) : 0.0;
                next[static_cast<std::size_t>(k)] = (keep + step) / (m + 1);
            }
            c = next;
        }
        all.insert(all.end(), c.begin(), c.end());
    }
    return all;
}

void BM_BezsolveQuintic(benchmark::State& state)
{
    constexpr int kCount = 1024;
    const std::vector<double> all = Quintics(state.range(0) != 0, kCount);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Bezsolve(all.data() + static_cast<std::size_t>(i) * 6, 5, 0.0, 1.0));
        i = (i + 1) % kCount;
    }
}
// 0: Wilkinson-like roots, 1: clustered roots.
BENCHMARK(BM_BezsolveQuintic)->ArgName("clustered")->Arg(0)->Arg(1);

// The value of the quintic at t by de Casteljau.
double QuinticAt(const double* b, double t)
{
    double r[6];
    for (int j = 0; j < 6; ++j)
        r[j] = b[j];
    for (int k = 5; k > 0; --k)
        for (int j = 0; j < k; ++j)
            r[j] = (1.0 - t) * r[j] + t * r[j + 1];
    return r[0];
}

// Reference: the textbook Brent search (inverse quadratic interpolation, secant, bisection) on
// [0, 1] to the parameter step at which Bezsolve stops.
double BrentRoot(const double* b)
{
    constexpr double kStep = tol::kParamConfusion / 100;
    double a = 0.0, fa = b[0];
    double c = 1.0, fc = b[5];
    double x = c, fx = fc;
    double d = c - a, e = d;
    for (int iteration = 0; iteration < 100; ++iteration) {
        if ((fx > 0.0) == (fc > 0.0)) {
            c = a;
            fc = fa;
            d = e = x - a;
        }
        if (std::fabs(fc) < std::fabs(fx)) {
            a = x;
            x = c;
            c = a;
            fa = fx;
            fx = fc;
            fc = fa;
        }
        const double m = 0.5 * (c - x);
        if (std::fabs(m) <= kStep || fx == 0.0)
            return x;
        if (std::fabs(e) >= kStep && std::fabs(fa) > std::fabs(fx)) {
            const double s = fx / fa;
            double p, q;
            if (a == c) {
                p = 2.0 * m * s;
                q = 1.0 - s;
            } else {
                const double qa = fa / fc, r = fx / fc;
                p = s * (2.0 * m * qa * (qa - r) - (x - a) * (r - 1.0));
                q = (qa - 1.0) * (r - 1.0) * (s - 1.0);
            }
            if (p > 0.0)
                q = -q;
            else
                p = -p;
            if (2.0 * p < std::min(3.0 * m * q - std::fabs(kStep * q), std::fabs(e * q))) {
                e = d;
                d = p / q;
            } else {
                d = e = m;
            }
        } else {
            d = e = m;
        }
        a = x;
        fa = fx;
        x += std::fabs(d) > kStep ? d : std::copysign(kStep, m);
        fx = QuinticAt(b, x);
    }
    return x;
}

void BM_BrentQuintic(benchmark::State& state)
{
    constexpr int kCount = 1024;
    const std::vector<double> all = Quintics(state.range(0) != 0, kCount);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BrentRoot(all.data() + static_cast<std::size_t>(i) * 6));
        i = (i + 1) % kCount;
    }
}
BENCHMARK(BM_BrentQuintic)->ArgName("clustered")->Arg(0)->Arg(1);

} // namespace
