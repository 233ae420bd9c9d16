/*
 * Checks CKnotenvektor, the knot vector of a spline, by hand-worked values for its queries, edits,
 * basis functions and stored form, and by plain reference routines that the library's results must
 * match exactly. Small helpers build a vector from listed knots, turn it into archive bytes and
 * report why bytes do not load. One counting rule runs through the tests: an order k above 0 has
 * spans + 2k - 1 knots, order 0 is a plain breakpoint list with spans + 1, and the default vector
 * has none. A vector is either uniform, with its values computed from order and spans, or
 * explicit, with its values stored. Several edits switch between the two forms, so tests often
 * check the form as well as the values.
 */
#include "geometry/curves/Knotenvektor.h"

#include "geometry/core/RefusedGeometry.h"
#include "platform/Archive.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <numeric>
#include <random>

namespace {

// Builds a vector through SetKnots. The result is not necessarily in explicit form: values that
// equal the uniform ones, such as 0, 1, 2, 3 for order 0, come back uniform with no stored knots.
CKnotenvektor Explicit(int order, std::vector<double> knots)
{
    CKnotenvektor k;
    k.SetKnots(order, std::move(knots));
    return k;
}

// Works on a copy, so constants and temporaries can be stored: the same Serialize writes or fills
// the object, depending on the archive it is given.
std::vector<std::uint8_t> Store(CKnotenvektor k)
{
    CArchive ar(CArchive::store);
    k.Serialize(ar);
    return ar.Detach();
}

// The cause of the archive exception that loading these bytes raises, none when it loads.
CArchiveException::Cause KnotsLoadCause(const std::vector<std::uint8_t>& bytes, CKnotenvektor* out = nullptr)
{
    CKnotenvektor k;
    try {
        CArchive ar{std::span<const std::uint8_t>(bytes)};
        k.Serialize(ar);
    } catch (const CArchiveException& e) {
        // Only archive exceptions are turned into a cause. Anything else a load might throw leaves
        // this function and fails the test.
        return e.GetCause();
    }
    // The caller's vector is assigned only after a complete load, so a refused record leaves it as
    // it was.
    if (out)
        *out = k;
    return CArchiveException::none;
}

// Lays out the fixed start of a stored vector by hand: uniform flag in byte 0, order in byte 1,
// spans in bytes 2 to 5, knot count in bytes 6 to 9. It checks nothing, so tests can pair numbers
// that contradict each other.
std::vector<std::uint8_t> Header(std::uint8_t uniform, std::uint8_t order, std::int32_t spans, std::int32_t count)
{
    std::vector<std::uint8_t> b(10);
    b[0] = uniform;
    b[1] = order;
    // Copied bytewise because offsets 2 and 6 are not aligned for a 32-bit integer. The bytes are
    // in the order of the machine running the test.
    std::memcpy(b.data() + 2, &spans, 4);
    std::memcpy(b.data() + 6, &count, 4);
    return b;
}

// 0,0,0,1,1,2,2,2: order 3, spans 3 with a zero-length span at the double knot 1.
const CKnotenvektor kDoubleKnot = Explicit(3, {0, 0, 0, 1, 1, 2, 2, 2});

} // namespace

TEST(CKnotenvektor, UniformVectorStoresNoKnots)
{
    // Order 4 with 3 spans has 3 + 2 * 4 - 1 = 10 knots: four at each end and the two inner ones.
    const CKnotenvektor u(4, 3);
    EXPECT_TRUE(u.IsUniform());
    EXPECT_TRUE(u.GetKnotArray().empty());
    EXPECT_EQ(u.GetCount(), 10);
    EXPECT_EQ(u.GetExpandedKnots(), (std::vector<double>{0, 0, 0, 0, 1, 2, 3, 3, 3, 3}));
    for (int i = -2; i < 12; ++i) // GetKnot clamps at both ends
        EXPECT_EQ(u.GetKnot(i), u.GetExpandedKnots()[std::clamp(i, 0, 9)]) << i;
    // Order 0 repeats no end knots: 2 spans need just 3 values.
    EXPECT_EQ(CKnotenvektor(0, 2).GetExpandedKnots(), (std::vector<double>{0, 1, 2}));
}

TEST(CKnotenvektor, FindSpan)
{
    const CKnotenvektor uniform(4, 3);
    // The span knots are at indices 3 to 6 and hold 0, 1, 2, 3 in both vectors. The 3.5 at index 9
    // lies outside them, so it forces the explicit form without moving a span boundary.
    const CKnotenvektor same = Explicit(4, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3.5}); // explicit twin (not uniform)
    ASSERT_FALSE(same.IsUniform());
    // Parameters outside the range go to the first or last span, and the end value 3.0 belongs to
    // the last span, not to one after it. 1e300 fits no int, so a span computed directly from t
    // has to be limited before the conversion.
    for (auto [t, span] : {std::pair{-5.0, 0}, {0.0, 0}, {0.999, 0}, {1.0, 1}, {2.7, 2}, {3.0, 2}, {100.0, 2},
                           {1e300, 2}}) {
        EXPECT_EQ(uniform.FindSpan(t), span) << t;
        EXPECT_EQ(same.FindSpan(t), span) << t;
    }
    // At a repeated knot the last span starting there is found, never the empty one.
    EXPECT_EQ(kDoubleKnot.FindSpan(1.0), 2);
    // Span knots are 0, 1, 1, 2: span 0 covers 0 up to but not including 1, span 1 is empty, and
    // span 2 runs from 1 to 2 and takes the end value as well.
    EXPECT_EQ(kDoubleKnot.FindSpan(0.99), 0);
    EXPECT_EQ(kDoubleKnot.FindSpan(2.0), 2);
}

TEST(CKnotenvektor, KnotQueries)
{
    EXPECT_EQ(kDoubleKnot.GetMultiplicity(1.0), 2);
    EXPECT_EQ(kDoubleKnot.GetMultiplicity(1.5), 0);
    // The end block counts in full, including the copies beyond the last span knot.
    EXPECT_EQ(kDoubleKnot.GetMultiplicity(2.0), 3);
    // Three different values give 2 here, which matches the spans of nonzero length, 0 to 1 and 1
    // to 2.
    EXPECT_EQ(kDoubleKnot.CountDistinct(), 2);
    // Span knots 1 and 2 both hold the value 1; the downward search gives the lower index, the
    // upward one the higher.
    EXPECT_EQ(kDoubleKnot.FindKnotDown(1.0), 1);
    EXPECT_EQ(kDoubleKnot.FindKnotUp(1.0), 2);
    // A difference of 1e-13 lies within the knot tolerance of 1e-12, so the parameter still counts
    // as the knot.
    EXPECT_TRUE(kDoubleKnot.IsKnot(1.0 + 1e-13));
    EXPECT_FALSE(kDoubleKnot.IsKnot(1.5));

    const CKnotenvektor u(4, 3);
    EXPECT_EQ(u.FindNearestKnot(1.5), 2); // a tie goes to the upper knot
    EXPECT_EQ(u.FindNearestKnot(1.4), 1);
    EXPECT_EQ(u.GetMultiplicity(0.0), 4);
    EXPECT_EQ(u.GetMultiplicity(2.0), 1);
    EXPECT_EQ(u.GetMultiplicity(2.5), 0);
    EXPECT_EQ(u.GetSpanMid(1), 1.5);
    // Measured as a fraction of the span: (2.25 - 2) / (3 - 2) = 0.25.
    EXPECT_EQ(u.GetLocalParam(2.25, 2), 0.25);
    EXPECT_EQ(u.StepParam(1.5, 2.0), 2.0);  // stops at the next knot
    EXPECT_DOUBLE_EQ(u.StepParam(1.5, -0.2), 1.3); // the knot below is farther
    // Starting on a knot, the step is not held by that knot itself; the next one down, 1, is
    // farther than 0.5.
    EXPECT_EQ(u.StepParam(2.0, -0.5), 1.5);
    // For 1.7 one query answers with the knot's value, 1.0, and the other with the index of the
    // knot above, 2.
    EXPECT_EQ(u.GetKnotAtOrBelow(1.7), 1.0);
    EXPECT_EQ(u.FindKnotNotBelow(1.7), 2);

    const CKnotenvektor open = Explicit(0, {0, 1, 3});
    // The span from 1 to 3 has length 2, so the division by span length shows: (2.5 - 1) / 2 =
    // 0.75.
    EXPECT_EQ(open.GetLocalParam(2.5, 1), 0.75);
    // The neighbours are strictly below and above: the knot equal to the parameter is skipped in
    // both directions.
    EXPECT_EQ(open.PrevDistinctKnot(1.0, 1), 0.0);
    EXPECT_EQ(open.NextDistinctKnot(1.0, 1), 3.0);

    // Without spans (a surface read with no patches one way) there is one parameter and no
    // span to measure in: 0, not a subscript error.
    for (const double at : {0.5, 2.0}) {
        const CKnotenvektor point = Explicit(0, {at});
        EXPECT_EQ(point.GetSpans(), 0);
        EXPECT_EQ(point.GetLocalParam(at, point.FindSpan(at)), 0.0);
    }
}

