/*
 * Checks a matrix of point rows: its stored bytes, its simple geometry, and above all the joining
 * of rows whose ends lie close together. Storage tests write the expected bytes by hand with
 * ArchiveBytes and compare or damage them. Joining has three implementations to compare: the
 * matrix method, the JoinNearestRows function on flat rows, and JoinAllPairs, a plain search that
 * serves as the reference. JoinRowEnds is held to less, namely the same segments and the same
 * openness, in whatever order and direction. The random tests draw pieces from fixed seeds, and
 * one SRowJoinWork is passed from call to call.
 */
#include "geometry/core/VertexMatrix.h"

#include "geometry/core/FlatRows.h"

#include "ArchiveBytes.h"
#include "geometry/GeoExpect.h"
#include "platform/Archive.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <gtest/gtest.h>
#include <span>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace {

CVertexArray Row(std::initializer_list<CVertex> pts)
{
    return CVertexArray(std::vector<CVertex>(pts));
}

CVertexMatrix Matrix(std::initializer_list<CVertexArray> rows)
{
    return CVertexMatrix(std::vector<CVertexArray>(rows));
}

// The data of a point array: int32 count, int32 grow-by, the raw doubles.
ArchiveBytes& PointData(ArchiveBytes& b, std::initializer_list<CVertex> pts, std::uint32_t growBy = 0)
{
    // The builder comes back to the caller, so further items can be chained after the points.
    // Coordinates go in as bit patterns, which makes the later comparison exact to the byte.
    b.u32(static_cast<std::uint32_t>(pts.size())).u32(growBy);
    for (const CVertex& p : pts)
        b.u64(std::bit_cast<std::uint64_t>(p.x)).u64(std::bit_cast<std::uint64_t>(p.y)).u64(std::bit_cast<std::uint64_t>(p.z));
    return b;
}

CArchiveException::Cause LoadMatrixCause(const std::vector<std::uint8_t>& bytes)
{
    CArchive ar{std::span<const std::uint8_t>(bytes)};
    CVertexMatrix m;
    try {
        m.Serialize(ar);
    } catch (const CArchiveException& e) {
        return e.GetCause();
    }
    // Any exception other than CArchiveException passes through and fails the test, so an
    // allocation failure cannot pass for a refused count.
    return CArchiveException::none;
}

} // namespace

TEST(CVertexMatrix, StoredFormIsCountThenRowObjects)
{
    CVertexMatrix m = Matrix({Row({{1, 2, 3}, {4, 5, 6}}), Row({{7, 8, 9}})});
    ArchiveBytes expected;
    expected.u16(2).newClass("CVertexArray"); // class 1, first row object 2
    PointData(expected, {{1, 2, 3}, {4, 5, 6}});
    // The class was introduced by the first row, so the second row names it by index 1 instead of
    // spelling it out again.
    expected.classRef(1);
    PointData(expected, {{7, 8, 9}});

    CArchive out(CArchive::store);
    m.Serialize(out);
    EXPECT_EQ(out.Detach(), expected.bytes);

    CArchive in{std::span<const std::uint8_t>(expected.bytes)};
    CVertexMatrix back;
    back.Serialize(in);
    ASSERT_EQ(back.Rows().size(), 2u);
    EXPECT_EQ(back.Rows()[0].Points(), m.Rows()[0].Points());
    EXPECT_EQ(back.Rows()[1].Points(), m.Rows()[1].Points());
    // Nothing may be left over: a reader that stopped early would still deliver the right rows but
    // put whatever follows the matrix out of step.
    EXPECT_EQ(in.GetBytesLeft(), 0u);
}

TEST(CVertexMatrix, AsObjectItIsVersionableAndReadsEveryStoredSchema)
{
    const CVertexMatrix m = Matrix({Row({{1, 0, 0}})});
    ArchiveBytes expected;
    // As an object, the matrix puts its own class first; count and rows follow just as in the
    // plain form.
    expected.newClass("CVertexMatrix").u16(1).newClass("CVertexArray");
    PointData(expected, {{1, 0, 0}});
    CArchive out(CArchive::store);
    out.WriteObject(&m);
    EXPECT_EQ(out.Detach(), expected.bytes);

    ArchiveBytes later;
    // The second argument is the schema. Schema 3 must load like the one written above, whereas a
    // row class with another schema is refused in the damaged-data test. The grow-by of 7 must not
    // disturb the points.
    later.newClass("CVertexMatrix", 3).u16(1).newClass("CVertexArray");
    PointData(later, {{1, 0, 0}}, 7);
    CArchive in{std::span<const std::uint8_t>(later.bytes)};
    const std::unique_ptr<CVertexMatrix> back = in.ReadOwnedObjectAs<CVertexMatrix>();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Rows().size(), 1u);
    EXPECT_EQ(back->Rows()[0].Points(), m.Rows()[0].Points());
}

