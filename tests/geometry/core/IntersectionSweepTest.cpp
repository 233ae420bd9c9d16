#include "geometry/core/IntersectionSweep.h"

#include "foundation/Timers.h"
#include "geometry/core/PointSearch.h"
#include "geometry/core/Solvers.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexMatrix.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <tuple>

struct IntersectionSweepProbe {
    static std::vector<SweepSegment>& Segments(CIntersectionSweep& s) { return s.m_segments; }
    static void Prepare(CIntersectionSweep& s) { s.Prepare(); }
    // The end events after a preparation, in the order the sweep takes them.
    static std::vector<SweepEvent> EndEvents(CIntersectionSweep& s)
    {
        s.Prepare();
        s.BuildEvents();
        std::vector<SweepEvent> events;
        while (s.HasEvents())
            events.push_back(s.TakeEvent());
        return events;
    }
};

namespace {

using Rows = std::vector<std::vector<CVertex>>;

CVertexMatrix Matrix(const Rows& rows)
{
    CVertexMatrix m;
    for (const auto& r : rows)
        m.Rows().emplace_back(r);
    return m;
}

void Init(CIntersectionSweep& sweep, const Rows& rows, CIntersectionSweep::RowTags tags = {})
{
    sweep.Init(Matrix(rows), tags);
}

CVertex Left(const CIntersectionSweep& s, const SweepSegment& seg) { return s.Points()[seg.left]; }
CVertex Right(const CIntersectionSweep& s, const SweepSegment& seg) { return s.Points()[seg.right]; }

// How many pieces have the point as an end.
int PiecesAt(const CIntersectionSweep& s, const CVertex& p)
{
    int n = 0;
    for (const SweepSegment& seg : s.Segments())
        n += (Left(s, seg) == p) + (Right(s, seg) == p);
    return n;
}

} // namespace

TEST(IntersectionSweep, CrossingSplitsBothSegmentsAtANewPoint)
{
    CIntersectionSweep sweep;
    Init(sweep, {{{0, 0, 0}, {2, 2, 0}}, {{0, 2, 0}, {2, 0, 0}}});
    EXPECT_EQ(sweep.AllIntersection(), 1);
    ASSERT_EQ(sweep.Segments().size(), 4u);
    EXPECT_EQ(sweep.Points().GetSize(), 5);
    EXPECT_EQ(PiecesAt(sweep, {1, 1, 0}), 4);
    for (std::size_t i = 0; i < sweep.Segments().size(); ++i) {
        const SweepSegment& seg = sweep.Segments()[i];
        EXPECT_EQ(seg.id, static_cast<std::int32_t>(i));
        EXPECT_LT(Left(sweep, seg).x, Right(sweep, seg).x); // oriented
    }
}

TEST(IntersectionSweep, TouchingSplitsTheTouchedSegmentAtTheExistingPoint)
{
    CIntersectionSweep sweep;
    // T junction: the second row ends on the interior of the first.
    Init(sweep, {{{0, 0, 0}, {2, 0, 0}}, {{1, 0, 0}, {1.5, 1, 0}}});
    EXPECT_EQ(sweep.AllIntersection(), 0);
    EXPECT_EQ(sweep.Segments().size(), 3u);
    EXPECT_EQ(sweep.Points().GetSize(), 4);
    EXPECT_EQ(PiecesAt(sweep, {1, 0, 0}), 3);
}

TEST(IntersectionSweep, DuplicatesMergeTagsAndReversedOnesStaySeparate)
{
    CIntersectionSweep sweep;
    Init(sweep, {{{0, 0, 0}, {1, 1, 0}}, {{0, 0, 0}, {1, 1, 0}}, {{1, 1, 0}, {0, 0, 0}}},
         {{1, 1}, {1, 2}, {1, 4}});
    IntersectionSweepProbe::Prepare(sweep);
    ASSERT_EQ(sweep.Segments().size(), 2u);
    std::vector<std::uint32_t> tags{sweep.Segments()[0].tag, sweep.Segments()[1].tag};
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<std::uint32_t>{3, 4}));
    EXPECT_EQ(sweep.Segments()[0].swapped + sweep.Segments()[1].swapped, 1u);
}

