#include "geometry/curves/SortChain.h"

#include "ArchiveBytes.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/core/GroupArray.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/CurveJoin.h"
#include "geometry/curves/Edge.h"
#include "geometry/curves/Spline.h"
#include "geometry/curves/GroupConversions.h"
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstring>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

namespace {

// A curve that says it is an edge but has neither a Bezier nor a NURBS form: the curve join
// can do nothing with two of them.
class CUnjoinableCurve : public CGeo {
public:
    CUnjoinableCurve(const CVertex& a, const CVertex& b) : m_a(a), m_b(b) {}
    bool IsEdge() const override { return true; }
    CVertex GetStartPoint() const override { return m_a; }
    CVertex GetEndPoint() const override { return m_b; }

private:
    CVertex m_a;
    CVertex m_b;
};

struct SEnds {
    CVertex start;
    CVertex end;
};

CGroupArray Edges(const std::vector<SEnds>& ends)
{
    CGroupArray g;
    for (const SEnds& e : ends)
        g.Add(std::make_unique<CEdge>(e.start, e.end));
    return g;
}

void ExpectEnds(const CGeo* g, const CVertex& start, const CVertex& end)
{
    ASSERT_NE(g, nullptr);
    EXPECT_NEAR(g->GetStartPoint().DistanceTo(start), 0.0, 1e-12);
    EXPECT_NEAR(g->GetEndPoint().DistanceTo(end), 0.0, 1e-12);
}

// Three edges along x with gaps of 0.0005, and a fourth continuing the third.
const SEnds e0{{0, 0, 0}, {1, 0, 0}};
const SEnds e1{{1.0005, 0, 0}, {2, 0, 0}};
const SEnds e2{{2.0005, 0, 0}, {3, 0, 0}};
const SEnds e3{{3.0005, 0, 0}, {4, 0, 0}};

TEST(SortChain, PairScanKindsAndOrder)
{
    const CGroupArray chain = Edges({e0, e1, e2});
    const CGroupArray reverseGap = Edges({{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 0, 0.0001}}, {{5, 5, 5}, {6, 6, 6}}});
    const CGroupArray two = Edges({e1, e0});
    const CGroupArray starts = Edges({{{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {0, 1, 0}}});
    const CGroupArray ends = Edges({{{0, 0, 0}, {1, 0, 0}}, {{3, 0, 0}, {1, 0.5, 0}}});
    const CGroupArray ties = Edges({{{0, 0, 0}, {1, 0, 0}}, {{5, 5, 0}, {6, 5, 0}}, {{1, 1, 0}, {9, 9, 0}}});
    CGroupArray pointFirst;
    pointFirst.Add(std::make_unique<CGeoVertex>(CVertex(5, 0, 0)));
    pointFirst.Add(std::make_unique<CEdge>(CVertex(0, 0, 0), CVertex(4, 0, 0)));
    CGroupArray pointSecond;
    pointSecond.Add(std::make_unique<CEdge>(CVertex(0, 0, 0), CVertex(4, 0, 0)));
    pointSecond.Add(std::make_unique<CGeoVertex>(CVertex(-1, 0, 0)));
    CGroupArray withNulls = Edges({e0, e1});
    withNulls.InsertAt(0, nullptr);
    withNulls.InsertAt(2, nullptr);
    CGroupArray withGroup = Edges({e0, e1});
    withGroup.InsertAt(1, std::make_unique<CGroupArray>()); // ends at the origin, but no curve
    const CGroupArray one = Edges({e0});

    struct Row {
        const char* why;
        std::int32_t mode;
        const CGroupArray& group;
        SChainPair expected;
    };
    const Row rows[] = {
        {"chain order: the last candidate wins", 5, chain, {1, 2, 1, 0.0005}},
        {"reverse gap within the tolerance: no candidate", 5, reverseGap, {}},
        {"two members: no reverse gap, the pair wraps", 5, two, {1, 0, 1, 0.0005}},
        {"closest pair: coincident starts are kind 4", 2, starts, {0, 1, 4, 0.0}},
        {"closest pair: end to end is kind 2", 2, ends, {0, 1, 2, 0.5}},
        {"closest pair: ties keep the first pair in scan order", 2, ties, {0, 2, 1, 1.0}},
        {"a point as A: kinds 3 and 4 skipped", 2, pointFirst, {0, 1, 2, 1.0}},
        {"a point as B: kinds 2 and 3 skipped", 2, pointSecond, {0, 1, 4, 1.0}},
        {"null slots are skipped, slots are reported", 2, withNulls, {1, 3, 1, 0.0005}},
        {"a member that is no curve takes no part", 2, withGroup, {0, 2, 1, 0.0005}},
        {"one member: no pair", 2, one, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const SChainPair p = FindChainPair(r.group, r.mode, 0.001);
        EXPECT_EQ(p.a, r.expected.a);
        EXPECT_EQ(p.b, r.expected.b);
        EXPECT_EQ(p.kind, r.expected.kind);
        EXPECT_NEAR(p.gap, r.expected.gap, 1e-15);
    }
}

// The closest-pair scan as written for the chaining: every pair a < b, kinds 1 to 4, the first
// strictly smaller gap, 0 ends the scan. The search by cells must find the same pair and kind.
SChainPair ReferenceClosest(const CGroupArray& g)
{
    std::vector<std::int32_t> slots;
    for (std::int32_t i = 0; i < g.GetSize(); ++i)
        if (g.GetAt(i))
            slots.push_back(i);
    SChainPair best;
    for (std::size_t a = 0; a < slots.size(); ++a) {
        const CGeo& A = *g.GetAt(slots[a]);
        for (std::size_t b = a + 1; b < slots.size(); ++b) {
            const CGeo& B = *g.GetAt(slots[b]);
            const double gaps[4] = {
                A.GetEndPoint().DistanceTo(B.GetStartPoint()),
                B.IsVertex() ? DBL_MAX : A.GetEndPoint().DistanceTo(B.GetEndPoint()),
                A.IsVertex() || B.IsVertex() ? DBL_MAX : A.GetStartPoint().DistanceTo(B.GetEndPoint()),
                A.IsVertex() ? DBL_MAX : A.GetStartPoint().DistanceTo(B.GetStartPoint()),
            };
            for (int k = 0; k < 4; ++k)
                if (gaps[k] < best.gap) {
                    best = {slots[a], slots[b], k + 1, gaps[k]};
                    if (gaps[k] == 0.0)
                        return best;
                }
        }
    }
    return best;
}

TEST(SortChain, SearchByCellsFindsWhatTheFullScanFinds)
{
    // Small integer coordinates give many equal gaps and many gaps of 0; some points, null
    // slots, a far-away and a non-finite member.
    std::uint32_t s = 12345;
    const auto next = [&s](std::uint32_t n) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s % n;
    };
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        CGroupArray g;
        const std::uint32_t n = 2 + next(12);
        const std::uint32_t range = 1 + next(4);
        const auto coordinate = [&] { return static_cast<double>(next(range)); };
        for (std::uint32_t i = 0; i < n; ++i) {
            const CVertex a(coordinate(), coordinate(), round % 3 == 0 ? coordinate() : 0.0);
            switch (next(10)) {
            case 0:
                g.Add(std::make_unique<CGeoVertex>(a));
                break;
            case 1:
                g.Add(nullptr);
                break;
            case 2:
                g.Add(std::make_unique<CEdge>(a, CVertex(1e300, -1e300, 0)));
                break;
            case 3:
                g.Add(std::make_unique<CEdge>(a, CVertex(std::nan(""), 0, 0)));
                break;
            default:
                g.Add(std::make_unique<CEdge>(a, CVertex(coordinate(), coordinate(), 0)));
            }
        }
        const SChainPair expected = ReferenceClosest(g);
        const SChainPair found = FindChainPair(g, 2, 0.001);
        ASSERT_EQ(found.a, expected.a);
        ASSERT_EQ(found.b, expected.b);
        ASSERT_EQ(found.kind, expected.kind);
        ASSERT_EQ(found.gap, expected.gap);
    }
}

