// Evaluation and derivatives of the NURBS surface: fixed buffers of one span's basis values
// (at most 16 a direction), nothing allocated per call.

#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "platform/InvalidArgException.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace {

constexpr double kZeroWeight = tol::kZeroWeight;
constexpr double kPoleNormal = tol::kNoNormal;
constexpr double kBinom[3][3] = {{1, 0, 0}, {1, 1, 0}, {1, 2, 1}};

CVektor AsVektor(const CVertex& p)
{
    return {p.x, p.y, p.z};
}

// Rows 1 .. top of the derivatives along one direction of a polynomial surface: for each row
// the sum over the other direction (No) of the sums along the derivative direction (D), the
// points read from `first` by the strides. The orders are ints or integral constants (whose
// loops unroll); the operations and their order are the same either way.
template <class OrderD, class OrderO>
void PolynomialDerivSums(const CVertex* first, std::size_t strideD, std::size_t strideO, int top,
                         const CKnotenvektor::DerivRow* D, const double* No, CVektor* A, OrderD orderD, OrderO orderO)
{
    for (int k = 1; k <= top; ++k) {
        double x = 0.0, y = 0.0, z = 0.0;
        for (int i = 0; i < static_cast<int>(orderO); ++i) {
            const CVertex* p = first + std::size_t(i) * strideO;
            double ax = 0.0, ay = 0.0, az = 0.0;
            for (int j = 0; j < static_cast<int>(orderD); ++j, p += strideD) {
                const double f = D[k][j];
                ax += p->x * f;
                ay += p->y * f;
                az += p->z * f;
            }
            x += ax * No[i];
            y += ay * No[i];
            z += az * No[i];
        }
        A[k] = CVektor(x, y, z);
    }
}

// The weighted sums of a rational surface's second derivatives over one span: for k up to
// mu = min(orderU - 1, 2) and l up to min(2 - k, orderV - 1, 2), A(k, l) = sum_j Dv[l][j] sum_i Du[k][i] w P and W(k, l) the
// same of the weights (w = 1 without weights). The points and weights are read from `first`
// and `weights` (rows `columns` apart); each sum is formed in the order of a row-by-row sum
// for each k in turn, the three rows of k read in one pass over the net. The orders are ints
// or integral constants (whose loops unroll).
template <class OrderU, class OrderV>
void RationalSecondSums(const CVertex* first, const double* weights, std::size_t columns,
                        const CKnotenvektor::DerivRow* Du, const CKnotenvektor::DerivRow* Dv, CVektor (*A)[3],
                        double (*W)[3], OrderU orderU, OrderV orderV)
{
    constexpr int kMax = CKnotenvektor::kMaxOrder;
    const int mu = std::min(static_cast<int>(orderU) - 1, 2), mv = std::min(static_cast<int>(orderV) - 1, 2);
    double rx[3][kMax], ry[3][kMax], rz[3][kMax], rw[3][kMax];
    for (int j = 0; j < static_cast<int>(orderV); ++j) {
        const CVertex* const p = first + std::size_t(j) * columns;
        const double* const w = weights ? weights + std::size_t(j) * columns : nullptr;
        double ax[3] = {}, ay[3] = {}, az[3] = {}, aw[3] = {};
        for (int i = 0; i < static_cast<int>(orderU); ++i) {
            const double wi = w ? w[i] : 1.0;
            for (int k = 0; k <= mu; ++k) {
                const double f = wi * Du[k][i];
                ax[k] += p[i].x * f;
                ay[k] += p[i].y * f;
                az[k] += p[i].z * f;
                aw[k] += f;
            }
        }
        for (int k = 0; k <= mu; ++k) {
            rx[k][j] = ax[k];
            ry[k][j] = ay[k];
            rz[k][j] = az[k];
            rw[k][j] = aw[k];
        }
    }
    for (int k = 0; k <= mu; ++k)
        for (int l = 0; l <= std::min(2 - k, mv); ++l) {
            double x = 0.0, y = 0.0, z = 0.0, s = 0.0;
            for (int j = 0; j < static_cast<int>(orderV); ++j) {
                const double f = Dv[l][j];
                x += rx[k][j] * f;
                y += ry[k][j] * f;
                z += rz[k][j] * f;
                s += rw[k][j] * f;
            }
            A[k][l] = CVektor(x, y, z);
            W[k][l] = s;
        }
}