TEST(IntersectionSweep, InitTagsNumberingAndSnapping)
{
    struct Case {
        const char* why;
        CIntersectionSweep::RowTags tags;
        std::vector<std::uint32_t> expected; // tags of the segments, in order
    };
    // Rows: A (2 points), S (2 points), empty, a single point, B (3 points).
    const Rows rows{{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 0}}, {}, {{5, 5, 0}}, {{0, 2, 0}, {1, 2, 0}, {2, 3, 0}}};
    const Case cases[] = {
        {"no list: every row 32", {}, {32, 32, 32, 32}},
        {"a 1024 row gives no segment", {{1, 7}, {1, 1024}}, {7, 32, 32}},
        {"zero counts hand out nothing", {{0, 9}, {2, 1024}}, {32, 32}},
        {"counts beyond the rows write nothing", {{4, 1024}, {100, 9}}, {9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CIntersectionSweep sweep;
        CIntersectionSweep::RowTags tags = c.tags;
        sweep.Init(Matrix(rows), tags);
        EXPECT_TRUE(tags.empty());
        std::vector<std::uint32_t> got;
        for (const SweepSegment& s : sweep.Segments())
            got.push_back(s.tag);
        EXPECT_EQ(got, c.expected);
    }
    // The left-out, empty and one-point rows still count in the numbering of B.
    CIntersectionSweep sweep;
    CIntersectionSweep::RowTags tags{{1, 1}, {1, 1024}};
    sweep.Init(Matrix(rows), tags);
    ASSERT_EQ(sweep.Segments().size(), 3u);
    EXPECT_EQ(sweep.Segments()[1].left, 5);
    EXPECT_EQ(sweep.Segments()[2].right, 7);

    // x and y values within 1e-6 snap; points within 1e-6 become one and their segment goes.
    Init(sweep, {{{0, 0, 0}, {5e-7, 3e-7, 0}, {1, 1 + 4e-7, 0}}, {{1 + 2e-7, 1, 0}, {2, 0, 0}}});
    EXPECT_EQ(sweep.Points()[1].x, 0.0);
    EXPECT_EQ(sweep.Points()[2].y, sweep.Points()[3].y);
    EXPECT_EQ(sweep.AllIntersection(), 0);
    ASSERT_EQ(sweep.Segments().size(), 2u);
    EXPECT_EQ(sweep.Points().GetSize(), 3);
}

TEST(IntersectionSweep, HorizontalSegmentEnvelopes)
{
    CIntersectionSweep sweep;
    Init(sweep, {{{0, 1, 0}, {2, 1, 0}}});
    sweep.ComputeEnvelopes();
    const std::vector<CVertex> expected{{0, 0, 0}, {0, 1, 0}, {2, 1, 0}, {2, 0, 0}};
    EXPECT_EQ(sweep.LowerEnvelope(), expected);
    EXPECT_EQ(sweep.UpperEnvelope(), expected);
}

TEST(IntersectionSweep, VerticalSegmentsLeaveNoEnvelopePoint)
{
    CIntersectionSweep sweep;
    Init(sweep, {{{1, 0, 0}, {1, 3, 0}}});
    sweep.ComputeEnvelopes();
    EXPECT_TRUE(sweep.LowerEnvelope().empty());
    EXPECT_TRUE(sweep.UpperEnvelope().empty());

    // Crossing a horizontal one it is still split there, and the envelopes only see the
    // horizontal pieces.
    Init(sweep, {{{0, 1, 0}, {2, 1, 0}}, {{1, 3, 0}, {1, 0, 0}}});
    sweep.ComputeEnvelopes();
    EXPECT_EQ(sweep.Segments().size(), 4u);
    const std::vector<CVertex> expected{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {2, 0, 0}};
    EXPECT_EQ(sweep.LowerEnvelope(), expected);
    EXPECT_EQ(sweep.UpperEnvelope(), expected);
}

TEST(IntersectionSweep, EnvelopesOfTwoLevelsAndTheThinningRule)
{
    CIntersectionSweep sweep;
    // A V below a horizontal line; a tiny step of 0.0005 at x = 3 is thinned away.
    Init(sweep, {{{0, 2, 0}, {4, 2, 0}}, {{1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {3.0005, 1, 0}}});
    sweep.ComputeEnvelopes();
    const std::vector<CVertex> lower{{0, 0, 0}, {0, 2, 0}, {1, 2, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {3.0005, 2, 0},
                                     {4, 2, 0}, {4, 0, 0}};
    EXPECT_EQ(sweep.LowerEnvelope(), lower);
    // The upper one gets a point on the line at every event further than 0.001 on.
    const std::vector<CVertex> upper{{0, 0, 0}, {0, 2, 0}, {1, 2, 0}, {2, 2, 0}, {3, 2, 0}, {4, 2, 0}, {4, 0, 0}};
    EXPECT_EQ(sweep.UpperEnvelope(), upper);
}

TEST(IntersectionSweep, EventOrderIsAStrictWeakOrderAlsoWhenOnlyZDiffers)
{
    // Events at one x,y, some differing only in z: before the fix, (0,0,1) was unordered
    // against both (0,0,0) events, which are ordered against each other.
    std::vector<SweepEvent> events;
    for (double z : {0.0, 1.0})
        for (std::uint32_t kind : {SweepEvent::kLeftEnd, SweepEvent::kRightEnd})
            for (std::int32_t id : {1, 5})
                events.push_back({id, -1, static_cast<std::int32_t>(z), kind, 0, 0, z});
    events.push_back({2, 3, 9, SweepEvent::kCrossing, 0, 0, 0});
    events.push_back({3, 2, 9, SweepEvent::kCrossing, 0, 0, 0});
    events.push_back({4, 2, 7, SweepEvent::kTouching, 0, 0, 0});
    events.push_back({4, 3, 8, SweepEvent::kTouching, 0, 0, 1});
    events.push_back({1, -1, 0, SweepEvent::kLeftEnd, -1, 0, 5});
    events.push_back({1, -1, 0, SweepEvent::kLeftEnd, 0, -1, 5});
    auto after = [](const SweepEvent& a, const SweepEvent& b) { return CompareSweepEvents(a, b); };
    auto same = [&](const SweepEvent& a, const SweepEvent& b) { return !after(a, b) && !after(b, a); };
    for (const SweepEvent& a : events) {
        EXPECT_FALSE(after(a, a));
        for (const SweepEvent& b : events) {
            if (&a != &b) {
                EXPECT_FALSE(same(a, b)) << "distinct events must be ordered";
            }
            for (const SweepEvent& c : events) {
                if (after(a, b) && after(b, c)) {
                    EXPECT_TRUE(after(a, c));
                }
            }
        }
    }
    // The defined parts: smaller x, then y first; at one point crossing, touching, right end,
    // left end; among ends the smaller id first.
    const SweepEvent cross{2, 3, 9, SweepEvent::kCrossing, 0, 0, 0};
    const SweepEvent touch{4, 2, 7, SweepEvent::kTouching, 0, 0, 0};
    const SweepEvent right{1, -1, 0, SweepEvent::kRightEnd, 0, 0, 0};
    const SweepEvent left1{1, -1, 0, SweepEvent::kLeftEnd, 0, 0, 0};
    const SweepEvent left5{5, -1, 0, SweepEvent::kLeftEnd, 0, 0, 0};
    const SweepEvent lower{9, -1, 0, SweepEvent::kLeftEnd, 0, -1, 0};
    EXPECT_TRUE(after(touch, cross));
    EXPECT_TRUE(after(right, touch));
    EXPECT_TRUE(after(left1, right));
    EXPECT_TRUE(after(left5, left1));
    EXPECT_TRUE(after(cross, lower));
}

TEST(IntersectionSweep, SegmentsThatDifferOnlyInZ)
{
    // Two copies of a diagonal at z = 0 and z = 1 (never equal points) and a segment crossing
    // both: two crossings at one x,y that merge into one point afterwards.
    CIntersectionSweep sweep;
    Init(sweep, {{{0, 0, 0}, {2, 2, 0}}, {{0, 0, 1}, {2, 2, 1}}, {{0, 2, 0}, {2, 0, 0}}});
    EXPECT_EQ(sweep.AllIntersection(), 1);
    EXPECT_EQ(sweep.Segments().size(), 6u);
    EXPECT_EQ(PiecesAt(sweep, {1, 1, 0}), 6);
}

TEST(IntersectionSweep, AnIndexErrorEmptiesTheSweepAndStopsItsTimer)
{
    CIntersectionSweep sweep;
    Init(sweep, {{{0, 0, 0}, {2, 2, 0}}, {{0, 2, 0}, {2, 0, 0}}});
    IntersectionSweepProbe::Segments(sweep)[1].right = 99;
    const std::size_t running = RunningTimerCount();
    EXPECT_THROW(sweep.ComputeEnvelopes(), CInvalidArgException);
    EXPECT_EQ(RunningTimerCount(), running);
    EXPECT_TRUE(sweep.Points().IsEmpty());
    EXPECT_TRUE(sweep.Segments().empty());
    // Ready for the next use.
    Init(sweep, {{{0, 0, 0}, {2, 2, 0}}, {{0, 2, 0}, {2, 0, 0}}});
    EXPECT_EQ(sweep.AllIntersection(), 1);
    sweep.Destroy();
    EXPECT_TRUE(sweep.Points().IsEmpty());
}

namespace {

struct SBrute {
    std::vector<std::pair<CVertex, CVertex>> segments;
    int crossings = 0;
};

// Random polylines in [0, 10]^2; crossings counted pair by pair.
SBrute RandomRows(std::mt19937& rng, Rows& rows)
{
    std::uniform_real_distribution<double> u(0.0, 10.0);
    std::uniform_int_distribution<int> len(2, 5);
    rows.assign(8, {});
    SBrute brute;
    for (auto& row : rows) {
        const int n = len(rng);
        for (int i = 0; i < n; ++i)
            row.push_back({u(rng), u(rng), 0});
        for (int i = 0; i + 1 < n; ++i)
            brute.segments.emplace_back(row[i], row[i + 1]);
    }
    for (std::size_t i = 0; i < brute.segments.size(); ++i)
        for (std::size_t j = i + 1; j < brute.segments.size(); ++j) {
            const auto& [a, b] = brute.segments[i];
            const auto& [c, d] = brute.segments[j];
            if (!(b == c || a == d) && SegmentsCross2D(a, b, c, d))
                ++brute.crossings;
        }
    return brute;
}

double LengthXY(const CVertex& a, const CVertex& b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

// y of the lowest (highest) segment over x, 0 where none lies.
double Extreme(const SBrute& brute, double x, bool lowest)
{
    bool any = false;
    double best = 0.0;
    for (auto [a, b] : brute.segments) {
        if (a.x > b.x)
            std::swap(a, b);
        if (!(a.x < x && x < b.x))
            continue;
        const double y = a.y + (x - a.x) * (b.y - a.y) / (b.x - a.x);
        if (!any || (lowest ? y < best : y > best))
            best = y;
        any = true;
    }
    return best;
}

// The envelope's y at x strictly between the abscissae x0 < x1 of two events; NaN when the
// envelope thinned away a point at either of them (it then cuts a corner by design).
double EnvelopeAt(const std::vector<CVertex>& env, double x0, double x1)
{
    auto has = [&](double v) { return std::any_of(env.begin(), env.end(), [&](const CVertex& p) { return p.x == v; }); };
    if (!has(x0) || !has(x1))
        return NAN;
    const double x = 0.5 * (x0 + x1);
    for (std::size_t i = 0; i + 1 < env.size(); ++i)
        if (env[i].x < x && x < env[i + 1].x)
            return env[i].y + (x - env[i].x) * (env[i + 1].y - env[i].y) / (env[i + 1].x - env[i].x);
    ADD_FAILURE() << "no envelope over " << x;
    return 0.0;
}

} // namespace

TEST(IntersectionSweep, MatchesBruteForceOnRandomPolylines)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        Rows rows;
        const SBrute brute = RandomRows(rng, rows);
        CIntersectionSweep sweep;
        Init(sweep, rows);
        sweep.ComputeEnvelopes();
        const CVertexArray& pts = sweep.Points();
        const auto& pieces = sweep.Segments();
        // Every crossing adds one point and splits two segments.
        EXPECT_EQ(static_cast<int>(pts.GetSize()), static_cast<int>(brute.segments.size() + rows.size()) + brute.crossings);
        EXPECT_EQ(pieces.size(), brute.segments.size() + 2 * brute.crossings);
        double total = 0.0;
        for (const auto& [a, b] : brute.segments)
            total += LengthXY(a, b);
        double split = 0.0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const CVertex& a = pts[pieces[i].left];
            const CVertex& b = pts[pieces[i].right];
            split += LengthXY(a, b);
            for (std::size_t j = i + 1; j < pieces.size(); ++j) {
                const CVertex& c = pts[pieces[j].left];
                const CVertex& d = pts[pieces[j].right];
                ASSERT_FALSE(SegmentsCross2D(a, b, c, d)) << "pieces " << i << ", " << j << " still cross";
                ASSERT_EQ(CollinearOverlapPoint(a, b, c, d), nullptr);
            }
        }
        EXPECT_NEAR(split, total, 1e-9 * total);

        // The envelopes between any two event abscissae.
        std::vector<double> xs;
        for (const CVertex& p : pts)
            xs.push_back(p.x);
        std::sort(xs.begin(), xs.end());
        int sampled = 0;
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            if (xs[i + 1] - xs[i] < 0.01)
                continue;
            const double x = 0.5 * (xs[i] + xs[i + 1]);
            for (const bool lowest : {true, false}) {
                const double y = EnvelopeAt(lowest ? sweep.LowerEnvelope() : sweep.UpperEnvelope(), xs[i], xs[i + 1]);
                if (std::isnan(y))
                    continue;
                ++sampled;
                EXPECT_NEAR(y, Extreme(brute, x, lowest), 1e-6) << "x " << x << (lowest ? " lower" : " upper");
            }
        }
        EXPECT_GT(sampled, static_cast<int>(xs.size())); // most intervals checked on both sides
    }
}

