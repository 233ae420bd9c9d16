/*
 * Encodes small pictures of known colours with EncodeImage and reads the bytes back: BMP by hand,
 * PNG through cairo, JPEG through libjpeg, GIF through giflib. The colour function that fills a
 * picture also serves as the reference when its pixels are compared. The decoders share one result
 * layout, 0xRRGGBB from the top row down, so a single comparison by ChannelDistance does for the
 * four formats. A decoder may return an empty result, so the tests check sizes before they index
 * pixels.
 */
#include "gfx2d/ImageFiles.h"
#include "gfx2d/Surfaces.h"

#include <cairo.h>
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

using namespace gfx2d;

namespace {

// Four flat colour blocks of 16 x 16 pixel cells (JPEG's blur and chroma halving stay inside a
// cell, GIF's palette keeps the few colours), one extra column so that BMP rows need padding.
constexpr int kCell = 16, kCellsX = 5, kCellsY = 3;
constexpr int kW = kCellsX * kCell + 1, kH = kCellsY * kCell;
constexpr std::uint32_t kColours[kCellsY][kCellsX] = {
    {0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00, 0x00FF00},
    {0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00, 0x00FF00},
    {0x0000FF, 0x0000FF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
};
std::uint32_t ColourAt(int x, int y)
{
    // The extra column x = 80 gives 80 / 16 = 5, one past the table, and is held at cell 4. Rows
    // need no such limit, as kH is a whole number of cells.
    return kColours[y / kCell][std::min(x / kCell, kCellsX - 1)];
}

SurfacePtr TestImage()
{
    // RGB24 stores a pixel as a 32-bit word with the top byte unused, so 0xRRGGBB can be written
    // as it is.
    SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH));
    unsigned char* data = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            *reinterpret_cast<std::uint32_t*>(data + y * stride + 4 * x) = ColourAt(x, y);
    // Cairo must be told that the pixels were changed behind its back.
    cairo_surface_mark_dirty(s.get());
    return s;
}

struct SDecoded {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb; // 0xRRGGBB, rows top-down
};

SDecoded DecodeBmp(const std::vector<std::uint8_t>& b)
{
    // Fields are little-endian. The top byte is widened before the shift, since a byte of 0x80 or
    // more moved up by 24 does not fit a signed int.
    auto u32 = [&](std::size_t at) { return std::uint32_t(b[at]) | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24; };
    SDecoded d;
    EXPECT_EQ(u32(2), b.size()) << "file size field";
    EXPECT_EQ(b[28], 24) << "bits per pixel";
    d.width = int(u32(18));
    d.height = int(u32(22));
    // Rows are padded to a multiple of 4 bytes: width 81 takes 243 bytes, and 243 + 3 with its low
    // two bits cleared is 244.
    const std::size_t offset = u32(10), rowBytes = (std::size_t(d.width) * 3 + 3) & ~std::size_t(3);
    EXPECT_EQ(b.size(), offset + rowBytes * d.height);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            // The file holds the bottom row first and each pixel as blue, green, red: picture row
            // 0 of 48 is file row 47, and red sits at p[2].
            const std::uint8_t* p = &b[offset + (d.height - 1 - y) * rowBytes + 3 * x];
            d.rgb.push_back(std::uint32_t(p[2]) << 16 | p[1] << 8 | p[0]);
        }
    return d;
}

SDecoded DecodePng(const std::vector<std::uint8_t>& b)
{
    // Keeps the read position between the callbacks, as cairo fetches the file piece by piece.
    struct SReader {
        const std::vector<std::uint8_t>* bytes;
        std::size_t at = 0;
    } reader{&b};
    auto read = [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<SReader*>(closure);
        // Cairo expects exactly length bytes, so a request past the end is an error and not a
        // short read.
        if (r->at + length > r->bytes->size())
            return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes->data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
    };
    SurfacePtr s(cairo_image_surface_create_from_png_stream(read, &reader));
    SDecoded d;
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
        return d;
    EXPECT_EQ(cairo_image_surface_get_format(s.get()), CAIRO_FORMAT_RGB24) << "no alpha channel in the file";
    d.width = cairo_image_surface_get_width(s.get());
    d.height = cairo_image_surface_get_height(s.get());
    const unsigned char* data = cairo_image_surface_get_data(s.get());
    // The mask drops the top byte, whose content RGB24 leaves undefined.
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            d.rgb.push_back(*reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(s.get()) + 4 * x) &
                            0xFFFFFFu);
    return d;
}

