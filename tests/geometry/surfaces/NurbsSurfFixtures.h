#pragma once
// Small NURBS surfaces for the tests: nets whose points all differ, clamped knot vectors with
// uneven spans, optional weights.

#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace nurbs_test {

// (c, r, sin(c) + cos(r) + 0.1 c r) scaled by s.
inline CPointGrid NurbsNet(std::uint32_t columns, std::uint32_t rows, double s = 1.0)
{
    CPointGrid g(columns, rows);
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c)
            g(c, r) = CVertex(s * c, s * r, s * (std::sin(c) + std::cos(r) + 0.1 * c * r));
    return g;
}

// Clamped knots of the order over the given breakpoints (simple interior knots).
inline CKnotenvektor Clamped(int order, std::vector<double> breaks)
{
    std::vector<int> mult(breaks.size(), 1);
    mult.front() = mult.back() = order;
    return CKnotenvektor(breaks, mult, order);
}

// Weights 0.5 .. 2 that differ from point to point.
inline CGrid2D Weights(std::uint32_t columns, std::uint32_t rows)
{
    CGrid2D w(columns, rows);
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c)
            w(c, r) = 0.5 + 0.75 * (1 + std::sin(1.3 * c + 2.1 * r));
    return w;
}

// Orders ou x ov over the breakpoints; rational when asked.
inline CNurbsSurf Surface(int ou, int ov, std::vector<double> bu, std::vector<double> bv, bool rational)
{
    const CKnotenvektor U = Clamped(ou, bu), V = Clamped(ov, bv);
    const auto columns = static_cast<std::uint32_t>(U.GetSpans() + ou - 1);
    const auto rows = static_cast<std::uint32_t>(V.GetSpans() + ov - 1);
    CNurbsSurf s(ou, ov, U, V, NurbsNet(columns, rows), CFaceLoops(), CString("n"));
    if (rational)
        s.SetWeights(Weights(columns, rows));
    return s;
}

// A bicubic surface with uneven spans: U 0, 1, 2.5, 4; V 0, 0.5, 2.
inline CNurbsSurf Bicubic(bool rational)
{
    return Surface(4, 4, {0, 1, 2.5, 4}, {0, 0.5, 2}, rational);
}

inline void ExpectNurbsNear(const CVertex& a, const CVertex& b, double tol = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

inline void ExpectNurbsNear(const CVektor& a, const CVektor& b, double tol = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

} // namespace nurbs_test
