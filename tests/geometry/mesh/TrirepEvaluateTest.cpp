// Mesh evaluation and welding, normals and their merging, edge marks, editing, iso tiles and
// texture coordinates, transformation and the alignment with a reference mesh.
#include "MeshFixture.h"

#include "foundation/IsoTextureMap.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/PointSearch.h"
#include "platform/ParallelFor.h"

#include "../GeoExpect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace {

using meshfix::MakeMesh;

// A plane surface (u, v) -> (u, v, 0) with unit spans [k, k + 1).
class CFlatSurface : public CMeshSurface {
public:
    CVertex EvaluateUV(double u, double v) const override { return {u, v, 0.0}; }
    CVektor NormalInSpans(double, double, std::int32_t, std::int32_t) const override { return normal; }
    std::int32_t SpanOfU(double u) const override { return std::int32_t(std::floor(u)); }
    std::int32_t SpanOfV(double v) const override { return std::int32_t(std::floor(v)); }
    double LocalU(double u, std::int32_t span) const override { return u - span; }
    double LocalV(double v, std::int32_t span) const override { return v - span; }
    SParamRange ParamRangeUV() const override { return {0, 10, 0, 10}; }
    bool ClosedInU() const override { return false; }
    bool ClosedInV() const override { return false; }
    double NextDistinctKnotUV(int, double t) const override { return std::floor(t) + 1.0; }
    double PrevDistinctKnotUV(int, double t) const override { return std::ceil(t) - 1.0; }
    CVektor normal{0.0, 0.0, 1.0};
};

// A tile store that records what it is given back.
class CRecordingStore : public CIsoTextureMap {
public:
    std::int32_t AllocPatch() override { return ++next; }
    void FreePatches(std::span<const std::int32_t> tiles) override { freed.assign(tiles.begin(), tiles.end()); }
    void StorePatch(std::int32_t, std::span<const float>) override {}
    std::int32_t GetSide() const override { return side; }
    std::int32_t next = 0;
    std::int32_t side = 4096;
    std::vector<std::int32_t> freed;
};

struct ScopedStore {
    explicit ScopedStore(CIsoTextureMap* store) { SetIsoTextureMap(store); }
    ~ScopedStore() { SetIsoTextureMap(nullptr); }
};

// Parameter points only: a mesh of the flat surface to be evaluated.
std::unique_ptr<CTrirep> ParamMesh(CMeshSurface& surface, const std::vector<CVertex>& params,
                                   const std::vector<std::array<int, 3>>& tris)
{
    auto mesh = std::make_unique<CTrirep>();
    mesh->SetOwner(&surface);
    for (const CVertex& p : params)
        mesh->AddParamPoint(p);
    for (const auto& c : tris) {
        CTripel t;
        t.active = 1;
        for (int k = 0; k < 3; ++k)
            t.param[k] = c[k];
        mesh->AddTriangle(t);
    }
    return mesh;
}

TEST(TrirepEvaluate, AllInactiveGivesTheEmptyBox)
{
    auto mesh = meshfix::UnitSquare();
    for (CTripel& t : mesh->Triangles())
        t.active = 0;
    const SBox3D box = mesh->GetBoundingBox();
    EXPECT_EQ(box.xmin, DBL_MAX);
    EXPECT_EQ(box.xmax, -DBL_MAX);
    EXPECT_TRUE(mesh->Has(TRIREP_BOX_VALID));
}

TEST(TrirepEvaluate, WeldsPointsCloserThanOneMicronAndMarksUnusedCorners)
{
    struct Case {
        double gap;
        std::size_t points;
        const char* why;
    };
    const Case cases[] = {{5e-7, 5, "5e-7 apart: one point"}, {2e-6, 6, "2e-6 apart: two points"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CFlatSurface surface;
        auto mesh = ParamMesh(surface, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1 + c.gap, 0, 0}, {2, 0, 0}, {2, 1, 0},
                                        {5, 5, 0}, {6, 5, 0}, {5, 6, 0}},
                              {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}});
        mesh->Triangles()[2].active = 0; // its parameter points no active triangle uses
        mesh->EvaluatePoints();
        EXPECT_TRUE(mesh->Has(TRIREP_EVALUATED));
        EXPECT_EQ(mesh->GetPoints().size(), c.points);
        const CTripel& a = mesh->GetTriangles()[0];
        const CTripel& b = mesh->GetTriangles()[1];
        EXPECT_EQ(a.point[1] == b.point[0], c.points == 5);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(mesh->GetTriangles()[2].point[k], -1);
        ExpectNear(mesh->GetPoints()[std::size_t(b.point[2])], {2, 1, 0});
    }
}

TEST(TrirepEvaluate, EvaluatesEachUsedParameterPointOnce)
{
    struct CCountingSurface : CFlatSurface {
        CVertex EvaluateUV(double u, double v) const override
        {
            ++calls;
            return {u, v, 0.0};
        }
        mutable int calls = 0;
    } surface;
    auto mesh = ParamMesh(surface, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {3, 2, 1}});
    mesh->EvaluatePoints();
    EXPECT_EQ(surface.calls, 4);
    mesh->EvaluatePoints();
    EXPECT_EQ(surface.calls, 4) << "remembered by the state";
}

