// Bounds of the largest curvature sample of CSurface::CalcChordSegments from the polynomial
// expansion of each span (patch) the samples fall in; see ChordBounds.h for what is bounded and
// why the bounds hold.
#include "geometry/surfaces/ChordBounds.h"

#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/Patch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Relative size of the rounding a derivative may carry, against the sums of the magnitudes that
// go into it (the coordinates, not the differences, set the scale of the rounding): some ten
// thousand times what the few dozen operations of either way of computing it can lose, so that
// the bounds below hold for both.
constexpr double kDerivRounding = tol::kDerivRounding;
// The rounding of the bounds' own few operations, and of the chord formula's, relative.
constexpr double kBoundRounding = tol::kWideRounding;

// Samples in one span are read off one expansion: the end of the run of samples from k on whose
// spans equal those of sample k (in u and, when given, in v too), within the first n samples.
std::size_t RunEnd(const std::array<int, chord::kSamples>& spans, std::size_t k, std::size_t n)
{
    std::size_t end = k + 1;
    while (end < n && spans[end] == spans[k])
        ++end;
    return end;
}

std::size_t RunEnd(const std::array<int, chord::kSamples>& spansU, const std::array<int, chord::kSamples>& spansV,
                   std::size_t k, std::size_t n)
{
    std::size_t end = k + 1;
    while (end < n && spansU[end] == spansU[k] && spansV[end] == spansV[k])
        ++end;
    return end;
}

// 1 / m!, m = 0 .. 15.
constexpr std::array<double, CKnotenvektor::kMaxOrder> kInverseFactorial = [] {
    std::array<double, CKnotenvektor::kMaxOrder> f{};
    f[0] = 1.0;
    for (std::size_t m = 1; m < f.size(); ++m)
        f[m] = f[m - 1] / static_cast<double>(m);
    return f;
}();

// The bounds of one sample's value L^2 |d1 x d2| / |d1| (0 where |d1|^2 <= kRoundOff) from the
// derivatives d1, d2 known within e1, e2.
SChordBounds SampleBounds(const CVektor& d1, const CVektor& d2, double e1, double e2, double length)
{
    const double a = d1.Length(), b = d2.Length(), x = d1.Cross(d2).Length();
    const double spread = e1 * b + e2 * a + e1 * e2;
    const double l2 = length * length;
    SChordBounds out;
    const double below = a - e1;
    out.high = below > 0.0 ? l2 * (x + spread) / below * (1.0 + kBoundRounding)
                           : std::numeric_limits<double>::infinity();
    if (below > 0.0 && below * below > tol::kRoundOff * (1.0 + kBoundRounding))
        out.low = l2 * std::max(x - spread, 0.0) / (a + e1) * (1.0 - kBoundRounding);
    return out;
}

// A polynomial surface whose orders, knots and net agree, as the evaluation needs them: the
// bounds below read the net directly.
bool IsPlainPolynomialNet(const CNurbsSurf& s)
{
    if (s.IsRational())
        return false;
    const int orderU = s.GetOrderU(), orderV = s.GetOrderV();
    const std::int32_t nu = s.GetNu(), nv = s.GetNv();
    if (orderU < 1 || orderU > CKnotenvektor::kMaxOrder || orderV < 1 || orderV > CKnotenvektor::kMaxOrder || nu < 1 ||
        nv < 1)
        return false;
    const CKnotenvektor& knotsU = s.GetKnotsU();
    const CKnotenvektor& knotsV = s.GetKnotsV();
    if (knotsU.GetOrder() != orderU || knotsU.GetSpans() != nu || knotsV.GetOrder() != orderV ||
        knotsV.GetSpans() != nv)
        return false;
    const CPointGrid& net = s.GetNet();
    const std::int64_t columns = std::int64_t(nu) + orderU - 1, rows = std::int64_t(nv) + orderV - 1;
    return net.GetColumns() == columns && net.GetCellCount() == std::uint64_t(columns) * std::uint64_t(rows);
}

// One span's block of a tensor net as the bounds read it: point (i, j) at first[i * strideU +
// j * strideV] for i <= pu, j <= pv, the basis of span (spanU, spanV) of the knot vectors, and
// the factors that turn derivatives in these knots' parameters into the surface's (1 where the
// knots are the surface's own, 1 / width for a patch's local parameters).
struct SSpanNet {
    const CVertex* first = nullptr;
    std::size_t strideU = 1, strideV = 1;
    const CKnotenvektor* knotsU = nullptr;
    const CKnotenvektor* knotsV = nullptr;
    int spanU = 0, spanV = 0;
    int pu = 0, pv = 0;
    double scaleU = 1.0, scaleV = 1.0;

    const CVertex& At(int i, int j) const { return first[std::size_t(i) * strideU + std::size_t(j) * strideV]; }
};

