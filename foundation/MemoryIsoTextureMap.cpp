/*
 * Keeps the iso-colour tiles in main memory, one float image per layer, with a bit per tile
 * telling which are handed out. AllocPatch takes the lowest free tile and creates its layer's
 * image on first use; StorePatch then copies values in, widens the value range and marks both tile
 * and layer as changed. A consumer collects the changes through TakeMarkedTiles or
 * TakeMarkedLayers, whose marks are separate, so clearing one kind leaves the other. One mutex
 * guards the changing state, and the private helpers rely on the caller holding it.
 */
#include "foundation/MemoryIsoTextureMap.h"

#include "foundation/Exceptions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

constexpr std::int32_t kWordBits = 64;

std::int32_t CheckedCapacity(std::int32_t side, std::int32_t layers)
{
    if (side < CIsoTextureMap::kTileSide || side > CIsoTextureMap::kMaxSide || side % CIsoTextureMap::kTileSide != 0)
        throw std::invalid_argument("iso texture side " + std::to_string(side) + " is not a multiple of 32 in 32 .. 8192");
    // In 64 bits, because a side of 8192 gives 256 x 256 = 65536 tiles a layer, and 32768 such
    // layers would already overflow 32 bits.
    const std::int64_t perRow = side / CIsoTextureMap::kTileSide;
    if (layers < 1 || perRow * perRow * layers > CMemoryIsoTextureMap::kMaxTiles)
        throw std::invalid_argument("iso texture of " + std::to_string(layers) + " layers of side " +
                                    std::to_string(side) + " holds more than 65536 tiles");
    return static_cast<std::int32_t>(perRow * perRow * layers);
}

} // namespace

// The bit words are rounded up: side 320 with one layer has 10 x 10 = 100 tiles and needs (100 +
// 63) / 64 = 2 words. The layer images start empty and cost no texel memory until AllocPatch needs
// them.
CMemoryIsoTextureMap::CMemoryIsoTextureMap(std::int32_t side, std::int32_t layers)
    : m_side(side), m_layers(layers), m_perRow(side / kTileSide), m_perLayer(m_perRow * m_perRow),
      m_capacity(CheckedCapacity(side, layers)), m_used(std::size_t((m_capacity + kWordBits - 1) / kWordBits), 0),
      m_images(std::size_t(layers)), m_marked(std::size_t(layers), 0), m_tileMarked(m_used.size(), 0), m_min(kEmptyLow), m_max(kEmptyHigh)
{
    m_used[0] = 1; // tile 0 is the store's own
    m_markedTiles.reserve(std::size_t(m_capacity));
}

// The range test comes first, so the word index is valid for any number passed in. Tile 0 counts
// as not used here, which keeps callers from freeing, writing or reading it.
bool CMemoryIsoTextureMap::IsUsed(std::int32_t tile) const
{
    return tile > 0 && tile < m_capacity && (m_used[std::size_t(tile / kWordBits)] >> (tile % kWordBits) & 1u) != 0;
}

// Index of the tile's first texel within its layer image. With side 128 (4 tiles a row, 16 a
// layer) tile 22 is number 6 in layer 1, so column 2, row 1: 1 x 32 x 128 + 2 x 32 = 4160.
std::size_t CMemoryIsoTextureMap::TileOffset(std::int32_t tile) const
{
    const std::int32_t inLayer = tile % m_perLayer;
    const std::size_t column = std::size_t(inLayer % m_perRow);
    const std::size_t row = std::size_t(inLayer / m_perRow);
    return row * kTileSide * std::size_t(m_side) + column * kTileSide;
}

std::int32_t CMemoryIsoTextureMap::AllocPatch()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Everything below m_firstFree is taken: the word holding it is the first to look at.
    for (std::size_t w = std::size_t(m_firstFree / kWordBits); w < m_used.size(); ++w) {
        // Inverted, so that the lowest set bit is the lowest free tile: a word ending in 1011
        // yields bit 2.
        const std::uint64_t free = ~m_used[w];
        if (free == 0)
            continue;
        const std::int32_t tile = std::int32_t(w) * kWordBits + std::countr_zero(free);
        // The last word may have bits past the capacity, which are never set and so look free;
        // reaching one means that no tile is left.
        if (tile >= m_capacity)
            break;
        std::vector<float>& image = m_images[std::size_t(tile / m_perLayer)];
        if (image.empty()) // before the bit is set, so a failed allocation changes nothing
            image.assign(std::size_t(m_side) * std::size_t(m_side), 0.0f);
        // A high-water mark: freeing tiles does not lower it.
        m_layersInUse = std::max(m_layersInUse, tile / m_perLayer + 1);
        m_used[w] |= std::uint64_t(1) << (tile % kWordBits);
        ++m_usedCount;
        m_firstFree = tile + 1;
        return tile;
    }
    // Later calls then skip the search through the full words, until FreePatches lowers the mark
    // again.
    m_firstFree = m_capacity;
    throw CMemoryAllocateException("No iso-colour texture tile is left (" + std::to_string(m_capacity - 1) +
                                   " in use).");
}

void CMemoryIsoTextureMap::FreePatches(std::span<const std::int32_t> tiles)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tile 0, numbers out of range and tiles already free are passed over, so a number listed
    // twice is counted once. The texels stay: a tile handed out again holds its old values until
    // StorePatch writes it.
    for (const std::int32_t tile : tiles) {
        if (!IsUsed(tile))
            continue;
        m_used[std::size_t(tile / kWordBits)] &= ~(std::uint64_t(1) << (tile % kWordBits));
        --m_usedCount;
        m_firstFree = std::min(m_firstFree, tile);
    }
}

