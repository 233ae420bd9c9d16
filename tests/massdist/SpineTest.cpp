/*
 * Checks how a mass curve is derived along a spine line, from the choice of the spine to the
 * finished curve. Each cell of a CBrickMatrix holds a filled depth and a station, which is an
 * index into the spine points. AnalyzeSpineLine gives a cell its nearest station, CreateFlowLines
 * then corrects cells that cannot see theirs, and ProjectToSpineLine spreads the volumes over the
 * stations. Some tests set depths or stations by hand to check one step alone, and the last one
 * runs the whole derivation on a solid bar.
 */
#include "MassDistFixtures.h"

#include "foundation/Output.h"
#include "geometry/core/GroupArray.h"
#include "geometry/curves/Cseg.h"
#include "massdist/Derivation.h"
#include "massdist/MassDisException.h"
#include "platform/ParallelFor.h"
#include "testsupport/MeshSolids.h"

using namespace mdtest;

namespace {

std::unique_ptr<CCseg> Line(const CVertex& a, const CVertex& b)
{
    CVertexArray pts;
    pts.Add(a);
    pts.Add(b);
    return std::make_unique<CCseg>(pts.ToPointGrid(), std::vector<double> {0.0, 0.0});
}

// Gives segments + 1 points with both ends included, so station k lies at k / segments of the
// length. At least one segment is needed, as 0 would divide zero by zero.
CVertexArray StraightSpine(const CVertex& a, const CVertex& b, int segments)
{
    CVertexArray s;
    for (int k = 0; k <= segments; ++k)
        s.Add(a + (b - a) * (double(k) / segments));
    return s;
}

// An n x n grid of 1 mm cells (u X, v Y, depth Z over [0, 1]), all filled but the listed cells.
CBrickMatrix Grid(std::int32_t n, std::initializer_list<std::pair<int, int>> empty = {})
{
    CBrickMatrix m;
    SBox3D box;
    box.xmin = box.ymin = box.zmin = 0;
    box.xmax = box.ymax = n;
    box.zmax = 1;
    m.Reset(box, n);
    m.Init(MakeDeriveFamily(box, 1, 3, n));
    // The depths are set directly, without a solid, so each full cell holds exactly 1 mm³.
    for (SBrickCell& c : m.cells)
        c.depthMax = 1.0;
    for (auto [i, j] : empty)
        m.At(i, j).depthMax = 0.0;
    return m;
}

// Trapezoid integral of the projected curve (its volume).
double Volume(const CVertexArray& curve)
{
    // With y as an area and x as a length the sum is a volume. An empty curve or a single point
    // gives 0.
    double v = 0.0;
    for (std::int64_t k = 1; k < curve.GetSize(); ++k)
        v += 0.5 * (curve[k].y + curve[k - 1].y) * (curve[k].x - curve[k - 1].x);
    return v;
}

} // namespace

