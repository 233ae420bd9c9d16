/*
 * Changes the camera state for zooming, panning, fitting and rotating, and works out axis choices,
 * colours, the scale bar and rectangle selection. The camera functions share one relation: the
 * pixel offset from the client centre is zoom times the sum of rotated point and pan. Pan is
 * therefore in model units, and a pixel distance must be divided by the zoom, where it matters
 * whether the old or the new zoom is taken. SelectByRectangle goes the other way and takes model
 * points to pixels through the full matrix product.
 */
#include "view/ViewMath.h"

#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/Wireframe.h"
#include "geometry/mesh/Trirep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kWheelFactor = 1.1;
constexpr double kMinZoom = 0.01;
constexpr std::int32_t kFitMargin = 6;               // pixels: 3 on each side
// Also the smallest divisor in ZoomBox and ZoomToFit: a box that is flat in one direction gets a
// huge scale there, and the other direction decides the zoom.
constexpr double kMinExtent = tol::kConfusion;        // a box side below this counts as none
constexpr double kParallelSquared = tol::kConfusion; // r x d shorter than this: parallel
constexpr double kDegreesPerPixel = 1.0;

// Inverse of NearestAxisCode for the codes 1 to 6: code 5 gives index (5 - 1) % 3 = 1 and a
// negative sign, so (0, -1, 0).
CVektor AxisVector(std::int32_t code)
{
    const double s = code > 3 ? -1.0 : 1.0;
    const std::int32_t a = (code - 1) % 3;
    return CVektor(a == 0 ? s : 0.0, a == 1 ? s : 0.0, a == 2 ? s : 0.0);
}

// For a rotation from model to screen, row 0 is the model direction that points right on the
// screen and row 1 the one that points up.
CVektor Row(const CMatrix& m, std::int32_t r)
{
    return CVektor(m(r, 0), m(r, 1), m(r, 2));
}