TEST(CVertexMatrix, DamagedDataEndsInTheMatchingException)
{
    struct Case {
        const char* why;
        ArchiveBytes bytes;
        CArchiveException::Cause cause;
    };
    // A common start that promises two rows and holds one. The next three cases copy it and differ
    // only in what stands in place of the second row, so the first row always reads well.
    ArchiveBytes twoRows;
    twoRows.u16(2).newClass("CVertexArray");
    PointData(twoRows, {{1, 1, 1}});
    ArchiveBytes backRef = twoRows;
    backRef.objectRef(2); // the second row names the first row's object
    ArchiveBytes nullRow = twoRows;
    nullRow.nullObject();
    ArchiveBytes cutRow = twoRows;
    // The row announces one point, which takes 24 bytes, but only the 8 bytes of a single
    // coordinate follow.
    cutRow.classRef(1).u32(1).u32(0).u64(0);
    ArchiveBytes wrongClass;
    // The point data would read the same way for either class, so only the check of the class name
    // can refuse this row.
    wrongClass.u16(1).newClass("CVektorArray");
    PointData(wrongClass, {});
    ArchiveBytes wrongRowSchema;
    wrongRowSchema.u16(1).newClass("CVertexArray", 1);
    PointData(wrongRowSchema, {});
    ArchiveBytes hugeCount; // 2^61 rows: reserving them would fail before any row is read
    // The count is written in widening steps: all ones in 16 bits pass on to 32 bits, and all ones
    // there to 64 bits, where the real number stands.
    hugeCount.u16(0xFFFF).u32(0xFFFFFFFFu).u64(std::uint64_t{1} << 61);
    PointData(hugeCount.newClass("CVertexArray"), {});
    ArchiveBytes shortCount; // 40 bytes cannot hold 5 rows of at least 10 bytes each
    shortCount.u16(5).newClass("CVertexArray");
    PointData(shortCount, {{0, 0, 0}});

    const Case cases[] = {
        {"a reference to an earlier row", backRef, CArchiveException::badIndex},
        {"a null row", nullRow, CArchiveException::genericException},
        {"a row cut short", cutRow, CArchiveException::endOfFile},
        {"a row of another class", wrongClass, CArchiveException::badClass},
        {"a row with another schema", wrongRowSchema, CArchiveException::badSchema},
        {"a count far beyond the data", hugeCount, CArchiveException::endOfFile},
        {"a count the data cannot back", shortCount, CArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(LoadMatrixCause(c.bytes.bytes), c.cause);
    }
}

TEST(CVertexMatrix, ARowReadIsNeverHandedOutAgain)
{
    // The matrix keeps the points, not the object the archive made; an object that comes
    // after the matrix and names a row must be refused rather than reach the deleted object.
    ArchiveBytes b;
    b.u16(1).newClass("CVertexArray"); // class 1, row object 2
    PointData(b, {{1, 2, 3}});
    // Lies behind the one row the count announces, so Serialize stops before it and the reference
    // is left for the ReadObject call below.
    b.objectRef(2);
    CArchive in{std::span<const std::uint8_t>(b.bytes)};
    CVertexMatrix m;
    m.Serialize(in);
    ASSERT_EQ(m.Rows().size(), 1u);
    try {
        // No class is asked for, so the refusal has to come from the index itself and not from a
        // class mismatch.
        in.ReadObject(nullptr);
        FAIL() << "the reference was accepted";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.GetCause(), CArchiveException::badIndex);
    }
}

TEST(CVertexMatrix, FailedLoadKeepsTheRows)
{
    CVertexMatrix m = Matrix({Row({{5, 5, 5}})});
    ArchiveBytes b;
    b.u16(2).newClass("CVertexArray");
    // The first row is good and the null comes second, so the load fails after it has already read
    // a row. The old row (5, 5, 5) survives only if new rows are collected apart and put in place
    // once all are read.
    PointData(b, {{1, 1, 1}}).nullObject();
    CArchive in{std::span<const std::uint8_t>(b.bytes)};
    EXPECT_THROW(m.Serialize(in), CArchiveException);
    ASSERT_EQ(m.Rows().size(), 1u);
    EXPECT_EQ(m.Rows()[0][0], CVertex(5, 5, 5));
}