TEST(CKnotenvektor, BreakpointsCountEveryKnot)
{
    std::vector<double> values;
    std::vector<std::int32_t> mult;
    // The return value is the number of different values, while the multiplicities add up to the
    // knot count: 3 + 2 + 3 = 8.
    EXPECT_EQ(kDoubleKnot.GetBreakpoints(values, &mult), 3);
    EXPECT_EQ(values, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(mult, (std::vector<std::int32_t>{3, 2, 3}));
    // Both output vectors are reused on purpose: the earlier contents must be replaced, not added
    // to. A uniform vector yields multiplicities too, although it stores no knots.
    EXPECT_EQ(CKnotenvektor(4, 2).GetBreakpoints(values, &mult), 3);
    EXPECT_EQ(mult, (std::vector<std::int32_t>{4, 1, 4}));

    // Each value is taken once and the order drops to 0, so three values give two spans, the empty
    // one at the double knot being gone.
    const CKnotenvektor bp = kDoubleKnot.GetBreakpointVector();
    EXPECT_EQ(bp.GetOrder(), 0);
    EXPECT_TRUE(bp.IsUniform()); // 0, 1, 2
    EXPECT_EQ(bp.GetSpans(), 2);
}

TEST(CKnotenvektor, CheckUniformNeedsExactValues)
{
    EXPECT_TRUE(Explicit(0, {0, 1, 2, 3}).IsUniform());
    // The uniform form keeps no values, so taking a near match would replace 2.0000000001 by 2 and
    // change the curve's parameters. This offset of 1e-10 must therefore keep all four knots
    // stored.
    const CKnotenvektor off = Explicit(0, {0, 1, 2.0000000001, 3});
    EXPECT_FALSE(off.IsUniform());
    EXPECT_EQ(off.GetKnotArray().size(), 4u);
    EXPECT_TRUE(Explicit(3, {0, 0, 0, 1, 2, 2, 2}).IsUniform());
}

TEST(CKnotenvektor, SortAndMergeMakesClusters)
{
    // Sorted, the middle knots are 1, 1 + 1e-13 and 1 + 5e-13, all within tolerance of each other.
    // Order 3 allows two equal inner knots, so the lower two take their mean, 1 + 0.5e-13, and the
    // third is pushed to 1e-12 above it.
    CKnotenvektor k = Explicit(3, {0, 0, 0, 1 + 5e-13, 1, 1 + 1e-13, 2, 2, 2});
    k.SortAndMerge();
    const std::vector<double>& v = k.GetKnotArray();
    const double mean = 1 + 0.5e-13;
    EXPECT_DOUBLE_EQ(v[3], mean);
    EXPECT_DOUBLE_EQ(v[4], mean);
    EXPECT_DOUBLE_EQ(v[5], mean + 1e-12);
    // Breakpoint lists keep no repeated value.
    CKnotenvektor b = Explicit(0, {0, 1, 1, 2});
    b.SortAndMerge();
    // For order 0 a value may occur once only, so the second 1 is moved up by one tolerance step
    // instead of being dropped; the count stays 4.
    EXPECT_EQ(b.GetKnotArray()[2], 1 + 1e-12);
    // NaN from a damaged file has no place in the order: it goes last, the numbers are sorted.
    CKnotenvektor d = Explicit(0, {3, 1, std::nan(""), 2, 0});
    d.SortAndMerge();
    // The last element is left out because NaN is unequal even to itself and would fail any vector
    // comparison. It needs separate treatment in the sort as well: with NaN present, < is not the
    // strict weak ordering that std::sort requires.
    EXPECT_EQ(std::vector<double>(d.GetKnotArray().begin(), d.GetKnotArray().end() - 1), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_TRUE(std::isnan(d.GetKnotArray().back()));
}

TEST(CKnotenvektor, ConstructionFromValuesAndMultiplicities)
{
    const CKnotenvektor k({0, 1, 2}, {3, 2, 3}, 3);
    // The multiplicities give 3 + 2 + 3 = 8 knots, and 8 - (2 * 3 - 1) leaves 3 spans.
    EXPECT_EQ(k.GetSpans(), 3);
    EXPECT_EQ(k.GetExpandedKnots(), kDoubleKnot.GetExpandedKnots());
    EXPECT_TRUE(CKnotenvektor({0, 1, 2}, {4, 1, 4}, 4).IsUniform());
    // What a file can hold and no knot vector carries is refused data.
    EXPECT_THROW(CKnotenvektor({0, 1}, {17, 17}, 17), CRefusedGeometry);
    // The order is acceptable here; the multiplicity of 17 alone must cause the refusal.
    EXPECT_THROW(CKnotenvektor({0, 1}, {2, 17}, 2), CRefusedGeometry);
    // Two values with a single multiplicity: the lists must have the same length.
    EXPECT_THROW(CKnotenvektor({0, 1}, {2}, 2), CRefusedGeometry);
    EXPECT_THROW(CKnotenvektor({0}, {3}, 3), CRefusedGeometry); // too few knots for a span
    EXPECT_THROW(CKnotenvektor(3, -1), CRefusedGeometry);
}

TEST(CKnotenvektor, SurplusMultiplicityBecomesAClusterAtEveryMagnitude)
{
    // A double knot listed twice for order 3: four knots at s where two are allowed. Above
    // |s| = 16384 a step of kKnotTol is lost in rounding (s + 1e-12 == s).
    for (const double s : {1.0, 1500.0, 20000.0, -20000.0, 1e9}) {
        SCOPED_TRACE(testing::Message() << "s " << s);
        // Orders the ends for either sign of s: s = -20000 gives -40000 and 0, s = 1 gives 0 and
        // 2, with s always in the middle.
        const double lo = std::min(0.0, 2 * s);
        const double hi = std::max(0.0, 2 * s);
        const CKnotenvektor k({lo, s, s, hi}, {3, 2, 2, 3}, 3);
        std::vector<double> values;
        std::vector<std::int32_t> multiplicities;
        // Three different values go in and four come out, since the second pair at s has to move
        // to a value of its own.
        ASSERT_EQ(k.GetBreakpoints(values, &multiplicities), 4);
        EXPECT_EQ(multiplicities, (std::vector<std::int32_t>{3, 2, 2, 3}));
        // The lower pair keeps s exactly; only the surplus pair is moved.
        EXPECT_EQ(values[1], s);
        // Apart to the knot comparisons too, so that each double knot keeps multiplicity 2.
        EXPECT_GE(values[2] - values[1], CKnotenvektor::kKnotTol);
        EXPECT_EQ(k.GetMultiplicity(s), 2);
        // Finds the tiny span between the two pairs: it is the last one starting at s, so s has
        // local parameter 0 in it.
        const int i = k.FindSpan(s);
        EXPECT_EQ(k.GetLocalParam(s, i), 0.0);
        double N[3];
        // The knot differences in this span may be as small as the separation itself. The
        // functions must still add up to 1, which fails if the two pairs collapse into one value.
        k.BasisFunctions(s, i, N);
        EXPECT_NEAR(N[0] + N[1] + N[2], 1.0, 1e-12);
    }
}

TEST(CKnotenvektor, AppendContinuesTheParameters)
{
    CKnotenvektor joined = Explicit(0, {0, 1, 2});
    // The appended values are shifted so that their start meets the end of this vector: 0.5
    // becomes 2.5, and the joint 2 is kept once.
    joined.Append(Explicit(0, {0, 0.5}), true);
    EXPECT_EQ(joined.GetExpandedKnots(), (std::vector<double>{0, 1, 2, 2.5}));
    CKnotenvektor apart = Explicit(0, {0, 1, 2});
    // Without joining, a connecting span of length 1 comes in between, so the second list starts
    // at 3.
    apart.Append(Explicit(0, {0, 0.5}), false);
    EXPECT_EQ(apart.GetExpandedKnots(), (std::vector<double>{0, 1, 2, 3, 3.5}));

    // Order 1 has no end block: it joins like a breakpoint list and keeps the joint.
    CKnotenvektor step = Explicit(1, {0, 1, 2});
    step.Append(Explicit(1, {0, 0.5}), true);
    EXPECT_EQ(step.GetExpandedKnots(), (std::vector<double>{0, 1, 2, 2.5}));
    // Four knots of order 1: 4 - (2 * 1 - 1) = 3 spans.
    EXPECT_EQ(step.GetSpans(), 3);
    CKnotenvektor stepApart = Explicit(1, {0, 1, 2});
    stepApart.Append(Explicit(1, {0, 0.5}), false);
    EXPECT_EQ(stepApart.GetExpandedKnots(), (std::vector<double>{0, 1, 2, 3, 3.5}));

    CKnotenvektor cubic(4, 2);
    cubic.Append(CKnotenvektor(4, 1), true);
    // The joint keeps multiplicity 3, one below the order, as an inner knot may have. Of the 9 + 8
    // knots, one end block of 4 and one further copy go, leaving 12.
    EXPECT_EQ(cubic.GetExpandedKnots(), (std::vector<double>{0, 0, 0, 0, 1, 2, 2, 2, 3, 3, 3, 3}));
    EXPECT_EQ(cubic.GetSpans(), 5);
    CKnotenvektor gap(4, 2);
    gap.Append(CKnotenvektor(4, 1), false);
    // The connecting span needs inner blocks of 3 at both of its ends, hence three knots more than
    // in the joined case: 0 four times, 1 once, 2 and 3 three times each, 4 four times, 15 in all.
    EXPECT_EQ(gap.GetCount(), 9 + 8 + 3 - 4 - 1);
    EXPECT_EQ(gap.GetKnot(8), 3.0); // the connecting span [2, 3]

    CKnotenvektor other(3, 2);
    cubic.Append(other, true); // different order: unchanged
    EXPECT_EQ(cubic.GetCount(), 12);
}

TEST(CKnotenvektor, ValueEdits)
{
    CKnotenvektor s(0, 2);
    s.Shift(2);
    // The values 2, 3, 4 are evenly spaced but do not start at 0, so the uniform form cannot
    // express them and they must be stored.
    EXPECT_FALSE(s.IsUniform());
    EXPECT_EQ(s.GetKnotArray(), (std::vector<double>{2, 3, 4}));

    CKnotenvektor r = Explicit(0, {0, 1, 3});
    // Mirrors the spacing inside the same range: each x becomes 0 + 3 - x, so 0, 1, 3 turns into
    // 0, 2, 3.
    r.Reverse();
    EXPECT_EQ(r.GetKnotArray(), (std::vector<double>{0, 2, 3}));

    CKnotenvektor p = Explicit(3, {2, 2, 2, 4, 6, 6, 6});
    // The range 2 to 6 is mapped to 0 to 2, which takes 4 to 1. The result equals the uniform
    // values and is recognised as such.
    p.Reparametrize(0, 2);
    EXPECT_TRUE(p.IsUniform());
    CKnotenvektor flat = Explicit(0, {1, 1});
    flat.Reparametrize(0, 5); // an empty range has no map: no NaN comes out
    EXPECT_EQ(flat.GetKnotArray(), (std::vector<double>{0, 0}));

    CKnotenvektor c(3, 4);
    // Four spans over a range of 2 give steps of 0.5, with the end values three times each for
    // order 3.
    c.SetClampedRange(0, 2);
    EXPECT_EQ(c.GetExpandedKnots(), (std::vector<double>{0, 0, 0, 0.5, 1, 1.5, 2, 2, 2}));
    c.ScaleKnots(2);
    // Scaling gives the values 0 to 4 in steps of 1, yet the vector stays explicit. Setting the
    // clamped range to 0 to 4 is what brings back the uniform form.
    EXPECT_TRUE(c.IsUniform() == false);
    c.SetClampedRange(0, 4);
    EXPECT_TRUE(c.IsUniform());
}

TEST(CKnotenvektor, InsertRemoveAndRanges)
{
    CKnotenvektor k(3, 2); // 0 0 0 1 2 2 2
    k.InsertKnot(1.0, 1);   // after the existing 1
    k.InsertKnot(0.5, 2);
    k.InsertKnot(-1.0, 1);
    EXPECT_EQ(k.GetExpandedKnots(), (std::vector<double>{-1, 0, 0, 0, 0.5, 0.5, 1, 1, 2, 2, 2}));
    // Four knots were added to the original 7, and 11 - (2 * 3 - 1) = 6 spans.
    EXPECT_EQ(k.GetSpans(), 6);
    k.RemoveKnots(0, 1); // span knot 0 sits at index 2: a 0 goes, not the leading -1
    EXPECT_EQ(k.GetExpandedKnots(), (std::vector<double>{-1, 0, 0, 0.5, 0.5, 1, 1, 2, 2, 2}));
    // Span knot 6 is at index 8 of 10 knots, so five knots from there would run past the end.
    EXPECT_THROW(k.RemoveKnots(6, 5), std::out_of_range);
    k.InsertKnot(3.0, 1); // beyond the end: after everything
    EXPECT_EQ(k.GetKnot(k.GetCount() - 1), 3.0);
    EXPECT_EQ(k.GetKnot(k.GetCount() - 2), 2.0);

    // Extracting a part: its ends are first raised to full multiplicity, as curves do.
    CKnotenvektor e(4, 4); // 0 0 0 0 1 2 3 4 4 4 4
    e.InsertKnot(1, 3);
    e.InsertKnot(3, 3);
    e.Extract(1.2, 3.1); // nearest knots 1 and 3
    EXPECT_EQ(e.GetExpandedKnots(), (std::vector<double>{1, 1, 1, 1, 2, 3, 3, 3, 3}));
    EXPECT_EQ(e.GetSpans(), 2);
    // Without raising the ends first, only 1, 2 and 3 lie between the chosen knots. That is less
    // than the 7 knots order 4 needs even with no span, and the refused call must leave the 11
    // knots in place.
    CKnotenvektor thin(4, 4); // too few knots for an order-4 vector
    EXPECT_THROW(thin.Extract(1.2, 3.1), std::out_of_range);
    EXPECT_EQ(thin.GetCount(), 11);
    CKnotenvektor keep(4, 4);
    // Both indices are inclusive and count knots, not spans: 1 to 9 keeps 9 knots, and 9 - 7
    // leaves 2 spans.
    keep.KeepRange(1, 9);
    EXPECT_EQ(keep.GetCount(), 9);
    EXPECT_EQ(keep.GetSpans(), 2);
    EXPECT_THROW(keep.KeepRange(3, 20), std::out_of_range);
}

TEST(CKnotenvektor, SetOrderBuildsBezierBlocks)
{
    CKnotenvektor b = Explicit(0, {0, 1, 3});
    b.SetOrder(4);
    EXPECT_EQ(b.GetExpandedKnots(), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 3, 3, 3, 3}));
    // Each of the 3 values appears order - 1 = 3 times and each end once more. The 4 spans include
    // two of zero length at the triple knot 1.
    EXPECT_EQ(b.GetCount(), 3 * 3 + 2);
    EXPECT_EQ(b.GetSpans(), 4);
    // An order the caller asks for beyond 16 is a program error, not refused data.
    EXPECT_THROW(b.SetOrder(17), std::invalid_argument);
    // The handlers are tried in order, so CExceptionBase stands first: an exception that belonged
    // to both families would be caught there and reported.
    try {
        b.SetOrder(0);
        ADD_FAILURE() << "order 0 taken";
    } catch (const CExceptionBase&) {
        ADD_FAILURE() << "a program error caught as refused data";
    } catch (const std::invalid_argument&) {
    }

    CKnotenvektor single = Explicit(0, {2});
    single.SetOrder(3);
    // A single value is both ends at once. The pattern for several values would give 2 * 1 + 2 = 4
    // knots, but order 3 with no spans needs 2 * 3 - 1 = 5.
    EXPECT_EQ(single.GetExpandedKnots(), (std::vector<double>{2, 2, 2, 2, 2}));
    EXPECT_EQ(single.GetSpans(), 0);
}

