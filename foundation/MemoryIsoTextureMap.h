#pragma once
// An iso-colour tile store held in main memory: the store of programs without a view (tests,
// benchmarks), and the CPU side a renderer uploads from.
//
// Layout: `layers` images of side x side floats, row-major (x fastest). Tile h lies in layer
// h / (m m) at column h mod m and row (h / m) mod m, m = side / 32; its texel (i, j) (index
// j x 32 + i of a stored patch) is image texel (32 column + i, 32 row + j). These are the
// numbers the meshes' texture coordinates use.
//
// Capacity: (side / 32)^2 tiles per layer times the layer count, all numbers below 65536
// (the meshes carry tile numbers in 16 bits). Tile 0 is the store's own and never handed out.
// A layer's image is allocated when its first tile is handed out, so storing never allocates.
//
// One mutex guards the allocator, the images, the value range and the upload marks; it is a
// leaf lock. Numbers the store did not hand out are ignored when freed (freeing runs in
// destructors) and refused with std::out_of_range when stored into.

#include "foundation/IsoTextureMap.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

class CMemoryIsoTextureMap final : public CIsoTextureMap {
public:
    static constexpr std::int32_t kTileValues = kTileSide * kTileSide;
    static constexpr std::int32_t kMaxTiles = 65536;
    static constexpr std::int32_t kDefaultSide = 2048;
    static constexpr std::int32_t kDefaultLayers = 16; // 2048 side: 4096 tiles a layer, 65536 in all

    // side a multiple of 32 from 32 to kMaxSide, layers >= 1, capacity at most kMaxTiles;
    // std::invalid_argument otherwise.
    explicit CMemoryIsoTextureMap(std::int32_t side = kDefaultSide, std::int32_t layers = kDefaultLayers);
    CMemoryIsoTextureMap(const CMemoryIsoTextureMap&) = delete;
    CMemoryIsoTextureMap& operator=(const CMemoryIsoTextureMap&) = delete;
    ~CMemoryIsoTextureMap() = default;

    // The lowest free number (the first of the first free range); CMemoryAllocateException
    // when every tile is taken.
    std::int32_t AllocPatch() override;
    void FreePatches(std::span<const std::int32_t> tiles) override;
    // 1024 values (std::invalid_argument for another count) into a tile handed out.
    // The value range takes every value that is not NaN; the tile's layer is marked.
    void StorePatch(std::int32_t tile, std::span<const float> values) override;
    std::int32_t GetSide() const override { return m_side; }

    std::int32_t GetLayerCount() const { return m_layers; }
    // Tile numbers 0 .. capacity - 1 exist; 0 is never handed out.
    std::int32_t GetCapacity() const { return m_capacity; }
    // Tiles handed out and not freed.
    std::int32_t GetUsedCount() const;
    // The range before any value (and after a reset): the largest finite float and its
    // negative, so that the first stored value sets both ends.
    static constexpr float kEmptyLow = std::numeric_limits<float>::max();
    static constexpr float kEmptyHigh = -std::numeric_limits<float>::max();
    // Smallest and largest value stored so far; (kEmptyLow, kEmptyHigh) before any.
    std::pair<float, float> GetValueRange() const;
    // Forgets the range (the views do so before they recompute the values of a new quantity).
    void ResetValueRange();
    // The values of a tile handed out (std::out_of_range otherwise), index j x 32 + i.
    std::vector<float> ReadTile(std::int32_t tile) const;
    // Copies a layer's image (side x side values; zeros for a layer never used).
    void ReadLayer(std::int32_t layer, std::span<float> out) const;
    // The layers marked since the last call, ascending; their marks are cleared.
    std::vector<std::int32_t> TakeMarkedLayers();

    // What a GL upload reads under the store's lock (it must not call the store back).
    class CUploadSink {
    public:
        // First, with the layers that hold a tile handed out (the highest such layer + 1, 1 at
        // least): true asks for whole layers instead of the stored tiles.
        virtual bool Begin(std::int32_t layersInUse) = 0;
        // One tile: its texel (0, 0) in the layer image, rows `side` floats apart.
        virtual void Tile(std::int32_t tile, std::int32_t layer, std::int32_t x, std::int32_t y, const float* texels) = 0;
        // A whole layer image (side x side), for a texture that was defined anew.
        virtual void Layer(std::int32_t layer, const float* image) = 0;

    protected:
        ~CUploadSink() = default;
    };
    // Layers that hold at least one tile handed out so far: the highest such layer + 1 (1 at least).
    std::int32_t GetLayersInUse() const;
    // Hands the sink every tile stored since the last call (each once, in storing order), or,
    // when its Begin asks so, every layer in use; clears the tile marks either way. All under
    // the lock, so the layer count and the tiles agree. Allocates nothing.
    void TakeMarkedTiles(CUploadSink& sink);

private:
    bool IsUsed(std::int32_t tile) const;
    // Offset of the tile's texel (0, 0) in its layer image.
    std::size_t TileOffset(std::int32_t tile) const;

    const std::int32_t m_side;
    const std::int32_t m_layers;
    const std::int32_t m_perRow;   // tiles per image row
    const std::int32_t m_perLayer; // tiles per layer
    const std::int32_t m_capacity;

    mutable std::mutex m_mutex;
    std::vector<std::uint64_t> m_used; // bit per tile; tile 0 always set
    std::int32_t m_firstFree = 1;      // no free tile below it
    std::int32_t m_usedCount = 0;      // without tile 0
    std::vector<std::vector<float>> m_images; // per layer, empty until first used
    std::vector<std::uint8_t> m_marked;       // per layer
    std::vector<std::uint64_t> m_tileMarked;  // bit per tile: stored since the last upload
    std::vector<std::int32_t> m_markedTiles;  // those tiles in storing order (room for all)
    std::int32_t m_layersInUse = 1;
    float m_min;
    float m_max;
};