// The weighted point sum S = sum_i Nv[i] sum_k Nu[k] w P of a rational surface over one span
// and its weight sum D (w = 1 without weights), row by row; the points and weights are read
// as for RationalSecondSums.
template <class OrderU, class OrderV>
void RationalPointSums(const CVertex* first, const double* weights, std::size_t columns, const double* Nu,
                       const double* Nv, CVektor& S, double& D, OrderU orderU, OrderV orderV)
{
    double sx = 0.0, sy = 0.0, sz = 0.0, d = 0.0;
    for (int i = 0; i < static_cast<int>(orderV); ++i) {
        const CVertex* const p = first + std::size_t(i) * columns;
        const double* const w = weights ? weights + std::size_t(i) * columns : nullptr;
        double tx = 0.0, ty = 0.0, tz = 0.0, tw = 0.0;
        for (int k = 0; k < static_cast<int>(orderU); ++k) {
            const double a = (w ? w[k] : 1.0) * Nu[k];
            tw += a;
            tx += p[k].x * a;
            ty += p[k].y * a;
            tz += p[k].z * a;
        }
        d += Nv[i] * tw;
        sx += tx * Nv[i];
        sy += ty * Nv[i];
        sz += tz * Nv[i];
    }
    S = CVektor(sx, sy, sz);
    D = d;
}

// Calls f(orderU, orderV) with the orders of 2 to 4 as integral constants, others as ints.
template <class F>
void WithOrders(int orderU, int orderV, const F& f)
{
    const auto alongV = [&](auto u) {
        switch (orderV) {
        case 2:
            f(u, std::integral_constant<int, 2>{});
            break;
        case 3:
            f(u, std::integral_constant<int, 3>{});
            break;
        case 4:
            f(u, std::integral_constant<int, 4>{});
            break;
        default:
            f(u, orderV);
        }
    };
    switch (orderU) {
    case 2:
        alongV(std::integral_constant<int, 2>{});
        break;
    case 3:
        alongV(std::integral_constant<int, 3>{});
        break;
    case 4:
        alongV(std::integral_constant<int, 4>{});
        break;
    default:
        alongV(orderU);
    }
}

} // namespace

// ---------------------------------------------------------------- points

CVertex CNurbsSurf::Evaluate(double u, double v) const
{
    return m_rational ? EvaluateRational(u, v) : EvaluatePolynomial(u, v);
}

CVertex CNurbsSurf::EvaluatePolynomial(double u, double v) const
{
    if (!IsConsistent())
        return {};
    double Nu[kMaxOrder], Nv[kMaxOrder];
    const int su = m_knotsU.FindSpan(u), sv = m_knotsV.FindSpan(v);
    m_knotsU.BasisFunctions(u, su, Nu);
    m_knotsV.BasisFunctions(v, sv, Nv);
    CVektor S;
    for (int i = 0; i < m_orderV; ++i) {
        CVektor T;
        for (int k = 0; k < m_orderU; ++k)
            T += AsVektor(m_net(static_cast<std::uint32_t>(su + k), static_cast<std::uint32_t>(sv + i))) * Nu[k];
        S += T * Nv[i];
    }
    return CVertex() + S;
}

CVertex CNurbsSurf::EvaluateRational(double u, double v) const
{
    if (!IsConsistent())
        return {};
    double Nu[kMaxOrder], Nv[kMaxOrder];
    const int su = m_knotsU.FindSpan(u), sv = m_knotsV.FindSpan(v);
    m_knotsU.BasisFunctions(u, su, Nu);
    m_knotsV.BasisFunctions(v, sv, Nv);
    const std::size_t columns = m_net.GetColumns();
    const std::size_t offset = su + std::size_t(sv) * columns;
    const double* const weights = m_weights.IsEmpty() ? nullptr : m_weights.GetData() + offset;
    CVektor S;
    double D = 0.0;
    const auto sums = [&](auto orderU, auto orderV) {
        RationalPointSums(m_net.GetData() + offset, weights, columns, Nu, Nv, S, D, orderU, orderV);
    };
    WithOrders(m_orderU, m_orderV, sums);
    return CVertex() + (std::fabs(D) > kZeroWeight ? S / D : S);
}

