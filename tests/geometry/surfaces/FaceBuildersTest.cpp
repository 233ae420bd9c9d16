#include "geometry/surfaces/FaceBuilders.h"

#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/Conical.h"
#include "geometry/surfaces/FaceLoopFit.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"

#include "foundation/settings/Tridesign.h"
#include "geometry/core/Plane.h"
#include "geometry/core/RefusedGeometry.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Composite.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "geometry/mesh/Trirep.h"
#include "tests/geometry/GeoExpect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace {

// A closed polyline through the points as a one-segment-per-leg curve.
std::unique_ptr<CCseg> BuilderPolyline(std::vector<CVertex> points)
{
    points.push_back(points.front());
    CPointGrid grid(static_cast<std::uint32_t>(points.size()), 1);
    for (std::size_t i = 0; i < points.size(); ++i)
        grid(static_cast<std::uint32_t>(i), 0) = points[i];
    return std::make_unique<CCseg>(grid, static_cast<int>(points.size() - 1), 1);
}

// Loops in model space: x 2 .. 52 (margin 1, the cap), y 3 .. 7 (margin 0.4), at height z.
CFaceLoops BuilderRectangle(double z, std::int32_t loopSpace = 0)
{
    CFaceLoops loops;
    loops.SetOuterLoop(BuilderPolyline({{2, 3, z}, {52, 3, z}, {52, 7, z}, {2, 7, z}}));
    loops.loopSpace = loopSpace;
    return loops;
}

} // namespace

TEST(FaceBuilders, PlanarBezierFaceCoversTheLoopsWithCappedMargins)
{
    CFaceLoops loops = BuilderRectangle(2);
    const CBezSurf face(CPlane(CVertex(10, 10, 2), CVektor(0, 0, 1)), loops, CVektor(1, 0.5, 7), "Center");
    // u along the direction's in-plane part; the loops are not square to it, so only the
    // projection onto it is checked exactly.
    const CVektor x = CVektor(1, 0.5, 0).Normalized(), y = CVektor(0, 0, 1).Cross(x);
    const CVertex corners[] = {{2, 3, 2}, {52, 3, 2}, {52, 7, 2}, {2, 7, 2}};
    double xmin = 1e9, xmax = -1e9, ymin = 1e9, ymax = -1e9;
    for (const CVertex& c : corners) {
        const double px = (c - CVertex()).Dot(x), py = (c - CVertex()).Dot(y);
        xmin = std::min(xmin, px), xmax = std::max(xmax, px), ymin = std::min(ymin, py), ymax = std::max(ymax, py);
    }
    const double mx = std::min(0.1 * (xmax - xmin), 1.0), my = std::min(0.1 * (ymax - ymin), 1.0);
    EXPECT_NEAR((face.Evaluate(0, 0) - CVertex()).Dot(x), xmin - mx, 1e-9);
    EXPECT_NEAR((face.Evaluate(1, 1) - CVertex()).Dot(x), xmax + mx, 1e-9);
    EXPECT_NEAR((face.Evaluate(0, 0) - CVertex()).Dot(y), ymin - my, 1e-9);
    EXPECT_NEAR((face.Evaluate(1, 1) - CVertex()).Dot(y), ymax + my, 1e-9);
    EXPECT_NEAR(face.Evaluate(0.3, 0.8).z, 2, 1e-12);
    EXPECT_EQ(face.GetName(), CString("Center"));
    // Loop space 0: fitted, but no loops.
    EXPECT_EQ(face.GetTrimLoopCount(), 0);
    loops.Destroy();
}

