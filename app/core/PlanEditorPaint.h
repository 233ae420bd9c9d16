#pragma once
// Painting of the pass-plan editor grid into a gfx2d graphics: the window paints through the
// native cairo context of its wxGraphicsContext, tests and benchmarks into cairo images.
//
// Steps: white; without a plan nothing more. Then the selection band (4 px, 0xFFFFA0A0) through
// the icon centres of the selected position; per pass its selected-pass fill (0xFFE9EEE9), per
// cell the selected cell's fill (0xFF3399FF) with a black outline, the section icon in the cell's
// square shrunk by 0.1 W on every side, and the cell text (with units, else without, else "...")
// centred under the icon, white on the selected cell; last the pass outline (0xFFD4D4D4),
// widened by G/2 on both sides. The cells are clipped to the area right of and below the caption
// bands; the bands (0xFFF0F0F0) are painted over them with the captions, each in the longest
// form that fits. The caller holds the document lock.

#include "app/core/PlanEditor.h"

class CColorSetup;
class CQuerschnitt;
namespace gfx2d {
class CFont;
class CGraphics;
struct SRectF;
}

namespace planedit {

inline constexpr std::uint32_t kPaintBackground = 0xFFFFFFFFu;
inline constexpr std::uint32_t kPaintBand = 0xFFFFA0A0u;
inline constexpr std::uint32_t kPaintSelectedPass = 0xFFE9EEE9u;
inline constexpr std::uint32_t kPaintSelectedCell = 0xFF3399FFu;
inline constexpr std::uint32_t kPaintPassOutline = 0xFFD4D4D4u;
inline constexpr std::uint32_t kPaintCaptionBand = 0xFFF0F0F0u;

// Paints the grid into a client area of width x height. A null plan paints white only.
// `setup` is the screen colour setup whose font the texts use (null: the default font).
void PaintPlanGrid(gfx2d::CGraphics& g, const SGridLayout& grid, int width, int height, CKaliberplan* plan,
                   std::int32_t type, const CColorSetup* setup);

// The first of the forms that fits a box of that width with a pixel spare on each side (inside
// the box's outline), else "..." when that fits, else nothing: a text is never cut by a border.
std::string FitText(gfx2d::CGraphics& g, const gfx2d::CFont& font, const std::vector<std::string>& forms, int width);

// The text a cell of that width shows: with units, else without units, else "..." (FitText).
std::string FitCellText(gfx2d::CGraphics& g, const gfx2d::CFont& font, CKaliberplan& plan, int pass, int position,
                        std::int32_t type, int width);

// The widest row caption in its longest form, in the font the paint uses (the left band's
// input to the layout, SGridLayout::rowCaptionText).
int RowCaptionTextWidth(gfx2d::CGraphics& g, int orientation, int passCount, int positionCount);
// The caption text the paint draws in a column's or a row's caption box.
std::string FitCaption(gfx2d::CGraphics& g, const SGridLayout& grid, bool column, int index);

// The section's icon scaled uniformly into the box: the outline filled with the shape's type
// colour, the leading-groove halves and the draft zone (mirrored too) in red.
void DrawSectionIcon(gfx2d::CGraphics& g, CQuerschnitt& section, const gfx2d::SRectF& box, const CColorSetup* setup);

} // namespace planedit
