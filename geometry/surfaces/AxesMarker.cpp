/*
 * Builds the axes marker from solid parts and meshes it. A letter is made at unit height from a
 * closed polygon, as a side wall with two trimmed plane faces, and scaled at the end. The marker
 * turns copies of one arrow onto the other axes, places the letters beyond the tips, colours
 * everything and then hands the parts to one group. Meshing comes last, on the assembled group.
 */
#include "geometry/surfaces/AxesMarker.h"

#include "foundation/settings/Tridesign.h"
#include "geometry/core/Plane.h"
#include "geometry/curves/Cseg.h"
#include "geometry/mesh/GroupTessellation.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/StandardBodies.h"
#include "geometry/surfaces/SurfaceTessellation.h"

#include <numbers>
#include <span>
#include <string>

namespace {

// Closed outlines in thousandths of the letter height, from 'X' on.
constexpr CVertex kX[] = {{0, 0, 0},       {245, 0, 0},     {465, 340, 0},  {685, 0, 0},    {935, 0, 0},
                          {585, 520, 0},   {905, 1000, 0},  {665, 1000, 0}, {465, 700, 0},  {270, 1000, 0},
                          {35, 1000, 0},   {345, 520, 0},   {0, 0, 0}};
// The first point is repeated at the end to close the outline, so the number of segments is one
// less than the number of points.
constexpr CVertex kY[] = {{365, 0, 0},   {565, 0, 0},   {565, 420, 0},  {940, 1000, 0}, {700, 1000, 0},
                          {470, 605, 0}, {235, 1000, 0}, {0, 1000, 0}, {365, 420, 0},  {365, 0, 0}};
constexpr CVertex kZ[] = {{0, 0, 0},     {815, 0, 0},    {815, 170, 0}, {245, 170, 0}, {790, 840, 0}, {790, 1000, 0},
                          {60, 1000, 0}, {60, 830, 0},   {525, 830, 0}, {0, 180, 0},   {0, 0, 0}};
// Indexed by letter - 'X', so the order must stay X, Y, Z.
constexpr std::span<const CVertex> kOutlines[] = {kX, kY, kZ};

} // namespace

// For size 2 the X outline, 0.935 wide at unit height, becomes 1.87 wide, and its faces move from
// z = -0.2 and 0.2 to -0.4 and 0.4.
std::unique_ptr<CGroupArray> CreateOutlineLetter(char letter, double size)
{
    if (letter < 'X' || letter > 'Z')
        return nullptr;
    const std::span<const CVertex> outline = kOutlines[letter - 'X'];
    const CString name(std::string(1, letter).c_str());
    CPointGrid grid(static_cast<std::uint32_t>(outline.size()), 1);
    for (std::size_t i = 0; i < outline.size(); ++i)
        grid(static_cast<std::uint32_t>(i), 0) = CVertex(outline[i].x * 0.001, outline[i].y * 0.001, -0.2);
    CCseg curve(grid, static_cast<int>(outline.size() - 1), 1);

    auto group = std::make_unique<CGroupArray>(name);
    group->Add(std::make_unique<CBezSurf>(curve, CVektor(0, 0, 0.4), name));
    CFaceLoops loops;
    loops.SetOuterLoop(std::make_unique<CCseg>(curve));
    // The loop is the outline itself, given as 3D points already lying in the plane z = -0.2, not
    // as surface parameters.
    loops.loopSpace = LOOPS_IN_MODEL_SPACE;
    loops.trimKind = TRIM_GENERAL;
    auto bottom = std::make_unique<CBezSurf>(CPlane(CVertex(0, 0, -0.2), CVektor(0, 0, 1)), loops, CVektor(), name);
    loops.Destroy();
    // The copy must be taken before bottom is moved into the group, which leaves that pointer
    // null.
    auto top = std::make_unique<CBezSurf>(*bottom);
    top->Translate(CVektor(0, 0, 0.4));
    group->Add(std::move(bottom));
    group->Add(std::move(top));
    // Scaling about the origin after all three surfaces are in keeps wall and faces joined and the
    // letter's lower left corner at the origin.
    group->ScaleAbout(CVektor(size, size, size), CVertex(0, 0, 0));
    return group;
}

std::unique_ptr<CGroupArray> CreateMarkerSurfaces(double size)
{
    auto marker = std::make_unique<CGroupArray>();
    std::unique_ptr<CBezSurf> x = CreateArrowSurface(size, "Arrow");
    auto y = std::make_unique<CBezSurf>(*x);
    auto z = std::make_unique<CBezSurf>(*x);
    // A quarter turn about +z takes the x direction to y; one about -y takes it to z.
    y->Rotate(CVertex(0, 0, 0), CVektor(0, 0, 1), std::numbers::pi / 2);
    z->Rotate(CVertex(0, 0, 0), CVektor(0, -1, 0), std::numbers::pi / 2);
    std::unique_ptr<CGroupArray> lx = CreateOutlineLetter('X', 0.3 * size);
    std::unique_ptr<CGroupArray> ly = CreateOutlineLetter('Y', 0.3 * size);
    std::unique_ptr<CGroupArray> lz = CreateOutlineLetter('Z', 0.3 * size);
    // The letters are 0.3 size high, so -0.15 size centres X across its arrow, and 1.1 size starts
    // it past the tip. The Z letter stays parallel to the xy plane; being 0.12 size thick, it
    // spans z from 1.19 to 1.31 size.
    lx->Translate(CVektor(1.1 * size, -0.15 * size, 0));
    ly->Translate(CVektor(-0.15 * size, 1.1 * size, 0));
    lz->Translate(CVektor(-0.15 * size, -0.15 * size, 1.25 * size));
    std::unique_ptr<CGroupArray> box = CreateBox(0.4 * size, 0.4 * size, 0.4 * size, "Box");
    box->SetColor(0x646464);
    // These pointers only borrow the parts, and they must be taken before the moves into the group
    // below, after which x.get() and the others would return null.
    struct Axis {
        CGeo* arrow;
        CGeo* letter;
        const char* name;
        std::uint32_t colour;
    } const axes[] = {{x.get(), lx.get(), "X", 0xFF0000}, {y.get(), ly.get(), "Y", 0x0000FF}, {z.get(), lz.get(), "Z", 0x00FF00}};
    for (const Axis& a : axes) {
        a.arrow->SetName(a.name);
        a.letter->SetName(a.name);
        a.arrow->SetColor(a.colour);
        a.letter->SetColor(a.colour);
    }
    marker->Add(std::move(x));
    marker->Add(std::move(y));
    marker->Add(std::move(z));
    marker->Add(std::move(lx));
    marker->Add(std::move(ly));
    marker->Add(std::move(lz));
    marker->Add(std::move(box));
    return marker;
}

std::unique_ptr<CGroupArray> CreateMarkerGeometry(double size)
{
    // The group is complete and every part is in its final place before meshing starts.
    std::unique_ptr<CGroupArray> marker = CreateMarkerSurfaces(size);
    // The design a surface's automatic meshing would pick for the marker's size.
    GenTrirepMT(*marker, AutoTridesign(size));
    return marker;
}
