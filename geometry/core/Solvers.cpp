#include "geometry/core/Solvers.h"

#include "foundation/Diagnostics.h"
#include "geometry/core/Bernstein.h"
#include "geometry/core/Tolerances.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

int AxisIndexFromCode(int code)
{
    return code >= 1 && code <= 6 ? code - 1 : -1;
}

int AxisCodeFromIndex(int index)
{
    return index >= 0 && index <= 5 ? index + 1 : 0;
}

int CoordinateIndexFromCode(int code)
{
    const int index = AxisIndexFromCode(code);
    return index < 0 ? -1 : index % 3;
}

int ThirdAxisCode(int code1, int code2)
{
    const int a = CoordinateIndexFromCode(code1);
    if (a < 0)
        return 0;
    const int column = CoordinateIndexFromCode(code2);
    const int s = column < 0 ? 4 : 3 - column;
    return AxisCodeFromIndex(s - a);
}

namespace {

constexpr int kMaxHalvings = 10;
constexpr int kMaxRefinementSteps = 51;
// Second-order steps allowed before the search falls back to bisection only.
constexpr int kSteadySteps = 20;
constexpr int kMaxCoefficients = kMaxBernsteinDegree + 1;

// Sign taken from the sign bit, so that -0 counts as negative.
double SignBit(double v)
{
    return std::signbit(v) ? -1.0 : 1.0;
}

bool SameSign(double a, double b)
{
    return std::signbit(a) == std::signbit(b);
}

// Value, first and second derivative of the Bernstein polynomial at t.
struct SDerivatives {
    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
};

// Up to this degree the de Casteljau form of EvalWithDerivatives costs fewer operations than
// the three Bernstein bases (its work grows with n^2, theirs with n).
constexpr int kDeCasteljauMaxDegree = 10;

// de Casteljau down to the three points of degree 2: their second difference is the second
// derivative, the next level's difference the first, the last level the value. The degree is
// a template argument so that the levels unroll into registers: with a run-time degree the
// short inner loops cost more than their arithmetic (a search at degree 5 spent most of its
// time there). The operations and their order are those of the run-time loop.
template <int N>
SDerivatives EvalDeCasteljau(const double* w, double t)
{
    double r[N + 1];
    const double s = 1.0 - t;
#pragma GCC unroll 16
    for (int j = 0; j <= N; ++j)
        r[j] = w[j];
#pragma GCC unroll 16
    for (int k = N; k > 2; --k)
#pragma GCC unroll 16
        for (int j = 0; j < k; ++j)
            r[j] = s * r[j] + t * r[j + 1];
    const double q0 = s * r[0] + t * r[1];
    const double q1 = s * r[1] + t * r[2];
    SDerivatives d;
    d.b0 = s * q0 + t * q1;
    d.b1 = N * (q1 - q0);
    d.b2 = static_cast<double>(N) * (N - 1) * (r[2] - 2.0 * r[1] + r[0]);
    return d;
}

SDerivatives EvalWithDerivatives(const double* w, int n, double t)
{
    static_assert(kDeCasteljauMaxDegree == 10, "one case per degree up to the limit");
    switch (n) {
    case 2: return EvalDeCasteljau<2>(w, t);
    case 3: return EvalDeCasteljau<3>(w, t);
    case 4: return EvalDeCasteljau<4>(w, t);
    case 5: return EvalDeCasteljau<5>(w, t);
    case 6: return EvalDeCasteljau<6>(w, t);
    case 7: return EvalDeCasteljau<7>(w, t);
    case 8: return EvalDeCasteljau<8>(w, t);
    case 9: return EvalDeCasteljau<9>(w, t);
    case 10: return EvalDeCasteljau<10>(w, t);
    default: break;
    }
    double basis[kMaxCoefficients];
    SDerivatives d;
    EvalBernstein(t, n, basis);
    for (int j = 0; j <= n; ++j)
        d.b0 += w[j] * basis[j];
    EvalBernstein(t, n - 1, basis);
    for (int j = 0; j < n; ++j)
        d.b1 += (w[j + 1] - w[j]) * basis[j];
    d.b1 *= n;
    EvalBernstein(t, n - 2, basis);
    for (int j = 0; j < n - 1; ++j)
        d.b2 += (w[j + 2] - 2.0 * w[j + 1] + w[j]) * basis[j];
    d.b2 *= static_cast<double>(n) * (n - 1);
    return d;
}

enum class EStart { Found, Halve };

// Start value from the zero of the control polygon when the polygon is monotone on at least
// one side of its crossing. c is that zero whenever the polygon crosses, also when it asks for
// halving.
EStart StartValue(const double* w, int n, double& c)
{
    const double d = -SignBit(w[0]);
    bool crossed = false;
    bool monotoneBefore = true;
    bool monotoneAfter = true;
    for (int i = 1; i <= n; ++i) {
        const double h = SignBit(w[i] - w[i - 1]);
        if (!crossed) {
            if (h * d <= 0.0)
                monotoneBefore = false;
            if (SignBit(w[i]) == d) {
                crossed = true;
                c = ((i - 1) * w[i] - i * w[i - 1]) / ((w[i] - w[i - 1]) * n);
            }
        } else if (h * d <= 0.0) {
            monotoneAfter = false;
        }
    }
    if (!crossed)
        return EStart::Halve;
    const double f = 0.5 / n;
    if (monotoneBefore && monotoneAfter)
        return EStart::Found;
    if (monotoneBefore) {
        c = std::max(0.0, c - f);
        return EStart::Found;
    }
    if (monotoneAfter) {
        c = std::min(1.0, c + f);
        return EStart::Found;
    }
    return EStart::Halve;
}

// Subdivides w[0..n] at 1/2 (de Casteljau) in place and keeps the half whose ends change sign:
// the right one when the first coefficient and the value at the middle agree in sign. Returns
// whether the right half was kept.
bool HalveAtMiddle(double* w, int n)
{
    double level[kMaxCoefficients];
    double left[kMaxCoefficients];
    std::copy(w, w + n + 1, level);
    left[0] = level[0];
    for (int k = 1; k <= n; ++k) {
        for (int j = 0; j <= n - k; ++j)
            level[j] = 0.5 * (level[j] + level[j + 1]);
        left[k] = level[0];
        w[n - k] = level[n - k]; // the right half, built from the end
    }
    const bool keepRight = SameSign(left[0], left[n]);
    if (!keepRight)
        std::copy(left, left + n + 1, w);
    return keepRight;
}

// An end value this many times smaller than the other counts as zero.
constexpr double kNegligibleEnd = 1e9;

// Whether the control polygon b[0..n] changes sign between its ends other than at the end
// coefficient b[end] (0 or n): a coefficient strictly inside differs in sign from the far end.
bool CrossesBefore(const double* b, int n, int end)
{
    const double far = end == 0 ? b[n] : b[0];
    for (int i = 1; i < n; ++i)
        if (b[i] != 0.0 && !SameSign(b[i], far))
            return true;
    return false;
}

} // namespace

