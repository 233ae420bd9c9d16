/*
 * Checks how a mesh becomes a curve of cross-section area over length, stage by stage and then as
 * a whole. Axes are chosen first, planes cut the mesh into section rows, each section is
 * rasterized to one depth interval per cell, and the cells' intervals are integrated into a
 * staircase. The early tests feed hand-made sections or cells to a single stage, while the fixture
 * tests run whole meshes under the current settings profile. Expected values come from plain
 * geometry, from a second algorithm, or from the same run on another thread count.
 */
#include "MassDistFixtures.h"

#include "foundation/Output.h"
#include "geometry/core/FlatRows.h"
#include "geometry/core/IntersectionSweep.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexMatrix.h"
#include "massdist/Derivation.h"
#include "massdist/MassDisException.h"
#include "massdist/SliceAreas.h"
#include "platform/ParallelFor.h"
#include "testsupport/MeshSolids.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace mdtest;

namespace {

// Fixture for whole derivations: it records the project channel's messages and steers the run
// through the global settings profile. Both the output callback and the thread count outlive a
// test unless TearDown puts them back.
class Derivation : public MassDist {
protected:
    void SetUp() override
    {
        MassDist::SetUp();
        // The callback captures this fixture, so it must not stay registered once the fixture is
        // destroyed; TearDown removes it first.
        SetOutputCallback([this](std::int32_t channel, const CString& text) {
            if (channel == OUTPUT_PROJECT)
                m_project.push_back(text);
        });
    }
    void TearDown() override
    {
        SetOutputCallback(nullptr);
        platform::SetParallelThreadCount(0);
        MassDist::TearDown();
    }
    // Returns a reference into the global profiles, so what UseProfile writes is what later code
    // reads from there. UseProfile sets five fields only; the rest keep the values the base SetUp
    // left.
    static SMDdesc& Profile() { return GetMDProfiles().Profiles()[GetCurrentMDSettingsIndex()]; }
    static void UseProfile(std::int32_t mode, std::int32_t symmetry = 15, bool automatic = true, std::int32_t main = 1,
                           std::int32_t forge = 3)
    {
        SMDdesc& p = Profile();
        p.mode = mode;
        p.symmetry = symmetry;
        p.auto_direction = automatic;
        p.main_direction = main;
        p.forge_direction = forge;
    }
    // The curve's points, or none when no curve was made.
    std::vector<CPoint2D> Derive(CGeo* geometry)
    {
        // A negative id means no curve was made. Otherwise the new curve is expected at the front
        // of the list, and its id is checked so that points of another curve are not returned by
        // mistake.
        const std::int32_t id = m_md.ComputeCurve(geometry);
        if (id < 0)
            return {};
        EXPECT_EQ(m_md.Curves().m_items.front().GetId(), id);
        return m_md.Curves().m_items.front().GetPoints().Points();
    }
    // The derivations by the current profile on a coarser grid (the program samples 2048 cells).
    static std::vector<CPoint2D> Coarse(CGeo& geometry, std::int32_t cells = 256)
    {
        // Calls the generators directly, so m_md gets no curve and its list stays as it was. Mode
        // 3 takes the rotation path, every other mode the one along an axis; a null result becomes
        // an empty vector.
        const SMDdesc& p = Profile();
        std::unique_ptr<CVertexArray> pts = p.mode == 3 ? GenMassDataRot(p, geometry, cells) : GenMassDataXAxis(p, geometry, cells);
        std::vector<CPoint2D> out;
        if (pts)
            for (const CVertex& v : *pts)
                out.emplace_back(v.x, v.y);
        return out;
    }
    CMassenverteilung m_md;
    std::vector<CString> m_project;
};

// Area of the curve at x (linear between points).
double AreaAt(const std::vector<CPoint2D>& pts, double x)
{
    return CPoint2DArray(pts).Interpolate(x).y;
}

// Each inner list becomes a separate polyline. Nothing is closed here: an outline that should
// close must repeat its first point, as most of the sections below do.
CVertexMatrix Rows(std::initializer_list<std::vector<CVertex>> rows)
{
    CVertexMatrix m;
    for (const auto& r : rows) {
        CVertexArray a;
        for (const CVertex& p : r)
            a.Add(p);
        m.Rows().push_back(std::move(a));
    }
    return m;
}

// Planes along axis 1 (x) from lo to hi, with depth along axis 2 (y). The box reaches 100 to
// either side of depth 0, so the sections used here fit inside it.
CSectionParams Family(double lo, double hi, std::int32_t count)
{
    SBox3D box;
    box.xmin = lo;
    box.xmax = hi;
    box.ymin = box.zmin = -100;
    box.ymax = box.zmax = 100;
    return MakeDeriveFamily(box, 1, 2, count);
}

// Sums interval length times cell width. With the range [0, 20] in 20 cells the width is 1, so six
// cells from -1 to 3 give 6 * 4 = 24.
double SlicedArea(const CSectionParams& family, const SSliceWork& work)
{
    const double c = (family.rangeEnd - family.rangeStart) / family.planeCount;
    double sum = 0.0;
    for (const auto& [lo, hi] : work.buffer)
        sum += (hi - lo) * c;
    return sum;
}

} // namespace

