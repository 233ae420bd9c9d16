#pragma once
// Small surfaces with known shapes for the curve and loop tests.

#include "geometry/curves/Cseg.h"
#include "geometry/surfaces/BezSurf.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace surfcurve_test {

// A gently curved bicubic surface of 3 x 2 patches over uniform knots.
inline CBezSurf Dome()
{
    CPointGrid g(10, 7);
    for (std::uint32_t r = 0; r < 7; ++r)
        for (std::uint32_t c = 0; c < 10; ++c)
            g(c, r) = CVertex(c / 3.0, r / 3.0, 0.1 * std::sin(c / 3.0) * std::cos(r / 4.0));
    return CBezSurf(g, COrder({3, 3, 3}), COrder({3, 3}), nullptr);
}

// The cubic control points of the unit-circle arc from angle a to b as (cos, sin).
inline void ArcPoints(double a, double b, CVertex out[4])
{
    const double k = 4.0 / 3.0 * std::tan((b - a) / 4.0);
    out[0] = CVertex(std::cos(a), std::sin(a), 0);
    out[3] = CVertex(std::cos(b), std::sin(b), 0);
    out[1] = out[0] + CVektor(-std::sin(a), std::cos(a), 0) * k;
    out[2] = out[3] - CVektor(-std::sin(b), std::cos(b), 0) * k;
}

// A cylinder of radius 1 and height 1 about z: four cubic quarter-circle patch columns,
// u = 0 at (1, 0, z), closed in u (domain u 0 .. 4, v 0 .. 1 with z = v).
inline CBezSurf Cylinder()
{
    CPointGrid g(13, 2);
    for (std::uint32_t q = 0; q < 4; ++q) {
        CVertex arc[4];
        ArcPoints(q * std::numbers::pi / 2, (q + 1) * std::numbers::pi / 2, arc);
        for (std::uint32_t k = 0; k < 4; ++k)
            for (std::uint32_t r = 0; r < 2; ++r)
                g(3 * q + k, r) = CVertex(arc[k].x, arc[k].y, r);
    }
    CBezSurf s(g, COrder({3, 3, 3, 3}), COrder({1}), nullptr);
    s.CheckClosedU();
    return s;
}

// One bilinear patch with a, b in row 0 and c, d in row 1.
inline CBezSurf Bilinear(const CVertex& a, const CVertex& b, const CVertex& c, const CVertex& d)
{
    CPointGrid g(2, 2);
    g(0, 0) = a;
    g(1, 0) = b;
    g(0, 1) = c;
    g(1, 1) = d;
    return CBezSurf(g, COrder({1}), COrder({1}), nullptr);
}

// Half a tube of radius 1 along x from 0 to 4 (four linear u spans), v from the top (0, 0, 1)
// over (0, 1, 0) to the bottom (0, 0, -1) in three 60-degree cubic arcs; the normal points
// outwards, so its z changes sign at v = 1.5 (y = 1, z = 0).
inline CBezSurf HalfTube()
{
    CPointGrid g(5, 10);
    for (std::uint32_t q = 0; q < 3; ++q) {
        CVertex arc[4];
        ArcPoints(q * std::numbers::pi / 3, (q + 1) * std::numbers::pi / 3, arc);
        for (std::uint32_t k = 0; k < 4; ++k)
            for (std::uint32_t c = 0; c < 5; ++c)
                g(c, 3 * q + k) = CVertex(c, arc[k].y, arc[k].x); // angle from +z towards +y
    }
    return CBezSurf(g, COrder({1, 1, 1, 1}), COrder({3, 3, 3}), nullptr);
}

// The rectangle from -45 to +45 degrees and z 0.2 .. 0.8 on Cylinder(), closed, drawn from the
// middle of its right side: across the seam at 0 degrees, so in parameters it falls into
// u 3.5 .. 4 and 0 .. 0.5.
inline std::vector<CVertex> SeamRectangle()
{
    std::vector<CVertex> points;
    const auto at = [](double degrees, double z) {
        const double a = degrees * std::numbers::pi / 180;
        return CVertex(std::cos(a), std::sin(a), z);
    };
    for (int i = 0; i <= 6; ++i)
        points.push_back(at(45, 0.5 + 0.05 * i));
    for (int i = 1; i <= 18; ++i)
        points.push_back(at(45 - 5 * i, 0.8));
    for (int i = 1; i <= 12; ++i)
        points.push_back(at(-45, 0.8 - 0.05 * i));
    for (int i = 1; i <= 18; ++i)
        points.push_back(at(-45 + 5 * i, 0.2));
    for (int i = 1; i <= 6; ++i)
        points.push_back(at(45, 0.2 + 0.05 * i));
    return points;
}

// A closed straight-line curve through the points.
inline CCseg Polygon(const std::vector<CVertex>& points)
{
    CPointGrid g(static_cast<std::uint32_t>(points.size()), 1);
    for (std::size_t i = 0; i < points.size(); ++i)
        g(static_cast<std::uint32_t>(i), 0) = points[i];
    return CCseg(g, static_cast<int>(points.size() - 1), 1);
}

} // namespace surfcurve_test
