#pragma once
// Image files of a 24-bit picture held in a cairo image surface (RGB24, or ARGB32 with its alpha
// ignored): the format by the file's extension and the encoders, which write into memory so that
// the caller can replace a file as a whole. PNG through cairo; JPEG through libjpeg-turbo
// (quality 90, 4:2:0); GIF through giflib, with the picture's own palette when it has at most
// 256 colours (drawings keep their exact colours), else a median-cut one without dithering; BMP
// written here (BITMAPINFOHEADER, 24 bits, bottom-up rows padded to 4 bytes, 96 dpi).
// Failures return false and leave `out` empty; nothing throws.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace gfx2d {

enum class EImageFileFormat { Bmp, Png, Jpeg, Gif };

// By the extension, ignoring case: ".bmp", ".png", ".jpg" or ".jpeg", ".gif"; none otherwise.
std::optional<EImageFileFormat> ImageFileFormatOf(std::string_view path);

bool EncodeImage(cairo_surface_t* image, EImageFileFormat format, std::vector<std::uint8_t>& out);

} // namespace gfx2d
