#pragma once
// The sheet's own elements, each an ordinary template drawing built from the layout record:
// frame with zone markers (kind 5), page border (6), cut and bend marks (7), title block (8),
// staple markers (22). Lengths are sheet millimetres in the element's frame; geometry is
// straight lines and polylines with colour kSheetElementColor, the pen type in the draw
// attachment's line type (0 thin solid, 1 thin dashed, 4 thick solid).
//
// The title-block tables are in tenths of a title-block cell (x of the cell width, y of its
// height). Every builder may run on any thread: the tables are constant, nothing is shared.

#include "drawing/sheet/TemplateLayout.h"

#include <array>
#include <memory>
#include <vector>

class CSchablone;

inline constexpr std::uint32_t kSheetElementColor = 0x1000018;

struct STitleBlockLine {
    int x0, y0, x1, y1;
    bool thick;
    int condition; // 0 always, 1 description fields, 2 revision fields, 3 both
};

struct STitleBlockText {
    int x, y;
    double height;
    bool centred;
    int condition;
    int content; // kTitleLabel, kTitleVersion, or the layout title-text index (0..17)
};

inline constexpr int kTitleAlways = 0;
inline constexpr int kTitleDescription = 1;
inline constexpr int kTitleRevision = 2;
inline constexpr int kTitleBoth = 3;
inline constexpr int kTitleLabel = -1;
inline constexpr int kTitleVersion = -2;

extern const std::array<STitleBlockLine, 35> kTitleBlockLines;
extern const std::array<STitleBlockText, 40> kTitleBlockTexts;
// The label of each text entry (null for the others); columns German, English, French, Chinese.
extern const std::array<std::array<const char*, 4>, 40> kTitleBlockLabels;

// Zone counts along an extent of the sheet.
int GetZoneCount(double extent);
// The label of zone row `row`: "A".."W" without I, then "AA", "AB", ... for larger sheets.
CString GetZoneRowLabel(int row);
// Fold positions along x of the cut and bend marks for a sheet from xmin to xmax.
std::vector<double> GetFoldPositions(double xmin, double xmax);

std::unique_ptr<CSchablone> BuildFrameTemplate(const STemplateLayout& layout);
std::unique_ptr<CSchablone> BuildTitleBlockTemplate(const STemplateLayout& layout, int pageIndex);
std::unique_ptr<CSchablone> BuildPageBorderTemplate(const STemplateLayout& layout);
std::unique_ptr<CSchablone> BuildStapleMarkerTemplate(const STemplateLayout& layout);
std::unique_ptr<CSchablone> BuildCutAndBendTemplate(const STemplateLayout& layout);