// The largest coordinate of the block's points.
double LargestCoordinate(const SSpanNet& n)
{
    double largest = 0.0;
    for (int j = 0; j <= n.pv; ++j)
        for (int i = 0; i <= n.pu; ++i) {
            const CVertex& P = n.At(i, j);
            largest = std::max({largest, std::fabs(P.x), std::fabs(P.y), std::fabs(P.z)});
        }
    return largest;
}

// The span block (su, sv) of a NURBS net.
SSpanNet NurbsSpan(const CNurbsSurf& s, int su, int sv)
{
    const std::size_t columns = s.GetNet().GetColumns();
    return {s.GetNet().GetData() + std::size_t(su) + std::size_t(sv) * columns,
            1,
            columns,
            &s.GetKnotsU(),
            &s.GetKnotsV(),
            su,
            sv,
            s.GetOrderU() - 1,
            s.GetOrderV() - 1};
}

// The samples params[0 .. count) of one span of an iso curve of degree p <= N: the curve's points
// Q, its expansion about params[k] (exact, the curve being a polynomial on the span), each
// sample's derivatives read off it and bounded against the magnitudes of their terms.
template <int N>
bool IsoSpanBounds(const CKnotenvektor& knotsD, int sd, int p, const CVektor* Q, double largest, double reach,
                   const double* params, std::size_t count, double length, double scale, SChordBounds& out)
{
    const double t0 = params[0];
    double reachH = 0.0;
    for (std::size_t k = 1; k < count; ++k)
        reachH = std::max(reachH, std::fabs(params[k] - t0));
    CKnotenvektor::DerivRow D[CKnotenvektor::kMaxOrder];
    knotsD.BasisFunctionDerivsAll(t0, sd, p, D);
    // C[m] = C^(m)(t0) for m = 1 .. N (zero above p), magnitude[m] the sum of its terms' sizes.
    CVektor C[N + 2];
    double magnitude[N + 2] = {};
    for (int m = 1; m <= p; ++m) {
        double x = 0.0, y = 0.0, z = 0.0, size = 0.0;
        for (int j = 0; j <= p; ++j) {
            const double f = D[m][j];
            x += Q[j].x * f;
            y += Q[j].y * f;
            z += Q[j].z * f;
            size += std::fabs(f);
        }
        C[m] = CVektor(x, y, z);
        magnitude[m] = size * largest;
    }
    // Horner sums of the derivatives 1 .. 3's magnitudes at |h| = reachH.
    const auto sizeOf = [&](int from) {
        double sum = 0.0;
        for (int m = N; m >= from; --m)
            sum = sum * reachH + magnitude[m] * kInverseFactorial[std::size_t(m - from)];
        return sum;
    };
    const double s1 = sizeOf(1), s2 = sizeOf(2), s3 = sizeOf(3);
    // d1 = sum_m c1[m] h^m, d2 = sum_m c2[m] h^m.
    CVektor c1[N + 1], c2[N + 1];
    for (int m = 0; m + 1 <= N; ++m)
        c1[m] = C[m + 1] * kInverseFactorial[std::size_t(m)];
    for (int m = 0; m + 2 <= N; ++m)
        c2[m] = C[m + 2] * kInverseFactorial[std::size_t(m)];
    for (std::size_t k = 0; k < count; ++k) {
        const double t = params[k];
        const double h = t - t0;
        CVektor d1 = c1[N - 1], d2;
        for (int m = N - 2; m >= 0; --m) {
            d1 = d1 * h + c1[m];
            d2 = d2 * h + c2[m];
        }
        const double w = 1.0 + std::fabs(t) + std::fabs(t0) + reach;
        const double e1 = kDerivRounding * (s1 + w * s2), e2 = kDerivRounding * (s2 + w * s3);
        const double scale2 = scale * scale;
        const SChordBounds b = SampleBounds(d1 * scale, d2 * scale2, e1 * std::fabs(scale), e2 * scale2, length);
        if (!std::isfinite(d1.SquaredLength() + d2.SquaredLength() + e1 + e2 + b.low) || std::isnan(b.high))
            return false;
        out.low = std::max(out.low, b.low);
        out.high = std::max(out.high, b.high);
    }
    return true;
}

} // namespace