TEST(CVertexMatrix, CopiesAreDeepAndFlattenRowAfterRow)
{
    CVertexMatrix m = Matrix({Row({{1, 0, 0}, {2, 0, 0}}), Row({}), Row({{3, 0, 0}})});
    const CVertexMatrix copy = m;
    // Changes the original after copying; a copy that shared its rows would show the 9.
    m.Rows()[0][0].x = 9;
    EXPECT_EQ(copy.Rows()[0][0].x, 1);

    const CVertexArray flat(copy);
    // The empty middle row adds nothing to the flat array, not even a default point.
    EXPECT_EQ(flat.Points(), (std::vector<CVertex>{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
    EXPECT_TRUE(CVertexArray(CVertexMatrix()).IsEmpty());
}

TEST(CVertexMatrix, BoundingBoxOfAllRows)
{
    // The empty row must not count as a point at the origin: that would pull ymin from 3 down to
    // 0. The other limits come from different rows, so each row has to be visited.
    const SBox3D box = Matrix({Row({{1, 5, -1}}), Row({}), Row({{-2, 3, 4}, {0, 7, 0}})}).GetBoundingBox();
    EXPECT_EQ(box.xmin, -2);
    EXPECT_EQ(box.xmax, 1);
    EXPECT_EQ(box.ymin, 3);
    EXPECT_EQ(box.ymax, 7);
    EXPECT_EQ(box.zmin, -1);
    EXPECT_EQ(box.zmax, 4);
    EXPECT_TRUE(CVertexMatrix().GetBoundingBox().IsEmpty());
}

TEST(CVertexMatrix, ScaleAboutACentre)
{
    CVertexMatrix m = Matrix({Row({{2, 1, 1}}), Row({{0, 3, -1}})});
    // Factors first, then the centre: x becomes 1 + (2 - 1) * 2 = 3, while y and z already lie on
    // the centre and stay.
    m.ScaleAbout(CVertex(2, 2, 2), CVertex(1, 1, 1));
    ExpectNear(m.Rows()[0][0], CVertex(3, 1, 1));
    // Works on the result of the first scaling. A factor of -1 mirrors: y = 1 + (5 - 1) * -1 = -3,
    // and z = 1 + (-3 - 1) * 0.5 = -1.
    m.ScaleAbout(CVertex(1, -1, 0.5), CVertex(0, 1, 1));
    ExpectNear(m.Rows()[1][0], CVertex(-1, -3, -1)); // (0, 3, -1), then (-1, 5, -3)
}

TEST(CVertexMatrix, SelectAxes)
{
    struct Case {
        int a, b;
        CVertex expected;
        const char* why;
    };
    // Codes 1 to 3 pick x, y and z, and 4 to 6 pick the same three again. From (1, 2, 3), the pair
    // 5 and 4 therefore gives (2, 1, 0), with no change of sign.
    const Case cases[] = {
        {2, 3, {2, 3, 0}, "y and z into the x-y plane"},
        {1, 0, {1, 0, 0}, "no axis gives 0"},
        {5, 4, {2, 1, 0}, "negative codes select the same coordinates, unsigned"},
        {6, 7, {3, 0, 0}, "a code beyond 6 gives 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CVertexMatrix m = Matrix({Row({{1, 2, 3}})});
        m.SelectAxes(c.a, c.b);
        EXPECT_EQ(m.Rows()[0][0], c.expected);
    }
}

TEST(CVertexMatrix, JoinNearestRows)
{
    struct Case {
        const char* why;
        CVertexMatrix rows;
        std::vector<std::vector<CVertex>> expected;
    };
    // A joint keeps one point, so two rows of two points become one of three. In the tie, row 0
    // could meet either of the others at (1, 0, 0). The earlier row is taken, after which that
    // point is inside the chain and no longer an end, so the third row stays alone.
    const Case cases[] = {
        {"two touching rows join, a far one stays",
         Matrix({Row({{0, 0, 0}, {1, 0, 0}}), Row({{1, 0, 0}, {2, 0, 0}}), Row({{5, 5, 0}, {6, 6, 0}})}),
         {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{5, 5, 0}, {6, 6, 0}}}},
        {"last to last: the other row comes reversed",
         Matrix({Row({{0, 0, 0}, {1, 0, 0}}), Row({{3, 0, 0}, {1, 0, 0}})}),
         {{{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}}},
        {"pieces out of order become one polyline",
         Matrix({Row({{2, 0, 0}, {3, 0, 0}}), Row({{0, 0, 0}, {1, 0, 0}}), Row({{1, 0, 0}, {2, 0, 0}})}),
         {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}}},
        {"the first pair wins a tie; the joined row keeps its place",
         Matrix({Row({{0, 0, 0}, {1, 0, 0}}), Row({{5, 0, 0}, {1, 0, 0}}), Row({{1, 0, 0}, {3, 3, 0}})}),
         {{{0, 0, 0}, {1, 0, 0}, {5, 0, 0}}, {{1, 0, 0}, {3, 3, 0}}}},
        {"ends within the tolerance: the other row's end point is kept",
         Matrix({Row({{0, 0, 0}, {1, 0, 0}}), Row({{1.005, 0, 0}, {2, 0, 0}})}),
         {{{0, 0, 0}, {1.005, 0, 0}, {2, 0, 0}}}},
        {"single points join too", Matrix({Row({{1, 1, 1}}), Row({{1, 1, 1}})}), {{{1, 1, 1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CVertexMatrix m = c.rows;
        m.JoinNearestRows(0.01);
        ASSERT_EQ(m.Rows().size(), c.expected.size());
        for (std::size_t r = 0; r < c.expected.size(); ++r)
            EXPECT_EQ(m.Rows()[r].Points(), c.expected[r]);
    }

    CVertexMatrix withEmpty = Matrix({Row({{0, 0, 0}}), Row({})});
    // An empty row has no first or last point to measure from, so it is refused rather than
    // skipped.
    EXPECT_THROW(withEmpty.JoinNearestRows(0.01), CInvalidArgException);
}

namespace {

// The joins as they were made by a search over all pairs each round: the oracle of the grid.
void JoinAllPairs(std::vector<CVertexArray>& rows, double tol)
{
    // Each round either returns or merges two rows into one, so the loop ends at the latest with a
    // single row. Everything is measured afresh each time, which is slow but leaves no state that
    // could go stale.
    while (rows.size() >= 2) {
        // A negative value stands for no distance yet, as squared distances cannot be below 0.
        double best = -1.0;
        std::size_t bestJ = 0, bestK = 0;
        for (std::size_t j = 0; j + 1 < rows.size(); ++j)
            for (std::size_t k = j + 1; k < rows.size(); ++k) {
                const CVertex &f = rows[j].GetAt(0), &l = rows[j].GetAt(rows[j].GetSize() - 1);
                const CVertex &of = rows[k].GetAt(0), &ol = rows[k].GetAt(rows[k].GetSize() - 1);
                // All four pairings of ends are measured, but only the smallest value and its rows
                // are kept. The strict comparison lets the first pair in j, k order win a tie, and
                // faster versions have to reproduce that.
                for (const double d : {l.SquaredDistanceTo(of), l.SquaredDistanceTo(ol), f.SquaredDistanceTo(ol),
                                       f.SquaredDistanceTo(of)})
                    if (best < 0.0 || d < best) {
                        best = d;
                        bestJ = j;
                        bestK = k;
                    }
            }
        // Compares squares, so no root is taken. Written as a negation so that a NaN distance ends
        // the joining too.
        if (!(best <= tol * tol))
            return;
        std::unique_ptr<CVertexArray> joined = rows[bestJ].JoinAtNearestEnds(rows[bestK], tol);
        if (!joined)
            return;
        // bestJ is always below bestK, so erasing the later row does not move the joined one,
        // which keeps the place of the earlier row.
        rows[bestJ] = std::move(*joined);
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(bestK));
    }
}

} // namespace

TEST(CVertexMatrix, JoinNearestRowsMakesTheJoinsOfTheSearchOverAllPairs)
{
    // Outlines cut into pieces, shuffled and turned, with cracks, doubled pieces and exact
    // touches (ties): a section of faces meshed apart.
    std::uint32_t seed = 12345;
    // The seed wraps at 32 bits; dropping the low 8, which vary least in such a generator, leaves
    // 24 bits and a value from 0 up to but not including 1. An index made as next() * k therefore
    // stays below k.
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1u << 24);
    };
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        std::vector<CVertexArray> pieces;
        for (int loop = 0; loop < 1 + round % 3; ++loop) {
            // Centres lie 30 apart and radii stay below 8, so even the largest tolerance of 4
            // cannot join two different outlines.
            const double cx = 30.0 * loop, r = 5.0 + 3.0 * next();
            const int count = 6 + round * 3;
            for (int k = 0; k < count; ++k) {
                // The end angle of one piece and the start angle of the next come from the same
                // expression, so without a gap they agree bit for bit. The last piece ends at a
                // full turn instead of 0, which rounding keeps slightly off the start.
                const double a0 = 2.0 * 3.141592653589793 * k / count, a1 = 2.0 * 3.141592653589793 * (k + 1) / count;
                // Cracks stay below 0.05: a tolerance of 0.01 leaves many of them open, 0.06
                // bridges them all. Every third round has none, which yields many equal distances.
                const double gap = (round % 3 == 0) ? 0.0 : 0.05 * next();
                CVertexArray piece;
                piece.Add(CVertex(cx + r * std::cos(a0) + gap, r * std::sin(a0), 0));
                piece.Add(CVertex(cx + r * std::cos(a1), r * std::sin(a1), 0));
                if (next() < 0.5)
                    piece.Reverse();
                pieces.push_back(piece);
                if (next() < 0.1)
                    pieces.push_back(piece); // a doubled border
            }
        }
        for (std::size_t k = pieces.size(); k > 1; --k)
            std::swap(pieces[k - 1], pieces[std::size_t(next() * double(k))]);
        // 4.0 is longer than a whole piece in the finely cut rounds (27 pieces of a radius below 8
        // are under 2 long), so ends that are not neighbours compete as well. Both sides start
        // from the same untouched pieces each time.
        for (double tol : {0.01, 0.06, 0.5, 4.0}) {
            SCOPED_TRACE(tol);
            std::vector<CVertexArray> expected = pieces;
            JoinAllPairs(expected, tol);
            CVertexMatrix m(pieces);
            m.JoinNearestRows(tol);
            // Has to stop the test on a mismatch, since the loop below indexes both lists by the
            // same r.
            ASSERT_EQ(m.Rows().size(), expected.size());
            for (std::size_t r = 0; r < expected.size(); ++r)
                EXPECT_EQ(m.Rows()[r].Points(), expected[r].Points()) << r;
        }
    }
}

namespace {

// The flat rows of the arrays, and back.
SFlatRows Flat(const std::vector<CVertexArray>& rows)
{
    // Points of all rows lie one after another, and EndRow marks where a row stops. A row without
    // points still gets its mark and so keeps its place in the count.
    SFlatRows flat;
    for (const CVertexArray& row : rows) {
        flat.points.insert(flat.points.end(), row.Points().begin(), row.Points().end());
        flat.EndRow();
    }
    return flat;
}

// The joins of the oracle, of the matrix and of flat rows (one scratch for all calls, as a
// loop keeps it) agree point for point.
void ExpectSameJoins(const std::vector<CVertexArray>& pieces, double tol, SRowJoinWork& work)
{
    std::vector<CVertexArray> expected = pieces;
    JoinAllPairs(expected, tol);
    CVertexMatrix m(pieces);
    m.JoinNearestRows(tol);
    // Joined in place, with the scratch exactly as the previous call left it; anything carried
    // over from earlier rows would show as a difference here.
    SFlatRows flat = Flat(pieces);
    JoinNearestRows(flat, tol, work);
    ASSERT_EQ(m.Rows().size(), expected.size());
    ASSERT_EQ(flat.RowCount(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        EXPECT_EQ(m.Rows()[r].Points(), expected[r].Points()) << r;
        EXPECT_EQ(std::vector<CVertex>(flat.Row(r).begin(), flat.Row(r).end()), expected[r].Points()) << r;
    }
}

} // namespace

TEST(CVertexMatrix, JoinNearestRowsOfLongPiecesInAnyOrderAndDirection)
{
    // Rows of several points each: a chain grows at both ends, is read backwards, joins a
    // longer chain from either side and closes into a loop; single points and doubled rows
    // sit between. The flat joins must give the same rows as the matrix and the oracle.
    struct Case {
        const char* why;
        std::vector<CVertexArray> rows;
    };
    // a to d form one loop through (0, 0), (2, 0), (5, 0) and (5, 3), each row starting where the
    // one before it ends.
    const CVertexArray a = Row({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    const CVertexArray b = Row({{2, 0, 0}, {3, 1, 0}, {4, 1, 0}, {5, 0, 0}});
    const CVertexArray c = Row({{5, 0, 0}, {5, 3, 0}});
    const CVertexArray d = Row({{5, 3, 0}, {2, 4, 0}, {0, 3, 0}, {0, 0, 0}});
    // Takes the row by value, so a to d themselves keep their direction for the other cases.
    const auto reversed = [](CVertexArray r) {
        r.Reverse();
        return r;
    };
    const Case cases[] = {
        {"a loop in order", {a, b, c, d}},
        {"a loop in reverse order", {d, c, b, a}},
        {"a loop with every piece turned", {reversed(a), reversed(b), reversed(c), reversed(d)}},
        {"the middle row meets both others at its ends", {a, c, b}},
        {"a long chain joins a short row before it and after it", {c, reversed(d), a, reversed(b)}},
        {"single points and a doubled row", {Row({{5, 0, 0}}), a, b, Row({{9, 9, 0}}), b, c}},
        {"a closed row beside the pieces", {Row({{7, 7, 0}, {8, 7, 0}, {8, 8, 0}, {7, 7, 0}}), reversed(b), a}},
    };
    SRowJoinWork work;
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.why);
        // Ends of these rows either coincide or lie at least 2 apart, so 1.5 permits the same
        // joins as 0.01 while the search has to look much further around each end.
        for (double tol : {0.01, 1.5})
            ExpectSameJoins(cs.rows, tol, work);
    }

    // Many pieces of a few points, shuffled and turned: chains meet chains of every length.
    std::uint32_t seed = 777;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1u << 24);
    };
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        std::vector<CVertexArray> pieces;
        const int count = 20 + 15 * round;
        const auto at = [&](int k) {
            const double t = 2.0 * 3.141592653589793 * k / count;
            return CVertex(10.0 * std::cos(t), 6.0 * std::sin(t), 0.0);
        };
        // k moves on by the number of segments in the piece, 1 to 4, so a piece has 2 to 5 points
        // and shares its last one with the next.
        for (int k = 0; k < count;) {
            const int len = 1 + int(next() * 4.0);
            CVertexArray piece;
            // The remainder brings the outline back to the very same start point. The last piece
            // may run past it, and then it ends on a point inside another piece instead of at a
            // joint.
            for (int m = 0; m <= len; ++m)
                piece.Add(at((k + m) % count));
            k += len;
            if (next() < 0.5)
                piece.Reverse();
            pieces.push_back(piece);
        }
        for (std::size_t k = pieces.size(); k > 1; --k)
            std::swap(pieces[k - 1], pieces[std::size_t(next() * double(k))]);
        ExpectSameJoins(pieces, 0.01, work);
    }

    SFlatRows withEmpty;
    withEmpty.points.push_back(CVertex(0, 0, 0));
    withEmpty.EndRow();
    // A second mark with no point in between makes an empty row, which the flat version must
    // refuse just as the matrix does.
    withEmpty.EndRow();
    EXPECT_THROW(JoinNearestRows(withEmpty, 0.01, work), CInvalidArgException);
}

TEST(CVertexMatrix, ScanIntervalsOfARegionWithHoles)
{
    const CVertexArray outer = Row({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}});
    const CVertexArray hole = Row({{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}, {1, 1, 0}});
    const CVertexArray farHole = Row({{1, 3, 0}, {2, 3, 0}, {2, 3.5, 0}, {1, 3.5, 0}, {1, 3, 0}});
    // Open, its ends merged by the scan.
    const CVertexArray rightHole = Row({{3, 1, 0}, {3.5, 1, 0}, {3.5, 2, 0}, {3, 2, 0}, {3, 1.001, 0}});
    struct Case {
        const char* why;
        CVertexMatrix region;
        int code;
        double value;
        std::vector<double> expected;
    };
    // The first row is the outline and the others are holes. Codes 2 and 5 scan along a line of
    // constant y, code 1 along one of constant x. At y = 1.5 the outline gives 0 to 4 and the hole
    // takes out 1 to 2, which leaves 0, 1, 2, 4.
    const Case cases[] = {
        {"the hole's interval is cut out", Matrix({outer, hole}), 2, 1.5, {0, 1, 2, 4}},
        {"a hole the line misses changes nothing", Matrix({outer, farHole}), 2, 1.5, {0, 4}},
        {"two holes, the second open", Matrix({outer, hole, farHole, rightHole}), 5, 1.5, {0, 1, 2, 3, 3.5, 4}},
        {"a scan in x", Matrix({outer, hole}), 1, 1.25, {0, 1, 2, 4}},
        {"a line outside the region", Matrix({outer, hole}), 2, 7, {}},
        {"an empty hole row", Matrix({outer, Row({})}), 2, 1.5, {0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Starts with a stray value, so the call has to replace the content and not append to it.
        // The result counts the values, two per interval, and is 0 when the line misses the
        // region.
        std::vector<double> out{99};
        EXPECT_EQ(c.region.GetScanIntervals(c.code, c.value, out), static_cast<int>(c.expected.size()));
        EXPECT_EQ(out, c.expected);
    }

    std::vector<double> out;
    // Without any row there is no outline to scan, which is an error and not an empty result.
    EXPECT_THROW(CVertexMatrix().GetScanIntervals(2, 0, out), std::out_of_range);
}

namespace {

// The segments of the rows (consecutive points, each with its lower end first), sorted.
std::vector<std::pair<CVertex, CVertex>> Segments(const SFlatRows& rows)
{
    // By value, -0 before +0: points equal here are equal bit for bit.
    const auto less = [](const CVertex& p, const CVertex& q) {
        // The tuple alone takes -0 and +0 as equal, so each coordinate is followed by a flag that
        // is false for -0 and sorts it first. Otherwise segments differing only there could land
        // in either order and be compared with the wrong partner.
        const auto key = [](const CVertex& v) {
            return std::tuple(v.x, !std::signbit(v.x), v.y, !std::signbit(v.y), v.z, !std::signbit(v.z));
        };
        return key(p) < key(q);
    };
    std::vector<std::pair<CVertex, CVertex>> out;
    for (std::size_t r = 0; r < rows.RowCount(); ++r) {
        const std::span<const CVertex> row = rows.Row(r);
        // Written as k + 1 < size because size - 1 would wrap round for an empty row.
        for (std::size_t k = 0; k + 1 < row.size(); ++k)
            out.push_back(less(row[k + 1], row[k]) ? std::pair(row[k + 1], row[k]) : std::pair(row[k], row[k + 1]));
    }
    std::sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
        return less(a.first, b.first) || (!less(b.first, a.first) && less(a.second, b.second));
    });
    return out;
}

// JoinRowEnds gives the segments, bit for bit, and the openness of the joined rows.
void ExpectSameSegments(const std::vector<CVertexArray>& pieces, double tol, double gap, SRowJoinWork& work)
{
    SFlatRows joined = Flat(pieces);
    JoinNearestRows(joined, tol, work);
    // The fully joined rows say what the answer should be: the outlines are open if the two ends
    // of at least one row are further apart than gap.
    bool open = false;
    for (std::size_t r = 0; r < joined.RowCount(); ++r)
        open = open || joined.Row(r).front().DistanceTo(joined.Row(r).back()) > gap;
    SFlatRows ends = Flat(pieces);
    // Changes ends in place and reports openness. Its rows need not match the joined ones, which
    // is why both sides are reduced to sorted segments first.
    EXPECT_EQ(JoinRowEnds(ends, tol, gap, work), open);
    const auto expected = Segments(joined), got = Segments(ends);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        // Compares bit patterns, as == would let -0 pass for +0 and hide that the other of two
        // touching points was kept at a joint.
        for (const auto& [g, e] : {std::pair(got[k].first, expected[k].first), std::pair(got[k].second, expected[k].second)}) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(g.x), std::bit_cast<std::uint64_t>(e.x)) << k;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(g.y), std::bit_cast<std::uint64_t>(e.y)) << k;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(g.z), std::bit_cast<std::uint64_t>(e.z)) << k;
        }
    }
}

} // namespace

