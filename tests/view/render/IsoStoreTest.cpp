// The iso-colour tiles on the GL side: texture size and depth, what each upload sends, the
// palette and the limits and legend the views show, and an iso pass end to end.
#include "EglFixture.h"

#include "foundation/StringTable.h"
#include "foundation/settings/IsoColorSettings.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"
#include "view/render/Draw.h"
#include "view/render/DrawDesc.h"
#include "view/render/IsoStore.h"

#include <cmath>
#include <vector>

namespace {

// One tile is 32 by 32 floats: 4096 bytes, the size of the smallest upload the test below expects.
constexpr int kTileBytes = 32 * 32 * 4;

// Gives each test the default iso settings on the suite's shared renderer. Tests that need a store
// create or install their own.
class IsoStoreTest : public RendererSuite {
protected:
    void SetUp() override
    {
        RendererSuite::SetUp();
        SetIsoColorSettings(SIsoColorSettings::StartValues());
    }
};

// Makes a tile with the same value in each texel, so a sample anywhere in it gives that value.
std::vector<float> Filled(float v)
{
    return std::vector<float>(32 * 32, v);
}

} // namespace

TEST_F(IsoStoreTest, SideAndLayersFollowTheContextLimits)
{
    // Tiles per layer are (side / 32) squared: 64 * 64 = 4096 for side 2048 and 32 * 32 = 1024 for
    // side 1024. Layers are added up to 65536 tiles or to the array limit, so three layers hold
    // 12288. A texture limit above 2048 does not enlarge the side.
    const struct {
        std::int32_t maxSize, maxLayers, side, capacity;
        const char* why;
    } cases[] = {
        {16384, 2048, 2048, 65536, "2048 side: 16 layers of 4096 tiles"},
        {1024, 2048, 1024, 65536, "a smaller texture limit: 64 layers of 1024"},
        {4096, 3, 2048, 3 * 4096, "never more layers than the array limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CGLIsoStore store(c.maxSize, c.maxLayers);
        EXPECT_EQ(store.Map().GetSide(), c.side);
        EXPECT_EQ(store.Map().GetCapacity(), c.capacity);
    }
}

TEST_F(IsoStoreTest, SecondLayerTileLandsAtItsTexelsAndOnlyStoredTilesAreSent)
{
    CGLIsoStore store(GetMaxTextureSize(), GetMaxArrayTextureLayers());
    // The texel offsets below are computed for this side, so another size ends the test here.
    ASSERT_EQ(store.Map().GetSide(), 2048);
    std::int32_t last = 0;
    // Tiles are handed out in order from 1, so the 4096th allocation is the first tile that no
    // longer fits in layer 0.
    for (int i = 0; i < 4096; ++i)
        last = store.Map().AllocPatch();
    EXPECT_EQ(last, 4096); // tile 0 is the store's own
    store.Map().StorePatch(last, Filled(2.5f));
    std::vector<float> ramp(32 * 32);
    // A different value per texel shows swapped rows and columns, which a constant tile would
    // hide.
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i);
    store.Map().StorePatch(1, ramp);

    const SGLUploadCounters before = GLUploadCounters();
    store.Upload();
    // The texture has only the layers in use, two here, and not the full capacity.
    EXPECT_EQ(store.GetTextureDepth(), 2);
    // The texture was defined anew: both layers whole, and the palette.
    EXPECT_EQ(GLUploadCounters().bytes - before.bytes, 2ull * 2048 * 2048 * 4 + 128 * 16);

    // glGetTexImage returns the whole array, so the destination needs room for both layers.
    std::vector<float> texels(std::size_t(2048) * 2048 * 2);
    glActiveTexture(GL_TEXTURE0 + kIsoMapUnit);
    glBindTexture(GL_TEXTURE_2D_ARRAY, store.GetArrayTextureName());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RED, GL_FLOAT, texels.data());
    // Texels of one layer, and so the offset at which layer 1 begins.
    const std::size_t layer1 = std::size_t(2048) * 2048;
    EXPECT_EQ(texels[layer1 + 0], 2.5f);                  // tile 4096: layer 1, (0, 0)
    EXPECT_EQ(texels[layer1 + 31 * 2048 + 31], 2.5f);
    EXPECT_EQ(texels[layer1 + 32], 0.0f);                 // the next tile
    EXPECT_EQ(texels[32 + 0], 0.0f);                      // tile 1 starts at column 32 of layer 0
    EXPECT_EQ(texels[32 + 1], 1.0f);
    // Row 2, column 3 of the ramp is 2 * 32 + 3 = 67.
    EXPECT_EQ(texels[2 * 2048 + 32 + 3], 2.0f * 32 + 3); // row 2 of tile 1

    // Nothing changed: nothing sent. One tile changed: 4 KiB, one call.
    const SGLUploadCounters idle = GLUploadCounters();
    store.Upload();
    EXPECT_EQ(GLUploadCounters().bytes, idle.bytes);
    EXPECT_EQ(GLUploadCounters().calls, idle.calls);
    store.Map().StorePatch(last, Filled(-1.0f));
    store.Upload();
    EXPECT_EQ(GLUploadCounters().bytes - idle.bytes, std::uint64_t(kTileBytes));
    EXPECT_EQ(GLUploadCounters().calls - idle.calls, 1u);
    std::vector<float> layer(texels.size());
    // Bound again because the uploads in between may have changed the active unit or its texture.
    glActiveTexture(GL_TEXTURE0 + kIsoMapUnit);
    glBindTexture(GL_TEXTURE_2D_ARRAY, store.GetArrayTextureName());
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RED, GL_FLOAT, layer.data());
    EXPECT_EQ(layer[layer1 + 5 * 2048 + 7], -1.0f);
    // Tile 1 keeps its ramp, so the single-tile upload touched nothing else.
    EXPECT_EQ(layer[32 + 1], 1.0f);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A new context receives every layer again.
    store.ReleaseTextures();
    const SGLUploadCounters reset = GLUploadCounters();
    store.Upload();
    EXPECT_EQ(GLUploadCounters().bytes - reset.bytes, 2ull * 2048 * 2048 * 4 + 128 * 16);
    store.ReleaseTextures();
}

