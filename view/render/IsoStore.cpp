/*
 * Keeps the iso values that colour meshes in GL textures: tiles of values in the layers of an
 * array texture, and the palette in a 1D texture. Tiles collect in the memory map and SetPalette
 * merely marks its colours; Upload, the renderer's hook, carries both to GL, with CTileSender
 * turning the map's tiles and layers into GL calls. InstallGLIsoStore makes the one store and
 * registers it on both sides. Texture names and depth belong to a context, so ContextDeleted
 * forgets them while tiles and palette stay in memory for the next Upload.
 */
#include "view/render/IsoStore.h"

#include "foundation/IsoTextureMap.h"
#include "foundation/StringHelpers.h"
#include "foundation/StringTable.h"
#include "foundation/settings/IsoColorSettings.h"
#include "view/render/Draw.h"
#include "view/render/GLContext.h"
#include "view/render/Renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int32_t kPreferredSide = 2048;
constexpr std::int32_t kTile = CIsoTextureMap::kTileSide;
constexpr double kMinIsoRange = 0.000001; // the shader divides by the range
constexpr std::uint32_t IDS_UNIT_NN = 30581;
constexpr std::uint32_t IDS_UNIT_DEGREE = 31334;

std::unique_ptr<CGLIsoStore> g_store;

std::int32_t StoreSide(std::int32_t maxTextureSize)
{
    std::int32_t side = kPreferredSide;
    // The side is rounded down to whole tiles: a limit of 1000 gives 31 * 32 = 992. A limit below
    // one tile still gives one tile, and 0 leaves the preferred side.
    if (maxTextureSize > 0 && maxTextureSize < side)
        side = std::max(kTile, maxTextureSize / kTile * kTile);
    return side;
}

std::int32_t StoreLayers(std::int32_t side, std::int32_t maxArrayLayers)
{
    const std::int32_t perLayer = (side / kTile) * (side / kTile);
    // Side 2048 holds 64 * 64 = 4096 tiles a layer, so 65536 tiles make 16 layers; side 992 holds
    // 961 and gets 68. The division rounds down to stay within the 16-bit tile numbers.
    std::int32_t layers = std::max(1, CMemoryIsoTextureMap::kMaxTiles / perLayer);
    if (maxArrayLayers > 0)
        layers = std::min(layers, maxArrayLayers);
    return layers;
}

void Count(std::uint64_t bytes)
{
    SGLUploadCounters& c = GLUploadCounters();
    ++c.calls;
    c.bytes += bytes;
}

// Holds a reference to the store's depth, so what Begin records outlives this short-lived sender.
// The array texture must be bound to the active unit while it works.
class CTileSender final : public CMemoryIsoTextureMap::CUploadSink {
public:
    CTileSender(std::int32_t side, std::int32_t& depth) : m_side(side), m_depth(depth) {}
    bool Begin(std::int32_t layersInUse) override
    {
        if (layersInUse == m_depth)
            return false;
        // More layers (or a new context): define the texture anew; its content is undefined, so
        // every layer goes again.
        glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_R32F, m_side, m_side, layersInUse, 0, GL_RED, GL_FLOAT, nullptr);
        // The default minifying filter expects mipmaps, and this texture has level 0 alone.
        // Nearest also keeps neighbouring tiles from mixing at their borders.
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Defining storage counts as a call that carries no bytes.
        Count(0);
        m_depth = layersInUse;
        return true;
    }
    void Tile(std::int32_t, std::int32_t layer, std::int32_t x, std::int32_t y, const float* texels) override
    {
        // Texels points into a whole layer image, whose rows are m_side apart; the row length set
        // in Upload makes GL step over the neighbouring tiles.
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, x, y, layer, kTile, kTile, 1, GL_RED, GL_FLOAT, texels);
        Count(std::uint64_t(kTile) * kTile * sizeof(float));
    }
    void Layer(std::int32_t layer, const float* image) override
    {
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, layer, m_side, m_side, 1, GL_RED, GL_FLOAT, image);
        Count(std::uint64_t(m_side) * std::uint64_t(m_side) * sizeof(float));
    }

private:
    std::int32_t m_side;
    std::int32_t& m_depth;
};

} // namespace

CGLIsoStore::CGLIsoStore(std::int32_t maxTextureSize, std::int32_t maxArrayLayers)
{
    const std::int32_t side = StoreSide(maxTextureSize);
    m_map = std::make_unique<CMemoryIsoTextureMap>(side, StoreLayers(side, maxArrayLayers));
    m_palette = MakeDefaultIsoPalette();
}

CGLIsoStore::~CGLIsoStore() = default; // textures go with their context (ContextDeleted)

// Makes no GL call, so no context is needed here; the colours reach the texture with the next
// Upload.
void CGLIsoStore::SetPalette(const std::vector<SIsoColor>& colors, bool smooth)
{
    m_palette = colors;
    m_smooth = smooth;
    m_paletteDirty = true;
    ++m_paletteRevision;
}

