// Tessellating trimmed surfaces: the loops cut the structured mesh, the regions they enclose
// stay active, and the cut is watertight across patch borders.
#include "geometry/surfaces/BezSurf.h"

#include "geometry/core/VertexArray.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/surfaces/NurbsSurf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// A gently curved 2 x 1 surface over [0, 2] x [0, 1], one bilinear patch per unit.
CBezSurf Surface()
{
    CPointGrid net(3, 2);
    for (std::uint32_t r = 0; r < 2; ++r)
        for (std::uint32_t c = 0; c < 3; ++c)
            net(c, r) = CVertex(c, r, c == 1 ? 0.2 : 0.0);
    const std::vector<std::uint8_t> du{1, 1}, dv{1};
    return CBezSurf(net, du, dv, nullptr);
}

double PolygonArea(const CVertexArray& loop)
{
    double a = 0.0;
    for (std::int64_t i = 0; i + 1 < loop.GetSize(); ++i)
        a += loop.GetAt(i).x * loop.GetAt(i + 1).y - loop.GetAt(i + 1).x * loop.GetAt(i).y;
    return 0.5 * a;
}

double TrimActiveParamArea(const CTrirep& mesh)
{
    double a = 0.0;
    for (const CTripel& t : mesh.GetTriangles())
        if (t.active)
            a += t.ParamArea();
    return a;
}

// Edges of active triangles without an active neighbour: the open border of the active part.
int OpenActiveEdges(const CTrirep& mesh)
{
    int n = 0;
    for (const CTripel& t : mesh.GetTriangles())
        if (t.active)
            for (int k = 0; k < 3; ++k) {
                int back;
                const CTripel* o = t.LinkedNeighbour(k, back);
                n += (!o || !o->active) ? 1 : 0;
            }
    return n;
}

const CTridesign kDesign(0.01, 1000.0, 0.6108652381980153, 1, TRIDESIGN_DEFAULT);

TEST(SurfaceTrimMesh, LoopOnAMeshedUntrimmedSurfaceGivesATrimmedMesh)
{
    CBezSurf s = Surface();
    s.GenTrirep(kDesign);
    const CTrirep* untrimmed = s.GetTrirep<CTrirep>();
    ASSERT_NE(untrimmed, nullptr);
    EXPECT_NEAR(TrimActiveParamArea(*untrimmed), 2.0, 1e-12);

    // An outer loop across the patch border u = 1.
    const CVertexArray outer(std::vector<CVertex>{{0.3, 0.2, 0}, {1.7, 0.3, 0}, {1.5, 0.8, 0}, {0.4, 0.7, 0}, {0.3, 0.2, 0}});
    ASSERT_EQ(s.SetOuterTrimLoop(&outer), 1);
    ASSERT_EQ(s.GetTrimType(), TRIM_GENERAL);
    EXPECT_EQ(s.GetTrirepGeo(), nullptr);
    s.GenTrirep(kDesign);
    const CTrirep* mesh = s.GetTrirep<CTrirep>();
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->Has(TRIREP_FROM_SURFACE | TRIREP_REGIONS_CLASSIFIED));
    EXPECT_NEAR(TrimActiveParamArea(*mesh), PolygonArea(*s.GetTrimLoop(0)), 1e-9);

    // Every active triangle lies inside the loop, every inactive one outside; trim edges of
    // the outer loop carry EDGE_OUTERLOOP, and the active part's border is all trim edge.
    int trimEdges = 0;
    for (const CTripel& t : mesh->GetTriangles())
        for (int k = 0; k < 3; ++k) {
            int back;
            const CTripel* o = t.LinkedNeighbour(k, back);
            if (t.active && (!o || !o->active)) {
                EXPECT_TRUE(t.edgeFlags[k] & EDGE_PARFACE) << "triangle " << t.index;
                EXPECT_TRUE(t.edgeFlags[k] & EDGE_OUTERLOOP);
                EXPECT_TRUE(t.edgeFlags[k] & EDGE_INSIDE);
                ++trimEdges;
            }
        }
    EXPECT_GE(trimEdges, 4);

    // The loop crosses u = 1 twice; both crossings are mesh points, so the cut is closed there.
    int onBorder = 0;
    for (const CVertex& p : mesh->GetParamPoints())
        if (p.x == 1.0 && p.y > 0.2 && p.y < 0.8)
            ++onBorder;
    EXPECT_GE(onBorder, 2);
}

