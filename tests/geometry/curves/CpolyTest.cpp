/*
 * Checks CCpoly, a piecewise polynomial curve that stores the power coefficients of each segment:
 * degree + 1 of them, the first being the segment's start point. A parameter t is mapped to u = (t
 * - start knot) / span before evaluation, so derivatives depend on the span while the shape does
 * not. Most curves are set up through a fixture that fills the fields directly, because the public
 * constructors clean up their input. The tests then cover the stored form, evaluation and Bezier
 * conversion, geometry, editing and import.
 */
#include "geometry/curves/Cpoly.h"

#include "geometry/core/Box.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/RefusedGeometry.h"
#include "geometry/curves/Cseg.h"
#include "platform/Archive.h"

#include "ArchiveBytes.h"
#include "ArchiveLoad.h"
#include "geometry/curves/CsegFixture.h"
#include "geometry/GeoExpect.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>

namespace {


// A CCpoly field by field, without its constructors (no clean-up): coefficients, degrees and
// (optionally) knots, exactly as given.
class CpolyFixture : public CCpoly {
public:
    CpolyFixture(std::vector<CVertex> coeffs, std::vector<std::uint8_t> degrees, std::vector<double> knots)
    {
        const auto n = static_cast<int>(degrees.size());
        m_segments = n;
        // The point count is taken before the vector is moved from further down; afterwards its
        // size could no longer be relied on.
        m_points = static_cast<std::int32_t>(coeffs.size());
        GetControlPoints() = CPointGrid(static_cast<std::uint32_t>(coeffs.size()), 1);
        GetControlPoints().Cells() = std::move(coeffs);
        GetOrder() = COrder(std::move(degrees));
        if (knots.empty())
            m_knots = CKnotenvektor(0, n);
        else
            m_knots.SetKnots(0, std::move(knots));
        // This must come last, since the starts are running sums of degree + 1 over the degrees
        // just set: {1, 2} gives 0, 2, 5.
        CalcSegmentStarts();
    }
};

CCpoly MakePoly(std::vector<CVertex> coeffs, std::vector<std::uint8_t> degrees, std::vector<double> knots = {})
{
    // Returning by value copies only the CCpoly part. Nothing is lost, because the fixture adds no
    // fields.
    return CpolyFixture(std::move(coeffs), std::move(degrees), std::move(knots));
}

// P(u) = (3u, 3u^2, 0). The cubic coefficient is zero, so clean-up would lower the degree to 2,
// while the fixture keeps it at 3.
const std::vector<CVertex> kCubic = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {0, 0, 0}};

// Spline part (uniform knots) then the degree bytes.
std::vector<std::uint8_t> PolyBytes(std::int32_t segments, std::int32_t points, const std::vector<CVertex>& cps,
                                    const std::vector<std::uint8_t>& degrees)
{
    ArchiveBytes b;
    // The counts are written as passed and not compared with the vectors, so a test can build
    // records whose counts contradict their content.
    b.u32(static_cast<std::uint32_t>(segments)).u32(static_cast<std::uint32_t>(points));
    F64(b, 0.0);
    F64(b, segments);
    b.u16(0).u32(0x1000000).wideString("");
    b.u8(1).u8(0).u32(static_cast<std::uint32_t>(segments)).u32(static_cast<std::uint32_t>(segments + 1));
    for (const CVertex& p : cps)
        F64(F64(F64(b, p.x), p.y), p.z);
    for (std::uint8_t d : degrees)
        b.u8(d);
    return b.bytes;
}

} // namespace

