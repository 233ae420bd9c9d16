#pragma once
// Dense matrix of doubles. Almost always the 4x4 homogeneous transform of geometry:
// column vectors multiplied from the right, translation in the last column, directions
// through the upper-left 3x3 block. Every builder post-multiplies (this = this * T), so the
// step added last acts first on a point.
//
// Matrices up to 16 elements (4x4 and its minors) live inline, larger ones on the heap.
// Size conditions are checked; a violation throws std::invalid_argument.

#include "geometry/core/Vertex.h"

#include <array>
#include <cstdint>
#include <vector>

class CMatrix {
public:
    CMatrix() = default; // unset: 0 x 0
    CMatrix(std::int32_t rows, std::int32_t cols) { Resize(rows, cols); }
    CMatrix(const CMatrix&) = default;
    CMatrix& operator=(const CMatrix&) = default;
    // A moved-from matrix is unset.
    CMatrix(CMatrix&& other) noexcept;
    CMatrix& operator=(CMatrix&& other) noexcept;

    // The 4x4 identity (same as Resize(4, 4) and SetIdentity()).
    static CMatrix Identity4();

    std::int32_t GetRows() const { return m_rows; }
    std::int32_t GetCols() const { return m_cols; }
    bool IsUnset() const { return m_rows == 0 || m_cols == 0; }

    // m[i][j]: row i, column j. Not range-checked.
    double* operator[](std::int32_t row) { return Data() + static_cast<std::size_t>(row) * m_cols; }
    const double* operator[](std::int32_t row) const { return Data() + static_cast<std::size_t>(row) * m_cols; }
    double& operator()(std::int32_t row, std::int32_t col) { return (*this)[row][col]; }
    double operator()(std::int32_t row, std::int32_t col) const { return (*this)[row][col]; }
    bool operator==(const CMatrix& other) const;

    // Sets the size (negative sizes throw) and every element to 0.
    void Resize(std::int32_t rows, std::int32_t cols);
    // Writes the 4x4 identity into the first four rows and columns (needs at least 4x4).
    void SetIdentity();
    void Transpose();
    // this = this * other (needs other.rows >= this.cols).
    void Multiply(const CMatrix& other);
    // A * B of the leading 4x4 blocks.
    static CMatrix Product4(const CMatrix& a, const CMatrix& b);
    // Laplace expansion along the last column (square matrices).
    double Determinant() const;
    // Every element replaced by the determinant of its minor, without sign.
    void Adjugate();
    // Cofactor inverse; a determinant of exactly 0 counts as 0.01 (no failure is reported).
    void Invert();

    // Builders: each post-multiplies a further 4x4 transform.
    void Translate(const CVektor& t);                     // no-op below length tol::kNoLength
    void Scale(const CVektor& factors);                   // no-op when all factors are exactly 1
    void Rotate(const CVektor& axis, double angle);       // about the axis through the origin; no-op for angle 0
    void RotateAboutLine(const CVertex& point, const CVektor& axis, double angle);
    void Mirror(const CVertex& origin, const CVektor& unitNormal);
    template <class Plane>
        requires requires(const Plane& p) { p.GetStartPoint(); p.GetNormal(); }
    void Mirror(const Plane& plane)
    {
        Mirror(plane.GetStartPoint(), plane.GetNormal());
    }
    void MultiplyFrame(const CVektor& a, const CVektor& b, const CVektor& c); // rows a, b, c
    void AlignAxes(const CVektor& f, const CVektor& g);  // world-to-local of the frame z = f, x towards g

    // Constructors of a complete 4x4 matrix (replace whatever the matrix held).
    void SetZAxisFrame(const CVektor& n);                               // rotation mapping n onto +z
    void SetFrame(const CVertex& origin, const CVektor& z, const CVektor& x); // local to world
    void SetAxisRotation(int axisA, int axisB, double angle1, double angle2); // 3D view orientation

    // Maps a point with the full affine 4x4 convention (no perspective division).
    CVertex ApplyToPoint(const CVertex& p) const;
    // Maps a direction through the upper-left 3x3 block (needs at least 3x3).
    CVektor ApplyToVector(const CVektor& v) const;

private:
    static constexpr std::size_t kInline = 16;

    double* Data() { return m_heap.empty() ? m_inline.data() : m_heap.data(); }
    const double* Data() const { return m_heap.empty() ? m_inline.data() : m_heap.data(); }
    void RequireTransform() const;
    void PostMultiply4(const double (&t)[4][4]);
    CMatrix Minor(std::int32_t skipRow, std::int32_t skipCol) const;

    std::int32_t m_rows = 0;
    std::int32_t m_cols = 0;
    std::array<double, kInline> m_inline{};
    std::vector<double> m_heap; // used instead of m_inline when rows * cols > kInline
};
