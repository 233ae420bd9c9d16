#pragma once
// The process-wide store of iso-colour texture tiles, as the meshes and surfaces see it. The
// renderer owns the store, creates it when it sets up its shaders and registers it here; until
// then (and in every program without a view) there is none, and whoever would release or
// address tiles does nothing. Tiles are 32 x 32 float texels, numbered row by row and then
// layer by layer in one 2D texture array of the store's side; tile 0 is the store's own.
// The store serialises its operations with its own lock (a leaf lock: it calls nothing back).

#include <cstdint>
#include <span>

class CIsoTextureMap {
public:
    static constexpr std::int32_t kTileSide = 32;
    static constexpr std::int32_t kMaxSide = 8192;

    // The next free tile (never 0); throws CMemoryAllocateException when none is left.
    virtual std::int32_t AllocPatch() = 0;
    // Gives the tiles back to the free list.
    virtual void FreePatches(std::span<const std::int32_t> tiles) = 0;
    // Writes 32 x 32 values (column index fastest) into the tile.
    virtual void StorePatch(std::int32_t tile, std::span<const float> values) = 0;
    // The texture side in texels, at most kMaxSide.
    virtual std::int32_t GetSide() const = 0;

protected:
    // Owned by the renderer, never deleted through this interface.
    ~CIsoTextureMap() = default;
};

// The registered store, or null. Any thread may ask.
CIsoTextureMap* GetIsoTextureMap();
// Registers the store (null unregisters it). The renderer calls it before any mesh asks and
// after the last one is done.
void SetIsoTextureMap(CIsoTextureMap* store);