TEST(CpolyStoredForm, HandBuiltBytesLoadAndStoreBack)
{
    // A line then a parabola: 2 + 3 coefficients, starts 0, 2, 5.
    const std::vector<CVertex> cps = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, -1, 2}};
    const std::vector<std::uint8_t> bytes = PolyBytes(2, 5, cps, {1, 2});
    CCpoly c;
    ASSERT_EQ(SerializeCause(bytes, c, true), CArchiveException::none);
    EXPECT_EQ(c.GetSegmentCount(), 2);
    EXPECT_EQ(c.GetPointCount(), 5);
    EXPECT_EQ(c.GetOrder().Degrees(), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(c.GetSegmentStarts(), (std::vector<std::uint32_t>{0, 2, 5}));
    // The end of the last segment is the sum of its coefficients: (1, 0, 0) + (1, 1, 0) + (0, -1,
    // 2).
    EXPECT_EQ(c.GetPoint(2.0), CVertex(2, 0, 2));

    CArchive out(CArchive::store);
    c.Serialize(out);
    EXPECT_EQ(out.Detach(), bytes);
}

TEST(CpolyStoredForm, ObjectRoundTripUnderItsClassName)
{
    // The span of 2 is not the uniform one, so the knot values themselves have to survive the
    // round trip.
    CCpoly c = MakePoly(kCubic, {3}, {0.0, 2.0});
    c.SetName(CString(u"iges"));
    CArchive out(CArchive::store);
    out.WriteObject(&c);
    const std::vector<std::uint8_t> bytes = out.Detach();
    const std::vector<std::uint8_t> head = ArchiveBytes().newClass("CCpoly", 0).bytes;
    ASSERT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));

    CArchive in{std::span<const std::uint8_t>(bytes)};
    const auto back = in.ReadOwnedObjectAs<CCpoly>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetName(), CString(u"iges"));
    EXPECT_EQ(back->GetKnots().GetKnotArray(), (std::vector<double>{0.0, 2.0}));
    EXPECT_EQ(back->GetControlPoints().Cells(), c.GetControlPoints().Cells());
    // The degree returns as 3 despite the zero cubic coefficient: loading does not apply the
    // clean-up of the import constructors.
    EXPECT_EQ(back->GetOrder().Degrees(), c.GetOrder().Degrees());
}

TEST(CpolyStoredForm, EmptyLoadsEmptyAndDamagedRecordsLeaveTheCurve)
{
    {
        CCpoly c;
        EXPECT_EQ(SerializeCause(PolyBytes(0, 0, {}, {}), c, true), CArchiveException::none);
        EXPECT_EQ(c.GetSegmentCount(), 0);
        EXPECT_EQ(c.GetPoint(0.5), CVertex());
    }
    const std::vector<CVertex> five(5);
    struct Row {
        const char* why;
        std::vector<std::uint8_t> bytes;
        CArchiveException::Cause cause;
    };
    // Degrees {1, 1} need 4 points, not 5, and {1, 2} need 5, not 4. The last row announces a
    // hundred million points with no data behind them and must end as end of file, not as a failed
    // allocation.
    const Row rows[] = {
        {"degree 16 is beyond the tables", PolyBytes(2, 5, five, {16, 2}), CArchiveException::genericException},
        {"points must be the sum of degree + 1", PolyBytes(2, 5, five, {1, 1}), CArchiveException::genericException},
        {"a Bezier-style count (degree sum + 1)", PolyBytes(2, 4, {{}, {}, {}, {}}, {1, 2}),
         CArchiveException::genericException},
        {"an empty curve with a point", PolyBytes(0, 1, {{}}, {}), CArchiveException::genericException},
        {"degree bytes missing", PolyBytes(2, 5, five, {}), CArchiveException::endOfFile},
        {"point bytes beyond the data", PolyBytes(2, 100000000, {}, {}), CArchiveException::endOfFile},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // The target already holds a valid line. A refused record must leave it whole, so its
        // segment count and end point are checked after each attempt.
        CCpoly c = MakePoly({{0, 0, 0}, {3, 0, 0}}, {1});
        EXPECT_EQ(SerializeCause(row.bytes, c, true), row.cause);
        EXPECT_EQ(c.GetSegmentCount(), 1);
        EXPECT_EQ(c.GetEndPoint(), CVertex(3, 0, 0));
    }
}

