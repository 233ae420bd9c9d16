// The first-intersection search: the sweep order of a mesh, the answer and contact point of
// the parallel search at several thread counts (run under ThreadSanitizer too). The pair that
// gives the point is the one first in the sweep order, so the point must not change with the
// thread count or from run to run.
#include "MeshFixture.h"

#include "geometry/mesh/TrirepSweep.h"
#include "platform/ParallelFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

namespace {

using meshfix::MakeMesh;

// A grid of nu x nv squares, two triangles each, over the parameter square [0, 1]^2: parameter
// points (u, v, 0), 3D points f(u, v); neighbours linked, box current.
std::unique_ptr<CTrirep> SweepGrid(int nu, int nv, const std::function<CVertex(double, double)>& f)
{
    auto mesh = std::make_unique<CTrirep>();
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i) {
            const double u = double(i) / nu, v = double(j) / nv;
            mesh->AddParamPoint(CVertex(u, v, 0));
            mesh->AddPoint(f(u, v));
        }
    const auto at = [nu](int i, int j) { return j * (nu + 1) + i; };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const int c[2][3] = {{at(i, j), at(i + 1, j), at(i, j + 1)}, {at(i + 1, j + 1), at(i, j + 1), at(i + 1, j)}};
            for (const auto& corners : c) {
                CTripel t;
                t.active = 1;
                for (int k = 0; k < 3; ++k)
                    t.param[k] = t.point[k] = corners[k];
                mesh->AddTriangle(t);
            }
        }
    meshfix::LinkNeighbours(*mesh);
    return mesh;
}

// What the caller of the search does right before it: the mesh box.
void Prepare(CTrirep& mesh)
{
    mesh.CalcBoundingBox();
}

// The sweep order: keys not decreasing, every triangle at its own position.
void ExpectSorted(const CTrirep& mesh)
{
    const auto tris = mesh.GetTriangles();
    double last = -DBL_MAX;
    for (const CTripel& t : tris) {
        ASSERT_EQ(t.index, &t - tris.data());
        const double key = t.active ? t.MinProjection() : DBL_MAX;
        ASSERT_GE(key, last) << "triangle " << t.index;
        last = key;
    }
}

// The contact point lies in the (u, v, 0) plane, inside the parameter triangle of some active
// triangle of the first mesh.
void ExpectInSomeParameterTriangle(const CTrirep& a, const CVertex& p)
{
    EXPECT_NEAR(p.z, 0.0, 1e-9);
    const auto params = a.GetParamPoints();
    for (const CTripel& t : a.GetTriangles()) {
        if (!t.active)
            continue;
        const CVertex& p0 = params[t.param[0]];
        const CVertex& p1 = params[t.param[1]];
        const CVertex& p2 = params[t.param[2]];
        const auto side = [&p](const CVertex& s, const CVertex& e) {
            return (e.x - s.x) * (p.y - s.y) - (e.y - s.y) * (p.x - s.x);
        };
        const double area = side(p0, p1) + side(p1, p2) + side(p2, p0) > 0 ? 1.0 : -1.0;
        if (area * side(p0, p1) >= -1e-9 && area * side(p1, p2) >= -1e-9 && area * side(p2, p0) >= -1e-9)
            return;
    }
    ADD_FAILURE() << "contact (" << p.x << ", " << p.y << ", " << p.z << ") in no parameter triangle";
}

// Runs with one thread count and puts the setting back.
struct SWorkers {
    explicit SWorkers(int n) { platform::SetParallelThreadCount(n); }
    ~SWorkers() { platform::SetParallelThreadCount(0); }
};

constexpr int kWorkerCounts[] = {1, 2, 3, 4, 8};

