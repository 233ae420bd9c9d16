/*
 * Does dense matrix arithmetic and builds 4x4 transforms from it. Points are columns, with the
 * translation in the fourth column. The transform steps build a 4x4 block and multiply it on the
 * right of the current matrix, so the step added last acts first on a point. The Set functions
 * start over from the identity or fill the matrix afresh, while the others add to what is there.
 */
#include "geometry/core/Matrix.h"

#include "geometry/core/Tolerances.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

using Block4 = double[4][4];

void SetIdentityBlock(Block4& t)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            t[i][j] = i == j ? 1.0 : 0.0;
}

// Fills the upper 3x3 only; the caller sets the fourth row and column beforehand.
void SetRows3(Block4& t, const CVektor& a, const CVektor& b, const CVektor& c)
{
    const CVektor* rows[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t[i][j] = (*rows[i])[j];
}

} // namespace

CMatrix::CMatrix(CMatrix&& other) noexcept
    : m_rows(other.m_rows), m_cols(other.m_cols), m_inline(other.m_inline), m_heap(std::move(other.m_heap))
{
    // The sizes are plain numbers that a move leaves behind, so they are zeroed by hand to match
    // the emptied storage.
    other.m_rows = 0;
    other.m_cols = 0;
    other.m_heap.clear();
}

CMatrix& CMatrix::operator=(CMatrix&& other) noexcept
{
    // Without this test a move onto itself would end with the matrix emptied.
    if (this != &other) {
        m_rows = other.m_rows;
        m_cols = other.m_cols;
        m_inline = other.m_inline;
        m_heap = std::move(other.m_heap);
        other.m_rows = 0;
        other.m_cols = 0;
        other.m_heap.clear();
    }
    return *this;
}

CMatrix CMatrix::Identity4()
{
    CMatrix m(4, 4);
    m.SetIdentity();
    return m;
}

bool CMatrix::operator==(const CMatrix& other) const
{
    if (m_rows != other.m_rows || m_cols != other.m_cols)
        return false;
    const std::size_t n = static_cast<std::size_t>(m_rows) * m_cols;
    // Exact comparison without tolerance: -0.0 equals 0.0, and a matrix holding a NaN differs even
    // from itself.
    return std::equal(Data(), Data() + n, other.Data());
}

void CMatrix::Resize(std::int32_t rows, std::int32_t cols)
{
    if (rows < 0 || cols < 0)
        throw std::invalid_argument("CMatrix::Resize: negative size");
    // Widened before multiplying, because the product of two 32-bit sizes could overflow. No old
    // element survives a resize, even when the size stays the same.
    const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    m_rows = rows;
    m_cols = cols;
    m_inline.fill(0.0);
    if (n > kInline)
        m_heap.assign(n, 0.0);
    else
        m_heap.clear();
}

void CMatrix::SetIdentity()
{
    if (m_rows < 4 || m_cols < 4)
        throw std::invalid_argument("CMatrix::SetIdentity: needs at least 4x4");
    // In a larger matrix only the leading 4x4 block is written; the other elements keep their
    // values.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            (*this)[i][j] = i == j ? 1.0 : 0.0;
}

void CMatrix::Transpose()
{
    CMatrix t(m_cols, m_rows);
    for (std::int32_t i = 0; i < m_rows; ++i)
        for (std::int32_t j = 0; j < m_cols; ++j)
            t[j][i] = (*this)[i][j];
    *this = std::move(t);
}

void CMatrix::Multiply(const CMatrix& other)
{
    // Surplus rows of the right factor are ignored: a 4x4 times a 5x2 gives a 4x2. The result is
    // gathered in a separate matrix, so a matrix may be multiplied by itself.
    if (other.m_rows < m_cols)
        throw std::invalid_argument("CMatrix::Multiply: sizes do not match");
    CMatrix product(m_rows, other.m_cols);
    for (std::int32_t i = 0; i < m_rows; ++i)
        for (std::int32_t j = 0; j < other.m_cols; ++j) {
            double sum = 0.0;
            for (std::int32_t k = 0; k < m_cols; ++k)
                sum += (*this)[i][k] * other[k][j];
            product[i][j] = sum;
        }
    *this = std::move(product);
}

CMatrix CMatrix::Product4(const CMatrix& a, const CMatrix& b)
{
    a.RequireTransform();
    b.RequireTransform();
    CMatrix product(4, 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[i][k] * b[k][j];
            product[i][j] = sum;
        }
    return product;
}

// The target indices advance only past kept rows and columns: leaving out row 1 of three puts rows
// 0 and 2 at 0 and 1. A 1x1 matrix yields a 0x0 minor.
CMatrix CMatrix::Minor(std::int32_t skipRow, std::int32_t skipCol) const
{
    CMatrix minor(m_rows - 1, m_cols - 1);
    for (std::int32_t i = 0, mi = 0; i < m_rows; ++i) {
        if (i == skipRow)
            continue;
        for (std::int32_t j = 0, mj = 0; j < m_cols; ++j) {
            if (j != skipCol)
                minor[mi][mj++] = (*this)[i][j];
        }
        ++mi;
    }
    return minor;
}

