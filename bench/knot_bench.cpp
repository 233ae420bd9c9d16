// Knot vector routines beside the textbook forms they replace: the span search against a
// plain binary search, the first-derivative basis against the general derivative table,
// and the whole-vector edits (seam rotation, sort and merge) on large vectors.

#include "geometry/curves/Knotenvektor.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// An explicit clamped vector of the given order and span count with uneven spacing.
CKnotenvektor ExplicitClamped(int order, int spans)
{
    std::vector<double> knots(static_cast<std::size_t>(order), 0.0);
    double x = 0.0;
    for (int i = 1; i < spans; ++i) {
        x += 1.0 + 0.5 * (i % 3);
        knots.push_back(x);
    }
    x += 1.0;
    knots.insert(knots.end(), static_cast<std::size_t>(order), x);
    CKnotenvektor k;
    k.SetKnots(order, std::move(knots));
    return k;
}

// Parameters in [0, end) in an order the branch predictor cannot learn, as surface
// evaluation and projections ask them: drawn as they are needed, since a short table of
// them repeats often enough for the predictor to learn it.
class ScatteredParams {
public:
    explicit ScatteredParams(double end) : m_scale(end / 9007199254740992.0) {}
    double Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_scale * static_cast<double>(m_state >> 11);
    }

private:
    double m_scale;
    std::uint64_t m_state = 0x9E3779B97F4A7C15u;
};

// The plain search: one data-dependent branch per halving. Out of line like the library
// routine, so that both pay one call.
[[gnu::noinline]] int TextbookFindSpan(const std::vector<double>& knots, int order, int spans, double t)
{
    const double* tk = knots.data() + (order > 0 ? order - 1 : 0);
    int lo = 0;
    int hi = spans;
    do {
        const int mid = (lo + hi) / 2;
        if (tk[mid] <= t)
            lo = mid;
        else
            hi = mid;
    } while (hi - lo > 1);
    return lo < spans - 1 ? lo : spans - 1;
}

void SpanSearch(benchmark::State& state, bool textbook)
{
    const CKnotenvektor k = ExplicitClamped(4, static_cast<int>(state.range(0)));
    const std::vector<double>& knots = k.GetKnotArray();
    ScatteredParams params(k.GetKnot(k.GetCount() - 1));
    for (auto _ : state) {
        const double t = params.Next();
        const int span = textbook ? TextbookFindSpan(knots, 4, k.GetSpans(), t) : k.FindSpan(t);
        benchmark::DoNotOptimize(span);
    }
}

void BM_FindSpan(benchmark::State& state) { SpanSearch(state, false); }
void BM_FindSpanTextbook(benchmark::State& state) { SpanSearch(state, true); }
BENCHMARK(BM_FindSpan)->Arg(64)->Arg(4096)->Arg(262144);
BENCHMARK(BM_FindSpanTextbook)->Arg(64)->Arg(4096)->Arg(262144);

// The textbook derivative table for derivative orders 0 .. n: basis values and knot
// differences in one triangle, then the two-row coefficient scheme per function. Kept out
// of line with n unknown to the caller, as the library routine is called.
[[gnu::noinline]] void TextbookDerivs(const std::vector<double>& U, int span, int p, double t, int n, double D[][16])
{
    const int s = span + p;
    double ndu[16][16];
    double left[16];
    double right[16];
    ndu[0][0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = t - U[static_cast<std::size_t>(s + 1 - j)];
        right[j] = U[static_cast<std::size_t>(s + j)] - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            ndu[j][r] = right[r + 1] + left[j - r];
            const double temp = ndu[r][j - 1] / ndu[j][r];
            ndu[r][j] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        ndu[j][j] = saved;
    }
    for (int j = 0; j <= p; ++j)
        D[0][j] = ndu[j][p];
    double a[2][16];
    for (int r = 0; r <= p; ++r) {
        int s1 = 0;
        int s2 = 1;
        a[0][0] = 1.0;
        for (int k = 1; k <= n; ++k) {
            double d = 0.0;
            const int rk = r - k;
            const int pk = p - k;
            if (r >= k) {
                a[s2][0] = a[s1][0] / ndu[pk + 1][rk];
                d = a[s2][0] * ndu[rk][pk];
            }
            const int j1 = rk >= -1 ? 1 : -rk;
            const int j2 = (r - 1 <= pk) ? k - 1 : p - r;
            for (int j = j1; j <= j2; ++j) {
                a[s2][j] = (a[s1][j] - a[s1][j - 1]) / ndu[pk + 1][rk + j];
                d += a[s2][j] * ndu[rk + j][pk];
            }
            if (r <= pk) {
                a[s2][k] = -a[s1][k - 1] / ndu[pk + 1][r];
                d += a[s2][k] * ndu[r][pk];
            }
            D[k][r] = d;
            std::swap(s1, s2);
        }
    }
    double factor = p;
    for (int k = 1; k <= n; ++k) {
        for (int j = 0; j <= p; ++j)
            D[k][j] *= factor;
        factor *= (p - k);
    }
}