TEST(TrirepEvaluate, CornerBeyondTheParameterPointsReadsNothingPastThem)
{
    CFlatSurface surface;
    auto mesh = ParamMesh(surface, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 4}});
    mesh->EvaluatePoints();
    EXPECT_TRUE(mesh->Has(TRIREP_EVALUATED));
    ExpectNear(mesh->GetPoints()[std::size_t(mesh->GetTriangles()[0].point[2])], {0, 1, 0});
}

TEST(TrirepNormals, MergeNearPointsPairsWithinOneTenThousandth)
{
    struct Case {
        std::vector<CVektor> normals;
        std::vector<std::int32_t> rep;
        const char* why;
    };
    const Case cases[] = {
        {{{0, 0, 1}, {0, 0, 1.00001}}, {0, 0}, "1e-5 apart: one"},
        {{{0, 0, 1}, {0, 0.01, 1}}, {0, 1}, "0.01 apart: two"},
        {{{0, 0, 1.00005}, {0, 0, 1}}, {0, 0}, "equal pair counts: the lower index stays"},
        {{{1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0.00002}}, {0, 1, 0, 0}, "a cluster into one"},
        {{{std::nan(""), 0, 0}, {0, 0, 1}, {0, std::nan(""), 1}, {0, 0, 1.00001}, {std::nan(""), 0, 0}},
         {0, 1, 2, 1, 4},
         "normals that are no number stay themselves and keep no other from merging"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::int32_t> rep;
        MergeNearPoints(std::span<const CVektor>(c.normals), rep);
        EXPECT_EQ(rep, c.rep);
    }
}

// The merge as PointSearch.h states it, every pass scanning from every live point: the
// reference for the merge, which skips scans that cannot pair.
std::vector<std::int32_t> MergeByFullPasses(const std::vector<CVektor>& points)
{
    const std::size_t n = points.size();
    const auto key = [&](std::size_t i) {
        const CVektor d = points[i] - CVektor(1, 1, 1);
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    };
    std::vector<std::size_t> order(n); // all keys are numbers here
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::pair(key(a), a) < std::pair(key(b), b);
    });
    std::vector<int> state(n, 0), pairs(n, 0);
    std::vector<std::size_t> partner(n);
    std::vector<double> best(n, 0.0);
    for (bool paired = true; paired;) {
        paired = false;
        for (int& st : state)
            st = st > 0 ? 0 : st;
        for (std::size_t e = 0; e < n; ++e) {
            const std::size_t pe = order[e];
            if (state[pe] < 0)
                continue;
            double f = state[pe] > 0 ? best[pe] : 1e-4;
            std::size_t h = n;
            for (std::size_t m = e + 1; m < n && key(order[m]) - key(pe) < f; ++m) {
                const std::size_t pm = order[m];
                const double d = (points[pm] - points[pe]).Length();
                if (state[pm] >= 0 && d < 1e-4 && d < f) {
                    h = pm;
                    f = d;
                }
            }
            if (h == n)
                continue;
            best[pe] = best[h] = f;
            state[pe] = state[h] = 1;
            partner[pe] = h;
            partner[h] = pe;
            ++pairs[pe];
            ++pairs[h];
        }
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t e = partner[j];
            if (state[j] <= 0 || state[e] < 0)
                continue;
            const bool jGoes = pairs[j] < pairs[e] || (pairs[j] == pairs[e] && e < j);
            state[jGoes ? j : e] = -1;
            partner[jGoes ? j : e] = jGoes ? e : j;
            paired = true;
        }
    }
    std::vector<std::int32_t> rep(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t r = i;
        while (state[r] < 0)
            r = partner[r];
        rep[i] = std::int32_t(r);
    }
    return rep;
}

TEST(TrirepNormals, MergeNearPointsMatchesFullPassesOnDenseClusters)
{
    // Clusters of normals closer than the merge distance, exact repeats and lone points: many
    // passes, points left without a partner early and taken by another later.
    std::uint64_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return double(seed >> 11) / double(1ull << 53);
    };
    for (const double spread : {2e-5, 6e-5, 2e-4}) {
        std::vector<CVektor> points;
        for (int c = 0; c < 12; ++c) {
            const CVektor centre = CVektor(next() - 0.5, next() - 0.5, next() - 0.5).Normalized();
            const int size = 1 + int(next() * 40);
            for (int k = 0; k < size; ++k)
                points.push_back(k % 7 == 3 ? points.back()
                                            : centre + CVektor(next() - 0.5, next() - 0.5, next() - 0.5) * spread);
        }
        SCOPED_TRACE(spread);
        std::vector<std::int32_t> rep;
        MergeNearPoints(std::span<const CVektor>(points), rep);
        EXPECT_EQ(rep, MergeByFullPasses(points));
    }
}

