#pragma once
// Clipboard access of the project explorer and the 3D view. The GUI shell implements the
// interface; the layout of the private geometry data lives here so both sides agree on it.

#include "foundation/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sarvo {

// The registered name of the private geometry format.
inline constexpr const char* kPrivateClipboardFormat = "brunok_geometry_private";

// An image as the renderer hands it over: rows of `pitch` bytes (negative when the last row comes
// first in memory), `bits` pointing at the first row.
struct SClipboardImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pitch = 0;
    std::int32_t bitsPerPixel = 0;
    const std::uint8_t* bits = nullptr;
};

struct SPrivateClipboardData {
    std::uint8_t kind = 0;
    std::vector<std::uint64_t> ids;
};

class IClipboard {
public:
    virtual ~IClipboard() = default;
    // Puts the entity ids with the kind byte on the clipboard in the private format;
    // false when the clipboard cannot be opened or the data cannot be placed.
    virtual bool DataToClipboard(const std::vector<std::uint64_t>& ids, std::uint8_t kind) = 0;
    // Puts the image on the clipboard; raises CClipboardException of kind 1 (cannot open),
    // 2 (cannot empty) or 3 (cannot set the data).
    virtual void ImageToClipboard(void* window, const SClipboardImage& image) = 0;
    // The private block for a paste: kind and ids, or nothing when the clipboard holds no block
    // of this process's own, cannot be opened, or the block is not 1 + 8n bytes.
    virtual std::optional<SPrivateClipboardData> ReadPrivateData() = 0;
};

// The private data block: the kind byte, then each id as 8 little-endian bytes (n x 8 + 1 bytes).
inline std::vector<std::uint8_t> MakePrivateClipboardBlock(const std::vector<std::uint64_t>& ids, std::uint8_t kind)
{
    std::vector<std::uint8_t> block;
    block.reserve(ids.size() * 8 + 1);
    block.push_back(kind);
    for (std::uint64_t id : ids)
        for (int byte = 0; byte < 8; ++byte)
            block.push_back(static_cast<std::uint8_t>(id >> (8 * byte)));
    return block;
}

// Reads a private data block: the id count is (size - 1) / 8, so stray bytes after the last whole
// id are ignored. Nothing for an empty block.
inline std::optional<SPrivateClipboardData> ReadPrivateClipboardBlock(const std::uint8_t* data, std::size_t size)
{
    if (!data || size == 0)
        return std::nullopt;
    SPrivateClipboardData result;
    result.kind = data[0];
    const std::size_t count = (size - 1) / 8;
    for (std::size_t at = 1; at < 1 + count * 8; at += 8) {
        std::uint64_t id = 0;
        for (int byte = 0; byte < 8; ++byte)
            id |= static_cast<std::uint64_t>(data[at + byte]) << (8 * byte);
        result.ids.push_back(id);
    }
    return result;
}

} // namespace sarvo