TEST(CVertexMatrix, JoinRowEndsGivesTheSegmentsAndOpennessOfTheJoinedRows)
{
    // Pieces of closed and open outlines, shuffled and turned, their ends meeting exactly, a
    // few units in the last place apart (equal distances: the order of the rows decides) or
    // with small gaps; an end near two others and rows of one point go to the joins themselves.
    const CVertexArray a = Row({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    const CVertexArray b = Row({{2, 0, 0}, {3, 1, 0}, {4, 1, 0}, {5, 0, 0}});
    const CVertexArray c = Row({{5, 0, 0}, {5, 3, 0}});
    const CVertexArray d = Row({{5, 3, 0}, {2, 4, 0}, {0, 3, 0}, {0, 0, 0}});
    SRowJoinWork work;
    // In the fourth set three ends meet at (2, 0, 0), and the fifth has a row of a single point.
    // The first three are plain chains and loops in changing order.
    for (const auto& rows : std::vector<std::vector<CVertexArray>> {
             {a, b, c, d}, {d, c, b, a}, {a, c, b}, {a, b, Row({{2, 0, 0}, {2, 5, 0}})}, {Row({{5, 0, 0}}), a, b, c}})
        for (double tol : {0.01, 1.5}) {
            ExpectSameJoins(rows, tol, work);
            ExpectSameSegments(rows, tol, tol, work);
        }

    std::uint32_t seed = 4711;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1u << 24);
    };
    // Moves a value by no, one or two steps to a neighbouring double, each step up or down at
    // random, so distances that would be 0 become tiny and often equal.
    const auto nudge = [&](double v) {
        for (int k = int(next() * 3.0); k > 0; --k)
            v = std::nextafter(v, next() < 0.5 ? -1e300 : 1e300);
        return v;
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // Every fourth round uses real gaps, below 0.2 in x and in y and so under 0.29 in length,
        // well inside the tolerance of 0.5.
        const bool gaps = round % 4 == 3;
        std::vector<CVertexArray> pieces;
        for (int loop = 0; loop < 1 + round % 3; ++loop) {
            const int count = 6 + int(next() * 30.0);
            const auto at = [&](int k) {
                const double t = 2.0 * 3.141592653589793 * k / count;
                return CVertex(10.0 * loop + 4.0 * std::cos(t) + 0.1, 3.0 * std::sin(t) + 0.3, 0.0);
            };
            const bool open = next() < 0.3;
            for (int k = 0; k < count;) {
                const int len = 1 + int(next() * 3.0);
                CVertexArray piece;
                for (int m = 0; m <= len; ++m)
                    piece.Add(at((k + m) % count));
                k += len;
                // Only the first point is moved, and before the piece may be turned, so the
                // shifted end can turn up at either end of the row.
                CVertex& first = piece.Points().front();
                first = gaps ? first + CVektor(0.2 * next(), 0.2 * next(), 0.0) : CVertex(nudge(first.x), nudge(first.y), 0.0);
                if (next() < 0.5)
                    piece.Reverse();
                // k reaches count only on the last piece; leaving that one out makes the outline
                // open.
                if (!(open && k >= count))
                    pieces.push_back(piece);
            }
        }
        for (std::size_t k = pieces.size(); k > 1; --k)
            std::swap(pieces[k - 1], pieces[std::size_t(next() * double(k))]);
        ExpectSameSegments(pieces, 0.5, 0.5, work);
    }
}