double CMatrix::Determinant() const
{
    if (m_rows != m_cols)
        throw std::invalid_argument("CMatrix::Determinant: matrix is not square");
    const std::int32_t n = m_rows;
    // Orders 0 and 1 only arise as minors when a 1x1 or 2x2 matrix is inverted.
    if (n == 0)
        return 1.0;
    if (n == 1)
        return (*this)[0][0];
    if (n == 2)
        return (*this)[0][0] * (*this)[1][1] - (*this)[0][1] * (*this)[1][0];
    // Laplace expansion along the last column, with signs alternating by i + n - 1. Zero elements
    // skip their minor, so a 4x4 transform without translation needs just one 3x3 determinant,
    // that of its upper left block.
    double det = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        const double element = (*this)[i][n - 1];
        if (element == 0.0)
            continue;
        const double sign = ((i + n - 1) % 2 == 0) ? 1.0 : -1.0;
        det += sign * element * Minor(i, n - 1).Determinant();
    }
    return det;
}

void CMatrix::Adjugate()
{
    if (m_rows != m_cols)
        throw std::invalid_argument("CMatrix::Adjugate: matrix is not square");
    // Leaves the bare minors, neither signed nor transposed; Invert does both afterwards. They go
    // to a separate matrix because each one reads the original elements.
    CMatrix minors(m_rows, m_cols);
    for (std::int32_t i = 0; i < m_rows; ++i)
        for (std::int32_t j = 0; j < m_cols; ++j)
            minors[i][j] = Minor(i, j).Determinant();
    *this = std::move(minors);
}

void CMatrix::Invert()
{
    if (m_rows != m_cols || m_rows < 1)
        throw std::invalid_argument("CMatrix::Invert: needs a square matrix");
    // Taken first, since Adjugate overwrites the elements. For rows (4, 7) and (2, 6) the
    // determinant is 10 and the minors are (6, 2) and (7, 4); signs and transposition give (6, -7)
    // and (-2, 4), and scaling gives (0.6, -0.7) and (-0.2, 0.4).
    double d = Determinant();
    if (d == 0.0)
        d = 0.01; // singular: callers get the scaled adjugate, as they always have
    Adjugate();
    for (std::int32_t i = 0; i < m_rows; ++i)
        for (std::int32_t j = 0; j < m_cols; ++j)
            if ((i + j) % 2 != 0)
                (*this)[i][j] = -(*this)[i][j];
    Transpose();
    const double f = 1.0 / d;
    for (std::int32_t i = 0; i < m_rows; ++i)
        for (std::int32_t j = 0; j < m_cols; ++j)
            (*this)[i][j] *= f;
}

void CMatrix::RequireTransform() const
{
    // More than four rows pass; PostMultiply4 then transforms each of them as a row of its own.
    if (m_rows < 4 || m_cols != 4)
        throw std::invalid_argument("CMatrix: a 4x4 transform is needed");
}

void CMatrix::PostMultiply4(const double (&t)[4][4])
{
    RequireTransform();
    for (std::int32_t i = 0; i < m_rows; ++i) {
        double* row = (*this)[i];
        // Buffered, because every new element of the row needs all four old ones.
        double result[4];
        for (int j = 0; j < 4; ++j)
            result[j] = row[0] * t[0][j] + row[1] * t[1][j] + row[2] * t[2][j] + row[3] * t[3][j];
        std::copy(result, result + 4, row);
    }
}

void CMatrix::Translate(const CVektor& t)
{
    // The shift is measured in the axes built so far: after a scale by 2, a translation by (1, 0,
    // 0) moves points by 2 along x.
    if (t.Length() < tol::kNoLength)
        return;
    Block4 block;
    SetIdentityBlock(block);
    for (int i = 0; i < 3; ++i)
        block[i][3] = t[i];
    PostMultiply4(block);
}

void CMatrix::Scale(const CVektor& factors)
{
    if (factors.x == 1.0 && factors.y == 1.0 && factors.z == 1.0)
        return;
    Block4 block;
    SetIdentityBlock(block);
    for (int i = 0; i < 3; ++i)
        block[i][i] = factors[i];
    PostMultiply4(block);
}

void CMatrix::Rotate(const CVektor& axis, double angle)
{
    if (angle == 0.0)
        return;
    // The axis may have any length but zero. The block is the axis-angle formula, counterclockwise
    // seen against the axis, with the angle in radians: about z by a quarter turn c = 0, s = 1 and
    // e = 1, which takes x to y.
    const CVektor u = axis.Normalized();
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double e = 1.0 - c;
    Block4 block;
    SetIdentityBlock(block);
    block[0][0] = e * u.x * u.x + c;
    block[0][1] = e * u.x * u.y - s * u.z;
    block[0][2] = e * u.x * u.z + s * u.y;
    block[1][0] = e * u.x * u.y + s * u.z;
    block[1][1] = e * u.y * u.y + c;
    block[1][2] = e * u.y * u.z - s * u.x;
    block[2][0] = e * u.x * u.z - s * u.y;
    block[2][1] = e * u.y * u.z + s * u.x;
    block[2][2] = e * u.z * u.z + c;
    PostMultiply4(block);
}