SDecoded DecodeJpeg(const std::vector<std::uint8_t>& b)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    // The error manager has to be in place before jpeg_create_decompress, which may already report
    // through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, b.data(), static_cast<unsigned long>(b.size()));
    SDecoded d;
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) {
        // Reading the header sets a default colour space, so RGB is asked for after it and before
        // decompression starts.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        d.width = int(info.output_width);
        d.height = int(info.output_height);
        std::vector<std::uint8_t> row(std::size_t(d.width) * 3);
        // Each read moves output_scanline on by the one line it delivers; jpeg_finish_decompress
        // may follow only once the last line is read.
        while (info.output_scanline < info.output_height) {
            JSAMPROW r = row.data();
            jpeg_read_scanlines(&info, &r, 1);
            for (int x = 0; x < d.width; ++x)
                d.rgb.push_back(std::uint32_t(row[3 * x]) << 16 | row[3 * x + 1] << 8 | row[3 * x + 2]);
        }
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return d;
}

SDecoded DecodeGif(const std::vector<std::uint8_t>& b)
{
    struct SReader {
        const std::vector<std::uint8_t>* bytes;
        std::size_t at = 0;
    } reader{&b};
    auto read = [](GifFileType* file, GifByteType* data, int length) {
        auto* r = static_cast<SReader*>(file->UserData);
        // Giflib takes the returned count as the number of bytes delivered, so near the end of the
        // data the count falls short, down to 0, and the copy stays within the vector.
        const std::size_t n = std::min<std::size_t>(std::size_t(length), r->bytes->size() - r->at);
        std::memcpy(data, r->bytes->data() + r->at, n);
        r->at += n;
        return int(n);
    };
    int error = 0;
    GifFileType* file = DGifOpen(&reader, read, &error);
    SDecoded d;
    if (!file)
        return d;
    if (DGifSlurp(file) == GIF_OK && file->ImageCount == 1) {
        const SavedImage& image = file->SavedImages[0];
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : file->SColorMap;
        d.width = file->SWidth;
        d.height = file->SHeight;
        for (int i = 0; i < d.width * d.height; ++i) {
            const GifColorType c = map->Colors[image.RasterBits[i]];
            d.rgb.push_back(std::uint32_t(c.Red) << 16 | c.Green << 8 | c.Blue);
        }
    }
    // Closing frees the palette and the raster, so the colours are copied out before.
    DGifCloseFile(file, &error);
    return d;
}

// Returns the largest difference in a single channel, not a sum: 0xFF0000 against 0xF80010 differs
// by 7 in red and 16 in blue, which gives 16.
int ChannelDistance(std::uint32_t a, std::uint32_t b)
{
    int worst = 0;
    for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

} // namespace

TEST(ImageFiles, FormatFollowsTheExtensionIgnoringCase)
{
    struct SCase {
        const char* path;
        std::optional<EImageFileFormat> format;
        const char* why;
    };
    const SCase cases[] = {
        {"/a/b/view.bmp", EImageFileFormat::Bmp, "plain"},
        {"view.PNG", EImageFileFormat::Png, "upper case"},
        {"view.jpg", EImageFileFormat::Jpeg, "short JPEG name"},
        {"view.Jpeg", EImageFileFormat::Jpeg, "long JPEG name"},
        {"view.gif", EImageFileFormat::Gif, "plain"},
        {"view.tif", std::nullopt, "no encoder"},
        {"/a/b.png/view", std::nullopt, "the dot belongs to a folder"},
        {"view", std::nullopt, "no extension"},
        {"view.png.", std::nullopt, "empty extension"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.path) + ": " + c.why);
        EXPECT_EQ(ImageFileFormatOf(c.path), c.format);
    }
}