TEST(FaceBuilders, MarginsOfOneAndOfATenth)
{
    // Along x the extent is 50 (margin 1), along y 4 (margin 0.4). The unit square starts
    // at the plane's origin, away from the loops.
    CFaceLoops loops = BuilderRectangle(0);
    const CBezSurf bez(CPlane(CVertex(20, 5, 0), CVektor(0, 0, 1)), loops, CVektor(1, 0, 0), "Base");
    ExpectNear(bez.Evaluate(0, 0), CVertex(1, 2.6, 0), 1e-12);
    ExpectNear(bez.Evaluate(1, 0), CVertex(53, 2.6, 0), 1e-12);
    ExpectNear(bez.Evaluate(1, 1), CVertex(53, 7.4, 0), 1e-12);
    ExpectNear(bez.Evaluate(0, 1), CVertex(1, 7.4, 0), 1e-12);

    // The NURBS face: the plane's own in-plane frame, the same margins along it.
    const CPlane plane(CVertex(20, 5, 0), CVektor(0, 0, 1));
    const CNurbsSurf nurbs(plane, loops);
    EXPECT_FALSE(nurbs.IsRational());
    EXPECT_EQ(nurbs.GetName(), CString());
    const SPlaneFrame f = plane.ProjectDirection(CVektor());
    ExpectNear(nurbs.Evaluate(1, 0) - nurbs.Evaluate(0, 0), f.u * ((f.u.x != 0) ? 52 : 4.8), 1e-12);
    ExpectNear(nurbs.Evaluate(0, 1) - nurbs.Evaluate(0, 0), f.v * ((f.v.x != 0) ? 52 : 4.8), 1e-12);
    double xmin = 1e9, ymin = 1e9;
    for (const double u : {0.0, 1.0})
        for (const double v : {0.0, 1.0})
            xmin = std::min(xmin, nurbs.Evaluate(u, v).x), ymin = std::min(ymin, nurbs.Evaluate(u, v).y);
    EXPECT_NEAR(xmin, 1, 1e-12);
    EXPECT_NEAR(ymin, 2.6, 1e-12);
    loops.Destroy();
}

TEST(FaceBuilders, ExtrudedFaceIsAFittedCopy)
{
    // A wall along x, extruded 1 upwards; the loops reach from z = 2 to z = 6.
    const CBezSurf wall(CEdge(CVertex(0, 0, 0), CVertex(10, 0, 0)), CVektor(0, 0, 1), "Rulesurf");
    CFaceLoops loops;
    loops.SetOuterLoop(BuilderPolyline({{1, 0, 2}, {9, 0, 2}, {9, 0, 6}, {1, 0, 6}}));
    const std::unique_ptr<CSurface> face = wall.CreateExtrudedFace(CVektor(0, 0, 5), loops);
    ASSERT_TRUE(face);
    EXPECT_TRUE(face->IsBezSurf());
    ExpectNear(face->Evaluate(0, 0), CVertex(0, 0, 1.6), 1e-12);
    ExpectNear(face->Evaluate(1, 1), CVertex(10, 0, 6.4), 1e-12);
    // The surface it was called on stays as it was.
    ExpectNear(wall.Evaluate(1, 1), CVertex(10, 0, 1), 1e-12);
    loops.Destroy();
}

TEST(FaceBuilders, TangentPlane)
{
    // A twisted bilinear patch: the normal differs at every corner.
    CPointGrid g(2, 2);
    g(0, 0) = CVertex(0, 0, 0);
    g(1, 0) = CVertex(1, 0, 0);
    g(0, 1) = CVertex(0, 1, 0);
    g(1, 1) = CVertex(1, 1, 1);
    CBezSurf s(g, COrder({1}), COrder({1}), nullptr);

    // Untrimmed: through (umin, vmin) with the normal at (umin, vmax).
    CPlane p = s.GetTangentPlane();
    ExpectNear(p.GetStartPoint(), CVertex(0, 0, 0));
    ExpectNear(p.GetNormal(), s.GetNormal(0, 1).Normalized(), 1e-12);
    EXPECT_NE(p.GetNormal(), s.GetNormal(0, 0).Normalized());

    // Trimmed: at the first point of the last loop.
    CVertexArray outer, hole;
    for (const CVertex& q : {CVertex(0, 0, 0), CVertex(1, 0, 0), CVertex(1, 1, 0), CVertex(0, 1, 0), CVertex(0, 0, 0)})
        outer.Add(q);
    for (const CVertex& q : {CVertex(0.6, 0.3, 0), CVertex(0.3, 0.3, 0), CVertex(0.3, 0.6, 0), CVertex(0.6, 0.3, 0)})
        hole.Add(q);
    s.SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(std::vector<CVertexArray>{outer, hole}));
    p = s.GetTangentPlane();
    ExpectNear(p.GetStartPoint(), s.Evaluate(0.6, 0.3), 1e-12);
    ExpectNear(p.GetNormal(), s.GetNormal(0.6, 0.3).Normalized(), 1e-12);

    // An empty last loop is refused.
    s.SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(std::vector<CVertexArray>{outer, CVertexArray()}));
    EXPECT_THROW(s.GetTangentPlane(), CRefusedGeometry);
}