TEST_F(MassDist, SpineLineFromGeometryDigitizingAndItsCurve)
{
    CMassenverteilung md;
    SCOPED_TRACE("no curve in the geometry: nothing changes");
    CGroupArray none(CString("none"));
    // A mesh is geometry but not a curve, so it must not count as a spine.
    none.Add(testsupport::BoxMesh(CVertex(0, 0, 0), CVertex(1, 1, 1)));
    EXPECT_FALSE(md.SetSpineLine(&none));
    EXPECT_TRUE(md.SpinePoints().IsEmpty());
    EXPECT_FALSE(md.SetSpineLine(nullptr));

    SCOPED_TRACE("a straight line");
    CGroupArray g(CString("spine"));
    g.Add(Line(CVertex(0, 0, 0), CVertex(300, 0, 0)));
    ASSERT_TRUE(md.SetSpineLine(&g));
    ASSERT_GE(md.SpinePoints().GetSize(), 2);
    EXPECT_EQ(md.CornerRadii(), std::vector<double>(std::size_t(md.SpinePoints().GetSize()), 50.0));
    ASSERT_NE(md.SpineCurve(), nullptr);
    EXPECT_EQ(md.SpineCurve()->GetColor(), 0xFF0000u);
    EXPECT_NEAR(md.SpineCurve()->GetLength(), 300.0, 1e-6);

    SCOPED_TRACE("digitizing 3 points after 5 keeps the first 3 radii");
    md.SpinePoints() = StraightSpine(CVertex(0, 0, 0), CVertex(40, 0, 0), 4);
    // Five different radii show which ones survive when the number of points drops to three.
    md.CornerRadii() = {1, 2, 3, 4, 5};
    // An argument of 1 collects a point and 2 ends the input. Only then do the collected points
    // replace the spine, and the buffer is released.
    for (double x : {0.0, 50.0, 100.0})
        EXPECT_EQ(md.DigitizeSpine(CVertex(x, x / 2, 0), 1), 1);
    md.DigitizeSpine(CVertex(), 2);
    EXPECT_EQ(md.SpinePoints().GetSize(), 3);
    EXPECT_EQ(md.CornerRadii(), (std::vector<double> {1, 2, 3}));
    EXPECT_EQ(md.DigitizingBuffer(), nullptr);

    SCOPED_TRACE("one point digitized: the spine stays");
    // One point makes no line, so ending here throws it away and keeps the three points from
    // before.
    md.DigitizeSpine(CVertex(7, 7, 7), 1);
    md.DigitizeSpine(CVertex(), 2);
    EXPECT_EQ(md.SpinePoints().GetSize(), 3);
    EXPECT_EQ(md.DigitizingBuffer(), nullptr);
    EXPECT_EQ(md.DigitizeSpine(CVertex(), 9), 1);

    SCOPED_TRACE("ends closer than 0.001: no curve");
    md.SpinePoints() = StraightSpine(CVertex(0, 0, 0), CVertex(0, 0, 0), 1);
    // The distance of 0.0005 is half the limit. The build must also drop the curve held from the
    // earlier steps.
    md.SpinePoints()[1] = CVertex(0.0005, 0, 0);
    md.BuildSpineCurve();
    EXPECT_EQ(md.SpineCurve(), nullptr);
}

TEST_F(MassDist, SpineDerivationWithoutASpineAborts)
{
    std::vector<CString> project;
    SetOutputCallback([&](std::int32_t channel, const CString& text) {
        if (channel == OUTPUT_PROJECT)
            project.push_back(text);
    });
    CMassenverteilung md;
    auto box = testsupport::BoxMesh(CVertex(0, 0, 0), CVertex(10, 10, 10));
    try {
        md.GenMassDataSpine(*box);
        // Without this line the test would pass when nothing is thrown, because the catch block
        // would simply be skipped.
        ADD_FAILURE() << "no exception";
    } catch (const CMassDisException& e) {
        EXPECT_EQ(e.Kind(), 0);
    }
    // The callback refers to the local list above, so it must be taken out before the test ends.
    // Later output would otherwise write to a list that no longer exists.
    SetOutputCallback(nullptr);
    ASSERT_EQ(project.size(), 1u);
    EXPECT_EQ(project[0], CString("Active spineline option, but spineline not found: abort."));
}