void CNurbsSurf::SumNetRowU(std::uint32_t row, int su, const double* Nu, CVektor& t, double& w) const
{
    for (int k = 0; k < m_orderU; ++k) {
        const auto c = static_cast<std::uint32_t>(su + k);
        if (m_rational) {
            const double a = GetWeight(c, row) * Nu[k];
            w += a;
            t += AsVektor(m_net(c, row)) * a;
        } else {
            t += AsVektor(m_net(c, row)) * Nu[k];
        }
    }
}

void CNurbsSurf::EvaluateParamGrid(std::span<const double> us, std::span<const double> vs, std::span<CVertex> out) const
{
    const std::size_t nv = vs.size();
    if (out.size() != us.size() * nv)
        AfxThrowInvalidArgException();
    if (!IsConsistent()) {
        std::fill(out.begin(), out.end(), CVertex());
        return;
    }
    if (out.empty())
        return;
    const std::size_t orderV = m_orderV;
    // A small grid (the 3 x 3 windows of the grid search) keeps its tables on the stack.
    constexpr std::size_t kSmallLine = 4, kSmallBand = 2 * kMaxOrder;
    int smallSpans[kSmallLine];
    double smallBasis[kSmallLine * kMaxOrder];
    std::vector<int> largeSpans;
    std::vector<double> largeBasis;
    int* spansV = smallSpans;
    double* basisV = smallBasis;
    if (nv > kSmallLine) {
        largeSpans.resize(nv);
        largeBasis.resize(nv * orderV);
        spansV = largeSpans.data();
        basisV = largeBasis.data();
    }
    // The spans and basis values of the v parameters, one row of orderV values each, and the
    // band of net rows they reach.
    std::size_t rowLo = m_net.GetRows(), rowHi = 0;
    for (std::size_t j = 0; j < nv; ++j) {
        spansV[j] = m_knotsV.FindSpan(vs[j]);
        m_knotsV.BasisFunctions(vs[j], spansV[j], basisV + j * orderV);
        rowLo = std::min(rowLo, static_cast<std::size_t>(spansV[j]));
        rowHi = std::max(rowHi, static_cast<std::size_t>(spansV[j]) + orderV);
    }
    // For one u: the sum along u of each net row of the band (T, weighted when rational) and of
    // its weights (W), as Evaluate sums them for the rows of a span.
    const std::size_t band = rowHi - rowLo;
    CVektor smallT[kSmallBand];
    double smallW[kSmallBand];
    std::vector<CVektor> largeT;
    std::vector<double> largeW;
    CVektor* T = smallT;
    double* W = smallW;
    if (band > kSmallBand) {
        largeT.resize(band);
        largeW.resize(band);
        T = largeT.data();
        W = largeW.data();
    }
    double Nu[kMaxOrder];
    for (std::size_t i = 0; i < us.size(); ++i) {
        const int su = m_knotsU.FindSpan(us[i]);
        m_knotsU.BasisFunctions(us[i], su, Nu);
        for (std::size_t b = 0; b < band; ++b) {
            CVektor t;
            double w = 0.0;
            SumNetRowU(static_cast<std::uint32_t>(rowLo + b), su, Nu, t, w);
            T[b] = t;
            W[b] = w;
        }
        CVertex* const line = out.data() + i * nv;
        for (std::size_t j = 0; j < nv; ++j) {
            const double* const Nv = basisV + j * orderV;
            const std::size_t first = static_cast<std::size_t>(spansV[j]) - rowLo;
            CVektor S;
            double D = 0.0;
            for (std::size_t k = 0; k < orderV; ++k) {
                if (m_rational)
                    D += Nv[k] * W[first + k];
                S += T[first + k] * Nv[k];
            }
            line[j] = m_rational ? CVertex() + (std::fabs(D) > kZeroWeight ? S / D : S) : CVertex() + S;
        }
    }
}