// Every encoder: the file starts with its format's magic bytes and decodes back to the picture
// (BMP and PNG exactly, GIF's few colours exactly, JPEG within its loss).
TEST(ImageFiles, EachFormatHasItsMagicAndDecodesToThePicture)
{
    struct SCase {
        EImageFileFormat format;
        std::vector<std::uint8_t> magic;
        SDecoded (*decode)(const std::vector<std::uint8_t>&);
        int tolerance;
    };
    const SCase cases[] = {
        {EImageFileFormat::Bmp, {'B', 'M'}, &DecodeBmp, 0},
        {EImageFileFormat::Png, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, &DecodePng, 0},
        {EImageFileFormat::Jpeg, {0xFF, 0xD8, 0xFF}, &DecodeJpeg, 8},
        {EImageFileFormat::Gif, {'G', 'I', 'F', '8'}, &DecodeGif, 0},
    };
    const SurfacePtr image = TestImage();
    for (const SCase& c : cases) {
        SCOPED_TRACE(int(c.format));
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(EncodeImage(image.get(), c.format, bytes));
        ASSERT_GE(bytes.size(), c.magic.size());
        EXPECT_TRUE(std::equal(c.magic.begin(), c.magic.end(), bytes.begin()));
        const SDecoded d = c.decode(bytes);
        ASSERT_EQ(d.width, kW);
        ASSERT_EQ(d.height, kH);
        ASSERT_EQ(d.rgb.size(), std::size_t(kW * kH));
        // JPEG is judged away from the cell borders, where its blocks ring.
        const int border = c.tolerance > 0 ? 4 : 0;
        int worst = 0;
        // With a border of 4 the offsets 4 to 11 of a cell count, its middle 8 x 8 pixels, and
        // column 80 at offset 0 is skipped. At tolerance 0 the whole picture counts.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (c.tolerance == 0 || ((x % kCell) >= border && (x % kCell) < kCell - border &&
                                         (y % kCell) >= border && (y % kCell) < kCell - border))
                    worst = std::max(worst, ChannelDistance(d.rgb[y * kW + x], ColourAt(x, y)));
        EXPECT_LE(worst, c.tolerance);
    }
}

// More than 256 colours: GIF falls back to a reduced palette, close to every pixel.
TEST(ImageFiles, GifOfManyColoursStaysClose)
{
    constexpr int kSide = 24; // 576 colours
    SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide));
    unsigned char* data = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    // Red and green run from 0 to 230 in steps of 10, so each of the 24 x 24 pixels has a colour
    // of its own, more than a GIF palette of 256 can hold.
    auto colour = [](int x, int y) { return std::uint32_t(x * 10) << 16 | std::uint32_t(y * 10) << 8 | 0x80u; };
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            *reinterpret_cast<std::uint32_t*>(data + y * stride + 4 * x) = colour(x, y);
    cairo_surface_mark_dirty(s.get());
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(EncodeImage(s.get(), EImageFileFormat::Gif, bytes));
    const SDecoded d = DecodeGif(bytes);
    ASSERT_EQ(d.rgb.size(), std::size_t(kSide * kSide));
    int worst = 0;
    double sum = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int e = ChannelDistance(d.rgb[y * kSide + x], colour(x, y));
            worst = std::max(worst, e);
            sum += e;
        }
    // The mean catches a palette that is off everywhere, while the looser limit of 64 lets single
    // pixels stray further.
    EXPECT_LE(sum / (kSide * kSide), 12.0);
    EXPECT_LE(worst, 64);
}

TEST(ImageFiles, WhatIsNoPictureEncodesToNothing)
{
    SurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A8, 4, 4));
    SurfacePtr argb = MakeImageSurface(4, 4);
    for (EImageFileFormat format : {EImageFileFormat::Bmp, EImageFileFormat::Png, EImageFileFormat::Jpeg,
                                    EImageFileFormat::Gif}) {
        SCOPED_TRACE(int(format));
        // Starts filled, so the check after the first call proves that a failure empties the
        // output and does not just leave it untouched.
        std::vector<std::uint8_t> bytes{1, 2, 3};
        EXPECT_FALSE(EncodeImage(nullptr, format, bytes));
        EXPECT_TRUE(bytes.empty());
        EXPECT_FALSE(EncodeImage(mask.get(), format, bytes)) << "an alpha mask has no colours";
        EXPECT_TRUE(EncodeImage(argb.get(), format, bytes)) << "32-bit images encode, alpha ignored";
    }
}
