/*
 * Checks cutting a surface with a family of parallel planes. SectionByPlanes stores its result on
 * the object; GetSectionResult exposes it by plane as nodes whose position holds the surface
 * parameters (u, v), while GetSection returns one plane's polylines as 3D points. A section call
 * therefore comes before either getter is read. The cases cover closed, trimmed, NURBS and grouped
 * geometry, and check that a display mesh attached to the surface survives the cut.
 */
#include "geometry/core/GeoAttachments.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "foundation/Progress.h"

#include "../mesh/MeshFixture.h"
#include "tests/geometry/surfaces/CurveFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using surfcurve_test::Cylinder;

// A flat plate of 3 x 3 bilinear patches: the point (u, v) lies at (u, v, v).
CBezSurf Plate()
{
    // Three degree-1 patches in a direction need 3 * 1 + 1 = 4 control points. With whole-number
    // coordinates the knots fall at u, v = 0, 1, 2, 3, so expected parameters can be read straight
    // off x and y.
    CPointGrid net(4, 4);
    for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t c = 0; c < 4; ++c)
            net(c, r) = CVertex(c, r, r);
    return CBezSurf(net, std::vector<std::uint8_t>{1, 1, 1}, std::vector<std::uint8_t>{1, 1, 1}, nullptr);
}

// Describes a single plane z = const: with the direction along z, the plane offset is the z value
// itself. First and last plane and both range ends coincide, so a caller wanting a family has to
// overwrite the count, the range and the last plane.
CSectionParams OnePlaneZ(double z)
{
    CSectionParams p;
    p.direction = CVektor(0, 0, 1);
    p.secondAxis = CVektor(0, 1, 0);
    p.planeCount = 1;
    p.firstPlane = p.lastPlane = p.rangeStart = p.rangeEnd = z;
    return p;
}

} // namespace

TEST(SurfaceSections, PlaneAcrossAClosedCylinderGivesOnePolylineWithBorderNodes)
{
    CBezSurf cylinder = Cylinder();
    cylinder.SectionByPlanes(OnePlaneZ(0.4));
    const CSectionResult* r = cylinder.GetSectionResult();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->planes.size(), 1u);
    ASSERT_EQ(r->planes[0].size(), 1u);
    const CPlaneSection::Line line = r->planes[0][0];
    // The ends lie at the two ends of the u range, on one 3D point.
    const double u0 = line.front().position.x, u1 = line.back().position.x;
    // The running direction of the polyline is left open, so the smaller and larger end are
    // compared instead of front and back.
    EXPECT_NEAR(std::min(u0, u1), 0.0, 1e-9);
    EXPECT_NEAR(std::max(u0, u1), 4.0, 1e-9);
    // u = 0 and u = 4 are different parameters for the same seam point; the section ends there
    // instead of joining up in parameter space.
    EXPECT_LT((cylinder.Evaluate(u0, line.front().position.y) - cylinder.Evaluate(u1, line.back().position.y)).Length(),
              1e-9);
    for (double border : {1.0, 2.0, 3.0}) {
        bool found = false;
        for (const SSectionPoint& p : line)
            found = found || std::fabs(p.position.x - border) < 1e-9;
        EXPECT_TRUE(found) << border;
    }
    // The borders u = 0, 1, 2, 3, 4 account for five nodes, so a sixth proves that a curved patch
    // was subdivided.
    EXPECT_GT(line.size(), 5u); // nodes inside the patches follow the arcs
    const auto section = cylinder.GetSection(0);
    ASSERT_NE(section, nullptr);
    for (const CVertex& p : section->Rows()[0]) {
        EXPECT_NEAR(p.z, 0.4, 1e-6);
        // A cubic Bezier quarter circle deviates from the true radius by about 2.7e-4, hence the
        // wider tolerance than for z.
        EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 3e-4); // cubic arcs
    }
    EXPECT_EQ(cylinder.GetSection(1), nullptr);
    EXPECT_EQ(cylinder.GetSection(-1), nullptr);
}

// Planes that miss the surface still get their own empty entry, which keeps the entry index equal
// to the plane index.
TEST(SurfaceSections, FamilyAboveTheSurfaceLeavesEveryEntryEmpty)
{
    CBezSurf cylinder = Cylinder();
    CSectionParams p = OnePlaneZ(2.0);
    p.planeCount = 3;
    p.rangeStart = 2;
    p.rangeEnd = 5;
    p.lastPlane = 4.5;
    cylinder.SectionByPlanes(p);
    ASSERT_NE(cylinder.GetSectionResult(), nullptr);
    ASSERT_EQ(cylinder.GetSectionResult()->planes.size(), 3u);
    for (const auto& plane : cylinder.GetSectionResult()->planes)
        EXPECT_TRUE(plane.empty());
}