void CNurbsSurf::EvaluatePoints(std::span<const CVertex> params, std::span<CVertex> out) const
{
    const std::size_t n = std::min(params.size(), out.size());
    if (!IsConsistent()) {
        std::fill_n(out.begin(), n, CVertex());
        return;
    }
    const auto sameBits = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    double Nu[kMaxOrder], Nv[kMaxOrder];
    // The sums along u of net rows sv .. sv + orderV - 1 (weighted when rational) and of their
    // weights at the present u, as Evaluate forms them; rowsOf is the v span they were made for.
    CVektor T[kMaxOrder];
    double W[kMaxOrder];
    int su = 0, sv = 0, rowsOf = -1;
    double u = 0.0, v = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const bool newU = k == 0 || !sameBits(params[k].x, u);
        if (newU) {
            u = params[k].x;
            su = m_knotsU.FindSpan(u);
            m_knotsU.BasisFunctions(u, su, Nu);
        }
        if (k == 0 || !sameBits(params[k].y, v)) {
            v = params[k].y;
            sv = m_knotsV.FindSpan(v);
            m_knotsV.BasisFunctions(v, sv, Nv);
        }
        if (newU || sv != rowsOf) {
            for (int i = 0; i < m_orderV; ++i) {
                CVektor t;
                double w = 0.0;
                SumNetRowU(static_cast<std::uint32_t>(sv + i), su, Nu, t, w);
                T[i] = t;
                W[i] = w;
            }
            rowsOf = sv;
        }
        CVektor S;
        double D = 0.0;
        for (int i = 0; i < m_orderV; ++i) {
            if (m_rational)
                D += Nv[i] * W[i];
            S += T[i] * Nv[i];
        }
        out[k] = m_rational ? CVertex() + (std::fabs(D) > kZeroWeight ? S / D : S) : CVertex() + S;
    }
}

// ---------------------------------------------------------------- derivatives in one direction

void CNurbsSurf::HomogeneousDerivs(bool alongU, double t, int su, int sv, int n, const double* No, CVektor* A,
                                   double* W) const
{
    // The derivative direction is the inner sum, the other direction the outer one.
    const CKnotenvektor& knotsD = alongU ? m_knotsU : m_knotsV;
    const int orderD = alongU ? m_orderU : m_orderV;
    const int orderO = alongU ? m_orderV : m_orderU;
    const int top = std::min(n, orderD - 1);
    CKnotenvektor::DerivRow D[kMaxOrder];
    knotsD.BasisFunctionDerivs(t, alongU ? su : sv, top, D);
    for (int k = 0; k <= n; ++k) {
        A[k] = CVektor();
        W[k] = 0.0;
    }
    if (!m_rational) {
        // The sums below written out for a polynomial surface, in the same order: no weights,
        // the points read along the net by fixed strides.
        const std::size_t columns = m_net.GetColumns();
        const CVertex* const first = m_net.GetData() + su + std::size_t(sv) * columns;
        const std::size_t strideD = alongU ? 1 : columns;
        const std::size_t strideO = alongU ? columns : 1;
        if (orderD == 4 && orderO == 4) // bicubic: the loops unrolled
            PolynomialDerivSums(first, strideD, strideO, top, D, No, A, std::integral_constant<int, 4>{},
                                std::integral_constant<int, 4>{});
        else
            PolynomialDerivSums(first, strideD, strideO, top, D, No, A, orderD, orderO);
        return;
    }
    for (int k = 0; k <= top; ++k)
        for (int i = 0; i < orderO; ++i) {
            CVektor a;
            double w = 0.0;
            for (int j = 0; j < orderD; ++j) {
                const auto c = static_cast<std::uint32_t>(su + (alongU ? j : i));
                const auto r = static_cast<std::uint32_t>(sv + (alongU ? i : j));
                const double wj = m_rational ? GetWeight(c, r) * D[k][j] : D[k][j];
                a += AsVektor(m_net(c, r)) * wj;
                w += wj;
            }
            A[k] += a * No[i];
            W[k] += m_rational ? w * No[i] : 0.0;
        }
}

void CNurbsSurf::DirectionDerivs(bool alongU, double u, double v, int su, int sv, SDirectionDerivs& out) const
{
    out = {};
    if (!IsConsistent())
        return;
    su = std::clamp(su, 0, m_nu - 1);
    sv = std::clamp(sv, 0, m_nv - 1);
    double No[kMaxOrder];
    (alongU ? m_knotsV : m_knotsU).BasisFunctions(alongU ? v : u, alongU ? sv : su, No);
    DirectionDerivsWith(alongU, alongU ? u : v, su, sv, No, out);
}

