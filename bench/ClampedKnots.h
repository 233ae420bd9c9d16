#pragma once
// The knot vector of the surface benchmarks: spans + 1 knots 0, 1, .., spans, the end knots of
// full multiplicity (clamped), the inner ones simple.

#include "geometry/curves/Knotenvektor.h"

#include <vector>

inline CKnotenvektor ClampedUniformKnots(int order, int spans)
{
    std::vector<double> values;
    for (int i = 0; i <= spans; ++i)
        values.push_back(i);
    std::vector<int> mult(values.size(), 1);
    mult.front() = mult.back() = order;
    return CKnotenvektor(values, mult, order);
}