TEST(SurfaceSections, PlanarPatchesGiveOnlyEntryAndExitNodes)
{
    CBezSurf plate = Plate();
    plate.SectionByPlanes(OnePlaneZ(1.5));
    const auto& planes = plate.GetSectionResult()->planes;
    ASSERT_EQ(planes[0].size(), 1u);
    // Neighbouring patches share their border node: three patches with two ends each give 4 nodes,
    // not 6, and flat patches need none in between.
    ASSERT_EQ(planes[0][0].size(), 4u); // u = 0, 1, 2, 3 at v = 1.5
    for (const SSectionPoint& p : planes[0][0])
        EXPECT_NEAR(p.position.y, 1.5, 1e-12);
}

TEST(SurfaceSections, HoleSplitsTheSectionWithoutTouchingTheMesh)
{
    // The hole covers u and v from 1 to 2, so the cut at v = 1.5 should leave u from 0 to 1 and
    // from 2 to 3. Since x = u on this plate, the 3D rows can be checked against the same numbers.
    CBezSurf plate = Plate();
    CVertexArray hole;
    for (const CVertex& p : {CVertex(1, 1, 0), CVertex(2, 1, 0), CVertex(2, 2, 0), CVertex(1, 2, 0), CVertex(1, 1, 0)})
        hole.Add(p);
    ASSERT_EQ(plate.AddInnerTrimLoop(&hole), 1);
    auto mesh = meshfix::UnitSquare();
    // Taken before ownership moves into the attachment, so the pointer can be compared after the
    // cut. The mesh need not match the plate, as only its identity is tested.
    CTrirep* display = mesh.get();
    plate.AddAttachment(MakeTrirepAttachment(std::move(mesh)));
    plate.SectionByPlanes(OnePlaneZ(1.5));
    const auto section = plate.GetSection(0);
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->Rows().size(), 2u);
    const CVertexArray& a = section->Rows()[0];
    const CVertexArray& b = section->Rows()[1];
    // Neither the order of the two rows nor their direction is assumed, so the outer ends are
    // found among all four end points.
    const double lo = std::min({a[0].x, a[a.GetUpperBound()].x, b[0].x, b[b.GetUpperBound()].x});
    const double hi = std::max({a[0].x, a[a.GetUpperBound()].x, b[0].x, b[b.GetUpperBound()].x});
    EXPECT_NEAR(lo, 0.0, 1e-9);
    EXPECT_NEAR(hi, 3.0, 1e-9);
    for (const CVertexArray* row : {&a, &b})
        for (const CVertex& p : *row)
            EXPECT_FALSE(p.x > 1 + 1e-9 && p.x < 2 - 1e-9) << p.x; // nothing inside the hole
    EXPECT_EQ(plate.GetTrirepGeo(), display); // the display mesh stays
}

// Compares the two sections point by point, so node count, order and direction have to agree as
// well as the shape.
TEST(SurfaceSections, NurbsSurfaceSectionsLikeItsBezierForm)
{
    const CBezSurf cylinder = Cylinder();
    auto nurbs = cylinder.ToNurbs();
    ASSERT_NE(nurbs, nullptr);
    nurbs->SectionByPlanes(OnePlaneZ(0.7));
    auto bezier = nurbs->ToBezier(0.01);
    bezier->SectionByPlanes(OnePlaneZ(0.7));
    const auto a = nurbs->GetSection(0);
    const auto b = bezier->GetSection(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->Rows().size(), b->Rows().size());
    ASSERT_EQ(a->Rows()[0].GetSize(), b->Rows()[0].GetSize());
    for (std::int64_t i = 0; i < a->Rows()[0].GetSize(); ++i)
        EXPECT_LT((a->Rows()[0][i] - b->Rows()[0][i]).Length(), 1e-9);
}

TEST(GroupSections, SurfacesFirstThenTheFirstMeshOnly)
{
    std::vector<CString> texts;
    SetProgressCallbacks([](ProgressMsg, std::int32_t) { return 1; },
                         [&texts](ProgressMsg, const CString& t) {
                             texts.push_back(t);
                             return 1;
                         });
    // An empty group yields code 2 and reports no progress text, whereas the successful runs below
    // return 0.
    CGroupArray empty(CString("nothing"));
    EXPECT_EQ(empty.SectionByPlanesReport(OnePlaneZ(0.5)), 2);
    EXPECT_TRUE(texts.empty());

    // Surfaces and a mesh with an older result: only the surfaces are cut, and the mesh's
    // old result is gone rather than added to this run's sections.
    CGroupArray mixed(CString(std::string(120, 'n')));
    mixed.Add(std::make_unique<CBezSurf>(Cylinder()));
    auto tube = meshfix::UnitSquare();
    // Plants an older result so that the null check after the run shows it was removed, not merely
    // never set.
    tube->SetSectionResult(std::make_unique<CSectionResult>());
    CTrirep* mesh = tube.get();
    mixed.Add(std::move(tube));
    EXPECT_EQ(mixed.SectionByPlanesReport(OnePlaneZ(0.5)), 0);
    EXPECT_EQ(mesh->GetSectionResult(), nullptr);
    ASSERT_NE(mixed.GetSection(0), nullptr);
    EXPECT_EQ(mixed.GetSection(0)->Rows().size(), 1u);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], CString("Preparing geometry: " + std::string(120, 'n'))); // not cut at 80
    EXPECT_EQ(texts[1], CString("Processing surface: 1 / 1"));

    // Meshes only: the first one.
    CGroupArray meshes(CString("m"));
    meshes.Add(meshfix::UnitSquare());
    meshes.Add(meshfix::UnitSquare());
    CSectionParams across;
    across.planeCount = 1;
    across.rangeEnd = 1;
    across.firstPlane = 0.5;
    EXPECT_EQ(meshes.SectionByPlanesReport(across), 0);
    EXPECT_NE(static_cast<CTrirep*>(meshes.GetAt(0))->GetSectionResult(), nullptr);
    EXPECT_EQ(static_cast<CTrirep*>(meshes.GetAt(1))->GetSectionResult(), nullptr);
    // The text callback refers to the local vector texts, so it must not stay registered once this
    // test has ended.
    SetProgressCallbacks(nullptr, nullptr);
}

