// Power-basis form of a patch and the exact volume integral over a parameter trapezoid.

#include "geometry/core/Bernstein.h"
#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/Patch.h"

#include <array>
#include <cmath>

namespace {

constexpr int kMaxPowers = 3 * CPatch::kMaxDegree; // 3p or 3q at most

// Applies f to the line of n + 1 points gathered from the net (a column or a row) and writes
// it back: the conversions of the core work on contiguous coefficients.
template <class F>
void ForEachLine(CPointGrid& net, bool alongV, F f)
{
    const std::uint32_t columns = net.GetColumns();
    const std::uint32_t rows = net.GetRows();
    std::array<CVertex, CPatch::kMaxDegree + 1> line;
    if (alongV) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            for (std::uint32_t r = 0; r < rows; ++r)
                line[r] = net(c, r);
            f(static_cast<int>(rows) - 1, line.data());
            for (std::uint32_t r = 0; r < rows; ++r)
                net(c, r) = line[r];
        }
    } else {
        for (std::uint32_t r = 0; r < rows; ++r) {
            for (std::uint32_t c = 0; c < columns; ++c)
                line[c] = net(c, r);
            f(static_cast<int>(columns) - 1, line.data());
            for (std::uint32_t c = 0; c < columns; ++c)
                net(c, r) = line[c];
        }
    }
}

} // namespace

void CPatch::ToPowerBasis()
{
    if (m_net.IsEmpty())
        return;
    ForEachLine(m_net, true, [](int n, CVertex* P) { BezierToPower(n, P); });
    ForEachLine(m_net, false, [](int n, CVertex* P) { BezierToPower(n, P); });
}

void CPatch::FromPowerBasis(double spanU, double spanV)
{
    if (m_net.IsEmpty())
        return;
    const auto convert = [](double span) {
        return [span](int n, CVertex* P) {
            double f = 1.0;
            for (int k = 1; k <= n; ++k) {
                f *= span;
                P[k] = {P[k].x * f, P[k].y * f, P[k].z * f};
            }
            PowerToBezier(n, P);
        };
    };
    ForEachLine(m_net, true, convert(spanV));
    ForEachLine(m_net, false, convert(spanU));
}