// A tilted sheet and one crossing it along a line, both 20 x 20; the first sheet is also given
// in its own 3D placement so that parameter and space points differ.
CVertex TiltedSheet(double u, double v)
{
    return {10.0 + 4.0 * u, 3.0 * v, 1.0 + 0.5 * u + 0.2 * v};
}
CVertex CrossingSheet(double u, double v)
{
    return {10.0 + 4.0 * u, 3.0 * v, 2.0 - 1.5 * u};
}
CVertex ParallelSheet(double u, double v)
{
    return {10.0 + 4.0 * u, 3.0 * v, 1.4 + 0.5 * u + 0.2 * v};
}

// ---- sort

TEST(MeshFirstIntersectionSort, StableWithInactiveLastAndLinksFollowing)
{
    // A strip of squares along x, added from the right: squares i share the key i for both of
    // their triangles. Square 1 is inactive.
    std::vector<CVertex> points;
    for (int i = 0; i <= 4; ++i) {
        points.push_back(CVertex(i, 0, 0));
        points.push_back(CVertex(i, 1, 0));
    }
    std::vector<std::array<int, 3>> corners;
    for (int i = 3; i >= 0; --i) {
        const int b = 2 * i;
        corners.push_back({b, b + 2, b + 1});
        corners.push_back({b + 3, b + 1, b + 2});
    }
    auto mesh = MakeMesh(points, corners);
    const std::int32_t state = mesh->GetState();
    // Original identity in the patch number and the iso tile (the texture coordinates beside
    // the triangles: TrirepEvaluateTest).
    for (CTripel& t : mesh->Triangles()) {
        t.patch = t.index;
        mesh->SetIsoTile(t.index, 100 + t.index);
        if (t.param[0] == 2 || t.param[0] == 5) // the two triangles of square 1
            t.active = 0;
    }
    // Links by original identity (-1 for none).
    std::vector<std::array<int, 3>> links;
    for (const CTripel& t : mesh->GetTriangles())
        links.push_back({t.neighbour[0], t.neighbour[1], t.neighbour[2]});

    mesh->SortTrianglesForSweep();
    ExpectSorted(*mesh);
    const auto tris = mesh->GetTriangles();
    // Squares 0, 2, 3 in key order, each pair in its old order (lower before upper), then the
    // inactive square 1 in its old order.
    const int expected[] = {6, 7, 2, 3, 0, 1, 4, 5};
    ASSERT_EQ(tris.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(testing::Message() << "position " << i);
        const CTripel& t = tris[i];
        EXPECT_EQ(t.patch, expected[i]);
        EXPECT_EQ(mesh->GetIsoTile(std::int32_t(i)), 100 + t.patch) << "the iso tile moves with its triangle";
        for (int k = 0; k < 3; ++k) {
            const int was = links[std::size_t(t.patch)][std::size_t(k)];
            if (was < 0)
                EXPECT_EQ(t.neighbour[k], -1);
            else
                EXPECT_EQ(tris[std::size_t(t.neighbour[k])].patch, was);
        }
    }
    EXPECT_EQ(mesh->GetState(), state);
    EXPECT_EQ(mesh->GetPoints().size(), points.size());
}

