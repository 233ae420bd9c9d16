/*
 * Builds ready-made bodies around the origin from a few points. The tube and the arrow come from a
 * profile turned a full 2 pi about an axis, the box from eight shared corners joined into six
 * separate bilinear faces. Only the tube is moved afterwards, so the other two stay at the origin.
 */
#include "geometry/surfaces/StandardBodies.h"

#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "geometry/surfaces/FaceBuilders.h"

#include <numbers>

std::unique_ptr<CSurface> CreateTube(const CVertex& position, const CVektor& axis, double radius, double length)
{
    const CEdge generator(CVertex(0, radius, 0), CVertex(0, radius, length));
    SRevolutionAxis rev;
    rev.origin = CVertex(0, 0, 0);
    rev.direction = axis.Normalized();
    rev.startAngle = 0.0;
    rev.endAngle = 2.0 * std::numbers::pi;
    rev.orientation = 1;
    std::unique_ptr<CSurface> tube = Revolve(generator, rev, "Tube");
    // Revolve can come back without a surface; the null then goes on to the caller.
    if (tube)
        tube->Translate(position - CVertex());
    return tube;
}

std::unique_ptr<CGroupArray> CreateBox(double sizeX, double sizeY, double sizeZ, const CString& name)
{
    const double a = sizeX / 2, b = sizeY / 2, c = sizeZ / 2;
    const CVertex A(-a, -b, -c), B(a, -b, -c), C(a, b, -c), D(-a, b, -c);
    const CVertex E(-a, b, c), F(a, b, c), G(a, -b, c), H(-a, -b, c);
    auto box = std::make_unique<CGroupArray>(name);
    // Corners go in as two edges running the same way (F to E, then G to H), not round the face.
    // In the six calls, first-to-second crossed with first-to-third points out of the box: here -x
    // cross -y gives +z.
    box->Add(std::make_unique<CBezSurf>(F, E, G, H, "Front"));
    box->Add(std::make_unique<CBezSurf>(D, C, A, B, "Back"));
    box->Add(std::make_unique<CBezSurf>(E, D, H, A, "Left"));
    box->Add(std::make_unique<CBezSurf>(C, F, B, G, "Right"));
    box->Add(std::make_unique<CBezSurf>(C, D, F, E, "Top"));
    box->Add(std::make_unique<CBezSurf>(H, A, G, B, "Bottom "));
    return box;
}

std::unique_ptr<CBezSurf> CreateArrowSurface(double size, const CString& name)
{
    const CVertex points[] = {{0, 0.001, 0}, {0, 0.05, 0}, {0.7, 0.05, 0}, {0.7, 0.1, 0}, {1.0, 0.001, 0}};
    CPointGrid grid(5, 1);
    for (std::uint32_t i = 0; i < 5; ++i)
        grid(i, 0) = points[i];
    CCseg profile(grid, 4, 1);
    // With size 10 the shaft has radius 0.5 up to x = 7, and the head narrows from radius 1 to
    // 0.01 at x = 10.
    profile.TransformAbout(CVektor(size, size, size), CVertex(0, 0, 0));
    SRevolutionAxis axis;
    axis.origin = CVertex(0, 0, 0);
    axis.direction = CVektor(1, 0, 0);
    axis.startAngle = 0.0;
    axis.endAngle = 2.0 * std::numbers::pi;
    axis.orientation = 1;
    return std::make_unique<CBezSurf>(profile, axis, name);
}
