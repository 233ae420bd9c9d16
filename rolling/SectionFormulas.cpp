/*
 * Relates area, width, height and corner radii of round, square, rhomb, oval and lens outlines.
 * Area functions are closed forms built from tangent arcs; the inverse functions bracket the
 * unknown size and bisect on those forms, while RhombAreaFromSize iterates because its radii
 * depend on the area sought. No state is kept between calls, and a search that does not settle
 * yields NaN, which passes on through the arithmetic of its callers.
 */
#include "rolling/SectionFormulas.h"

#include "geometry/core/Tolerances.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace section;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The width at which the square, round-edge and rhomb bisections stop.
constexpr double kBracket = tol::kConfusion;
// The relative width at which the oval and lens bisections stop.
constexpr double kBracketShare = 1e-8; // a share of the bracketed value

bool IsPositive(double x) { return x > 0.0 && std::isfinite(x); }

// Halves [lo, hi] until it is at most kBracket wide and returns the last midpoint; goesDown(m)
// says that the upper bound becomes m. Far from the origin the spacing of doubles exceeds the
// stopping width, so the step limit is what ends such a search.
template <class GoesDown>
double BisectAbsolute(double lo, double hi, GoesDown goesDown)
{
    for (int step = 0; step < kSectionSolverSteps; ++step) {
        const double m = (lo + hi) / 2.0;
        if (goesDown(m))
            hi = m;
        else
            lo = m;
        if (hi - lo <= kBracket)
            return m;
    }
    return kNaN;
}

// Searches [lo, hi] for the m whose area(m) is A (area rising with m) and returns it on an exact
// hit or once the bracket is at most kBracketShare of its upper end. A NaN area moves neither bound, so
// only the step limit ends that search.
template <class Area>
double BisectRelative(double lo, double hi, double A, Area area)
{
    for (int step = 0; step < kSectionSolverSteps; ++step) {
        const double m = (lo + hi) / 2.0;
        const double a = area(m);
        if (A > a)
            lo = m;
        else if (A < a)
            hi = m;
        else if (A == a)
            return m;
        if (std::fabs(hi - lo) / hi <= kBracketShare)
            return m;
    }
    return kNaN;
}

// Measured along the diagonals from the section centre: corner arcs of radius r are centred at
// distance u, and each side arc of radius R is centred at (-f, -f), beyond the centre from its
// side.
struct RoundEdgeShape {
    double R, r, u, f;
};

RoundEdgeShape RoundEdgeOutline(double e)
{
    const double x = e / 2.0;
    const double R = kRoundEdgeSideSlope * x + kRoundEdgeSideBase;
    const double r = kRoundEdgeCornerSlope * x + kRoundEdgeCornerBase;
    const double u = x - r;
    // D comes from tangency: the side and corner arc centres must lie R - r apart, so (u + f)² +
    // f² = (R - r)², which gives f = (D - u) / 2.
    const double D = std::sqrt(2.0 * (R - r) * (R - r) - u * u);
    return {R, r, u, std::fabs(u - D) / 2.0};
}

// Area of the oval of half width c > half height b (four tangent arcs).
double OvalAreaHalves(double c, double b)
{
    // These radii make the arcs meet tangentially. For c = 2, b = 1: R = 3, r = 0.5, and the
    // centres, offset by 1.5 and 2, lie 2.5 = R - r apart.
    const double R = c * (c + b) / (2.0 * b);
    const double r = b * b / c;
    return kPi * R * R - 2.0 * (std::asin((R - b) / (R - r)) * (R + r) * (R - r) + (c - r) * (R - b));
}

// Solves A = s² - K r² with s² = A / k. For A = 98 and k = 0.98 the edge is 10 and r about 1.53; k
// above 1 gives NaN.
double FillRadiusScale(double A, double k) { return std::sqrt((1.0 / k - 1.0) * A / kCornerLoss); }

} // namespace

double DiameterFromArea(double A, double alpha)
{
    const double q = alpha > 0.0 ? 2.0 * (std::tan(alpha) - alpha) : 0.0;
    return 2.0 * std::sqrt(A / (kPi + q));
}

double RoundEdgeFlats(double e)
{
    const RoundEdgeShape s = RoundEdgeOutline(e);
    // A side arc reaches R minus its centre's offset of sqrt(2) f. For e = 20, R is about 24.48
    // and f about 11.29, so the flats measure about 17.03.
    return 2.0 * (s.R - 2.0 * s.f / kSqrt2);
}

