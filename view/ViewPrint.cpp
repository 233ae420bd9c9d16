/*
 * Counts the pages a view's printout needs and draws one of them onto a cairo context. Both entry
 * points first ask the view which kind of page it shows. For the count, the information page is
 * measured and the sheet is asked for its number of pages; for drawing, a 3D scene goes through an
 * off-screen picture while 2D pages are painted straight into the context. Drawing refits the live
 * view to the paper, so its 2D camera is read beforehand and put back by a scope guard.
 */
#include "view/ViewPrint.h"

#include "gfx2d/Graphics.h"
#include "gfx2d/Surfaces.h"
#include "view/CADViewEx.h"
#include "view/ViewOutput.h"
#include "view/render/Renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

std::int32_t CountPrintPages(IViewOutput& output, const SPageLayout& layout, cairo_t* measure)
{
    const EOutputPage kind = output.GetOutputPage();
    double content = 0.0;
    std::int32_t sheetPages = 0;
    // Without a measuring context or a printable area the content height stays 0, and
    // PrintPageCount decides from that.
    if (kind == EOutputPage::Information && layout.HasPrintableArea() && measure) {
        gfx2d::CGraphics g(measure);
        g.SetPrinting(true);
        content = output.MeasureInformationPage(MakePrintTarget(layout, kind, 1, &g));
    } else if (kind == EOutputPage::Sheet) {
        sheetPages = output.GetSheetPageCount();
    }
    return PrintPageCount(kind, content, layout.PrintableHeight(), sheetPages);
}

namespace {

// Device pixels per printer pixel when `cr` draws into a raster picture (the print preview's
// page); 0 for a printer's or any vector surface, whose units say nothing about its resolution.
double RasterDeviceScale(cairo_t* cr)
{
    const cairo_surface_type_t type = cairo_surface_get_type(cairo_get_target(cr));
    if (type != CAIRO_SURFACE_TYPE_IMAGE && type != CAIRO_SURFACE_TYPE_XLIB && type != CAIRO_SURFACE_TYPE_XCB)
        return 0.0;
    double xx = 1.0, xy = 0.0, yx = 0.0, yy = 1.0;
    // Measures the device length of a unit step along x and along y, so a rotated context counts
    // too: turned by 90 degrees at scale 0.25, the x step becomes (0, 0.25) and still gives 0.25.
    cairo_user_to_device_distance(cr, &xx, &xy);
    cairo_user_to_device_distance(cr, &yx, &yy);
    return std::max(std::hypot(xx, xy), std::hypot(yx, yy));
}

// The scene's picture, rendered at the resolution the page needs within a bounded frame, scaled
// into the printable area.
bool PrintScene(CCADViewEx& view, CGLTarget& target, gfx2d::CGraphics& g, const SPageLayout& layout,
                const PrintProgress& progress)
{
    const auto next = [&progress](std::int32_t step) { return !progress || progress(step, kPrintSceneSteps); };
    if (!next(0))
        return false;
    const SPoint2 glMax = view.GetMaxImageSize(target);
    if (glMax.x <= 0 || glMax.y <= 0)
        return false;
    const SSize2 size = PrintSceneFrameSize(layout, RasterDeviceScale(g.Native()), {glMax.x, glMax.y});
    gfx2d::SurfacePtr picture(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height));
    if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS)
        return false;
    SImageBGRA bgra;
    bgra.bits = cairo_image_surface_get_data(picture.get());
    bgra.width = size.width;
    bgra.height = size.height;
    bgra.stride = cairo_image_surface_get_stride(picture.get());
    // Cairo requires a flush before its pixels are written from outside and a mark_dirty
    // afterwards; without them it may paint stale content.
    cairo_surface_flush(picture.get());
    if (!next(1) || !view.RenderImage(target, size.width, size.height, true, bgra))
        return false;
    cairo_surface_mark_dirty(picture.get());
    if (!next(2))
        return false;
    cairo_t* cr = g.Native();
    cairo_save(cr);
    // One picture pixel covers printable size / picture size: 2000 pixels across a printable width
    // of 4000 are scaled by 2. Separate factors fill the area even if the two ratios differ
    // slightly.
    cairo_scale(cr, double(layout.PrintableWidth()) / size.width, double(layout.PrintableHeight()) / size.height);
    cairo_set_source_surface(cr, picture.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    // The picture is already on the page, so the answer no longer matters.
    next(kPrintSceneSteps);
    return true;
}

} // namespace

bool PrintViewPage(IViewOutput& output, CGLTarget* target, cairo_t* cr, const SPageLayout& layout, std::int32_t page,
                   const PrintProgress& progress)
{
    if (!layout.HasPrintableArea() || !cr)
        return false;
    CCADViewEx& view = output.OutputView();
    const EOutputPage kind = output.GetOutputPage();
    gfx2d::CGraphics g(cr);
    g.SetPrinting(true);
    g.TranslateTransform(float(layout.left), float(layout.top));
    g.SetClip({0.0f, 0.0f, float(layout.PrintableWidth()), float(layout.PrintableHeight())});

    const SCamera2D camera = output.Get2DCamera();
    // The destructor runs on each way out below, including a 3D page that was stopped or failed.
    struct SRestore {
        IViewOutput& output;
        CCADViewEx& view;
        SCamera2D camera;
        ~SRestore()
        {
            view.Redraw();
            output.Set2DCamera(camera);
        }
    } restore{output, view, camera};

    if (kind == EOutputPage::Scene3D)
        return target && PrintScene(view, *target, g, layout, progress);
    view.ZoomAllToSize(layout.PrintableWidth(), layout.PrintableHeight());
    output.DrawPage(MakePrintTarget(layout, kind, page, &g));
    g.Flush();
    return true;
}
