// Iso colours of surface meshes: a tile per patch with active triangles, the values of the
// requested quantity in those tiles, the iso stamp, and the same result on any thread count.
#include "BezSurfFixtures.h"

#include "foundation/Exceptions.h"
#include "foundation/MemoryIsoTextureMap.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/IsoColour.h"
#include "platform/ParallelFor.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

// The in-memory store, counting the patches stored into it.
class CCountingStore final : public CIsoTextureMap {
public:
    CCountingStore(std::int32_t side, std::int32_t layers) : memory(side, layers) {}
    std::int32_t AllocPatch() override { return memory.AllocPatch(); }
    void FreePatches(std::span<const std::int32_t> tiles) override { memory.FreePatches(tiles); }
    void StorePatch(std::int32_t tile, std::span<const float> values) override
    {
        // Patches may be stored from several threads at once. Only the total matters, and it is
        // read after the colouring call has returned, so relaxed order is enough.
        stored.fetch_add(1, std::memory_order_relaxed);
        memory.StorePatch(tile, values);
    }
    std::int32_t GetSide() const override { return memory.GetSide(); }

    // Public, so that tests can read tiles and the used count past the interface.
    CMemoryIsoTextureMap memory;
    std::atomic<int> stored{0};
};

// A registered store for the test's life; meshes holding tiles must die before it.
class MeshIsoColours : public ::testing::Test {
protected:
    void SetUp() override { SetIsoTextureMap(&store); }
    void TearDown() override
    {
        // The registration is a plain pointer to a member of this fixture, so it is taken back
        // before the member dies.
        SetIsoTextureMap(nullptr);
        // The thread test leaves a count of 4 behind, which must not carry over into later tests.
        platform::SetParallelThreadCount(0);
    }

    // nu x nv bicubic patches, every knot-grid edge cut into four segments; the edge flags
    // keep the points on the patch borders.
    static CBezSurf Bicubic(std::size_t nu, std::size_t nv, std::int32_t criteria = TRIDESIGN_SUBMIN | TRIDESIGN_EDGE_FLAGS)
    {
        // One entry per patch, each of degree 3: the vector lengths are the patch counts.
        CBezSurf s = bezsurf_test::Surface(std::vector<std::uint8_t>(nu, 3), std::vector<std::uint8_t>(nv, 3));
        // The mesh belongs to the surface, so a test keeps the surface alive for as long as it
        // uses the mesh reference.
        s.GenTrirep(CTridesign(0.1, 1000, 1.5, 4, criteria));
        return s;
    }

    static SIsoColorSettings Request(std::int32_t kind)
    {
        SIsoColorSettings s;
        s.line_mode = kind;
        return s;
    }

    // The tile the triangles of each patch (i + nu j) carry; fails when a patch has two.
    static std::map<std::int32_t, std::int32_t> TilesByPatch(const CTrirep& mesh, const CSurface& surface)
    {
        std::map<std::int32_t, std::int32_t> tiles;
        for (const CTripel& t : mesh.GetTriangles()) {
            if (!t.active)
                continue;
            // The centroid lies inside one patch, while corners may sit on a border shared by two.
            const CVertex c = t.ParamCentroid();
            const std::int32_t patch = surface.SpanOfU(c.x) + surface.GetNu() * surface.SpanOfV(c.y);
            // emplace keeps the first tile seen for a patch, and later triangles are compared with
            // it. With nu = 2, patch (1, 0) has key 1 and patch (0, 1) key 2.
            const auto [it, added] = tiles.emplace(patch, mesh.GetIsoTile(t.index));
            EXPECT_TRUE(added || it->second == mesh.GetIsoTile(t.index)) << "patch " << patch << " holds two tiles";
        }
        return tiles;
    }

    // A tile is 32 x 32 texels, so a side of 256 holds 8 x 8 of them. Four layers are ample for
    // the 60 tiles the thread test holds at once.
    CCountingStore store{256, 4}; // 64 tiles a layer
};