// The chaining as written: the full scan after every join, the pair joined by its kind as the
// importers do (mode 2, tolerance 0.001), the result in A's slot and B's slot removed.
void ReferenceChain(CGroupArray& g, double tolerance)
{
    for (;;) {
        const SChainPair pair = ReferenceClosest(g);
        if (pair.a < 0 || !(pair.gap <= tolerance))
            return;
        const CGeo& A = *g.GetAt(pair.a);
        std::unique_ptr<CGeo> reversed;
        const CGeo* B = g.GetAt(pair.b);
        if (pair.kind == 2 || pair.kind == 4) {
            reversed = CGeo::Clone(B);
            reversed->Reverse();
            B = reversed.get();
        }
        std::unique_ptr<CSpline> joined = pair.kind <= 2 ? JoinCurves(&A, B, 2, 0.001) : JoinCurves(B, &A, 2, 0.001);
        if (!joined)
            return;
        g.SetAt(pair.a, std::move(joined));
        g.RemoveAt(pair.b);
    }
}

// The same members bit for bit: slots, kinds, ends, and for Bezier curves their points,
// degrees and knots (a stored form would refuse the ends that are no number).
void ExpectSameMembers(const CGroupArray& g, const CGroupArray& expected)
{
    ASSERT_EQ(g.GetSize(), expected.GetSize());
    for (std::int32_t i = 0; i < g.GetSize(); ++i) {
        SCOPED_TRACE(i);
        const CGeo* a = g.GetAt(i);
        const CGeo* b = expected.GetAt(i);
        ASSERT_EQ(a == nullptr, b == nullptr);
        if (!a)
            continue;
        ASSERT_EQ(a->GetRuntimeClass(), b->GetRuntimeClass());
        const CVertex got[2] = {a->GetStartPoint(), a->GetEndPoint()};
        const CVertex wanted[2] = {b->GetStartPoint(), b->GetEndPoint()};
        EXPECT_EQ(std::memcmp(got, wanted, sizeof got), 0);
        const auto* ca = dynamic_cast<const CCseg*>(a);
        const auto* cb = dynamic_cast<const CCseg*>(b);
        if (!ca || !cb)
            continue;
        ASSERT_EQ(ca->GetPointCount(), cb->GetPointCount());
        EXPECT_EQ(std::memcmp(ca->GetControlPoints().GetData(), cb->GetControlPoints().GetData(),
                              sizeof(CVertex) * static_cast<std::size_t>(ca->GetPointCount())),
                  0);
        EXPECT_EQ(ca->GetOrder().Degrees(), cb->GetOrder().Degrees());
        EXPECT_EQ(ca->GetKnots().IsUniform(), cb->GetKnots().IsUniform());
        EXPECT_EQ(ca->GetKnots().GetExpandedKnots(), cb->GetKnots().GetExpandedKnots());
        EXPECT_EQ(ca->GetColor(), cb->GetColor());
    }
}