void CNurbsSurf::DirectionDerivsWith(bool alongU, double t, int su, int sv, const double* No,
                                     SDirectionDerivs& out) const
{
    out = {};
    const int m = std::min((alongU ? m_orderU : m_orderV) - 1, 2);
    CVektor A[3];
    double W[3];
    HomogeneousDerivs(alongU, t, su, sv, 2, No, A, W);
    CVektor S[3];
    if (!m_rational) {
        for (int k = 1; k <= m; ++k)
            S[k] = A[k];
    } else {
        const bool divide = std::fabs(W[0]) > kZeroWeight;
        S[0] = divide ? A[0] / W[0] : A[0];
        for (int k = 1; k <= m; ++k) {
            CVektor d = A[k];
            for (int j = 1; j <= k; ++j)
                d -= S[k - j] * (kBinom[k][j] * W[j]);
            S[k] = divide ? d / W[0] : d;
        }
    }
    out.d1 = S[1];
    out.d2 = S[2];
}

void CNurbsSurf::GetIsoLineDerivs(bool alongU, double fixed, std::span<const double> params,
                                  std::span<SDirectionDerivs> out) const
{
    const std::size_t count = std::min(params.size(), out.size());
    for (std::size_t k = 0; k < count; ++k)
        out[k] = {};
    if (!IsConsistent())
        return; // before the span search, which an empty knot vector cannot answer
    const CKnotenvektor& knotsD = alongU ? m_knotsU : m_knotsV;
    const CKnotenvektor& knotsO = alongU ? m_knotsV : m_knotsU;
    const int lastD = (alongU ? m_nu : m_nv) - 1;
    const int so = std::clamp(knotsO.FindSpan(fixed), 0, (alongU ? m_nv : m_nu) - 1);
    double No[kMaxOrder];
    knotsO.BasisFunctions(fixed, so, No);
    for (std::size_t k = 0; k < count; ++k) {
        const int sd = std::clamp(knotsD.FindSpan(params[k]), 0, lastD);
        DirectionDerivsWith(alongU, params[k], alongU ? sd : so, alongU ? so : sd, No, out[k]);
    }
}

void CNurbsSurf::GetDerivsU(double u, double v, SDirectionDerivs& out) const
{
    out = {};
    if (!IsConsistent())
        return; // before the span search, which an empty knot vector cannot answer
    DirectionDerivs(true, u, v, m_knotsU.FindSpan(u), m_knotsV.FindSpan(v), out);
}

void CNurbsSurf::GetDerivsUInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV,
                                  SDirectionDerivs& out) const
{
    DirectionDerivs(true, u, v, spanU, spanV, out);
}

void CNurbsSurf::GetDerivsV(double u, double v, SDirectionDerivs& out) const
{
    out = {};
    if (!IsConsistent())
        return;
    DirectionDerivs(false, u, v, m_knotsU.FindSpan(u), m_knotsV.FindSpan(v), out);
}

void CNurbsSurf::GetDerivsVInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV,
                                  SDirectionDerivs& out) const
{
    DirectionDerivs(false, u, v, spanU, spanV, out);
}

// ---------------------------------------------------------------- point and first derivatives

