/*
 * Turns what a view shows into a picture of a requested size and takes that picture to a file or
 * to the clipboard. RenderViewImage has the size checked by ImageSizeProblem, draws into a new
 * cairo surface and hands it to the caller, who then passes it to SaveViewImage or
 * CopyImageToClipboard. The clipboard route goes through PackBgrRows, because cairo keeps four
 * bytes a pixel and the clipboard image is described with three. A failed rendering comes back as
 * null and a failed save as false.
 */
#include "view/ViewImage.h"

#include "foundation/Clipboard.h"
#include "foundation/StringTable.h"
#include "gfx2d/Graphics.h"
#include "gfx2d/ImageFiles.h"
#include "platform/SafeWrite.h"
#include "view/CADViewEx.h"
#include "view/ViewOutput.h"
#include "view/render/Renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

// Texts of our own: the clipboard failures had none in the older string tables.
const SResString kOutputStrings[] = {
    {IDS_CLIPBOARD_OPEN_FAILED, "The image could not be copied: the clipboard could not be opened."},
    {IDS_CLIPBOARD_EMPTY_FAILED, "The image could not be copied: the clipboard could not be emptied."},
    {IDS_CLIPBOARD_SET_FAILED, "The image could not be copied: the clipboard did not take the image."},
    {IDS_CLIPBOARD_FAILED, "The image could not be copied to the clipboard."},
    {IDS_ERROR, "Error"},
    {IDS_EXPORT_IMAGE_TITLE, "Export Image"},
    {IDS_EXPORT_IMAGE_FILTER, "All Supported Formats|*.bmp;*.png;*.jpg;*.gif|BMP Files (*.bmp)|*.bmp|PNG Files "
                              "(*.png)|*.png|JPG Files (*.jpg)|*.jpg|GIF Files (*.gif)|*.gif||"},
};
// The comma expression gives the call a value, so that it can run as the initialiser of a
// namespace-scope constant, without any function having to be called first.
const bool registered = (AddResStrings(kOutputStrings), true);

constexpr mode_t kImageFileMode = 0644;

} // namespace

// The upper limit is the smaller of the fixed maximum and the GL maximum, side by side: with a
// glMax of 2048 x 2048 the limit is 2048 x 2048, so 3000 x 2000 is refused for its width alone.
// Both limits are inclusive.
std::string ImageSizeProblem(SSize2 size, SPoint2 glMax)
{
    SSize2 most = kMaxImageSize;
    if (glMax.x > 0 && glMax.y > 0)
        most = {std::min(most.width, glMax.x), std::min(most.height, glMax.y)};
    if (size.width >= kMinImageSize.width && size.height >= kMinImageSize.height && size.width <= most.width &&
        size.height <= most.height)
        return {};
    // Six ints of at most 11 characters each fit in here together with the fixed text.
    char text[200];
    std::snprintf(text, sizeof text,
                  "The image size %d x %d pixels of the image export settings is outside the possible %d..%d x %d..%d "
                  "pixels.",
                  int(size.width), int(size.height), int(kMinImageSize.width), int(most.width),
                  int(kMinImageSize.height), int(most.height));
    return text;
}

gfx2d::SurfacePtr RenderViewImage(IViewOutput& output, CGLTarget& target, SSize2 size)
{
    CCADViewEx& view = output.OutputView();
    const bool scene = output.GetOutputPage() == EOutputPage::Scene3D;
    // A 2D page is not drawn by the GL, so it passes (0, 0) and only the fixed range applies.
    if (!ImageSizeProblem(size, scene ? view.GetMaxImageSize(target) : SPoint2{}).empty())
        return nullptr;
    gfx2d::SurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height));
    // cairo returns a surface object in an error state instead of null when it cannot allocate, so
    // the status has to be tested, not the pointer.
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;

    const SCamera2D camera = output.Get2DCamera();
    // Puts the 2D camera back on every way out from here on, an exception while drawing included.
    // The camera must be read before ZoomAllToSize is called below.
    struct SRestore {
        IViewOutput& output;
        SCamera2D camera;
        ~SRestore() { output.Set2DCamera(camera); }
    } restore{output, camera};

    bool ok = false;
    if (scene) {
        // Describes the surface's own memory, so the renderer writes straight into the picture and
        // no copy follows. The stride comes from cairo, as rows may be longer than the pixels
        // need.
        SImageBGRA bgra;
        bgra.bits = cairo_image_surface_get_data(image.get());
        bgra.width = size.width;
        bgra.height = size.height;
        bgra.stride = cairo_image_surface_get_stride(image.get());
        // cairo requires a flush before its pixels are written directly and mark_dirty afterwards;
        // otherwise it may work with stale contents.
        cairo_surface_flush(image.get());
        ok = view.RenderImage(target, size.width, size.height, true, bgra);
        cairo_surface_mark_dirty(image.get());
    } else {
        view.ZoomAllToSize(size.width, size.height);
        gfx2d::CGraphics g(image.get());
        // A new cairo image surface starts zeroed, which is black in RGB24, so the paper has to be
        // painted white first.
        g.Clear(0xFFFFFFFFu);
        SDrawTarget page;
        page.graphics = &g;
        page.width = size.width;
        page.height = size.height;
        page.flags = DRAWTARGET_PRINTER_COLORS;
        output.DrawPage(page);
        // Pending drawing must reach the surface before the caller reads its pixels.
        g.Flush();
        ok = true;
    }
    if (!ok)
        return nullptr;
    return image;
}

