#pragma once
// The camera arithmetic and the small rules of the 3D view, free of any toolkit and of GL, so
// that they are tested as plain functions. Client pixels: x to the right, y downwards from the
// top row; the camera maps model units through rotation, then zoom and pan (screen = zoom x
// (R p + pan)), then the projection.

#include "geometry/core/Box.h"
#include "geometry/core/Vektor.h"
#include "view/render/Camera.h"

#include <cstdint>
#include <string>
#include <utility>

class CGeo;
class CGroupArray;

struct SPoint2 {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const SPoint2&, const SPoint2&) = default;
};

// Wheel zoom by 1.1 (delta > 0) or 1 / 1.1 (delta < 0) about the cursor, which stays over the
// same model point; the client centre by integer division. Nothing for delta 0.
void WheelZoom(SViewState& state, SPoint2 cursor, std::int32_t width, std::int32_t height, std::int32_t delta);
// Zoom box between two corners: the box centre moves to the client centre and the box fills the
// client; coinciding corners only re-centre.
void ZoomBox(SViewState& state, SPoint2 p, SPoint2 q, std::int32_t width, std::int32_t height);
// Fits the box (model space) into the client less 3 pixels on each side: zoom at least 0.01,
// pan minus the rotated box centre. False, and the camera untouched, for an empty or non-finite
// box.
bool ZoomToFit(CCamera& camera, const SBox3D& box, std::int32_t width, std::int32_t height, bool perspective);
// The box of what the view draws: geometry with a mesh or a wireframe counts by those (a
// trimmed face's untrimmed surface may reach far beyond them), everything else by its own box;
// groups recurse.
SBox3D ShownBoundingBox(const CGeo& geo);
// Mouse rotation by 1 degree a pixel that keeps the model point at the view centre there
// (pan c becomes R1 R0^-1 c).
void RotateAboutCentre(CCamera& camera, std::int32_t dx, std::int32_t dy);
// Pan by a mouse motion (y downwards).
void PanBy(SViewState& state, std::int32_t dx, std::int32_t dy);

// The axis code (1 +x, 2 +y, 3 +z, 4 -x, 5 -y, 6 -z) nearest to a direction.
std::int32_t NearestAxisCode(const CVektor& v);
// Axis codes (right, up) of a view that looks at a face whose outward direction is d (negated
// with Shift), keeping the current screen-right axis where it can.
std::pair<std::int32_t, std::int32_t> FaceViewAxes(const CMatrix& rotation, CVektor d, bool shift);

// Black or white, whichever is farther from the colour (0x00BBGGRR) in RGB; white on a tie.
std::uint32_t ContrastColor(std::uint32_t color);

// The scale bar of a width x height target whose bar length in pixels stands for `units`
// millimetres (measured by the caller): tick height, margin, length and the shown value, with
// values above 100 rounded up to the next multiple of 10^(digits - 2).
struct SScaleBar {
    std::int32_t tick = 0;
    std::int32_t margin = 0;
    double length = 0.0; // pixels
    double value = 0.0;  // millimetres
    std::string text;    // "%.1f mm" below 10, else "%.0f mm"
};
// The bar length in pixels before rounding: 0.1 of the larger side, truncated.
std::int32_t ScaleBarPixels(std::int32_t width, std::int32_t height);
SScaleBar MakeScaleBar(std::int32_t width, std::int32_t height, double units);

// Render flags: 1 shaded, 2 wireframe, 4 triangle edges, 8 iso colours. Toggling never clears
// the only flag left.
std::int32_t ToggleRenderFlag(std::int32_t flags, std::int32_t bit);

// Rectangle selection: the surfaces of the scene with a mesh vertex strictly inside the client
// rectangle spanned by a and b. With box rejection a surface whose projected box lies wholly
// beside the rectangle is not looked at further. Selects exactly those (all else deselected);
// returns how many meshes were transformed (what the rejection saves).
std::int64_t SelectByRectangle(CGroupArray& scene, const SViewState& camera, SPoint2 a, SPoint2 b,
                               std::int32_t width, std::int32_t height, bool boxRejection = true);