TEST(MeshFirstIntersectionSort, LinksOutsideTheListBecomeNone)
{
    auto mesh = MakeMesh({{2, 0, 0}, {3, 0, 0}, {2, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {3, 4, 5}});
    mesh->Triangles()[0].neighbour[1] = 7;
    mesh->Triangles()[1].neighbour[2] = -5;
    mesh->SortTrianglesForSweep();
    ExpectSorted(*mesh);
    EXPECT_EQ(mesh->GetTriangles()[1].neighbour[1], -1);
    EXPECT_EQ(mesh->GetTriangles()[0].neighbour[2], -1);
    // A list already in order gets its positions and stray links mended all the same.
    mesh->Triangles()[0].neighbour[0] = 2;
    mesh->Triangles()[1].index = 5;
    mesh->SortTrianglesForSweep();
    ExpectSorted(*mesh);
    EXPECT_EQ(mesh->GetTriangles()[0].neighbour[0], -1);
}

// ---- answer and contact point

TEST(MeshFirstIntersection, ContactPointRule)
{
    struct Case {
        CVertex start, end, expected;
        const char* why;
    } cases[] = {
        {{5, 0, 0.05}, {5, 3, 2}, {5, 0, 0.05}, "start within 0.1 of z = 0"},
        {{5, 0, 1}, {5, 3, 2}, {5, 1.5, 1.5}, "neither end near z = 0: midpoint"},
        {{5, 0, 1}, {5, 3, -0.05}, {5, 3, -0.05}, "end within 0.1 of z = 0"},
        {{5, 0, -0.05}, {5, 3, 0.02}, {5, 0, -0.05}, "both near: the start"},
        {{5, 0, 0.1}, {5, 3, 0.3}, {5, 1.5, 0.2}, "0.1 itself is not within"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(trisweep::ContactPoint(c.start, c.end), c.expected);
    }
}

TEST(MeshFirstIntersection, OnePairGivesItsContactPointByTheRule)
{
    // A in the plane x = 10 (parameter point (y, z, 0) of each corner), B in the plane y = 0:
    // they meet on the line x = 10, y = 0 from z = bottom of B to z = 2.75 or so.
    struct Case {
        double bottom;
        CVertex expected;
        const char* why;
    } cases[] = {
        {-1.0, CVertex(0, 0.875, 0), "segment z -1 .. 2.75: its midpoint"},
        {0.05, CVertex(0, 0.05, 0), "segment from z 0.05: that end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto a = std::make_unique<CTrirep>();
        for (const CVertex& p : {CVertex(10, -5, -5), CVertex(10, 5, -5), CVertex(10, 1, 5)}) {
            a->AddPoint(p);
            a->AddParamPoint(CVertex(p.y, p.z, 0));
        }
        CTripel t;
        t.active = 1;
        t.param[0] = t.point[0] = 0;
        t.param[1] = t.point[1] = 1;
        t.param[2] = t.point[2] = 2;
        a->AddTriangle(t);
        // B's upper crossing with x = 10 lies at z 2.75 for bottom -1 (and above 0.1 for 0.05).
        auto b = MakeMesh({{7, 0, c.bottom}, {13, 0, c.bottom}, {11, 0, 4}}, {{0, 1, 2}});
        Prepare(*a);
        Prepare(*b);
        for (int workers : kWorkerCounts) {
            const SWorkers w(workers);
            CVertex contact(-9, -9, -9);
            ASSERT_TRUE(CTrirep::FindFirstIntersection(*a, *b, &contact));
            EXPECT_NEAR(contact.x, c.expected.x, 1e-12);
            EXPECT_NEAR(contact.y, c.expected.y, 1e-12);
            EXPECT_NEAR(contact.z, c.expected.z, 1e-12);
        }
    }
}

TEST(MeshFirstIntersection, CrossingSheetsMeetWithEveryWorkerCount)
{
    auto a = SweepGrid(20, 20, TiltedSheet);
    auto b = SweepGrid(20, 20, CrossingSheet);
    Prepare(*a);
    Prepare(*b);
    for (int workers : kWorkerCounts) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        const SWorkers w(workers);
        CVertex contact(-9, -9, -9);
        ASSERT_TRUE(CTrirep::FindFirstIntersection(*a, *b, &contact));
        ExpectInSomeParameterTriangle(*a, contact);
        ExpectSorted(*a);
        ExpectSorted(*b);
        // The second call on the sorted meshes answers the same; a null pointer is no harm.
        EXPECT_TRUE(CTrirep::FindFirstIntersection(*a, *b, nullptr));
        // The other way round the point lies in the other mesh's parameter plane.
        ASSERT_TRUE(CTrirep::FindFirstIntersection(*b, *a, &contact));
        ExpectInSomeParameterTriangle(*b, contact);
    }
}

TEST(MeshFirstIntersection, OverlappingBoxesWithoutCrossingSortBothAndAnswerFalse)
{
    auto a = SweepGrid(20, 20, TiltedSheet);
    auto b = SweepGrid(20, 20, ParallelSheet);
    Prepare(*a);
    Prepare(*b);
    for (int workers : kWorkerCounts) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        const SWorkers w(workers);
        ASSERT_GT(a->GetBoundingBox().zmax, b->GetBoundingBox().zmin) << "the boxes overlap";
        const CVertex untouched(-9, -9, -9);
        CVertex contact = untouched;
        EXPECT_FALSE(CTrirep::FindFirstIntersection(*a, *b, &contact));
        EXPECT_EQ(contact, untouched);
        EXPECT_FALSE(CTrirep::FindFirstIntersection(*a, *b, nullptr));
        ExpectSorted(*a);
        ExpectSorted(*b);
    }
}

TEST(MeshFirstIntersection, BoxesApartAnswerFalseWithoutSorting)
{
    auto a = SweepGrid(6, 6, CrossingSheet);
    // The same sheet 1 mm beyond a's box in y.
    auto b = SweepGrid(6, 6, [](double u, double v) { return CrossingSheet(u, v) + CVektor(0, 4, 0); });
    // Reversed lists: a sort would reorder them.
    for (CTrirep* m : {a.get(), b.get()}) {
        std::reverse(m->Triangles().begin(), m->Triangles().end());
        for (std::size_t i = 0; i < m->Triangles().size(); ++i)
            m->Triangles()[i].patch = static_cast<std::int32_t>(i);
        Prepare(*m);
    }
    CVertex contact(-9, -9, -9);
    EXPECT_FALSE(CTrirep::FindFirstIntersection(*a, *b, &contact));
    EXPECT_EQ(contact, CVertex(-9, -9, -9));
    for (CTrirep* m : {a.get(), b.get()})
        for (std::size_t i = 0; i < m->Triangles().size(); ++i)
            EXPECT_EQ(m->Triangles()[i].patch, std::int32_t(i));
}

TEST(MeshFirstIntersection, InactiveTrianglesNeverMakeContact)
{
    // The triangles of one mesh that cross the other go inactive (their corners stay): false.
    for (int inactiveSide = 0; inactiveSide < 2; ++inactiveSide) {
        for (int workers : {1, 4}) {
            SCOPED_TRACE(testing::Message() << "side " << inactiveSide << ", " << workers << " workers");
            const SWorkers w(workers);
            auto a = SweepGrid(12, 12, TiltedSheet);
            auto b = SweepGrid(12, 12, CrossingSheet);
            int crossing = 0;
            for (CTripel& t : a->Triangles())
                for (CTripel& u : b->Triangles())
                    if (t.IntersectTriangle(u)) {
                        (inactiveSide == 0 ? t : u).active = 0;
                        ++crossing;
                    }
            ASSERT_GT(crossing, 0);
            Prepare(*a);
            Prepare(*b);
            EXPECT_FALSE(CTrirep::FindFirstIntersection(*a, *b, nullptr));
            ExpectSorted(*a);
            ExpectSorted(*b);
        }
    }
    // A mesh without active triangles.
    auto a = SweepGrid(4, 4, TiltedSheet);
    auto b = SweepGrid(4, 4, CrossingSheet);
    Prepare(*a);
    Prepare(*b);
    for (CTripel& t : b->Triangles())
        t.active = 0;
    EXPECT_FALSE(CTrirep::FindFirstIntersection(*a, *b, nullptr));
}

TEST(MeshFirstIntersection, OneMeshAsBothArgumentsIsSortedOnce)
{
    for (int workers : kWorkerCounts) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        const SWorkers w(workers);
        // A flat sheet meets only its edge neighbours, which lie in its plane: false.
        auto flat = SweepGrid(10, 10, [](double u, double v) { return CVertex(4 * u + 1, 3 * v, 2); });
        std::reverse(flat->Triangles().begin(), flat->Triangles().end());
        for (std::size_t i = 0; i < flat->Triangles().size(); ++i)
            flat->Triangles()[i].index = static_cast<std::int32_t>(i);
        meshfix::LinkNeighbours(*flat);
        Prepare(*flat);
        EXPECT_FALSE(CTrirep::FindFirstIntersection(*flat, *flat, nullptr));
        ExpectSorted(*flat);

        // Two crossing sheets in one mesh: true, the point in its own parameter plane.
        auto both = SweepGrid(10, 10, TiltedSheet);
        auto other = SweepGrid(10, 10, CrossingSheet);
        // The second sheet's points and parameter points appended with shifted parameters.
        const std::int32_t offset = static_cast<std::int32_t>(both->GetPoints().size());
        for (std::size_t i = 0; i < other->GetPoints().size(); ++i) {
            both->AddPoint(other->GetPoints()[i]);
            both->AddParamPoint(other->GetParamPoints()[i] + CVektor(2, 0, 0));
        }
        for (const CTripel& t : other->GetTriangles()) {
            CTripel c;
            c.active = 1;
            for (int k = 0; k < 3; ++k)
                c.param[k] = c.point[k] = t.point[k] + offset;
            both->AddTriangle(c);
        }
        Prepare(*both);
        CVertex contact(-9, -9, -9);
        ASSERT_TRUE(CTrirep::FindFirstIntersection(*both, *both, &contact));
        ExpectInSomeParameterTriangle(*both, contact);
        ExpectSorted(*both);
    }
}

