#pragma once
// Headless targets of a CGraphics: an image in memory, a PDF or an SVG written into a string.
// Page sizes of PDF and SVG are in points (1/72 inch).

#include "gfx2d/Graphics.h"

#include <memory>
#include <string>

namespace gfx2d {

struct SSurfaceDeleter {
    void operator()(cairo_surface_t* s) const;
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SSurfaceDeleter>;

SurfacePtr MakeImageSurface(int width, int height);
// The document grows in *sink while painting; it is complete after FinishSurface. The sink
// must outlive the surface.
SurfacePtr MakePdfSurface(double widthPt, double heightPt, std::string* sink);
SurfacePtr MakeSvgSurface(double widthPt, double heightPt, std::string* sink);
// Writes what is pending; for PDF and SVG the closing part of the document.
EStatus FinishSurface(cairo_surface_t* surface);
EStatus WritePng(cairo_surface_t* image, const std::string& path);

} // namespace gfx2d