bool IsoChordBounds(const CNurbsSurf& s, bool alongU, double fixed, std::span<const double> params, double length,
                   SChordBounds& out)
{
    if (!IsPlainPolynomialNet(s))
        return false;
    const int orderU = s.GetOrderU(), orderV = s.GetOrderV();
    const std::int32_t nu = s.GetNu(), nv = s.GetNv();
    const CKnotenvektor& knotsD = alongU ? s.GetKnotsU() : s.GetKnotsV();
    const CKnotenvektor& knotsO = alongU ? s.GetKnotsV() : s.GetKnotsU();
    const CPointGrid& net = s.GetNet();
    const std::size_t columns = std::size_t(nu) + std::size_t(orderU) - 1;
    const int orderD = alongU ? orderU : orderV, orderO = alongU ? orderV : orderU;
    const int p = orderD - 1;
    if (p < 1)
        return false;
    const int lastD = (alongU ? nu : nv) - 1;
    const int so = std::clamp(knotsO.FindSpan(fixed), 0, (alongU ? nv : nu) - 1);
    double No[CKnotenvektor::kMaxOrder];
    knotsO.BasisFunctions(fixed, so, No);
    const double reach = std::max(std::fabs(knotsD.SpanKnot(0)), std::fabs(knotsD.SpanKnot(lastD + 1)));
    const std::size_t strideD = alongU ? 1 : columns;
    const std::size_t strideO = alongU ? columns : 1;
    std::array<int, chord::kSamples> spans{};
    if (params.size() > spans.size())
        return false;
    for (std::size_t k = 0; k < params.size(); ++k)
        spans[k] = std::clamp(knotsD.FindSpan(params[k]), 0, lastD);
    out = {};
    for (std::size_t k = 0; k < params.size();) {
        const int sd = spans[k];
        const std::size_t end = RunEnd(spans, k, params.size());
        // The iso curve's points of this span and the largest coordinate of the net they come from.
        const int su = alongU ? sd : so, sv = alongU ? so : sd;
        const CVertex* const first = net.GetData() + std::size_t(su) + std::size_t(sv) * columns;
        CVektor Q[CKnotenvektor::kMaxOrder];
        double largest = 0.0;
        for (int j = 0; j < orderD; ++j) {
            double x = 0.0, y = 0.0, z = 0.0;
            for (int i = 0; i < orderO; ++i) {
                const CVertex& P = first[std::size_t(j) * strideD + std::size_t(i) * strideO];
                x += P.x * No[i];
                y += P.y * No[i];
                z += P.z * No[i];
                largest = std::max({largest, std::fabs(P.x), std::fabs(P.y), std::fabs(P.z)});
            }
            Q[j] = CVektor(x, y, z);
        }
        if (!(largest < 1e150))
            return false; // also NaN
        const double* const at = params.data() + k;
        const bool ok = p <= 3   ? IsoSpanBounds<3>(knotsD, sd, p, Q, largest, reach, at, end - k, length, 1.0, out)
                        : p <= 7 ? IsoSpanBounds<7>(knotsD, sd, p, Q, largest, reach, at, end - k, length, 1.0, out)
                                 : IsoSpanBounds<15>(knotsD, sd, p, Q, largest, reach, at, end - k, length, 1.0, out);
        if (!ok)
            return false;
        k = end;
    }
    return true;
}

