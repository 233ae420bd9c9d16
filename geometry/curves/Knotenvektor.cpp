#include "geometry/curves/Knotenvektor.h"

#include "geometry/core/RefusedGeometry.h"
#include "geometry/core/Tolerances.h"
#include "platform/Archive.h"
#include "platform/SubscriptError.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

IMPLEMENT_SERIAL(CKnotenvektor, CObject, 1 | VERSIONABLE_SCHEMA)

namespace {

constexpr double kKnotTol = CKnotenvektor::kKnotTol;

// The knot that follows b in a cluster: kKnotTol above it, or kClusterUlps ulps where
// kKnotTol is too small a step to be kept (from |b| = 1024; at 16384 b + kKnotTol == b).
double NextClusterKnot(double b)
{
    if (!std::isfinite(b))
        return b;
    const double ulp = std::nextafter(std::fabs(b), std::numeric_limits<double>::infinity()) - std::fabs(b);
    return b + std::max(kKnotTol, CKnotenvektor::kClusterUlps * ulp);
}

void CheckOrder(int order)
{
    if (order < 0 || order > CKnotenvektor::kMaxOrder)
        throw CRefusedGeometry("A knot vector order must lie between 0 and 16, not " + std::to_string(order) + ".");
}

// Before values are written out: a uniform vector may claim far more knots than memory holds.
void CheckKnotCount(std::int64_t count)
{
    if (count > CKnotenvektor::kMaxKnots)
        throw CRefusedGeometry("A knot vector of " + std::to_string(count) + " knots is beyond the limit of " +
                               std::to_string(CKnotenvektor::kMaxKnots) + ".");
}

// Ascending with NaN last. A damaged file may hold NaN, for which < is no strict weak
// order and std::sort gives no sorted result; the numbers alone are sorted with < as ever.
void SortKnots(std::vector<double>& v)
{
    const auto numbers = std::partition(v.begin(), v.end(), [](double x) { return x == x; });
    std::sort(v.begin(), numbers);
}

// The basis values of degree P >= 1 from the 2P knots around the span, as GatherSpanKnots
// lays them out (the Cox-de Boor recursion in place; a difference of 0 or less, or NaN, gives
// zeros). One instance per degree unrolls the loops.
template <int P>
void BasisOfDegree(const double* U, double t, double* N)
{
    double left[P + 1];
    double right[P + 1];
    N[0] = 1.0;
    for (int j = 1; j <= P; ++j) {
        left[j] = t - U[P - j];
        right[j] = U[P + j - 1] - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double d = right[r + 1] + left[j - r];
            const double temp = d > 0.0 ? N[r] / d : 0.0; // repeated knots give zeros
            N[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        N[j] = saved;
    }
}

using BasisFn = void (*)(const double*, double, double*);

template <std::size_t... P>
constexpr std::array<BasisFn, sizeof...(P)> MakeBasis(std::index_sequence<P...>)
{
    return {&BasisOfDegree<static_cast<int>(P) + 1>...};
}

// Degrees 1 .. 15 at index degree - 1.
constexpr auto kBasis = MakeBasis(std::make_index_sequence<CKnotenvektor::kMaxOrder - 1>{});

// Values and first derivatives of degree P >= 1 from the 2P knots around the span, as
// GatherSpanKnots lays them out: the operations of the general derivative table for one
// derivative in the same order, so that the results agree to the bit, without the table.
// The recursion runs up to degree P - 1 in place; the last level's knot differences and
// lower-degree values also give the derivatives. One instance per degree unrolls the loops.
// True when every knot difference divided by was positive.
template <int P>
bool FirstDerivsOfDegree(const double* U, double t, CKnotenvektor::DerivRow* D)
{
    bool positive = true;
    double left[P + 1];
    double right[P + 1];
    for (int j = 1; j <= P; ++j) {
        left[j] = t - U[P - j];
        right[j] = U[P + j - 1] - t;
    }
    double* const N = D[0];
    N[0] = 1.0;
    for (int j = 1; j < P; ++j) {
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double diff = right[r + 1] + left[j - r];
            positive &= diff > 0.0;
            const double temp = N[r] / diff;
            N[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        N[j] = saved;
    }
    // The table divides 1 and -1 by every difference; -1 / d is -(1 / d) to the bit unless d
    // is NaN, whose sign the division keeps.
    const double factor = P;
    double saved = 0.0;
    double prevInv = 0.0;
    double prevValue = 0.0;
    for (int r = 0; r < P; ++r) {
        const double diff = right[r + 1] + left[P - r];
        positive &= diff > 0.0;
        const double value = N[r];
        const double temp = value / diff;
        N[r] = saved + right[r + 1] * temp;
        saved = left[P - r] * temp;
        const double inv = 1.0 / diff;
        const double minusInv = diff == diff ? -inv : -1.0 / diff;
        double d = 0.0;
        if (r >= 1)
            d = prevInv * prevValue;
        d += minusInv * value;
        D[1][r] = d * factor;
        prevInv = inv;
        prevValue = value;
    }
    N[P] = saved;
    D[1][P] = prevInv * prevValue * factor;
    return positive;
}

using FirstDerivsFn = bool (*)(const double*, double, CKnotenvektor::DerivRow*);

template <std::size_t... P>
constexpr std::array<FirstDerivsFn, sizeof...(P)> MakeFirstDerivs(std::index_sequence<P...>)
{
    return {&FirstDerivsOfDegree<static_cast<int>(P) + 1>...};
}

// Degrees 1 .. 15 at index degree - 1.
constexpr auto kFirstDerivs = MakeFirstDerivs(std::make_index_sequence<CKnotenvektor::kMaxOrder - 1>{});

// Rows 0 .. n of the basis table by the full triangle of derivatives (the textbook algorithm),
// one instance per degree P >= 1, so that the loops unroll. U as for
// FirstDerivsOfDegree. N >= 0 fixes the row count at compile time (the second derivatives the
// surfaces ask for most): the same operations in the same order, every loop unrolled. True
// when every knot difference divided by was positive.
template <int P, int N = -1>
bool DerivsOfDegree(const double* U, double t, int rows, CKnotenvektor::DerivRow* D)
{
    bool positive = true;
    // As the callers ask; said here so that no loop seems to leave the table.
    const int n = N >= 0 ? std::min(N, P) : std::min(rows, P);
    double ndu[P + 1][P + 1];
    double left[P + 1];
    double right[P + 1];
    ndu[0][0] = 1.0;
    for (int j = 1; j <= P; ++j) {
        left[j] = t - U[P - j];
        right[j] = U[P + j - 1] - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            ndu[j][r] = right[r + 1] + left[j - r];
            positive &= ndu[j][r] > 0.0;
            const double temp = ndu[r][j - 1] / ndu[j][r];
            ndu[r][j] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        ndu[j][j] = saved;
    }
    for (int j = 0; j <= P; ++j)
        D[0][j] = ndu[j][P];

    double a[2][P + 1];
    for (int r = 0; r <= P; ++r) {
        int s1 = 0;
        int s2 = 1;
        a[0][0] = 1.0;
        for (int k = 1; k <= n; ++k) {
            double d = 0.0;
            const int rk = r - k;
            const int pk = P - k;
            if (r >= k) {
                a[s2][0] = a[s1][0] / ndu[pk + 1][rk];
                d = a[s2][0] * ndu[rk][pk];
            }
            const int j1 = rk >= -1 ? 1 : -rk;
            const int j2 = (r - 1 <= pk) ? k - 1 : P - r;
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
    double factor = P;
    for (int k = 1; k <= n; ++k) {
        for (int j = 0; j <= P; ++j)
            D[k][j] *= factor;
        factor *= (P - k);
    }
    return positive;
}

using DerivsFn = bool (*)(const double*, double, int, CKnotenvektor::DerivRow*);

template <int N, std::size_t... P>
constexpr std::array<DerivsFn, sizeof...(P)> MakeDerivs(std::index_sequence<P...>)
{
    return {&DerivsOfDegree<static_cast<int>(P) + 1, N>...};
}

// Degrees 1 .. 15 at index degree - 1: any row count, and rows 0 .. 2.
constexpr auto kDerivs = MakeDerivs<-1>(std::make_index_sequence<CKnotenvektor::kMaxOrder - 1>{});
constexpr auto kSecondDerivs = MakeDerivs<2>(std::make_index_sequence<CKnotenvektor::kMaxOrder - 1>{});

} // namespace

CKnotenvektor::CKnotenvektor() = default;

CKnotenvektor::CKnotenvektor(int order, int spans)
{
    CheckOrder(order);
    if (spans < 0)
        throw CRefusedGeometry("A knot vector has no negative span count.");
    if (spans > INT_MAX - CountFor(order, 0))
        throw CRefusedGeometry("A span count of " + std::to_string(spans) + " gives more than 2^31 - 1 knots.");
    m_order = static_cast<std::uint8_t>(order);
    m_spans = spans;
    m_count = CountFor(order, spans);
}

CKnotenvektor::CKnotenvektor(const std::vector<double>& values, const std::vector<int>& multiplicities, int order)
{
    CheckOrder(order);
    if (values.size() != multiplicities.size())
        throw CRefusedGeometry("The knot values and their multiplicities differ in number.");
    std::int64_t total = 0;
    for (int m : multiplicities) {
        if (m < 0 || m > kMaxOrder)
            throw CRefusedGeometry("A knot multiplicity must lie between 0 and 16.");
        total += m;
    }
    CheckKnotCount(total);
    std::vector<double> knots;
    knots.reserve(static_cast<std::size_t>(total));
    for (std::size_t i = 0; i < values.size(); ++i)
        knots.insert(knots.end(), static_cast<std::size_t>(multiplicities[i]), values[i]);
    m_order = static_cast<std::uint8_t>(order);
    SetExplicit(std::move(knots));
    if (m_spans < 0)
        throw CRefusedGeometry("Too few knots for the order.");
    SortAndMerge();
    CheckUniform();
}

CKnotenvektor::CKnotenvektor(const CKnotenvektor& other)
    : CObject(other), m_uniform(other.m_uniform), m_order(other.m_order), m_spans(other.m_spans),
      m_count(other.m_count), m_knots(other.m_uniform ? std::vector<double>{} : other.m_knots)
{
}

CKnotenvektor& CKnotenvektor::operator=(const CKnotenvektor& other)
{
    if (this != &other) {
        m_uniform = other.m_uniform;
        m_order = other.m_order;
        m_spans = other.m_spans;
        m_count = other.m_count;
        if (m_uniform)
            m_knots.clear();
        else
            m_knots = other.m_knots;
    }
    return *this;
}

CKnotenvektor::CKnotenvektor(CKnotenvektor&& other) noexcept
    : CObject(other), m_uniform(other.m_uniform), m_order(other.m_order), m_spans(other.m_spans),
      m_count(other.m_count), m_knots(std::move(other.m_knots))
{
}

CKnotenvektor& CKnotenvektor::operator=(CKnotenvektor&& other) noexcept
{
    if (this != &other) {
        m_uniform = other.m_uniform;
        m_order = other.m_order;
        m_spans = other.m_spans;
        m_count = other.m_count;
        m_knots = std::move(other.m_knots);
    }
    return *this;
}

void CKnotenvektor::SetKnots(int order, std::vector<double> knots)
{
    CheckOrder(order);
    if (static_cast<std::int64_t>(knots.size()) < CountFor(order, 0))
        throw CRefusedGeometry("Too few knots for the order.");
    CheckKnotCount(static_cast<std::int64_t>(knots.size()));
    m_order = static_cast<std::uint8_t>(order);
    SetExplicit(std::move(knots));
    CheckUniform();
}

void CKnotenvektor::SetExplicit(std::vector<double> knots)
{
    CheckKnotCount(static_cast<std::int64_t>(knots.size()));
    m_uniform = 0;
    m_knots = std::move(knots);
    m_count = static_cast<std::int32_t>(m_knots.size());
    m_spans = SpansFor(m_order, m_count);
}

// ---------------------------------------------------------------- uniform form

double CKnotenvektor::UniformKnot(int index) const
{
    const int base = Base();
    if (index <= base)
        return 0.0;
    if (index < m_count - m_order)
        return index - base;
    return m_spans;
}

double CKnotenvektor::At(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_knots.size()))
        ThrowSubscript();
    return m_knots[static_cast<std::size_t>(index)];
}

void CKnotenvektor::CheckUniform()
{
    if (!m_uniform) {
        bool uniform = static_cast<int>(m_knots.size()) == m_count && m_spans >= 0;
        for (int j = 0; uniform && j < m_count; ++j)
            uniform = m_knots[static_cast<std::size_t>(j)] == UniformKnot(j);
        if (!uniform)
            return;
    }
    m_uniform = 1;
    m_knots.clear();
    m_knots.shrink_to_fit();
}

void CKnotenvektor::Expand()
{
    if (!m_uniform)
        return;
    CheckKnotCount(m_count);
    m_knots.resize(static_cast<std::size_t>(std::max(m_count, 0)));
    for (int j = 0; j < m_count; ++j)
        m_knots[static_cast<std::size_t>(j)] = UniformKnot(j);
}

void CKnotenvektor::MakeExplicit()
{
    Expand();
    m_uniform = 0;
}

std::vector<double> CKnotenvektor::GetExpandedKnots() const
{
    if (!m_uniform)
        return m_knots;
    CheckKnotCount(m_count);
    std::vector<double> out(static_cast<std::size_t>(std::max(m_count, 0)));
    for (int j = 0; j < m_count; ++j)
        out[static_cast<std::size_t>(j)] = UniformKnot(j);
    return out;
}

// ---------------------------------------------------------------- queries

double CKnotenvektor::GetKnot(int index) const
{
    if (m_count <= 0)
        return 0.0;
    index = std::clamp(index, 0, m_count - 1);
    if (m_uniform)
        return UniformKnot(index);
    return At(index);
}

double CKnotenvektor::SpanKnot(int i) const
{
    if (i < 0 || i > m_spans)
        ThrowSubscript();
    // A vector without knots (an empty curve read from a file) has the range 0, as an empty
    // uniform one has.
    return m_uniform || m_knots.empty() ? static_cast<double>(i) : At(i + Base());
}

int CKnotenvektor::FindSpan(double t) const
{
    const int last = std::max(m_spans - 1, 0);
    if (m_uniform) {
        // Compare before converting: a huge t must not overflow the integer.
        if (!(t >= 1.0))
            return 0;
        if (t >= last)
            return last;
        return static_cast<int>(t);
    }
    const int base = Base();
    if (m_spans < 0 || base + m_spans >= static_cast<int>(m_knots.size()))
        ThrowSubscript();
    // For ascending knots the span is the number of inner span knots t_1 .. t_(spans - 1)
    // not above t (0 below t_0, spans - 1 from t_(spans - 1) on). Counting them by halving
    // without a data-dependent branch spares the mispredictions of a plain binary search.
    if (m_spans <= 1)
        return 0;
    const double* const inner = m_knots.data() + base + 1;
    const double* b = inner;
    std::size_t n = static_cast<std::size_t>(m_spans - 1);
    // On a range beyond the first-level cache both possible next probes are fetched
    // while the present one is compared.
    while (n > 2048) {
        const std::size_t half = n / 2;
        const std::size_t next = (n - half) / 2;
        __builtin_prefetch(b + next - 1);
        __builtin_prefetch(b + half + next - 1);
        b += static_cast<std::size_t>(b[half - 1] <= t) * half;
        n -= half;
    }
    while (n > 1) {
        const std::size_t half = n / 2;
        b += static_cast<std::size_t>(b[half - 1] <= t) * half;
        n -= half;
    }
    return static_cast<int>(b - inner) + (*b <= t ? 1 : 0);
}

bool CKnotenvektor::IsAscending() const
{
    if (m_uniform)
        return true;
    if (m_spans < 0 || static_cast<int>(m_knots.size()) != m_count || Base() + m_spans >= m_count)
        return false;
    for (std::size_t j = 1; j < m_knots.size(); ++j)
        if (!(m_knots[j - 1] <= m_knots[j]))
            return false;
    return true;
}

int CKnotenvektor::WalkSpanFrom(double t, int from) const
{
    const int last = std::max(m_spans - 1, 0);
    if (m_uniform || from < 0 || from > last || m_spans < 0 || Base() + m_spans >= static_cast<int>(m_knots.size()))
        return FindSpan(t);
    // Span knot s sits at index base + s. FindSpan counts the inner span knots not above t:
    // for ascending knots that count is at least `from` when span knot `from` is not above t,
    // and the walk adds the ones that follow.
    const double* const knotOfSpan = m_knots.data() + Base();
    if (from > 0 && !(knotOfSpan[from] <= t))
        return FindSpan(t);
    int s = from;
    while (s < last && knotOfSpan[s + 1] <= t)
        ++s;
    return s;
}

double CKnotenvektor::GetSpanMid(int i) const
{
    if (m_uniform)
        return i + 0.5;
    return 0.5 * (SpanKnot(i) + SpanKnot(i + 1));
}

double CKnotenvektor::GetLocalParam(double t, int i) const
{
    if (m_uniform)
        return t - i;
    // A vector without spans (an empty curve or surface read from a file) has the one
    // parameter 0 and no span to measure within.
    if (m_spans <= 0)
        return 0.0;
    const double a = SpanKnot(i);
    return (t - a) / (SpanKnot(i + 1) - a);
}

int CKnotenvektor::FindNearestKnot(double t) const
{
    const int i = FindSpan(t);
    if (m_spans <= 0)
        return 0;
    return t - SpanKnot(i) < SpanKnot(i + 1) - t ? i : i + 1;
}

bool CKnotenvektor::IsKnot(double t) const
{
    if (m_spans < 0)
        return false;
    return std::fabs(SpanKnot(FindNearestKnot(t)) - t) < kKnotTol;
}

double CKnotenvektor::PrevDistinctKnot(double t, int i) const
{
    if (m_uniform) {
        // t_j = j: the largest j <= min(i, spans) below t, else t_0.
        const int top = std::min(i, m_spans);
        if (top < 0 || !(t > 0.0))
            return 0.0;
        if (t > top)
            return top;
        return std::ceil(t) - 1.0;
    }
    for (int j = std::min(i, m_spans); j >= 0; --j)
        if (SpanKnot(j) < t)
            return SpanKnot(j);
    return SpanKnot(0);
}

double CKnotenvektor::NextDistinctKnot(double t, int i) const
{
    if (m_uniform) {
        // t_j = j: the smallest j >= max(i, 0) above t, else t_spans.
        const int from = std::max(i, 0);
        if (from > m_spans)
            return m_spans;
        if (t < from)
            return from;
        if (!(t < m_spans))
            return m_spans;
        return std::floor(t) + 1.0;
    }
    for (int j = std::max(i, 0); j <= m_spans; ++j)
        if (SpanKnot(j) > t)
            return SpanKnot(j);
    return SpanKnot(m_spans);
}

double CKnotenvektor::StepParam(double t, double dt) const
{
    const int i = FindSpan(t);
    if (dt > 0.0) {
        const double k = NextDistinctKnot(t, i);
        return (k > t && t + dt > k) ? k : t + dt;
    }
    const double k = PrevDistinctKnot(t, i);
    return (k < t && t + dt < k) ? k : t + dt;
}

double CKnotenvektor::GetKnotAtOrBelow(double t) const
{
    for (int j = std::min(FindSpan(t) + 1, m_spans); j >= 0; --j)
        if (SpanKnot(j) <= t)
            return SpanKnot(j);
    return SpanKnot(0);
}

int CKnotenvektor::FindKnotNotBelow(double t) const
{
    if (m_uniform) {
        // t_j = j: the first j from FindSpan(t) on with j >= t, else spans (also for NaN).
        const int from = FindSpan(t);
        if (!(t <= m_spans))
            return m_spans;
        return t <= from ? from : static_cast<int>(std::ceil(t));
    }
    for (int j = FindSpan(t); j <= m_spans; ++j)
        if (SpanKnot(j) >= t)
            return j;
    return m_spans;
}

int CKnotenvektor::FindKnotDown(double t) const
{
    const int n = FindNearestKnot(t);
    if (m_uniform || m_order == 0)
        return n;
    for (int j = std::max(n - m_order, 0); j <= n; ++j)
        if (std::fabs(SpanKnot(j) - t) < kKnotTol)
            return j;
    return n;
}

int CKnotenvektor::FindKnotUp(double t) const
{
    const int n = FindNearestKnot(t);
    if (m_uniform || m_order == 0)
        return n;
    for (int j = std::min(n + m_order, m_spans); j >= n; --j)
        if (std::fabs(SpanKnot(j) - t) < kKnotTol)
            return j;
    return n;
}

int CKnotenvektor::CountDistinct() const
{
    if (m_uniform)
        return m_spans;
    int n = 0;
    for (int i = 0; i < m_spans; ++i)
        if (SpanKnot(i + 1) > SpanKnot(i))
            ++n;
    return n;
}

int CKnotenvektor::GetMultiplicity(double t) const
{
    if (m_uniform) {
        const double r = std::round(t);
        if (std::fabs(t - r) >= kKnotTol || r < 0.0 || r > m_spans)
            return 0;
        if (m_order == 0)
            return 1;
        return (r == 0.0 || r == m_spans) ? m_order : 1;
    }
    return static_cast<int>(
        std::count_if(m_knots.begin(), m_knots.end(), [t](double k) { return std::fabs(k - t) < kKnotTol; }));
}

int CKnotenvektor::GetBreakpoints(std::vector<double>& values, std::vector<std::int32_t>* multiplicities) const
{
    values.clear();
    if (multiplicities)
        multiplicities->clear();
    if (m_uniform) {
        CheckKnotCount(std::int64_t(m_spans) + 1);
        const int ends = m_order > 0 ? m_order : 1;
        for (int i = 0; i <= m_spans; ++i) {
            values.push_back(i);
            if (multiplicities)
                multiplicities->push_back(i == 0 || i == m_spans ? ends : 1);
        }
        return static_cast<int>(values.size());
    }
    // Walk all knots once so that the multiplicities add up to the knot count of a
    // clamped vector: the leading block counts for t_0, the trailing one for t_spans.
    const double end = At(m_order > 0 ? m_count - m_order : m_spans);
    double current = At(Base());
    std::int32_t mult = 1;
    for (int j = 1; j < m_count; ++j) {
        const double k = At(j);
        if (k > end)
            break;
        if (k > current) {
            values.push_back(current);
            if (multiplicities)
                multiplicities->push_back(mult);
            current = k;
            mult = 1;
        } else {
            ++mult;
        }
    }
    values.push_back(current);
    if (multiplicities)
        multiplicities->push_back(mult);
    return static_cast<int>(values.size());
}

CKnotenvektor CKnotenvektor::GetBreakpointVector() const
{
    if (m_uniform)
        return CKnotenvektor(0, m_spans);
    std::vector<double> values;
    GetBreakpoints(values);
    CKnotenvektor out;
    out.SetExplicit(std::move(values));
    out.SortAndMerge();
    out.CheckUniform();
    return out;
}

// ---------------------------------------------------------------- edits

void CKnotenvektor::SetClampedRange(double a, double b)
{
    MakeExplicit();
    const int blocks = Blocks();
    for (int j = 0; j < blocks && j < m_count; ++j)
        m_knots[static_cast<std::size_t>(j)] = a;
    const int base = Base();
    for (int j = 1; j < m_spans; ++j)
        m_knots[static_cast<std::size_t>(base + j)] = a + (b - a) * j / m_spans;
    for (int j = std::max(m_count - blocks, 0); j < m_count; ++j)
        m_knots[static_cast<std::size_t>(j)] = b;
    CheckUniform();
}

void CKnotenvektor::InsertKnot(double t, int m)
{
    if (m <= 0)
        return;
    CheckKnotCount(std::int64_t(m_count) + m);
    MakeExplicit();
    std::size_t pos;
    if (m_count == 0 || t < SpanKnot(0))
        pos = 0;
    else if (t > SpanKnot(m_spans))
        pos = m_knots.size();
    else
        pos = static_cast<std::size_t>(std::min(FindSpan(t) + Blocks(), m_count));
    m_knots.insert(m_knots.begin() + static_cast<std::ptrdiff_t>(pos), static_cast<std::size_t>(m), t);
    // From the count: the default vector has no knots and no spans, and its first knot
    // starts a breakpoint list without a span.
    m_count += m;
    m_spans = SpansFor(m_order, m_count);
}

void CKnotenvektor::RemoveKnots(int i, int m)
{
    if (m <= 0)
        return;
    const std::int64_t first = std::int64_t(i) + Base();
    if (i < 0 || first + m > m_count || m > m_spans)
        ThrowSubscript();
    MakeExplicit();
    m_knots.erase(m_knots.begin() + first, m_knots.begin() + first + m);
    m_count -= m;
    m_spans -= m;
}

void CKnotenvektor::KeepRange(int a, int b)
{
    if (a < 0 || b < a || b >= m_count || SpansFor(m_order, b - a + 1) < 0)
        ThrowSubscript();
    std::vector<double> knots;
    if (m_uniform) {
        // Only the kept part is written out: the whole may be far beyond the cap.
        CheckKnotCount(std::int64_t(b) - a + 1);
        knots.resize(static_cast<std::size_t>(b - a + 1));
        for (int j = a; j <= b; ++j)
            knots[static_cast<std::size_t>(j - a)] = UniformKnot(j);
    } else {
        knots.assign(m_knots.begin() + a, m_knots.begin() + b + 1);
    }
    SetExplicit(std::move(knots));
    CheckUniform();
}

void CKnotenvektor::Extract(double a, double b)
{
    a = SpanKnot(FindNearestKnot(a));
    b = SpanKnot(FindNearestKnot(b));
    int first = 0;
    int last = m_count - 1;
    if (m_uniform) {
        // Ascending by construction: bisect instead of walking a vector of any span count.
        const auto firstWhere = [this](auto pred) {
            int lo = 0;
            int hi = m_count;
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (pred(UniformKnot(mid)))
                    hi = mid;
                else
                    lo = mid + 1;
            }
            return lo;
        };
        first = firstWhere([a](double x) { return !(x < a - kKnotTol); });
        last = firstWhere([b](double x) { return x > b + kKnotTol; }) - 1;
    } else {
        while (first < m_count && GetKnot(first) < a - kKnotTol)
            ++first;
        while (last >= 0 && GetKnot(last) > b + kKnotTol)
            --last;
    }
    KeepRange(first, last);
}

void CKnotenvektor::Append(const CKnotenvektor& other, bool joined)
{
    if (other.m_count <= 0 || other.m_order != m_order)
        return;
    if (m_count <= 0) {
        *this = other;
        return;
    }
    const int k = m_order;
    // Knots gained at the joint: both end blocks shrink to k - 1 (or one breakpoint) and
    // the connecting span adds k - 1 (or one).
    const std::int64_t joint = k >= 2 ? (joined ? -k - 1 : -2) : (joined ? -1 : 0);
    CheckKnotCount(std::int64_t(m_count) + other.m_count + joint);
    const double end = SpanKnot(m_spans);
    const double s0 = other.SpanKnot(0);
    std::vector<double> knots = GetExpandedKnots();
    const std::vector<double> tail = other.GetExpandedKnots();
    double offset;
    std::size_t from;
    if (k >= 2) {
        // Our end block keeps k - 1 copies of the end value; the joint becomes an interior
        // knot of multiplicity k - 1 (or a connecting span of length 1 follows). Order 1
        // has no end block and joins like a breakpoint list: with k - 1 = 0 copies the end
        // value itself, and with it a span, would be lost.
        knots.resize(static_cast<std::size_t>(m_count - k));
        knots.insert(knots.end(), static_cast<std::size_t>(k - 1), end);
        if (!joined)
            knots.insert(knots.end(), static_cast<std::size_t>(k - 1), end + 1.0);
        offset = (joined ? end : end + 1.0) - s0;
        from = static_cast<std::size_t>(k);
    } else {
        if (!joined)
            knots.push_back(end + 1.0);
        offset = (joined ? end : end + 1.0) - s0;
        from = 1;
    }
    for (std::size_t j = from; j < tail.size(); ++j)
        knots.push_back(tail[j] + offset);
    SetExplicit(std::move(knots));
    CheckUniform();
}

void CKnotenvektor::RotateStart(double t)
{
    if (m_count <= 0 || FindSpan(t) == 0)
        return;
    CheckKnotCount(m_count);
    const int k = m_order;
    const int full = Blocks();
    const int interiorMax = std::max(k - 1, 1);
    const double first = SpanKnot(0);
    // GetMultiplicity counts over all knots; on a sorted copy the knots within the
    // tolerance of a value are one run found by bisection, which keeps the walk n log n.
    // NaN is within no tolerance and stays out.
    std::vector<double> sorted;
    if (!m_uniform) {
        sorted.reserve(m_knots.size());
        std::copy_if(m_knots.begin(), m_knots.end(), std::back_inserter(sorted), [](double x) { return x == x; });
        std::sort(sorted.begin(), sorted.end());
    }
    const auto multiplicity = [&](double e) {
        if (m_uniform)
            return GetMultiplicity(e);
        // |x - e| < tol, with the rounded difference ascending in x.
        const auto lo = std::partition_point(sorted.begin(), sorted.end(), [e](double x) { return x - e <= -kKnotTol; });
        const auto hi = std::partition_point(lo, sorted.end(), [e](double x) { return x - e < kKnotTol; });
        return static_cast<int>(hi - lo);
    };
    std::vector<double> out(static_cast<std::size_t>(full), t);
    out.reserve(static_cast<std::size_t>(m_count));
    double prevValue = t;
    double prevKnot = t;
    double cur = t;
    bool wrapped = false;
    // Bounded walk: each step moves to the next distinct knot or wraps once.
    for (int step = 0; step <= 2 * (m_spans + 2) && static_cast<int>(out.size()) < m_count; ++step) {
        const double e = NextDistinctKnot(cur, FindSpan(cur));
        if (!(e > cur)) {
            if (wrapped)
                break;
            // t_spans and t_0 are one point of the closed direction.
            wrapped = true;
            cur = first;
            prevKnot = first;
            continue;
        }
        const bool back = wrapped && e == t;
        const int mult = back ? full : std::clamp(multiplicity(e), 1, interiorMax);
        const double value = prevValue + (e - prevKnot);
        const int room = m_count - static_cast<int>(out.size());
        out.insert(out.end(), static_cast<std::size_t>(std::min(mult, room)), value);
        prevValue = value;
        prevKnot = e;
        cur = e;
        if (back)
            break;
    }
    // A seam that was no knot of multiplicity order - 1 leaves the list short; the
    // control net still has its size, so the last value fills up.
    while (static_cast<int>(out.size()) < m_count)
        out.push_back(out.back());
    SetExplicit(std::move(out));
    SortAndMerge();
    CheckUniform();
}

void CKnotenvektor::SetOrder(int k)
{
    if (k < 1 || k > kMaxOrder)
        throw std::invalid_argument("knot vector order " + std::to_string(k) + " outside 1 .. 16");
    const int n = m_spans;
    // Both the breakpoints and the new knots are written out.
    CheckKnotCount(std::int64_t(n) + 1);
    CheckKnotCount(n == 0 ? 2 * k - 1 : (std::int64_t(n) + 1) * (k - 1) + 2);
    std::vector<double> t(static_cast<std::size_t>(n + 1));
    for (int i = 0; i <= n; ++i)
        t[static_cast<std::size_t>(i)] = SpanKnot(i);
    std::vector<double> knots;
    knots.reserve(static_cast<std::size_t>((n + 1) * (k - 1) + 2));
    for (int i = 0; i <= n; ++i) {
        // A single breakpoint has no span: its one block of 2k - 1 knots keeps the invariant.
        const int mult = n == 0 ? 2 * k - 1 : (i == 0 || i == n) ? k : k - 1;
        knots.insert(knots.end(), static_cast<std::size_t>(mult), t[static_cast<std::size_t>(i)]);
    }
    m_order = static_cast<std::uint8_t>(k);
    SetExplicit(std::move(knots));
    CheckUniform();
}

void CKnotenvektor::Reverse()
{
    if (m_uniform)
        return;
    std::reverse(m_knots.begin(), m_knots.end());
    const double sum = SpanKnot(0) + SpanKnot(m_spans);
    for (double& x : m_knots)
        x = sum - x;
}

void CKnotenvektor::Shift(double d)
{
    if (d == 0.0)
        return;
    MakeExplicit();
    for (double& x : m_knots)
        x += d;
}

void CKnotenvektor::ScaleKnots(double f)
{
    if (f == 1.0)
        return;
    MakeExplicit();
    for (double& x : m_knots)
        x *= f;
}

void CKnotenvektor::Reparametrize(double a, double b)
{
    const double t0 = SpanKnot(0);
    const double range = SpanKnot(m_spans) - t0;
    MakeExplicit();
    // An empty range has no linear map; every knot goes to a instead of becoming NaN.
    const double f = range != 0.0 ? (b - a) / range : 0.0;
    for (double& x : m_knots)
        x = a + (x - t0) * f;
    CheckUniform();
}

void CKnotenvektor::SortAndMerge()
{
    if (m_uniform)
        return;
    SortKnots(m_knots);
    const int n = static_cast<int>(m_knots.size());
    const int k = m_order;
    double* const v = m_knots.data();
    // After a run with the common value b, every later knot below the next cluster knot
    // (b + kKnotTol, or a few ulps above b at large values) is raised to it. The knots stay
    // ascending, so raising them all at once is the same as a level that each knot takes
    // when the walk reaches it; the levels of successive runs combine to their maximum. One pass instead of a pass per run over a long cluster.
    double raised = -std::numeric_limits<double>::infinity();
    const auto reach = [&](int j) {
        if (v[j] < raised)
            v[j] = raised;
        return v[j];
    };
    int s = 0;
    while (s < n) {
        double b = reach(s);
        const int limit = k <= 1 ? 1 : (s == 0 || s >= n - k) ? k : k - 1;
        int e = s + 1;
        while (e < n && e - s < limit && reach(e) - b <= kKnotTol)
            ++e;
        if (e - s > 1) {
            if (s == 0) {
                // keeps the first value
            } else if (e == n) {
                b = v[e - 1];
            } else {
                double sum = 0.0;
                for (int j = s; j < e; ++j)
                    sum += v[j];
                b = sum / (e - s);
            }
            for (int j = s; j < e; ++j)
                v[j] = b;
        }
        // Surplus multiplicity becomes a cluster of distinct knots.
        const double next = NextClusterKnot(b);
        if (raised < next)
            raised = next;
        s = e;
    }
}

// ---------------------------------------------------------------- stored form

void CKnotenvektor::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_uniform << m_order << m_spans << m_count;
        if (!m_uniform) {
            if (static_cast<int>(m_knots.size()) != m_count)
                ThrowSubscript();
            for (double k : m_knots)
                ar << k;
        }
        return;
    }
    std::uint8_t uniform = 0;
    std::uint8_t order = 0;
    std::int32_t spans = 0;
    std::int32_t count = 0;
    ar >> uniform >> order >> spans >> count;
    // The basis routines index fixed arrays of 16 with the order and read knots by the
    // counts: values that break the invariant are refused before they are used. The one
    // exception is the default vector (order 0, no spans, no knots), which default splines
    // and surfaces store.
    const bool empty = order == 0 && spans == 0 && count == 0;
    if (order > kMaxOrder || spans < 0 || count < 0 ||
        (!empty && std::int64_t(count) != std::int64_t(spans) + (order > 0 ? 2 * order - 1 : 1)) ||
        (!uniform && count > kMaxKnots))
        throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
    std::vector<double> knots;
    if (!uniform) {
        ar.EnsureAvailable(std::uint64_t(count) * sizeof(double));
        knots.resize(static_cast<std::size_t>(count));
        for (double& k : knots)
            ar >> k;
    }
    m_uniform = uniform ? 1 : 0;
    m_order = order;
    m_spans = spans;
    m_count = count;
    m_knots.swap(knots);
}