namespace {

// The integral of CPatch::VolumeIntegral for degrees p, q (1 .. kMaxDegree); P and Q are the
// degrees when fixed at compile time, else -1. The same sums in the same order either way.
template <int P, int Q>
double VolumeIntegralOf(const CPointGrid& net, int p, int q, double u0, double vlow0, double vhigh0, double u1,
                        double vlow1, double vhigh1)
{
    if constexpr (P > 0)
        p = P;
    if constexpr (Q > 0)
        q = Q;
    constexpr int kMaxDegree = CPatch::kMaxDegree;
    const double du = u1 - u0;
    constexpr double kEmptyInterval = tol::kRounding; // parameters that differ by rounding only
    if (std::fabs(du) < kEmptyInterval)
        return 0.0;

    // The bounding lines as v = h + s u and v = o + t u.
    const double s = (vlow1 - vlow0) / du;
    const double h = (vlow0 * u1 - u0 * vlow1) / du;
    const double t = (vhigh1 - vhigh0) / du;
    const double o = (vhigh0 * u1 - u0 * vhigh1) / du;
    // A limit that rises by less than a thousandth of the u span across it is level.
    constexpr double kLevelFraction = 0.001;
    const bool constantLimits = std::fabs(s) < kLevelFraction && std::fabs(t) < kLevelFraction;

    const int na = 3 * p; // moments u^a, a < 3p
    const int nb = 3 * q; // moments v^b, b < 3q

    // U[k] = integral of u^(k - 1) from u0 to u1.
    std::array<double, 2 * kMaxPowers + 1> U;
    {
        double a = 1.0, b = 1.0;
        for (int k = 1; k <= na + nb; ++k) {
            a *= u1;
            b *= u0;
            U[k] = (a - b) / k;
        }
    }

    // Powers of the line coefficients, up to the exponent 3q.
    std::array<double, kMaxPowers + 1> hp, sp, op, tp;
    hp[0] = sp[0] = op[0] = tp[0] = 1.0;
    for (int k = 1; k <= nb; ++k) {
        hp[k] = hp[k - 1] * h;
        sp[k] = sp[k - 1] * s;
        op[k] = op[k - 1] * o;
        tp[k] = tp[k - 1] * t;
    }

    // M(a, b) = integral of u^a v^b over the region, a < 3p, b < 3q.
    std::array<double, kMaxPowers * kMaxPowers> M;
    const auto m = [&](int a, int b) -> double& { return M[static_cast<std::size_t>(b * kMaxPowers + a)]; };
    std::array<double, kMaxPowers + 2> line; // coefficients of (vhigh^e - vlow^e) / e in u
    for (int b = 0; b < nb; ++b) {
        const int e = b + 1;
        if (constantLimits) {
            const double strip = (op[e] - hp[e]) / e;
            for (int a = 0; a < na; ++a)
                m(a, b) = strip * U[a + 1];
            continue;
        }
        double binom = 1.0; // C(e, k)
        for (int k = 0; k <= e; ++k) {
            line[k] = binom * (op[e - k] * tp[k] - hp[e - k] * sp[k]) / e;
            binom = binom * (e - k) / (k + 1);
        }
        for (int a = 0; a < na; ++a) {
            double sum = 0.0;
            for (int k = 0; k <= e; ++k)
                sum += line[k] * U[a + k + 1];
            m(a, b) = sum;
        }
    }

    // W(a, b) = sum of Z(mm, nn) M(a + mm, b + nn), a < 2p, b < 2q.
    std::array<double, 2 * kMaxDegree * 2 * kMaxDegree> W;
    const int wa = 2 * p;
    const auto w = [&](int a, int b) -> double& { return W[static_cast<std::size_t>(b * wa + a)]; };
    for (int b = 0; b < 2 * q; ++b)
        for (int a = 0; a < wa; ++a) {
            double sum = 0.0;
            for (int nn = 0; nn <= q; ++nn)
                for (int mm = 0; mm <= p; ++mm)
                    sum += net(mm, nn).z * m(a + mm, b + nn);
            w(a, b) = sum;
        }

    // The Jacobian's weight (i l - j k) reduces to i l by the antisymmetric pairing.
    double result = 0.0;
    for (int i = 1; i <= p; ++i)
        for (int l = 1; l <= q; ++l) {
            double sum = 0.0;
            for (int j = 0; j <= q; ++j) {
                const CVertex& a = net(i, j);
                for (int k = 0; k <= p; ++k) {
                    const CVertex& b = net(k, l);
                    sum += (a.x * b.y - a.y * b.x) * w(i + k - 1, j + l - 1);
                }
            }
            result += i * l * sum;
        }
    return result;
}

} // namespace

double CPatch::VolumeIntegral(double u0, double vlow0, double vhigh0, double u1, double vlow1, double vhigh1) const
{
    const int p = GetDegreeU();
    const int q = GetDegreeV();
    if (p < 1 || q < 1 || p > kMaxDegree || q > kMaxDegree)
        return 0.0; // no area element without both directions
    if (q == 3) {
        if (p == 3)
            return VolumeIntegralOf<3, 3>(m_net, p, q, u0, vlow0, vhigh0, u1, vlow1, vhigh1);
        if (p == 2)
            return VolumeIntegralOf<2, 3>(m_net, p, q, u0, vlow0, vhigh0, u1, vlow1, vhigh1);
        if (p == 1)
            return VolumeIntegralOf<1, 3>(m_net, p, q, u0, vlow0, vhigh0, u1, vlow1, vhigh1);
    }
    return VolumeIntegralOf<-1, -1>(m_net, p, q, u0, vlow0, vhigh0, u1, vlow1, vhigh1);
}