TEST(DeriveAxes, FollowTheModeAndTheExtents)
{
    // The expected triple reads main, forge, third. In each case it is a permutation of 1, 2, 3,
    // so the third axis is the one the other two leave over.
    struct Case {
        const char* why;
        std::int32_t mode;
        bool automatic;
        std::int32_t main, forge;
        CVektor extents;
        SDeriveAxes expected;
    };
    // Codes 1 to 3 and 4 to 6 name the same three axes: main 4 is axis 1 and forge 6 is axis 3,
    // which leaves 2. With main and forge both 3, forging moves on cyclically to axis 1.
    const Case cases[] = {
        {"automatic: the longest extent, then the next axis", 0, true, 1, 3, {200, 100, 50}, {1, 2, 3}},
        {"automatic, turned part", 0, true, 1, 3, {100, 200, 50}, {2, 3, 1}},
        {"mode 0 keeps the profile's axes", 0, false, 2, 1, {200, 100, 50}, {2, 1, 3}},
        {"mode 0 with equal axes takes the next one", 0, false, 3, 3, {200, 100, 50}, {3, 1, 2}},
        {"negative codes count as their axis", 0, false, 4, 6, {200, 100, 50}, {1, 3, 2}},
        {"spine modes: main the longest extent", 1, false, 3, 2, {200, 100, 50}, {1, 2, 3}},
        {"spine modes: forging along the longest, main the second", 2, false, 3, 1, {200, 100, 50}, {2, 1, 3}},
        {"rotation automatic: forging Z, main X", 3, true, 2, 1, {10, 200, 50}, {1, 3, 2}},
        {"rotation by the profile", 3, false, 2, 1, {10, 200, 50}, {2, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SMDdesc p;
        p.mode = c.mode;
        p.auto_direction = c.automatic;
        p.main_direction = c.main;
        p.forge_direction = c.forge;
        const SDeriveAxes a = DeriveAxes(p, c.extents);
        EXPECT_EQ(a.main, c.expected.main);
        EXPECT_EQ(a.forge, c.expected.forge);
        EXPECT_EQ(a.third, c.expected.third);
    }
}

TEST(SliceAreas, RasterizesTheSectionCellByCell)
{
    // Range [0, 20] in 20 cells of 1 mm; depth along y.
    const CSectionParams family = Family(0.0, 20.0, 20);
    // k0 is the index of the first covered cell, and cells the number of buffer entries from there
    // on.
    struct Case {
        const char* why;
        CVertexMatrix section;
        std::int32_t symmetry;
        std::int32_t k0;
        std::size_t cells;
        double area;
    };
    // A partly covered cell gets a shortened interval, so that length times width is still its
    // area. For the end at 10.3, cells 2 to 9 give 8 * 2 and cell 10 gives 0.3 * 2, together 16.6.
    // Symmetry cuts at depth 0: the rectangle from -1 to 3 gives 6 * 3 = 18 with code 3, 6 * 1 = 6
    // with code 12, and the full 24 with code 15.
    const Case cases[] = {
        {"a rectangle over whole cells", Rows({{{2, -1, 0}, {8, -1, 0}, {8, 3, 0}, {2, 3, 0}, {2, -1, 0}}}), 15, 2, 6, 24.0},
        // The cell holding the end at 10.3 is partly covered and still counts.
        {"a section short of a cell end", Rows({{{2, 0, 0}, {10.3, 0, 0}, {10.3, 2, 0}, {2, 2, 0}, {2, 0, 0}}}), 15, 2, 9,
         16.6},
        {"a section reaching the range end", Rows({{{0, 0, 0}, {20, 0, 0}, {20, 1, 0}, {0, 1, 0}, {0, 0, 0}}}), 15, 0, 20,
         20.0},
        {"a triangle", Rows({{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 0}}}), 15, 0, 10, 50.0},
        {"upper half: the lower outline is the plane at depth 0",
         Rows({{{2, -1, 0}, {8, -1, 0}, {8, 3, 0}, {2, 3, 0}, {2, -1, 0}}}), 3, 2, 6, 18.0},
        {"lower half", Rows({{{2, -1, 0}, {8, -1, 0}, {8, 3, 0}, {2, 3, 0}, {2, -1, 0}}}), 12, 2, 6, 6.0},
        {"two pieces of one outline with a crack, joined apart", Rows({{{2, 0, 0}, {6, 0, 0}}, {{6, 0, 0}, {8, 0, 0}, {8, 2, 0}},
                                                                        {{8, 2, 0}, {2, 2, 0}, {2, 0, 0}}}),
         15, 2, 6, 12.0},
        {"doubled borders count once", Rows({{{2, 0, 0}, {8, 0, 0}, {8, 2, 0}, {2, 2, 0}, {2, 0, 0}},
                                             {{2, 2, 0}, {8, 2, 0}}, {{2, 0, 0}, {8, 0, 0}}}),
         15, 2, 6, 12.0},
    };
    // One work object serves all cases, so intervals left over from an earlier section would show
    // up as a wrong cell count.
    SSliceWork work;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(SliceAreas(&c.section, family, c.symmetry, work), c.k0);
        EXPECT_EQ(work.buffer.size(), c.cells);
        EXPECT_NEAR(SlicedArea(family, work), c.area, 1e-9);
    }
    SCOPED_TRACE("nothing to rasterize");
    EXPECT_EQ(SliceAreas(nullptr, family, 15, work), -1);
    // A single segment at x = 3 has depth but no width, so it covers no cell. The result is -1, as
    // for a null section, and the buffer must end up empty although the cases above filled it.
    const CVertexMatrix vertical = Rows({{{3, 0, 0}, {3, 5, 0}}});
    EXPECT_EQ(SliceAreas(&vertical, family, 15, work), -1);
    EXPECT_TRUE(work.buffer.empty());
}

