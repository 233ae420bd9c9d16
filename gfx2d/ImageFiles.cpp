/*
 * Encodes the pixels of a cairo image surface in memory as a BMP, PNG, JPEG or GIF file, and picks
 * the format from a path's extension. EncodeImage first reduces the surface to a borrowed view of
 * its rows, then hands that view to one encoder, which fills the caller's vector. The encoders
 * rely on that check and run only with pixels present and both sizes positive. They ignore the
 * fourth byte of each pixel, so the colours of an ARGB32 surface are written as stored,
 * premultiplied and without transparency.
 */
#include "gfx2d/ImageFiles.h"

#include <cairo.h>
#include <gif_lib.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace gfx2d {

namespace {

constexpr int kJpegQuality = 90;
constexpr std::int32_t kBmpPixelsPerMetre = 3780; // 96 dpi

// The pixels of an image surface as BGRX rows (little-endian cairo words), or null when the
// surface is no 24- or 32-bit image with pixels.
struct SPixels {
    // Borrowed from the surface: valid only while the surface lives. Rows are stride bytes apart,
    // which may be more than 4 * width.
    const std::uint8_t* data = nullptr;
    int width = 0, height = 0, stride = 0;
};

SPixels PixelsOf(cairo_surface_t* image)
{
    SPixels p;
    if (!image || cairo_surface_status(image) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE)
        return p;
    const cairo_format_t format = cairo_image_surface_get_format(image);
    if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32)
        return p;
    // Drawing still pending in cairo must reach the memory before it is read directly.
    cairo_surface_flush(image);
    p.data = cairo_image_surface_get_data(image);
    p.width = cairo_image_surface_get_width(image);
    p.height = cairo_image_surface_get_height(image);
    p.stride = cairo_image_surface_get_stride(image);
    // An empty picture counts as no pixels, so the encoders need no case for zero sizes.
    if (p.width <= 0 || p.height <= 0)
        p.data = nullptr;
    return p;
}

// Appends the low 16 bits, low byte first, as BMP fields are stored; the shifts make this
// independent of the host's byte order.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFFu);
    Put16(out, v >> 16);
}

bool EncodeBmp(const SPixels& p, std::vector<std::uint8_t>& out)
{
    // BMP rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes, and (15 + 3) &
    // ~3 = 16. The sum is done in 64 bits so that the size check below sees the true value.
    const std::uint64_t rowBytes = (std::uint64_t(p.width) * 3 + 3) & ~std::uint64_t(3);
    const std::uint64_t pixelBytes = rowBytes * std::uint64_t(p.height);
    constexpr std::uint32_t kHeaderBytes = 14 + 40;
    if (pixelBytes + kHeaderBytes > 0xFFFFFFFFu)
        return false; // the file size field has 32 bits
    out.reserve(std::size_t(pixelBytes) + kHeaderBytes);
    out.push_back('B');
    out.push_back('M');
    Put32(out, std::uint32_t(pixelBytes + kHeaderBytes));
    Put32(out, 0);
    Put32(out, kHeaderBytes);
    Put32(out, 40);
    Put32(out, std::uint32_t(p.width));
    Put32(out, std::uint32_t(p.height)); // positive: the last row comes first
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0); // BI_RGB
    Put32(out, std::uint32_t(pixelBytes));
    Put32(out, kBmpPixelsPerMetre);
    Put32(out, kBmpPixelsPerMetre);
    Put32(out, 0);
    Put32(out, 0);
    // Between 0 and 3 zero bytes end each row; 1 for the width of 5 above.
    const std::size_t pad = std::size_t(rowBytes - std::uint64_t(p.width) * 3);
    for (int y = p.height - 1; y >= 0; --y) {
        const std::uint8_t* row = p.data + std::ptrdiff_t(y) * p.stride;
        for (int x = 0; x < p.width; ++x)
            out.insert(out.end(), row + 4 * x, row + 4 * x + 3); // B, G, R
        out.insert(out.end(), pad, 0);
    }
    return true;
}

cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

bool EncodePng(const SPixels& p, std::vector<std::uint8_t>& out)
{
    // An RGB24 view of the same pixels: the file gets no alpha channel.
    cairo_surface_t* view = cairo_image_surface_create_for_data(const_cast<unsigned char*>(p.data), CAIRO_FORMAT_RGB24,
                                                                p.width, p.height, p.stride);
    // No check of the view is needed before this: cairo returns an error surface rather than null,
    // and writing that one gives back its status.
    const cairo_status_t status = cairo_surface_write_to_png_stream(view, &AppendPng, &out);
    cairo_surface_destroy(view);
    return status == CAIRO_STATUS_SUCCESS;
}

// The manager must stay the first member: JpegFail casts libjpeg's pointer to it back to the whole
// struct to find the jump target.
struct SJpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which ends the process. An error handler must not return to
// the library, so this one jumps back into EncodeJpegInto, which then returns false.
[[noreturn]] void JpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<SJpegError*>(info->err)->jump, 1);
}

void JpegQuiet(j_common_ptr, int) {}

// Plain C state only between setjmp and the calls that may jump back: no destructor is skipped.
bool EncodeJpegInto(const SPixels& p, unsigned char** buffer, unsigned long* size)
{
    jpeg_compress_struct info;
    SJpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = &JpegFail;
    error.manager.emit_message = &JpegQuiet;
    // Set before the first libjpeg call that can fail, since JpegFail needs a valid target from
    // then on.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = JDIMENSION(p.width);
    info.image_height = JDIMENSION(p.height);
    info.input_components = 4;
    // Lets libjpeg read cairo's four-byte pixels in place. The colour space has to be set before
    // jpeg_set_defaults, which derives the file's own colour space from it.
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kJpegQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, which ends the loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(p.data + std::ptrdiff_t(info.next_scanline) * p.stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

bool EncodeJpeg(const SPixels& p, std::vector<std::uint8_t>& out)
{
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = EncodeJpegInto(p, &buffer, &size);
    if (ok && buffer)
        out.assign(buffer, buffer + size);
    std::free(buffer); // the memory destination allocates with malloc
    return ok && !out.empty();
}

// giflib takes a returned count other than length as a write error.
int AppendGif(GifFileType* file, const GifByteType* data, int length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(file->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// The palette of a picture of at most 256 colours (drawings, flat pages) exactly, with each
// pixel's index; false when there are more colours.
bool ExactPalette(const SPixels& p, GifColorType (&palette)[256], std::vector<GifByteType>& indexes)
{
    std::unordered_map<std::uint32_t, GifByteType> seen;
    // No masked 24-bit colour can equal this value, so the first pixel always goes through the
    // map. After it, runs of one colour skip the lookup.
    std::uint32_t last = 0xFFFFFFFFu;
    GifByteType lastIndex = 0;
    for (int y = 0; y < p.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(p.data + std::ptrdiff_t(y) * p.stride);
        GifByteType* out = indexes.data() + std::size_t(y) * std::size_t(p.width);
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t rgb = row[x] & 0xFFFFFFu;
            if (rgb != last) {
                // The index is the map's size before the insertion: 0 for the first colour, 255
                // for the 256th. A 257th would wrap to 0, but the size check returns before the
                // palette entry is overwritten.
                auto [it, added] = seen.try_emplace(rgb, GifByteType(seen.size()));
                if (added) {
                    if (seen.size() > 256)
                        return false;
                    palette[it->second] = GifColorType{GifByteType(rgb >> 16), GifByteType(rgb >> 8), GifByteType(rgb)};
                }
                last = rgb;
                lastIndex = it->second;
            }
            out[x] = lastIndex;
        }
    }
    return true;
}

bool EncodeGif(const SPixels& p, std::vector<std::uint8_t>& out)
{
    if (p.width > 0xFFFF || p.height > 0xFFFF)
        return false; // screen sizes have 16 bits
    const std::size_t count = std::size_t(p.width) * std::size_t(p.height);
    std::vector<GifByteType> indexes(count);
    GifColorType palette[256] = {};
    if (!ExactPalette(p, palette, indexes)) {
        // Too many colours: the quantizer wants separate colour planes, and it replaces the
        // indexes and palette that ExactPalette left half filled.
        std::vector<GifByteType> red(count), green(count), blue(count);
        for (int y = 0; y < p.height; ++y) {
            const std::uint8_t* row = p.data + std::ptrdiff_t(y) * p.stride;
            const std::size_t at = std::size_t(y) * std::size_t(p.width);
            for (int x = 0; x < p.width; ++x) {
                blue[at + x] = row[4 * x];
                green[at + x] = row[4 * x + 1];
                red[at + x] = row[4 * x + 2];
            }
        }
        int colors = 256;
        if (GifQuantizeBuffer(unsigned(p.width), unsigned(p.height), &colors, red.data(), green.data(), blue.data(),
                              indexes.data(), palette) != GIF_OK)
            return false;
    }
    // Always 256 entries, as giflib accepts only powers of two; entries no pixel uses stay black.
    ColorMapObject* map = GifMakeMapObject(256, palette);
    if (!map)
        return false;
    int error = 0;
    GifFileType* file = EGifOpen(&out, &AppendGif, &error);
    if (!file) {
        GifFreeMapObject(map);
        return false;
    }
    // The picture has no colour map of its own and uses the screen's. The screen must be described
    // before the image, and both before any line.
    bool ok = EGifPutScreenDesc(file, p.width, p.height, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(file, 0, 0, p.width, p.height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < p.height; ++y)
        ok = EGifPutLine(file, indexes.data() + std::size_t(y) * std::size_t(p.width), p.width) == GIF_OK;
    // giflib keeps its own copy of the map, so this one is freed on success and failure alike.
    GifFreeMapObject(map);
    // The close stands left of && so that it runs even after a failed write and releases the file.
    // It also writes the end of the GIF, so its result counts.
    ok = EGifCloseFile(file, &error) == GIF_OK && ok;
    return ok;
}

} // namespace

// Ignores case, so "page.JPG" is a JPEG. A dot followed by a slash belongs to a directory:
// "plots.v2/page" has no extension and gives nullopt.
std::optional<EImageFileFormat> ImageFileFormatOf(std::string_view path)
{
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return std::nullopt;
    std::string ext(path.substr(dot + 1));
    // Taken as unsigned char because tolower is undefined for negative values, which bytes of
    // UTF-8 names may be as plain char.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == "bmp")
        return EImageFileFormat::Bmp;
    if (ext == "png")
        return EImageFileFormat::Png;
    if (ext == "jpg" || ext == "jpeg")
        return EImageFileFormat::Jpeg;
    if (ext == "gif")
        return EImageFileFormat::Gif;
    return std::nullopt;
}

// Whatever the vector held is dropped first; on false it is empty.
bool EncodeImage(cairo_surface_t* image, EImageFileFormat format, std::vector<std::uint8_t>& out)
{
    out.clear();
    const SPixels p = PixelsOf(image);
    if (!p.data)
        return false;
    bool ok = false;
    switch (format) {
    case EImageFileFormat::Bmp:
        ok = EncodeBmp(p, out);
        break;
    case EImageFileFormat::Png:
        ok = EncodePng(p, out);
        break;
    case EImageFileFormat::Jpeg:
        ok = EncodeJpeg(p, out);
        break;
    case EImageFileFormat::Gif:
        ok = EncodeGif(p, out);
        break;
    }
    // An encoder may have appended part of a file before it failed.
    if (!ok)
        out.clear();
    return ok;
}

} // namespace gfx2d