// Values and first derivatives at scattered parameters; the span search is left out so
// that only the basis work is compared.
void FirstDerivs(benchmark::State& state, bool textbook)
{
    const int order = static_cast<int>(state.range(0));
    const CKnotenvektor k = ExplicitClamped(order, 64);
    ScatteredParams scattered(k.GetKnot(k.GetCount() - 1));
    std::vector<double> params(4096);
    std::vector<int> spans;
    for (double& t : params) {
        t = scattered.Next();
        spans.push_back(k.FindSpan(t));
    }
    CKnotenvektor::DerivRow D[16];
    int n = 1;
    benchmark::DoNotOptimize(n);
    std::size_t j = 0;
    for (auto _ : state) {
        if (textbook)
            TextbookDerivs(k.GetKnotArray(), spans[j], order - 1, params[j], n, D);
        else
            k.BasisFunctionDerivs(params[j], spans[j], n, D);
        j = (j + 1) & 4095;
        benchmark::DoNotOptimize(D);
        benchmark::ClobberMemory();
    }
}

void BM_FirstDerivs(benchmark::State& state) { FirstDerivs(state, false); }
void BM_FirstDerivsTextbook(benchmark::State& state) { FirstDerivs(state, true); }
BENCHMARK(BM_FirstDerivs)->Arg(3)->Arg(4)->Arg(6);
BENCHMARK(BM_FirstDerivsTextbook)->Arg(3)->Arg(4)->Arg(6);

// Moving the seam of a closed cubic direction of the given knot count to its middle.
void BM_RotateStart(benchmark::State& state)
{
    CKnotenvektor k = ExplicitClamped(4, static_cast<int>(state.range(0)) - 7);
    const double seam = k.GetSpanMid(k.GetSpans() / 2);
    k.InsertKnot(seam, 2);
    for (auto _ : state) {
        state.PauseTiming();
        CKnotenvektor work = k;
        state.ResumeTiming();
        work.RotateStart(seam);
        benchmark::DoNotOptimize(work.GetKnotArray().data());
    }
}
BENCHMARK(BM_RotateStart)->Arg(120000)->Unit(benchmark::kMillisecond);

// Sort and merge of a shuffled cubic vector (state.range(1) = 0) and of one whose interior
// knots all lie within the merge tolerance (1), which leaves a long cluster.
void BM_SortAndMerge(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<double> knots;
    if (state.range(1) == 0) {
        knots = ExplicitClamped(4, count - 7).GetKnotArray();
        std::uint64_t s = 12345;
        for (std::size_t i = knots.size() - 1; i > 0; --i) {
            s = s * 6364136223846793005u + 1442695040888963407u;
            std::swap(knots[i], knots[static_cast<std::size_t>(s >> 33) % (i + 1)]);
        }
    } else {
        knots.assign(static_cast<std::size_t>(count), 1.0);
        for (int i = 0; i < 4; ++i) {
            knots[static_cast<std::size_t>(i)] = 0.0;
            knots[knots.size() - 1 - static_cast<std::size_t>(i)] = 2.0;
        }
    }
    CKnotenvektor k;
    k.SetKnots(4, knots);
    for (auto _ : state) {
        state.PauseTiming();
        CKnotenvektor work = k;
        state.ResumeTiming();
        work.SortAndMerge();
        benchmark::DoNotOptimize(work.GetKnotArray().data());
    }
}
BENCHMARK(BM_SortAndMerge)->Args({120000, 0})->Args({120000, 1})->Unit(benchmark::kMillisecond);

} // namespace