double BezsolveHighDegree(const double* b, int n)
{
    if (n < 3 || !b)
        return -1.0;
    if (n > kMaxBernsteinDegree)
        throw std::out_of_range("Bezsolve: degree " + std::to_string(n) + " above 15");
    if (b[0] == 0.0 && b[n] == 0.0) {
        // No sign change to hold on to; the control polygon never crosses.
        ReportDiagnostic(CString("Bezsolve: Point of Inflection cannot be removed."));
        return -1.0;
    }
    if (b[0] == 0.0)
        return 0.0;
    if (b[n] == 0.0)
        return 1.0;
    if (!(b[0] * b[n] < 0.0)) {
        ReportDiagnostic(CString("Bezsolve: Equal sign on both ends."));
        return -1.0;
    }

    double work[kMaxCoefficients];
    std::copy(b, b + n + 1, work);
    double lo = 0.0;
    double hi = 1.0;
    double c = 0.5;
    // Every half kept changes sign at its ends, so the search below always has a bracket; when
    // the polygon stays wavy after the last halving, the bracketed search starts from its zero.
    for (int halvings = 0; halvings < kMaxHalvings && StartValue(work, n, c) == EStart::Halve; ++halvings) {
        const double mid = 0.5 * (lo + hi);
        if (HalveAtMiddle(work, n))
            lo = mid;
        else
            hi = mid;
        if (work[0] == 0.0)
            return lo;
        if (work[n] == 0.0)
            return hi;
    }
    if (!(work[0] * work[n] < 0.0)) { // only a NaN among the coefficients gets here
        ReportDiagnostic(CString("Bezsolve: Point of Inflection cannot be removed."));
        return -1.0;
    }

    // Second-order steps from c as long as each lands strictly inside the bracket [a, z] of the
    // sign change; a step that leaves it or stays put (a flat point) is a bisection instead. After
    // kSteadySteps the rest are bisections, which take any bracket below the tolerance within the
    // step budget. The result therefore never leaves the sign change.
    double a = 0.0;
    double z = 1.0;
    for (int step = 1;; ++step) {
        const SDerivatives v = EvalWithDerivatives(work, n, c);
        if (v.b0 == 0.0)
            break;
        if (c > a && c < z) {
            if (SameSign(v.b0, work[0]))
                a = c;
            else
                z = c;
        }
        const double discriminant = v.b1 * v.b1 - 2.0 * v.b0 * v.b2;
        const bool secondOrder = std::fabs(v.b2) >= tol::kConfusion && discriminant >= 0.0;
        const bool flat = !secondOrder && v.b1 == 0.0; // no step off a flat point
        double delta = 0.0;
        if (secondOrder)
            delta = (SignBit(v.b1) * std::sqrt(discriminant) - v.b1) / v.b2;
        else if (!flat)
            delta = -v.b0 / v.b1;
        double next = c + delta;
        if (!flat && std::fabs(delta) <= tol::kRootStep && next >= a && next <= z) {
            c = next;
            break;
        }
        if (step > kSteadySteps || !(next > a && next < z)) {
            next = 0.5 * (a + z);
            delta = next - c;
        }
        c = next;
        if (std::fabs(delta) <= tol::kRootStep)
            break;
        if (step == kMaxRefinementSteps) {
            ReportDiagnostic(CString("Bezsolve: Keine Konvergenz."));
            break;
        }
    }
    return lo + std::fmin(std::fmax(c, 0.0), 1.0) * (hi - lo);
}