TEST(CKnotenvektor, RotateStartMovesTheSeamKeepingSpacing)
{
    CKnotenvektor k = Explicit(3, {0, 0, 0, 1, 2, 3, 3, 3});
    k.InsertKnot(1.5, 2);
    // The spacing after the seam is 0.5 to knot 2, 1 to the old end 3, then 1 and 0.5 from the old
    // start, giving 2, 3, 4 and 4.5. Old end and old start merge into an inner double knot, and
    // the total length stays 3.
    k.RotateStart(1.5);
    EXPECT_EQ(k.GetExpandedKnots(), (std::vector<double>{1.5, 1.5, 1.5, 2, 3, 3, 4, 4.5, 4.5, 4.5}));
    EXPECT_EQ(k.GetSpans(), 5);

    CKnotenvektor first = Explicit(3, {0, 0, 0, 1, 2, 3, 3, 3});
    first.RotateStart(0.5); // inside span 0: nothing
    EXPECT_EQ(first.GetExpandedKnots(), (std::vector<double>{0, 0, 0, 1, 2, 3, 3, 3}));
}

TEST(CKnotenvektor, BasisFunctionsPartitionUnity)
{
    const CKnotenvektor vectors[] = {CKnotenvektor(4, 5), kDoubleKnot,
                                     Explicit(5, {0, 0, 0, 0, 0, 0.3, 0.3, 1.7, 2, 5, 5, 5, 5, 5}),
                                     CKnotenvektor(16, 3)};
    for (const CKnotenvektor& k : vectors) {
        const double a = k.GetKnot(0);
        const double b = k.GetKnot(k.GetCount() - 1);
        for (int s = 0; s <= 40; ++s) {
            // s = 0 and s = 40 evaluate the ends themselves; the upper end has no span of its own
            // and relies on FindSpan returning the last one.
            const double t = a + (b - a) * s / 40.0;
            double N[16];
            k.BasisFunctions(t, k.FindSpan(t), N);
            EXPECT_NEAR(std::accumulate(N, N + k.GetOrder(), 0.0), 1.0, 1e-12) << "order " << k.GetOrder() << " t " << t;
            // A tiny negative value is accepted as rounding; the functions are otherwise never
            // below zero.
            for (int j = 0; j < k.GetOrder(); ++j)
                EXPECT_GE(N[j], -1e-15);
        }
    }
}