TEST(SliceAreas, EnvelopesAgreeWithTheIntersectionSweep)
{
    // A star with crossing and overlapping pieces: every segment counts for the envelopes.
    CVertexArray star, zig;
    // Every step turns by 3/7 of a circle, so seven steps close the star and fourteen trace it
    // twice. Each of its edges therefore lies exactly on a copy of itself.
    for (int k = 0; k <= 14; ++k) {
        const double a = 2.0 * std::numbers::pi * k * 3.0 / 7.0;
        star.Add(CVertex(50 + 40 * std::cos(a), 10 + 30 * std::sin(a), 0));
    }
    // The zigzag runs from x = 5 to x = 98. It spans all positions sampled below, so both
    // envelopes have a value there even beside the star.
    for (int k = 0; k <= 30; ++k)
        zig.Add(CVertex(5 + 3.1 * k, (k % 2 ? 25.0 : -15.0) + 0.3 * k, 0));
    CVertexMatrix section;
    section.Rows() = {star, zig};

    SSliceWork work;
    ComputeSectionEnvelopes(section, 1, 2, work);
    CIntersectionSweep sweep;
    CIntersectionSweep::RowTags tags;
    sweep.Init(section, tags);
    sweep.ComputeEnvelopes();
    // Interpolates on the first segment of positive width that contains x. Skipping vertical
    // segments avoids a division by zero, and the NaN for an uncovered x makes EXPECT_NEAR fail
    // instead of passing unnoticed.
    const auto at = [](const auto& poly, double x) {
        for (std::size_t k = 0; k + 1 < poly.size(); ++k)
            if (poly[k].x <= x && x <= poly[k + 1].x && poly[k + 1].x > poly[k].x)
                return poly[k].y + (poly[k + 1].y - poly[k].y) * (x - poly[k].x) / (poly[k + 1].x - poly[k].x);
        return std::nan("");
    };
    for (double x = 6.0; x < 94.0; x += 0.37) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(at(work.lower, x), at(sweep.LowerEnvelope(), x), 1e-3);
        EXPECT_NEAR(at(work.upper, x), at(sweep.UpperEnvelope(), x), 1e-3);
    }
    sweep.Destroy();
}