namespace {

// Sums over the order x order points of span (su, sv): S = sum Nu Nv P, Su = sum Nu' Nv P,
// Sv = sum Nu Nv' P, with the weighted points and the weight sums W, Wu, Wv when rational.
struct SFirstSums {
    CVektor s, su, sv;
    double w = 0.0, wu = 0.0, wv = 0.0;
};

template <bool Rational, class Weight>
SFirstSums FirstSums(const CPointGrid& net, Weight weight, int su, int sv, int orderU, int orderV,
                     const CKnotenvektor::DerivRow* Du, const CKnotenvektor::DerivRow* Dv)
{
    SFirstSums out;
    for (int j = 0; j < orderV; ++j) {
        const auto r = static_cast<std::uint32_t>(sv + j);
        double a0x = 0.0, a0y = 0.0, a0z = 0.0, a1x = 0.0, a1y = 0.0, a1z = 0.0, w0 = 0.0, w1 = 0.0;
        for (int i = 0; i < orderU; ++i) {
            const auto c = static_cast<std::uint32_t>(su + i);
            const CVertex& p = net(c, r);
            double n0 = Du[0][i], n1 = Du[1][i];
            if constexpr (Rational) {
                const double w = weight(c, r);
                n0 *= w;
                n1 *= w;
                w0 += n0;
                w1 += n1;
            }
            a0x += p.x * n0;
            a0y += p.y * n0;
            a0z += p.z * n0;
            a1x += p.x * n1;
            a1y += p.y * n1;
            a1z += p.z * n1;
        }
        const double m0 = Dv[0][j], m1 = Dv[1][j];
        out.s += CVektor(a0x * m0, a0y * m0, a0z * m0);
        out.sv += CVektor(a0x * m1, a0y * m1, a0z * m1);
        out.su += CVektor(a1x * m0, a1y * m0, a1z * m0);
        if constexpr (Rational) {
            out.w += w0 * m0;
            out.wv += w0 * m1;
            out.wu += w1 * m0;
        }
    }
    return out;
}

// Rows 0 and 1 of the basis table; for order 1 the derivative row is zero.
void FirstRows(const CKnotenvektor& knots, int order, double t, int span, CKnotenvektor::DerivRow* D)
{
    knots.BasisFunctionDerivs(t, span, 1, D);
    if (order < 2)
        D[1][0] = 0.0;
}

} // namespace

void CNurbsSurf::GetPointAndDerivsInSpan(double u, double v, std::int32_t spanU, std::int32_t spanV,
                                         SPointDerivs& out) const
{
    out = {};
    if (!IsConsistent())
        return; // before the span search, which an empty knot vector cannot answer
    const int su = std::clamp(spanU < 0 ? m_knotsU.FindSpan(u) : spanU, 0, m_nu - 1);
    const int sv = std::clamp(spanV < 0 ? m_knotsV.FindSpan(v) : spanV, 0, m_nv - 1);
    CKnotenvektor::DerivRow Du[2], Dv[2];
    FirstRows(m_knotsU, m_orderU, u, su, Du);
    FirstRows(m_knotsV, m_orderV, v, sv, Dv);
    if (!m_rational) {
        const SFirstSums a = FirstSums<false>(m_net, nullptr, su, sv, m_orderU, m_orderV, Du, Dv);
        out.point = CVertex() + a.s;
        out.su = a.su;
        out.sv = a.sv;
        return;
    }
    const auto weight = [this](std::uint32_t c, std::uint32_t r) { return GetWeight(c, r); };
    const SFirstSums a = FirstSums<true>(m_net, weight, su, sv, m_orderU, m_orderV, Du, Dv);
    if (std::fabs(a.w) > kZeroWeight) {
        const CVektor s = a.s / a.w;
        out.point = CVertex() + s;
        out.su = (a.su - s * a.wu) / a.w;
        out.sv = (a.sv - s * a.wv) / a.w;
    } else {
        out.point = CVertex() + a.s;
        out.su = a.su - a.s * a.wu;
        out.sv = a.sv - a.s * a.wv;
    }
}

// ---------------------------------------------------------------- mixed derivatives

void CNurbsSurf::GetDerivs(double u, double v, SSurfaceDerivs& out) const
{
    SecondDerivs(u, v, out, nullptr);
}

void CNurbsSurf::GetPointAndSecondDerivs(double u, double v, CVertex& point, SSurfaceDerivs& out) const
{
    CVektor sum;
    // An inconsistent surface gives no sums, and Evaluate gives the origin.
    point = SecondDerivs(u, v, out, &sum) ? CVertex() + sum : Evaluate(u, v);
}