TEST(TrirepNormals, MergeNearPointsMatchesFullPassesOnLargeSets)
{
    // Sets of a few thousand normals, as meshes give them: spread over the sphere with near
    // partners, on rings around (1, 1, 1) where many keys are equal or nearly so, and with
    // normals that are no number among them (the others merge as they would alone).
    std::uint64_t seed = 987654321;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return double(seed >> 11) / double(1ull << 53);
    };
    const auto jitter = [&](double size) { return CVektor(next() - 0.5, next() - 0.5, next() - 0.5) * size; };
    const auto spread = [&] {
        std::vector<CVektor> points;
        for (int k = 0; k < 3000; ++k)
            points.push_back(k % 5 == 4 ? points[std::size_t(next() * double(k))] + jitter(1e-4)
                                        : jitter(2.0).Normalized());
        return points;
    };
    const auto rings = [&] {
        // Turned about the axis through (1, 1, 1): the distance to it stays (nearly) the same.
        const CVektor a = CVektor(1, 1, 1).Normalized();
        const CVektor b = CVektor(1, -1, 0).Normalized();
        const CVektor c = a.Cross(b);
        std::vector<CVektor> points;
        for (const double h : {-0.5, 0.0, 0.3}) {
            const double r = std::sqrt(1.0 - h * h);
            for (int k = 0; k < 900; ++k) {
                const double t = 6.283185307179586 * double(k % 450) / 450.0 + (k >= 450 ? 2e-5 : 0.0);
                points.push_back(a * h + b * (r * std::cos(t)) + c * (r * std::sin(t)));
            }
        }
        return points;
    };
    const auto cap = [&] {
        // A small cap of the sphere, as a gently curved mesh gives it: the windows of keys hold
        // hundreds of normals each, which the merge searches slab by slab.
        std::vector<CVektor> points;
        for (int k = 0; k < 6000; ++k)
            points.push_back(k % 9 == 8 ? points[std::size_t(next() * double(k))]
                                        : (CVektor(0, 0, 1) + jitter(1.2e-3)).Normalized());
        return points;
    };
    const auto flat = [&] {
        // A mostly flat mesh: one normal repeated thousands of times among a cap's.
        std::vector<CVektor> points = cap();
        for (std::size_t k = 0; k < 8000; k += 2)
            points.insert(points.begin() + std::ptrdiff_t(k), CVektor(0, 0, 1));
        return points;
    };
    const auto wavy = [](double height) {
        // The face normals of a wavy grid, two triangles per square: normals that come back
        // nearly, not exactly, the same in every wave; the lower the waves, the closer together.
        const auto at = [height](int i, int j) { return CVektor(i, j, height * std::sin(0.05 * i) * std::cos(0.03 * j)); };
        std::vector<CVektor> points;
        for (int j = 0; j < 70; ++j)
            for (int i = 0; i < 70; ++i) {
                points.push_back((at(i + 1, j) - at(i, j)).Cross(at(i, j + 1) - at(i, j)).Normalized());
                points.push_back((at(i, j + 1) - at(i + 1, j + 1)).Cross(at(i + 1, j) - at(i + 1, j + 1)).Normalized());
            }
        return points;
    };
    const auto ray = [&] {
        // Points on a ray from (1, 1, 1), some turned a little off it: a key differs from
        // another by their distance, up to rounding either way.
        const CVektor axis = CVektor(1, 1, 1).Normalized();
        const CVektor side = CVektor(1, -1, 0).Normalized();
        std::vector<CVektor> points;
        for (int k = 0; k < 3000; ++k) {
            const double t = 0.5 + (k % 4 == 0 ? std::floor(next() * 64.0) / 64.0 : next()) * 3e-4;
            points.push_back(CVektor(1, 1, 1) + axis * t + (k % 3 == 0 ? side * (next() * 3e-5) : CVektor()));
        }
        return points;
    };
    const auto far = [&] {
        // A dense cap with normals far beyond the unit sphere among them.
        std::vector<CVektor> points = cap();
        for (std::size_t k = 0; k < points.size(); k += 1000)
            points[k] = CVektor(2e12, -1.0, double(k));
        return points;
    };
    const auto lattice = [] {
        // A square lattice of exactly representable points: every point has several partners
        // at exactly the same distance, so the first met in key order must be the one taken.
        const double step = std::ldexp(1.0, -15);
        std::vector<CVektor> points;
        for (int j = 0; j < 100; ++j)
            for (int i = 0; i < 100; ++i)
                points.push_back(CVektor(double(i) * step, double(j) * step, 1.0));
        return points;
    };
    struct Case {
        const char* why;
        std::vector<CVektor> points;
        int everyNaN; // a normal that is no number or infinite at every such index (0: none)
    };
    const Case cases[] = {
        {"spread over the sphere", spread(), 0},
        {"rings of equal keys", rings(), 0},
        {"with normals that are no number", spread(), 7},
        {"a dense cap", cap(), 0},
        {"a dense cap with normals that are no number", cap(), 5},
        {"a flat mesh", flat(), 0},
        {"a wavy mesh", wavy(1.0), 0},
        {"a wavy mesh with normals that are no number", wavy(1.0), 3},
        {"a low wavy mesh: normals close enough for the grid", wavy(0.02), 0},
        {"a ray from (1, 1, 1): keys as far apart as the points", ray(), 0},
        {"normals far beyond the unit sphere among a cap", far(), 0},
        {"a lattice of equal distances", lattice(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<CVektor> all;
        std::vector<std::size_t> numbers; // index in `all` of each point of c.points
        for (const CVektor& p : c.points) {
            if (c.everyNaN > 0 && all.size() % std::size_t(c.everyNaN) == 0)
                all.push_back(all.size() % 2 == 0 ? CVektor(std::nan(""), 0.0, 1.0)
                                                  : CVektor(0.0, HUGE_VAL, 1.0));
            numbers.push_back(all.size());
            all.push_back(p);
        }
        std::vector<std::int32_t> rep;
        MergeNearPoints(std::span<const CVektor>(all), rep);
        ASSERT_EQ(rep.size(), all.size());
        const std::vector<std::int32_t> expected = MergeByFullPasses(c.points);
        std::vector<std::int32_t> want(all.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            want[i] = std::int32_t(i); // the ones that are no number stay themselves
        for (std::size_t k = 0; k < numbers.size(); ++k)
            want[numbers[k]] = std::int32_t(numbers[std::size_t(expected[k])]);
        EXPECT_EQ(rep, want);
        std::size_t merged = 0;
        for (std::size_t i = 0; i < want.size(); ++i)
            merged += want[i] != std::int32_t(i) ? 1 : 0;
        EXPECT_GT(merged, 10u) << "the set has too few merges to check";
    }
}

TEST(TrirepNormals, MergeEqualNormalsCompactsAndRewritesCorners)
{
    auto mesh = meshfix::UnitSquare();
    mesh->AddNormal({0, 0, 1});
    mesh->AddNormal({0, 0.01, 1});
    mesh->AddNormal({0, 0, 1.00001});
    mesh->Triangles()[0].normal[0] = 0;
    mesh->Triangles()[0].normal[1] = 1;
    mesh->Triangles()[0].normal[2] = 2;
    mesh->MergeEqualNormals();
    EXPECT_EQ(mesh->GetNormals().size(), 2u);
    EXPECT_EQ(mesh->GetTriangles()[0].normal[2], 0);
    EXPECT_EQ(mesh->GetTriangles()[0].normal[1], 1);
}

TEST(TrirepNormals, FlatMeshWithoutSurfaceEndsWithOneNormal)
{
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}},
                         {{0, 1, 2}, {3, 2, 1}, {1, 4, 3}, {5, 3, 4}});
    mesh->CalcNormals();
    ASSERT_EQ(mesh->GetNormals().size(), 1u);
    ExpectNear(mesh->GetNormals()[0], {0, 0, 1});
    EXPECT_TRUE(mesh->Has(TRIREP_NORMALS_VALID));
    EXPECT_FALSE(mesh->Has(TRIREP_VISIT_INIT));
}