TEST(DerivationCuts, BlocksGiveTheRowsTheWholeFamilyStores)
{
    // The faces of a box meshed apart (several meshes, loose triangles): a block's planes read
    // by a team of two, in any order and by either thread, give the rows a whole-family cut
    // stores; a thread outside the team is refused.
    auto faces = testsupport::BoxFacesApart(CVertex(0, 0, 0), CVertex(40, 30, 20), 0.05);
    const CSectionParams family = MakeDeriveFamily(faces->GetBoundingBox(), 1, 3, 128);
    CDerivationCuts whole(*faces);
    ASSERT_EQ(whole.Compute(family), 0);
    // The rows of the whole-family cut are copied out here, because Free is called on it before
    // the blocks are compared.
    std::vector<SFlatRows> expected(128);
    for (std::int32_t s = 0; s < 128; ++s)
        whole.Section(s, expected[std::size_t(s)]);
    whole.Free();
    ASSERT_GT(expected[64].RowCount(), 1u); // pieces of several faces
    CDerivationCuts blocks(*faces);
    SFlatRows rows;
    // The upper half comes first and the same object then computes the lower half, so a second
    // block must fully replace the first.
    for (auto [first, count] : {std::pair {64, 64}, std::pair {0, 64}}) {
        blocks.ComputeBlock(family, first, count, 2);
        // Planes are read from last to first, with the thread index alternating between 1 and 0.
        // The same rows object is passed each time, so Section has to clear what the previous
        // plane left.
        for (std::int32_t s = first + count - 1; s >= first; --s) {
            SCOPED_TRACE(s);
            // The return value tells whether the plane has any rows. Ends and points are then
            // compared exactly, not within a tolerance, since both ways must give identical rows.
            EXPECT_EQ(blocks.Section(s, rows, s % 2), !expected[std::size_t(s)].ends.empty());
            ASSERT_EQ(rows.ends, expected[std::size_t(s)].ends);
            ASSERT_EQ(rows.points, expected[std::size_t(s)].points);
        }
    }
    // Plane 3 belongs to the block computed last, so only the thread index can be refused: a team
    // of two has the indices 0 and 1.
    EXPECT_THROW(blocks.Section(3, rows, 2), std::out_of_range);
}

TEST(IntegrateSections, GivesAStaircaseFromCellCounts)
{
    CBrickMatrix m;
    SBox3D box;
    box.xmin = box.ymin = box.zmin = 0;
    box.xmax = box.ymax = 4;
    box.zmax = 10;
    m.Reset(box, 4);
    m.Init(MakeDeriveFamily(box, 1, 3, 4)); // 1 x 1 cells, depth z
    // Two cells over [0, 10], one over [2, 6], one over [2.0001, 6] (merges with 2 and 6).
    for (auto [i, lo, hi] : {std::tuple {0, 0.0, 10.0}, {1, 0.0, 10.0}, {2, 2.0, 6.0}, {3, 2.0001, 6.0}}) {
        m.At(i, 0).depthMin = lo;
        m.At(i, 0).depthMax = hi;
    }
    // Spine fields set on every cell: the integration works in them and leaves them fresh;
    // the depths stay as they were.
    std::vector<std::pair<double, double>> depths;
    // Values that differ from the fresh ones are written on purpose, so the checks after the
    // integration can tell a reset field from one that was never touched.
    for (SBrickCell& c : m.cells) {
        c.station = 7;
        c.flow = 2.5f;
        c.visible = 1;
        depths.emplace_back(c.depthMin, c.depthMax);
    }
    const std::vector<CPoint2D> expected = {{0, 0}, {0, 2}, {2, 2}, {2, 4}, {6, 4}, {6, 2}, {10, 2}, {10, 0}};
    const CPoint2DArray curve = m.IntegrateSections();
    ASSERT_EQ(curve.Points().size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_DOUBLE_EQ(curve.Points()[k].x, expected[k].x);
        EXPECT_DOUBLE_EQ(curve.Points()[k].y, expected[k].y);
    }
    for (std::size_t k = 0; k < m.cells.size(); ++k) {
        SCOPED_TRACE(k);
        const SBrickCell& c = m.cells[k];
        // Compared as bits, because == would accept -0 for +0 and the depths must come back
        // unchanged.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(c.depthMin), std::bit_cast<std::uint64_t>(depths[k].first));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(c.depthMax), std::bit_cast<std::uint64_t>(depths[k].second));
        if (k < 4) { // the cells that held the eight ends' keys
            EXPECT_EQ(c.station, -1);
            EXPECT_EQ(c.flow, -1.0f);
            EXPECT_EQ(c.visible, 0);
        }
    }
    SCOPED_TRACE("no interval: no points (the ends of an empty list are never read)");
    m.ClearIntervals();
    EXPECT_TRUE(m.IntegrateSections().Points().empty());
}