TEST(CpolyEvaluation, CubicExampleAndItsBezierForm)
{
    const CCpoly c = MakePoly(kCubic, {3}, {0.0, 1.0});
    ExpectNear(c.GetPoint(0.5), CVertex(1.5, 0.75, 0));
    // Sixteen entries are enough for degree 15, the highest that is accepted.
    CVertex b[16];
    // For degree 3 the Bezier points follow from the coefficients as b1 = a0 + a1 / 3 = (1, 0), b2
    // = a0 + 2 a1 / 3 + a2 / 3 = (2, 1) and b3 = the sum of all = (3, 3).
    c.GetBezierPoints(0, b);
    const CVertex expected[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 3, 0}};
    for (int k = 0; k < 4; ++k)
        ExpectNear(b[k], expected[k]);
    const auto cseg = c.ToCseg();
    ASSERT_TRUE(cseg);
    ASSERT_TRUE(cseg->IsCseg());
    const auto& cells = static_cast<const CCseg&>(*cseg).GetControlPoints().Cells();
    ASSERT_EQ(cells.size(), 4u);
    for (int k = 0; k < 4; ++k)
        ExpectNear(cells[static_cast<std::size_t>(k)], expected[k]);
    // Back from the Bezier form: the same coefficients.
    const CCpoly back(static_cast<const CCseg&>(*cseg));
    for (int k = 0; k < 4; ++k)
        ExpectNear(back.GetControlPoints().Cells()[static_cast<std::size_t>(k)], kCubic[static_cast<std::size_t>(k)]);
}

TEST(CpolyEvaluation, DerivativesScaleWithTheSpanLength)
{
    const CCpoly c = MakePoly(kCubic, {3}, {0.0, 2.0});
    // t = 1 in a span of 2 is u = 0.5, the same point as in the uniform case.
    ExpectNear(c.GetPoint(1.0), CVertex(1.5, 0.75, 0));
    // d/du at u = 0.5 is (3, 3, 0), d2/du2 is (0, 6, 0); over a span of 2: 1/2 and 1/4.
    ExpectNear(c.GetTangent(1.0), CVektor(1.5, 1.5, 0));
    ExpectNear(c.GetSecondDeriv(1.0), CVektor(0, 1.5, 0));
    // Extrapolation with a clamped segment index.
    CVektor d[2];
    // There is only segment 0, so index 5 is clamped to it. t = 3 gives u = 1.5, where the
    // derivative by u is (3, 9, 0), halved for the span. The array takes the first and second
    // derivative.
    c.GetDerivsInSegment(3.0, 5, d);
    ExpectNear(d[0], CVektor(1.5, 4.5, 0));
    const CCpoly line = MakePoly({{0, 0, 0}, {1, 0, 0}}, {1});
    // A line has no quadratic coefficient, so the second derivative is zero and nothing past its
    // two coefficients may be read.
    ExpectNear(line.GetSecondDeriv(0.5), CVektor());
}

TEST(CpolyGeometry, AreasOfALineAndItsReverse)
{
    // The line runs at height 1 from x = 0 to 2, which gives the area 2. The limits of GetArea are
    // curve parameters, so 0 to 0.5 covers half of it.
    CCpoly line = MakePoly({{0, 1, 0}, {2, 0, 0}}, {1});
    EXPECT_DOUBLE_EQ(line.GetTotalArea(), 2.0);
    EXPECT_DOUBLE_EQ(line.GetArea(0.0, 0.5), 1.0);
    // Running from right to left turns the sign of the area.
    line.Reverse();
    EXPECT_DOUBLE_EQ(line.GetTotalArea(), -2.0);
    // A parabola over two spans: the parameter split does not change the area.
    CCpoly arc = MakePoly(kCubic, {3}, {0.0, 2.0});
    const double whole = arc.GetTotalArea();
    EXPECT_NEAR(arc.GetArea(0.0, 2.0), whole, 1e-12);
    // The knot at 0.7 is u = 0.35 of the only segment. Both halves get new coefficients, but
    // together they must enclose the same area.
    arc.InsertKnot(0.7, 1);
    EXPECT_NEAR(arc.GetTotalArea(), whole, 1e-12);
    EXPECT_NEAR(arc.GetArea(0.0, 0.7) + arc.GetArea(0.7, 2.0), whole, 1e-12);
}