void CGLIsoStore::Upload()
{
    glActiveTexture(GL_TEXTURE0 + kIsoMapUnit);
    if (m_array == 0) {
        glGenTextures(1, &m_array);
        m_depth = 0;
    }
    glBindTexture(GL_TEXTURE_2D_ARRAY, m_array);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, m_map->GetSide());
    CTileSender sender(m_map->GetSide(), m_depth);
    m_map->TakeMarkedTiles(sender);
    // Row length is context state: left at the side, it would skew later uploads that have tightly
    // packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);

    glActiveTexture(GL_TEXTURE0 + kIsoPaletteUnit);
    if (m_paletteTexture == 0) {
        glGenTextures(1, &m_paletteTexture);
        // A new texture name has no image, so the palette goes again even when its colours have
        // not changed.
        m_paletteDirty = true;
    }
    glBindTexture(GL_TEXTURE_1D, m_paletteTexture);
    // An empty palette sends nothing and stays marked until colours arrive.
    if (m_paletteDirty && !m_palette.empty()) {
        glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA32F, GLsizei(m_palette.size()), 0, GL_RGBA, GL_FLOAT,
                     m_palette.data());
        const GLint filter = m_smooth ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        Count(m_palette.size() * sizeof(SIsoColor));
        m_paletteDirty = false;
    }
    glActiveTexture(GL_TEXTURE0);
}

void CGLIsoStore::ContextDeleted()
{
    // The names died with the context: forget them; the next context gets everything again.
    m_array = 0;
    m_paletteTexture = 0;
    // Depth 0 differs from any positive layer count, so the next Begin defines the texture again
    // and asks for whole layers.
    m_depth = 0;
    m_paletteDirty = true;
}

void CGLIsoStore::ReleaseTextures()
{
    if (m_array != 0)
        glDeleteTextures(1, &m_array);
    if (m_paletteTexture != 0)
        glDeleteTextures(1, &m_paletteTexture);
    ContextDeleted();
}

CGLIsoStore& InstallGLIsoStore()
{
    if (!g_store)
        g_store = std::make_unique<CGLIsoStore>(GetMaxTextureSize(), GetMaxArrayTextureLayers());
    // Both registrations are plain pointers into the store, which g_store goes on owning.
    SetIsoTextureMap(&g_store->Map());
    SetGLIsoUpload(g_store.get());
    return *g_store;
}

CGLIsoStore* GetGLIsoStore()
{
    return g_store.get();
}

SIsoColor HsvToRgb(float hue, float saturation, float value, float alpha)
{
    const float h = hue / 60.0f;
    int sector = static_cast<int>(std::floor(h));
    // Taken before sector 6 wraps to 0: hue 360 gives h = 6 and f = 0, thus the same red as hue 0.
    // Hue 90 gives sector 1 and f = 0.5, thus {0.5, 1, 0} at full saturation and value.
    const float f = h - float(sector);
    if (sector == 6)
        sector = 0;
    const float p = value * (1.0f - saturation);
    const float q = value * (1.0f - saturation * f);
    const float t = value * (1.0f - saturation * (1.0f - f));
    switch (sector) {
    case 0: return {value, t, p, alpha};
    case 1: return {q, value, p, alpha};
    case 2: return {p, value, t, alpha};
    case 3: return {p, q, value, alpha};
    case 4: return {t, p, value, alpha};
    case 5: return {value, p, q, alpha};
    default: return {0.0f, 0.0f, 0.0f, alpha};
    }
}

void MakeHsvPalette(std::vector<SIsoColor>& palette, float first, float last, float saturation, float value,
                    float alpha, std::size_t kept)
{
    if (palette.size() < kept + 2)
        return;
    const std::size_t m = palette.size() - kept;
    for (std::size_t i = 0; i + 2 <= m; ++i) {
        // With 128 entries and none kept, i runs from 0 to 126, so entry 1 gets the first hue and
        // entry 127 the last. Two entries leave a single hue, and the divisor m - 2 would be 0.
        const float h = m == 2 ? first : first + (last - first) * float(i) / float(m - 2);
        palette[i + 1] = HsvToRgb(h, saturation, value, alpha);
    }
}

std::vector<SIsoColor> MakeDefaultIsoPalette()
{
    std::vector<SIsoColor> palette(128, SIsoColor{0.0f, 0.0f, 0.0f, 0.0f});
    MakeHsvPalette(palette, 120.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0);
    return palette;
}

SIsoShaderLimits GetCurrentIsoLimits()
{
    const double lower = GetIsoMin(0);
    double upper = GetIsoMax(0);
    if (std::fabs(upper - lower) < kMinIsoRange)
        upper = lower + kMinIsoRange;
    return {float(lower), float(upper)};
}

std::array<CString, 6> GetIsoLegendTexts(const SIsoColorSettings& settings)
{
    const SIsoLimits limits = settings.GetLimits(0);
    CString unit;
    bool blank = true;
    if (const SIsoQuantity* q = FindIsoQuantity(settings.line_mode)) {
        // A quantity in the table may have no unit; its labels are then bare numbers without a
        // trailing blank.
        if (q->unitId != 0)
            unit = LoadResString(q->unitId);
        blank = q->unitId != IDS_UNIT_DEGREE;
    } else {
        unit = LoadResString(IDS_UNIT_NN);
    }
    std::array<CString, 6> texts;
    for (int i = 0; i < 6; ++i) {
        // Five equal steps make six labels: limits 0 and 50 give 0, 10, 20, 30, 40 and 50.
        CString text = DoubleToString(limits.lower + i * (limits.upper - limits.lower) / 5.0, 1);
        if (!unit.IsEmpty()) {
            if (blank)
                text += CString(u" ");
            text += unit;
        }
        texts[std::size_t(i)] = text;
    }
    return texts;
}