// The staircase as sorting every interval end and searching the merged breakpoints gives it:
// the oracle for the table lookup.
std::vector<CPoint2D> StaircaseBySearch(const CBrickMatrix& m, double merge, double minInterval, double stepArea)
{
    // Needs at least one cell thicker than minInterval: front() and back() below are read without
    // a check for an empty list.
    std::vector<double> ends;
    for (const SBrickCell& c : m.cells)
        if (c.depthMax - c.depthMin > minInterval) {
            ends.push_back(c.depthMin);
            ends.push_back(c.depthMax);
        }
    // The sign rule matters because -0 and +0 compare equal. Without it the order of the two, and
    // so the bits of the breakpoint kept, would be left to the sort.
    std::sort(ends.begin(), ends.end(), [](double a, double b) {
        return a < b || (a == b && std::signbit(a) && !std::signbit(b)); // -0 before +0
    });
    const double t = merge * (ends.back() - ends.front());
    std::vector<double> breaks = {ends.front()};
    bool merging = false;
    for (std::size_t k = 1; k < ends.size(); ++k) {
        // Once a gap below t has been seen, an end is kept only if it lies at least t beyond the
        // last kept one. With t = 0.0128 and ends every 1/256 from 0, the ends at 1/256 to 3/256
        // (0.0117) are dropped and 4/256 (0.0156) is kept.
        merging = merging || ends[k] - ends[k - 1] < t;
        if (!merging || ends[k] - breaks.back() >= t)
            breaks.push_back(ends[k]);
    }
    // Index of the closest breakpoint. Between 0 and 4/256 the depth 2/256 is equally far from
    // both; the strict comparison sends it to the upper one. A depth past the last breakpoint
    // takes the last.
    const auto nearest = [&](double d) {
        const std::size_t hi = std::size_t(std::lower_bound(breaks.begin(), breaks.end(), d) - breaks.begin());
        if (hi == breaks.size())
            return hi - 1;
        return hi > 0 && d - breaks[hi - 1] < breaks[hi] - d ? hi - 1 : hi;
    };
    // Whole cells are counted and multiplied by the cell area only at the end, so the sums do not
    // depend on the order of the cells.
    std::vector<std::int64_t> lower(breaks.size(), 0), upper(breaks.size(), 0);
    for (const SBrickCell& c : m.cells)
        if (c.depthMax - c.depthMin > minInterval) {
            const std::size_t a = nearest(c.depthMin), b = nearest(c.depthMax);
            // A cell from breakpoint 1 to 3 adds to lower at 2 and 3 and to upper at 1 and 2,
            // which makes a step up at 1 and a step down at 3. If both ends snap to the same
            // breakpoint it adds one to each side and makes no step.
            for (std::size_t k = a; k <= b; ++k) {
                // Just below a breakpoint the cells ending there count, just above those
                // starting there (a cell whose ends snap together counts on both sides).
                lower[k] += k == b || k > a ? 1 : 0;
                upper[k] += k == a || k < b ? 1 : 0;
            }
        }
    std::vector<CPoint2D> out;
    for (std::size_t k = 0; k < breaks.size(); ++k) {
        const double below = double(lower[k]) * m.cellU * m.cellV, above = double(upper[k]) * m.cellU * m.cellV;
        out.emplace_back(breaks[k], below);
        // A breakpoint gives two points only where the area really jumps; otherwise the value just
        // below it stands for both sides.
        if (std::fabs(below - above) > stepArea)
            out.emplace_back(breaks[k], above);
    }
    return out;
}

