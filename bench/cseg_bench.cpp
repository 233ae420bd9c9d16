// Evaluation of a Bezier-segment curve: points and first and second derivatives on a curve of
// 1000 segments of mixed degrees 1 .. 15 with explicit knots, at parameters drawn at random
// over the whole range. Reports the time per evaluation and the allocations per evaluation,
// which must be zero: the basis values live in fixed local arrays.

#include "AllocationCounter.h"
#include "geometry/core/Grid2D.h"
#include "geometry/curves/Cseg.h"
#include "platform/Archive.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>

namespace {

constexpr int kSegments = 1000;

// Built through the stored form: points, degrees and knots exactly as a project file gives them.
CCseg MixedCurve()
{
    std::vector<std::uint8_t> degrees;
    std::vector<double> knots = {0.0};
    for (int i = 0; i < kSegments; ++i) {
        degrees.push_back(static_cast<std::uint8_t>(i % 15 + 1));
        knots.push_back(knots.back() + 0.5 + (i * 7919 % 13) / 13.0);
    }
    int points = 1;
    for (std::uint8_t d : degrees)
        points += d;
    CArchive ar(CArchive::store);
    ar << std::int32_t{kSegments} << std::int32_t{points} << knots.front() << knots.back() << std::int16_t{0}
       << std::int32_t{0x1000000};
    ar << CString();
    CKnotenvektor k;
    k.SetKnots(0, knots);
    k.Serialize(ar);
    for (int i = 0; i < points; ++i)
        ar << double(i) << double(i * 37 % 11) << double(i * 13 % 5);
    ar.Write(degrees.data(), degrees.size());
    const std::vector<std::uint8_t> bytes = ar.Detach();
    CArchive in{std::span<const std::uint8_t>(bytes)};
    CCseg c;
    c.Serialize(in);
    return c;
}

// xorshift: cheap, and no pattern the branch predictor could learn.
class Params {
public:
    Params(double a, double b) : m_a(a), m_scale((b - a) / 9007199254740992.0) {}
    double Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_a + m_scale * static_cast<double>(m_state >> 11);
    }

private:
    double m_a;
    double m_scale;
    std::uint64_t m_state = 0x9E3779B97F4A7C15u;
};

template <bool kPoint, bool kDerivs>
void BM_CsegEvaluate(benchmark::State& state)
{
    const CCseg curve = MixedCurve();
    Params params(curve.GetT0(), curve.GetTn());
    const std::uint64_t before = bench_alloc::Count();
    for (auto _ : state) {
        const double t = params.Next();
        if constexpr (kPoint) {
            CVertex p = curve.GetPoint(t);
            benchmark::DoNotOptimize(p);
        }
        if constexpr (kDerivs) {
            CVektor d[2];
            curve.GetDerivs(t, d);
            benchmark::DoNotOptimize(d);
        }
    }
    const std::uint64_t allocations = bench_alloc::Count() - before;
    state.counters["allocs/eval"] = benchmark::Counter(static_cast<double>(allocations) / state.iterations());
    state.counters["allocs"] = static_cast<double>(allocations);
}

} // namespace

BENCHMARK(BM_CsegEvaluate<true, true>)->Name("CsegGetPointAndDerivs/1000seg/deg1-15")->Iterations(10'000'000);
BENCHMARK(BM_CsegEvaluate<true, false>)->Name("CsegGetPoint/1000seg/deg1-15")->Iterations(10'000'000);
BENCHMARK(BM_CsegEvaluate<false, true>)->Name("CsegGetDerivs/1000seg/deg1-15")->Iterations(10'000'000);