TEST(TrirepNormals, SurfaceNormalsAreSharedAndZeroNormalsRepaired)
{
    CFlatSurface surface;
    auto mesh = ParamMesh(surface, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {3, 2, 1}});
    mesh->EvaluatePoints();
    mesh->CalcNormals();
    EXPECT_EQ(mesh->GetNormals().size(), 1u) << "six equal corner normals, one entry";

    // A surface without normal (all zero): the triangle's own normal takes their place.
    surface.normal = CVektor();
    auto zero = ParamMesh(surface, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    zero->EvaluatePoints();
    zero->CalcNormals();
    ASSERT_EQ(zero->GetNormals().size(), 1u);
    ExpectNear(zero->GetNormals()[0], {0, 0, 1});
    EXPECT_EQ(zero->GetTriangles()[0].visited, 1);
}

// An inactive triangle gets no normals, is not marked visited, and a normal corner it still
// names stays inside the array, with and without an owner surface.
TEST(TrirepNormals, InactiveTrianglesAreClearedAndTheirCornersStayInTheArray)
{
    CFlatSurface surface;
    auto owned = ParamMesh(surface, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {3, 2, 1}});
    auto plain = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {3, 2, 1}});
    for (CTrirep* mesh : {owned.get(), plain.get()}) {
        mesh->EvaluatePoints();
        CTripel& off = mesh->Triangles()[1];
        off.active = 0;
        off.visited = 1;
        off.normal[0] = off.normal[1] = off.normal[2] = 5;
        mesh->CalcNormals();
        EXPECT_EQ(mesh->GetTriangles()[1].visited, 0);
        const std::int32_t kept = mesh->GetTriangles()[1].normal[2];
        EXPECT_TRUE(kept >= 0 && std::size_t(kept) < mesh->GetNormals().size()) << kept;
        EXPECT_EQ(mesh->GetTriangles()[0].visited, 1);
        ExpectNear(mesh->GetNormals()[std::size_t(mesh->GetTriangles()[0].normal[0])], {0, 0, 1});
    }
}