double RoundEdgeArea(double e)
{
    const RoundEdgeShape s = RoundEdgeOutline(e);
    const double theta = std::atan(s.f / (s.f + s.u));
    return kPi * s.R * s.R - 4.0 * (theta * (s.R * s.R - s.r * s.r) + s.f * s.u);
}

double RhombArea(double w, double h, double rt, double rs)
{
    const double a = w / 2.0;
    const double b = h / 2.0;
    const double e = (a - rs) * (a - rs);
    const double f = (rt - rs) * (rt - rs);
    const double g = std::sqrt((b - rt) * (b - rt) + e - f);
    // phi is the slope of a side against the width; without radii it is atan(b / a). The return
    // value takes the sharp rhomb around the outline and subtracts what the rounding cuts from its
    // four corners.
    const double phi = std::atan((g * (rt - rs) + (a - rs) * (b - rt)) / (e - f));
    const double l = std::sin(phi);
    const double m = std::cos(phi);
    return 2.0 * (a * rt * (1.0 / m - 1.0) + a * b + b * rs * (1.0 / l - 1.0) + rt * rs * (1.0 / l - 1.0) * (1.0 / m - 1.0) +
                  (phi - l / m) * rt * rt + (kPi / 2.0 - phi - m / l) * rs * rs);
}

double OvalArea(double w, double h)
{
    // Near a circle R and r coincide and the four-arc formula would divide by almost zero.
    if (std::fabs(w - h) < tol::kConfusion) {
        const double d = (w + h) / 2.0;
        return kPi * d * d / 4.0;
    }
    return OvalAreaHalves(std::max(w, h) / 2.0, std::min(w, h) / 2.0);
}

double OvalHeightFromWidth(double w, double A)
{
    if (!IsPositive(w) || !IsPositive(A))
        return kNaN;
    // Here w is the shorter axis. Both hand-over tests are strict, so an area exactly on the
    // circle stays put and the two solvers cannot call each other endlessly.
    if (A > kPi * w * w / 4.0)
        return OvalWidthFromHeight(w, A);
    // Bisects the half height. The lower end is half the height of a rectangle of area A, which
    // the oval inside it cannot fill; the upper end is the circle.
    return 2.0 * BisectRelative(A / (2.0 * w), w / 2.0, A, [w](double b) { return OvalArea(w, 2.0 * b); });
}

double OvalWidthFromHeight(double h, double A)
{
    if (!IsPositive(h) || !IsPositive(A))
        return kNaN;
    if (A < kPi * h * h / 4.0)
        return OvalHeightFromWidth(h, A);
    // At half width A / h the rhomb inscribed in the oval already has area A, so the solution lies
    // below.
    return 2.0 * BisectRelative(h / 2.0, A / h, A, [h](double c) { return OvalArea(2.0 * c, h); });
}

double LensArea(double a, double b, double t)
{
    if (a > b)
        std::swap(a, b);
    const double hh = a / 2.0;
    const double tt = t / 2.0;
    // f is half the chord of the arcs moved inwards by tt; the tips are then rounded with radius
    // tt. With t = 0 it is simply b / 2.
    const double f = std::sqrt(((b / 2.0) / hh * (b / 2.0) - tt) * (hh - tt));
    const double R = ((b / a) * (b / a) + 1.0) * a / 4.0;
    return 2.0 * (std::atan(f / (R - hh)) * (R * R - tt * tt) - (R - hh) * f) + kPi * tt * tt;
}

double LensWidthFromHeight(double h, double A, double t)
{
    if (!IsPositive(h) || !IsPositive(A) || !std::isfinite(t))
        return kNaN;
    if (A < kPi * h * h / 4.0)
        return LensHeightFromWidth(h, A, t);
    return BisectRelative(h, 2.0 * A / h, A, [h, t](double w) { return LensArea(h, w, t); });
}

double LensHeightFromWidth(double w, double A, double t)
{
    if (!IsPositive(w) || !IsPositive(A) || !std::isfinite(t))
        return kNaN;
    if (A > kPi * w * w / 4.0)
        return LensWidthFromHeight(w, A, t);
    // The search starts at t because a height below the tip rounding makes the root in LensArea
    // NaN.
    return BisectRelative(t, w, A, [w, t](double h) { return LensArea(h, w, t); });
}

double FillCornerRadius(double A, double k) { return FillRadiusScale(A, k); }