TEST_F(MeshIsoColours, AllInactiveMeshGetsTheFlagButNoTile)
{
    CBezSurf surface = Bicubic(2, 2);
    CTrirep& mesh = *surface.GetTrirep();
    for (CTripel& t : mesh.Triangles())
        t.active = 0;
    mesh.CalcIsoColors(Request(5));
    // The flag says that the assignment was done, not that it handed out a tile. Tile 0 stands for
    // none.
    EXPECT_TRUE(mesh.Has(TRIREP_ISO_ASSIGNED));
    EXPECT_EQ(store.memory.GetUsedCount(), 0);
    EXPECT_EQ(store.stored.load(), 0);
    for (const CTripel& t : mesh.GetTriangles())
        EXPECT_EQ(mesh.GetIsoTile(t.index), 0);
}

TEST_F(MeshIsoColours, OneTilePerPatchWithActiveTrianglesHoldingItsValues)
{
    CBezSurf surface = Bicubic(2, 2);
    CTrirep& mesh = *surface.GetTrirep();
    // Patch (1, 0) loses its triangles: no tile, no values.
    std::int32_t inactive = 0;
    for (CTripel& t : mesh.Triangles()) {
        const CVertex c = t.ParamCentroid();
        if (surface.SpanOfU(c.x) == 1 && surface.SpanOfV(c.y) == 0) {
            t.active = 0;
            ++inactive;
        }
    }
    // Without this, a mesh with no triangles in that patch would pass the test without trying
    // anything.
    ASSERT_GT(inactive, 1);
    const SIsoColorSettings request = Request(5);
    mesh.CalcIsoColors(request);

    const auto tiles = TilesByPatch(mesh, surface);
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles.count(1), 0u);
    EXPECT_EQ(store.memory.GetUsedCount(), 3);
    EXPECT_EQ(store.stored.load(), 3);
    EXPECT_EQ(mesh.GetIsoTile(0), 1) << "tiles are taken in triangle order";
    std::set<std::int32_t> distinct;
    for (const auto& [patch, tile] : tiles) {
        SCOPED_TRACE(patch);
        EXPECT_GT(tile, 0);
        distinct.insert(tile);
        std::array<float, 1024> expected{};
        // Undoes the key i + 2 j: patch 3 gives (1, 1).
        ComputeIsoColorTexture(surface, patch % 2, patch / 2, request, nullptr, expected);
        const std::vector<float> got = store.memory.ReadTile(tile);
        // Compared bit by bit, so NaN texels count as equal too, which == would deny.
        EXPECT_EQ(std::memcmp(got.data(), expected.data(), sizeof(expected)), 0);
    }
    EXPECT_EQ(distinct.size(), 3u);
    for (const CTripel& t : mesh.GetTriangles())
        EXPECT_TRUE(t.active || mesh.GetIsoTile(t.index) == 0) << t.index;
    // The stamp is the quantity the tiles were computed for.
    EXPECT_EQ(mesh.GetIsoStamp(), 5);
}

TEST_F(MeshIsoColours, ValueFunctionOfTheRequestFillsTechnologyQuantities)
{
    CBezSurf surface = Bicubic(1, 1);
    CTrirep& mesh = *surface.GetTrirep();
    SIsoColorSettings request = Request(8); // x 100 for display
    SetIsoValueFunction(request, [](const CSurface&, const CVertex& p, const SIsoColorSettings&) {
        return IsoValuePair{p.y, 0.0};
    });
    mesh.CalcIsoColors(request);
    const std::vector<float> got = store.memory.ReadTile(mesh.GetIsoTile(0));
    // Samples sit half a texel inside the patch: row 0 at v = 0.5 / 32 = 1 / 64, shown as 1.5625,
    // and row 31 at 63 / 64, shown as 98.4375.
    EXPECT_NEAR(got[0], 100.0f / 64.0f, 1e-4f) << "row 0 at the inset v";
    EXPECT_NEAR(got[31 * 32 + 5], 100.0f * 63.0f / 64.0f, 1e-4f);
    // A kind above 7 without a function: the converted (0, 0).
    SIsoColorSettings none = Request(18);
    SetIsoValueFunction(none, nullptr);
    EXPECT_EQ(GetIsoValueFunction(none), nullptr);
    mesh.CalcIsoColors(none);
    // Texel 40 lies in row 1, where the first request left about 4.69, so a zero proves that the
    // tile was written again.
    EXPECT_EQ(store.memory.ReadTile(mesh.GetIsoTile(0))[40], 0.0f);
}