TEST(IntegrateSections, NearestBreakpointsAreTheSearchsOnesBitForBit)
{
    // Depths on a lattice of 2^-8 over [0, 64]: breakpoints merge every few steps (t = 0.0128),
    // depths fall exactly midway between two (ties go up), on them, and past the last kept one;
    // one family is crowded near 0, the rest spread out. Then: the lowest ends far apart, so that
    // every end stays up to well inside the range; ends on multiples of t (distances equal to
    // it); negative depths with -0 and +0; an infinite end (an infinite merge distance); and
    // enough ends on a 256 x 256 grid that the slices they are sorted in are narrower than t.
    CBrickMatrix m;
    SBox3D box;
    box.xmin = box.ymin = box.zmin = 0;
    box.xmax = box.ymax = 16;
    box.zmax = 64;
    const double t = 2.0 * tol::kCoarse * 64.0;
    enum EKind { kLattice, kSparseStart, kMultiplesOfT, kSignedZeros, kInfinite, kDense };
    for (EKind kind : {kLattice, kSparseStart, kMultiplesOfT, kSignedZeros, kInfinite, kDense})
        for (std::uint32_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " seed " << seed);
            const std::int32_t grid = kind == kDense ? 256 : 64;
            m.Reset(box, grid);
            m.Init(MakeDeriveFamily(box, 1, 3, grid));
            std::uniform_real_distribution<double> anywhere(0.0, 64.0);
            std::mt19937 random(seed);
            std::uniform_int_distribution<int> spread(0, 64 * 256), crowded(0, 64);
            std::size_t index = 0;
            for (SBrickCell& c : m.cells) {
                // About one cell in five has no interval. Cell 100 is exempt in the infinite case,
                // since it alone carries the infinite end.
                const bool empty = random() % 5 == 0 && !(kind == kInfinite && index == 100);
                const bool nearZero = random() % 3 == 0;
                const int a = nearZero ? crowded(random) : spread(random), b = nearZero ? crowded(random) : spread(random);
                // Dividing whole numbers by 256 is exact in a double, so equal depths and exact
                // midpoints really occur instead of being blurred by rounding.
                double lo = std::min(a, b) / 256.0, hi = std::max(a, b) / 256.0;
                if (kind == kSparseStart) // nothing below 32 but single ends 0.5 apart
                    lo = index < 64 ? 0.5 * double(index) : 32.0 + lo / 2.0, hi = std::max(hi, lo + 1.0);
                // The upper end lies 1 to 100 steps above the lower one, so no interval here has
                // zero length.
                if (kind == kMultiplesOfT)
                    lo = double(a % 5000) * t, hi = double(a % 5000 + 1 + b % 100) * t;
                // About one end in seven is a zero of a fixed sign: -0 for lower ends, +0 for
                // upper ones. The other lower ends are mirrored below zero.
                if (kind == kSignedZeros)
                    lo = (a % 7 == 0 ? -0.0 : -lo), hi = (b % 7 == 0 ? 0.0 : hi);
                if (kind == kDense)
                    lo = anywhere(random), hi = lo + anywhere(random) / 4.0;
                if (kind == kInfinite && index == 100)
                    hi = std::numeric_limits<double>::infinity();
                // Two equal depths have length 0, which fails the minimum interval test, so such a
                // cell counts as empty in the oracle.
                c.depthMin = empty ? 0.0 : lo;
                c.depthMax = empty ? 0.0 : hi;
                ++index;
            }
            // Computed once, before the loop over thread counts. The same matrix is then
            // integrated four times, which works only because IntegrateSections leaves the depths
            // as they were.
            const std::vector<CPoint2D> expected = StaircaseBySearch(m, 2.0 * tol::kCoarse, tol::kConfusion,
                                                                     1000.0 * tol::kConfusion);
            // The passes over the cells run in as many chunks as threads.
            for (int threads : {1, 2, 3, 8}) {
                SCOPED_TRACE(threads);
                platform::SetParallelThreadCount(threads);
                const CPoint2DArray curve = m.IntegrateSections();
                platform::SetParallelThreadCount(0);
                ASSERT_EQ(curve.Points().size(), expected.size());
                for (std::size_t k = 0; k < expected.size(); ++k) {
                    // x is compared as bits to tell -0 from +0. For y plain equality is enough,
                    // but without any tolerance.
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(curve.Points()[k].x),
                              std::bit_cast<std::uint64_t>(expected[k].x)) << k;
                    ASSERT_EQ(curve.Points()[k].y, expected[k].y) << k;
                }
            }
        }
}

TEST_F(Derivation, BoxAlongItsLongestAxisHasConstantArea)
{
    // The profile's axes (X, forging Y) on the program's full grid; the automatic trial runs
    // in the coarser tests below.
    UseProfile(0, 15, false, 1, 2);
    auto box = testsupport::BoxMesh(CVertex(0, 0, 0), CVertex(200, 100, 50));
    const std::vector<CPoint2D> pts = Derive(box.get());
    ASSERT_GE(pts.size(), 2u);
    EXPECT_NEAR(pts.front().x, 0.0, 1e-9);
    EXPECT_NEAR(pts.back().x, 200.0, 1e-9);
    for (const CPoint2D& p : pts)
        EXPECT_NEAR(p.y, 5000.0, 5.0) << p.x;
    const CMasListItem& curve = m_md.Curves().m_items.front();
    EXPECT_EQ(curve.GetProperties().nType, 16);
    EXPECT_EQ(curve.GetProperties().nColor, 0x0000FFu);
    EXPECT_EQ(curve.GetProperties().strName, CString("box"));
    EXPECT_EQ(curve.GetProperties().dStart, 0.0);

    SCOPED_TRACE("turned 90 degrees about Z, axes automatic");
    UseProfile(0);
    // The longest extent is now Y, so the automatic choice must follow it. The curve still runs
    // from 0 to 200 at 5000, since it is plotted over the main axis and not over x.
    auto turned = testsupport::BoxMesh(CVertex(0, 0, 0), CVertex(100, 200, 50));
    const std::vector<CPoint2D> t = Coarse(*turned);
    ASSERT_GE(t.size(), 2u);
    EXPECT_NEAR(t.front().x, 0.0, 1e-9);
    EXPECT_NEAR(t.back().x, 200.0, 1e-9);
    for (const CPoint2D& p : t)
        EXPECT_NEAR(p.y, 5000.0, 5.0) << p.x;
}