TEST(FaceBuilders, SurfaceKindFollowsTheCurveKind)
{
    const CEdge edge(CVertex(1, 0, 0), CVertex(2, 0, 3));
    const std::unique_ptr<CGeo> nurbs = edge.ToNurbs();
    ASSERT_TRUE(nurbs && nurbs->IsCnurb());
    CPointGrid grid(3, 1);
    grid(0, 0) = CVertex(1, 0, 0);
    grid(1, 0) = CVertex(2, 0, 1);
    grid(2, 0) = CVertex(1.5, 0, 3);
    const CCseg cseg(grid, 2);
    const CCircle circle(CVertex(0, 0, 0), 2);
    const CComposite composite({CVertex(1, 0, 0), CVertex(2, 0, 1), CVertex(2, 0, 3)}, {0, 0, 0});
    SRevolutionAxis axis;
    axis.direction = CVektor(0, 0, 1);
    axis.endAngle = 3.0;

    enum Kind { NONE, BEZ, NURBS };
    auto kind = [](const std::unique_ptr<CSurface>& s) { return !s ? NONE : s->IsBezSurf() ? BEZ : NURBS; };
    struct Case {
        const char* what;
        const CGeo* curve;
        Kind extrusion, revolution;
    } const cases[] = {
        {"edge", &edge, BEZ, NURBS},
        {"cseg", &cseg, BEZ, BEZ},
        {"cnurb", nurbs.get(), NURBS, NURBS},
        {"circle", &circle, NONE, NONE},
        {"composite", &composite, NONE, NURBS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto extruded = CreateExtrusion(*c.curve, CVektor(0, 1, 0), "Rulesurf");
        EXPECT_EQ(kind(extruded), c.extrusion);
        const auto revolved = Revolve(*c.curve, axis, "Rotsurf");
        EXPECT_EQ(kind(revolved), c.revolution);
        if (revolved) // the profile's start swung by the start angle 0 stays where it was
            ExpectNear(revolved->Evaluate(0, 0), c.curve->GetStartPoint(), 1e-9);
    }
    const auto edgeWall = CreateExtrusion(edge, CVektor(0, 1, 0), "Rulesurf");
    EXPECT_EQ(edgeWall->GetNu() * edgeWall->GetNv(), 1);

    // Ruled: two CCseg give a Bezier surface; a CCnurb with a CCseg a NURBS surface.
    const CCseg other = [] {
        CPointGrid g(3, 1);
        g(0, 0) = CVertex(0, 5, 0);
        g(1, 0) = CVertex(1, 5, 1);
        g(2, 0) = CVertex(0, 5, 3);
        return CCseg(g, 2);
    }();
    EXPECT_EQ(kind(CreateRuled(cseg, other, "Rulesurf")), BEZ);
    const auto mixed = CreateRuled(*nurbs, cseg, "Rulesurf");
    EXPECT_EQ(kind(mixed), NURBS);
    EXPECT_EQ(kind(CreateRuled(circle, cseg, "Rulesurf")), NONE);
}

TEST(FaceBuilders, ToolConeSpansItsHeightAndRadii)
{
    const std::unique_ptr<CBezSurf> cone = CreateToolConeSurface(10, 5, "Tool");
    ASSERT_TRUE(cone);
    const SParamRange r = cone->GetParameterRange();
    double zmin = 1e9, zmax = -1e9, rmin = 1e9, rmax = -1e9;
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 8; ++j) {
            // u around the axis (knots at quarter turns), v along the profile's 4 legs.
            const double u = r.umin + (r.umax - r.umin) * j / 8.0, v = r.vmin + (r.vmax - r.vmin) * i / 4.0;
            const CVertex p = cone->Evaluate(u, v);
            zmin = std::min(zmin, p.z), zmax = std::max(zmax, p.z);
            const double radius = std::hypot(p.x, p.y);
            rmin = std::min(rmin, radius), rmax = std::max(rmax, radius);
        }
    EXPECT_NEAR(zmin, -10, 1e-9);
    EXPECT_NEAR(zmax, 10, 1e-9);
    EXPECT_NEAR(rmin, 0.01, 1e-3);
    EXPECT_NEAR(rmax, 5, 5e-3);
    EXPECT_TRUE(cone->IsClosedU());
    ExpectNear(cone->Evaluate(r.umin, r.vmin), CVertex(0.01, 0, -10), 1e-12);
}