namespace {


// Where a product of two known-within-bounds factors lies: |d1 x d2| for d1, d2 within e1, e2.
struct SCrossRange {
    double low = 0.0, high = 0.0;
};

SCrossRange CrossRange(const CVektor& d1, const CVektor& d2, double e1, double e2)
{
    const double x = d1.Cross(d2).Length();
    const double spread = e1 * d2.Length() + e2 * d1.Length() + e1 * e2;
    return {std::max(x - spread, 0.0), x + spread};
}

// |d1 x d2| / sqrt(|d1|^6 + kRoundOff), the curvature of an iso curve as the diagonal samples
// take it, for d1, d2 within e1, e2.
SChordBounds IsoCurvatureBounds(const CVektor& d1, const CVektor& d2, double e1, double e2)
{
    const SCrossRange x = CrossRange(d1, d2, e1, e2);
    const double a = d1.Length();
    const double below = std::max(a - e1, 0.0), above = a + e1;
    const double b2 = below * below, a2 = above * above;
    return {x.low / std::sqrt(a2 * a2 * a2 + tol::kRoundOff), x.high / std::sqrt(b2 * b2 * b2 + tol::kRoundOff)};
}

// The derivatives of the diagonal samples and how far they may be off.
struct SDerivsWithin {
    SSurfaceDerivs d;
    double su = 0.0, sv = 0.0, suu = 0.0, suv = 0.0, svv = 0.0;
};

// Bounds of one diagonal sample's value as CalcChordSegments computes it from the derivatives:
// the larger of the weighted iso curvature times |S' t|^2 and the bend of the segment's image
// along the normal Su x Sv (or, where chord::HasNormal fails, the curvature of the image where
// its tangent is not below kRoundOff). Where the derivatives' ranges leave open which of the
// two the sample takes, the bounds are left open (the samples are then taken one by one).
SChordBounds DiagonalSampleBounds(const SDerivsWithin& s, double du, double dv, double eu, double ev)
{
    const SChordBounds ku = IsoCurvatureBounds(s.d.su, s.d.suu, s.su, s.suu);
    const SChordBounds kv = IsoCurvatureBounds(s.d.sv, s.d.svv, s.sv, s.svv);
    const double weights = du * du + dv * dv;
    const double meanLow = (ku.low * du * du + kv.low * dv * dv) / weights;
    const double meanHigh = (ku.high * du * du + kv.high * dv * dv) / weights;
    const double asu = s.d.su.Length(), asv = s.d.sv.Length();
    const double w = (s.d.su * du + s.d.sv * dv).Length();
    const double ew = s.su * du + s.sv * dv + kBoundRounding * (asu * du + asv * dv);
    const double wLow = std::max(w - ew, 0.0), wHigh = w + ew;
    SChordBounds out{meanLow * wLow * wLow * (1.0 - kBoundRounding), meanHigh * wHigh * wHigh * (1.0 + kBoundRounding)};
    const CVektor bend = s.d.suu * (eu * eu) + s.d.suv * (2.0 * eu * ev) + s.d.svv * (ev * ev);
    const double eb = s.suu * eu * eu + s.suv * std::fabs(2.0 * eu * ev) + s.svv * ev * ev +
                      kBoundRounding * (s.d.suu.Length() * eu * eu + s.d.suv.Length() * std::fabs(2.0 * eu * ev) +
                                        s.d.svv.Length() * ev * ev);
    // The normal and whether the sample has one.
    const CVektor normal = s.d.su.Cross(s.d.sv);
    const double an = normal.Length();
    const double en = s.su * asv + s.sv * asu + s.su * s.sv + kBoundRounding * asu * asv;
    const double nLow = std::max(an - en, 0.0), nHigh = an + en;
    const double suLow = std::max(asu - s.su, 0.0), suHigh = asu + s.su;
    const double svLow = std::max(asv - s.sv, 0.0), svHigh = asv + s.sv;
    const bool surelyNormal = chord::HasNormal(nLow * nLow * (1.0 - kBoundRounding), suHigh * suHigh * (1.0 + kBoundRounding),
                                               svHigh * svHigh);
    const bool surelyNone = !chord::HasNormal(nHigh * nHigh * (1.0 + kBoundRounding),
                                              suLow * suLow * (1.0 - kBoundRounding), svLow * svLow);
    SChordBounds image;
    if (surelyNormal) {
        const double ab = bend.Length();
        const double x = std::fabs(bend.Dot(normal));
        const double spread = eb * an + en * ab + eb * en + kBoundRounding * ab * an;
        image.high = (x + spread) / nLow * (1.0 + kBoundRounding);
        image.low = std::max(x - spread, 0.0) / nHigh * (1.0 - kBoundRounding);
    } else if (surelyNone) {
        const CVektor tangent = s.d.su * eu + s.d.sv * ev;
        const double eu1 = std::fabs(eu), ev1 = std::fabs(ev);
        const double et = s.su * eu1 + s.sv * ev1 + kBoundRounding * (asu * eu1 + asv * ev1);
        image = SampleBounds(tangent, bend, et, eb, 1.0);
    } else {
        image.high = std::numeric_limits<double>::infinity();
    }
    out.low = std::max(out.low, image.low);
    out.high = std::max(out.high, image.high);
    return out;
}

// The diagonal samples (us[k], vs[k]), k < count, of one span (su, sv) of degrees pu, pv <= N:
// the surface expanded (exactly, it being a polynomial there) about the first sample, each
// sample's five derivatives read off the expansion and bounded against the magnitudes of their
// terms.
template <int N>
bool DiagonalSpanBounds(const SSpanNet& n, const double* us, const double* vs, std::size_t count, double reach,
                        double du, double dv, double eu, double ev, SChordBounds& out)
{
    const int pu = n.pu, pv = n.pv;
    const double u0 = us[0], v0 = vs[0];
    double reachA = 0.0, reachB = 0.0;
    for (std::size_t k = 1; k < count; ++k) {
        reachA = std::max(reachA, std::fabs(us[k] - u0));
        reachB = std::max(reachB, std::fabs(vs[k] - v0));
    }
    const double largest = LargestCoordinate(n);
    if (!(largest < 1e150))
        return false;
    CKnotenvektor::DerivRow Du[CKnotenvektor::kMaxOrder], Dv[CKnotenvektor::kMaxOrder];
    n.knotsU->BasisFunctionDerivsAll(u0, n.spanU, pu, Du);
    n.knotsV->BasisFunctionDerivsAll(v0, n.spanV, pv, Dv);
    double sizeU[N + 2] = {}, sizeV[N + 2] = {};
    for (int a = 0; a <= pu; ++a)
        for (int i = 0; i <= pu; ++i)
            sizeU[a] += std::fabs(Du[a][i]);
    for (int b = 0; b <= pv; ++b)
        for (int j = 0; j <= pv; ++j)
            sizeV[b] += std::fabs(Dv[b][j]);
    // T[a][b] = d^(a+b) S / du^a dv^b at (u0, v0) / (a! b!), zero above the degrees.
    CVektor T[N + 1][N + 1];
    for (int a = 0; a <= pu; ++a) {
        CVektor rows[N + 1];
        for (int j = 0; j <= pv; ++j) {
            double x = 0.0, y = 0.0, z = 0.0;
            for (int i = 0; i <= pu; ++i) {
                const CVertex& P = n.At(i, j);
                x += P.x * Du[a][i];
                y += P.y * Du[a][i];
                z += P.z * Du[a][i];
            }
            rows[j] = CVektor(x, y, z);
        }
        for (int b = 0; b <= pv; ++b) {
            double x = 0.0, y = 0.0, z = 0.0;
            for (int j = 0; j <= pv; ++j) {
                x += rows[j].x * Dv[b][j];
                y += rows[j].y * Dv[b][j];
                z += rows[j].z * Dv[b][j];
            }
            const double f = kInverseFactorial[std::size_t(a)] * kInverseFactorial[std::size_t(b)];
            T[a][b] = CVektor(x * f, y * f, z * f);
        }
    }
    // The magnitude of derivative (a, b) over the span's samples: its terms' sizes at the
    // largest distances from the first sample.
    const auto size = [&](int a, int b) {
        double sum = 0.0;
        for (int i = N; i >= a; --i) {
            double inner = 0.0;
            for (int j = N; j >= b; --j)
                inner = inner * reachB + sizeV[j] * kInverseFactorial[std::size_t(j - b)];
            sum = sum * reachA + sizeU[i] * kInverseFactorial[std::size_t(i - a)] * inner;
        }
        return sum * largest;
    };
    const double w = 1.0 + std::fabs(u0) + std::fabs(v0) + reachA + reachB + reach;
    const auto within = [&](int a, int b) {
        return kDerivRounding * (size(a, b) + w * (size(a + 1, b) + size(a, b + 1)));
    };
    const double fu = n.scaleU, fv = n.scaleV;
    const double fuu = fu * fu, fvv = fv * fv, fuv = std::fabs(fu * fv);
    SDerivsWithin d;
    d.su = within(1, 0) * std::fabs(fu);
    d.sv = within(0, 1) * std::fabs(fv);
    d.suu = within(2, 0) * fuu;
    d.suv = within(1, 1) * fuv;
    d.svv = within(0, 2) * fvv;
    if (!std::isfinite(d.su + d.sv + d.suu + d.suv + d.svv))
        return false;
    for (std::size_t k = 0; k < count; ++k) {
        const double a = us[k] - u0, b = vs[k] - v0;
        // For each power i of a: B0 = sum_j T[i][j] b^j, B1 and B2 its first and second
        // derivatives in b.
        CVektor B0[N + 1], B1[N + 1], B2[N + 1];
        for (int i = 0; i <= N; ++i) {
            CVektor b0 = T[i][N], b1 = T[i][N] * double(N), b2 = T[i][N] * double(N * (N - 1));
            for (int j = N - 1; j >= 0; --j) {
                b0 = b0 * b + T[i][j];
                if (j >= 1)
                    b1 = b1 * b + T[i][j] * double(j);
                if (j >= 2)
                    b2 = b2 * b + T[i][j] * double(j * (j - 1));
            }
            B0[i] = b0;
            B1[i] = b1;
            B2[i] = b2;
        }
        CVektor su = B0[N] * double(N), suu = B0[N] * double(N * (N - 1)), sv = B1[N], suv = B1[N] * double(N),
                svv = B2[N];
        for (int i = N - 1; i >= 0; --i) {
            if (i >= 1) {
                su = su * a + B0[i] * double(i);
                suv = suv * a + B1[i] * double(i);
            }
            if (i >= 2)
                suu = suu * a + B0[i] * double(i * (i - 1));
            sv = sv * a + B1[i];
            svv = svv * a + B2[i];
        }
        d.d = {su * fu, suu * fuu, sv * fv, svv * fvv, suv * (fu * fv)};
        const SChordBounds bounds = DiagonalSampleBounds(d, du, dv, eu, ev);
        if (!std::isfinite(su.SquaredLength() + sv.SquaredLength() + suu.SquaredLength() + suv.SquaredLength() +
                           svv.SquaredLength() + bounds.low) ||
            std::isnan(bounds.high))
            return false;
        out.low = std::max(out.low, bounds.low);
        out.high = std::max(out.high, bounds.high);
    }
    return true;
}

} // namespace

