#pragma once
// Derivatives of one Bezier segment of degree d (0 .. 15) from its d + 1 control points, at the
// local parameter u in [0, 1]; `inv` is the inverse span width that the chain rule brings in.
// Fixed local arrays: no allocation.

#include "geometry/core/Bernstein.h"
#include "geometry/core/Vektor.h"
#include "geometry/core/Vertex.h"

inline CVektor BezierSegmentDerivative(const CVertex* p, int d, double u, double inv)
{
    if (d < 1)
        return {};
    double b[kMaxBernsteinDegree + 1];
    EvalBernstein(u, d - 1, b);
    CVektor d1;
    for (int j = 0; j < d; ++j)
        d1 += (p[j + 1] - p[j]) * b[j];
    return d1 * (d * inv);
}