TEST(CKnotenvektor, DerivativesMatchFiniteDifferences)
{
    const CKnotenvektor k = Explicit(4, {0, 0, 0, 0, 0.4, 1.1, 1.1, 2, 3.5, 3.5, 3.5, 3.5});
    const double h = 1e-5;
    // One parameter in each nonempty span, far enough from the knots that t - h and t + h remain
    // in the same polynomial piece.
    for (double t : {0.2, 0.7, 1.5, 2.9}) {
        const int i = k.FindSpan(t);
        CKnotenvektor::DerivRow D[16];
        k.BasisFunctionDerivs(t, i, 2, D);
        double lo[16], mid[16], hi[16];
        // All three points use span i, so the differences are taken on the same four functions.
        k.BasisFunctions(t - h, i, lo);
        k.BasisFunctions(t, i, mid);
        k.BasisFunctions(t + h, i, hi);
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(D[0][j], mid[j], 1e-14);
            EXPECT_NEAR(D[1][j], (hi[j] - lo[j]) / (2 * h), 1e-6) << t << " " << j;
            // Dividing by h * h = 1e-10 enlarges rounding errors of about 1e-16 to about 1e-6,
            // which is why this tolerance is much wider than the one for the first derivative.
            EXPECT_NEAR(D[2][j], (hi[j] - 2 * mid[j] + lo[j]) / (h * h), 1e-3) << t << " " << j;
        }
    }
    // Rows above the degree: left alone by the capped form, zero in the full form.
    CKnotenvektor::DerivRow D[16];
    // The degree is 3, so row 4 is beyond the last derivative that can be nonzero. The marker
    // shows whether the capped form writes there.
    D[4][0] = 42.0;
    k.BasisFunctionDerivs(1.5, k.FindSpan(1.5), 5, D);
    EXPECT_EQ(D[4][0], 42.0);
    k.BasisFunctionDerivsAll(1.5, k.FindSpan(1.5), 5, D);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(D[4][j], 0.0);
        EXPECT_EQ(D[5][j], 0.0);
    }
    EXPECT_NE(D[3][0], 0.0);
    // Derivative order 16 would need a row 16, while the table has rows 0 to 15.
    EXPECT_THROW(k.BasisFunctionDerivs(1.5, 1, 16, D), std::invalid_argument);
}