// Bounds of the largest value of CalcChordSegments' diagonal samples (p + t (q - p) at the
// ChordSample t) on a polynomial NURBS surface, span by span as DiagonalSpanBounds takes them.
// false where the bounds are unsure, as IsoChordBounds.
bool DiagonalChordBounds(const CNurbsSurf& s, const CVertex& p, const CVertex& q, double du, double dv,
                              SChordBounds& out)
{
    if (!IsPlainPolynomialNet(s))
        return false;
    const int pu = s.GetOrderU() - 1, pv = s.GetOrderV() - 1;
    if (pu < 1 || pv < 1)
        return false;
    const std::int32_t nu = s.GetNu(), nv = s.GetNv();
    const CKnotenvektor& knotsU = s.GetKnotsU();
    const CKnotenvektor& knotsV = s.GetKnotsV();
    const double eu = q.x - p.x, ev = q.y - p.y;
    const double reach = std::max(std::fabs(knotsU.SpanKnot(0)), std::fabs(knotsU.SpanKnot(nu))) +
                         std::max(std::fabs(knotsV.SpanKnot(0)), std::fabs(knotsV.SpanKnot(nv)));
    std::array<double, chord::kSamples> us, vs;
    std::array<int, chord::kSamples> spansU, spansV;
    for (int k = 0; k < chord::kSamples; ++k) {
        const double t = chord::Sample(k);
        us[std::size_t(k)] = p.x + t * eu;
        vs[std::size_t(k)] = p.y + t * ev;
        spansU[std::size_t(k)] = knotsU.FindSpan(us[std::size_t(k)]);
        spansV[std::size_t(k)] = knotsV.FindSpan(vs[std::size_t(k)]);
    }
    const int degree = std::max(pu, pv);
    out = {};
    for (std::size_t k = 0; k < us.size();) {
        const int su = spansU[k], sv = spansV[k];
        if (su < 0 || su >= nu || sv < 0 || sv >= nv)
            return false;
        const std::size_t end = RunEnd(spansU, spansV, k, us.size());
        const std::size_t count = end - k;
        const SSpanNet n = NurbsSpan(s, su, sv);
        const bool ok = degree <= 3 ? DiagonalSpanBounds<3>(n, &us[k], &vs[k], count, reach, du, dv, eu, ev, out)
                        : degree <= 7 ? DiagonalSpanBounds<7>(n, &us[k], &vs[k], count, reach, du, dv, eu, ev, out)
                                      : DiagonalSpanBounds<15>(n, &us[k], &vs[k], count, reach, du, dv, eu, ev, out);
        if (!ok)
            return false;
        k = end;
    }
    return true;
}

