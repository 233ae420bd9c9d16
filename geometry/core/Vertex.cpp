/*
 * Snaps near-integer coordinates and measures points, leaving squared lengths and component
 * selection to CVektor.
 */
#include "geometry/core/Vertex.h"

#include "geometry/core/Tolerances.h"

#include <cmath>
#include <cstdint>

namespace {

void RoundNearInteger(double& a)
{
    const double magnitude = std::fabs(a);
    // Also keeps NaN and values beyond the 32-bit range as they are.
    if (!(magnitude + 0.5 < 2147483648.0))
        return;
    // The cast truncates, so adding 0.5 to the magnitude rounds to the nearest integer; copysign
    // then restores the sign, and a tiny negative value becomes -0.0.
    const auto n = static_cast<std::int32_t>(magnitude + 0.5);
    if (std::fabs(magnitude - n) < tol::kNoLength)
        a = std::copysign(static_cast<double>(n), a);
}

} // namespace

void CVertex::RoundNearIntegers()
{
    RoundNearInteger(x);
    RoundNearInteger(y);
    RoundNearInteger(z);
}

double CVertex::SquaredDistanceTo(const CVertex& p) const
{
    return (*this - p).SquaredLength();
}

double CVertex::Component(unsigned int selector, const CVektor* other) const
{
    return CVektor(x, y, z).Component(selector, other);
}