TEST(CVertexMatrix, JoinRowEndsTakesTiedDistancesAsTheJoinsDo)
{
    // Outlines cut into pieces whose ends meet bit for bit (one distance, 0, for most pairs),
    // at 0 and -0 (touching, but which point stays shows), across gaps all of one width (ties
    // above 0, few or many per section; some with a square one unit in the last place larger
    // and the same root), closed by two pieces (two tied pairs between two rows), with stubs
    // at joints and doubled pieces (ends near two others); shuffled and turned.
    SRowJoinWork work;
    std::uint32_t seed = 2024;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1u << 24);
    };
    // On a 1/1024 grid, so a gap of 0.125 is the same distance wherever it lies.
    const auto snap = [](double v) { return std::round(v * 1024.0) / 1024.0; };
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        std::vector<CVertexArray> pieces;
        // The share of shifted joints runs through none, a tenth and half, so ties above 0 are
        // absent, rare or frequent.
        const double gapShare = round % 3 == 0 ? 0.0 : round % 3 == 1 ? 0.1 : 0.5;
        const int loops = round % 10 == 9 ? 24 : 1 + round % 4; // a few sections of hundreds of rows
        for (int loop = 0; loop < loops; ++loop) {
            const int count = 4 + int(next() * 24.0);
            const auto at = [&](int k) {
                // The remainder makes point count the same as point 0 to the last bit, so outlines
                // close exactly before any shift.
                const double t = 2.0 * 3.141592653589793 * (k % count) / count;
                return CVertex(snap(10.0 * loop + 4.0 * std::cos(t)), snap(3.0 * std::sin(t)), 0.0);
            };
            const bool halves = next() < 0.25;
            for (int k = 0; k < count;) {
                // With halves, the outline becomes two pieces that meet at both ends, which gives
                // two equally near pairs between the same two rows. Otherwise a piece has 1 to 3
                // segments.
                const int len = halves ? (k == 0 ? count / 2 : count - k) : 1 + int(next() * 3.0);
                CVertexArray piece;
                // Stops at the closing point, so no piece runs on over the start of the outline.
                for (int m = 0; m <= len && k + m <= count; ++m)
                    piece.Add(at(k + m));
                k += len;
                CVertex& first = piece.Points().front();
                // One draw decides the joint: below gapShare the point is shifted, in the next
                // tenth its z becomes -0, and otherwise it stays exact.
                const double kind = next();
                if (kind < gapShare) {
                    first.x += 0.125;
                    // The square grows from 2^-6 to 2^-6 + 2^-58, exactly one step of a double of
                    // that size, while the rounded root remains 0.125. Code that compares roots
                    // sees a tie where code that compares squares sees an order.
                    if (next() < 0.3) // a square one unit in the last place larger, the same root
                        first.y += std::ldexp(1.0, -29);
                }
                else if (kind < gapShare + 0.1)
                    first.z = -0.0;
                // Ends near two others: a stub at a joint (there or a gap away), a piece doubled.
                if (round % 2 == 1 && next() < 0.3) {
                    const double away = next() < 0.5 ? 0.0 : 0.0625;
                    // Adds a third end at the joint or half a gap of 0.125 beside it, so the
                    // nearest partner is no longer the only candidate.
                    pieces.push_back(Row({first + CVektor(away, 0.0, 0.0), first + CVektor(0.0, 1.0, 0.0)}));
                }
                // The copy goes in before the piece may be turned, so a doubled piece can run the
                // same way as its twin or the opposite way.
                if (round % 2 == 1 && next() < 0.1)
                    pieces.push_back(piece);
                if (next() < 0.5)
                    piece.Reverse();
                pieces.push_back(piece);
            }
        }
        for (std::size_t k = pieces.size(); k > 1; --k)
            std::swap(pieces[k - 1], pieces[std::size_t(next() * double(k))]);
        ExpectSameSegments(pieces, 0.5, 0.5, work);
    }
}