TEST(SortChain, ClosestChainingJoinsWhatTheFullScanAfterEveryJoinJoins)
{
    // Ends on a small integer grid: many equal gaps, gaps of 0 and ends shared by several
    // members, so that the pairs kept from earlier joins decide the ties; some points and null
    // slots, and a member with an end that is no number.
    std::uint32_t s = 4242;
    const auto next = [&s](std::uint32_t n) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s % n;
    };
    // Made twice from the same seed: a copy of a group would drop its null slots.
    const auto make = [&next](int round) {
        auto group = std::make_unique<CGroupArray>();
        CGroupArray& g = *group;
        const std::uint32_t n = 2 + next(24);
        const std::uint32_t range = 2 + next(5);
        const auto coordinate = [&] { return static_cast<double>(next(range)); };
        for (std::uint32_t i = 0; i < n; ++i) {
            const CVertex a(coordinate(), coordinate(), round % 3 == 0 ? coordinate() : 0.0);
            CVertex b(coordinate(), coordinate(), 0.0);
            if (b == a)
                b.x += 0.5;
            switch (next(12)) {
            case 0: g.Add(std::make_unique<CGeoVertex>(a)); break;
            case 1: g.Add(nullptr); break;
            case 2: g.Add(std::make_unique<CEdge>(a, CVertex(std::nan(""), 0, 0))); break;
            default: g.Add(std::make_unique<CEdge>(a, b));
            }
        }
        return group;
    };
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE(round);
        const std::uint32_t seed = s;
        const auto made = make(round);
        s = seed;
        const auto reference = make(round);
        CGroupArray& g = *made;
        CGroupArray& expected = *reference;
        const double tolerance = round % 2 == 0 ? 1000.0 : 1.0;
        ReferenceChain(expected, tolerance);
        SortChain(g, 2, tolerance);
        // Bit for bit: the same joins in the same order (an end that is no number too).
        ExpectSameMembers(g, expected);
    }
}

