#include "geometry/curves/Knotenvektor.h"

#include "platform/Archive.h"

#include <cstring>
#include <gtest/gtest.h>
#include <numeric>

namespace {

CKnotenvektor Explicit(int order, std::vector<double> knots)
{
    CKnotenvektor k;
    k.SetKnots(order, std::move(knots));
    return k;
}

std::vector<std::uint8_t> Store(CKnotenvektor k)
{
    CArchive ar(CArchive::store);
    k.Serialize(ar);
    return ar.Detach();
}

// The cause of the archive exception that loading these bytes raises, none when it loads.
CArchiveException::Cause LoadCause(const std::vector<std::uint8_t>& bytes, CKnotenvektor* out = nullptr)
{
    CKnotenvektor k;
    try {
        CArchive ar{std::span<const std::uint8_t>(bytes)};
        k.Serialize(ar);
    } catch (const CArchiveException& e) {
        return e.GetCause();
    }
    if (out)
        *out = k;
    return CArchiveException::none;
}

std::vector<std::uint8_t> Header(std::uint8_t uniform, std::uint8_t order, std::int32_t spans, std::int32_t count)
{
    std::vector<std::uint8_t> b(10);
    b[0] = uniform;
    b[1] = order;
    std::memcpy(b.data() + 2, &spans, 4);
    std::memcpy(b.data() + 6, &count, 4);
    return b;
}

// 0,0,0,1,1,2,2,2: order 3, spans 3 with a zero-length span at the double knot 1.
const CKnotenvektor kDoubleKnot = Explicit(3, {0, 0, 0, 1, 1, 2, 2, 2});

} // namespace

TEST(CKnotenvektor, UniformVectorStoresNoKnots)
{
    const CKnotenvektor u(4, 3);
    EXPECT_TRUE(u.IsUniform());
    EXPECT_TRUE(u.GetKnotArray().empty());
    EXPECT_EQ(u.GetCount(), 10);
    EXPECT_EQ(u.GetExpandedKnots(), (std::vector<double>{0, 0, 0, 0, 1, 2, 3, 3, 3, 3}));
    for (int i = -2; i < 12; ++i) // GetKnot clamps at both ends
        EXPECT_EQ(u.GetKnot(i), u.GetExpandedKnots()[std::clamp(i, 0, 9)]) << i;
    EXPECT_EQ(CKnotenvektor(0, 2).GetExpandedKnots(), (std::vector<double>{0, 1, 2}));
}

TEST(CKnotenvektor, FindSpan)
{
    const CKnotenvektor uniform(4, 3);
    const CKnotenvektor same = Explicit(4, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3.5}); // explicit twin (not uniform)
    ASSERT_FALSE(same.IsUniform());
    for (auto [t, span] : {std::pair{-5.0, 0}, {0.0, 0}, {0.999, 0}, {1.0, 1}, {2.7, 2}, {3.0, 2}, {100.0, 2},
                           {1e300, 2}}) {
        EXPECT_EQ(uniform.FindSpan(t), span) << t;
        EXPECT_EQ(same.FindSpan(t), span) << t;
    }
    // At a repeated knot the last span starting there is found, never the empty one.
    EXPECT_EQ(kDoubleKnot.FindSpan(1.0), 2);
    EXPECT_EQ(kDoubleKnot.FindSpan(0.99), 0);
    EXPECT_EQ(kDoubleKnot.FindSpan(2.0), 2);
}