bool CNurbsSurf::SecondDerivs(double u, double v, SSurfaceDerivs& out, CVektor* point) const
{
    out = {};
    if (!IsConsistent())
        return false;
    const int su = m_knotsU.FindSpan(u), sv = m_knotsV.FindSpan(v);
    const int mu = std::min(m_orderU - 1, 2), mv = std::min(m_orderV - 1, 2);
    CKnotenvektor::DerivRow Du[kMaxOrder], Dv[kMaxOrder];
    const bool sameU = m_knotsU.BasisFunctionDerivs(u, su, mu, Du);
    const bool sameV = m_knotsV.BasisFunctionDerivs(v, sv, mv, Dv);
    const std::size_t columns = m_net.GetColumns();
    const std::size_t offset = su + std::size_t(sv) * columns;
    if (!m_rational) {
        // The sums below written out for a polynomial surface, in the same order: no weights,
        // rows of the net read by a fixed stride, and no point (k = l = 0), which the
        // derivatives do not need.
        const CVertex* const first = m_net.GetData() + offset;
        CVektor S[3][3];
        for (int k = 0; k <= mu; ++k) {
            CVektor rows[kMaxOrder];
            for (int j = 0; j < m_orderV; ++j) {
                const CVertex* p = first + std::size_t(j) * columns;
                double x = 0.0, y = 0.0, z = 0.0;
                for (int i = 0; i < m_orderU; ++i) {
                    const double f = Du[k][i];
                    x += p[i].x * f;
                    y += p[i].y * f;
                    z += p[i].z * f;
                }
                rows[j] = CVektor(x, y, z);
            }
            for (int l = k == 0 && !point ? 1 : 0; l <= std::min(2 - k, mv); ++l) {
                CVektor a;
                for (int j = 0; j < m_orderV; ++j)
                    a += rows[j] * Dv[l][j];
                S[k][l] = a;
            }
        }
        if (point)
            *point = S[0][0];
        out.su = S[1][0];
        out.suu = S[2][0];
        out.sv = S[0][1];
        out.svv = S[0][2];
        out.suv = S[1][1];
        return sameU && sameV;
    }
    // A(k, l): derivatives of the weighted point sum, W(k, l) of the weight sum; zero above
    // the degrees.
    CVektor A[3][3];
    double W[3][3] = {};
    const double* const weights = m_weights.IsEmpty() ? nullptr : m_weights.GetData() + offset;
    const auto sums = [&](auto orderU, auto orderV) {
        RationalSecondSums(m_net.GetData() + offset, weights, columns, Du, Dv, A, W, orderU, orderV);
    };
    WithOrders(m_orderU, m_orderV, sums);
    CVektor S[3][3];
    const bool divide = std::fabs(W[0][0]) > kZeroWeight;
    for (int k = 0; k <= mu; ++k)
        for (int l = 0; l <= 2 - k; ++l) {
            CVektor d = A[k][l];
            for (int j = 1; j <= l; ++j)
                d -= S[k][l - j] * (kBinom[l][j] * W[0][j]);
            for (int i = 1; i <= k; ++i) {
                d -= S[k - i][l] * (kBinom[k][i] * W[i][0]);
                CVektor d2;
                for (int j = 1; j <= l; ++j)
                    d2 += S[k - i][l - j] * (kBinom[l][j] * W[i][j]);
                d -= d2 * kBinom[k][i];
            }
            S[k][l] = divide ? d / W[0][0] : d;
        }
    if (point)
        *point = S[0][0];
    out.su = S[1][0];
    out.suu = S[2][0];
    out.sv = S[0][1];
    out.svv = S[0][2];
    out.suv = S[1][1];
    return sameU && sameV;
}

// ---------------------------------------------------------------- normal

void CNurbsSurf::DerivsAndNormalAt(double u, double v, SDerivsAndNormal& out, CVektor& n) const
{
    SPointDerivs d;
    GetPointAndDerivs(u, v, d);
    out.su = d.su;
    out.sv = d.sv;
    n = out.su.Cross(out.sv);
}

void CNurbsSurf::GetDerivsAndNormal(double u, double v, SDerivsAndNormal& out) const
{
    out = {};
    if (!IsConsistent())
        return;
    CVektor n;
    DerivsAndNormalAt(u, v, out, n);
    double length = n.Length();
    if (length < kPoleNormal) {
        // A pole or a collapsed edge: the normal of a point a little inside the spans.
        const double mu = m_knotsU.GetSpanMid(m_knotsU.FindSpan(u));
        const double mv = m_knotsV.GetSpanMid(m_knotsV.FindSpan(v));
        DerivsAndNormalAt(mu + 0.9 * (u - mu), mv + 0.9 * (v - mv), out, n);
        length = std::max(n.Length(), kZeroWeight);
    }
    out.normal = length > kZeroWeight ? n / length : n;
}