// Short edges scattered far apart beside a few long ones: the cells (about the median length)
// are much smaller than most gaps, so the searches cross many rings of empty cells, reach the
// limit of cells read and fall back to the whole list; clusters of ends share cells. The
// joins are the full scan's, in the same order.
TEST(SortChain, CellSearchOverScatteredEndsJoinsWhatTheFullScanJoins)
{
    std::uint32_t s = 777;
    const auto next = [&s](std::uint32_t n) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s % n;
    };
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        std::vector<SEnds> ends;
        const int n = 20 + 15 * round;
        for (int i = 0; i < n; ++i) {
            // Rounds 0 and 1 far apart (every search falls back), the others a few cells apart.
            const double spread = round < 2 ? 1.0 : 0.1;
            const CVertex a(spread * 0.37 * next(600), spread * 0.53 * next(400), round % 2 ? spread * 0.11 * next(300) : 0.0);
            const double length = next(8) == 0 ? 150.0 : 0.5 + 0.25 * next(6);
            const double angle = 0.01 * next(628);
            ends.push_back({a, a + CVektor(length * std::cos(angle), length * std::sin(angle), 0.0)});
        }
        CGroupArray g = Edges(ends);
        CGroupArray expected = Edges(ends);
        const double tolerance = round % 3 == 2 ? 5.0 : 1000.0;
        ReferenceChain(expected, tolerance);
        SortChain(g, 2, tolerance);
        ExpectSameMembers(g, expected);
    }
}

