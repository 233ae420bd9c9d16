#pragma once
// Derivatives of one Bezier segment of degree d (0 .. 15) from its d + 1 control points, at the
// local parameter u in [0, 1]; `inv` is the inverse span width that the chain rule brings in.
// Fixed local arrays: no allocation. Raising a segment's degree in place.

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

// Raises the Bezier segment q[0 .. d] to degree target in place, one degree at a time and from
// the back so that q[k - 1] is still the old point (q holds target + 1 points).
inline void ElevateBezierPoints(CVertex* q, int d, int target)
{
    for (int p = d; p < target; ++p) {
        q[p + 1] = q[p];
        for (int k = p; k >= 1; --k) {
            const double a = static_cast<double>(k) / (p + 1);
            q[k] = CVertex(a * q[k - 1].x + (1.0 - a) * q[k].x, a * q[k - 1].y + (1.0 - a) * q[k].y,
                           a * q[k - 1].z + (1.0 - a) * q[k].z);
        }
    }
}