TEST_F(Derivation, TrialKeepsTheForgingAxisOnATieAndTakesASmallerVolume)
{
    UseProfile(0);
    CBrickMatrix m;
    auto box = testsupport::BoxMesh(CVertex(0, 0, 0), CVertex(200, 100, 50));
    // With automatic directions more than one depth axis is sampled and the matrix of the chosen
    // one is kept: u is its main axis, w its depth axis.
    ASSERT_TRUE(GenBrickMatCPU(Profile(), m, *box, nullptr, 256));
    EXPECT_EQ(m.u, 1);
    EXPECT_EQ(m.w, 2) << "equal volumes: the forging direction Y stays";

    // A channel open towards +z: seen along Y its columns bridge the groove, along Z they do not.
    auto channel = std::make_unique<CGroupArray>(CString("channel"));
    // Two walls of 30 * 50 joined by a floor of 40 * 10. A cell holds one interval from lowest to
    // highest depth, so along Y it spans the groove and the volume becomes 200 * 100 * 50 =
    // 1000000; along Z it is 200 * 3400 = 680000.
    channel->Add(testsupport::BoxMesh(CVertex(0, 0, 0), CVertex(200, 30, 50)));
    channel->Add(testsupport::BoxMesh(CVertex(0, 70, 0), CVertex(200, 100, 50)));
    channel->Add(testsupport::BoxMesh(CVertex(0, 30, 0), CVertex(200, 70, 10)));
    ASSERT_TRUE(GenBrickMatCPU(Profile(), m, *channel, nullptr, 256));
    EXPECT_EQ(m.w, 3) << "the smaller sampled volume wins";
    const double volume = 200.0 * (2 * 30 * 50 + 40 * 10);
    EXPECT_NEAR(m.Volume(), volume, 1e-3 * volume);
}

TEST_F(Derivation, SymmetryTakesTheKeptHalfOnly)
{
    // Forging direction Z: the upper half keeps z >= 0, whatever lies below.
    UseProfile(0, 3, false, 1, 3);
    // Above z = 0 both boxes are the same 100 * 25, so both must give 2500. Without the cut the
    // full box would give 5000.
    auto full = testsupport::BoxMesh(CVertex(0, 0, -25), CVertex(200, 100, 25));
    auto half = testsupport::BoxMesh(CVertex(0, 0, 0), CVertex(200, 100, 25));
    for (CGeo* g : {static_cast<CGeo*>(full.get()), static_cast<CGeo*>(half.get())}) {
        const std::vector<CPoint2D> pts = Coarse(*g);
        ASSERT_GE(pts.size(), 2u);
        EXPECT_NEAR(AreaAt(pts, 100.0), 2500.0, 2.5);
    }
}

TEST_F(Derivation, RotationOfACylinderIsAStaircaseAlongZ)
{
    UseProfile(3);
    auto cylinder = testsupport::CylinderMesh(10.0, 40.0, 128);
    const std::vector<CPoint2D> pts = Coarse(*cylinder, 512);
    ASSERT_GE(pts.size(), 2u);
    EXPECT_NEAR(pts.front().x, 0.0, 0.05);
    EXPECT_NEAR(pts.back().x, 40.0, 0.05);
    // The mesh is a prism with 128 sides, so the area expected is that of the regular polygon, n/2
    // * r^2 * sin(2 pi / n), about 314.03 against 314.16 for the true circle.
    const double polygon = 0.5 * 128 * 100.0 * std::sin(2.0 * std::numbers::pi / 128);
    EXPECT_NEAR(AreaAt(pts, 20.0), polygon, 0.01 * polygon);
    EXPECT_NEAR(polygon, 314.0, 1.0);
}