TEST(CKnotenvektor, KnotQueries)
{
    EXPECT_EQ(kDoubleKnot.GetMultiplicity(1.0), 2);
    EXPECT_EQ(kDoubleKnot.GetMultiplicity(1.5), 0);
    EXPECT_EQ(kDoubleKnot.GetMultiplicity(2.0), 3);
    EXPECT_EQ(kDoubleKnot.CountDistinct(), 2);
    EXPECT_EQ(kDoubleKnot.FindKnotDown(1.0), 1);
    EXPECT_EQ(kDoubleKnot.FindKnotUp(1.0), 2);
    EXPECT_TRUE(kDoubleKnot.IsKnot(1.0 + 1e-13));
    EXPECT_FALSE(kDoubleKnot.IsKnot(1.5));

    const CKnotenvektor u(4, 3);
    EXPECT_EQ(u.FindNearestKnot(1.5), 2); // a tie goes to the upper knot
    EXPECT_EQ(u.FindNearestKnot(1.4), 1);
    EXPECT_EQ(u.GetMultiplicity(0.0), 4);
    EXPECT_EQ(u.GetMultiplicity(2.0), 1);
    EXPECT_EQ(u.GetMultiplicity(2.5), 0);
    EXPECT_EQ(u.GetSpanMid(1), 1.5);
    EXPECT_EQ(u.GetLocalParam(2.25, 2), 0.25);
    EXPECT_EQ(u.StepParam(1.5, 2.0), 2.0);  // stops at the next knot
    EXPECT_DOUBLE_EQ(u.StepParam(1.5, -0.2), 1.3); // the knot below is farther
    EXPECT_EQ(u.StepParam(2.0, -0.5), 1.5);
    EXPECT_EQ(u.GetKnotAtOrBelow(1.7), 1.0);
    EXPECT_EQ(u.FindKnotNotBelow(1.7), 2);

    const CKnotenvektor open = Explicit(0, {0, 1, 3});
    EXPECT_EQ(open.GetLocalParam(2.5, 1), 0.75);
    EXPECT_EQ(open.PrevDistinctKnot(1.0, 1), 0.0);
    EXPECT_EQ(open.NextDistinctKnot(1.0, 1), 3.0);
}