// A surface with a kink along u = 1: each span has a normal of its own.
class CKinkedSurface : public CFlatSurface {
public:
    CVektor NormalInSpans(double, double, std::int32_t spanU, std::int32_t) const override
    {
        return spanU == 0 ? CVektor(0.0, 0.0, 1.0) : CVektor(0.6, 0.0, 0.8);
    }
};

// Corners on the kink belong to triangles of both spans, met in turn: every corner takes the
// normal of its own triangle's span.
TEST(TrirepNormals, CornersOnASpanBorderTakeTheirTrianglesSpanNormal)
{
    CKinkedSurface surface;
    auto mesh = ParamMesh(surface, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                          {{0, 1, 3}, {1, 2, 4}, {1, 4, 3}, {2, 5, 4}});
    mesh->EvaluatePoints();
    mesh->CalcNormals();
    const auto normals = mesh->GetNormals();
    const auto tris = mesh->GetTriangles();
    ASSERT_EQ(tris.size(), 4u);
    for (std::size_t i = 0; i < tris.size(); ++i) {
        SCOPED_TRACE(i);
        const CVektor expected = i % 2 == 0 ? CVektor(0.0, 0.0, 1.0) : CVektor(0.6, 0.0, 0.8);
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(tris[i].normal[k], 0);
            ASSERT_LT(std::size_t(tris[i].normal[k]), normals.size());
            ExpectNear(normals[std::size_t(tris[i].normal[k])], expected);
        }
    }
}

// A bent surface whose normal depends on the point and on the spans asked for (every value
// far from every other); zero at (1, 1) when `zeroAtCentre`.
class CSpanNormalSurface : public CFlatSurface {
public:
    CVertex EvaluateUV(double u, double v) const override { return {u, v, 0.3 * u * v}; }
    CVektor NormalInSpans(double u, double v, std::int32_t spanU, std::int32_t spanV) const override
    {
        if (zeroAtCentre && u == 1.0 && v == 1.0)
            return CVektor();
        return CVektor(0.2 * u + 0.7 * spanU - 0.3 * spanV, 0.2 * v + 0.5 * spanV, 1.0).Normalized();
    }
    bool zeroAtCentre = false;
};

// The four cells around (1, 1) of a 3 x 3 grid, two triangles each, met in an order that
// makes the centre's span pairs take turns in its cache: (0,0) (1,0) (0,1) (1,1) (1,0) (0,0)
// (1,1) (0,1). The points are numbered row by row.
std::unique_ptr<CTrirep> FourCellsAroundTheCentre(CMeshSurface& surface)
{
    std::vector<CVertex> params;
    for (int v = 0; v <= 2; ++v)
        for (int u = 0; u <= 2; ++u)
            params.emplace_back(u, v, 0);
    return ParamMesh(surface, params,
                     {{0, 1, 4}, {1, 2, 4}, {3, 4, 6}, {4, 5, 8}, {2, 5, 4}, {0, 4, 3}, {4, 8, 7}, {4, 7, 6}});
}

// A normal entry is taken again by a later corner only for the same point and spans: a
// cache slot given to other spans no longer leads to the entry of the spans it held before.
TEST(TrirepNormals, CornersTakeTheNormalOfTheirOwnPointAndSpansWhateverTheOrder)
{
    CSpanNormalSurface surface;
    auto mesh = FourCellsAroundTheCentre(surface);
    mesh->EvaluatePoints();
    mesh->CalcNormals();
    const auto normals = mesh->GetNormals();
    const auto params = mesh->GetParamPoints();
    for (const CTripel& t : mesh->GetTriangles()) {
        SCOPED_TRACE(t.index);
        const CVertex c = t.ParamCentroid();
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(t.normal[k], 0);
            ASSERT_LT(std::size_t(t.normal[k]), normals.size());
            const CVertex& p = params[std::size_t(t.param[k])];
            const CVektor expected = surface.NormalInSpans(p.x, p.y, surface.SpanOfU(c.x), surface.SpanOfV(c.y));
            EXPECT_EQ(normals[std::size_t(t.normal[k])], expected);
        }
    }
}

// A zero normal at a point met by several triangles is repaired per triangle: each corner at
// the point gets the plane normal of its own triangle, not one repaired entry for all.
TEST(TrirepNormals, AZeroNormalSharedByTrianglesIsRepairedForEachOfThem)
{
    CSpanNormalSurface surface;
    surface.zeroAtCentre = true;
    auto mesh = FourCellsAroundTheCentre(surface);
    mesh->EvaluatePoints();
    mesh->CalcNormals();
    const auto normals = mesh->GetNormals();
    for (const CTripel& t : mesh->GetTriangles()) {
        SCOPED_TRACE(t.index);
        const int k = int(std::find(t.param, t.param + 3, 4) - t.param);
        ASSERT_LT(k, 3);
        ASSERT_GE(t.normal[k], 0);
        ASSERT_LT(std::size_t(t.normal[k]), normals.size());
        ExpectNear(normals[std::size_t(t.normal[k])], t.Normal());
        EXPECT_EQ(t.visited, 1);
    }
}

