#pragma once
// The GL side of the iso-colour tiles: one store for all views (CMemoryIsoTextureMap, whose tile
// numbers the meshes carry), an R32F 2D array texture on unit 2 that holds its layers, and the
// palette as a 1D RGBA32F texture on unit 3 (linear filtering when smooth, clamped).
//
// - Side: 2048 texels, or the context's texture limit when smaller; 32 x 32 texels a tile, tile
//   0 the store's own, at most 65536 tiles (16-bit tile numbers) and never more layers than the
//   context's MAX_ARRAY_TEXTURE_LAYERS: beyond that the store is exhausted.
// - The texture's depth follows the layers in use. Upload, under the store's lock, sends each
//   tile stored since the last upload as one 32 x 32 sub-image (4 KiB); whole layers only after
//   the texture was defined anew (more layers, a new context).
// - The store and its tiles outlive the context; the textures do not (ContextDeleted).
// UI thread, shared context current (the tiles themselves are stored from any thread).

#include "foundation/MemoryIsoTextureMap.h"
#include "view/render/IsoUpload.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CString;
struct SIsoColorSettings;

using SIsoColor = std::array<float, 4>; // r, g, b, a

class CGLIsoStore final : public CGLIsoUpload {
public:
    // Side and layers from the context's limits (GetMaxTextureSize / GetMaxArrayTextureLayers;
    // 0 means no limit read yet).
    CGLIsoStore(std::int32_t maxTextureSize, std::int32_t maxArrayLayers);
    CGLIsoStore(const CGLIsoStore&) = delete;
    CGLIsoStore& operator=(const CGLIsoStore&) = delete;
    ~CGLIsoStore();

    CMemoryIsoTextureMap& Map() { return *m_map; }
    void SetPalette(const std::vector<SIsoColor>& colors, bool smooth);
    const std::vector<SIsoColor>& GetPalette() const { return m_palette; }
    bool IsSmooth() const { return m_smooth; }
    // Counts the palettes set: what was drawn with one palette is stale under another.
    std::uint64_t GetPaletteRevision() const { return m_paletteRevision; }

    void Upload() override;
    void ContextDeleted() override;
    // Deletes both textures (context current); the next Upload sends everything again.
    void ReleaseTextures();

    std::uint32_t GetArrayTextureName() const { return m_array; }
    std::uint32_t GetPaletteTextureName() const { return m_paletteTexture; }
    std::int32_t GetTextureDepth() const { return m_depth; }

private:
    std::unique_ptr<CMemoryIsoTextureMap> m_map;
    std::vector<SIsoColor> m_palette;
    bool m_smooth = true;
    bool m_paletteDirty = true;
    std::uint64_t m_paletteRevision = 0;
    std::uint32_t m_array = 0;
    std::uint32_t m_paletteTexture = 0;
    std::int32_t m_depth = 0;
};

// The process-wide store, made on the first call (context current: its limits are read) with the
// default palette; every call registers it as the meshes' tile store and the renderer's upload
// hook.
CGLIsoStore& InstallGLIsoStore();
// The installed store, or null.
CGLIsoStore* GetGLIsoStore();

// Hue ramp: of n entries with k kept at the end, entries 1 .. m - 1 (m = n - k) get hues from
// `first` to `last` degrees; entry 0 and the last k stay as they are.
void MakeHsvPalette(std::vector<SIsoColor>& palette, float first, float last, float saturation, float value,
                    float alpha, std::size_t kept);
// HSV to RGB by the six sectors (sector 6 counts as 0, any other gives black).
SIsoColor HsvToRgb(float hue, float saturation, float value, float alpha);
// 128 entries: entry 0 clear (values below the limits show plain shading), then hues 120 to 0.
std::vector<SIsoColor> MakeDefaultIsoPalette();

// Limits of the current quantity for the shader; an empty range widened to lower + 0.000001.
struct SIsoShaderLimits {
    float lower = 0.0f;
    float upper = 0.0f;
};
SIsoShaderLimits GetCurrentIsoLimits();

// Six legend labels from the lower to the upper limit of the current quantity, one decimal, with
// its unit (a blank before it, except before "°"; "NN" for a quantity outside the table).
std::array<CString, 6> GetIsoLegendTexts(const SIsoColorSettings& settings);