// ---- threads

TEST(MeshFirstIntersectionThreads, SameContactPointAtEveryThreadCountAndRun)
{
    // Two sheets crossing along a line: many crossing pairs, each with its own point. The one
    // first in the sweep order must win every time, whichever worker finds a crossing first.
    auto a = SweepGrid(20, 20, TiltedSheet);
    auto b = SweepGrid(20, 20, CrossingSheet);
    Prepare(*a);
    Prepare(*b);
    std::set<std::tuple<double, double, double>> points;
    for (int workers : {1, 2, 8}) {
        const SWorkers w(workers);
        for (int run = 0; run < 100; ++run) {
            CVertex contact(-9, -9, -9);
            ASSERT_TRUE(CTrirep::FindFirstIntersection(*a, *b, &contact));
            points.emplace(contact.x, contact.y, contact.z);
        }
    }
    EXPECT_EQ(points.size(), 1u) << "the contact point changed with the thread count or the run";
    // Against the plain search: a's first triangle in sweep order that crosses any of b's,
    // with b's first crossing one.
    const auto ta = a->GetTriangles(), tb = b->GetTriangles();
    for (const CTripel& t : ta) {
        const auto u = std::find_if(tb.begin(), tb.end(), [&t](const CTripel& x) { return t.IntersectTriangle(x); });
        if (u == tb.end())
            continue;
        CVertex start = t.SpaceCentroid(), end = start;
        ASSERT_TRUE(t.IntersectionSegment(*u, start, end));
        const CVertex expected = t.MapToParam(trisweep::ContactPoint(start, end));
        EXPECT_EQ(*points.begin(), std::make_tuple(expected.x, expected.y, expected.z));
        break;
    }
}

TEST(MeshFirstIntersectionThreads, StatisticsCountFarFewerTestsThanPairs)
{
    const SWorkers w(4);
    auto a = SweepGrid(60, 10, TiltedSheet);
    auto b = SweepGrid(60, 10, ParallelSheet);
    Prepare(*a);
    Prepare(*b);
    trisweep::SSearchStats stats;
    EXPECT_FALSE(trisweep::FindFirstIntersection(*a, *b, nullptr, &stats));
    EXPECT_EQ(stats.workers, 4);
    const std::int64_t pairs = std::int64_t(a->GetElementCount()) * b->GetElementCount();
    EXPECT_GT(stats.pairTests, 0);
    EXPECT_LT(stats.pairTests * 5, pairs);
    EXPECT_LT(stats.windowSteps * 5, pairs);
}

} // namespace