TEST(CKnotenvektor, StoredSizes)
{
    // A uniform vector is its 10-byte header alone; an explicit one adds 8 bytes for each knot.
    EXPECT_EQ(Store(CKnotenvektor(4, 3)).size(), 10u);
    const std::vector<std::uint8_t> bytes = Store(kDoubleKnot);
    EXPECT_EQ(bytes.size(), 10u + 8u * 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10), Header(0, 3, 3, 8));

    CKnotenvektor back;
    ASSERT_EQ(KnotsLoadCause(bytes, &back), CArchiveException::none);
    EXPECT_EQ(back.GetKnotArray(), kDoubleKnot.GetKnotArray());
    EXPECT_EQ(back.GetSpans(), 3);
    ASSERT_EQ(KnotsLoadCause(Store(CKnotenvektor(4, 3)), &back), CArchiveException::none);
    EXPECT_TRUE(back.IsUniform());
    EXPECT_EQ(back.GetCount(), 10);

    // The default vector of every new spline and surface: order 0, no spans, no knots.
    const std::vector<std::uint8_t> empty = Store(CKnotenvektor());
    // The empty vector is stored as uniform with count 0, the one exception to spans + 1 knots for
    // order 0. Loading has to accept it.
    EXPECT_EQ(empty, Header(1, 0, 0, 0));
    ASSERT_EQ(KnotsLoadCause(empty, &back), CArchiveException::none);
    EXPECT_TRUE(back.IsUniform());
    EXPECT_EQ(back.GetSpans(), 0);
    EXPECT_EQ(back.GetCount(), 0);
}