// Two triangles on the common edge (0,0,0)-(0,1,0), the second folded by the angle.
std::unique_ptr<CTrirep> Folded(double degrees)
{
    const double a = degrees * 3.141592653589793 / 180.0;
    return MakeMesh({{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {std::cos(a), 0, std::sin(a)}}, {{0, 1, 2}, {1, 0, 3}});
}

TEST(TrirepNormals, MarkEdgesSeparatesFoldsAboveFifteenDegrees)
{
    struct Case {
        double degrees;
        bool separator;
    };
    for (const Case& c : {Case{20, true}, Case{10, false}}) {
        SCOPED_TRACE(c.degrees);
        auto mesh = Folded(c.degrees);
        mesh->Triangles()[0].edgeFlags[2] = EDGE_SEPARATOR; // cleared when the fold is small
        mesh->Triangles()[1].edgeFlags[2] = EDGE_SEPARATOR;
        mesh->MarkEdges();
        const CTripel& t = mesh->GetTriangles()[0];
        const CTripel& n = mesh->GetTriangles()[1];
        EXPECT_EQ((t.edgeFlags[2] & EDGE_SEPARATOR) != 0, c.separator);
        EXPECT_EQ((n.edgeFlags[2] & EDGE_SEPARATOR) != 0, c.separator);
        for (const CTripel& x : mesh->GetTriangles())
            for (int k : {0, 1})
                EXPECT_TRUE(x.edgeFlags[k] & EDGE_PARFACE) << "edges without neighbour";
        EXPECT_TRUE(mesh->Has(TRIREP_EDGES_MARKED));
    }
}

// A grid of 100 x 100 unit cells folded up by 30 degrees along x = 50 (more triangles than one
// block of the parallel marking), with the triangles of column 49 inactive in every third row.
std::unique_ptr<CTrirep> FoldedGrid()
{
    constexpr int n = 100;
    auto mesh = std::make_unique<CTrirep>();
    const double rise = std::tan(30.0 * 3.141592653589793 / 180.0);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            mesh->AddPoint(CVertex(i, j, i > 50 ? (i - 50) * rise : 0.0));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            for (const std::array<int, 3> corners : {std::array<int, 3>{a, b, d}, std::array<int, 3>{a, d, c}}) {
                CTripel t;
                t.active = i == 49 && j % 3 == 1 ? 0 : 1;
                for (int k = 0; k < 3; ++k)
                    t.point[k] = corners[std::size_t(k)];
                mesh->AddTriangle(t);
            }
        }
    mesh->LinkTriangleNeighbours();
    return mesh;
}

// The marks are those of marking every active triangle's edges from both sides in order, at
// every thread count: separators exactly on the fold, on inactive triangles too where their
// neighbour is active (and cleared elsewhere but on the border), border marks on active
// triangles only.
TEST(TrirepNormals, MarkEdgesMarksTheFoldAndTheBorderAtEveryThreadCount)
{
    std::vector<std::uint16_t> first;
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        platform::SetParallelThreadCount(threads);
        auto mesh = FoldedGrid();
        for (CTripel& t : mesh->Triangles())
            t.edgeFlags[0] = EDGE_SEPARATOR; // stale marks: cleared where there is no fold
        mesh->MarkEdges();
        platform::SetParallelThreadCount(0);
        const auto points = mesh->GetPoints();
        std::vector<std::uint16_t> flags;
        for (const CTripel& t : mesh->GetTriangles())
            for (int k = 0; k < 3; ++k) {
                const CVertex& a = points[std::size_t(t.point[(k + 1) % 3])];
                const CVertex& b = points[std::size_t(t.point[(k + 2) % 3])];
                const bool fold = a.x == 50.0 && b.x == 50.0;
                const bool border = t.neighbour[k] < 0;
                // A border edge keeps the mark it had: no side clears it.
                ASSERT_EQ((t.edgeFlags[k] & EDGE_SEPARATOR) != 0, fold || (border && k == 0)) << t.index << " " << k;
                ASSERT_EQ((t.edgeFlags[k] & EDGE_PARFACE) != 0, border && t.active) << t.index << " " << k;
                flags.push_back(t.edgeFlags[k]);
            }
        if (first.empty())
            first = flags;
        EXPECT_EQ(flags, first);
    }
}

// A pair linked across two edges (a mesh that is not manifold) is marked in order: the active
// triangle marks the inactive one only in the slot that first names it, so a stale mark in its
// other slot stays.
TEST(TrirepNormals, MarkEdgesOfAPairLinkedTwiceFollowsTheOrder)
{
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {3, 2, 1}});
    CTripel& a = mesh->Triangles()[0];
    CTripel& b = mesh->Triangles()[1];
    a.neighbour[0] = a.neighbour[1] = 1;
    b.neighbour[0] = b.neighbour[1] = 0;
    b.active = 0;
    b.edgeFlags[0] = b.edgeFlags[1] = EDGE_SEPARATOR;
    mesh->MarkEdges();
    EXPECT_EQ(a.edgeFlags[0] & EDGE_SEPARATOR, 0);
    EXPECT_EQ(a.edgeFlags[1] & EDGE_SEPARATOR, 0);
    EXPECT_EQ(b.edgeFlags[0] & EDGE_SEPARATOR, 0);
    EXPECT_EQ(b.edgeFlags[1], EDGE_SEPARATOR);
}