namespace {


// ---------------------------------------------------------------- Bezier patchworks

// The knots of one Bezier segment of degree p (1 .. 15) on 0 .. 1: its basis is Bernstein's.
const CKnotenvektor& BezierKnots(int p)
{
    static const std::array<CKnotenvektor, CKnotenvektor::kMaxOrder> knots = [] {
        std::array<CKnotenvektor, CKnotenvektor::kMaxOrder> out;
        for (int d = 1; d < CKnotenvektor::kMaxOrder; ++d)
            out[std::size_t(d)] = CKnotenvektor({0.0, 1.0}, {d + 1, d + 1}, d + 1);
        return out;
    }();
    return knots[std::size_t(p)];
}

// The patch grid fits the patch counts, as locating a parameter needs it.
bool PatchesFit(const CBezSurf& s)
{
    const CPatchGrid& patches = s.GetPatches();
    return s.GetNu() >= 1 && s.GetNv() >= 1 && patches.GetColumns() == std::uint32_t(s.GetNu()) &&
           patches.GetCellCount() == std::size_t(s.GetNu()) * std::size_t(s.GetNv());
}

// The patch index of t as the patchwork locates it.
int PatchIndex(const CKnotenvektor& knots, double t, std::int32_t count)
{
    return std::max(std::min(knots.FindSpan(t), count - 1), 0);
}

// The width of patch i in its direction, as the patchwork scales local derivatives by it.
double PatchWidth(const CKnotenvektor& knots, int i)
{
    return knots.IsUniform() ? 1.0 : knots.SpanKnot(i + 1) - knots.SpanKnot(i);
}

// How large the parameters of a knot vector get, for the rounding of t and the local parameters.
double ParamReach(const CKnotenvektor& knots, std::int32_t count)
{
    return std::max(std::fabs(knots.SpanKnot(0)), std::fabs(knots.SpanKnot(count)));
}

// A patch's net as one span block in the local parameters of its Bezier knots.
SSpanNet PatchSpan(const CPatch& patch, double widthU, double widthV)
{
    const CPointGrid& net = patch.GetNet();
    return {net.GetData(),
            1,
            net.GetColumns(),
            &BezierKnots(patch.GetDegreeU()),
            &BezierKnots(patch.GetDegreeV()),
            0,
            0,
            patch.GetDegreeU(),
            patch.GetDegreeV(),
            1.0 / widthU,
            1.0 / widthV};
}

bool UsableWidth(double w)
{
    return std::isfinite(w) && std::fabs(w) > tol::kNoUnderflow;
}

// The patch an iso curve along u (alongU) or v runs in, at patch index sd along it and so across,
// with its degrees along (p) and across (q) and its width along; none where the bounds cannot
// work with it (degrees out of range, a width too small or not finite).
struct SIsoPatch {
    const CPatch* patch = nullptr;
    int p = 0, q = 0;
    double width = 0.0;
};

std::optional<SIsoPatch> IsoPatch(const CBezSurf& s, bool alongU, int sd, int so)
{
    const CPatch& patch = alongU ? s.GetPatch(sd, so) : s.GetPatch(so, sd);
    const int p = alongU ? patch.GetDegreeU() : patch.GetDegreeV();
    const int q = alongU ? patch.GetDegreeV() : patch.GetDegreeU();
    if (p < 1 || q < 1 || p > CPatch::kMaxDegree || q > CPatch::kMaxDegree)
        return std::nullopt;
    const double width = PatchWidth(alongU ? s.GetKnotsU() : s.GetKnotsV(), sd);
    if (!UsableWidth(width))
        return std::nullopt;
    return SIsoPatch{&patch, p, q, width};
}

} // namespace

