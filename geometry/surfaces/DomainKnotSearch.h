#pragma once
// Searches over the domain knots 0 .. n of a knot vector (CSurface::DomainKnot), for cutting
// and restricting surfaces at parameters. A parameter within the knot tolerance of a knot is
// that knot: no cut, no empty span.

#include "geometry/core/Tolerances.h"
#include "geometry/curves/Knotenvektor.h"
#include "geometry/surfaces/Surface.h"

#include <algorithm>
#include <cstdint>

// Index of the last domain knot not above t (within the tolerance), 0 when there is none.
inline std::int32_t LastKnotNotAbove(const CKnotenvektor& k, std::int32_t n, double t)
{
    for (std::int32_t j = std::min(k.FindSpan(t) + 1, n); j >= 0; --j)
        if (const double knot = CSurface::DomainKnot(k, j); knot <= t + tol::KnotTolerance(knot, t))
            return j;
    return 0;
}

// Index of the first domain knot not below t (within the tolerance), n when there is none.
inline std::int32_t FirstKnotNotBelow(const CKnotenvektor& k, std::int32_t n, double t)
{
    for (std::int32_t j = std::max(k.FindSpan(t), 0); j <= n; ++j)
        if (const double knot = CSurface::DomainKnot(k, j); knot >= t - tol::KnotTolerance(knot, t))
            return j;
    return n;
}