namespace {

// Rows on a coarse grid with points jittered about the merge tolerance: touching ends,
// collinear overlaps, vertical and horizontal pieces, duplicates, copies at another z and
// chains of points closer than the tolerance.
Rows CrowdedRows(std::mt19937& rng)
{
    std::uniform_int_distribution<int> cell(0, 4);
    std::uniform_int_distribution<int> pick(0, 5);
    std::uniform_real_distribution<double> jitter(-1.6 * tol::kConfusion, 1.6 * tol::kConfusion);
    Rows rows(6);
    for (auto& row : rows) {
        double x = cell(rng);
        double y = cell(rng);
        for (int k = 0; k < 6; ++k) {
            switch (pick(rng)) {
            case 0: x = cell(rng); break; // vertical
            case 1: y = cell(rng); break; // horizontal
            default: x = cell(rng), y = cell(rng); break;
            }
            row.push_back({x + jitter(rng), y + jitter(rng), pick(rng) == 0 ? 1.0 : 0.0});
        }
    }
    rows.push_back(rows[1]);
    rows.push_back({rows[2].rbegin(), rows[2].rend()});
    return rows;
}

auto Fields(const SweepSegment& s)
{
    return std::tie(s.lineFirst, s.lineSecond, s.left, s.right, s.id, s.active, s.kind, s.slope, s.tag, s.removal, s.swapped);
}

} // namespace