// IsoChordBounds for a Bezier patchwork: patch by patch in the patches' local parameters.
bool IsoChordBounds(const CBezSurf& s, bool alongU, double fixed, std::span<const double> params, double length,
                         SChordBounds& out)
{
    if (!PatchesFit(s) || params.size() > std::size_t(chord::kSamples))
        return false;
    const CKnotenvektor& knotsD = alongU ? s.GetKnotsU() : s.GetKnotsV();
    const CKnotenvektor& knotsO = alongU ? s.GetKnotsV() : s.GetKnotsU();
    const std::int32_t countD = alongU ? s.GetNu() : s.GetNv(), countO = alongU ? s.GetNv() : s.GetNu();
    const int so = PatchIndex(knotsO, fixed, countO);
    const double localO = knotsO.GetLocalParam(fixed, so);
    const double reachD = ParamReach(knotsD, countD);
    std::array<int, chord::kSamples> spans{};
    double largestParam = 0.0;
    for (std::size_t k = 0; k < params.size(); ++k) {
        spans[k] = PatchIndex(knotsD, params[k], countD);
        largestParam = std::max(largestParam, std::fabs(params[k]));
    }
    out = {};
    for (std::size_t k = 0; k < params.size();) {
        const int sd = spans[k];
        const std::size_t end = RunEnd(spans, k, params.size());
        const std::optional<SIsoPatch> iso = IsoPatch(s, alongU, sd, so);
        if (!iso)
            return false;
        const CPatch& patch = *iso->patch;
        const int p = iso->p, q = iso->q;
        const double width = iso->width;
        // The iso curve's points: the net's lines across blended at the fixed local parameter.
        double No[CKnotenvektor::kMaxOrder];
        BezierKnots(q).BasisFunctions(localO, 0, No);
        const SSpanNet n = PatchSpan(patch, 1.0, 1.0);
        CVektor Q[CKnotenvektor::kMaxOrder];
        for (int j = 0; j <= p; ++j) {
            double x = 0.0, y = 0.0, z = 0.0;
            for (int i = 0; i <= q; ++i) {
                const CVertex& P = alongU ? n.At(j, i) : n.At(i, j);
                x += P.x * No[i];
                y += P.y * No[i];
                z += P.z * No[i];
            }
            Q[j] = CVektor(x, y, z);
        }
        const double largest = LargestCoordinate(n);
        if (!(largest < 1e150))
            return false;
        std::array<double, chord::kSamples> local{};
        for (std::size_t m = k; m < end; ++m)
            local[m - k] = knotsD.GetLocalParam(params[m], sd);
        // The local parameters carry the rounding of the global ones over the width.
        const double reach = 1.0 + (largestParam + reachD) / std::fabs(width);
        const CKnotenvektor& bezier = BezierKnots(p);
        const double scale = 1.0 / width;
        const bool ok =
            p <= 3   ? IsoSpanBounds<3>(bezier, 0, p, Q, largest, reach, local.data(), end - k, length, scale, out)
            : p <= 7 ? IsoSpanBounds<7>(bezier, 0, p, Q, largest, reach, local.data(), end - k, length, scale, out)
                     : IsoSpanBounds<15>(bezier, 0, p, Q, largest, reach, local.data(), end - k, length, scale, out);
        if (!ok)
            return false;
        k = end;
    }
    return true;
}