TEST(IsoPalette, HueRampKeepsEntryZeroAndTheKeptEnd)
{
    const std::vector<SIsoColor> def = MakeDefaultIsoPalette();
    ASSERT_EQ(def.size(), 128u);
    EXPECT_EQ(def[0], (SIsoColor{0, 0, 0, 0}));
    EXPECT_EQ(def[1], (SIsoColor{0, 1, 0, 1}));   // hue 120
    EXPECT_EQ(def[127], (SIsoColor{1, 0, 0, 1})); // hue 0

    // The value 9 marks entries the function must leave alone: entry 0 and the one kept at the
    // end.
    std::vector<SIsoColor> p(6, SIsoColor{9, 9, 9, 9});
    // Four entries span three equal steps of 360 / 3 = 120 degrees.
    MakeHsvPalette(p, 0, 360, 1, 1, 0.5f, 1); // m = 5: hues 0, 120, 240, 360 on entries 1..4
    EXPECT_EQ(p[0], (SIsoColor{9, 9, 9, 9}));
    EXPECT_EQ(p[1], (SIsoColor{1, 0, 0, 0.5f}));
    EXPECT_EQ(p[2], (SIsoColor{0, 1, 0, 0.5f}));
    EXPECT_EQ(p[3], (SIsoColor{0, 0, 1, 0.5f}));
    EXPECT_EQ(p[4], (SIsoColor{1, 0, 0, 0.5f})); // sector 6 counts as 0
    EXPECT_EQ(p[5], (SIsoColor{9, 9, 9, 9}));

    std::vector<SIsoColor> two(2, SIsoColor{9, 9, 9, 9});
    // One entry leaves no step to divide the range by, so it takes the start hue, 240, which is
    // blue.
    MakeHsvPalette(two, 240, 0, 1, 1, 1, 0); // m = 2: the first hue
    EXPECT_EQ(two[1], (SIsoColor{0, 0, 1, 1}));
    // 420 / 60 = 7 lies beyond the one extra sector that wraps, so the colour is black while alpha
    // is kept.
    EXPECT_EQ(HsvToRgb(420, 1, 1, 1), (SIsoColor{0, 0, 0, 1})); // sector 7: black
}