bool Finite(const SBox3D& b)
{
    for (const double v : {b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax})
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace

void WheelZoom(SViewState& state, SPoint2 cursor, std::int32_t width, std::int32_t height, std::int32_t delta)
{
    if (delta == 0)
        return;
    const double f = delta > 0 ? kWheelFactor : 1.0 / kWheelFactor;
    const std::int32_t cx = width / 2;
    const std::int32_t cy = height / 2;
    // The zoom is changed first because the pan correction divides by the new zoom. Example: zoom
    // 1, cursor 100 pixels right of the centre, wheel up: zoom becomes 1.1 and pan changes by 100
    // x -0.1 / 1.1 = -9.09, so the point at 100 is drawn at 1.1 x 90.91 = 100 again.
    state.zoom = static_cast<float>(state.zoom * f);
    state.pan[0] += (cursor.x - cx) * (1.0 - f) / state.zoom;
    state.pan[1] += (cy - cursor.y) * (1.0 - f) / state.zoom;
}

void ZoomBox(SViewState& state, SPoint2 p, SPoint2 q, std::int32_t width, std::int32_t height)
{
    const double dx = std::abs(p.x - q.x);
    const double dy = std::abs(p.y - q.y);
    // Both factors stay 1 when the corners coincide, which leaves the zoom as it is.
    double sx = 1.0, sy = 1.0;
    if (dx != 0.0 || dy != 0.0) {
        sx = width / std::max(dx, kMinExtent);
        sy = height / std::max(dy, kMinExtent);
    }
    const std::int32_t boxX = (p.x + q.x) / 2;
    const std::int32_t boxY = (p.y + q.y) / 2;
    // The distance to the centre was measured on the screen at the old zoom, so the pan must be
    // updated before the zoom is.
    state.pan[0] += (width / 2 - boxX) / double(state.zoom);
    state.pan[1] += (boxY - height / 2) / double(state.zoom);
    // The smaller factor keeps the whole box visible: a 200 x 100 box in an 800 x 600 client gives
    // 4 and 6, and 4 is taken.
    state.zoom = static_cast<float>(state.zoom * std::min(sx, sy));
}

SBox3D ShownBoundingBox(const CGeo& geo)
{
    if (geo.IsGroupArray()) {
        SBox3D box;
        static_cast<const CGroupArray&>(geo).ForEachMember([&box](const CGeo& g) { box.Add(ShownBoundingBox(g)); });
        return box;
    }
    // What is drawn: the mesh and the wireframe (a face's trimmed boundary, which reaches past
    // a mesh that lost part of its face), else the geometry's own box.
    SBox3D box;
    if (const CGeo* mesh = geo.GetTrirepGeo())
        box.Add(mesh->GetBoundingBox());
    if (const CWireframe* wire = geo.GetWireframe<CWireframe>())
        box.Add(wire->GetBounds());
    // With neither mesh nor wireframe bounds the box is still empty here, and the geometry's own
    // box is taken.
    return box.IsEmpty() ? geo.GetBoundingBox() : box;
}

bool ZoomToFit(CCamera& camera, const SBox3D& box, std::int32_t width, std::int32_t height, bool perspective)
{
    if (box.IsEmpty() || !Finite(box))
        return false;
    SBox3D rotated;
    // The bits of i choose minimum or maximum on each axis, which runs through the eight corners.
    // The corners are rotated first because the fit is needed along the screen axes, not the model
    // axes.
    for (int i = 0; i < 8; ++i) {
        CVertex c((i & 1) ? box.xmax : box.xmin, (i & 2) ? box.ymax : box.ymin, (i & 4) ? box.zmax : box.zmin);
        c = camera.state.rotation.ApplyToPoint(c);
        if (perspective)
            c = camera.state.projection.ApplyToPoint(c);
        rotated.Add(c);
    }
    const double bw = rotated.xmax - rotated.xmin;
    const double bh = rotated.ymax - rotated.ymin;
    double sx = 1.0, sy = 1.0;
    if (bw != 0.0 || bh != 0.0) {
        sx = (width - kFitMargin) / std::max(bw, kMinExtent);
        sy = (height - kFitMargin) / std::max(bh, kMinExtent);
    }
    // The floor also catches a client smaller than the margin, where the factors turn negative. A
    // 100 x 50 box in an 806 x 606 client gives 8 and 12, so zoom 8.
    const double zoom = std::max(std::min(sx, sy), kMinZoom);
    if (!std::isfinite(zoom))
        return false;
    // Nothing is written to the camera before all checks have passed, so a refused box leaves it
    // untouched.
    camera.state.zoom = static_cast<float>(zoom);
    camera.state.pan[0] = -(rotated.xmin + rotated.xmax) / 2.0;
    camera.state.pan[1] = -(rotated.ymin + rotated.ymax) / 2.0;
    camera.state.pan[2] = -(rotated.zmin + rotated.zmax) / 2.0;
    return true;
}

void RotateAboutCentre(CCamera& camera, std::int32_t dx, std::int32_t dy)
{
    // The old rotation has to be copied before MouseRotate changes it: the turn applied to the pan
    // is new rotation times inverse old rotation, that is, this mouse step alone.
    CMatrix r0 = camera.state.rotation;
    camera.MouseRotate(dx, dy, kDegreesPerPixel);
    r0.Invert();
    const CMatrix turn = CMatrix::Product4(camera.state.rotation, r0);
    const CVektor c = turn.ApplyToVector(CVektor(camera.state.pan[0], camera.state.pan[1], camera.state.pan[2]));
    camera.state.pan[0] = c.x;
    camera.state.pan[1] = c.y;
    camera.state.pan[2] = c.z;
}

// Dividing by the zoom makes the model follow the mouse: 30 pixels at zoom 2 are 15 units. The y
// part is subtracted because pixels count downwards and the camera's y upwards.
void PanBy(SViewState& state, std::int32_t dx, std::int32_t dy)
{
    state.pan[0] += dx / double(state.zoom);
    state.pan[1] -= dy / double(state.zoom);
}

std::int32_t NearestAxisCode(const CVektor& v)
{
    const double a[3] = {v.x, v.y, v.z};
    std::int32_t best = 0;
    // The strict comparison lets the earlier axis win a tie, and a zero vector gives code 1. For
    // (0.2, -0.9, 0.1) index 1 wins and is negative, so the code is 5.
    for (std::int32_t i = 1; i < 3; ++i)
        if (std::abs(a[i]) > std::abs(a[best]))
            best = i;
    return a[best] < 0.0 ? best + 4 : best + 1;
}

std::pair<std::int32_t, std::int32_t> FaceViewAxes(const CMatrix& rotation, CVektor d, bool shift)
{
    const std::int32_t right = NearestAxisCode(Row(rotation, 0));
    const std::int32_t up = NearestAxisCode(Row(rotation, 1));
    if (shift)
        d = CVektor(-d.x, -d.y, -d.z);
    CVektor r = AxisVector(right);
    const CVektor cross = r.Cross(d);
    // When the face looks along the current right axis, that axis cannot stay on the screen's
    // right. The reversed up axis replaces it, which is perpendicular to it as long as the two
    // codes name different axes.
    if (cross.Dot(cross) < kParallelSquared) {
        const CVektor u = AxisVector(up);
        r = CVektor(-u.x, -u.y, -u.z);
    }
    CMatrix m = CMatrix::Identity4();
    m.AlignAxes(d, r);
    return {NearestAxisCode(Row(m, 0)), NearestAxisCode(Row(m, 1))};
}

// Compares squared distances, which order the same as the distances. Grey 128 gives 49152 to black
// and 48387 to white, so black; grey 127 gives white.
std::uint32_t ContrastColor(std::uint32_t color)
{
    const double r = color & 0xFFu, g = (color >> 8) & 0xFFu, b = (color >> 16) & 0xFFu;
    const double toBlack = r * r + g * g + b * b;
    const double toWhite = (255 - r) * (255 - r) + (255 - g) * (255 - g) + (255 - b) * (255 - b);
    return toBlack > toWhite ? 0x000000u : 0xFFFFFFu;
}

std::int32_t ScaleBarPixels(std::int32_t width, std::int32_t height)
{
    return static_cast<std::int32_t>(std::max(width, height) * 0.1);
}

SScaleBar MakeScaleBar(std::int32_t width, std::int32_t height, double units)
{
    SScaleBar bar;
    bar.tick = static_cast<std::int32_t>(height * 0.005);
    bar.margin = static_cast<std::int32_t>(std::max(width, height) * 0.04);
    bar.length = ScaleBarPixels(width, height);
    bar.value = units;
    // Small values are shown as measured; larger ones are rounded up and the bar is lengthened in
    // proportion, so that it still matches its label.
    if (units > 100.0 && std::isfinite(units)) {
        long long n = static_cast<long long>(units);
        const int digits = static_cast<int>(std::to_string(n).size());
        long long s = 1;
        for (int i = 0; i < digits - 2; ++i)
            s *= 10;
        // For 1234 there are 4 digits, so s is 100 and n becomes 1234 + 100 - 34 = 1300. The
        // result lies above the measured value even when that is already a multiple: 1200 also
        // gives 1300.
        n = n + s - n % s;
        bar.length *= double(n) / units;
        bar.value = double(n);
    }
    char text[64];
    std::snprintf(text, sizeof text, bar.value < 10.0 ? "%.1f mm" : "%.0f mm", bar.value);
    bar.text = text;
    return bar;
}

// Flags 3 with bit 1 become 2, but flags 1 with bit 1 stay 1.
std::int32_t ToggleRenderFlag(std::int32_t flags, std::int32_t bit)
{
    if ((flags & bit) && (flags & ~bit) == 0)
        return flags; // the only flag stays
    return flags ^ bit;
}

std::int64_t SelectByRectangle(CGroupArray& scene, const SViewState& camera, SPoint2 a, SPoint2 b,
                               std::int32_t width, std::int32_t height, bool boxRejection)
{
    // Sorted so that the rectangle may be dragged in any direction.
    const double left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const double top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    // Maps -1..1 to the client, with y turned over: (-1, 1) is the top left pixel corner and (0,
    // 0) the middle.
    const auto toPixel = [&](const CVertex& ndc) {
        return std::pair<double, double>{(ndc.x + 1.0) / 2.0 * width, (1.0 - (ndc.y + 1.0) / 2.0) * height};
    };
    // The rightmost factor acts first: rotation, then view, then projection. Building the product
    // once spares three transformations for each point.
    const CMatrix full =
        CMatrix::Product4(CMatrix::Product4(camera.projection, camera.view), camera.rotation);
    std::int64_t transformed = 0;
    scene.SetSelected(false);
    const auto chosen = scene.Select([&](const CGeo& geo) {
        if (!geo.IsSurface())
            return false;
        if (boxRejection) {
            SBox3D box = geo.GetBoundingBox();
            if (box.IsEmpty())
                return false;
            SBox3D projected;
            for (int i = 0; i < 8; ++i) {
                const CVertex c((i & 1) ? box.xmax : box.xmin, (i & 2) ? box.ymax : box.ymin,
                                (i & 4) ? box.zmax : box.zmin);
                const auto [px, py] = toPixel(full.ApplyToPoint(c));
                projected.Add(CVertex(px, py, 0));
            }
            // A box that only touches the rectangle's edge is not rejected here; the vertex test
            // below decides.
            if (projected.xmax < left || projected.xmin > right || projected.ymax < top || projected.ymin > bottom)
                return false;
        }
        const CTrirep* mesh = geo.GetTrirep<CTrirep>();
        if (!mesh)
            return false;
        // Counted after the rejection and before the vertex loop, so a mesh counts once even if
        // its first vertex already ends the search.
        ++transformed;
        for (const CVertex& p : mesh->GetPoints()) {
            const auto [px, py] = toPixel(full.ApplyToPoint(p));
            // Strict on all sides, so a rectangle without width or height selects nothing. One
            // vertex inside is enough; a triangle that merely crosses the rectangle does not
            // count.
            if (px > left && px < right && py > top && py < bottom)
                return true;
        }
        return false;
    });
    if (chosen)
        for (std::int32_t i = 0, n = chosen->GetSize(); i < n; ++i)
            if (CGeo* g = chosen->GetAt(i))
                g->SetSelected(true);
    return transformed;
}
