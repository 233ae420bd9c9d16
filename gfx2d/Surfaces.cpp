/*
 * Creates cairo targets that need no window and reports their outcome as EStatus. Both document
 * kinds share one stream callback, which collects the bytes cairo emits in the caller's string,
 * while an image stays in memory until it is saved as PNG. A document is painted first, then
 * closed with FinishSurface before its string is used.
 */
#include "gfx2d/Surfaces.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

namespace gfx2d {
namespace {

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length)
{
    // The length is passed along because PDF data may contain zero bytes, which would cut a C
    // string short.
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

EStatus Status(cairo_surface_t* s)
{
    switch (cairo_surface_status(s)) {
    case CAIRO_STATUS_SUCCESS: return EStatus::Ok;
    case CAIRO_STATUS_NO_MEMORY: return EStatus::OutOfMemory;
    case CAIRO_STATUS_INVALID_SIZE: return EStatus::InvalidParameter;
    default: return EStatus::GenericError;
    }
}

} // namespace

void SSurfaceDeleter::operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }

SurfacePtr MakeImageSurface(int width, int height)
{
    // On failure cairo returns an error surface, not null, so a width of -1 shows only in the
    // surface's status.
    return SurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
}

SurfacePtr MakePdfSurface(double widthPt, double heightPt, std::string* sink)
{
    return SurfacePtr(cairo_pdf_surface_create_for_stream(Append, sink, widthPt, heightPt));
}

SurfacePtr MakeSvgSurface(double widthPt, double heightPt, std::string* sink)
{
    return SurfacePtr(cairo_svg_surface_create_for_stream(Append, sink, widthPt, heightPt));
}

EStatus FinishSurface(cairo_surface_t* surface)
{
    // Finishing can itself fail while the last bytes go out, so the status is read afterwards.
    cairo_surface_finish(surface);
    return Status(surface);
}

EStatus WritePng(cairo_surface_t* image, const std::string& path)
{
    return cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS ? EStatus::Ok : EStatus::GenericError;
}

} // namespace gfx2d