TEST_F(Derivation, NothingToDeriveGivesNoCurve)
{
    UseProfile(0);
    SCOPED_TRACE("an empty group aborts with its message");
    CGroupArray empty(CString("empty"));
    // An empty group is reported by an exception and a message, unlike the cases further down,
    // which just return -1. ADD_FAILURE is reached only if nothing was thrown.
    try {
        m_md.ComputeCurve(&empty);
        ADD_FAILURE() << "no exception";
    } catch (const CMassDisException& e) {
        EXPECT_EQ(e.Kind(), 1);
    }
    // Must stop the test on failure, because the next line reads the first message.
    ASSERT_EQ(m_project.size(), 1u);
    EXPECT_EQ(m_project[0], CString("Empty geometry for mass distribution: abort."));
    EXPECT_EQ(m_md.Curves().GetSize(), 0);

    struct Case {
        const char* why;
        std::int32_t mode;
        CVertex hi;
    };
    // The flat boxes have no extent in z and in x respectively, so they enclose no volume. Each
    // case must leave the curve list empty as well as return -1.
    for (const Case& c : {Case {"a mode outside 0..3", 7, {200, 100, 50}}, Case {"a box flat on an axis", 0, {200, 100, 0}},
                          Case {"a flat box by rotation", 3, {0, 100, 50}}}) {
        SCOPED_TRACE(c.why);
        UseProfile(c.mode);
        auto box = testsupport::BoxMesh(CVertex(0, 0, 0), c.hi);
        EXPECT_EQ(m_md.ComputeCurve(box.get()), -1);
        EXPECT_EQ(m_md.Curves().GetSize(), 0);
    }
    EXPECT_EQ(m_md.ComputeCurve(nullptr), -1);
}

TEST_F(Derivation, FacesMeshedApartDeriveLikeTheClosedSolid)
{
    UseProfile(0);
    const CVertex lo(0, 0, 0), hi(100, 100, 100);
    auto closed = testsupport::BoxMesh(lo, hi);
    const std::vector<CPoint2D> reference = Coarse(*closed);
    ASSERT_GE(reference.size(), 2u);
    struct Case {
        const char* why;
        int skip;
    };
    // A skip of -1 keeps all six faces; 0 leaves out one end face, after which the area along the
    // length must still match the closed cube.
    for (const Case& c : {Case {"six faces, cracks of 0.05 and doubled borders", -1},
                          Case {"an end face missing: only its columns could lose material", 0}}) {
        SCOPED_TRACE(c.why);
        auto faces = testsupport::BoxFacesApart(lo, hi, 0.05, c.skip);
        const std::vector<CPoint2D> pts = Coarse(*faces);
        ASSERT_GE(pts.size(), 2u);
        EXPECT_NEAR(pts.front().x, 0.0, 0.1);
        EXPECT_NEAR(pts.back().x, 100.0, 0.1);
        // Samples at 5, 15, up to 95 stay clear of both ends, where the cracks and the missing
        // face have their effect. Half a percent of the section of 10000 allows a difference of
        // 50.
        for (double x = 5.0; x < 100.0; x += 10.0)
            EXPECT_NEAR(AreaAt(pts, x), AreaAt(reference, x), 0.005 * AreaAt(reference, x)) << x;
    }
    SCOPED_TRACE("two meshes both count");
    auto two = std::make_unique<CGroupArray>(CString("two"));
    // The boxes are separated by a gap from x = 100 to 150. Their sections are 50 * 50 = 2500 and
    // 50 * 20 = 1000, so leaving out either mesh would show at one of the two samples.
    two->Add(testsupport::BoxMesh(CVertex(0, 0, 0), CVertex(100, 50, 50)));
    two->Add(testsupport::BoxMesh(CVertex(150, 0, 0), CVertex(200, 50, 20)));
    const std::vector<CPoint2D> pts = Coarse(*two);
    EXPECT_NEAR(AreaAt(pts, 50.0), 2500.0, 5.0);
    EXPECT_NEAR(AreaAt(pts, 175.0), 1000.0, 5.0);
}

TEST_F(Derivation, ResultsAreTheSameOnAnyThreadCount)
{
    auto faces = testsupport::BoxFacesApart(CVertex(0, 0, 0), CVertex(120, 60, 40), 0.05);
    for (std::int32_t mode : {0, 3}) {
        SCOPED_TRACE(mode);
        UseProfile(mode);
        std::vector<std::vector<CPoint2D>> results;
        // The run on one thread is the reference for the others. The count set last stays in force
        // until TearDown sets it back to 0.
        for (int threads : {1, 2, 8}) {
            platform::SetParallelThreadCount(threads);
            results.push_back(Coarse(*faces, 128));
        }
        // Without this, runs that all produced nothing would count as equal.
        ASSERT_FALSE(results[0].empty());
        for (std::size_t r = 1; r < results.size(); ++r) {
            ASSERT_EQ(results[r].size(), results[0].size());
            for (std::size_t k = 0; k < results[0].size(); ++k) {
                // Exact equality is intended: splitting the work differently must not change even
                // the rounding of a result.
                EXPECT_EQ(results[r][k].x, results[0][k].x);
                EXPECT_EQ(results[r][k].y, results[0][k].y);
            }
        }
    }
}