// ---------------------------------------------------------------- basis functions

void CKnotenvektor::GatherSpanKnots(int i, double* U) const
{
    // U[m] is the knot at full index i + 1 + m, m = 0 .. 2p - 1: the knots t - U[p - j]
    // and U[p + j - 1] - t of the Cox-de Boor recursion read, j = 1 .. p.
    const int p = m_order - 1;
    const int first = i + 1;
    const int n = 2 * p;
    if (!m_uniform && first >= 0 && first + n <= static_cast<int>(m_knots.size())) {
        std::copy_n(m_knots.data() + first, n, U);
        return;
    }
    if (m_uniform && m_count > 0 && m_spans >= 0 && m_count == CountFor(m_order, m_spans)) {
        // GetKnot of a uniform vector without its call and checks per knot: the knot at index
        // k (clamped to the vector) is k - base held to 0 .. spans.
        const int base = Base();
        for (int m = 0; m < n; ++m)
            U[m] = static_cast<double>(std::clamp(first + m - base, 0, m_spans));
        return;
    }
    for (int m = 0; m < n; ++m)
        U[m] = GetKnot(first + m);
}

const double* CKnotenvektor::SpanKnots(int i, double* gathered) const
{
    // Read in place where the array holds them all.
    const int p = m_order - 1;
    const int first = i + 1;
    if (!m_uniform && first >= 0 && first + 2 * p <= static_cast<int>(m_knots.size()))
        return m_knots.data() + first;
    GatherSpanKnots(i, gathered);
    return gathered;
}