TEST(SpineProjection, SpreadsEachVolumeOverATriangleAroundItsStation)
{
    struct Case {
        const char* why;
        double length;
        std::int64_t station; // index into 0..segments
        double halfWidth;
    };
    // A length of 300 gives 3 mm, one hundredth of it, but 2000 gives 10 mm and not 20. At an end
    // station half of the triangle would lie off the spine, so the inner half is twice as high:
    // about 4/3 instead of 2/3 for 2 mm³ over 3 mm.
    const Case cases[] = {
        {"a spine of 300: 3 mm either side", 300.0, 1500, 3.0},
        {"a spine of 2000: 10 mm either side", 2000.0, 1500, 10.0},
        {"the first station: the inner half with the full volume", 300.0, 0, 3.0},
        {"the last station", 300.0, 3000, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CBrickMatrix m = Grid(2);
        for (SBrickCell& cell : m.cells)
            cell.depthMax = 0.0;
        m.At(1, 1).depthMax = 2.0; // a volume of 2 mm³
        // The station is set by hand, so the projection is tested without the search for the
        // nearest one.
        m.At(1, 1).station = static_cast<std::int32_t>(c.station);
        const CVertexArray spine = StraightSpine(CVertex(0, 0, 0), CVertex(c.length, 0, 0), 3000);
        const CVertexArray curve = m.ProjectToSpineLine(spine);
        // There is one curve point for each spine point, which is why the station can index the
        // curve below.
        ASSERT_EQ(curve.GetSize(), spine.GetSize());
        EXPECT_NEAR(Volume(curve), 2.0, 1e-9);
        const double o = curve[c.station].x;
        for (const CVertex& p : curve) {
            if (std::fabs(p.x - o) > c.halfWidth + 1e-9) {
                EXPECT_EQ(p.y, 0.0) << p.x;
            }
        }
    }
}

TEST(SpineFlowLines, CellsBehindAWallTakeTheirStationAroundIt)
{
    // A wall across most of the part between the spine (top row) and the cells below it.
    std::initializer_list<std::pair<int, int>> wall = {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}};
    // The eight spine points lie on the centres of the top row, so station k is straight above
    // column k. The wall leaves only columns 6 and 7 open.
    const CVertexArray spine = StraightSpine(CVertex(0.5, 7.5, 0.5), CVertex(7.5, 7.5, 0.5), 7);

    CBrickMatrix probe = Grid(8, wall);
    probe.AnalyzeSpineLine(spine);
    // Cell (2, 2) is centred at (2.5, 2.5) and station 2 at (2.5, 7.5). The line between them
    // crosses the empty cell (2, 4).
    ASSERT_EQ(probe.At(2, 2).station, 2);
    EXPECT_FALSE(probe.IsCellVisible(2, 2, spine[2])) << "the wall lies on the straight line";
    EXPECT_TRUE(probe.IsCellVisible(2, 6, spine[2]));
    EXPECT_TRUE(probe.IsCellVisible(7, 0, spine[7])) << "the open column";
    EXPECT_FALSE(probe.IsCellVisible(2, 2, CVertex(50, 50, 0.5))) << "a station off the grid is not visible";

    std::vector<std::vector<std::int32_t>> stations;
    for (int threads : {1, 2, 8}) {
        platform::SetParallelThreadCount(threads);
        CBrickMatrix m = Grid(8, wall);
        // The nearest stations must be known first, since the flow step starts from them and
        // changes only those of hidden cells.
        m.AnalyzeSpineLine(spine);
        m.CreateFlowLines(spine);
        std::vector<std::int32_t> s;
        for (const SBrickCell& c : m.cells)
            s.push_back(c.station);
        stations.push_back(s);
        SCOPED_TRACE(threads);
        EXPECT_GT(m.At(2, 2).station, 2) << "re-assigned towards the way round the wall";
        EXPECT_EQ(m.At(2, 6).station, 2) << "visible cells keep their nearest station";
        // The straight distance is 7.5 - 2.5 = 5, and a way round the wall cannot be shorter.
        EXPECT_GE(m.At(2, 2).flow, 5.0f);
    }
    platform::SetParallelThreadCount(0);
    // The whole station list must be equal for 1, 2 and 8 threads, so the order in which cells are
    // worked on may not affect the result.
    EXPECT_EQ(stations[1], stations[0]);
    EXPECT_EQ(stations[2], stations[0]);
}

TEST(SpineDerivation, AStraightSpineThroughABarMatchesTheAxisCurve)
{
    auto bar = testsupport::BoxMesh(CVertex(0, 0, 0), CVertex(200, 20, 20));
    SMDdesc profile;
    profile.mode = 1;
    // 200 cells of 1 mm: the station triangles (2 mm either side) add up to the area, up to a
    // cell centre taken by the station next to its nearest one (0.1 mm apart).
    const CVertexArray spine = StraightSpine(CVertex(0, 10, 10), CVertex(200, 10, 10), 2000);
    std::unique_ptr<CVertexArray> curve = GenMassDataSpine(profile, spine, *bar, 200);
    ASSERT_TRUE(curve);
    const CPoint2DArray points(*curve);
    // The samples stay 10 mm from the ends, well clear of the 2 mm triangles there. The step of
    // 7.3 moves them to different places within the cells. The section is 20 x 20 = 400 mm², and 8
    // is 2 % of it.
    for (double s = 10.0; s <= 190.0; s += 7.3)
        EXPECT_NEAR(points.Interpolate(s).y, 400.0, 8.0) << s;
    // The total includes the ends: 80000 mm³ within 800, so volume lost at the first or last
    // station would count here.
    EXPECT_NEAR(Volume(*curve), 200.0 * 400.0, 0.01 * 200.0 * 400.0);
}