double SquareAreaFromEdge(double s, double k, bool round, std::optional<double> sideRadius)
{
    if (round) {
        if (!IsPositive(s))
            return kNaN;
        // The corner-to-corner width whose flats are s lies between s and 2 s.
        const double e = BisectAbsolute(s, 2.0 * s, [s](double m) { return s < RoundEdgeFlats(m); });
        return RoundEdgeArea(e);
    }
    if (sideRadius)
        return s * s - kCornerLoss * *sideRadius * *sideRadius;
    return k * s * s;
}

double SquareWidthFromArea(double A, double k, bool round, std::optional<double> sideRadius)
{
    if (round) {
        if (!IsPositive(A))
            return kNaN;
        // The bracket runs from the diameter of the circle of area A to the diagonal of the sharp
        // square of area A.
        return BisectAbsolute(2.0 * std::sqrt(A / kPi), std::sqrt(2.0 * A),
                              [A](double m) { return A < RoundEdgeArea(m); });
    }
    if (sideRadius) {
        const double r = *sideRadius;
        // The root is the sharp edge; each rounded corner shortens its diagonal by (sqrt(2) - 1)
        // r. The line for k below is the same with r taken from the fill factor.
        return std::sqrt(A + kCornerLoss * r * r) * kSqrt2 - kTwoSqrt2Minus2 * r;
    }
    return (kSqrt2 - kTwoSqrt2Minus2 * std::sqrt((1.0 - k) / kCornerLoss)) * std::sqrt(A / k);
}

double RhombTopRadius(double A, double k, double rhoPrime, std::optional<double> topRadius)
{
    if (topRadius)
        return *topRadius;
    // At ratio 1 this is the square's fill radius; at ratio 2 the top radius is about 1.89 times
    // and the side radius 0.36 times that. The sin and cos pair keeps the sharp rhomb around the
    // outline at the same ratio.
    return (1.0 - std::sin(std::atan(1.0 / rhoPrime))) * FillRadiusScale(A, k) / kOneMinusSqrtHalf;
}

double RhombSideRadius(double A, double k, double rhoPrime, std::optional<double> sideRadius)
{
    if (sideRadius)
        return *sideRadius;
    return (1.0 - std::cos(std::atan(1.0 / rhoPrime))) * FillRadiusScale(A, k) / kOneMinusSqrtHalf;
}

double RhombHeightFromWidth(double A, double k, double w, std::optional<double> topRadius,
                            std::optional<double> sideRadius)
{
    if (!IsPositive(A) || !IsPositive(w))
        return kNaN;
    const double s0 = SquareWidthFromArea(A, k, false, sideRadius);
    if (w < s0)
        return s0;
    return BisectAbsolute(A / w, s0, [&](double m) {
        const double rho = w / m;
        // The radii are recomputed for every trial height, as they follow its ratio. The negated
        // comparison makes a NaN area lower the upper bound.
        return !(A > RhombArea(w, m, RhombTopRadius(A, k, rho, topRadius), RhombSideRadius(A, k, rho, sideRadius)));
    });
}

double RhombWidthFromHeight(double A, double k, double h, std::optional<double> topRadius,
                            std::optional<double> sideRadius)
{
    if (!IsPositive(A) || !IsPositive(h))
        return kNaN;
    const double s0 = SquareWidthFromArea(A, k, false, sideRadius);
    return BisectAbsolute(s0, 2.0 * A / h, [&](double m) {
        const double rho = m / h;
        return !(A > RhombArea(m, h, RhombTopRadius(A, k, rho, topRadius), RhombSideRadius(A, k, rho, sideRadius)));
    });
}

double RhombAreaFromSize(double w, double h, double k, std::optional<double> topRadius,
                         std::optional<double> sideRadius)
{
    if (!IsPositive(w) || !IsPositive(h))
        return kNaN;
    const double rho = w / h;
    // Starts from the rhomb without radii. With both radii explicit the second pass repeats the
    // first area and settles; a NaN area never settles and runs to the step limit.
    double a = w * h / 2.0;
    for (int step = 0; step < kSectionSolverSteps; ++step) {
        const double next = RhombArea(w, h, RhombTopRadius(a, k, rho, topRadius), RhombSideRadius(a, k, rho, sideRadius));
        const bool settled = std::fabs(a - next) <= kBracket;
        a = next;
        if (settled)
            return a;
    }
    return kNaN;
}