// The whole picture is encoded in memory before the file is touched, so an unknown extension or an
// encoder failure ends the save with the old file unchanged.
bool SaveViewImage(cairo_surface_t* image, const std::string& path)
{
    const auto format = gfx2d::ImageFileFormatOf(path);
    if (!format)
        return false;
    std::vector<std::uint8_t> bytes;
    if (!gfx2d::EncodeImage(image, *format, bytes))
        return false;
    // The result tests true when writing failed, hence the negation.
    return !platform::WriteFileSafely(std::filesystem::path(path), bytes, kImageFileMode);
}

// Expects a surface with 4 bytes a pixel. The rows are packed without padding: 500 x 500 pixels
// give 1500 bytes a row and 750000 in all. A null surface, or one without image data, gives an
// empty vector.
std::vector<std::uint8_t> PackBgrRows(cairo_surface_t* image)
{
    std::vector<std::uint8_t> rows;
    if (!image || cairo_image_surface_get_data(image) == nullptr)
        return rows;
    cairo_surface_flush(image);
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    // Widened before multiplying, so that the product is not computed in int.
    rows.resize(std::size_t(w) * std::size_t(h) * 3);
    std::uint8_t* out = rows.data();
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = data + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < w; ++x, out += 3)
            std::copy(row + 4 * x, row + 4 * x + 3, out); // cairo words: blue, green, red bytes
    }
    return rows;
}

void CopyImageToClipboard(sarvo::IClipboard& clipboard, void* window, cairo_surface_t* image)
{
    // The clipboard image only points into these rows, so they must live until ImageToClipboard
    // has returned.
    const std::vector<std::uint8_t> rows = PackBgrRows(image);
    sarvo::SClipboardImage picture;
    // Without rows the call below is still made, with a default-constructed image.
    if (!rows.empty()) {
        picture.width = cairo_image_surface_get_width(image);
        picture.height = cairo_image_surface_get_height(image);
        picture.pitch = picture.width * 3;
        picture.bitsPerPixel = 24;
        picture.bits = rows.data();
    }
    clipboard.ImageToClipboard(window, picture);
}

std::uint32_t ClipboardFailureMessage(std::int32_t kind)
{
    switch (kind) {
    case 1:
        return IDS_CLIPBOARD_OPEN_FAILED;
    case 2:
        return IDS_CLIPBOARD_EMPTY_FAILED;
    case 3:
        return IDS_CLIPBOARD_SET_FAILED;
    default:
        return IDS_CLIPBOARD_FAILED;
    }
}

// Strips every trailing bar, so "A|*.a||" becomes "A|*.a", and a filter of nothing but bars
// becomes empty.
std::string FilterToWildcard(std::string_view filter)
{
    while (!filter.empty() && filter.back() == '|')
        filter.remove_suffix(1);
    return std::string(filter);
}

// The slash is kept so that a file name can be appended directly: "/work/part" gives "/work/",
// "/part" gives "/" and "part" gives an empty string.
std::string DocumentFolder(std::string_view documentPath)
{
    const std::size_t slash = documentPath.find_last_of('/');
    return slash == std::string_view::npos ? std::string() : std::string(documentPath.substr(0, slash + 1));
}
