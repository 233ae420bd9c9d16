/*
 * Picks out components, builds unit vectors and perpendiculars, and measures and rotates
 * directions. Normalized, Normalize and Normalize2D skip the division for vectors that are too
 * short, while UnitNormalOrZero answers with the zero vector. Perpendicular leans on DominantAxis,
 * and both RotatedAboutAxis and Transform go through CMatrix::ApplyToVector.
 */
#include "geometry/core/Vektor.h"

#include "geometry/core/Matrix.h"
#include "geometry/core/Tolerances.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double CVektor::Component(unsigned int selector, const CVektor* other) const
{
    switch (selector) {
    case 0: return x;
    case 1: return y;
    case 2: return z;
    case 3: return Length();
    case 4: return (*this - CVektor(1.0, 1.0, 1.0)).Length();
    case 5: return x + y + z;
    case 6: return other ? Dot(*other) : 0.0;
    default: return 0.0;
    }
}

CVektor CVektor::AxisByCode(int code)
{
    switch (code) {
    case 1: return {1.0, 0.0, 0.0};
    case 2: return {0.0, 1.0, 0.0};
    case 3: return {0.0, 0.0, 1.0};
    case 4: return {-1.0, 0.0, 0.0};
    case 5: return {0.0, -1.0, 0.0};
    case 6: return {0.0, 0.0, -1.0};
    default: return {};
    }
}

int CVektor::DominantAxis() const
{
    int axis = 1;
    double largest = std::fabs(x);
    if (std::fabs(y) > largest) {
        axis = 2;
        largest = std::fabs(y);
    }
    if (std::fabs(z) > largest)
        axis = 3;
    return axis;
}

CVektor CVektor::Normalized() const
{
    const double length = Length();
    if (length < tol::kNoDirection)
        return *this;
    return *this / length;
}

CVektor CVektor::UnitNormalOrZero() const
{
    const double length = Length();
    return length > tol::kNoNormal ? *this / length : CVektor();
}

double CVektor::Normalize()
{
    const double length = Length();
    if (length >= tol::kNoDirection)
        *this /= length;
    return length;
}

void CVektor::Normalize2D()
{
    // The length counts x and y alone, so (3, 4, 12) becomes (0.6, 0.8, 0); z is cleared even when
    // the division is skipped.
    z = 0.0;
    const double length = std::sqrt(x * x + y * y);
    if (length >= tol::kNoDirection) {
        x /= length;
        y /= length;
    }
}

CVektor CVektor::Perpendicular() const
{
    // Swapping the largest component with its cyclic neighbour and negating one cancels the dot
    // product: (1, 5, 2) gives (0, -2, 5), and -10 + 10 = 0. Starting from the largest keeps the
    // result nonzero for a nonzero vector; it is not normalized.
    const int i = DominantAxis() - 1;
    const int j = (i + 1) % 3;
    CVektor result;
    result[i] = -(*this)[j];
    result[j] = (*this)[i];
    return result;
}

double CVektor::Angle(const CVektor& other) const
{
    const double d = Dot(other);
    const double lengths = Length() * other.Length();
    // Lengths that under- or overflow leave no usable cosine; treat them like a zero vector.
    const double c = (d != 0.0 && lengths > 0.0 && std::isfinite(lengths)) ? d / lengths : 0.0;
    if (std::fabs(c) < 0.99)
        return std::acos(std::clamp(c, -1.0, 1.0));
    // Nearly (anti)parallel: acos loses precision here, asin of the cross product does not.
    const double s = std::min(Cross(other).Length() / lengths, 1.0);
    // asin reaches only pi/2, so the sign of d separates opposite from equal directions: (1, 0, 0)
    // against (-1, 0, 0) has s = 0 and gives pi.
    const double angle = std::asin(s);
    return d < 0.0 ? std::numbers::pi - angle : angle;
}

CVektor CVektor::RotatedAboutAxis(const CVektor& axis, double angle) const
{
    CMatrix m = CMatrix::Identity4();
    m.Rotate(axis, angle);
    return m.ApplyToVector(*this);
}

void CVektor::Transform(const CMatrix& m)
{
    *this = m.ApplyToVector(*this);
}