TEST(SurfaceTrimMesh, HoleLeavesOnlyItsOwnEdgesOpen)
{
    CBezSurf s = Surface();
    s.GenTrirep(kDesign);
    const int before = OpenActiveEdges(*s.GetTrirep<CTrirep>());
    const CVertexArray hole(std::vector<CVertex>{{0.6, 0.3, 0}, {0.6, 0.7, 0}, {1.4, 0.6, 0}, {1.3, 0.35, 0}, {0.6, 0.3, 0}});
    ASSERT_EQ(s.AddInnerTrimLoop(&hole), 1);
    ASSERT_EQ(s.GetTrimType(), TRIM_DOMAIN_HOLES);
    s.GenTrirep(kDesign);
    const CTrirep* mesh = s.GetTrirep<CTrirep>();
    ASSERT_NE(mesh, nullptr);
    EXPECT_NEAR(TrimActiveParamArea(*mesh), 2.0 - std::abs(PolygonArea(hole)), 1e-9);
    int holeEdges = 0;
    for (const CTripel& t : mesh->GetTriangles())
        if (t.active)
            for (int k = 0; k < 3; ++k)
                if ((t.edgeFlags[k] & EDGE_PARFACE) && !(t.edgeFlags[k] & EDGE_DOMAIN))
                    ++holeEdges;
    EXPECT_GE(holeEdges, 4);
    EXPECT_EQ(OpenActiveEdges(*mesh), before + holeEdges);
}

// A wavy bilinear surface of nu x nv unit patches.
CBezSurf Wavy(std::uint32_t nu, std::uint32_t nv)
{
    CPointGrid net(nu + 1, nv + 1);
    for (std::uint32_t r = 0; r <= nv; ++r)
        for (std::uint32_t c = 0; c <= nu; ++c)
            net(c, r) = CVertex(c, r, 0.3 * std::sin(1.3 * c) * std::cos(0.9 * r));
    const std::vector<std::uint8_t> du(nu, 1), dv(nv, 1);
    return CBezSurf(net, du, dv, nullptr);
}

CVertexArray ParamCircle(double cu, double cv, double r, int n)
{
    std::vector<CVertex> pts;
    for (int i = 0; i < n; ++i)
        pts.emplace_back(cu + r * std::cos(2 * M_PI * i / n), cv + r * std::sin(2 * M_PI * i / n), 0.0);
    pts.push_back(pts.front());
    return CVertexArray(std::move(pts));
}

