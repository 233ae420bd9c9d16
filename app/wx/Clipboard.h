#pragma once
// The clipboard of the geometry copy and the image copy, on the toolkit's clipboard.

#include "foundation/Clipboard.h"

#include <optional>

class CWxClipboard : public sarvo::IClipboard {
public:
    bool DataToClipboard(const std::vector<std::uint64_t>& ids, std::uint8_t kind) override;
    // Rows are taken from `bits` one `pitch` apart (a negative pitch walks backwards through
    // memory), 24 or 32 bits per pixel in blue, green, red (, alpha) order.
    void ImageToClipboard(void* window, const sarvo::SClipboardImage& image) override;

    // The private block for a paste: only while the clipboard still holds the block this
    // process placed (every running copy of the program numbers its entities from 1, so a block
    // of another one would name the wrong objects) and only when it is 1 + 8n bytes.
    std::optional<sarvo::SPrivateClipboardData> ReadPrivateData() override;
};