TEST(CKnotenvektor, BreakpointsCountEveryKnot)
{
    std::vector<double> values;
    std::vector<std::int32_t> mult;
    EXPECT_EQ(kDoubleKnot.GetBreakpoints(values, &mult), 3);
    EXPECT_EQ(values, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(mult, (std::vector<std::int32_t>{3, 2, 3}));
    EXPECT_EQ(CKnotenvektor(4, 2).GetBreakpoints(values, &mult), 3);
    EXPECT_EQ(mult, (std::vector<std::int32_t>{4, 1, 4}));

    const CKnotenvektor bp = kDoubleKnot.GetBreakpointVector();
    EXPECT_EQ(bp.GetOrder(), 0);
    EXPECT_TRUE(bp.IsUniform()); // 0, 1, 2
    EXPECT_EQ(bp.GetSpans(), 2);
}

TEST(CKnotenvektor, CheckUniformNeedsExactValues)
{
    EXPECT_TRUE(Explicit(0, {0, 1, 2, 3}).IsUniform());
    const CKnotenvektor off = Explicit(0, {0, 1, 2.0000000001, 3});
    EXPECT_FALSE(off.IsUniform());
    EXPECT_EQ(off.GetKnotArray().size(), 4u);
    EXPECT_TRUE(Explicit(3, {0, 0, 0, 1, 2, 2, 2}).IsUniform());
}

TEST(CKnotenvektor, SortAndMergeMakesClusters)
{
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
    EXPECT_EQ(b.GetKnotArray()[2], 1 + 1e-12);
}

TEST(CKnotenvektor, ConstructionFromValuesAndMultiplicities)
{
    const CKnotenvektor k({0, 1, 2}, {3, 2, 3}, 3);
    EXPECT_EQ(k.GetSpans(), 3);
    EXPECT_EQ(k.GetExpandedKnots(), kDoubleKnot.GetExpandedKnots());
    EXPECT_TRUE(CKnotenvektor({0, 1, 2}, {4, 1, 4}, 4).IsUniform());
    EXPECT_THROW(CKnotenvektor({0, 1}, {17, 17}, 17), std::invalid_argument);
}

TEST(CKnotenvektor, AppendContinuesTheParameters)
{
    CKnotenvektor joined = Explicit(0, {0, 1, 2});
    joined.Append(Explicit(0, {0, 0.5}), true);
    EXPECT_EQ(joined.GetExpandedKnots(), (std::vector<double>{0, 1, 2, 2.5}));
    CKnotenvektor apart = Explicit(0, {0, 1, 2});
    apart.Append(Explicit(0, {0, 0.5}), false);
    EXPECT_EQ(apart.GetExpandedKnots(), (std::vector<double>{0, 1, 2, 3, 3.5}));

    // Order 1 has no end block: it joins like a breakpoint list and keeps the joint.
    CKnotenvektor step = Explicit(1, {0, 1, 2});
    step.Append(Explicit(1, {0, 0.5}), true);
    EXPECT_EQ(step.GetExpandedKnots(), (std::vector<double>{0, 1, 2, 2.5}));
    EXPECT_EQ(step.GetSpans(), 3);
    CKnotenvektor stepApart = Explicit(1, {0, 1, 2});
    stepApart.Append(Explicit(1, {0, 0.5}), false);
    EXPECT_EQ(stepApart.GetExpandedKnots(), (std::vector<double>{0, 1, 2, 3, 3.5}));

    CKnotenvektor cubic(4, 2);
    cubic.Append(CKnotenvektor(4, 1), true);
    EXPECT_EQ(cubic.GetExpandedKnots(), (std::vector<double>{0, 0, 0, 0, 1, 2, 2, 2, 3, 3, 3, 3}));
    EXPECT_EQ(cubic.GetSpans(), 5);
    CKnotenvektor gap(4, 2);
    gap.Append(CKnotenvektor(4, 1), false);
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
    EXPECT_FALSE(s.IsUniform());
    EXPECT_EQ(s.GetKnotArray(), (std::vector<double>{2, 3, 4}));

    CKnotenvektor r = Explicit(0, {0, 1, 3});
    r.Reverse();
    EXPECT_EQ(r.GetKnotArray(), (std::vector<double>{0, 2, 3}));

    CKnotenvektor p = Explicit(3, {2, 2, 2, 4, 6, 6, 6});
    p.Reparametrize(0, 2);
    EXPECT_TRUE(p.IsUniform());
    CKnotenvektor flat = Explicit(0, {1, 1});
    flat.Reparametrize(0, 5); // an empty range has no map: no NaN comes out
    EXPECT_EQ(flat.GetKnotArray(), (std::vector<double>{0, 0}));

    CKnotenvektor c(3, 4);
    c.SetClampedRange(0, 2);
    EXPECT_EQ(c.GetExpandedKnots(), (std::vector<double>{0, 0, 0, 0.5, 1, 1.5, 2, 2, 2}));
    c.ScaleKnots(2);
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
    EXPECT_EQ(k.GetSpans(), 6);
    k.RemoveKnots(0, 1); // span knot 0 sits at index 2: a 0 goes, not the leading -1
    EXPECT_EQ(k.GetExpandedKnots(), (std::vector<double>{-1, 0, 0, 0.5, 0.5, 1, 1, 2, 2, 2}));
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
    CKnotenvektor thin(4, 4); // too few knots for an order-4 vector
    EXPECT_THROW(thin.Extract(1.2, 3.1), std::out_of_range);
    EXPECT_EQ(thin.GetCount(), 11);
    CKnotenvektor keep(4, 4);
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
    EXPECT_EQ(b.GetCount(), 3 * 3 + 2);
    EXPECT_EQ(b.GetSpans(), 4);
    EXPECT_THROW(b.SetOrder(17), std::invalid_argument);

    CKnotenvektor single = Explicit(0, {2});
    single.SetOrder(3);
    EXPECT_EQ(single.GetExpandedKnots(), (std::vector<double>{2, 2, 2, 2, 2}));
    EXPECT_EQ(single.GetSpans(), 0);
}

TEST(CKnotenvektor, RotateStartMovesTheSeamKeepingSpacing)
{
    CKnotenvektor k = Explicit(3, {0, 0, 0, 1, 2, 3, 3, 3});
    k.InsertKnot(1.5, 2);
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
            const double t = a + (b - a) * s / 40.0;
            double N[16];
            k.BasisFunctions(t, k.FindSpan(t), N);
            EXPECT_NEAR(std::accumulate(N, N + k.GetOrder(), 0.0), 1.0, 1e-12) << "order " << k.GetOrder() << " t " << t;
            for (int j = 0; j < k.GetOrder(); ++j)
                EXPECT_GE(N[j], -1e-15);
        }
    }
}