TEST(SurfaceTrimMesh, CircularHolesAndOutlinesOverManyPatches)
{
    struct Case {
        const char* why;
        double cu, cv, r;
        bool hole;
        double sektol;
    };
    const Case cases[] = {
        {"hole across four patches", 2.0, 1.5, 0.7, true, 0.01},
        {"small hole inside one patch", 1.4, 0.6, 0.15, true, 0.05},
        {"outline over most of the surface", 2.0, 1.5, 1.4, false, 0.02},
        {"outline centred on a grid point, coarse design", 2.0, 2.0, 0.9, false, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CBezSurf s = Wavy(4, 3);
        const CVertexArray circle = ParamCircle(c.cu, c.cv, c.r, 48);
        if (c.hole) {
            ASSERT_EQ(s.AddInnerTrimLoop(&circle), 1);
        } else {
            ASSERT_EQ(s.SetOuterTrimLoop(&circle), 1);
        }
        s.GenTrirep(CTridesign(c.sektol, 1000.0, 0.6108652381980153, 1, TRIDESIGN_DEFAULT));
        const CTrirep* mesh = s.GetTrirep<CTrirep>();
        ASSERT_NE(mesh, nullptr);
        const double area = std::abs(PolygonArea(circle));
        EXPECT_NEAR(TrimActiveParamArea(*mesh), c.hole ? 12.0 - area : area, 1e-9);
        for (const CTripel& t : mesh->GetTriangles()) {
            EXPECT_GT(t.ParamArea(), 0.0) << "triangle " << t.index;
            for (int k = 0; k < 3; ++k) {
                int back;
                if (t.neighbour[k] >= 0) {
                    EXPECT_NE(t.LinkedNeighbour(k, back), nullptr);
                }
            }
        }
        // The trim edges of the active part run once around the circle.
        double length = 0.0;
        const auto params = mesh->GetParamPoints();
        for (const CTripel& t : mesh->GetTriangles())
            for (int k = 0; k < 3; ++k)
                if (t.active && (t.edgeFlags[k] & EDGE_PARFACE) && !(t.edgeFlags[k] & EDGE_DOMAIN))
                    length += params[std::size_t(t.param[(k + 1) % 3])].DistanceTo(params[std::size_t(t.param[(k + 2) % 3])]);
        double perimeter = 0.0;
        for (std::int64_t i = 0; i + 1 < circle.GetSize(); ++i)
            perimeter += circle.GetAt(i).DistanceTo(circle.GetAt(i + 1));
        EXPECT_NEAR(length, perimeter, 1e-9);
    }
}

} // namespace

// A cylinder face as the VDA-FS export writes it: the rational surface in Bezier form, its
// loop moved to integer spans. Along the top the loop runs in from a tip at a sharp angle, so
// the channel of one segment there is a fan of thin triangles that cannot be re-made in one
// go; halved, its pieces can. A segment left open joined the face with the rest of the domain
// and the whole face went inactive.
TEST(SurfaceTrimMesh, SegmentsWhoseChannelCannotBeForcedAtOnceStillCloseTheLoop)
{
    const CCnurb line(CVertex(-38.5, 5.5, 68.1), CVertex(-38.5, 5.5, 42.9));
    SRevolution rev;
    rev.axisPoint = CVertex(-38.5, 0, 0);
    rev.axisDirection = CVektor(0, 0, 1);
    rev.endAngle = 2 * std::numbers::pi;
    const std::unique_ptr<CNurbsSurf> cylinder = CNurbsSurf::Revolve(line, rev, CString("cylinder"));
    ASSERT_TRUE(cylinder);
    const CVertexArray loop(std::vector<CVertex>{
        {4.05111755, 0.634754759, 0}, {4.17340521, 0.61495479, 0}, {4.29509596, 0.599206349, 0},
        {4.29509596, 0.0833333333, 0}, {4.71238898, 0.0833333333, 0}, {4.71238898, 0.916666667, 0},
        {2.81302572, 0.916666667, 0}, {2.92753991, 0.890589194, 0}, {3.04729518, 0.863258196, 0},
        {3.17223823, 0.835161458, 0}, {3.2946118, 0.806812773, 0}, {3.41140547, 0.778750697, 0},
        {3.52286457, 0.751534677, 0}, {3.66422476, 0.717273483, 0}, {3.79817543, 0.686130454, 0},
        {3.92657723, 0.65853248, 0}, {4.05111755, 0.634754759, 0}});
    ASSERT_EQ(cylinder->SetOuterTrimLoop(&loop), 1);
    const std::unique_ptr<CGeo> bezier = cylinder->ToBezier(0.0252);
    auto* s = dynamic_cast<CBezSurf*>(bezier.get());
    ASSERT_NE(s, nullptr);
    s->RefineTrimLoops();
    s->GenTrirep(CTridesign(0.05, 1000.0, 0.26, 1, TRIDESIGN_DEFAULT));
    const CTrirep* mesh = s->GetTrirep<CTrirep>();
    ASSERT_NE(mesh, nullptr);
    const double area = std::fabs(PolygonArea(*s->GetTrimLoop(0)));
    EXPECT_NEAR(TrimActiveParamArea(*mesh), area, 1e-6 * area);
}