// The chains are joined once their members are known: the curves are the pairwise joins'
// (the same points, degrees, knots and directions, the same ties), also where chains grow at
// both ends, meet other chains, take reversed members, bridge gaps, close on themselves, or
// hold members that the pieces do not take (arcs, points, rational curves).
TEST(SortChain, ChainsJoinedOnceAreThePairwiseJoins)
{
    std::uint32_t s = 99;
    const auto shuffle = [&s](std::vector<std::unique_ptr<CGeo>>& v) {
        for (std::size_t i = v.size(); i > 1; --i) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            std::swap(v[i - 1], v[s % static_cast<std::uint32_t>(i)]);
        }
    };
    // A ring of n edges, open by `gap` at every joint, every `reverseEvery`-th stored reversed.
    const auto ring = [](int n, double gap, int reverseEvery) {
        std::vector<std::unique_ptr<CGeo>> v;
        for (int i = 0; i < n; ++i) {
            const double a0 = 2 * std::numbers::pi * i / n, a1 = 2 * std::numbers::pi * (i + 1) / n;
            const CVertex p(10 * std::cos(a0), 10 * std::sin(a0), 0), q(10 * std::cos(a1), 10 * std::sin(a1), 0);
            const CVertex end = q - (q - p) * (gap / (q - p).Length());
            if (reverseEvery > 0 && i % reverseEvery == 0)
                v.push_back(std::make_unique<CEdge>(end, p));
            else
                v.push_back(std::make_unique<CEdge>(p, end));
        }
        return v;
    };
    struct SCase {
        const char* name;
        std::function<std::vector<std::unique_ptr<CGeo>>()> members;
        double tolerance;
    };
    const std::vector<SCase> cases = {
        {"touching ring", [&] { return ring(24, 0.0, 0); }, 1000.0},
        {"gapped ring", [&] { return ring(24, 1e-4, 0); }, 1000.0},
        {"bridged ring", [&] { return ring(12, 0.01, 0); }, 1000.0},
        {"reversed members", [&] { return ring(30, 0.0, 3); }, 1000.0},
        {"reversed gapped members", [&] { return ring(30, 2e-4, 2); }, 1000.0},
        {"corner pairs",
         [] {
             std::vector<std::unique_ptr<CGeo>> v;
             for (int k = 0; k < 20; ++k) {
                 const CVertex c(10.0 * (k % 5), 10.0 * (k / 5), 0.0);
                 v.push_back(std::make_unique<CEdge>(c + CVektor(-3, 0, 0), c));
                 v.push_back(std::make_unique<CEdge>(c + CVektor(0, 3, 0), c)); // meets end to end
             }
             return v;
         },
         1.0},
        {"open polyline through negative zeros",
         [] {
             std::vector<std::unique_ptr<CGeo>> v;
             for (int i = 0; i < 20; ++i)
                 v.push_back(std::make_unique<CEdge>(CVertex(i - 10.0, i % 2 ? -0.0 : 1.0, -0.0),
                                                     CVertex(i - 9.0, i % 2 ? 1.0 : -0.0, -0.0)));
             return v;
         },
         1000.0},
        {"arcs, points and edges",
         [] {
             std::vector<std::unique_ptr<CGeo>> v;
             auto arc = std::make_unique<CCircle>(CVertex(0, 0, 0), 5.0, 0.0, 90.0);
             const CVertex a = arc->GetStartPoint(), b = arc->GetEndPoint();
             v.push_back(std::move(arc));
             v.push_back(std::make_unique<CEdge>(b, CVertex(-5, 5, 0)));
             v.push_back(std::make_unique<CEdge>(CVertex(-5, 5, 0), CVertex(-5, 0, 0)));
             v.push_back(std::make_unique<CGeoVertex>(CVertex(-5, -0.5, 0)));
             v.push_back(std::make_unique<CEdge>(CVertex(-5, -1, 0), CVertex(0, -1, 0)));
             v.push_back(std::make_unique<CEdge>(CVertex(0, -1, 0), a));
             v.push_back(std::make_unique<CEdge>(CVertex(20, 0, 0), CVertex(21, 0, 0)));
             v.push_back(std::make_unique<CGeoVertex>(CVertex(21.5, 0, 0)));
             return v;
         },
         1000.0},
        {"single curve", [&] { return ring(1, 0.0, 0); }, 1000.0},
        {"empty", [] { return std::vector<std::unique_ptr<CGeo>>{}; }, 1000.0},
    };
    for (const SCase& c : cases) {
        for (int shuffled = 0; shuffled < 3; ++shuffled) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(shuffled);
            std::vector<std::unique_ptr<CGeo>> members = c.members();
            if (shuffled > 0)
                shuffle(members);
            CGroupArray g;
            CGroupArray expected;
            for (const auto& m : members) {
                expected.Add(CGeo::Clone(m.get()));
                g.Add(CGeo::Clone(m.get()));
            }
            ReferenceChain(expected, c.tolerance);
            SortChain(g, 2, c.tolerance);
            ExpectSameMembers(g, expected);
        }
    }
}

TEST(SortChain, ConsecutiveModeJoinsChainOrderAndOnlyStoredNeighbours)
{
    CGroupArray chain = Edges({e0, e1, e2});
    SortChain(chain, 5, 0.001);
    ASSERT_EQ(chain.GetSize(), 1);
    EXPECT_TRUE(chain.GetAt(0)->IsCseg());
    ExpectEnds(chain.GetAt(0), e0.start, e2.end);

    // Shuffled: only e0 and e1 follow each other in storage order.
    CGroupArray shuffled = Edges({e0, e1, e3, e2});
    SortChain(shuffled, 5, 0.001);
    ASSERT_EQ(shuffled.GetSize(), 3);
    ExpectEnds(shuffled.GetAt(0), e0.start, e1.end);
    EXPECT_TRUE(shuffled.GetAt(1)->IsEdge());
    EXPECT_TRUE(shuffled.GetAt(2)->IsEdge());

    // The importers' second pass joins the rest, closest ends first.
    SortChain(shuffled, 2, 1000);
    ASSERT_EQ(shuffled.GetSize(), 1);
    ExpectEnds(shuffled.GetAt(0), e0.start, e3.end);
}