double Bezsolve(const double* b, int n, double u0, double u1)
{
    if (!b || n < 0)
        return -1.0;
    if (n > kMaxBernsteinDegree)
        throw std::out_of_range("Bezsolve: degree " + std::to_string(n) + " above 15");
    const double first = b[0];
    const double last = b[n];
    // An end whose value is negligible against the other is the root, unless the ends differ
    // in sign and the control polygon already crosses before that end: then the sign change
    // lies inside (the polygon bounds the crossings) and the search below finds it.
    if (std::fabs(first) > kNegligibleEnd * std::fabs(last) && !(first * last < 0.0 && CrossesBefore(b, n, n)))
        return u1;
    if (std::fabs(last) > kNegligibleEnd * std::fabs(first) && !(first * last < 0.0 && CrossesBefore(b, n, 0)))
        return u0;
    if (first * last > 0.0) {
        ReportDiagnostic(CString("Bezsolve: Equal sign on both ends."));
        return -1.0;
    }
    double t = 0.0;
    if (n == 1) {
        t = first / (first - b[1]);
    } else if (n == 2) {
        const double g = first - 2.0 * b[1] + b[2];
        if (std::fabs(g) > tol::kFlatQuadratic) {
            const double s = std::copysign(std::sqrt(b[1] * b[1] - first * b[2]), first);
            t = (first - b[1] - s) / g;
        } else {
            t = first / (first - b[2]);
        }
    } else if (n >= 3) {
        t = BezsolveHighDegree(b, n);
    }
    // All-zero coefficients give 0/0 here; fmax maps the NaN to the start like a failed search.
    return u0 + std::fmin(std::fmax(t, tol::kRootFloor), 1.0) * (u1 - u0);
}

namespace {

double QuadraticRoot(double a, double b, double c, double sign)
{
    if (std::fabs(a) > 0.0 && std::fabs(b) / std::fabs(a) < 1e12) {
        const double p = b / (2.0 * a);
        const double q = p * p - c / a;
        return q > 0.0 ? sign * std::sqrt(q) - p : -p;
    }
    return std::fabs(b) > 0.0 ? -c / b : 0.0;
}

} // namespace

double QuadraticRootPlus(double a, double b, double c)
{
    return QuadraticRoot(a, b, c, 1.0);
}

double QuadraticRootMinus(double a, double b, double c)
{
    return QuadraticRoot(a, b, c, -1.0);
}

double HalfAngleCotangent(const CVertex& p0, const CVertex& p1, const CVertex& p2)
{
    const CVektor u = p0 - p1;
    const CVektor v = p2 - p1;
    const double r = u.Length() * v.Length() - u.Dot(v);
    if (r <= tol::kRoundOff)
        return 1000000.0;
    return u.Cross(v).Length() / r;
}

double CircleArcFactor(double t)
{
    if (t == 0.0)
        return 1.0 / 3.0;
    return 4.0 * std::tan(t / 4.0) / (3.0 * t);
}

bool IsWithinSlab(const CVertex* points, int n, int axisCode, double tol)
{
    const int k = CoordinateIndexFromCode(axisCode);
    if (k < 0 || !points || n < 1)
        return false;
    double lo = points[0][k];
    double hi = lo;
    for (int i = 1; i < n; ++i) {
        lo = std::min(lo, points[i][k]);
        hi = std::max(hi, points[i][k]);
    }
    return hi - lo <= tol;
}

CVertex Solve3x3(const CVektor& a, const CVektor& b, const CVektor& c, const CVektor& d)
{
    const double det = a.Dot(b.Cross(c));
    if (std::fabs(det) <= tol::kRoundOff)
        return {};
    return {d.Dot(b.Cross(c)) / det, a.Dot(d.Cross(c)) / det, a.Dot(b.Cross(d)) / det};
}

