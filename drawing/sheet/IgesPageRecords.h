#pragma once
// The plain records the IGES drawing writer takes (exchange/iges/IgesDrawingExport.h), filled
// from one page of the drawing sheet: per template widget its kind, name, sheet position
// (CSchablone::sheetOffset, set by the sheet layout), extents with dimensions, its geometry
// members with their line mode and hatching (the draw attachment), and its dimensions with
// their display elements. Text boxes are measured by CBem::GetTextExtents at the scale the
// sheet gives the template's kind.
//
// The records only observe the templates' geometry: they are valid while the page's widgets
// live and are not changed (the sheet is not laid out again meanwhile).

#include "exchange/iges/IgesDrawingExport.h"

#include <vector>

class C2DWidget;
class CBem;
class CSchablone;
struct STemplateLayout;

// Paper, orientation and the six kind scales of the layout record.
SIgesSheetLayout IgesSheetLayout(const STemplateLayout& layout);

// One dimension with its display elements, boxes for that scale.
SIgesDimension IgesDimensionRecord(const CBem& dimension, double scale);

// One template; `scale` measures the text boxes of its dimensions.
SIgesTemplate IgesTemplateRecord(const CSchablone& drawing, double scale);

// The templates of one page in page order; widgets that hold no template are left out.
std::vector<SIgesTemplate> IgesPageRecords(const std::vector<C2DWidget*>& page, const STemplateLayout& layout);