// The envelopes prepare the split pieces without clustering again and keep the kind and slope
// of pieces whose ends did not move: the same pieces as a full preparation gives.
TEST(IntersectionSweep, TheEnvelopePreparationEqualsAFullOne)
{
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const Rows rows = CrowdedRows(rng);
        CIntersectionSweep full;
        Init(full, rows);
        full.AllIntersection();
        std::vector<std::int32_t> rep;
        EXPECT_EQ(full.Points().ClusterPoints(rep, tol::kConfusion), 0);
        IntersectionSweepProbe::Prepare(full);
        CIntersectionSweep envelopes;
        Init(envelopes, rows);
        envelopes.ComputeEnvelopes();
        ASSERT_EQ(envelopes.Points().Points(), full.Points().Points());
        ASSERT_EQ(envelopes.Segments().size(), full.Segments().size());
        for (std::size_t i = 0; i < full.Segments().size(); ++i) {
            SweepSegment fresh = full.Segments()[i];
            fresh.Orient(full.Points());
            EXPECT_EQ(fresh.kind, full.Segments()[i].kind) << i;
            EXPECT_EQ(fresh.slope, full.Segments()[i].slope) << i;
            // Activity is the sweep's own bookkeeping.
            SweepSegment a = envelopes.Segments()[i];
            SweepSegment b = full.Segments()[i];
            a.active = b.active = 0;
            EXPECT_TRUE(Fields(a) == Fields(b)) << i;
        }
    }
}

