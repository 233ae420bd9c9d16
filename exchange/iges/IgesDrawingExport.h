#pragma once
// A drawing page as IGES: per template its geometry, hatching and dimensions as one subfigure
// (308) placed at the template's sheet position (408), and, when the export profile asks for
// it, an IGES drawing (404) with one view (410) per template and the sheet's size and units.
//
// The page comes as plain records, filled by the drawing layer from its templates and
// dimensions (text boxes already measured for the template's scale); the geometry members are
// only observed. Entities follow IgesWriter.h; numbers use the writer's digits.
//
// Entities per dimension type: 1 text: its first display element (a 212 note); 2, 3 linear:
// 216; 4 radius: 222 (and a 106 form 12 centre mark with the profile's `arcpoint` when the
// centre lies inside the template's extents); 5 label: 210; 6 angular: 202; other types write
// nothing. Display elements: 1 text 212, 7 arrow 214 (form 4 when the arrow size is 0, else 2),
// 10 arc 100, 11 line 106 form 40.

#include "geometry/core/Vertex.h"
#include "geometry/curves/Circle.h"
#include "platform/CString.h"

#include <cstdint>
#include <vector>

class CCadJob;
class CGeo;
class CIgesWriter;
struct S2DexportSettings;

// One display element of a dimension.
struct SIgesDimElement {
    std::int32_t kind = 0;      // 1 text, 7 arrow, 10 arc, 11 line
    // text: the display text, its box (x0, x1, y0, y1) relative to the anchor, the anchor and
    // the rotation (radians)
    CString text;
    double box[4] = {};
    CVertex anchor;
    double angle = 0.0;
    // arrow (tip p1, tail p2) and line (p1 to p2)
    CVertex p1, p2;
    double arrowSize = 0.0;
    // arc
    CCircle arc;
};

// One dimension: its type (1 text, 2 horizontal, 3 vertical, 4 radius, 5 guide text,
// 6 angular) and display elements; `point` is the radius centre (4) or the angle vertex (6).
struct SIgesDimension {
    std::int32_t type = 0;
    std::vector<SIgesDimElement> elements;
    CVertex point;
    double arcRadius = 0.0;       // angular dimensions
    std::int32_t entity = 0;      // out: the directory entry written for it, 0 for none
};

// A geometry member of a template with its drawing attachment.
struct SIgesTemplateMember {
    const CGeo* geometry = nullptr;
    std::int32_t lineMode = 4;    // 0 help line, 1 dashed, 2 centre line, 3 help line, 4 contour
    bool hatched = false;
    double hatchAngle = 0.0;      // radians
    double hatchSpacing = 0.0;
};

struct SIgesTemplate {
    std::int32_t kind = 0;
    CString name;
    double x = 0.0, y = 0.0;      // position on the sheet
    double extents[4] = {};       // x0, x1, y0, y1 including dimensions
    std::vector<SIgesTemplateMember> members;
    std::vector<SIgesDimension> dimensions;
};

// What the export reads of the sheet layout.
struct SIgesSheetLayout {
    double paperWidth = 594.0;    // mm
    double paperHeight = 841.0;
    bool landscape = true;        // the paper's extent along x is its height
    double scales[6] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
};

// The scale of a template of that kind.
double IgesTemplateScale(const SIgesSheetLayout& layout, std::int32_t kind);

// Writes the page's templates in order into the writer's parameter section (after the start and
// global sections, before the terminate section). 1 on success, 0 when a template failed.
int ExportDrawingToIges(CIgesWriter& writer, const S2DexportSettings& profile, const SIgesSheetLayout& layout,
                        std::vector<SIgesTemplate>& templates);

// One page as a file: start and global sections, the page, the terminate section, with the
// writer's default digits and tolerance; the target is replaced only when all of it was written
// (code 10 otherwise, code 8 when the job was stopped). False when nothing was written.
bool WriteIgesDrawingFile(CCadJob& job, const S2DexportSettings& profile, const SIgesSheetLayout& layout,
                          std::vector<SIgesTemplate>& templates);
