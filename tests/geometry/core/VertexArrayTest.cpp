/*
 * Pins down the stored form, bounds checks, construction and geometric queries of point arrays.
 * The storage tests turn an array into bytes with Store, damage or keep those bytes, and feed them
 * back through Load or LoadCause, so one Serialize method is exercised in both directions. The
 * other tests build small polylines whose answers can be worked out by hand. Tests share no
 * changing state: kUnitSquare is copied before it is altered.
 */
#include "geometry/core/VertexArray.h"

#include "geometry/core/Grid2D.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/VektorArray.h"
#include "platform/Archive.h"
#include "PolyPoints.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <numbers>

namespace {

template <class A>
std::vector<std::uint8_t> Store(A& a)
{
    CArchive ar(CArchive::store);
    a.Serialize(ar);
    return ar.Detach();
}

template <class A>
void Load(A& a, const std::vector<std::uint8_t>& bytes)
{
    // Braces matter here: with parentheses the line would declare a function taking a span named
    // bytes. An archive built over bytes makes Serialize read instead of write.
    CArchive ar{std::span<const std::uint8_t>(bytes)};
    a.Serialize(ar);
}

CArchiveException::Cause LoadCause(const std::vector<std::uint8_t>& bytes)
{
    CVertexArray a;
    try {
        Load(a, bytes);
    } catch (const CArchiveException& e) {
        return e.GetCause();
    }
    // Reached only when the load went through, so a test expecting a cause also fails if damaged
    // data is accepted.
    return CArchiveException::none;
}

} // namespace

TEST(CVertexArray, StoredFormIsCountGrowByAndRawPoints)
{
    CVertexArray a = Poly({{1, 2, 3}, {4, 5, 6}, {-7.5, 0, 1e300}});
    a.SetSize(3, 16);
    const std::vector<std::uint8_t> bytes = Store(a);
    // Two 32-bit integers make the 8 header bytes; 3 points of 3 doubles make 3 * 24 = 72.
    ASSERT_EQ(bytes.size(), 8u + 72u);
    std::int32_t head[2];
    std::memcpy(head, bytes.data(), 8);
    EXPECT_EQ(head[0], 3);
    EXPECT_EQ(head[1], 16);
    double second[3];
    // Skips the header and the first point, so second[1] is the y of (4, 5, 6).
    std::memcpy(second, bytes.data() + 8 + 24, 24);
    EXPECT_EQ(second[1], 5.0);

    CVertexArray back;
    Load(back, bytes);
    EXPECT_EQ(back.Points(), a.Points());
    EXPECT_EQ(back.GetGrowBy(), 16);

    CVertexArray empty;
    EXPECT_EQ(Store(empty).size(), 8u);
}

TEST(CVertexArray, DamagedDataEndsInEndOfFile)
{
    CVertexArray square = kUnitSquare;
    const std::vector<std::uint8_t> good = Store(square);
    // The count is left as it was, so the reader still looks for a whole last point and runs one
    // byte short.
    std::vector<std::uint8_t> cut(good.begin(), good.end() - 1);
    EXPECT_EQ(LoadCause(cut), CArchiveException::endOfFile); // no silent zero points
    // A count far beyond the data is refused before anything is allocated.
    std::vector<std::uint8_t> huge = good;
    const std::uint32_t big = 0xFFFFFFF0u;
    std::memcpy(huge.data(), &big, 4);
    EXPECT_EQ(LoadCause(huge), CArchiveException::endOfFile);
    EXPECT_EQ(LoadCause({1, 0, 0}), CArchiveException::endOfFile);
}

