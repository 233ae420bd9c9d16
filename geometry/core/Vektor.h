#pragma once
// A direction or displacement in space: three doubles, no virtual functions,
// stored inline in arrays (the renderer hands whole arrays on as raw doubles).

#include <cmath>
#include <type_traits>

class CMatrix;

class CVektor {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr CVektor() = default;
    constexpr CVektor(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    // Component by index 0, 1, 2 (x, y, z).
    constexpr double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr CVektor operator+(const CVektor& v) const { return {x + v.x, y + v.y, z + v.z}; }
    constexpr CVektor operator-(const CVektor& v) const { return {x - v.x, y - v.y, z - v.z}; }
    constexpr CVektor operator-() const { return {-x, -y, -z}; }
    constexpr CVektor operator*(double f) const { return {x * f, y * f, z * f}; }
    constexpr CVektor operator/(double f) const { return {x / f, y / f, z / f}; }
    constexpr CVektor& operator+=(const CVektor& v) { x += v.x; y += v.y; z += v.z; return *this; }
    constexpr CVektor& operator-=(const CVektor& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    constexpr CVektor& operator*=(double f) { x *= f; y *= f; z *= f; return *this; }
    constexpr CVektor& operator/=(double f) { x /= f; y /= f; z /= f; return *this; }
    constexpr bool operator==(const CVektor&) const = default;

    constexpr double Dot(const CVektor& v) const { return x * v.x + y * v.y + z * v.z; }
    // Right-handed: (1,0,0) x (0,1,0) = (0,0,1).
    constexpr CVektor Cross(const CVektor& v) const
    {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    }
    constexpr double SquaredLength() const { return x * x + y * y + z * z; }
    double Length() const { return std::sqrt(SquaredLength()); }

    // Selector 0..2 x/y/z, 3 length, 4 distance to (1,1,1), 5 x+y+z,
    // 6 dot product with *other (0 when other is null); anything else 0.
    double Component(unsigned int selector, const CVektor* other = nullptr) const;

    // Axis codes 1..6 = +x, +y, +z, -x, -y, -z; any other code gives the zero vector.
    static CVektor AxisByCode(int code);
    // 1, 2 or 3 for the component of largest magnitude; ties go to the earlier axis.
    int DominantAxis() const;

    // The unit vector of this direction: the kernel's one rule, for every caller. Vectors shorter
    // than tol::kNoDirection have no direction and are left as they are (the zero vector stays
    // zero), so a degenerate tangent or a pair of coincident points never gets a direction made
    // of round-off.
    CVektor Normalized() const;
    // The unit vector of a normal made as a cross product (of two edges, two derivatives), or the
    // zero vector when it is not above tol::kNoNormal long: a degenerate triangle, collinear
    // corners or a pole have no normal.
    CVektor UnitNormalOrZero() const;
    double Normalize();   // returns the length before normalizing
    void Normalize2D();   // z = 0, then x and y normalized

    CVektor Perpendicular() const;
    double Angle(const CVektor& other) const; // radians in [0, pi]
    CVektor RotatedAboutAxis(const CVektor& axis, double angle) const;
    // Applies the upper-left 3x3 block of a 4x4 transform (no translation).
    void Transform(const CMatrix& m);
};

constexpr CVektor operator*(double f, const CVektor& v) { return v * f; }
constexpr double Dot(const CVektor& a, const CVektor& b) { return a.Dot(b); }
constexpr CVektor Cross(const CVektor& a, const CVektor& b) { return a.Cross(b); }

static_assert(sizeof(CVektor) == 3 * sizeof(double));
static_assert(std::is_standard_layout_v<CVektor> && std::is_trivially_copyable_v<CVektor>);