TEST(TrirepEdit, AddTriangleTakesTheCornersNormalOrTheZAxis)
{
    CTrirep mesh;
    mesh.AddTriangle({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, CVektor());
    ExpectNear(mesh.GetNormals()[0], {-1, 0, 0});
    mesh.AddTriangle({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, CVektor());
    ExpectNear(mesh.GetNormals()[1], {0, 0, 1});
    mesh.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, CVektor(0, 3, 4));
    ExpectNear(mesh.GetNormals()[2], {0, 0.6, 0.8});
    EXPECT_EQ(mesh.GetPoints().size(), 9u);
    const CTripel& t = mesh.GetTriangles()[2];
    EXPECT_EQ(t.point[0], 6);
    EXPECT_EQ(t.normal[2], 2);
    EXPECT_EQ(t.neighbour[0], -1);
    EXPECT_TRUE(t.active);
}

TEST(TrirepEdit, AppendOffsetsCornersNormalsAndNeighbours)
{
    CTrirep a, b;
    for (int i = 0; i < 3; ++i)
        a.AddTriangle({double(i), 0, 0}, {double(i) + 1, 0, 0}, {double(i), 1, 0}, CVektor(0, 0, 1));
    for (int i = 0; i < 2; ++i)
        b.AddTriangle({double(i), 5, 0}, {double(i) + 1, 5, 0}, {double(i), 6, 0}, CVektor(0, 0, 1));
    b.Triangles()[0].neighbour[1] = 1;
    b.Triangles()[1].neighbour[2] = 0;
    b.Triangles()[1].point[2] = -1; // no point: stays none rather than naming one of a's
    a.AddParamPoint({0, 0, 0});
    a.Append(&b);
    ASSERT_EQ(a.GetElementCount(), 5);
    const CTripel& t = a.GetTriangles()[3];
    EXPECT_EQ(t.point[0], 9);
    EXPECT_EQ(t.normal[0], 3);
    EXPECT_EQ(t.neighbour[1], 4);
    EXPECT_EQ(t.neighbour[0], -1);
    EXPECT_EQ(a.GetTriangles()[4].neighbour[2], 3);
    EXPECT_EQ(a.GetTriangles()[4].point[2], -1);
    EXPECT_EQ(a.GetTriangles()[4].index, 4);
    EXPECT_EQ(a.GetTriangles()[4].mesh, &a);
    EXPECT_TRUE(a.GetParamPoints().empty());
    EXPECT_EQ(a.GetState(), TRIREP_BUILT | TRIREP_EVALUATED | TRIREP_NORMALS_VALID);

    a.Append(&a); // itself: what it held before, once more
    EXPECT_EQ(a.GetElementCount(), 10);
    EXPECT_EQ(a.GetTriangles()[8].point[0], 15 + 9);
    a.Append(nullptr);
    EXPECT_EQ(a.GetElementCount(), 10);
}

TEST(TrirepEdit, TextureCoordinatesAddressThePatchTile)
{
    CRecordingStore store;
    ScopedStore scope(&store);
    CFlatSurface surface;
    // Corner 0 at local (0.5, 0.25) of span (0, 0), the centroid in the same span.
    auto mesh = ParamMesh(surface, {{0.5, 0.25, 0}, {0.9, 0.25, 0}, {0.5, 0.75, 0}}, {{0, 1, 2}});
    mesh->SetIsoTile(0, 200);
    mesh->AssignIsoTexCoords();
    ASSERT_EQ(mesh->GetIsoTexCoords().size(), 1u);
    ExpectNear(mesh->GetIsoTexCoords()[0].corner[0], {(72 * 32 + 16) / 4096.0, (1 * 32 + 8) / 4096.0, 0});
    EXPECT_TRUE(mesh->Has(TRIREP_ISO_ASSIGNED));
}

TEST(TrirepEdit, TextureCoordinatesTravelWithTheirTriangles)
{
    CRecordingStore store;
    ScopedStore scope(&store);
    CFlatSurface surface;
    // Spans 2, 1 and 0 along u, a tile each: the sweep order (smallest x first) reverses them.
    auto mesh = ParamMesh(surface,
                          {{2.2, 0.2, 0}, {2.8, 0.2, 0}, {2.2, 0.7, 0}, {1.3, 0.1, 0}, {1.9, 0.4, 0}, {1.3, 0.6, 0},
                           {0.4, 0.3, 0}, {0.6, 0.3, 0}, {0.4, 0.9, 0}},
                          {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}});
    for (CTripel& t : mesh->Triangles()) {
        t.patch = t.index; // the identity of the triangle
        mesh->SetIsoTile(t.index, 10 + t.index);
    }
    mesh->AssignIsoTexCoords();
    mesh->EvaluatePoints();
    const std::vector<STriangleTexCoords> made(mesh->GetIsoTexCoords().begin(), mesh->GetIsoTexCoords().end());
    ASSERT_EQ(made.size(), 3u);
    ASSERT_NE(made[0].corner[0], made[2].corner[0]);
    const auto expectOwn = [&](const CTrirep& m) {
        ASSERT_EQ(m.GetIsoTexCoords().size(), m.GetTriangles().size());
        for (std::size_t i = 0; i < m.GetTriangles().size(); ++i) {
            SCOPED_TRACE(testing::Message() << "position " << i);
            const std::size_t was = std::size_t(m.GetTriangles()[i].patch);
            EXPECT_EQ(m.GetIsoTile(std::int32_t(i)), 10 + std::int32_t(was));
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(m.GetIsoTexCoords()[i].corner[k], made[was].corner[k]);
        }
    };

    mesh->SortTrianglesForSweep();
    ASSERT_EQ(mesh->GetTriangles()[0].patch, 2);
    ASSERT_EQ(mesh->GetTriangles()[2].patch, 0);
    expectOwn(*mesh);

    // The middle one removed: the last moves down with its coordinates.
    mesh->Triangles()[1].visited = 1;
    mesh->RemoveDegenerateTriangles();
    ASSERT_EQ(mesh->GetTriangles().size(), 2u);
    EXPECT_EQ(mesh->GetTriangles()[1].patch, 0);
    expectOwn(*mesh);

    // A copy has none; Clear drops them.
    const CTrirep copy(*mesh);
    EXPECT_TRUE(copy.GetIsoTexCoords().empty());
    EXPECT_EQ(copy.GetIsoTile(0), 0);
    mesh->Clear();
    EXPECT_TRUE(mesh->GetIsoTexCoords().empty());
    EXPECT_EQ(mesh->GetIsoTile(0), 0);
}

