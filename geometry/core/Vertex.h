#pragma once
// A point in space (millimetres): three doubles, no virtual functions,
// stored inline in arrays (the renderer hands whole arrays on as raw doubles).

#include "geometry/core/Vektor.h"

class CVertex {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr CVertex() = default;
    constexpr CVertex(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    // Component by index 0, 1, 2 (x, y, z).
    constexpr double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

    // Point minus point: the vector from p to this point.
    constexpr CVektor operator-(const CVertex& p) const { return {x - p.x, y - p.y, z - p.z}; }
    constexpr CVertex operator+(const CVektor& v) const { return {x + v.x, y + v.y, z + v.z}; }
    constexpr CVertex operator-(const CVektor& v) const { return {x - v.x, y - v.y, z - v.z}; }
    constexpr CVertex& operator+=(const CVektor& v) { x += v.x; y += v.y; z += v.z; return *this; }
    constexpr CVertex& operator-=(const CVektor& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    constexpr bool operator==(const CVertex&) const = default;

    // Snaps components within tol::kNoLength of an integer onto it (before numbers go to exchange files).
    void RoundNearIntegers();
    double SquaredDistanceTo(const CVertex& p) const;
    double DistanceTo(const CVertex& p) const { return std::sqrt(SquaredDistanceTo(p)); }
    // Same selectors as CVektor::Component.
    double Component(unsigned int selector, const CVektor* other = nullptr) const;
    // This point rotated about the axis through the coordinate origin (right-handed);
    // defined with the point constructions (Constructions.cpp), which own the point transform.
    CVertex RotatedAboutAxis(const CVektor& axis, double angle) const;
};

static_assert(sizeof(CVertex) == 3 * sizeof(double));
static_assert(std::is_standard_layout_v<CVertex> && std::is_trivially_copyable_v<CVertex>);