void CKnotenvektor::BasisFunctions(double t, int i, double* N) const
{
    const int p = m_order - 1;
    N[0] = 1.0;
    if (p <= 0)
        return;
    double gathered[2 * kMaxOrder];
    const double* U = SpanKnots(i, gathered);
    kBasis[static_cast<std::size_t>(p - 1)](U, t, N);
}

bool CKnotenvektor::BasisDivisorsPositive(double t, int i) const
{
    const int p = m_order - 1;
    if (p <= 0)
        return true;
    double knots[2 * kMaxOrder];
    GatherSpanKnots(i, knots);
    // The differences of BasisFunctions, formed as it forms them.
    for (int j = 1; j <= p; ++j)
        for (int r = 0; r < j; ++r)
            if (!((knots[p + r] - t) + (t - knots[p - j + r]) > 0.0))
                return false;
    return true;
}

void CKnotenvektor::FirstDerivs(double t, int i, DerivRow* D) const
{
    DerivsImpl(t, i, 1, D);
}

bool CKnotenvektor::DerivsImpl(double t, int i, int n, DerivRow* D) const
{
    const int p = std::max(m_order - 1, 0);
    if (p == 0) {
        // Degree 0: one basis function, 1 on its span, with no derivative row asked for (n = 0).
        D[0][0] = 1.0;
        return true;
    }
    double gathered[2 * kMaxOrder];
    const double* U = SpanKnots(i, gathered);
    if (n == 1)
        return kFirstDerivs[static_cast<std::size_t>(p - 1)](U, t, D);
    if (n == 2)
        return kSecondDerivs[static_cast<std::size_t>(p - 1)](U, t, n, D);
    return kDerivs[static_cast<std::size_t>(p - 1)](U, t, n, D);
}

bool CKnotenvektor::BasisFunctionDerivs(double t, int i, int n, DerivRow* D) const
{
    if (n < 0 || n >= kMaxOrder)
        throw std::invalid_argument("derivative order outside 0 .. 15");
    return DerivsImpl(t, i, std::min(n, std::max(m_order - 1, 0)), D);
}

void CKnotenvektor::BasisFunctionDerivsAll(double t, int i, int n, DerivRow* D) const
{
    if (n < 0 || n >= kMaxOrder)
        throw std::invalid_argument("derivative order outside 0 .. 15");
    const int p = std::max(m_order - 1, 0);
    const int m = std::min(n, p);
    DerivsImpl(t, i, m, D);
    for (int k = m + 1; k <= n; ++k)
        for (int j = 0; j <= p; ++j)
            D[k][j] = 0.0;
}