TEST_F(MeshIsoColours, QuantityZeroLeavesTheMeshUntouched)
{
    CBezSurf surface = Bicubic(2, 2);
    CTrirep& mesh = *surface.GetTrirep();
    const std::int32_t state = mesh.GetState();
    mesh.CalcIsoColors(Request(0));
    EXPECT_EQ(mesh.GetState(), state);
    EXPECT_EQ(mesh.GetIsoStamp(), 0);
    EXPECT_EQ(store.memory.GetUsedCount(), 0);
    EXPECT_EQ(store.stored.load(), 0);
}

TEST_F(MeshIsoColours, SameQuantityTwiceComputesOnce)
{
    CBezSurf surface = Bicubic(2, 2);
    CTrirep& mesh = *surface.GetTrirep();
    mesh.CalcIsoColors(Request(5));
    mesh.CalcIsoColors(Request(5));
    // One store per patch from the first call and none from the second, whose quantity matches the
    // stamp.
    EXPECT_EQ(store.stored.load(), 4);
    mesh.CalcIsoColors(Request(4));
    EXPECT_EQ(store.stored.load(), 8) << "another quantity computes again";
    EXPECT_EQ(store.memory.GetUsedCount(), 4) << "in the same tiles";
}

// The stamp used to survive the release of the tiles: asked again for the same quantity, the
// mesh computed nothing and its new tiles stayed empty.
TEST_F(MeshIsoColours, SameQuantityRecomputesAfterTheTilesWereReleased)
{
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*change)(CTrirep&);
        std::int32_t criteria = TRIDESIGN_SUBMIN | TRIDESIGN_EDGE_FLAGS;
    };
    const Case cases[] = {
        {"point insertion", [](CTrirep& m) { ASSERT_GE(m.InsertPoint(CVertex(0.3, 0.4, 0), 0), 0); }},
        // Without edge flags no point is held, so the smoothing has points to move.
        {"smoothing", [](CTrirep& m) { m.SmoothPoints(); }, TRIDESIGN_SUBMIN},
        {"clear and refill",
         [](CTrirep& m) {
             // Taken before Clear empties the mesh. Points go back in their old order, so the
             // point indices inside the copied triangles still fit.
             const CTrirep copy(m);
             m.Clear();
             EXPECT_EQ(m.GetIsoStamp(), 0);
             for (const CVertex& p : copy.GetParamPoints())
                 m.AddParamPoint(p);
             for (const CTripel& t : copy.GetTriangles())
                 m.AddTriangle(t);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBezSurf surface = Bicubic(2, 2, c.criteria);
        CTrirep& mesh = *surface.GetTrirep();
        mesh.CalcIsoColors(Request(5));
        // The store is shared by all cases, so each one counts from here.
        const int before = store.stored.load();
        c.change(mesh);
        EXPECT_FALSE(mesh.Has(TRIREP_ISO_ASSIGNED)) << "the tiles were released";
        EXPECT_EQ(mesh.GetIsoStamp(), 0);
        mesh.CalcIsoColors(Request(5));
        const std::size_t patches = TilesByPatch(mesh, surface).size();
        EXPECT_GT(patches, 0u);
        EXPECT_EQ(std::size_t(store.stored.load() - before), patches);
        for (const CTripel& t : mesh.GetTriangles())
            EXPECT_GT(mesh.GetIsoTile(t.index), 0);
    }
    // Each surface dies at the end of its pass through the loop, and its mesh with it.
    EXPECT_EQ(store.memory.GetUsedCount(), 0) << "every mesh gave its tiles back";
}

TEST_F(MeshIsoColours, MeshWithoutOwnerIsNeverColoured)
{
    // Built from bare triangles, so there is no surface to evaluate a quantity on.
    CTrirep stl;
    stl.AddTriangle(CVertex(0, 0, 0), CVertex(1, 0, 0), CVertex(0, 1, 0), CVektor());
    stl.CalcIsoColors(Request(5));
    stl.AssignIsoTextureTiles();
    EXPECT_FALSE(stl.Has(TRIREP_ISO_ASSIGNED));
    EXPECT_EQ(stl.GetIsoStamp(), 0);
    EXPECT_EQ(store.memory.GetUsedCount(), 0);
}

TEST_F(MeshIsoColours, NoStoreNoTilesAndNoStamp)
{
    SetIsoTextureMap(nullptr);
    CBezSurf surface = Bicubic(2, 2);
    CTrirep& mesh = *surface.GetTrirep();
    mesh.CalcIsoColors(Request(5));
    EXPECT_FALSE(mesh.Has(TRIREP_ISO_ASSIGNED));
    EXPECT_EQ(mesh.GetIsoStamp(), 0) << "a store registered later still gets the values";
    surface.CalcIsoColorTexture(0, 0, 1, Request(5)); // nothing to store into: nothing happens
    SetIsoTextureMap(&store);
    mesh.CalcIsoColors(Request(5));
    // Had the first call left a stamp, this one would have taken the work as done and stored
    // nothing.
    EXPECT_EQ(store.stored.load(), 4);
}

TEST_F(MeshIsoColours, ExhaustedStoreGetsItsTilesBack)
{
    // A side of 32 holds one tile a layer, which makes four, and tile 0 is not handed out.
    CCountingStore small(32, 4); // tiles 1 .. 3 for four patches
    SetIsoTextureMap(&small);
    {
        CBezSurf surface = Bicubic(2, 2);
        CTrirep& mesh = *surface.GetTrirep();
        EXPECT_THROW(mesh.CalcIsoColors(Request(5)), CMemoryAllocateException);
        EXPECT_EQ(small.memory.GetUsedCount(), 0);
        EXPECT_FALSE(mesh.Has(TRIREP_ISO_ASSIGNED));
        EXPECT_EQ(mesh.GetIsoStamp(), 0);
        // Tiles for all patches are taken before the first value is stored, so a shortage leaves
        // nothing half written.
        EXPECT_EQ(small.stored.load(), 0);
        // Needs all three tiles, so it succeeds only if the failed call above returned every one
        // it took.
        CBezSurf three = Bicubic(3, 1);
        three.GetTrirep()->CalcIsoColors(Request(5));
        EXPECT_EQ(small.stored.load(), 3) << "three patches fit";
    }
    // The surfaces are gone by now and gave their tiles back to the small store, which must be
    // unregistered before it dies too.
    SetIsoTextureMap(&store);
}

TEST_F(MeshIsoColours, SameTilesAndValuesOnOneAndManyThreads)
{
    // Trimmed-looking: every third triangle inactive, so patches hold uneven counts.
    const auto colour = [](int threads, CBezSurf& surface) {
        platform::SetParallelThreadCount(threads);
        CTrirep& mesh = *surface.GetTrirep();
        for (CTripel& t : mesh.Triangles())
            t.active = t.index % 3 != 0;
        mesh.CalcIsoColors(Request(6));
    };
    CBezSurf one = Bicubic(6, 5);
    // A second surface, since the first would carry the stamp and compute nothing again.
    CBezSurf many = Bicubic(6, 5);
    colour(1, one);
    colour(4, many);
    const auto tilesOne = TilesByPatch(*one.GetTrirep(), one);
    const auto tilesMany = TilesByPatch(*many.GetTrirep(), many);
    ASSERT_EQ(tilesOne.size(), 30u);
    ASSERT_EQ(tilesMany.size(), tilesOne.size());
    for (const auto& [patch, tile] : tilesOne) {
        SCOPED_TRACE(patch);
        const std::vector<float> a = store.memory.ReadTile(tile);
        // Both meshes hold tiles of the same store at once, so their tile numbers differ and the
        // contents are matched by patch.
        const std::vector<float> b = store.memory.ReadTile(tilesMany.at(patch));
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    }
    // 6 x 5 patches for each of the two surfaces.
    EXPECT_EQ(store.stored.load(), 60);
}

} // namespace