// DiagonalChordBounds for a Bezier patchwork: patch by patch in the patches' local parameters.
bool DiagonalChordBounds(const CBezSurf& s, const CVertex& p, const CVertex& q, double du, double dv,
                          SChordBounds& out)
{
    if (!PatchesFit(s))
        return false;
    const std::int32_t nu = s.GetNu(), nv = s.GetNv();
    const CKnotenvektor& knotsU = s.GetKnotsU();
    const CKnotenvektor& knotsV = s.GetKnotsV();
    const double eu = q.x - p.x, ev = q.y - p.y;
    std::array<double, chord::kSamples> us, vs;
    std::array<int, chord::kSamples> spansU, spansV;
    double largestU = 0.0, largestV = 0.0;
    for (int k = 0; k < chord::kSamples; ++k) {
        const double t = chord::Sample(k);
        us[std::size_t(k)] = p.x + t * eu;
        vs[std::size_t(k)] = p.y + t * ev;
        spansU[std::size_t(k)] = PatchIndex(knotsU, us[std::size_t(k)], nu);
        spansV[std::size_t(k)] = PatchIndex(knotsV, vs[std::size_t(k)], nv);
        largestU = std::max(largestU, std::fabs(us[std::size_t(k)]));
        largestV = std::max(largestV, std::fabs(vs[std::size_t(k)]));
    }
    const double reachU = largestU + ParamReach(knotsU, nu), reachV = largestV + ParamReach(knotsV, nv);
    out = {};
    for (std::size_t k = 0; k < us.size();) {
        const int su = spansU[k], sv = spansV[k];
        const std::size_t end = RunEnd(spansU, spansV, k, us.size());
        const CPatch& patch = s.GetPatch(su, sv);
        const int pu = patch.GetDegreeU(), pv = patch.GetDegreeV();
        if (pu < 1 || pv < 1 || pu > CPatch::kMaxDegree || pv > CPatch::kMaxDegree)
            return false;
        const double wu = PatchWidth(knotsU, su), wv = PatchWidth(knotsV, sv);
        if (!UsableWidth(wu) || !UsableWidth(wv))
            return false;
        std::array<double, chord::kSamples> ls{}, lt{};
        for (std::size_t m = k; m < end; ++m) {
            ls[m - k] = knotsU.GetLocalParam(us[m], su);
            lt[m - k] = knotsV.GetLocalParam(vs[m], sv);
        }
        const double reach = 1.0 + reachU / std::fabs(wu) + reachV / std::fabs(wv);
        const SSpanNet n = PatchSpan(patch, wu, wv);
        const int degree = std::max(pu, pv);
        const std::size_t count = end - k;
        const bool ok = degree <= 3 ? DiagonalSpanBounds<3>(n, ls.data(), lt.data(), count, reach, du, dv, eu, ev, out)
                        : degree <= 7
                            ? DiagonalSpanBounds<7>(n, ls.data(), lt.data(), count, reach, du, dv, eu, ev, out)
                            : DiagonalSpanBounds<15>(n, ls.data(), lt.data(), count, reach, du, dv, eu, ev, out);
        if (!ok)
            return false;
        k = end;
    }
    return true;
}


double IsoChordCeiling(const CBezSurf& s, bool alongU, double fromD, double toD, double fixedLow, double fixedHigh)
{
    constexpr double kUnknown = std::numeric_limits<double>::infinity();
    if (!PatchesFit(s))
        return kUnknown;
    const CKnotenvektor& knotsD = alongU ? s.GetKnotsU() : s.GetKnotsV();
    const CKnotenvektor& knotsO = alongU ? s.GetKnotsV() : s.GetKnotsU();
    const std::int32_t countD = alongU ? s.GetNu() : s.GetNv(), countO = alongU ? s.GetNv() : s.GetNu();
    // The first and last sample of every line and the outermost fixed parameters in one patch:
    // the patch index never falls as the parameter rises, so everything between is in it.
    const int sd = PatchIndex(knotsD, fromD + chord::Sample(0) * (toD - fromD), countD);
    if (sd != PatchIndex(knotsD, fromD + chord::Sample(chord::kSamples - 1) * (toD - fromD), countD))
        return kUnknown;
    const int so = PatchIndex(knotsO, fixedLow, countO);
    if (so != PatchIndex(knotsO, fixedHigh, countO))
        return kUnknown;
    const std::optional<SIsoPatch> iso = IsoPatch(s, alongU, sd, so);
    if (!iso)
        return kUnknown;
    const int p = iso->p, q = iso->q;
    const double width = iso->width;
    const SSpanNet n = PatchSpan(*iso->patch, 1.0, 1.0);
    const double largest = LargestCoordinate(n);
    if (!(largest < 1e150))
        return kUnknown;
    // |S' x S''| / |S'| <= |S''|. The iso curve's points blend the net's lines along D with the
    // Bernstein values of the fixed parameter (none below 0, together 1), so its second
    // differences are blends of the net's, and its second derivative is at most p (p - 1) times
    // the largest of them.
    double second = 0.0;
    for (int i = 0; i <= q; ++i)
        for (int j = 0; j + 2 <= p; ++j) {
            const CVertex& P0 = alongU ? n.At(j, i) : n.At(i, j);
            const CVertex& P1 = alongU ? n.At(j + 1, i) : n.At(i, j + 1);
            const CVertex& P2 = alongU ? n.At(j + 2, i) : n.At(i, j + 2);
            const CVektor d(P2.x - 2.0 * P1.x + P0.x, P2.y - 2.0 * P1.y + P0.y, P2.z - 2.0 * P1.z + P0.z);
            second = std::max(second, d.Length());
        }
    // Widened by far more than the rounding of either way of taking the derivatives can add (the
    // second-derivative basis values add up to at most 4 p (p - 1)).
    const double pp = double(std::max(p * (p - 1), 2));
    const double ratio = (toD - fromD) / width;
    const double ceiling = ratio * ratio * (pp * second + 4.0 * pp * largest * kDerivRounding) * (1.0 + kBoundRounding);
    return std::isfinite(ceiling) ? ceiling : kUnknown;
}