TEST(CVertexArray, StoredGrowByIsKeptButDoesNotDriveAllocation)
{
    // A damaged grow-by of 2^32 - 1 comes back when stored again, yet appending a point
    // must not reserve room for billions of points.
    const std::vector<std::uint8_t> bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    CVertexArray a;
    Load(a, bytes);
    // The literal is 4294967295 in 64 bits, so a grow-by that came back as -1 would not match.
    EXPECT_EQ(a.GetGrowBy(), 0xFFFFFFFFll);
    a.Add(CVertex(1, 2, 3));
    EXPECT_LE(a.Points().capacity(), std::size_t{1} << 20);
    const std::vector<std::uint8_t> again = Store(a);
    ASSERT_EQ(again.size(), 8u + 24u);
    // Compares bytes 4 to 7, the grow-by; the count in front of them has gone from 0 to 1.
    EXPECT_TRUE(std::equal(bytes.begin() + 4, bytes.end(), again.begin() + 4));
}

TEST(CVertexArray, WrittenAsObjectWithItsClass)
{
    CArchive out(CArchive::store);
    out.WriteObject(&kUnitSquare);
    const std::vector<std::uint8_t> bytes = out.Detach();
    CArchive in{std::span<const std::uint8_t>(bytes)};
    std::unique_ptr<CVertexArray> back = in.ReadOwnedObjectAs<CVertexArray>();
    ASSERT_TRUE(back);
    EXPECT_STREQ(back->GetRuntimeClass()->m_lpszClassName, "CVertexArray");
    EXPECT_EQ(back->Points(), kUnitSquare.Points());
}

TEST(CVektorArray, StoresLikeTheVertexArray)
{
    CVektorArray v(std::vector<CVektor>{{1, 0, 0}, {0, 0, -1}});
    const std::vector<std::uint8_t> bytes = Store(v);
    EXPECT_EQ(bytes.size(), 8u + 48u);
    CVektorArray back;
    Load(back, bytes);
    EXPECT_EQ(back.Points(), v.Points());
    EXPECT_STREQ(back.GetRuntimeClass()->m_lpszClassName, "CVektorArray");
}

TEST(CVertexArray, ElementAccessOutsideRaisesInvalidArgument)
{
    CVertexArray a(2);
    EXPECT_EQ(a[1], CVertex());
    EXPECT_THROW(a[2], CInvalidArgException);
    EXPECT_THROW(a[-1], CInvalidArgException);
    EXPECT_THROW(CVertexArray().ClosureGap(), CInvalidArgException);
    EXPECT_THROW(a.RunLengthConstX(5), CInvalidArgException);
    // Index 1 is valid, but two points from there would need a third one in an array of two.
    EXPECT_THROW(a.RemoveAt(1, 2), CInvalidArgException);
}

TEST(CVertexArray, ConstructionFromBoxAndConversions)
{
    const CVertexArray r(SBox2D{0, 2, 0, 1});
    // The box gives its corners counter-clockwise from the lower left; the fifth point repeats the
    // first and closes the outline.
    EXPECT_EQ(r.Points(), (std::vector<CVertex>{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {0, 0, 0}}));
    const CPointGrid g = r.ToPointGrid();
    EXPECT_EQ(g.GetColumns(), 5u);
    EXPECT_EQ(g.GetRows(), 1u);
    EXPECT_EQ(r.GetBoundingBox2D(), (SBox2D{0, 2, 0, 1}));
    EXPECT_TRUE(CVertexArray().GetBoundingBox().IsEmpty());
}

