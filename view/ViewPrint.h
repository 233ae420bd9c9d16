#pragma once
// Printing a view onto a printer page, without a toolkit: the printout of view/wx/ gives the
// printer's cairo context and metrics, this draws the page.
//
// A page: the graphics is moved to the printable area (the layout's left and top margins) and
// clipped to it. A 3D scene is rendered off screen at the layout's scene size (SceneFitSize,
// within what the GL can draw), in printer colours, and the picture scaled into the printable
// area; every 2D page is fitted to the printable area and painted as vectors. The sheet prints
// its page `page - 1`; the information page continues on each page where the last one ended.
// The view's cameras and view state come back afterwards. UI thread only.

#include "view/PrintLayout.h"

#include <cstdint>
#include <functional>

class CGLTarget;
class IViewOutput;
typedef struct _cairo cairo_t;

// How many pages the printout has (PrintPageCount); `measure` is a context of the printer's
// pixels that the information page is measured with.
std::int32_t CountPrintPages(IViewOutput& output, const SPageLayout& layout, cairo_t* measure);

// Prints page `page` (from 1) onto `cr`, whose user space is the printer's pixels with (0, 0)
// at the top-left of the printable area of the device (HORZRES x VERTRES). `target` is where
// the shared context is made current for a 3D scene (unused for 2D pages, may be null then).
// False when nothing was printed: the margins leave no printable area, or the 3D frame could
// not be drawn.
// The steps of a 3D page, told to `progress` as (step, kPrintSceneSteps) before each step and
// (kPrintSceneSteps, kPrintSceneSteps) at the end: 0 the picture is made, 1 the scene is
// rendered and read back, 2 it is scaled onto the page. A false answer before a step stops the
// page there (nothing more is drawn onto it) and PrintViewPage gives false.
inline constexpr std::int32_t kPrintSceneSteps = 3;
using PrintProgress = std::function<bool(std::int32_t step, std::int32_t steps)>;

bool PrintViewPage(IViewOutput& output, CGLTarget* target, cairo_t* cr, const SPageLayout& layout, std::int32_t page,
                   const PrintProgress& progress = {});
