/*
 * Turns printer metrics and margins in millimetres into a pixel layout, then derives what one
 * print job needs from it. ComputePageLayout comes first, since scene sizing and MakePrintTarget
 * read the SPageLayout it returns. PrintSceneFrameSize starts from SceneFitSize and from there
 * only shrinks, calling FitWithin for the GL limit. The sheet checks work in millimetres and need
 * no layout. No state is kept between calls.
 */
#include "view/PrintLayout.h"

#include "drawing/sheet/TemplateLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// More pages than anyone prints: a runaway content height must not ask for billions.
constexpr double kMaxPrintPages = 10000.0;
// Paper sizes come in whole millimetres: A4 is told as 210 x 297 whatever its exact size.
constexpr double kPaperRounding = 0.5;

} // namespace

SPageLayout ComputePageLayout(const SPrinterMetrics& m, const SPrintMarginsMm& margins)
{
    SPageLayout l;
    l.width = m.horzRes;
    l.height = m.vertRes;
    l.widthMm = m.horzSizeMm;
    l.heightMm = m.vertSizeMm;
    l.ax = m.horzSizeMm > 0 ? double(m.horzRes) / m.horzSizeMm : 1.0;
    l.ay = m.vertSizeMm > 0 ? double(m.vertRes) / m.vertSizeMm : 1.0;
    l.ox = m.physicalWidth > 0 ? double(m.horzRes) / m.physicalWidth * m.physicalOffsetX : 0.0;
    l.oy = m.physicalHeight > 0 ? double(m.vertRes) / m.physicalHeight * m.physicalOffsetY : 0.0;
    // The margin is truncated before the offset is added and the sum once more. With an offset of
    // 77.4 and 10.5 mm at 23.6 pixels per mm, 247.8 becomes 247 and the sum 324.4 becomes 324;
    // truncating just once would give 325.
    auto margin = [](double offset, double mm, double perMm) {
        return std::int32_t(offset + std::trunc(mm * perMm));
    };
    l.left = margin(l.ox, margins.left, l.ax);
    l.top = margin(l.oy, margins.top, l.ay);
    l.right = margin(l.ox, margins.right, l.ax);
    l.bottom = margin(l.oy, margins.bottom, l.ay);
    return l;
}

SSize2 SceneFitSize(const SPageLayout& l)
{
    // Whole pixels per millimetre, at least one (a coarse device must not divide by zero).
    const std::int32_t ax = std::max<std::int32_t>(1, std::int32_t(l.ax));
    const std::int32_t ay = std::max<std::int32_t>(1, std::int32_t(l.ay));
    // The division is in whole numbers and comes first, so a side is a multiple of 10 or the
    // minimum 1. A printable width of 4600 at 23.6 pixels per mm gives 4600 / 23 = 200, hence
    // 2000. Margins wider than the page end at 1.
    return {std::max(1, 10 * (l.PrintableWidth() / ax)), std::max(1, 10 * (l.PrintableHeight() / ay))};
}

SSize2 FitWithin(SSize2 size, SSize2 limit)
{
    if (size.width <= limit.width && size.height <= limit.height)
        return size;
    // One factor for both sides keeps the proportions. The lower clamp matters for thin sizes:
    // 4000 x 3 within 1000 x 1000 scales by 0.25, and 0.75 would truncate to 0. Both limits must
    // be at least 1, because std::clamp needs ordered bounds.
    const double scale = std::min(double(limit.width) / size.width, double(limit.height) / size.height);
    return {std::clamp(std::int32_t(size.width * scale), 1, limit.width),
            std::clamp(std::int32_t(size.height * scale), 1, limit.height)};
}