TEST(SurfaceSections, GeneralTrimKeepsOnlyTheFaceAndLeavesTheDisplayMesh)
{
    // A diamond |u - 1.5| + |v - 1.5| <= 1.2 on the plate, with a square hole of half width 0.2
    // in its middle; the plane z = s cuts the plate along v = s.
    CBezSurf plate = Plate();
    // Both loops repeat their first point to close. The outer loop comes first and runs
    // counter-clockwise in (u, v), the hole clockwise.
    auto loops = std::make_unique<CVertexMatrix>();
    CVertexArray outer, hole;
    for (const CVertex& p : {CVertex(1.5, 0.3, 0), CVertex(2.7, 1.5, 0), CVertex(1.5, 2.7, 0), CVertex(0.3, 1.5, 0),
                             CVertex(1.5, 0.3, 0)})
        outer.Add(p);
    for (const CVertex& p : {CVertex(1.3, 1.3, 0), CVertex(1.3, 1.7, 0), CVertex(1.7, 1.7, 0), CVertex(1.7, 1.3, 0),
                             CVertex(1.3, 1.3, 0)})
        hole.Add(p);
    loops->Rows().push_back(outer);
    loops->Rows().push_back(hole);
    plate.SetTrimLoopMatrix(std::move(loops));
    ASSERT_EQ(plate.GetTrimType(), TRIM_GENERAL);
    plate.GenTrirepAuto();
    const CTrirep* display = plate.GetTrirep();
    ASSERT_NE(display, nullptr);
    // The count is saved by value because display points at the live mesh; comparing the pointer
    // alone would miss a mesh altered in place.
    const std::int32_t triangles = display->GetElementCount();

    struct SCase {
        double v;
        std::vector<std::pair<double, double>> pieces; // u ranges, ascending
    };
    // At v = 0.6 the diamond leaves |u - 1.5| <= 1.2 - 0.9 = 0.3, so u runs from 1.2 to 1.8, clear
    // of the hole, which spans v from 1.3 to 1.7. At v = 1.5 the full width 0.3 to 2.7 is split by
    // the hole at 1.3 and 1.7. v = 2.4 mirrors the first case.
    const std::vector<SCase> cases = {
        {0.6, {{1.2, 1.8}}}, {1.5, {{0.3, 1.3}, {1.7, 2.7}}}, {2.4, {{1.2, 1.8}}}};
    for (const SCase& c : cases) {
        // The same surface is cut again for each case, so the piece count also shows that a new
        // result replaces the previous one.
        plate.SectionByPlanes(OnePlaneZ(c.v));
        ASSERT_NE(plate.GetSectionResult(), nullptr);
        const auto& lines = plate.GetSectionResult()->planes[0];
        ASSERT_EQ(lines.size(), c.pieces.size()) << c.v;
        std::vector<std::pair<double, double>> found;
        for (const CPlaneSection::Line line : lines) {
            ASSERT_GE(line.size(), 2u);
            for (const SSectionPoint& p : line) {
                const double u = p.position.x, v = p.position.y;
                EXPECT_NEAR(v, c.v, 1e-9);
                EXPECT_LE(std::fabs(u - 1.5) + std::fabs(v - 1.5), 1.2 + 1e-9) << u << " " << v;
                // The margin of 1e-9 admits nodes lying on the hole's border, where the pieces
                // end.
                EXPECT_FALSE(std::fabs(u - 1.5) < 0.2 - 1e-9 && std::fabs(v - 1.5) < 0.2 - 1e-9) << u << " " << v;
            }
            found.emplace_back(std::min(line.front().position.x, line.back().position.x),
                               std::max(line.front().position.x, line.back().position.x));
        }
        // Pieces may come in any order; sorting by lower end lines them up with the ascending
        // expected ranges.
        std::sort(found.begin(), found.end());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(found[i].first, c.pieces[i].first, 1e-9) << c.v;
            EXPECT_NEAR(found[i].second, c.pieces[i].second, 1e-9) << c.v;
        }
    }
    EXPECT_EQ(plate.GetTrirep(), display); // the display mesh stays, as it was
    EXPECT_EQ(display->GetElementCount(), triangles);
}