TEST(IsoLimits, EmptyRangeIsWidenedAndLegendsCarryTheirUnits)
{
    static const SResString units[] = {{31339, "mm"}, {31334, "°"}, {30581, "NN"}};
    AddResStrings(units);
    SIsoColorSettings s = SIsoColorSettings::StartValues();
    SetIsoColorSettings(s);
    // Equal limits would leave a range of zero width. The upper one is raised by 0.000001, which
    // is still a different float at 5.
    SetIsoLimits(5, 5);
    const SIsoShaderLimits l = GetCurrentIsoLimits();
    EXPECT_EQ(l.lower, 5.0f);
    EXPECT_EQ(l.upper, float(5.000001));

    s.line_mode = 4; // radius_u, 3 .. 100
    const auto texts = GetIsoLegendTexts(s);
    // Six texts at five equal steps of (100 - 3) / 5 = 19.4, without trailing zeros.
    const char* mm[] = {"3 mm", "22.4 mm", "41.8 mm", "61.2 mm", "80.6 mm", "100 mm"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(texts[std::size_t(i)].ToUtf8(), mm[i]);
    s.line_mode = 7; // draft angle, 1 .. 90
    EXPECT_EQ(GetIsoLegendTexts(s)[0].ToUtf8(), "1°");
    EXPECT_EQ(GetIsoLegendTexts(s)[5].ToUtf8(), "90°");
    s.line_mode = 40; // not in the table
    EXPECT_EQ(GetIsoLegendTexts(s)[5].ToUtf8(), "0 NN");
    // The settings are global, so the start values are put back for later tests.
    SetIsoColorSettings(SIsoColorSettings::StartValues());
}

TEST_F(IsoStoreTest, IsoPassColoursBySampledValueAndPicksIt)
{
    // Installed globally, so that drawing finds the store for its tiles and the pass setup uploads
    // from it. Both registrations are cleared at the end.
    CGLIsoStore& store = InstallGLIsoStore();
    s_renderer->SetViewport(40, 30, false);
    s_renderer->ResetLightsAndMaterial();
    CPointGrid net(2, 2);
    net(0, 0) = CVertex(-12, -9, 0);
    net(1, 0) = CVertex(12, -9, 0);
    net(0, 1) = CVertex(-12, 9, 0);
    net(1, 1) = CVertex(12, 9, 0);
    const std::vector<std::uint8_t> one{1};
    auto patch = std::make_unique<CBezSurf>(net, one, one, nullptr);
    const CTridesign design(0.1, 1000, 1.5, 4, TRIDESIGN_SUBMIN | TRIDESIGN_EDGE_FLAGS);

    DRAW_DESC desc;
    desc.passKind = PASS_ISO_COLORS;
    desc.renderer = s_renderer;
    desc.tridesign = &design;
    s_renderer->ClearFrame(0, 0);
    s_renderer->SetPassState(desc);
    Draw(*patch, desc); // assigns the tile
    const CTrirep* mesh = patch->GetTrirep<CTrirep>();
    ASSERT_NE(mesh, nullptr);
    const std::int32_t tile = mesh->GetIsoTile(0);
    // Tile 0 belongs to the store itself, so a mesh with its own tile has a number above 0.
    ASSERT_GT(tile, 0);
    // (97 - 3) / (100 - 3) is about 0.97 of the range, close to the last palette entry, which has
    // hue 0.
    store.Map().StorePatch(tile, Filled(97.0f)); // near the upper limit (3 .. 100): red

    s_renderer->ClearFrame(0, 0);
    // Has to come after StorePatch, since this call sends the new values to the texture that the
    // next draw samples.
    s_renderer->SetPassState(desc); // uploads the stored tile
    Draw(*patch, desc);
    const auto c = ColorAt(20, 15);
    EXPECT_GT(c[0], 150);
    EXPECT_LT(c[1], 60);
    EXPECT_LT(c[2], 60);
    const auto value = s_renderer->PickIsoValue(20, 15);
    ASSERT_TRUE(value.has_value());
    // Exact equality is fair: 97 has an exact float form and the whole tile holds it, so sampling
    // does not alter it.
    EXPECT_EQ(*value, 97.0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    patch.reset(); // gives the tile back
    SetIsoTextureMap(nullptr);
    SetGLIsoUpload(nullptr);
}