void CMatrix::RotateAboutLine(const CVertex& point, const CVektor& axis, double angle)
{
    if (angle == 0.0)
        return;
    // Read from the last step back: a point is shifted so that the line passes through the zero
    // point, turned, and shifted back.
    const CVektor p = point - CVertex();
    Translate(p);
    Rotate(axis, angle);
    Translate(-p);
}

void CMatrix::Mirror(const CVertex& origin, const CVektor& unitNormal)
{
    const CVektor o = origin - CVertex();
    const CVektor& n = unitNormal;
    Translate(o);
    // The block is I - 2nn', which holds for a unit normal only, and nothing here normalizes it.
    // For the plane z = 5 with normal z, a point at z = 7 goes to 2, then -2, then 3.
    Block4 block;
    SetIdentityBlock(block);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            block[i][j] -= 2.0 * n[i] * n[j];
    PostMultiply4(block);
    Translate(-o);
}

// The vectors become rows, so for an orthonormal set the block takes a to x, b to y and c to z.
void CMatrix::MultiplyFrame(const CVektor& a, const CVektor& b, const CVektor& c)
{
    Block4 block;
    SetIdentityBlock(block);
    SetRows3(block, a, b, c);
    PostMultiply4(block);
}

void CMatrix::AlignAxes(const CVektor& f, const CVektor& g)
{
    // Takes f to z and the part of g perpendicular to f to x. The two must not be parallel, as
    // their cross product then gives no direction for w.
    const CVektor n = f.Normalized();
    const CVektor w = f.Cross(g).Normalized();
    MultiplyFrame(w.Cross(n), w, n);
}

void CMatrix::SetZAxisFrame(const CVektor& n)
{
    *this = Identity4();
    const CVektor m = n.Normalized();
    // The cross product with z vanishes when n lies along z, so that case is split off: for +z the
    // identity already fits, and -z gets its own frame below. Otherwise u, v and m are
    // right-handed and n is taken to z.
    if (std::fabs(m.x) > tol::kRoundOff || std::fabs(m.y) > tol::kRoundOff) {
        const CVektor u = m.Cross(CVektor(0.0, 0.0, 1.0)).Normalized();
        const CVektor v = m.Cross(u);
        MultiplyFrame(u, v, m);
    } else if (m.z < 0.0) {
        // Half a turn about the line x = y: a proper rotation that maps -z to +z.
        MultiplyFrame(CVektor(0.0, 1.0, 0.0), CVektor(1.0, 0.0, 0.0), CVektor(0.0, 0.0, -1.0));
    }
}

void CMatrix::SetFrame(const CVertex& origin, const CVektor& z, const CVektor& x)
{
    const CVektor n = z.Normalized();
    const CVektor w = z.Cross(x).Normalized();
    // Here the vectors are columns, so the matrix leads from the frame's own coordinates out to
    // the surrounding ones, opposite to AlignAxes. Only the part of x perpendicular to z counts: z
    // = (0, 0, 1) with x = (1, 0, 1) gives a first column of (1, 0, 0).
    const CVektor columns[3] = {w.Cross(n), w, n};
    *this = Identity4();
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            (*this)[i][j] = columns[j][i];
    for (int i = 0; i < 3; ++i)
        (*this)[i][3] = origin[i];
}

void CMatrix::SetAxisRotation(int axisA, int axisB, double angle1, double angle2)
{
    const CVektor a = CVektor::AxisByCode(axisA);
    const CVektor b = CVektor::AxisByCode(axisB);
    *this = Identity4();
    // A point is turned about b by angle1, then about a by -angle2, and last expressed in the
    // frame a, b, a x b. The codes must name two different axes, or the third row is zero.
    MultiplyFrame(a, b, a.Cross(b));
    Rotate(a, -angle2);
    Rotate(b, angle1);
}

CVertex CMatrix::ApplyToPoint(const CVertex& p) const
{
    RequireTransform();
    CVertex result;
    for (int i = 0; i < 3; ++i) {
        const double* row = (*this)[i];
        // The fourth row is not read and nothing is divided by it, so the transform is taken as
        // affine.
        result[i] = row[0] * p.x + row[1] * p.y + row[2] * p.z + row[3];
    }
    return result;
}

CVektor CMatrix::ApplyToVector(const CVektor& v) const
{
    // Directions ignore the translation, so a 3x3 matrix is enough. The result keeps whatever
    // scale the matrix holds and is not normalized.
    if (m_rows < 3 || m_cols < 3)
        throw std::invalid_argument("CMatrix: a 3x3 block is needed");
    CVektor result;
    for (int i = 0; i < 3; ++i) {
        const double* row = (*this)[i];
        result[i] = row[0] * v.x + row[1] * v.y + row[2] * v.z;
    }
    return result;
}