TEST(CVertexArray, AreaAndTurning)
{
    CVertexArray reversed = kUnitSquare;
    reversed.Reverse();
    const double pi = std::numbers::pi;
    // The closed square turns by pi / 2 at four corners, the one at the closing point included,
    // hence 2 * pi. The open L would enclose 0.5 if it were closed, so its area of 0 shows that no
    // closing segment is added. The doubled corner must change neither result.
    struct {
        const char* name;
        CVertexArray points;
        double area, turn;
    } const cases[] = {
        {"ccw square", kUnitSquare, 1.0, 2 * pi},
        {"cw square", reversed, -1.0, -2 * pi},
        {"open L (no closing term)", Poly({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), 0.0, pi / 2},
        {"two points", Poly({{0, 0, 0}, {1, 0, 0}}), 0.0, 0.0},
        {"square with a doubled corner", Poly({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}),
         1.0, 2 * pi},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(SignedAreaXY(c.points), c.area, 1e-12) << c.name;
        EXPECT_NEAR(TurningAngle(c.points), c.turn, 1e-12) << c.name;
    }
}

TEST(CVertexArray, NextSegmentSkipsDegenerateSegments)
{
    EXPECT_EQ(Poly({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}).NextSegment(0), 1);
    EXPECT_EQ(Poly({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}).NextSegment(1), -1); // open: no wrap
    const CVertexArray closed = Poly({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}});
    EXPECT_EQ(closed.NextSegment(1), 2);
    EXPECT_EQ(closed.NextSegment(3), 0); // the closing point wraps to segment 0
    // Closed, but with all points equal: the search has to end with -1 instead of going round for
    // good.
    EXPECT_EQ(Poly({{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}).NextSegment(0), -1);
}

TEST(CVertexArray, RunLengthConst)
{
    EXPECT_EQ(Poly({{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 2, 0}}).RunLengthConstX(0), 2);
    EXPECT_EQ(Poly({{0, 0, 0}, {0, 1, 0}, {0, 0.5, 0}}).RunLengthConstX(0), 1); // turns back
    EXPECT_EQ(Poly({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}).RunLengthConstY(0), 2);
}

TEST(CVertexArray, PointAtX)
{
    const CVertexArray p = Poly({{0, 0, 1}, {1, 5, 2}, {3, 9, 3}});
    CVertex out;
    EXPECT_TRUE(p.PointAtX(1, out));
    EXPECT_EQ(out, CVertex(1, 5, 2)); // an inner point comes back unchanged
    // x = 2 lies halfway between 1 and 3, so y = 5 + 0.5 * (9 - 5) = 7, while z stays 2 and is not
    // blended to 2.5.
    EXPECT_TRUE(p.PointAtX(2, out));
    EXPECT_EQ(out, CVertex(2, 7, 2)); // y interpolated, z of the lower point
    EXPECT_TRUE(p.PointAtX(3, out));
    EXPECT_EQ(out, CVertex(3, 9, 3));
    EXPECT_FALSE(p.PointAtX(3.5, out));
    EXPECT_FALSE(CVertexArray().PointAtX(0, out));
}

TEST(CVertexArray, ExtractClosedWrapsPastTheClosingPoint)
{
    const CVertexArray ring = Poly({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {0, 0, 0}});
    // Walks indexes 3, 4, 5 and then 1: the closing point stands for point 0 as well, so it
    // appears once. Equal start and end indexes, as in the last check, give null.
    const auto wrapped = ring.ExtractClosed(3, 1);
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->Points(), (std::vector<CVertex>{{3, 0, 0}, {4, 0, 0}, {0, 0, 0}, {1, 0, 0}}));
    EXPECT_EQ(ring.ExtractClosed(1, 3)->GetSize(), 3);
    EXPECT_EQ(ring.ExtractClosed(2, 2), nullptr);
}

TEST(CVertexArray, TransformAndGrowth)
{
    CVertexArray a = Poly({{1, 0, 0}});
    CMatrix m = CMatrix::Identity4();
    m.Rotate(CVektor(0, 0, 1), std::numbers::pi / 2);
    a.Transform(m);
    EXPECT_NEAR(a[0].y, 1.0, 1e-15);

    CVertexArray grown;
    // No points yet, only a grow-by of 100, so adding 250 points has to enlarge the array several
    // times.
    grown.SetSize(0, 100);
    for (int i = 0; i < 250; ++i)
        grown.Add(CVertex(i, 0, 0));
    // Moves each point up by one, which is why index 250 then holds x = 249.
    grown.InsertAt(0, CVertex(-1, 0, 0));
    EXPECT_EQ(grown.GetSize(), 251);
    EXPECT_EQ(grown[0].x, -1.0);
    EXPECT_EQ(grown[250].x, 249.0);
}
