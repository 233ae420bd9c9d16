#pragma once
// A point of a plane, or a sample (x, y) of a tabulated function.

#include <type_traits>

class CPoint2D {
public:
    double x = 0.0;
    double y = 0.0;

    constexpr CPoint2D() = default;
    constexpr CPoint2D(double x_, double y_) : x(x_), y(y_) {}

    constexpr CPoint2D operator+(const CPoint2D& p) const { return {x + p.x, y + p.y}; }
    constexpr CPoint2D operator-(const CPoint2D& p) const { return {x - p.x, y - p.y}; }
    constexpr CPoint2D operator*(double f) const { return {x * f, y * f}; }
    constexpr bool operator==(const CPoint2D&) const = default;
};

static_assert(sizeof(CPoint2D) == 2 * sizeof(double));
static_assert(std::is_standard_layout_v<CPoint2D> && std::is_trivially_copyable_v<CPoint2D>);
