/*
 * Evaluates a conic arc held as six implicit coefficients and two end points. The constructor
 * scales the coefficients and fixes the kind, on which evaluation by parameter then depends.
 * Tangents at a position and line crossings use the implicit equation directly, so they need
 * neither the kind nor a parameter.
 */
#include "geometry/curves/Conic.h"

#include "geometry/core/Solvers.h"

#include <algorithm>
#include <cmath>

// Stores nothing of its own: files hold only the class reference.
IMPLEMENT_SERIAL(CConic, CGeo, VERSIONABLE_SCHEMA | 0)
IMPLEMENT_GEO_CLONE(CConic)

namespace {

enum { A, B, C, D, E, F };

CVertex FlatSnapped(CVertex p)
{
    p.z = 0.0;
    p.RoundNearIntegers();
    return p;
}

// sqrt(-F / k), or 0 where that is no real number.
double SemiAxis(double f, double k)
{
    if (k == 0.0)
        return 0.0;
    // With f = -1 and k = 0.25 the quotient is 4 and the semi-axis 2.
    const double q = -f / k;
    return q > 0.0 ? std::sqrt(q) : 0.0;
}

} // namespace

CConic::CConic(double a, double b, double c, double d, double e, double f, const CVertex& start, const CVertex& end)
    : m_coefficients{a, b, c, d, e, f}, m_start(FlatSnapped(start)), m_end(FlatSnapped(end))
{
    double largest = 0.0;
    for (double k : m_coefficients)
        largest = std::max(largest, std::fabs(k));
    // Dividing the equation by a positive number leaves the curve the same. Six zeros are left
    // alone, as there is nothing to divide by.
    if (largest > 0.0)
        for (double& k : m_coefficients)
            k /= largest;
    const double discriminant = m_coefficients[A] * m_coefficients[C] - m_coefficients[B] * m_coefficients[B] / 4.0;
    // x^2 + y^2 - 1 gives 1, an ellipse; x y - 1 gives -0.25, a hyperbola. A parabola needs
    // exactly 0, without tolerance.
    m_kind = discriminant > 0.0 ? KIND_ELLIPSE : (discriminant < 0.0 ? KIND_HYPERBOLA : KIND_PARABOLA);
}

double CConic::SemiAxisX() const
{
    return SemiAxis(m_coefficients[F], m_coefficients[A]);
}

double CConic::SemiAxisY() const
{
    return SemiAxis(m_coefficients[F], m_coefficients[C]);
}

CVertex CConic::GetPoint(double t) const
{
    if (m_kind != KIND_ELLIPSE)
        return {};
    return {SemiAxisX() * std::cos(t), SemiAxisY() * std::sin(t), 0.0};
}

CVektor CConic::GetTangent(double t) const
{
    if (m_kind != KIND_ELLIPSE)
        return {};
    return {-SemiAxisX() * std::sin(t), SemiAxisY() * std::cos(t), 0.0};
}

CVektor CConic::TangentAt(double x, double y) const
{
    const double* k = m_coefficients;
    const double gx = 2.0 * k[A] * x + k[B] * y + k[D];
    const double gy = k[B] * x + 2.0 * k[C] * y + k[E];
    const double h = std::sqrt(gx * gx + gy * gy);
    if (h > 0.0)
        return {-gy / h, gx / h, 0.0};
    return m_end - m_start;
}

CVertex CConic::IntersectLine(const SLine& line) const
{
    const double* k = m_coefficients;
    const CVertex& o = line.origin;
    const CVektor& d = line.direction;
    // Putting o + d * s into the conic equation gives q2 s^2 + q1 s + q0 = 0. The z of the line
    // plays no part in it.
    const double q2 = k[A] * d.x * d.x + k[B] * d.x * d.y + k[C] * d.y * d.y;
    const double q1 = k[B] * (o.y * d.x + o.x * d.y) + 2.0 * k[A] * o.x * d.x + 2.0 * k[C] * o.y * d.y + k[D] * d.x +
                      k[E] * d.y;
    const double q0 = k[A] * o.x * o.x + k[B] * o.x * o.y + k[C] * o.y * o.y + k[D] * o.x + k[E] * o.y + k[F];
    const double s1 = QuadraticRootPlus(q2, q1, q0);
    const double s2 = QuadraticRootMinus(q2, q1, q0);
    const double s = s1 >= 0.0 && s2 >= 0.0 ? s2 : s1;
    return o + d * s;
}
