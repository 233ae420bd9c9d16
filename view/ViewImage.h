#pragma once
// Image copy and image export of a view, without a toolkit: the allowed image sizes, the
// picture of what the view shows at the configured size, its file and its clipboard form.
//
// - The picture is 24-bit (a cairo RGB24 surface), drawn in the printer colours: a 3D scene
//   rendered off screen and fitted into the image (CCADViewEx::RenderImage, the shared context
//   made current on the caller's target), a 2D page painted directly. The window keeps its own
//   view (both cameras and the renderer's view state come back).
// - A size is checked before anything is allocated: 500..3840 x 500..2160 pixels, and no larger
//   than the GL can draw.
// - A file is written through a temporary file in its folder and renamed over the old one only
//   when the whole picture was encoded and written: a failed save leaves the old file as it was.
// UI thread only.

#include "gfx2d/Surfaces.h"
#include "view/PrintLayout.h"
#include "view/ViewMath.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CGLTarget;
class IViewOutput;
namespace sarvo {
class IClipboard;
}

inline constexpr std::uint32_t IDS_CLIPBOARD_OPEN_FAILED = 9681;
inline constexpr std::uint32_t IDS_CLIPBOARD_EMPTY_FAILED = 9682;
inline constexpr std::uint32_t IDS_CLIPBOARD_SET_FAILED = 9683;
inline constexpr std::uint32_t IDS_CLIPBOARD_FAILED = 9684;
inline constexpr std::uint32_t IDS_ERROR = 30483;
inline constexpr std::uint32_t IDS_EXPORT_IMAGE_TITLE = 30516;
inline constexpr std::uint32_t IDS_EXPORT_IMAGE_FILTER = 30517;

inline constexpr SSize2 kMinImageSize{500, 500};
inline constexpr SSize2 kMaxImageSize{3840, 2160};

// Empty when an image of the size can be made; else the message that says why not. `glMax`
// is the largest frame the GL draws ((0, 0) when unknown: only the fixed range applies).
std::string ImageSizeProblem(SSize2 size, SPoint2 glMax);

// The picture of what the view shows, `size` pixels; null when the size is refused (see
// ImageSizeProblem), the memory cannot be had or the frame could not be drawn.
gfx2d::SurfacePtr RenderViewImage(IViewOutput& output, CGLTarget& target, SSize2 size);

// Saves the picture with the encoder of the path's extension. False, with nothing written and
// the old file kept, when there is no encoder for the extension or encoding or writing failed.
bool SaveViewImage(cairo_surface_t* image, const std::string& path);

// The picture's rows, top-down, 3 bytes a pixel in blue-green-red order (what the clipboard
// takes), and that as a clipboard image over `rows`.
std::vector<std::uint8_t> PackBgrRows(cairo_surface_t* image);
// Puts the picture on the clipboard; raises the clipboard's exception (kinds 1 to 3).
void CopyImageToClipboard(sarvo::IClipboard& clipboard, void* window, cairo_surface_t* image);
// The message of a clipboard failure of `kind`: 9681, 9682, 9683, else 9684.
std::uint32_t ClipboardFailureMessage(std::int32_t kind);

// A filter of the old form ("name|pattern|...|name|pattern||") as a wx wildcard (no empty
// pair at the end).
std::string FilterToWildcard(std::string_view filter);
// The folder of a document path, with its last '/', or empty without one.
std::string DocumentFolder(std::string_view documentPath);