TEST(CpolyGeometry, ReversedLineRunsBackThroughTheSamePoints)
{
    CCpoly line = MakePoly({{0, 0, 0}, {1, 0, 0}}, {1});
    line.Reverse();
    // The new start is the old end, 0 + 1, and the direction changes its sign.
    EXPECT_EQ(line.GetControlPoints().Cells(), (std::vector<CVertex>{{1, 0, 0}, {-1, 0, 0}}));
    // The spans are 1 and 3 long. Reversing swaps them together with the degrees, so the point at
    // t is found at 4 - t and the joint moves from 1 to 3.
    CCpoly two = MakePoly({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 1}}, {1, 2}, {0.0, 1.0, 4.0});
    const CCpoly before = two;
    two.Reverse();
    EXPECT_EQ(two.GetOrder().Degrees(), (std::vector<std::uint8_t>{2, 1}));
    for (double t : {0.0, 0.5, 1.0, 2.5, 4.0})
        ExpectNear(two.GetPoint(4.0 - t), before.GetPoint(t));
}

TEST(CpolyGeometry, BoxEnclosesTheWholeLine)
{
    // The coefficients of a line are its start and its direction: the box must still reach
    // the end point.
    const CCpoly line = MakePoly({{0, 0, 0}, {2, 1, 0}}, {1});
    const SBox3D box = line.GetBoundingBox();
    EXPECT_TRUE(box.Contains(CVertex(2, 1, 0)));
    EXPECT_DOUBLE_EQ(box.xmax, 2.0);
    EXPECT_DOUBLE_EQ(box.ymax, 1.0);
    // A curve without segments gives an empty box, not one around the origin.
    EXPECT_TRUE(CCpoly().GetBoundingBox().IsEmpty());
}

TEST(CpolyGeometry, TransformMovesOnlyTheStartCoefficient)
{
    CCpoly c = MakePoly(kCubic, {3});
    CMatrix m = CMatrix::Identity4();
    // Column 3 holds the shift. It applies to the start coefficient alone, as the others are
    // directions: adding it to all four would move the end by 20 instead of 5.
    m[0][3] = 5.0;
    m[0][0] = 0.0; // x := y + 5, y := -x: a quarter turn and a shift
    m[0][1] = 1.0;
    m[1][0] = -1.0;
    m[1][1] = 0.0;
    const CCpoly before = c;
    c.Transform(m);
    for (double t : {0.0, 0.3, 1.0}) {
        const CVertex p = before.GetPoint(t);
        ExpectNear(c.GetPoint(t), CVertex(p.y + 5.0, -p.x, p.z));
    }
}

TEST(CpolyEditing, SetEndPointMovesOnlyTheLastBezierPoint)
{
    CCpoly c = MakePoly({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {3, 0, 0}, {0, 3, 0}, {0, 0, 0}}, {1, 3});
    CVertex before[16];
    c.GetBezierPoints(1, before);
    // The end moves from (4, 3, 0) to (9, 9, 9). In power form only the cubic coefficient changes,
    // by the same (5, 6, 9), since the first three Bezier points do not depend on it.
    c.SetEndPoint(CVertex(9, 9, 9));
    ExpectNear(c.GetEndPoint(), CVertex(9, 9, 9));
    ExpectNear(c.GetStartPoint(), CVertex(0, 0, 0));
    EXPECT_EQ(c.GetControlPoints().Cells()[1], CVertex(1, 0, 0));
    CVertex after[16];
    c.GetBezierPoints(1, after);
    for (int k = 0; k < 3; ++k)
        ExpectNear(after[k], before[k]);
    // The line keeps its end at (1, 0, 0), so moving its start to -1 also has to lengthen its
    // direction from 1 to 2.
    c.SetStartPoint(CVertex(-1, 0, 0));
    ExpectNear(c.GetStartPoint(), CVertex(-1, 0, 0));
    ExpectNear(c.GetPoint(1.0), CVertex(1, 0, 0));
}

