#pragma once
// The page arithmetic of printing a view, free of any printer: pixels per millimetre, the
// printable area less the margins, the size a 3D scene is fitted to, the page counts and the
// draw target of one printed page.
//
// - Metrics are the printer's: the printable area in pixels and millimetres, the paper in
//   pixels and where the printable area starts on it. ox = HORZRES / PHYSICALWIDTH x
//   PHYSICALOFFSETX (and oy likewise) is added to both margins of its axis.
// - A margin in pixels is the offset plus the whole pixels of the margin in millimetres,
//   truncated as a whole.
// - Margins that leave no printable area give a layout that prints nothing (HasPrintableArea).

#include "view/ViewOutput.h"

#include <cstdint>
#include <string>

struct STemplateLayout;

struct SPrinterMetrics {
    std::int32_t horzRes = 0;        // printable width, pixels
    std::int32_t vertRes = 0;        // printable height, pixels
    std::int32_t horzSizeMm = 0;     // printable width, millimetres
    std::int32_t vertSizeMm = 0;     // printable height, millimetres
    std::int32_t physicalWidth = 0;  // paper, pixels
    std::int32_t physicalHeight = 0;
    std::int32_t physicalOffsetX = 0; // where the printable area starts on the paper, pixels
    std::int32_t physicalOffsetY = 0;
};

// Page margins in millimetres (the print settings).
struct SPrintMarginsMm {
    double left = 0, top = 0, right = 0, bottom = 0;
};

struct SPageLayout {
    double ax = 0, ay = 0; // pixels per millimetre
    double ox = 0, oy = 0; // physical offsets in printable pixels
    std::int32_t left = 0, top = 0, right = 0, bottom = 0; // margins, pixels
    std::int32_t width = 0, height = 0;                    // the whole printable area, pixels
    std::int32_t widthMm = 0, heightMm = 0;

    std::int32_t PrintableWidth() const { return width - left - right; }
    std::int32_t PrintableHeight() const { return height - top - bottom; }
    bool HasPrintableArea() const { return PrintableWidth() > 0 && PrintableHeight() > 0; }
};

// Zero millimetre or paper sizes (a device that tells none) count as one pixel per millimetre
// and no offset rather than dividing by zero.
SPageLayout ComputePageLayout(const SPrinterMetrics& metrics, const SPrintMarginsMm& margins);

// The size a 3D scene is fitted to and rendered at: ten pixels per printable millimetre,
// (10 x (printable width / whole pixels per millimetre), likewise for the height), each side at
// least 1. The picture is then scaled into the printable area.
struct SSize2 {
    std::int32_t width = 0, height = 0;
    friend bool operator==(const SSize2&, const SSize2&) = default;
};
SSize2 SceneFitSize(const SPageLayout& layout);
// The size scaled down, keeping its proportions, so that no side exceeds the limit.
SSize2 FitWithin(SSize2 size, SSize2 limit);

// The most pixels a printed 3D scene is rendered with: about 320 MB of render targets on the GL
// side at the renderer's 40 bytes a pixel, whatever the paper, the printer or the preview zoom.
inline constexpr std::int64_t kMaxPrintScenePixels = std::int64_t(1) << 23;

// The frame a printed 3D scene is rendered at. `deviceScale` is how many device pixels a
// printer pixel covers on a raster target (the print preview's page picture: well below 1), or 0
// for a printer or a vector surface, where the scene fit size holds. The frame is no larger than
// the scene fit size, no larger than the printable area on the device (rounded up), within
// `glMax` when that is known (non-zero) and within kMaxPrintScenePixels, keeping its proportions
// as far as whole pixels allow; each side at least 1.
SSize2 PrintSceneFrameSize(const SPageLayout& layout, double deviceScale, SSize2 glMax);

// The scroll range of the information page runs this far below its content.
inline constexpr double kInfoScrollExtra = 10.0;

// Printed pages of what the view shows: the information page as many as its scroll range
// (content height + 10) needs at the printable height, rounded up; the sheet its pages; every
// other page 1. At least 1: a missing sheet or an empty page prints one white page.
std::int32_t PrintPageCount(EOutputPage page, double infoContentHeight, std::int32_t printableHeight,
                            std::int32_t sheetPages);

// The draw target of printed page `page` (from 1): the layout's sizes and margins and the page.
SDrawTarget MakePrintTarget(const SPageLayout& layout, EOutputPage kind, std::int32_t page,
                            gfx2d::CGraphics* graphics);

// The paper of a sheet layout: its extent along x and y (the orientation applied).
SSheetPaper SheetPaperOf(const STemplateLayout& layout);

// Whether a sheet printed at 1:1 lies on paper of that size (millimetres along x and y) less the
// print margins. Paper sizes are told in whole millimetres, so half a millimetre either way is
// the same paper.
bool SheetFitsPaper(const SSheetPaper& sheet, double paperWidthMm, double paperHeightMm, const SPrintMarginsMm& margins);

// What the user is told before a sheet is printed on paper it does not fit; empty when it fits.
std::string SheetFitProblem(const SSheetPaper& sheet, double paperWidthMm, double paperHeightMm,
                            const SPrintMarginsMm& margins);