// The end events come out one by one in the order of CompareSweepEvents, each once: with many
// equal x, all x equal, and x so far apart that their range is no number.
TEST(IntersectionSweep, EndEventsComeInTheEventOrder)
{
    std::mt19937 rng(3);
    const Rows vertical{{{2, 0, 0}, {2, 1, 0}, {2, 3, 0}}, {{2, 5, 0}, {2, 4, 0}}};
    const Rows wide{{{-1e308, 0, 0}, {1e308, 1, 0}, {0, 2, 0}}, {{1e308, 0, 0}, {-1e308, 1, 0}}};
    for (const Rows& rows : {CrowdedRows(rng), CrowdedRows(rng), vertical, wide}) {
        CIntersectionSweep sweep;
        Init(sweep, rows);
        const std::vector<SweepEvent> events = IntersectionSweepProbe::EndEvents(sweep);
        ASSERT_EQ(events.size(), 2 * sweep.Segments().size());
        std::vector<int> seen(events.size(), 0);
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (i > 0) {
                EXPECT_TRUE(CompareSweepEvents(events[i], events[i - 1])) << i;
            }
            const SweepSegment& seg = sweep.Segments()[static_cast<std::size_t>(events[i].first)];
            const bool right = events[i].kind == SweepEvent::kRightEnd;
            EXPECT_EQ(events[i].point, right ? seg.right : seg.left);
            const CVertex& p = sweep.Points()[events[i].point];
            EXPECT_TRUE(events[i].x == p.x && events[i].y == p.y && events[i].z == p.z);
            ++seen[2 * static_cast<std::size_t>(events[i].first) + (right ? 1 : 0)];
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<std::ptrdiff_t>(seen.size()));
    }
}

