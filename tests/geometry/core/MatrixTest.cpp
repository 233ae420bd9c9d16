/*
 * Checks the matrix class through its effect on points as much as through its entries. The helpers
 * build matrices from literal rows and compare results either within an absolute tolerance or,
 * where the arithmetic is exact, with EXPECT_EQ. Most tests start from Identity4, append steps
 * such as Translate, Rotate or Scale, and then send a point through ApplyToPoint. Each step
 * multiplies on the right, so the order of calls decides the result, and the step appended last
 * reaches the point first. Other tests cover inversion, determinants, frames, and the sizes that
 * must be refused with std::invalid_argument.
 */
#include "geometry/core/Matrix.h"
#include "geometry/core/Pi.h"

#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <numbers>
#include <stdexcept>

namespace {

// The column count comes from the first row, so the list must hold at least one row and each row
// must be as long as the first; nothing here checks that.
CMatrix FromRows(std::initializer_list<std::initializer_list<double>> rows)
{
    CMatrix m(static_cast<std::int32_t>(rows.size()), static_cast<std::int32_t>(rows.begin()->size()));
    int i = 0;
    for (const auto& row : rows) {
        int j = 0;
        for (double value : row)
            m[i][j++] = value;
        ++i;
    }
    return m;
}

CMatrix Diagonal4(double a, double b, double c, double d)
{
    return FromRows({{a, 0, 0, 0}, {0, b, 0, 0}, {0, 0, c, 0}, {0, 0, 0, d}});
}

// The size checks use ASSERT, which leaves this helper at once, so the loop never indexes expected
// beyond its size. The calling test still runs on after such a failure. The tolerance is absolute,
// not relative to the size of the elements.
void ExpectMatrixNear(const CMatrix& actual, const CMatrix& expected, double tol = 1e-15)
{
    ASSERT_EQ(actual.GetRows(), expected.GetRows());
    ASSERT_EQ(actual.GetCols(), expected.GetCols());
    for (int i = 0; i < actual.GetRows(); ++i)
        for (int j = 0; j < actual.GetCols(); ++j)
            EXPECT_NEAR(actual[i][j], expected[i][j], tol) << "element " << i << "," << j;
}

void ExpectPointNear(const CVertex& actual, const CVertex& expected, double tol = 1e-15)
{
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

// A transform with rotation, scale and translation, so that no-op checks see real content.
CMatrix SampleTransform()
{
    // A point passed through the result is scaled first, then rotated, then shifted by (1, -2, 3).
    CMatrix m = CMatrix::Identity4();
    m.Translate(CVektor(1, -2, 3));
    m.Rotate(CVektor(1, 1, 0), 0.7);
    m.Scale(CVektor(2, 1, 0.5));
    return m;
}

TEST(CMatrix, ResizeZeroesAndSetIdentityNeedsFourByFour)
{
    CMatrix m;
    EXPECT_TRUE(m.IsUnset());
    EXPECT_THROW(m.SetIdentity(), std::invalid_argument);
    // The second Resize asks for the size the matrix already has. It must still clear the ones
    // left by SetIdentity, so a shortcut for an unchanged size would break this.
    m.Resize(4, 4);
    m.SetIdentity();
    m.Resize(4, 4);
    EXPECT_EQ(m, CMatrix(4, 4));
    EXPECT_THROW(m.Resize(-1, 2), std::invalid_argument);
}

TEST(CMatrix, RotateQuarterTurnAboutZ)
{
    CMatrix m = CMatrix::Identity4();
    m.Rotate(CVektor(0, 0, 1), kPi / 2);
    // A positive angle turns x towards y. The comparison needs a tolerance because the cosine of
    // the rounded kPi / 2 is not exactly 0.
    ExpectPointNear(m.ApplyToPoint(CVertex(1, 0, 0)), CVertex(0, 1, 0));
    // The axis need not be of unit length.
    CMatrix long_axis = CMatrix::Identity4();
    long_axis.Rotate(CVektor(0, 0, 7), kPi / 2);
    ExpectMatrixNear(long_axis, m);
}

TEST(CMatrix, BuildersAreNoOpsAtTheirGuards)
{
    const CMatrix before = SampleTransform();
    CMatrix m = before;
    // The shift is tiny but not zero: multiplied in, it would change the translation column by
    // about 1.8e-13, which the exact comparison below would notice. Translate must therefore skip
    // it.
    m.Translate(CVektor(1e-13, 0, 0));
    m.Scale(CVektor(1, 1, 1));
    m.Rotate(CVektor(1, 2, 3), 0.0);
    m.RotateAboutLine(CVertex(4, 5, 6), CVektor(0, 0, 1), 0.0);
    EXPECT_EQ(m, before); // bit for bit
}

TEST(CMatrix, TheStepAddedLastActsFirst)
{
    CMatrix translateThenScale = CMatrix::Identity4();
    // The point (1, 1, 1) is doubled to (2, 2, 2) and then shifted to (3, 2, 2). With the calls
    // swapped below, it is shifted to (2, 1, 1) first and doubled to (4, 2, 2).
    translateThenScale.Translate(CVektor(1, 0, 0));
    translateThenScale.Scale(CVektor(2, 2, 2));
    EXPECT_EQ(translateThenScale.ApplyToPoint(CVertex(1, 1, 1)), CVertex(3, 2, 2));

    CMatrix scaleThenTranslate = CMatrix::Identity4();
    scaleThenTranslate.Scale(CVektor(2, 2, 2));
    scaleThenTranslate.Translate(CVektor(1, 0, 0));
    EXPECT_EQ(scaleThenTranslate.ApplyToPoint(CVertex(1, 1, 1)), CVertex(4, 2, 2));

    // Rotate about z, then translate: the translation is rotated too.
    CMatrix m = CMatrix::Identity4();
    // The origin moves to (1, 0, 0) first, and the quarter turn carries that to (0, 1, 0).
    m.Rotate(CVektor(0, 0, 1), kPi / 2);
    m.Translate(CVektor(1, 0, 0));
    ExpectPointNear(m.ApplyToPoint(CVertex(0, 0, 0)), CVertex(0, 1, 0));
}

TEST(CMatrix, RotateAboutLineAndMirror)
{
    CMatrix rotation = CMatrix::Identity4();
    // The line runs parallel to z through x = 1, so a half turn takes the origin to the far side
    // of it, at x = 2.
    rotation.RotateAboutLine(CVertex(1, 0, 0), CVektor(0, 0, 1), kPi);
    ExpectPointNear(rotation.ApplyToPoint(CVertex(0, 0, 0)), CVertex(2, 0, 0));

    CMatrix mirror = CMatrix::Identity4();
    // The mirror plane is z = 5: a point at z = 3 lies 2 below it and ends 2 above it, at 7.
    mirror.Mirror(CVertex(0, 0, 5), CVektor(0, 0, 1));
    EXPECT_EQ(mirror.ApplyToPoint(CVertex(1, 2, 3)), CVertex(1, 2, 7));

    // A zero axis leaves the rotation block cos(angle) times the identity.
    CMatrix degenerate = CMatrix::Identity4();
    degenerate.Rotate(CVektor(0, 0, 0), kPi);
    ExpectMatrixNear(degenerate, Diagonal4(-1, -1, -1, 1));
}

TEST(CMatrix, MirrorTakesAnyPlaneWithOriginAndNormal)
{
    // Mirror needs just GetStartPoint and GetNormal from its argument, so a local struct can stand
    // in for a plane class. Here the plane is y = 3, which sends y = 1 to 5.
    struct Plane {
        CVertex GetStartPoint() const { return {0, 3, 0}; }
        CVektor GetNormal() const { return {0, 1, 0}; }
    };
    CMatrix m = CMatrix::Identity4();
    m.Mirror(Plane());
    EXPECT_EQ(m.ApplyToPoint(CVertex(1, 1, 1)), CVertex(1, 5, 1));
}

TEST(CMatrix, InvertDiagonalSingularAndGeneral)
{
    // The entries are powers of two, so their reciprocals are exact and EXPECT_EQ is enough.
    CMatrix diagonal = Diagonal4(2, 4, 8, 1);
    diagonal.Invert();
    EXPECT_EQ(diagonal, Diagonal4(0.5, 0.25, 0.125, 1));

    CMatrix zero(4, 4);
    zero.Invert();
    EXPECT_EQ(zero, CMatrix(4, 4)); // adjugate 0 times 100

    // Singular but not zero: the adjugate scaled by 100, no failure.
    CMatrix singular = Diagonal4(2, 0, 1, 1);
    // The one minor without the zero factor belongs to the second diagonal entry: 2 * 1 * 1 = 2,
    // times 100 gives 200. Invert reports nothing here, so a caller who must know about singular
    // input has to test the determinant.
    singular.Invert();
    ExpectMatrixNear(singular, Diagonal4(0, 200, 0, 0));

    const CMatrix m = SampleTransform();
    CMatrix inverse = m;
    inverse.Invert();
    ExpectMatrixNear(CMatrix::Product4(m, inverse), CMatrix::Identity4(), 1e-14);

    // The determinant is 4 * 6 - 7 * 2 = 10, so the inverse is {{6, -7}, {-2, 4}} divided by 10.
    CMatrix two = FromRows({{4, 7}, {2, 6}});
    two.Invert();
    ExpectMatrixNear(two, FromRows({{0.6, -0.7}, {-0.2, 0.4}}));

    CMatrix oblong(2, 3);
    EXPECT_THROW(oblong.Invert(), std::invalid_argument);
}

TEST(CMatrix, DeterminantAndAdjugate)
{
    struct Case {
        CMatrix m;
        double det;
    };
    // Sizes 2, 3 and 4 are covered. In the third case the second row has a single 1, so the value
    // is the minor left after removing that row and column, which is 7.
    const Case cases[] = {
        {FromRows({{1, 2}, {3, 4}}), -2},
        {FromRows({{2, 0, 1}, {1, 3, 2}, {1, 1, 2}}), 6},
        {FromRows({{1, 2, 3, 4}, {0, 1, 0, 0}, {2, 0, 1, 1}, {0, 3, 1, 0}}), 7},
        {Diagonal4(2, 3, 4, 5), 120},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.m.Determinant(), c.det);

    // Heap-stored sizes work the same way.
    CMatrix five(5, 5);
    // The matrix stays upper triangular with the 3 in its corner, so the determinant is the
    // diagonal product 1 * 2 * 3 * 4 * 5 = 120.
    for (int i = 0; i < 5; ++i)
        five[i][i] = i + 1.0;
    five[0][4] = 3.0;
    EXPECT_DOUBLE_EQ(five.Determinant(), 120.0);

    // Entry [0][1] becomes 3, what is left after deleting row 0 and column 1. The minors thus stay
    // in place, not transposed, which a caller building an inverse from them must allow for.
    CMatrix minors = FromRows({{1, 2}, {3, 4}});
    minors.Adjugate();
    EXPECT_EQ(minors, FromRows({{4, 3}, {2, 1}})); // minors without sign

    EXPECT_THROW(CMatrix(2, 3).Determinant(), std::invalid_argument);
}

TEST(CMatrix, TransposeAndGeneralMultiply)
{
    CMatrix m = FromRows({{1, 2, 3}, {4, 5, 6}});
    m.Transpose();
    EXPECT_EQ(m, FromRows({{1, 4}, {2, 5}, {3, 6}}));

    CMatrix a = FromRows({{1, 2, 3}, {4, 5, 6}});
    // A 2 by 3 times a 3 by 2 matrix leaves a as 2 by 2, for example 1 * 1 + 2 * 2 + 3 * 3 = 14.
    // The 1 by 2 factor below is then refused, because its row count does not match a's two
    // columns.
    a.Multiply(m);
    EXPECT_EQ(a, FromRows({{14, 32}, {32, 77}}));

    CMatrix tooShort(2, 2);
    EXPECT_THROW(a.Multiply(CMatrix(1, 2)), std::invalid_argument);
    EXPECT_THROW(tooShort.Translate(CVektor(1, 0, 0)), std::invalid_argument);

    const CMatrix s = SampleTransform();
    CMatrix product = s;
    product.Multiply(SampleTransform());
    // Both ways of multiplying must agree exactly, not just within a tolerance.
    EXPECT_EQ(CMatrix::Product4(s, s), product);
}

TEST(CMatrix, CopiesAreIndependentAndMovedFromIsUnset)
{
    CMatrix big(6, 6);
    big[5][5] = 1.0;
    // If the copy shared its storage, writing 2.0 to it would show up in big.
    CMatrix copy = big;
    copy[5][5] = 2.0;
    EXPECT_EQ(big[5][5], 1.0);
    CMatrix moved = std::move(big);
    EXPECT_EQ(moved[5][5], 1.0);
    EXPECT_TRUE(big.IsUnset()); // NOLINT(bugprone-use-after-move)
}

TEST(CMatrix, SetZAxisFrame)
{
    CMatrix down;
    // No size is set beforehand: the call makes the matrix 4 by 4 itself. The rows are the new
    // axes, and for a downward z they are x = (0, 1, 0) and y = (1, 0, 0), which keeps the frame
    // right-handed.
    down.SetZAxisFrame(CVektor(0, 0, -2));
    EXPECT_EQ(down, FromRows({{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}));

    CMatrix up;
    up.SetZAxisFrame(CVektor(0, 0, 3));
    EXPECT_EQ(up, CMatrix::Identity4());

    // The vectors have different lengths, since only direction counts. The last one is almost
    // straight down, close to the special case above.
    const CVektor directions[] = {{1, 0, 0}, {0, -2, 0}, {1, 2, 3}, {-1, 0.5, -4}, {2e-12, 0, -1}};
    for (const CVektor& n : directions) {
        CMatrix m;
        m.SetZAxisFrame(n);
        ExpectPointNear(m.ApplyToPoint(CVertex() + n.Normalized()), CVertex(0, 0, 1), 1e-15);
        // A determinant of +1 rules out a mirrored frame, which the z axis check alone would let
        // through.
        EXPECT_NEAR(m.Determinant(), 1.0, 1e-15);
        EXPECT_EQ(m[0][2], 0.0); // the new x axis is horizontal
    }
}

TEST(CMatrix, SetFrameAndAlignAxes)
{
    CMatrix frame;
    frame.SetFrame(CVertex(10, 0, 0), CVektor(0, 0, 1), CVektor(1, 0, 0));
    CMatrix expected = CMatrix::Identity4();
    expected[0][3] = 10.0;
    EXPECT_EQ(frame, expected);

    // Oblique reference direction: local x is its part perpendicular to z.
    const CVertex origin(1, 2, 3);
    const CVektor z(0, 0, 2);
    const CVektor x(1, 1, 5);
    CMatrix oblique;
    // Taking the z part out of (1, 1, 5) leaves (1, 1, 0) for local x, and z cross x gives (-1, 1,
    // 0) for local y. The axes come out with unit length although the inputs have other lengths.
    oblique.SetFrame(origin, z, x);
    ExpectPointNear(oblique.ApplyToPoint(CVertex(1, 0, 0)), origin + CVektor(1, 1, 0).Normalized());
    ExpectPointNear(oblique.ApplyToPoint(CVertex(0, 1, 0)), origin + CVektor(-1, 1, 0).Normalized());
    ExpectPointNear(oblique.ApplyToPoint(CVertex(0, 0, 1)), origin + CVektor(0, 0, 1));

    // AlignAxes is the world-to-local rotation of that frame.
    const CVektor f(1, -2, 0.5);
    const CVektor g(0.3, 1, 1);
    CMatrix local = CMatrix::Identity4();
    local.AlignAxes(f, g);
    CMatrix toWorld;
    // The frame sits at the coordinate origin, so it is a pure rotation and the product with its
    // inverse must be the identity.
    toWorld.SetFrame(CVertex(), f, g);
    ExpectMatrixNear(CMatrix::Product4(local, toWorld), CMatrix::Identity4(), 1e-14);

    // MultiplyFrame: coordinates become dot products with the three rows.
    CMatrix dots = CMatrix::Identity4();
    // The rows are used as given, neither normalized nor made perpendicular: (1, 2, 3) dot (1, 1,
    // 1) = 6.
    dots.MultiplyFrame(CVektor(1, 2, 3), CVektor(0, 1, 0), CVektor(-1, 0, 1));
    EXPECT_EQ(dots.ApplyToPoint(CVertex(1, 1, 1)), CVertex(6, 1, 0));
}

TEST(CMatrix, SetAxisRotation)
{
    CMatrix plain;
    // Zero angles do not mean the identity. Codes 1 and 3 make world x and z the first two local
    // axes, and the third is their cross product, -y.
    plain.SetAxisRotation(1, 3, 0.0, 0.0);
    EXPECT_EQ(plain, FromRows({{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}));

    // Rotation about B (angle1) acts first, then about A by -angle2.
    CMatrix tilted;
    // With A = x and B = y, the quarter turn about y takes (1, 0, 0) to (0, 0, -1), and the turn
    // about x by -90 degrees takes that to (0, -1, 0).
    tilted.SetAxisRotation(1, 2, kPi / 2, kPi / 2);
    ExpectPointNear(tilted.ApplyToPoint(CVertex(1, 0, 0)), CVertex(0, -1, 0));

    CMatrix none;
    none.SetAxisRotation(0, 9, 0.3, 0.4); // invalid codes: a zero block, no NaN
    // Only the absence of NaN is checked; the entries themselves are not compared.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_FALSE(std::isnan(none[i][j]));
}

} // namespace