TEST(TrirepEdit, ReleasingGivesEachTileBackOnceAndNothingWithoutStore)
{
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}},
                         {{0, 1, 2}, {3, 2, 1}, {1, 4, 3}});
    const std::int32_t tiles[] = {7, 0, 7};
    for (int i = 0; i < 3; ++i)
        mesh->SetIsoTile(i, tiles[i]);
    mesh->Note(ETrirepEvent::IsoAssigned);
    mesh->ReleaseIsoTiles();
    EXPECT_EQ(mesh->GetIsoTile(0), 7) << "no store: nothing changes";
    EXPECT_TRUE(mesh->Has(TRIREP_ISO_ASSIGNED));

    CRecordingStore store;
    ScopedStore scope(&store);
    mesh->Clear();
    EXPECT_EQ(store.freed, std::vector<std::int32_t>{7});
    EXPECT_EQ(mesh->GetState(), 0);
    EXPECT_EQ(mesh->GetElementCount(), 0);
}

TEST(TrirepEdit, TransformMovesPointsAndTurnsNormals)
{
    auto mesh = meshfix::UnitSquare();
    mesh->AddNormal({0, 0, 1});
    (void)mesh->GetBoundingBox();
    CMatrix m = CMatrix::Identity4();
    m(0, 3) = 5;
    mesh->Transform(m);
    ExpectNear(mesh->GetNormals()[0], {0, 0, 1});
    EXPECT_FALSE(mesh->Has(TRIREP_BOX_VALID));
    EXPECT_EQ(mesh->GetBoundingBox().xmin, 5);

    CMatrix r = CMatrix::Identity4();
    r(0, 0) = 0, r(0, 2) = 2, r(2, 0) = -2, r(2, 2) = 0; // a quarter turn about y, scaled
    mesh->Transform(r);
    ExpectNear(mesh->GetNormals()[0], {1, 0, 0}, 1e-12);
}

TEST(TrirepEdit, NormalizeOrientationWithThreeEqualComponentsKeepsThreeAxes)
{
    // The reference's sum (x - xmin, y - ymax, z - zmin) is (1, -1, 1): no axis is the
    // smallest alone; the axes are taken in x, y, z order.
    auto reference = MakeMesh({{0, 0, 0}, {1, -1, 1}, {0, 0, 0}}, {{0, 1, 2}});
    auto mesh = MakeMesh({{1, 1, 1}, {2, 1, 1}, {1, 2, 1}, {-0.5, -0.5, -0.5}, {-0.6, -0.5, -0.5}, {-0.5, -0.6, -0.5}},
                         {{0, 1, 2}, {3, 5, 4}});
    EXPECT_EQ(mesh->NormalizeOrientation(*reference), 1);
    ASSERT_EQ(mesh->GetElementCount(), 1) << "only the triangle in the heavy octant stays";
    const auto pts = mesh->GetPoints();
    ASSERT_EQ(pts.size(), 3u);
    // (x, y, z) -> (y, z, x), then the corner (xmin, ymax, zmin) to the origin.
    ExpectNear(pts[0], {0, 0, 0});
    ExpectNear(pts[1], {0, 0, 1});
    ExpectNear(pts[2], {1, 0, 0});
}

} // namespace