// A coordinate that is no number sorts after every number, so the order stays a strict total
// order that the sort of the end events and the event queue can rely on.
TEST(IntersectionSweep, EventOrderPutsNoNumberAfterEveryNumber)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<SweepEvent> events;
    for (const double x : {-inf, 0.0, 1.0, inf, nan})
        for (const double y : {-1.0, 0.0, inf, nan})
            for (const std::uint32_t kind : {SweepEvent::kLeftEnd, SweepEvent::kRightEnd, SweepEvent::kCrossing})
                events.push_back({1, kind == SweepEvent::kCrossing ? 2 : -1, 0, kind, x, y, 0});
    events.push_back({0, -1, 0, SweepEvent::kLeftEnd, nan, nan, 0});
    const auto after = [](const SweepEvent& a, const SweepEvent& b) { return CompareSweepEvents(a, b); };
    for (const SweepEvent& a : events) {
        EXPECT_FALSE(after(a, a));
        for (const SweepEvent& b : events) {
            if (&a != &b) {
                EXPECT_NE(after(a, b), after(b, a)) << a.x << "," << a.y << " vs " << b.x << "," << b.y;
            }
            for (const SweepEvent& c : events)
                if (after(a, b) && after(b, c)) {
                    EXPECT_TRUE(after(a, c));
                }
        }
    }
    const auto at = [](double x, double y) { return SweepEvent{1, -1, 0, SweepEvent::kLeftEnd, x, y, 0}; };
    EXPECT_TRUE(after(at(0, nan), at(0, inf)));
    EXPECT_TRUE(after(at(1, -1), at(0, nan)));
    EXPECT_TRUE(after(at(nan, -1), at(inf, inf)));
    EXPECT_TRUE(after(at(nan, nan), at(nan, 5)));
}

// Points whose y (or x) is no number: the end events still come in the event order, each once,
// and the sweep runs through.
TEST(IntersectionSweep, PointsWithoutANumberKeepTheEventsInOrder)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Rows rows;
    for (int r = 0; r < 6; ++r)
        rows.push_back({{0, double(r), 0}, {1, r % 2 ? nan : 0.5, 0}, {r % 3 ? 2.0 : nan, 1, 0}, {3, double(-r), 0}});
    CIntersectionSweep sweep;
    Init(sweep, rows);
    const std::vector<SweepEvent> events = IntersectionSweepProbe::EndEvents(sweep);
    ASSERT_EQ(events.size(), 2 * sweep.Segments().size());
    for (std::size_t i = 1; i < events.size(); ++i)
        EXPECT_TRUE(CompareSweepEvents(events[i], events[i - 1])) << i;
    CIntersectionSweep full;
    Init(full, rows);
    full.ComputeEnvelopes();
    EXPECT_FALSE(full.Segments().empty());
}