TEST(FaceBuilders, ConicalFaceStaysWhereTheConeHasWidth)
{
    struct Case {
        const char* what;
        double halfAngle, low, high;
    } const cases[] = {
        // Cylinder: a tenth of the extent 4 on both sides.
        {"cylinder", 0.0, -1.4, 3.4},
        // 45 degrees, apex at z = -1 where the loops begin: the low plane where the cone is
        // 0.001 wide.
        {"cone to the apex", std::numbers::pi / 4, -0.999, 3.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CConical cone(CVertex(0, 0, 0), CVektor(0, 0, 1), 1.0, c.halfAngle, CVektor(1, 0, 0));
        CFaceLoops loops;
        loops.SetOuterLoop(BuilderPolyline({{0, 0, -1}, {1, 0, 3}, {0, 1, 3}}));
        const std::unique_ptr<CNurbsSurf> face = cone.CreateTrimmedFace(loops);
        ASSERT_TRUE(face);
        const SParamRange r = face->GetParameterRange();
        for (const double u : {r.umin, 0.5 * (r.umin + r.umax), r.umax}) {
            EXPECT_NEAR(face->Evaluate(u, r.vmin).z, c.low, 1e-9);
            EXPECT_NEAR(face->Evaluate(u, r.vmax).z, c.high, 1e-9);
        }
        EXPECT_EQ(face->GetTrimLoopCount(), 0);
        loops.Destroy();
    }
    CFaceLoops none;
    EXPECT_FALSE(CConical().CreateTrimmedFace(none));
}

// A face between two loops that each run once round the axis is the band between their planes:
// the surface ends on them, untrimmed. The loops may be given either way round.
TEST(FaceBuilders, ConicalFaceBetweenTwoLoopsRoundTheAxisIsTheBandBetweenThem)
{
    constexpr double pi = std::numbers::pi;
    // The ellipse where the plane z = 2 + x / 2 cuts the unit cylinder about z, as a polygon.
    std::vector<CVertex> ellipse;
    for (int i = 0; i < 72; ++i) {
        const double a = 2 * pi * i / 72;
        ellipse.push_back(CVertex(std::cos(a), std::sin(a), 2 + 0.5 * std::cos(a)));
    }
    struct Case {
        const char* what;
        CConical cone;
        std::unique_ptr<CGeo> first, second;
        double zmin, zmax; // the band's reach along the axis
    };
    Case cases[] = {
        {"cylinder between a circle and an aslant ellipse",
         CConical(CVertex(0, 0, 0), CVektor(0, 0, 1), 1.0, 0.0, CVektor(1, 0, 0)),
         std::make_unique<CCnurb>(CVertex(0, 0, 0), 0.0, 2 * pi, 1.0), BuilderPolyline(ellipse), 0.0, 2.5},
        {"cone between two circles, the higher one first",
         CConical(CVertex(0, 0, 0), CVektor(0, 0, 1), 1.0, pi / 4, CVektor(1, 0, 0)),
         std::make_unique<CCnurb>(CVertex(0, 0, 3), 0.0, 2 * pi, 4.0),
         std::make_unique<CCnurb>(CVertex(0, 0, 1), 0.0, 2 * pi, 2.0), 1.0, 3.0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFaceLoops loops;
        loops.loopSpace = LOOPS_IN_MODEL_SPACE;
        loops.trimKind = TRIM_GENERAL;
        loops.SetOuterLoop(std::move(c.first));
        loops.AddInnerLoop(std::move(c.second));
        const std::unique_ptr<CNurbsSurf> face = c.cone.CreateTrimmedFace(loops);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->GetTrimLoopCount(), 0);
        EXPECT_LT(FaceBorderDeviation(*face, loops, 1.0), 0.01);
        SBox3D box;
        const SParamRange r = face->GetParameterRange();
        for (int i = 0; i <= 16; ++i) {
            box.Add(face->Evaluate(r.umin + (r.umax - r.umin) * i / 16, r.vmin));
            box.Add(face->Evaluate(r.umin + (r.umax - r.umin) * i / 16, r.vmax));
        }
        EXPECT_NEAR(box.zmin, c.zmin, 1e-3);
        EXPECT_NEAR(box.zmax, c.zmax, 1e-3);
        loops.Destroy();
    }
}

// A face on a tube (a closed profile extruded) between two loops round it is the band between
// their planes, untrimmed and closed round: trimmed by them, each loop ran the whole width of
// the parameter plane, and the cut kept the two ends beyond the loops instead of the band.
TEST(FaceBuilders, ExtrudedFaceBetweenTwoLoopsRoundATubeIsTheBandBetweenThem)
{
    // A square tube of side 10 along z; the loops round it at z = 2 and z = 5.
    const std::unique_ptr<CCseg> square = BuilderPolyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    const std::unique_ptr<CSurface> tube = CreateExtrusion(*square, CVektor(0, 0, 100), "Intersurf1");
    ASSERT_TRUE(tube);
    EXPECT_TRUE(tube->IsClosedU());
    CFaceLoops loops;
    loops.loopSpace = LOOPS_IN_MODEL_SPACE;
    loops.trimKind = TRIM_GENERAL;
    loops.SetOuterLoop(BuilderPolyline({{0, 0, 2}, {10, 0, 2}, {10, 10, 2}, {0, 10, 2}}));
    loops.AddInnerLoop(BuilderPolyline({{0, 0, 5}, {0, 10, 5}, {10, 10, 5}, {10, 0, 5}}));
    const std::unique_ptr<CSurface> face = tube->CreateExtrudedFace(CVektor(0, 0, 1), loops);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->GetTrimLoopCount(), 0);
    EXPECT_LT(FaceBorderDeviation(*face, loops, 1.0), 1e-9);
    // Its area, from a mesh of its flat sides: four sides 10 wide and 3 high.
    face->GenTrirep(CTridesign(0.01, 1000.0, 0.26, 1, TRIDESIGN_DEFAULT));
    const CTrirep* mesh = face->GetTrirep();
    ASSERT_TRUE(mesh);
    double area = 0.0;
    for (const CTripel& t : mesh->GetTriangles())
        if (t.active) {
            const auto p = mesh->GetParamPoints();
            const CVertex a = face->Evaluate(p[t.param[0]].x, p[t.param[0]].y);
            const CVertex b = face->Evaluate(p[t.param[1]].x, p[t.param[1]].y);
            const CVertex c = face->Evaluate(p[t.param[2]].x, p[t.param[2]].y);
            area += 0.5 * (b - a).Cross(c - a).Length();
        }
    EXPECT_NEAR(area, 120.0, 1e-6);
    loops.Destroy();
}