namespace {

// z of (b - a) x (p - a): positive when p lies left of the line a-b.
double CrossXY(const CVertex& a, const CVertex& b, const CVertex& p)
{
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

double SquaredLengthXY(const CVertex& a, const CVertex& b)
{
    return (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
}

bool SharesPointObject(const CVertex& a, const CVertex& b, const CVertex& c, const CVertex& d)
{
    return &a == &c || &a == &d || &b == &c || &b == &d;
}

// p strictly between a and b (3D) and within tol::kConfusion of the XY line a-b.
bool LiesInside(const CVertex& p, const CVertex& a, const CVertex& b)
{
    if ((p - a).Dot(b - p) <= 0.0)
        return false;
    const double cross = CrossXY(a, b, p);
    return cross * cross < tol::kConfusion * tol::kConfusion * SquaredLengthXY(a, b);
}

} // namespace

bool SegmentsCross2D(const CVertex& a, const CVertex& b, const CVertex& c, const CVertex& d)
{
    if (SharesPointObject(a, b, c, d))
        return false;
    const double sc = CrossXY(a, b, c);
    const double sd = CrossXY(a, b, d);
    const double sa = CrossXY(c, d, a);
    const double sb = CrossXY(c, d, b);
    return ((sc > 0.0 && sd < 0.0) || (sc < 0.0 && sd > 0.0)) && ((sa > 0.0 && sb < 0.0) || (sa < 0.0 && sb > 0.0));
}

const CVertex* CollinearOverlapPoint(const CVertex& a, const CVertex& b, const CVertex& c, const CVertex& d)
{
    if (SharesPointObject(a, b, c, d)) {
        // cross(CD, AB)^2 / (|CD|^2 |AB|^2) > tol::kRoundOff, without dividing by a zero length.
        const double cross = (d.x - c.x) * (b.y - a.y) - (d.y - c.y) * (b.x - a.x);
        if (cross * cross > tol::kRoundOff * SquaredLengthXY(c, d) * SquaredLengthXY(a, b))
            return nullptr;
    }
    if (LiesInside(c, a, b))
        return &c;
    if (LiesInside(d, a, b))
        return &d;
    if (LiesInside(a, c, d))
        return &a;
    if (LiesInside(b, c, d))
        return &b;
    return nullptr;
}

SSegmentContact SegmentContact2D(const CVertex& a, const CVertex& b, const CVertex& c, const CVertex& d)
{
    if (SharesPointObject(a, b, c, d))
        return {CollinearOverlapPoint(a, b, c, d), false};
    // LiesInside's two conditions, the one on the cross product first: it is worked out here
    // anyway, and it rules out most pairs.
    const double sc = CrossXY(a, b, c);
    const double sd = CrossXY(a, b, d);
    const double sa = CrossXY(c, d, a);
    const double sb = CrossXY(c, d, b);
    const double nearAB = tol::kConfusion * tol::kConfusion * SquaredLengthXY(a, b);
    const double nearCD = tol::kConfusion * tol::kConfusion * SquaredLengthXY(c, d);
    const auto between = [](const CVertex& p, const CVertex& from, const CVertex& to) { return (p - from).Dot(to - p) > 0.0; };
    if (sc * sc < nearAB && between(c, a, b))
        return {&c, false};
    if (sd * sd < nearAB && between(d, a, b))
        return {&d, false};
    if (sa * sa < nearCD && between(a, c, d))
        return {&a, false};
    if (sb * sb < nearCD && between(b, c, d))
        return {&b, false};
    return {nullptr, ((sc > 0.0 && sd < 0.0) || (sc < 0.0 && sd > 0.0)) && ((sa > 0.0 && sb < 0.0) || (sa < 0.0 && sb > 0.0))};
}

int CompareDoubles(const double* p, const double* q)
{
    return *p < *q ? -1 : 1;
}

int NearestPaletteColor(std::uint32_t color)
{
    static constexpr int kPalette[9][3] = {
        {255, 255, 255}, {0, 0, 0},   {255, 0, 0},   {0, 255, 0},     {0, 0, 255},
        {255, 255, 0},   {255, 0, 127}, {0, 255, 255}, {255, 255, 255},
    };
    const int red = static_cast<int>(color & 0xFFu);
    const int green = static_cast<int>((color >> 8) & 0xFFu);
    const int blue = static_cast<int>((color >> 16) & 0xFFu);
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 9; ++i) {
        const long dr = red - kPalette[i][0];
        const long dg = green - kPalette[i][1];
        const long db = blue - kPalette[i][2];
        const long distance = dr * dr + dg * dg + db * db;
        if (distance == 0)
            return i;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}