TEST(CKnotenvektor, DerivativesMatchFiniteDifferences)
{
    const CKnotenvektor k = Explicit(4, {0, 0, 0, 0, 0.4, 1.1, 1.1, 2, 3.5, 3.5, 3.5, 3.5});
    const double h = 1e-5;
    for (double t : {0.2, 0.7, 1.5, 2.9}) {
        const int i = k.FindSpan(t);
        CKnotenvektor::DerivRow D[16];
        k.BasisFunctionDerivs(t, i, 2, D);
        double lo[16], mid[16], hi[16];
        k.BasisFunctions(t - h, i, lo);
        k.BasisFunctions(t, i, mid);
        k.BasisFunctions(t + h, i, hi);
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(D[0][j], mid[j], 1e-14);
            EXPECT_NEAR(D[1][j], (hi[j] - lo[j]) / (2 * h), 1e-6) << t << " " << j;
            EXPECT_NEAR(D[2][j], (hi[j] - 2 * mid[j] + lo[j]) / (h * h), 1e-3) << t << " " << j;
        }
    }
    // Rows above the degree: left alone by the capped form, zero in the full form.
    CKnotenvektor::DerivRow D[16];
    D[4][0] = 42.0;
    k.BasisFunctionDerivs(1.5, k.FindSpan(1.5), 5, D);
    EXPECT_EQ(D[4][0], 42.0);
    k.BasisFunctionDerivsAll(1.5, k.FindSpan(1.5), 5, D);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(D[4][j], 0.0);
        EXPECT_EQ(D[5][j], 0.0);
    }
    EXPECT_NE(D[3][0], 0.0);
    EXPECT_THROW(k.BasisFunctionDerivs(1.5, 1, 16, D), std::invalid_argument);
}

TEST(CKnotenvektor, StoredSizes)
{
    EXPECT_EQ(Store(CKnotenvektor(4, 3)).size(), 10u);
    const std::vector<std::uint8_t> bytes = Store(kDoubleKnot);
    EXPECT_EQ(bytes.size(), 10u + 8u * 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10), Header(0, 3, 3, 8));

    CKnotenvektor back;
    ASSERT_EQ(LoadCause(bytes, &back), CArchiveException::none);
    EXPECT_EQ(back.GetKnotArray(), kDoubleKnot.GetKnotArray());
    EXPECT_EQ(back.GetSpans(), 3);
    ASSERT_EQ(LoadCause(Store(CKnotenvektor(4, 3)), &back), CArchiveException::none);
    EXPECT_TRUE(back.IsUniform());
    EXPECT_EQ(back.GetCount(), 10);

    // The default vector of every new spline and surface: order 0, no spans, no knots.
    const std::vector<std::uint8_t> empty = Store(CKnotenvektor());
    EXPECT_EQ(empty, Header(1, 0, 0, 0));
    ASSERT_EQ(LoadCause(empty, &back), CArchiveException::none);
    EXPECT_TRUE(back.IsUniform());
    EXPECT_EQ(back.GetSpans(), 0);
    EXPECT_EQ(back.GetCount(), 0);
}

TEST(CKnotenvektor, LoadingRefusesValuesThatBreakTheInvariant)
{
    const std::vector<std::uint8_t> good = Store(kDoubleKnot);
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
        EXPECT_EQ(LoadCause(c.bytes), c.cause) << c.name;
}