TEST(CKnotenvektor, LoadingRefusesValuesThatBreakTheInvariant)
{
    const std::vector<std::uint8_t> good = Store(kDoubleKnot);
    // Each refused header breaks one rule: order 17 comes with its matching count 3 + 33 = 36, and
    // order 4 with 3 spans would need 10 knots, not 11. The largest int plus 31 does not fit 32
    // bits, so the count check must not wrap around. Contradictory numbers and missing bytes give
    // different causes. The last case, 2 + 31 = 33 knots, shows that order 16 itself is allowed.
    struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        CArchiveException::Cause cause;
    } const cases[] = {
        {"order above 16", Header(1, 17, 3, 36), CArchiveException::genericException},
        {"negative spans", Header(1, 0, -1, 0), CArchiveException::genericException},
        {"count off the invariant", Header(1, 4, 3, 11), CArchiveException::genericException},
        {"count overflowing", Header(1, 16, 0x7FFFFFFF, 0x7FFFFFFF), CArchiveException::genericException},
        {"knots cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 3), CArchiveException::endOfFile},
        {"header cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 7), CArchiveException::endOfFile},
        {"order 16 uniform", Header(1, 16, 2, 33), CArchiveException::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KnotsLoadCause(c.bytes), c.cause) << c.name;
}

namespace {

// Fields and bits equal (NaN compares equal to itself here).
bool SameVector(const CKnotenvektor& a, const CKnotenvektor& b)
{
    const std::vector<double>& x = a.GetKnotArray();
    const std::vector<double>& y = b.GetKnotArray();
    // Compares the stored form and not just the values: a uniform vector and an explicit one with
    // the same knots differ. memcmp also tells 0.0 from -0.0. Empty vectors are settled
    // beforehand, since their data pointer may be null, which memcmp does not accept.
    return a.IsUniform() == b.IsUniform() && a.GetOrder() == b.GetOrder() && a.GetSpans() == b.GetSpans() &&
           a.GetCount() == b.GetCount() && x.size() == y.size() &&
           (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
}

} // namespace

TEST(CKnotenvektor, EveryEditKeepsTheStoredFormLoadable)
{
    using Edit = std::function<void(CKnotenvektor&)>;
    // The edits are not fitted to the starting vectors: KeepRange on the default vector asks for
    // the range 0 to -2, for example. Every edit is run on every start, and each must either work
    // or refuse without leaving a half-changed vector.
    const std::pair<const char*, Edit> edits[] = {
        {"InsertKnot inside", [](CKnotenvektor& k) { k.InsertKnot(0.5, 1); }},
        {"InsertKnot thrice", [](CKnotenvektor& k) { k.InsertKnot(1.0, 3); }},
        {"InsertKnot below", [](CKnotenvektor& k) { k.InsertKnot(-1.0, 2); }},
        {"InsertKnot above", [](CKnotenvektor& k) { k.InsertKnot(9.0, 1); }},
        {"RemoveKnots", [](CKnotenvektor& k) { k.RemoveKnots(1, 1); }},
        {"KeepRange", [](CKnotenvektor& k) { k.KeepRange(0, k.GetCount() - 2); }},
        {"Extract", [](CKnotenvektor& k) { k.Extract(0.2, 1.8); }},
        {"Append joined", [](CKnotenvektor& k) { k.Append(CKnotenvektor(k), true); }},
        {"Append apart", [](CKnotenvektor& k) { k.Append(CKnotenvektor(k.GetOrder(), 2), false); }},
        {"RotateStart", [](CKnotenvektor& k) { k.RotateStart(1.0); }},
        {"SetOrder", [](CKnotenvektor& k) { k.SetOrder(3); }},
        {"Reverse", [](CKnotenvektor& k) { k.Reverse(); }},
        {"Shift", [](CKnotenvektor& k) { k.Shift(0.5); }},
        {"ScaleKnots", [](CKnotenvektor& k) { k.ScaleKnots(2.0); }},
        {"Reparametrize", [](CKnotenvektor& k) { k.Reparametrize(1.0, 4.0); }},
        {"SortAndMerge", [](CKnotenvektor& k) { k.SortAndMerge(); }},
        {"SetClampedRange", [](CKnotenvektor& k) { k.SetClampedRange(1.0, 2.0); }},
        {"Expand", [](CKnotenvektor& k) { k.Expand(); }},
    };
    const std::pair<const char*, CKnotenvektor> starts[] = {
        {"default", CKnotenvektor()},
        {"uniform breakpoints", CKnotenvektor(0, 2)},
        {"uniform cubic", CKnotenvektor(4, 3)},
        {"explicit breakpoints", Explicit(0, {0, 1, 3})},
        {"double knot", kDoubleKnot},
    };
    for (const auto& [startName, start] : starts) {
        for (const auto& [editName, edit] : edits) {
            SCOPED_TRACE(std::string(startName) + ", " + editName);
            CKnotenvektor k = start;
            // A refusal as data or as a program error is an accepted outcome; std::logic_error
            // covers both std::out_of_range and std::invalid_argument. Any other exception fails
            // the test, and the checks below run in either case.
            try {
                edit(k);
            } catch (const CRefusedGeometry&) {
                // refused: the vector must still be whole
            } catch (const std::logic_error&) {
            }
            // The default vector has to be excepted, because order 0 with no spans would otherwise
            // call for one knot.
            const bool empty = k.GetOrder() == 0 && k.GetSpans() == 0 && k.GetCount() == 0;
            const int order = k.GetOrder();
            EXPECT_TRUE(empty || k.GetCount() == k.GetSpans() + (order > 0 ? 2 * order - 1 : 1))
                << "count " << k.GetCount() << " spans " << k.GetSpans();
            CKnotenvektor back;
            // Loading applies the same counting rule, so an edit that left spans and count out of
            // step would produce a record that can no longer be read.
            ASSERT_EQ(KnotsLoadCause(Store(k), &back), CArchiveException::none);
            EXPECT_EQ(back.GetSpans(), k.GetSpans());
            EXPECT_EQ(back.GetCount(), k.GetCount());
            EXPECT_EQ(back.GetExpandedKnots(), k.GetExpandedKnots());
        }
    }
    // The default vector grows into a breakpoint list: one knot has no span yet.
    CKnotenvektor k;
    k.InsertKnot(2.5, 1);
    EXPECT_EQ(k.GetExpandedKnots(), (std::vector<double>{2.5}));
    EXPECT_EQ(k.GetSpans(), 0);
    // Two copies of 3 make three knots and, by the order 0 rule, two spans, the second of zero
    // length.
    k.InsertKnot(3.0, 2);
    EXPECT_EQ(k.GetExpandedKnots(), (std::vector<double>{2.5, 3, 3}));
    EXPECT_EQ(k.GetSpans(), 2);
}

TEST(CKnotenvektor, HugeUniformVectorIsAnsweredWithoutWalkingOrExpanding)
{
    // 10 bytes that claim 2^31 - 1 knots: they load (the owner checks the spans against its
    // control points), and the queries need no pass over the spans.
    CKnotenvektor huge;
    // Order 0 needs spans + 1 knots, so INT_MAX - 1 spans is the largest number whose count still
    // fits an int.
    ASSERT_EQ(KnotsLoadCause(Header(1, 0, INT_MAX - 1, INT_MAX), &huge), CArchiveException::none);
    const double last = INT_MAX - 1;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Nothing lies below -1, so the answer is the first knot. Starting at index INT_MAX, a
    // knot-by-knot search would have to visit the whole vector.
    EXPECT_EQ(huge.PrevDistinctKnot(-1.0, INT_MAX), 0.0);
    EXPECT_EQ(huge.PrevDistinctKnot(1e300, INT_MAX), last);
    EXPECT_EQ(huge.NextDistinctKnot(1e300, 0), last);
    // NaN is neither below nor above any knot, so the result is that of a search that finds
    // nothing: the last knot.
    EXPECT_EQ(huge.NextDistinctKnot(nan, 0), last);
    EXPECT_EQ(huge.FindKnotNotBelow(nan), INT_MAX - 1);
    // Below the range there is no further knot to stop at, so the step is taken in full.
    EXPECT_EQ(huge.StepParam(-5.0, -1.0), -6.0);
    CKnotenvektor part = huge;
    // Only the three knots in the part are written out, so the size of the source does not matter.
    part.Extract(5.0, 7.0);
    EXPECT_EQ(part.GetKnotArray(), (std::vector<double>{5, 6, 7}));

    // Writing its values out is refused before anything is allocated or changed.
    const std::pair<const char*, std::function<void(CKnotenvektor&)>> refused[] = {
        {"GetExpandedKnots", [](CKnotenvektor& k) { k.GetExpandedKnots(); }},
        {"Expand", [](CKnotenvektor& k) { k.Expand(); }},
        {"GetBreakpoints", [](CKnotenvektor& k) { std::vector<double> v; k.GetBreakpoints(v); }},
        {"InsertKnot", [](CKnotenvektor& k) { k.InsertKnot(0.5, 1); }},
        {"RemoveKnots", [](CKnotenvektor& k) { k.RemoveKnots(3, 1); }},
        {"Shift", [](CKnotenvektor& k) { k.Shift(1.0); }},
        {"SetOrder", [](CKnotenvektor& k) { k.SetOrder(4); }},
        {"RotateStart", [](CKnotenvektor& k) { k.RotateStart(5.0); }},
        {"Append", [](CKnotenvektor& k) { k.Append(CKnotenvektor(0, 1), true); }},
        {"KeepRange", [](CKnotenvektor& k) { k.KeepRange(0, INT_MAX - 2); }},
    };
    for (const auto& [name, edit] : refused) {
        SCOPED_TRACE(name);
        CKnotenvektor k = huge;
        EXPECT_THROW(edit(k), CRefusedGeometry);
        // The refusal must come before the switch to the explicit form, so flag, order, spans and
        // count are all unchanged.
        EXPECT_TRUE(SameVector(k, huge));
    }
    // Appending two vectors within the cap whose sum is not.
    CKnotenvektor big(0, CKnotenvektor::kMaxKnots - 1);
    // 3 further knots are added to a vector that already has kMaxKnots, so the limit must be
    // checked on the sum and not just on each operand.
    EXPECT_THROW(big.Append(CKnotenvektor(0, 2), false), CRefusedGeometry);
    EXPECT_EQ(big.GetCount(), CKnotenvektor::kMaxKnots);
    // Order 16 adds 31 to the spans, and INT_MAX - 30 + 31 is one more than an int can hold.
    EXPECT_THROW(CKnotenvektor(16, INT_MAX - 30), CRefusedGeometry); // count beyond 32 bits

    // An explicit record beyond the cap is refused as damaged, whatever data follows.
    const int over = CKnotenvektor::kMaxKnots + 1;
    // Spans and count agree here, so only the limit is broken. No knots follow the header, and the
    // cause is still not endOfFile: the count is judged before any knot is read.
    EXPECT_EQ(KnotsLoadCause(Header(0, 0, over - 1, over)), CArchiveException::genericException);
}

TEST(CKnotenvektor, UniformWalksAgreeWithTheWalkOverSpanKnots)
{
    // Walks down from index i, limited to the last span knot, to the nearest knot strictly below
    // t, and falls back to the first knot. A negative i or a NaN finds nothing and gives that
    // fallback.
    const auto prev = [](const CKnotenvektor& k, double t, int i) {
        for (int j = std::min(i, k.GetSpans()); j >= 0; --j)
            if (k.SpanKnot(j) < t)
                return k.SpanKnot(j);
        return k.SpanKnot(0);
    };
    // The mirror image: walks up to the nearest knot strictly above t, with the last knot as
    // fallback.
    const auto next = [](const CKnotenvektor& k, double t, int i) {
        for (int j = std::max(i, 0); j <= k.GetSpans(); ++j)
            if (k.SpanKnot(j) > t)
                return k.SpanKnot(j);
        return k.SpanKnot(k.GetSpans());
    };
    const auto notBelow = [](const CKnotenvektor& k, double t) {
        for (int j = k.FindSpan(t); j <= k.GetSpans(); ++j)
            if (k.SpanKnot(j) >= t)
                return j;
        return k.GetSpans();
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CKnotenvektor vectors[] = {CKnotenvektor(0, 0), CKnotenvektor(0, 4), CKnotenvektor(3, 1), CKnotenvektor(4, 4)};
    for (const CKnotenvektor& k : vectors) {
        for (double t : {-1e300, -1.0, -0.5, 0.0, 0.3, 1.0, 2.5, 3.0, 3.9, 4.0, 4.5, 10.0, 1e300, nan}) {
            SCOPED_TRACE(testing::Message() << "order " << k.GetOrder() << " spans " << k.GetSpans() << " t " << t);
            // The extreme start indices lie far outside every vector here, so they must be limited
            // before anything is added to them.
            for (int i : {INT_MIN, -2, 0, 1, 2, 3, 4, 6, INT_MAX}) {
                EXPECT_EQ(k.PrevDistinctKnot(t, i), prev(k, t, i)) << i;
                EXPECT_EQ(k.NextDistinctKnot(t, i), next(k, t, i)) << i;
            }
            EXPECT_EQ(k.FindKnotNotBelow(t), notBelow(k, t));
        }
    }
}

namespace {

// The span search as first written: one data-dependent branch per halving.
int PlainFindSpan(const CKnotenvektor& k, double t)
{
    // Keeps SpanKnot(lo) <= t < SpanKnot(hi) for a t inside the range. For span knots 0, 1, 1, 2
    // and t = 1, lo goes from 0 to 1 and then to 2, past the empty span, because equality moves
    // lo. With NaN the comparison always fails, so the result is 0.
    int lo = 0;
    int hi = k.GetSpans();
    do {
        const int mid = (lo + hi) / 2;
        if (k.SpanKnot(mid) <= t)
            lo = mid;
        else
            hi = mid;
    } while (hi - lo > 1);
    // With no spans the upper limit would be -1; the inner max keeps the answer at 0.
    return std::min(lo, std::max(k.GetSpans() - 1, 0));
}

} // namespace

TEST(CKnotenvektor, FindSpanAgreesWithThePlainSearch)
{
    std::vector<CKnotenvektor> vectors = {
        Explicit(0, {0, 2}),                   // one span
        Explicit(0, {0, 1, 1.5}),              // two spans
        Explicit(1, {0, 0.5, 0.5, 0.5, 2}),    // a triple knot inside
        kDoubleKnot,
        Explicit(4, {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 2, 2, 3, 3, 3, 3.25}),
        Explicit(3, {-1, 0, 0, 0, 0, 0, 1, 1, 1, 4}), // zero-length spans at the start
    };
    // Span counts through all depths of halving and long ones, with repeated knots.
    std::mt19937 rng(7);
    // Many of these counts lie next to powers of two, where the number of halvings changes.
    for (int spans : {3, 4, 5, 7, 8, 9, 16, 17, 31, 33, 40, 1000, 5000}) {
        std::vector<double> knots(3, 0.0);
        double x = 0.0;
        for (int j = 1; j < spans; ++j) {
            // About one draw in four leaves x where it is and so repeats the knot. The steps are
            // multiples of 0.25 and add up without rounding.
            if (rng() % 4 != 0)
                x += 0.25 * (1 + rng() % 4);
            knots.push_back(x);
        }
        // Three knots at each end and spans - 1 inside make spans + 5, the count for order 3.
        knots.insert(knots.end(), 3, x + 1.0);
        vectors.push_back(Explicit(3, knots));
    }
    for (const CKnotenvektor& k : vectors) {
        ASSERT_FALSE(k.IsUniform());
        std::vector<double> ts = {-1e300, -std::numeric_limits<double>::infinity(), 1e300,
                                  std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
        for (int j = 0; j <= k.GetSpans(); ++j) {
            const double tj = k.SpanKnot(j);
            // Tests each knot together with the closest doubles on both sides, where a wrong
            // choice between < and <= would show.
            for (double t : {tj, std::nextafter(tj, -1e300), std::nextafter(tj, 1e300), tj + 0.1, tj - 0.1})
                ts.push_back(t);
        }
        // Both searches presuppose ascending knots, so the test data is checked before they are
        // compared.
        ASSERT_TRUE(k.IsAscending());
        for (double t : ts) {
            const int span = k.FindSpan(t);
            ASSERT_EQ(span, PlainFindSpan(k, t)) << "order " << k.GetOrder() << " spans " << k.GetSpans() << " t " << t;
            // The walk gives the same from any start: before the span, at it, after it, outside.
            for (int from : {-1, 0, span - 2, span - 1, span, span + 1, k.GetSpans() - 1, k.GetSpans()})
                ASSERT_EQ(k.WalkSpan(t, from), span) << "spans " << k.GetSpans() << " t " << t << " from " << from;
        }
    }
    EXPECT_TRUE(CKnotenvektor(4, 1000).IsAscending());
    // The step from 2 down to 1 breaks the order; equal neighbours, as at both ends, do not.
    EXPECT_FALSE(Explicit(2, {0, 0, 2, 1, 3, 3}).IsAscending());
    EXPECT_FALSE(Explicit(2, {0, 0, std::numeric_limits<double>::quiet_NaN(), 3, 3}).IsAscending());
}

namespace {

// The general derivative table for derivative orders 0 .. 1, as the library builds it for
// higher orders, knots read through GetKnot.
void GeneralFirstDerivs(const CKnotenvektor& kv, double t, int i, CKnotenvektor::DerivRow* D)
{
    const int p = kv.GetOrder() - 1;
    // Index of the knot where span i begins: p copies of the start knot come before span knot 0.
    // Span i must have nonzero length, since every difference divided by below contains it.
    const int s = i + p;
    // Holds two things in one table: ndu[r][j] with r <= j are the function values of degree j,
    // and the entries below the diagonal, ndu[j][r], are the knot differences they were divided
    // by. The derivatives need both.
    double ndu[16][16];
    double left[16];
    double right[16];
    ndu[0][0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = t - kv.GetKnot(s + 1 - j);
        right[j] = kv.GetKnot(s + j) - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            ndu[j][r] = right[r + 1] + left[j - r];
            const double temp = ndu[r][j - 1] / ndu[j][r];
            ndu[r][j] = saved + right[r + 1] * temp;
            // The part of this quotient that belongs to the next function; it is added when r
            // moves on, and the last one becomes the diagonal entry.
            saved = left[j - r] * temp;
        }
        ndu[j][j] = saved;
    }
    for (int j = 0; j <= p; ++j)
        D[0][j] = ndu[j][p];
    // Each derivative is p times the difference of two neighbouring functions of degree p - 1,
    // each over its knot difference; the first and last function have one neighbour only. For
    // order 2 on the span 0 to 1 this gives -1 and 1. Multiplying by a reciprocal rounds
    // differently from dividing, so the form of these expressions matters for the bitwise
    // comparison.
    for (int r = 0; r <= p; ++r) {
        double d = 0.0;
        if (r >= 1)
            d = (1.0 / ndu[p][r - 1]) * ndu[r - 1][p - 1];
        if (r <= p - 1)
            d += (-1.0 / ndu[p][r]) * ndu[r][p - 1];
        D[1][r] = d * p;
    }
}

} // namespace

TEST(CKnotenvektor, FirstDerivativesAreBitIdenticalToTheGeneralTable)
{
    std::vector<CKnotenvektor> vectors = {kDoubleKnot, CKnotenvektor(2, 3), CKnotenvektor(4, 5), CKnotenvektor(16, 2),
                                          Explicit(5, {0, 0, 0, 0, 0, 0.3, 0.3, 1.7, 2, 5, 5, 5, 5, 5})};
    // The fixed seed gives the same sequence on each run, so a failure can be reproduced.
    std::mt19937 rng(11);
    for (int order = 2; order <= 16; ++order) {
        std::vector<double> knots(static_cast<std::size_t>(order), -0.7);
        double x = -0.7;
        for (int j = 0; j < 6; ++j) {
            x += std::ldexp(static_cast<double>(rng() % 1000 + 1), -9);
            // Inner multiplicities run from 1 to order - 1. The loop starts at order 2 because
            // order 1 would make this a remainder by zero.
            knots.insert(knots.end(), 1 + rng() % static_cast<unsigned>(order - 1), x); // repeated knots
        }
        knots.insert(knots.end(), static_cast<std::size_t>(order), x + 1.0 / 3.0);
        vectors.push_back(Explicit(order, knots));
    }
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const CKnotenvektor& k : vectors) {
        const double a = k.SpanKnot(0);
        const double b = k.SpanKnot(k.GetSpans());
        for (int s = 0; s < 300; ++s) {
            // The first two samples are the exact ends of the range, which random values would
            // hardly hit.
            const double t = s < 2 ? (s == 0 ? a : b) : a + (b - a) * unit(rng);
            const int i = k.FindSpan(t);
            CKnotenvektor::DerivRow expected[16];
            GeneralFirstDerivs(k, t, i, expected);
            CKnotenvektor::DerivRow capped[16];
            CKnotenvektor::DerivRow all[16];
            k.BasisFunctionDerivs(t, i, 1, capped);
            k.BasisFunctionDerivsAll(t, i, 1, all);
            // The library's general table, asked for one order more (from degree 2 on).
            CKnotenvektor::DerivRow general[16];
            if (k.GetOrder() >= 3)
                k.BasisFunctionDerivs(t, i, 2, general);
            for (int r = 0; r < 2; ++r)
                for (int j = 0; j < k.GetOrder(); ++j) {
                    // Comparing bits is stricter than ==, which would accept -0.0 for 0.0, and
                    // leaves no room for a different order of operations.
                    const std::uint64_t bits = std::bit_cast<std::uint64_t>(expected[r][j]);
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(capped[r][j]), bits)
                        << "order " << k.GetOrder() << " t " << t << " row " << r << " j " << j;
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(all[r][j]), bits);
                    if (k.GetOrder() >= 3) {
                        ASSERT_EQ(std::bit_cast<std::uint64_t>(general[r][j]), bits);
                    }
                }
        }
    }
}

namespace {

// SortAndMerge as first written: after every run a pass over the knots that follow.
std::vector<double> FirstSortAndMerge(std::vector<double> v, int k)
{
    std::sort(v.begin(), v.end());
    const int n = static_cast<int>(v.size());
    int s = 0;
    while (s < n) {
        double b = v[s];
        // Longest run of equal knots allowed: the full order at either end, one less inside, and a
        // single knot for orders 0 and 1.
        const int limit = k <= 1 ? 1 : (s == 0 || s >= n - k) ? k : k - 1;
        int e = s + 1;
        // Distance is measured from the first knot of the run, not from the previous one, so a
        // chain of small steps cannot grow into a wide cluster.
        while (e < n && e - s < limit && v[e] - b <= 1e-12)
            ++e;
        if (e - s > 1) {
            // The last run takes its highest value and the first keeps its lowest, so merging does
            // not move the ends of the range. Runs in between take their mean.
            if (e == n && s != 0) {
                b = v[e - 1];
            } else if (s != 0) {
                double sum = 0.0;
                for (int j = s; j < e; ++j)
                    sum += v[j];
                b = sum / (e - s);
            }
            for (int j = s; j < e; ++j)
                v[j] = b;
        }
        // Knots left over when a run is full, or too close behind it, are raised to one tolerance
        // above it. With order 3, three knots at 1 become 1, 1 and 1 + 1e-12. The array stays
        // sorted, so the pass can stop at the first knot far enough away.
        for (int j = e; j < n && v[j] < b + 1e-12; ++j)
            v[j] = b + 1e-12;
        s = e;
    }
    return v;
}

// RotateStart as first written (multiplicities counted over all knots), through the queries.
CKnotenvektor FirstRotateStart(const CKnotenvektor& kv, double t)
{
    if (kv.GetCount() <= 0 || kv.FindSpan(t) == 0)
        return kv;
    const int k = kv.GetOrder();
    const int count = kv.GetCount();
    const int full = std::max(k, 1);
    // The seam becomes the new start and so gets a full end block, whatever multiplicity it had
    // before.
    std::vector<double> out(static_cast<std::size_t>(full), t);
    // prevValue is the last value written in the new parameters and prevKnot the same place in the
    // old ones; the two drift apart once the walk has wrapped round.
    double prevValue = t;
    double prevKnot = t;
    double cur = t;
    bool wrapped = false;
    for (int step = 0; step <= 2 * (kv.GetSpans() + 2) && static_cast<int>(out.size()) < count; ++step) {
        const double e = kv.NextDistinctKnot(cur, kv.FindSpan(cur));
        // NextDistinctKnot gives the last knot when there is none above, so no progress means the
        // old end was reached. The first time, the walk goes on from the old start; a second time
        // it ends.
        if (!(e > cur)) {
            if (wrapped)
                break;
            wrapped = true;
            // prevValue is left alone here: the old start falls on the value already written for
            // the old end, so both become one inner knot.
            cur = prevKnot = kv.SpanKnot(0);
            continue;
        }
        const bool back = wrapped && e == t;
        // Meeting the seam again closes the vector with a full block. Any other knot is limited to
        // order - 1, which cuts the old end block down to an inner knot.
        const int mult = back ? full : std::clamp(kv.GetMultiplicity(e), 1, std::max(k - 1, 1));
        const double value = prevValue + (e - prevKnot);
        // Never writes beyond the original count, so the number of spans stays the same.
        out.insert(out.end(), static_cast<std::size_t>(std::min(mult, count - static_cast<int>(out.size()))), value);
        prevValue = value;
        prevKnot = cur = e;
        if (back)
            break;
    }
    // Fills up with copies of the last value when the limits above have used fewer knots than the
    // vector had.
    while (static_cast<int>(out.size()) < count)
        out.push_back(out.back());
    return Explicit(k, FirstSortAndMerge(out, k));
}

} // namespace

TEST(CKnotenvektor, SortAndMergeAndRotateStartAgreeWithTheirFirstForm)
{
    std::mt19937 rng(3);
    // Knot values on a coarse grid, some shifted by less and some by more than the merge
    // tolerance, so that runs, clusters and capped multiplicities all occur.
    const double nudges[] = {0.0, 0.0, 1e-13, 5e-13, 9e-13, 2e-12};
    // Grid values from 0 to 3.5 plus a nudge. Zero is listed twice so that exact repeats turn up
    // more often than each near miss.
    const auto value = [&] { return 0.5 * (rng() % 8) + nudges[rng() % 6]; };
    for (int round = 0; round < 400; ++round) {
        const int order = static_cast<int>(rng() % 6);
        const int interior = static_cast<int>(rng() % 12);
        std::vector<double> knots(static_cast<std::size_t>(std::max(order, 1)), 0.0);
        for (int j = 0; j < interior; ++j)
            knots.push_back(value());
        // Orders above 0 end with as many copies of 4.0 as the order, this line adding all but
        // one. Order 0 gets no end knot and may consist of a single 0.
        knots.insert(knots.end(), static_cast<std::size_t>(std::max(order - 1, 0)), 4.0);
        if (order > 0)
            knots.push_back(4.0);
        SCOPED_TRACE(testing::Message() << "round " << round << " order " << order);

        std::vector<double> shuffled = knots;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        CKnotenvektor merged;
        merged.SetKnots(order, shuffled);
        merged.SortAndMerge();
        // Goes through Explicit, so a merged result that happens to be uniform is expanded in the
        // same way on both sides of the comparison.
        const CKnotenvektor expected = Explicit(order, FirstSortAndMerge(shuffled, order));
        ASSERT_EQ(merged.GetExpandedKnots(), expected.GetExpandedKnots());

        // A seam at a knot or inside a span, prepared as callers do or not.
        CKnotenvektor k = Explicit(order, FirstSortAndMerge(knots, order));
        const double t = (rng() % 2) ? k.SpanKnot(static_cast<int>(rng() % (k.GetSpans() + 1))) : value();
        // In about three of four rounds the seam is raised to multiplicity order - 1, counting the
        // copies already there; the max prevents a negative number when there are more.
        if (rng() % 4 != 0)
            k.InsertKnot(t, std::max(order - 1 - k.GetMultiplicity(t), 0));
        CKnotenvektor rotated = k;
        rotated.RotateStart(t);
        // Form and bits must agree, not just values within a tolerance, since both versions do the
        // same arithmetic in the same order.
        ASSERT_TRUE(SameVector(rotated, FirstRotateStart(k, t))) << "seam " << t;
    }
}