TEST(SortChain, ClosestModeReversesByKindAndJoinsAGapEqualToTheTolerance)
{
    // Kind 4: B reversed and put in front of A, the result in A's slot.
    CGroupArray starts = Edges({{{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {0, 1, 0}}});
    SortChain(starts, 2, 0.001);
    ASSERT_EQ(starts.GetSize(), 1);
    ExpectEnds(starts.GetAt(0), {0, 1, 0}, {1, 0, 0});

    // A gap of exactly the tolerance is joined (bridged by the join), one just above is not.
    for (const double tolerance : {0.5, std::nextafter(0.5, 0.0)}) {
        SCOPED_TRACE(tolerance);
        CGroupArray gap = Edges({{{0, 0, 0}, {1, 0, 0}}, {{1.5, 0, 0}, {2, 0, 0}}});
        SortChain(gap, 2, tolerance);
        EXPECT_EQ(gap.GetSize(), tolerance == 0.5 ? 1 : 2);
    }

    // One member: nothing changes.
    CGroupArray one = Edges({e0});
    const CGeo* only = one.GetAt(0);
    SortChain(one, 2, 1000);
    ASSERT_EQ(one.GetSize(), 1);
    EXPECT_EQ(one.GetAt(0), only);
}

TEST(SortChain, MembersThatDoNotJoinStay)
{
    // A pair the join can do nothing with: both stay, the chaining stops.
    CGroupArray g;
    const CGeo* a = g.GetAt(g.Add(std::make_unique<CUnjoinableCurve>(CVertex(0, 0, 0), CVertex(1, 0, 0))));
    const CGeo* b = g.GetAt(g.Add(std::make_unique<CUnjoinableCurve>(CVertex(1, 0, 0), CVertex(2, 0, 0))));
    g.Add(std::make_unique<CEdge>(CVertex(5, 0, 0), CVertex(6, 0, 0)));
    SortChain(g, 2, 1000);
    ASSERT_EQ(g.GetSize(), 3);
    EXPECT_EQ(g.GetAt(0), a);
    EXPECT_EQ(g.GetAt(1), b);
    ExpectEnds(g.GetAt(0), {0, 0, 0}, {1, 0, 0});

    // A member group next to a curve is no curve: it keeps its slot, the curves chain.
    CGroupArray mixed = Edges({e0, e1});
    mixed.InsertAt(1, std::make_unique<CGroupArray>());
    const CGeo* sub = mixed.GetAt(1);
    SortChain(mixed, 2, 1000);
    ASSERT_EQ(mixed.GetSize(), 2);
    EXPECT_EQ(mixed.GetAt(1), sub);
    ExpectEnds(mixed.GetAt(0), e0.start, e1.end);

    CGroupArray owner = Edges({e0, e1});
    CGroupArray selection(EGroupMembers::Borrowed);
    owner.ForEachMember([&selection](CGeo& m) { selection.AddBorrowed(&m); });
    EXPECT_THROW(SortChain(selection, 2, 1000), std::logic_error);
    EXPECT_EQ(owner.GetSize(), 2);
}

TEST(SortChain, EmptyCurveReadFromAFileTakesPart)
{
    // A curve without segments as a file holds it: its knot vector is an explicit one without
    // knots. Its range, start and end were an index error before; now they are those of an
    // empty curve made in memory.
    ArchiveBytes b;
    b.newClass("CGroupArray").wideString("").u16(2);
    b.newClass("CCseg", 1).u32(0).u32(0).u64(0).u64(0).u16(0).u32(0x1000000).wideString("");
    b.u8(0).u8(0).u32(0).u32(0); // knot vector: explicit, order 0, no spans, no knots
    b.newClass("CEdge");
    CArchive ar{std::span<const std::uint8_t>(b.bytes)};
    const auto g = ar.ReadOwnedObjectAs<CGroupArray>();
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->GetAt(0)->IsCseg());
    EXPECT_EQ(g->GetAt(0)->GetStartPoint(), CVertex());
    EXPECT_EQ(g->GetAt(0)->GetEndPoint(), CVertex());
    const auto joined = GroupToCseg(*g);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->GetEndPoint(), CVertex(1, 0, 0));
    SortChain(*g, 2, 1000);
    EXPECT_EQ(g->GetSize(), 1);
}

} // namespace