SSize2 PrintSceneFrameSize(const SPageLayout& layout, double deviceScale, SSize2 glMax)
{
    SSize2 size = SceneFitSize(layout);
    if (deviceScale > 0.0 && std::isfinite(deviceScale)) {
        // What the device shows of the printable area: more pixels would only be thrown away.
        const double w = std::ceil(layout.PrintableWidth() * deviceScale);
        const double h = std::ceil(layout.PrintableHeight() * deviceScale);
        if (w < size.width || h < size.height) {
            // A frame of 2000 x 2800 for a printable area of 4600 x 6440 at device scale 0.125
            // meets w = 575 and h = 805, so the factor is 0.2875 and the frame becomes 575 x 805.
            const double scale = std::min(w / size.width, h / size.height);
            size = {std::clamp(std::int32_t(std::lround(size.width * scale)), 1, std::max(1, std::int32_t(w))),
                    std::clamp(std::int32_t(std::lround(size.height * scale)), 1, std::max(1, std::int32_t(h)))};
        }
    }
    if (glMax.width > 0 && glMax.height > 0)
        size = FitWithin(size, glMax);
    const std::int64_t pixels = std::int64_t(size.width) * size.height;
    if (pixels > kMaxPrintScenePixels) {
        // The pixel count grows with the square of the factor, hence the root: 8192 x 4096 is four
        // times the limit, the factor is 0.5 and 4096 x 2048 remains.
        const double scale = std::sqrt(double(kMaxPrintScenePixels) / double(pixels));
        size = {std::max(1, std::int32_t(size.width * scale)), std::max(1, std::int32_t(size.height * scale))};
    }
    return size;
}

std::int32_t PrintPageCount(EOutputPage page, double infoContentHeight, std::int32_t printableHeight,
                            std::int32_t sheetPages)
{
    switch (page) {
    case EOutputPage::Information: {
        // Written as a negated comparison so that a NaN height ends here too.
        if (printableHeight <= 0 || !(infoContentHeight >= 0))
            return 1;
        const double pages = std::ceil((infoContentHeight + kInfoScrollExtra) / printableHeight);
        // The cap is applied while the count is still a double, as converting a value beyond the
        // 32-bit range is undefined. A height of 1990 on pages of 1000 gives 2 pages, 1991 gives
        // 3.
        return std::max<std::int32_t>(1, std::int32_t(std::min(pages, kMaxPrintPages)));
    }
    case EOutputPage::Sheet:
        return std::max<std::int32_t>(1, sheetPages);
    case EOutputPage::Scene3D:
    case EOutputPage::Drawing2D:
        break;
    }
    return 1;
}

SDrawTarget MakePrintTarget(const SPageLayout& l, EOutputPage kind, std::int32_t page, gfx2d::CGraphics* graphics)
{
    SDrawTarget t;
    t.graphics = graphics;
    t.width = l.width;
    t.height = l.height;
    t.widthMm = l.widthMm;
    t.heightMm = l.heightMm;
    t.marginLeft = l.left;
    t.marginTop = l.top;
    t.marginRight = l.right;
    t.marginBottom = l.bottom;
    t.printPage = page;
    (void)kind;
    return t;
}

SSheetPaper SheetPaperOf(const STemplateLayout& layout)
{
    return {std::fabs(layout.GetExtentX()), std::fabs(layout.GetExtentY())};
}

bool SheetFitsPaper(const SSheetPaper& sheet, double paperWidthMm, double paperHeightMm, const SPrintMarginsMm& m)
{
    const double width = paperWidthMm - m.left - m.right;
    const double height = paperHeightMm - m.top - m.bottom;
    // The sheet is compared as it lies, not turned: 297 x 210 does not fit paper of 210 x 297.
    // Without margins, a side of 297.4 passes on 297 and 297.6 does not.
    return sheet.widthMm <= width + kPaperRounding && sheet.heightMm <= height + kPaperRounding;
}

std::string SheetFitProblem(const SSheetPaper& sheet, double paperWidthMm, double paperHeightMm,
                            const SPrintMarginsMm& margins)
{
    if (SheetFitsPaper(sheet, paperWidthMm, paperHeightMm, margins))
        return {};
    // The message gives the full paper size, so it has to mention the margins when they are what
    // makes the sheet too large.
    const bool withMargins = margins.left > 0 || margins.right > 0 || margins.top > 0 || margins.bottom > 0;
    char text[512];
    std::snprintf(text, sizeof text,
                  "The drawing sheet (%.0f x %.0f mm) is larger than the paper%s (%.0f x %.0f mm). The sheet is "
                  "printed at 1:1, so what lies beyond the paper's edges is not printed. Choose the sheet's paper "
                  "and orientation in Print Setup to print it whole.",
                  sheet.widthMm, sheet.heightMm, withMargins ? " less the print margins" : "", paperWidthMm,
                  paperHeightMm);
    return text;
}