void CMemoryIsoTextureMap::StorePatch(std::int32_t tile, std::span<const float> values)
{
    if (values.size() != std::size_t(kTileValues))
        throw std::invalid_argument("an iso tile takes 1024 values, not " + std::to_string(values.size()));
    // The tile's range before the lock, so that threads storing at once wait less.
    float lo = kEmptyLow;
    float hi = kEmptyHigh;
    // NaN is copied into the tile but left out of the range. Since m_min starts at kEmptyLow and
    // otherwise only falls, a tile of nothing but NaN leaves the range as it was; m_max mirrors
    // this.
    for (const float v : values)
        if (!std::isnan(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!IsUsed(tile))
        throw std::out_of_range("iso tile " + std::to_string(tile) + " was not handed out");
    const std::int32_t layer = tile / m_perLayer;
    // A used tile has its layer image, since AllocPatch creates it before setting the bit.
    float* texel = m_images[std::size_t(layer)].data() + TileOffset(tile);
    // The 32 rows lie end to end in the input but a whole image row (m_side) apart in the layer.
    for (std::int32_t j = 0; j < kTileSide; ++j, texel += m_side)
        std::copy_n(values.data() + std::size_t(j) * kTileSide, kTileSide, texel);
    // Only widens: overwriting or freeing a tile does not narrow the range, which takes
    // ResetValueRange.
    m_min = std::min(m_min, lo);
    m_max = std::max(m_max, hi);
    m_marked[std::size_t(layer)] = 1;
    std::uint64_t& word = m_tileMarked[std::size_t(tile / kWordBits)];
    const std::uint64_t bit = std::uint64_t(1) << (tile % kWordBits);
    // The bit keeps a tile stored repeatedly from being listed twice, so the list cannot outgrow
    // its reserved room.
    if (!(word & bit)) {
        word |= bit;
        m_markedTiles.push_back(tile); // room for every tile was reserved
    }
}

std::int32_t CMemoryIsoTextureMap::GetLayersInUse() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_layersInUse;
}

// The sink runs with the mutex held, so it must not call back into this store. If it throws, the
// marks are still there and the next call offers the same tiles again.
void CMemoryIsoTextureMap::TakeMarkedTiles(CUploadSink& sink)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // True from Begin asks for whole layers, false for just the tiles stored since the last call.
    // Either way the pointers lead into the layer images, where rows are m_side apart.
    if (sink.Begin(m_layersInUse)) {
        for (std::int32_t layer = 0; layer < m_layersInUse; ++layer)
            if (!m_images[std::size_t(layer)].empty())
                sink.Layer(layer, m_images[std::size_t(layer)].data());
    } else {
        for (const std::int32_t tile : m_markedTiles) {
            if (!IsUsed(tile)) // freed since it was stored
                continue;
            const std::int32_t inLayer = tile % m_perLayer;
            sink.Tile(tile, tile / m_perLayer, (inLayer % m_perRow) * kTileSide, (inLayer / m_perRow) * kTileSide,
                      m_images[std::size_t(tile / m_perLayer)].data() + TileOffset(tile));
        }
    }
    // Done after a full transfer too, as the layers already contained these tiles.
    for (const std::int32_t tile : m_markedTiles)
        m_tileMarked[std::size_t(tile / kWordBits)] &= ~(std::uint64_t(1) << (tile % kWordBits));
    m_markedTiles.clear();
}

std::int32_t CMemoryIsoTextureMap::GetUsedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_usedCount;
}

std::pair<float, float> CMemoryIsoTextureMap::GetValueRange() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_min, m_max};
}

void CMemoryIsoTextureMap::ResetValueRange()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_min = kEmptyLow;
    m_max = kEmptyHigh;
}

std::vector<float> CMemoryIsoTextureMap::ReadTile(std::int32_t tile) const
{
    // Allocated before the lock, to hold it only for the copy.
    std::vector<float> out(static_cast<std::size_t>(kTileValues));
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!IsUsed(tile))
        throw std::out_of_range("iso tile " + std::to_string(tile) + " was not handed out");
    const float* texel = m_images[std::size_t(tile / m_perLayer)].data() + TileOffset(tile);
    for (std::int32_t j = 0; j < kTileSide; ++j, texel += m_side)
        std::copy_n(texel, kTileSide, out.data() + std::size_t(j) * kTileSide);
    return out;
}

void CMemoryIsoTextureMap::ReadLayer(std::int32_t layer, std::span<float> out) const
{
    const std::size_t n = std::size_t(m_side) * std::size_t(m_side);
    if (layer < 0 || layer >= m_layers)
        throw std::out_of_range("iso texture layer " + std::to_string(layer) + " does not exist");
    if (out.size() != n)
        throw std::invalid_argument("an iso texture layer takes side x side values");
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::vector<float>& image = m_images[std::size_t(layer)];
    // No tile of this layer was ever handed out, so it reads as the zeros its image would start
    // with.
    if (image.empty())
        std::fill(out.begin(), out.end(), 0.0f);
    else
        std::copy(image.begin(), image.end(), out.begin());
}

std::vector<std::int32_t> CMemoryIsoTextureMap::TakeMarkedLayers()
{
    std::vector<std::int32_t> out;
    // Room for every layer up front, so nothing is allocated under the lock and no mark is cleared
    // without its layer being returned.
    out.reserve(std::size_t(m_layers));
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::int32_t layer = 0; layer < m_layers; ++layer)
        if (m_marked[std::size_t(layer)] != 0) {
            out.push_back(layer);
            m_marked[std::size_t(layer)] = 0;
        }
    return out;
}
