#pragma once
// Bernstein basis of degrees 0 .. 15 and the change of basis between power-basis
// coefficients and Bezier control points. The tables are constant data built by the
// compiler, so parallel evaluation reads them without any lock or start-up order. Kept in the
// core layer: the numeric solvers evaluate it as well as the curves and patches.

#include <cstdint>
#include <stdexcept>
#include <type_traits>

inline constexpr int kMaxBernsteinDegree = 15;

struct SBernsteinTable {
    static constexpr int kBinomialCells = 136; // 1 + 2 + ... + 16
    static constexpr int kConversionCells = 816; // sum over n of (n + 1)(n + 2) / 2

    std::int32_t size = kMaxBernsteinDegree + 1;
    // Row n holds C(n, 0) .. C(n, n).
    std::int32_t binomial[kBinomialCells] = {};
    // conversion[n][i][j] = C(i, j) / C(n, j) for j <= i <= n, one row of i + 1 values each.
    double conversion[kConversionCells] = {};
    std::int32_t binomialRow[kMaxBernsteinDegree + 1] = {};
    std::int32_t conversionRow[kMaxBernsteinDegree + 1][kMaxBernsteinDegree + 1] = {};

    constexpr const std::int32_t* Binomial(int n) const { return binomial + binomialRow[n]; }
    constexpr const double* Conversion(int n, int i) const { return conversion + conversionRow[n][i]; }
};

namespace bernstein_detail {

constexpr SBernsteinTable MakeTable()
{
    SBernsteinTable t;
    int pos = 0;
    for (int n = 0; n <= kMaxBernsteinDegree; ++n) {
        t.binomialRow[n] = pos;
        std::int32_t c = 1;
        for (int k = 0; k <= n; ++k) {
            t.binomial[pos + k] = c;
            c = c * (n - k) / (k + 1);
        }
        pos += n + 1;
    }
    pos = 0;
    for (int n = 0; n <= kMaxBernsteinDegree; ++n) {
        const std::int32_t* cn = t.binomial + t.binomialRow[n];
        for (int i = 0; i <= n; ++i) {
            const std::int32_t* ci = t.binomial + t.binomialRow[i];
            t.conversionRow[n][i] = pos;
            for (int j = 0; j <= i; ++j)
                t.conversion[pos + j] = static_cast<double>(ci[j]) / static_cast<double>(cn[j]);
            pos += i + 1;
        }
    }
    return t;
}

inline constexpr SBernsteinTable kTable = MakeTable();

[[noreturn]] void ThrowBadDegree(int n);

inline void CheckDegree(int n)
{
    if (n < 0 || n > kMaxBernsteinDegree)
        ThrowBadDegree(n);
}

// Applies f to every double component of a coefficient: the value itself, or x, y, z.
template <class T, class F>
inline void ForComponents(F&& f)
{
    if constexpr (std::is_floating_point_v<T>) {
        f([](T& v) -> T& { return v; });
    } else {
        f([](T& v) -> double& { return v.x; });
        f([](T& v) -> double& { return v.y; });
        f([](T& v) -> double& { return v.z; });
    }
}

} // namespace bernstein_detail

// The process-wide table. Kept as a call for the start-up sequence; the data is constant.
const SBernsteinTable& InitBernsteinTable();

// B[k] = C(n, k) t^k (1 - t)^(n - k) for k = 0 .. n; t outside [0, 1] extrapolates.
inline void EvalBernstein(double t, int n, double* B)
{
    bernstein_detail::CheckDegree(n);
    const std::int32_t* c = bernstein_detail::kTable.Binomial(n);
    const double s = 1.0 - t;
    B[n] = 1.0;
    for (int k = n - 1; k >= 0; --k)
        B[k] = s * B[k + 1];
    double p = 1.0;
    for (int k = 1; k <= n; ++k) {
        p *= t;
        B[k] = c[k] * p * B[k];
    }
}

// In place: the n + 1 power-basis coefficients of a segment in its local parameter
// u in [0, 1] become its Bezier control points. T is double or a point with x, y, z.
template <class T>
void PowerToBezier(int n, T* P)
{
    bernstein_detail::CheckDegree(n);
    bernstein_detail::ForComponents<T>([&](auto comp) {
        for (int i = n; i >= 1; --i) {
            const double* conv = bernstein_detail::kTable.Conversion(n, i);
            double sum = comp(P[0]);
            for (int j = 1; j <= i; ++j)
                sum += conv[j] * comp(P[j]);
            comp(P[i]) = sum; // only P[0 .. i - 1] are read later, still unchanged
        }
    });
}

// In place: Bezier control points back to power-basis coefficients.
template <class T>
void BezierToPower(int n, T* P)
{
    bernstein_detail::CheckDegree(n);
    const std::int32_t* cn = bernstein_detail::kTable.Binomial(n);
    bernstein_detail::ForComponents<T>([&](auto comp) {
        for (int i = n; i >= 1; --i) {
            const std::int32_t* ci = bernstein_detail::kTable.Binomial(i);
            double sum = 0.0;
            for (int j = 0; j <= i; ++j) {
                const double term = static_cast<double>(cn[i]) * ci[j] * comp(P[j]);
                sum += ((i - j) & 1) ? -term : term;
            }
            comp(P[i]) = sum;
        }
    });
}