TEST(CpolyImport, CleanUpDropsTinyTrailingCoefficientsAndPointSegments)
{
    // Segment 0: a line with a 1e-9 quadratic term; segment 1: a single point; segment 2: a
    // cubic with a zero top coefficient.
    CPointGrid grid(9, 1);
    grid.Cells() = {{0, 0, 0}, {1, 0, 0}, {1e-9, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0},
                    {1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
    // Segment 0 falls to degree 1, segment 1 has no extent and is removed, and segment 2 is the
    // line (1, 0) + u (0, 1). Two coefficients each remain, hence 4 points and the starts 0, 2, 4.
    const CCpoly c(grid, COrder({2, 2, 2}), CKnotenvektor({0.0, 1.0, 2.0, 3.0}, {1, 1, 1, 1}, 0));
    EXPECT_EQ(c.GetOrder().Degrees(), (std::vector<std::uint8_t>{1, 1}));
    EXPECT_EQ(c.GetSegmentCount(), 2);
    EXPECT_EQ(c.GetPointCount(), 4);
    EXPECT_EQ(c.GetSegmentStarts(), (std::vector<std::uint32_t>{0, 2, 4}));
    // The point segment went with its start knot.
    EXPECT_EQ(c.GetKnots().GetKnotArray(), (std::vector<double>{0.0, 2.0, 3.0}));
    EXPECT_TRUE(c.IsValid());
    ExpectNear(c.GetEndPoint(), CVertex(1, 1, 0));

    // Same degree everywhere, uniform knots given explicitly: stored without values.
    CPointGrid cubic(4, 1);
    cubic.Cells() = kCubic;
    // This constructor takes one degree for all segments. The zero top coefficient lowers it from
    // 3 to 2, and the knots 0 and 1 are recognised as the uniform ones.
    const CCpoly one(1, cubic, 3, CKnotenvektor({0.0, 1.0}, {1, 1}, 0));
    EXPECT_EQ(one.GetOrder().Degrees(), (std::vector<std::uint8_t>{2}));
    EXPECT_TRUE(one.GetKnots().IsUniform());
    ExpectNear(one.GetPoint(0.5), CVertex(1.5, 0.75, 0));
}

TEST(CpolyImport, BadSizesAndDegreesRaise)
{
    // With 4 coefficients and degree 1 exactly 2 segments fit. Apart from the cases that vary
    // them, the calls below start from these sizes.
    CPointGrid four(4, 1);
    const CKnotenvektor none;
    EXPECT_THROW(CCpoly(0, four, 1, none), CRefusedGeometry);
    EXPECT_THROW(CCpoly(1, four, 16, none), CRefusedGeometry);
    EXPECT_THROW(CCpoly(1, four, -1, none), CRefusedGeometry);
    EXPECT_THROW(CCpoly(3, four, 1, none), CRefusedGeometry);         // 6 coefficients needed
    EXPECT_THROW(CCpoly(2, four, 1, CKnotenvektor(0, 3)), CRefusedGeometry); // 3 spans for 2 segments
    EXPECT_THROW(CCpoly(2, four, 1, CKnotenvektor(4, 2)), CRefusedGeometry); // a B-spline vector
    EXPECT_THROW(CCpoly(four, COrder({1, 2}), none), CRefusedGeometry);     // 5 needed
    EXPECT_THROW(CCpoly(four, COrder({16}), none), CRefusedGeometry);
    EXPECT_THROW(CCpoly(four, COrder(), none), CRefusedGeometry);
    // The matching sizes are accepted, and a default knot vector is allowed here.
    EXPECT_NO_THROW(CCpoly(2, four, 1, none));
}

TEST(CpolyImport, NormaliseAndItsInverseRoundTrip)
{
    CCpoly c = MakePoly({{1, 2, 3}, {0.5, -1, 2}, {3, 0.25, -7}, {2, 2, 2}, {-1, 4, 0.5}}, {2, 1}, {0.0, 2.0, 2.5});
    const CCpoly before = c;
    // Coefficient k of a segment is multiplied by its span to the power k. Segment 0 spans 2, so
    // (3, 0.25, -7) becomes (12, 1, -28).
    c.NormalizeImportedSegments();
    // The offset form of segment 0: a_1 * 2, a_2 * 4.
    ExpectNear(c.GetControlPoints().Cells()[2], CVertex(12, 1, -28));
    // The inverse divides by the same powers. The small tolerance allows for rounding on the way
    // there and back.
    c.NormalizeSegmentParams();
    for (std::size_t k = 0; k < 5; ++k)
        ExpectNear(c.GetControlPoints().Cells()[k], before.GetControlPoints().Cells()[k], 1e-14);
    // In offset form the line P(s) = s over [0, 2] becomes P(u) = 2u.
    CCpoly line = MakePoly({{0, 0, 0}, {1, 0, 0}}, {1}, {0.0, 2.0});
    line.NormalizeImportedSegments();
    // t = 2 is u = 1 of the span, where the scaled line gives 2. Without the scaling it would give
    // 1.
    ExpectNear(line.GetPoint(2.0), CVertex(2, 0, 0));
}

TEST(CpolyEditing, InsertKnotAndGetPartKeepTheShape)
{
    const CCpoly original = MakePoly(kCubic, {3}, {0.0, 2.0});
    CCpoly c = original;
    // The local parameter is about 0.5, far from both ends, so the cubic is split into two with 4
    // coefficients each.
    c.InsertKnot(1.0 + 1e-7, 1); // within 1e-6 of nothing: a real split
    EXPECT_EQ(c.GetSegmentCount(), 2);
    EXPECT_EQ(c.GetPointCount(), 8);
    // The distance to the knot just inserted is 1e-7, too small for another segment. The insertion
    // at the end 2.0 is ignored as well.
    c.InsertKnot(1.0 + 2e-7, 1); // local parameter within 1e-6 of the new knot
    c.InsertKnot(2.0, 1);        // the end
    EXPECT_EQ(c.GetSegmentCount(), 2);
    for (double t : {0.0, 0.4, 1.0, 1.7, 2.0})
        ExpectNear(c.GetPoint(t), original.GetPoint(t));

    CCpoly part = original;
    // The part keeps the original parameters 0.5 to 1.5 and does not restart at 0, so both curves
    // can be compared at the same t.
    part.GetPart(0.5, 1.5);
    EXPECT_EQ(part.GetSegmentCount(), 1);
    EXPECT_DOUBLE_EQ(part.GetT0(), 0.5);
    EXPECT_DOUBLE_EQ(part.GetTn(), 1.5);
    for (double t : {0.5, 0.8, 1.5})
        ExpectNear(part.GetPoint(t), original.GetPoint(t));
    CCpoly whole = original;
    // Taking the full range must not recompute anything: the coefficients are compared exactly,
    // without a tolerance.
    whole.GetPart(0.0, 2.0);
    EXPECT_EQ(whole.GetControlPoints().Cells(), original.GetControlPoints().Cells());
}

TEST(CpolyCopies, CloneGivesAnEqualCurve)
{
    const CCpoly c = MakePoly(kCubic, {3}, {0.0, 2.0});
    const auto copy = CGeo::Clone(&c);
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->IsCpoly());
    EXPECT_EQ(static_cast<const CCpoly&>(*copy).GetSegmentStarts(), c.GetSegmentStarts());
    // The comparison is exact, since a clone evaluates the same coefficients over the same knots.
    EXPECT_EQ(copy->GetPoint(1.3), c.GetPoint(1.3));
}
