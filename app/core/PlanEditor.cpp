/*
 * Formats the cells of the plan grid, places and hit-tests them, and runs the commands that change
 * the selected cross-section or copy one of its values to other cells. LayoutGrid fills the
 * measures that CellRect, the caption rectangles and HitTest read, so it has to run again whenever
 * width, orientation or counts change. The two editing commands hold a CCPOwnerLock, take a
 * snapshot before touching the plan, and record the change with that snapshot once something has
 * changed. The selection lives in the plan as zero-based pass and position; shown texts keep the
 * pass number and add one to the position.
 */
#include "app/core/PlanEditor.h"

#include "document/DocStrings.h"
#include "document/TolmirDoc.h"
#include "foundation/StringTable.h"
#include "foundation/events/CCADEvent.h"
#include "foundation/events/CEventManager.h"
#include "foundation/settings/GlobalSettings.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace planedit {

namespace {

// Unit strings.
constexpr std::uint32_t kUnitMm = 31339;
constexpr std::uint32_t kUnitArea = 31340;
constexpr std::uint32_t kUnitPercent = 31342;
constexpr std::uint32_t kUnitDegree = 31334;

constexpr std::uint32_t kTypeChangedText = 30087; // "Cross-section %d, %d: type changed"
constexpr std::uint32_t kCopiedText = 30086;      // "Cross-section %d, %d: copied %s"
constexpr std::uint32_t kCellTipText = 33130;     // "Pass %s, Cross-section %s: %s"
constexpr std::uint32_t kPassCaption = 33131;     // "Pass %s"
constexpr std::uint32_t kSectionCaption = 33132;  // "Cross-section %s"
constexpr std::uint32_t kSectionShort = 33133;    // "CS %s"

// The caption bands: a text line with 3 pixels above and below; 4 pixels each side of a row
// caption; the left band takes at most a quarter of the width.
constexpr int kCaptionPadY = 3;
constexpr int kCaptionPadX = 4;
constexpr int kCaptionShareOfWidth = 4;

struct SShapeRow {
    std::uint32_t code;
    std::uint32_t shortName;
    std::uint32_t longName;
    std::int32_t command;
};
// Keep the rows in command order without gaps: SectionCommandState and RunSectionCommand index
// this table with command - kCmdShapeFirst and do not look at the command field, so a moved row
// would apply the wrong shape.
constexpr SShapeRow kShapes[] = {
    {SECTION_ROUND, 30938, 30649, 20800},       {SECTION_OVAL, 30940, 30856, 20801},
    {SECTION_LENS, 30939, 30708, 20802},        {SECTION_SQUARE, 30941, 30923, 20803},
    {SECTION_FLAT_SQUARE, 30937, 30520, 20804}, {SECTION_RHOMB, 30942, 30924, 20805},
    {SECTION_RECTANGLE, 30943, 30925, 20806},
};

struct STypeName {
    std::int32_t type;
    std::uint32_t name;
};
constexpr STypeName kTypeNames[] = {
    {20851, 30102}, {20852, 30097}, {20853, 30100}, {20854, 30091}, {20855, 30103}, {20856, 30105}, {20857, 30088},
    {20858, 30090}, {20859, 30095}, {20860, 30099}, {20861, 30098}, {20862, 30093}, {20863, 30089}, {20864, 30092},
    {20865, 30104}, {20866, 30094}, {20867, 30096}, {20868, 30101}, {20869, 30106},
};

// Signs outside ASCII are written as UTF-8 bytes. The number of placeholders in a text must match
// the arguments passed to FillArgs for its id.
constexpr SResString kStrings[] = {
    {30086, "Cross-section %d, %d: copied %s"},
    {30087, "Cross-section %d, %d: type changed"},
    {30088, "Attack Angle"},
    {30089, "Filling degree"},
    {30090, "Flash corner radius"},
    {30091, "Height"},
    {30092, "Height Correction"},
    {30093, "Impression cross-section area"},
    {30094, "Impression draft angle"},
    {30095, "Leading groove depth"},
    {30096, "Length correction"},
    {30097, "Position"},
    {30098, "Product cross-section area"},
    {30099, "Product draft angle"},
    {30100, "Reduction"},
    {30101, "Relative motion"},
    {30102, "Type"},
    {30103, "Width"},
    {30104, "Width correction"},
    {30105, "Width difference"},
    {30106, "Relation width to height"},
    {30085, "Copy selected parameter"},
    {30108, "Orientation"},
    {30117, "Switch technology parameter\nSwitch parameter"},
    {30520, "Square flat"},
    {30649, "Circle"},
    {30708, "Lens"},
    {30856, "Oval"},
    {30923, "Square"},
    {30924, "Rhomb"},
    {30925, "Rectangle"},
    {33130, "Pass %s, Cross-section %s: %s"},
    {33131, "Pass %s"},
    {33132, "Cross-section %s"},
    {33133, "CS %s"},
    {30937, "SF"},
    {30938, "C"},
    {30939, "L"},
    {30940, "O"},
    {30941, "S"},
    {30942, "R"},
    {30943, "T"},
    {31334, "\xC2\xB0"},
    {31339, "mm"},
    {31340, "mm\xC2\xB2"},
    {31342, "%"},
};

std::string Res(std::uint32_t id)
{
    return LoadResString(id).ToUtf8();
}

// The buffer holds 63 characters and the terminator; snprintf cuts a longer number instead of
// writing past the end.
std::string Fmt(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string Length(double v, bool units)
{
    return units ? Fmt("%.1f", v) + " " + Res(kUnitMm) : Fmt("%.1f", v);
}
std::string Area(double v, bool units)
{
    return units ? Fmt("%.0f", v) + " " + Res(kUnitArea) : Fmt("%.1f", v);
}
// Expects a value already multiplied by 100; CellText scales the stored ratios before calling.
std::string Percent(double v, bool units)
{
    return units ? Fmt("%.1f", v) + " " + Res(kUnitPercent) : Fmt("%.1f", v);
}
// Expects degrees, and puts the sign straight after the number where the other units have a space.
std::string Angle(double v, bool units)
{
    return units ? Fmt("%.2f", v) + Res(kUnitDegree) : Fmt("%.2f", v);
}
// "a/b" when the two differ, "a" when equal.
std::string Pair(double a, double b)
{
    // The comparison uses the unrounded values, so 2.01 and 2.04 give "2.0/2.0".
    return a == b ? Fmt("%.1f", a) : Fmt("%.1f", a) + "/" + Fmt("%.1f", b);
}

// Factor from radians to degrees: 0.1 becomes about 5.73.
constexpr double kDegrees = 180.0 / std::numbers::pi;

// Lists the types that stay visible in pass 0, so a newly added type is hidden there until it is
// named here.
bool HiddenInPassZero(std::int32_t type)
{
    return type != kTypeSectionType && type != kTypePosition && type != kTypeHeight && type != kTypeWidth &&
           type != kTypeProductArea && type != kTypeImpressionArea;
}

// Works the other way round from HiddenInPassZero: it lists what is hidden, so a newly added type
// is shown in position 0 by default.
bool HiddenInPositionZero(std::int32_t type)
{
    switch (type) {
    case kTypeWidthDifference:
    case kTypeAttackAngle:
    case kTypeLeadingGroove:
    case kTypeProductDraft:
    case kTypeHeightCorrection:
    case kTypeWidthCorrection:
    case kTypeImpressionDraft:
    case kTypeLengthCorrection:
    case kTypeRelativeMotion:
        return true;
    default:
        return false;
    }
}

const SShapeRow* ShapeByCode(std::uint32_t code)
{
    for (const SShapeRow& row : kShapes)
        if (row.code == code)
            return &row;
    return nullptr;
}

// Fills `cell` even when the result is null. A negative index counts as no selection, and the
// product is looked up before a position in it is asked for.
CWalzposition* SelectedPosition(const CKaliberplan& plan, SCell& cell)
{
    const auto [pass, position] = plan.GetSelectedPosition();
    cell = {pass, position};
    if (pass < 0 || position < 0 || !plan.GetProduct(pass))
        return nullptr;
    return plan.GetPosition(pass, position);
}

// Pass a null name for the text with two placeholders and a name for the one with three. The
// position is printed as given, so callers add the one.
CString FormatCellRecord(std::uint32_t id, int pass, int position, const char* name)
{
    if (name)
        return FillArgs(id, {Num(pass), Num(position), CString::FromUtf8(name)});
    return FillArgs(id, {Num(pass), Num(position)});
}

// Copies the type's value of `from` into `to`; false for a type that copies nothing or does
// not live in the section record.
bool CopySectionValue(std::int32_t type, const SCSData& from, SCSData& to)
{
    switch (type) {
    case kTypeFlashRadius:
        to.flash_corner_radius_front = from.flash_corner_radius_front;
        to.flash_corner_radius_rear = from.flash_corner_radius_rear;
        // The flag has to travel with the radii: while it is unset, CellText shows the rolls'
        // default if there are rolls, so the copied numbers would stay hidden.
        to.flash_radii_set = from.flash_radii_set;
        return true;
    case kTypeLeadingGroove:
        to.leading_groove_depth = from.leading_groove_depth;
        to.leading_groove_depth_set = from.leading_groove_depth_set;
        return true;
    case kTypeProductDraft:
        to.draft_angle = from.draft_angle;
        to.draft_angle_set = from.draft_angle_set;
        return true;
    case kTypeHeightCorrection:
        to.height_correction = from.height_correction;
        return true;
    case kTypeWidthCorrection:
        to.width_correction = from.width_correction;
        return true;
    case kTypeImpressionDraft:
        to.draft_angle_front = from.draft_angle_front;
        to.draft_angle_rear = from.draft_angle_rear;
        return true;
    default:
        return false;
    }
}

// Counterpart of CopySectionValue for the two values kept in the position's parameters.
// RunCopyCommand tries it after the section record has turned the type down.
bool CopyPositionValue(std::int32_t type, const SRPParams& from, SRPParams& to)
{
    if (type == kTypeLengthCorrection) {
        to.length_correction = from.length_correction;
        return true;
    }
    if (type == kTypeRelativeMotion) {
        to.relative_motion = from.relative_motion;
        return true;
    }
    return false;
}

} // namespace

void RegisterPlanEditorStrings()
{
    // A static local is initialised once, even if several threads arrive together, so repeated
    // calls do not add the strings again.
    static const bool once = [] {
        AddResStrings(kStrings);
        return true;
    }();
    (void)once;
}

// Example for orientation 0 with 7 passes, 800 pixels, no row captions and Z at 80: 8 columns
// share 100 pixels each, W becomes 80, and the gap of (800 - 640) / 8 = 20 is capped at 10. T, Z,
// orientation and rowCaptionText must be set beforehand.
void LayoutGrid(SGridLayout& grid, int clientWidth, int passCount, int positionCount)
{
    grid.knownPasses = passCount;
    grid.knownPositions = positionCount;
    const int client = std::max(clientWidth, 0);
    grid.captionTop = grid.T + 2 * kCaptionPadY;
    // A measured text of 60 pixels in a client of 800 gives min(68, 200) = 68. Without a measured
    // text there is no left band.
    grid.captionLeft =
        grid.rowCaptionText > 0 ? std::min(grid.rowCaptionText + 2 * kCaptionPadX, client / kCaptionShareOfWidth) : 0;
    // Passes run from 0 to passCount, which makes one more column than passCount; positions run
    // from 0 to positionCount - 1.
    const int columns = grid.orientation == 0 ? passCount + 1 : positionCount;
    if (columns <= 0) {
        // Nothing to show (no plan, or no positions lying down): cells of one pixel.
        grid.W = 1;
        grid.H = grid.T + grid.W + 10;
        grid.G = 0;
        return;
    }
    // Not negative, because the left band takes at most a quarter of a client width that is itself
    // at least 0.
    const int width = client - grid.captionLeft;
    grid.W = ((width / columns) * grid.Z) / 100;
    grid.H = grid.T + grid.W + 10;
    // With Z at 100 just the remainder of the column division is left over, which is less than one
    // pixel per column, so the gap is 0.
    grid.G = std::min((width - columns * grid.W) / columns, 10);
}

// Height of the column captions and the rows together at the given width. With T at 20 and W at
// 80, captionTop is 26 and H is 110, so three rows need 26 + 330 = 356 pixels.
int ContentHeight(const SGridLayout& grid, int width, int passCount, int positionCount)
{
    const int c = grid.orientation == 0 ? passCount + 1 : positionCount;
    const int r = grid.orientation == 0 ? positionCount : passCount + 1;
    if (c <= 0 || r <= 0)
        return 0;
    // The layout is worked out in a copy, so asking about another width leaves the caller's grid
    // as it is.
    SGridLayout at = grid;
    LayoutGrid(at, width, passCount, positionCount);
    return at.captionTop + r * at.H;
}

// Subtracting S moves the cells vertically under the column captions, which ColumnCaptionRect
// keeps at the top. The result may therefore lie partly or wholly outside the visible area.
SPixelRect CellRect(const SGridLayout& grid, SCell cell)
{
    const int column = grid.orientation == 0 ? cell.pass : cell.position;
    const int row = grid.orientation == 0 ? cell.position : cell.pass;
    return {grid.captionLeft + column * grid.Pitch(), grid.captionTop + row * grid.H - grid.S, grid.W, grid.H};
}

SPixelRect ColumnCaptionRect(const SGridLayout& grid, int column)
{
    // The whole pitch: a caption may use the gaps on both sides of its column.
    return {grid.captionLeft + column * grid.Pitch() - grid.G / 2, 0, grid.Pitch(), grid.captionTop};
}

SPixelRect RowCaptionRect(const SGridLayout& grid, int row)
{
    // Uses the same top and height as CellRect, so a row caption moves together with its cells.
    return {0, grid.captionTop + row * grid.H - grid.S, grid.captionLeft, grid.H};
}

// Returns the wordings from longest to shortest. Index 2 gives "Pass 2" and "2" for a pass, but
// "Cross-section 3", "CS 3" and "3" for a position, because positions are shown counted from one.
std::vector<std::string> CaptionForms(int orientation, bool column, int index)
{
    // True for the columns in orientation 0 and for the rows in orientation 1, the two cases where
    // the line holds a pass.
    const bool pass = (orientation == 0) == column;
    const CString number(std::to_string(pass ? index : index + 1).c_str());
    if (pass)
        return {FillArgs(kPassCaption, {number}).ToUtf8(), number.ToUtf8()};
    return {FillArgs(kSectionCaption, {number}).ToUtf8(), FillArgs(kSectionShort, {number}).ToUtf8(), number.ToUtf8()};
}

SCell HitTest(const SGridLayout& grid, int x, int y, int productCount, int positionCount)
{
    // Pitch and height are raised to at least 1 because they are divisors below, and a very narrow
    // client can give cells of width 0.
    const int p = std::max(grid.Pitch(), 1);
    const int h = std::max(grid.H, 1);
    // The caption bands are no cells.
    const int cx = x - grid.captionLeft;
    const int cy = y - grid.captionTop;
    // Negative offsets must be turned away before the division: it rounds toward zero, so -5 / 80
    // would land in column 0.
    if (cx < 0 || cy < 0 || cy + grid.S < 0)
        return {};
    int pass, position;
    if (grid.orientation == 0) {
        pass = cx / p;
        position = (cy + grid.S) / h;
    } else {
        pass = (cy + grid.S) / h;
        position = cx / p;
    }
    // Space after the last column or row belongs to no cell, so indices from the counts upward are
    // a miss.
    if (pass < 0 || pass >= productCount || position < 0 || position >= positionCount)
        return {};
    return {pass, position};
}

// Without a plan the counts keep their initial values.
SPlanCounts CountPlan(const CKaliberplan* plan)
{
    SPlanCounts counts;
    if (!plan)
        return counts;
    counts.passes = plan->GetPassCount();
    const CWalzprodukt* last = plan->GetLastProduct();
    // The last product sets the number of positions for the whole grid; other products may have
    // fewer, so code reading a cell still has to check that it exists.
    counts.positions = last ? last->GetSize() : 0;
    int products = 0;
    // Counts by asking until GetProduct gives null, so the result is what really exists and does
    // not rest on GetPassCount.
    while (plan->GetProduct(products))
        ++products;
    counts.products = products;
    return counts;
}

std::string CellText(CKaliberplan& plan, int pass, int position, std::int32_t type, bool units)
{
    if (pass == 0 && HiddenInPassZero(type))
        return {};
    if (position == 0 && HiddenInPositionZero(type))
        return {};
    if (!plan.GetProduct(pass))
        return {};
    CWalzposition* rp = plan.GetPosition(pass, position);
    CQuerschnitt* section = rp ? rp->GetQuerschnitt() : nullptr;
    if (!section)
        return {}; // a product shorter than the last one: the cell stays empty
    // Must run before the half heights and the half width are read below, or they could belong to
    // an earlier contour.
    if (type == kTypeHeight || type == kTypeWidth || type == kTypeWidthToHeight)
        section->UpdateProductContour(); // the heights and the width are the contour's
    const SCSData& d = section->GetCSdata();
    const SRPParams& params = rp->GetParams();
    const CWalzenabmessung* rolls = plan.GetRollDimensions();
    switch (type) {
    case kTypeSectionType: {
        const SShapeRow* shape = ShapeByCode(section->GetShape());
        if (!shape)
            return "???";
        // A shape has no unit, so `units` chooses between the long and the short name, such as
        // "Oval" or "O".
        return Res(units ? shape->longName : shape->shortName);
    }
    case kTypePosition:
        return std::to_string(pass) + ", " + std::to_string(position + 1);
    case kTypeReduction:
        // The reduction is stored as a ratio: 0.25 is shown as 25.0.
        return Percent(d.reduction * 100.0, units);
    case kTypeHeight:
        return Length(d.top_half_height + d.bottom_half_height, units);
    case kTypeWidth:
        return Length(2.0 * d.half_width, units);
    case kTypeAttackAngle:
        return Angle(params.attack_angle * kDegrees, units);
    case kTypeFlashRadius: {
        double front = d.flash_corner_radius_front, rear = d.flash_corner_radius_rear;
        // While the radii are not set, front and rear both take the rolls' default. Without roll
        // dimensions the stored values are shown.
        if (!d.flash_radii_set && rolls)
            front = rear = rolls->GetData().default_flash_corner_radius;
        const std::string text = Pair(front, rear);
        return units ? text + " " + Res(kUnitMm) : text;
    }
    case kTypeLeadingGroove: {
        double depth = 0.0;
        // A section without the groove flag shows 0.0, whatever depth is stored. With the flag,
        // the stored depth counts if it was set or if there are no rolls to supply a default.
        if (d.type & SECTION_LEADING_GROOVE)
            depth = d.leading_groove_depth_set || !rolls ? d.leading_groove_depth
                                                         : rolls->GetData().default_leading_groove_depth;
        return Length(depth, units);
    }
    case kTypeProductDraft:
        return Length(d.draft_angle, units);
    case kTypeProductArea:
        return Area(d.area, units);
    case kTypeImpressionArea:
        return Area(d.impression_area, units);
    case kTypeFillingDegree:
        return Percent(d.filling_ratio * 100.0, units);
    case kTypeHeightCorrection:
        return Length(d.height_correction, units);
    case kTypeWidthCorrection:
        return Length(d.width_correction, units);
    case kTypeImpressionDraft: {
        const std::string text = Pair(d.draft_angle_front * kDegrees, d.draft_angle_rear * kDegrees);
        return units ? text + Res(kUnitDegree) : text;
    }
    case kTypeLengthCorrection:
        return Length(params.length_correction, units);
    case kTypeRelativeMotion:
        return Percent(params.relative_motion * 100.0, units);
    case kTypeWidthToHeight: {
        // The smaller half height is the divisor: half width 30 with half heights 10 and 12 gives
        // 3.00. A height of zero or less gives 1.00 instead of a division by zero.
        const double m = std::min(d.top_half_height, d.bottom_half_height);
        return Fmt("%.2f", m > 0.0 ? d.half_width / m : 1.0);
    }
    default:
        // Width difference included: no quantity is defined for it.
        return "???";
    }
}

// Gives empty text for an invalid cell or one without a section, which is also checked before
// CellText is called.
std::string CellToolTip(CKaliberplan& plan, SCell cell, std::int32_t type)
{
    CWalzposition* rp = cell.Valid() ? plan.GetPosition(cell.pass, cell.position) : nullptr;
    const CQuerschnitt* section = rp ? rp->GetQuerschnitt() : nullptr;
    if (!section)
        return {};
    const SShapeRow* shape = ShapeByCode(section->GetShape());
    std::string text = FillArgs(kCellTipText, {CString(std::to_string(cell.pass).c_str()),
                                               CString(std::to_string(cell.position + 1).c_str()),
                                               shape ? LoadResString(shape->longName) : CString("???")})
                           .ToUtf8();
    // The first line already names the shape, so the section type gets no second line; neither
    // does a value that CellText leaves empty.
    if (type != kTypeSectionType) {
        const std::string value = CellText(plan, cell.pass, cell.position, type, true);
        if (!value.empty())
            text += "\n" + TechnologyTypeName(type).ToUtf8() + ": " + value;
    }
    return text;
}

CString TechnologyTypeName(std::int32_t type)
{
    for (const STypeName& row : kTypeNames)
        if (row.type == type)
            return LoadResString(row.name);
    return CString("???");
}

// No value means that no section is selected or that the command is not one of the section
// commands, which differs from a known command that is disabled.
std::optional<SCommandState> SectionCommandState(const CKaliberplan& plan, std::int32_t command)
{
    SCell sel;
    const CWalzposition* rp = SelectedPosition(plan, sel);
    const CQuerschnitt* section = rp ? rp->GetQuerschnitt() : nullptr;
    if (!section)
        return std::nullopt;
    const std::uint32_t flags = section->GetType();
    // Pass 0 and positions 0 and 1 are closed to these commands, the same limits as in
    // ContextMenuAllowed.
    const bool inner = sel.pass >= 1 && sel.position >= 2;
    SCommandState state;
    if (command >= kCmdShapeFirst && command <= kCmdShapeLast) {
        const SShapeRow& shape = kShapes[command - kCmdShapeFirst];
        // The shape is also fixed in the last pass, whose number equals the pass count; draft,
        // groove and round edges have no such limit.
        state.enabled = inner && sel.pass != plan.GetPassCount();
        state.checked = (flags & SECTION_SHAPE_MASK) == shape.code;
    } else if (command == kCmdDraft || command == kCmdLeadingGroove) {
        const std::uint32_t bit = command == kCmdDraft ? SECTION_DRAFT_ANGLE : SECTION_LEADING_GROOVE;
        // Tests the type word as it would be with the flag set, even when it is set already, so
        // switching the flag does not change whether the command is enabled. The asymmetric bits
        // are masked out before the test.
        state.enabled = inner && IsAllowedTypeWord((flags | bit) & ~SECTION_ASYMMETRIC_MASK);
        state.checked = (flags & bit) != 0;
    } else if (command == kCmdRoundEdges) {
        const std::uint32_t shape = flags & SECTION_SHAPE_MASK;
        state.enabled = inner && (shape == SECTION_SQUARE || shape == SECTION_FLAT_SQUARE ||
                                  shape == SECTION_RECTANGLE || shape == SECTION_RHOMB);
        state.checked = (flags & SECTION_ROUND_EDGES) != 0;
    } else {
        return std::nullopt;
    }
    return state;
}

// Looks at the indices alone and does not check that the selected position exists.
bool ContextMenuAllowed(const CKaliberplan& plan)
{
    const auto [pass, position] = plan.GetSelectedPosition();
    return pass >= 1 && position >= 2;
}

// Returns true when the section was changed. An unknown command, a missing plan or selection, the
// shape already in use or a refused change gives false, with no record and no event.
bool RunSectionCommand(CTolmirDoc& doc, std::int32_t command)
{
    if (command < kCmdShapeFirst || command > kCmdRoundEdges)
        return false;
    CCPOwnerLock lock(&doc);
    CKaliberplan* plan = lock.GetPlan();
    if (!plan)
        return false;
    SCell sel;
    CWalzposition* rp = SelectedPosition(*plan, sel);
    if (!rp || !rp->GetQuerschnitt())
        return false;
    const std::uint32_t flags = rp->GetQuerschnitt()->GetType();
    std::uint32_t next;
    if (command <= kCmdShapeLast) {
        const std::uint32_t shape = kShapes[command - kCmdShapeFirst].code;
        // Choosing the current shape ends here, before a snapshot is taken.
        if (shape == (flags & SECTION_SHAPE_MASK))
            return false;
        // Round edges, draft angle and leading groove carry over to the new shape; other bits of
        // the old word are dropped.
        next = shape | (flags & (SECTION_ROUND_EDGES | SECTION_DRAFT_ANGLE | SECTION_LEADING_GROOVE));
    } else {
        // Whatever is neither a shape nor draft nor groove is taken as round edges, so the command
        // range tested at the top must hold no further commands.
        const std::uint32_t bit = command == kCmdDraft          ? SECTION_DRAFT_ANGLE
                                  : command == kCmdLeadingGroove ? SECTION_LEADING_GROOVE
                                                                 : SECTION_ROUND_EDGES;
        next = flags ^ bit;
    }
    next = NormalizeSectionFlags(next);
    // Has to come before ChangeSectionType, so that the record made below holds the plan as it was
    // before the change.
    plan->TakeSnapshot();
    if (rp->ChangeSectionType(next) != 0)
        return false;
    // The record text counts the position from one, while the event carries the zero-based index.
    doc.RecordCPChange(FormatCellRecord(kTypeChangedText, sel.pass, sel.position + 1, nullptr), plan->GetSnapshot());
    CEventManager::PostEvent(std::make_unique<CCPChangedEvent>(&doc, sel.pass, sel.position, CCPChangedEvent::KIND_EDITED));
    return true;
}

// Must name the same types as CopySectionValue and CopyPositionValue together, six from the first
// and two from the second. A type listed here but handled by neither would make RunCopyCommand
// give up at its first target.
bool IsCopyEnabled(std::int32_t type)
{
    switch (type) {
    case kTypeFlashRadius:
    case kTypeLeadingGroove:
    case kTypeProductDraft:
    case kTypeHeightCorrection:
    case kTypeWidthCorrection:
    case kTypeImpressionDraft:
    case kTypeLengthCorrection:
    case kTypeRelativeMotion:
        return true;
    default:
        return false;
    }
}

// Replaces the contents of `out`. With 3 passes, 4 positions and the source at pass 2, position 1,
// copying along the pass gives (2,0), (2,2) and (2,3), and copying along the position gives (1,1)
// and (3,1), as far as those cells exist.
void CopyTargets(const CKaliberplan& plan, std::int32_t command, SCell source, std::vector<SCell>& out)
{
    out.clear();
    const int P = plan.GetPassCount();
    const CWalzprodukt* last = plan.GetLastProduct();
    const int N = last ? last->GetSize() : 0;
    // Leaves out the source itself and cells that do not exist, since products may differ in
    // length.
    auto add = [&](int pass, int position) {
        if (SCell{pass, position} != source && plan.GetProduct(pass) && plan.GetPosition(pass, position))
            out.push_back({pass, position});
    };
    switch (command) {
    case kCmdCopySameType: {
        const CWalzposition* from = plan.GetProduct(source.pass) ? plan.GetPosition(source.pass, source.position) : nullptr;
        if (!from || !from->GetQuerschnitt())
            return;
        const std::uint32_t shape = from->GetQuerschnitt()->GetShape();
        // The loops over passes start at 1, so they do not offer pass 0 as a target.
        for (int k = 1; k <= P; ++k)
            for (int i = 0; i < N; ++i) {
                const CWalzposition* rp = plan.GetProduct(k) ? plan.GetPosition(k, i) : nullptr;
                if (rp && rp->GetQuerschnitt() && rp->GetQuerschnitt()->GetShape() == shape)
                    add(k, i);
            }
        return;
    }
    case kCmdCopyPass:
        for (int i = 0; i < N; ++i)
            add(source.pass, i);
        return;
    case kCmdCopyPosition:
        for (int k = 1; k <= P; ++k)
            add(k, source.position);
        return;
    case kCmdCopyAllPasses:
        for (int k = 1; k <= P; ++k)
            for (int i = 0; i < N; ++i)
                add(k, i);
        return;
    default:
        // 21001 "Copy to equal position": its range is the selected cell alone, never a target.
        return;
    }
}

// Copies one value of the selected cell to the cells CopyTargets lists. Returns true when at least
// one target accepted it, and a single record then covers them together.
bool RunCopyCommand(CTolmirDoc& doc, std::int32_t type, std::int32_t command)
{
    CCPOwnerLock lock(&doc);
    CKaliberplan* plan = lock.GetPlan();
    if (!plan)
        return false;
    SCell sel;
    const CWalzposition* source = SelectedPosition(*plan, sel);
    if (!source || !source->GetQuerschnitt())
        return false;
    std::vector<SCell> targets;
    CopyTargets(*plan, command, sel, targets);
    plan->TakeSnapshot();
    // The source's values are read once: a target's setter may recompute the plan.
    const SCSData fromSection = source->GetQuerschnitt()->GetCSdata();
    const SRPParams fromParams = source->GetParams();
    bool changed = false;
    for (const SCell& cell : targets) {
        CWalzposition* rp = plan->GetPosition(cell.pass, cell.position);
        if (!rp)
            continue;
        // The setters report success as 0, so starting at 1 means not changed.
        int result = 1;
        SCSData data;
        SRPParams params;
        // The comma expression first loads the target's own record, then replaces just the copied
        // value in it; starting from an empty record would wipe the target's other data.
        if (rp->GetQuerschnitt() && (data = rp->GetQuerschnitt()->GetCSdata(), CopySectionValue(type, fromSection, data)))
            result = rp->GetQuerschnitt()->SetCSdata(data, 1);
        else if ((params = rp->GetParams(), CopyPositionValue(type, fromParams, params)))
            result = rp->SetParams(params);
        else
            return false; // a type that copies nothing
        changed = changed || result == 0;
    }
    // Reached with no targets or when each setter refused; nothing is recorded then.
    if (!changed)
        return false;
    const std::string name = TechnologyTypeName(type).ToUtf8();
    doc.RecordCPChange(FormatCellRecord(kCopiedText, sel.pass, sel.position + 1, name.c_str()), plan->GetSnapshot());
    return true;
}

// In orientation 0, right leads from (2,3) to (3,3) and down to (2,4); in orientation 1 the same
// keys swap their effect.
std::optional<SCell> ArrowTarget(int orientation, EArrow arrow, SCell selection, int passCount, int positionCount)
{
    if (!selection.Valid())
        return std::nullopt;
    const bool horizontalKey = arrow == EArrow::left || arrow == EArrow::right;
    const int step = arrow == EArrow::left || arrow == EArrow::up ? -1 : 1;
    // Orientation 0: left/right walk the passes; orientation 1: the positions.
    const bool movesPass = horizontalKey == (orientation == 0);
    SCell next = selection;
    (movesPass ? next.pass : next.position) += step;
    // A pass equal to passCount is still valid because passes start at 0 and include it, while
    // positions end one below their count. There is no wrapping at the edges.
    if (next.pass < 0 || next.pass > passCount || next.position < 0 || next.position >= positionCount)
        return std::nullopt;
    return next;
}

// Checks that the cell exists before storing it, so a failed call leaves the selection unchanged
// and posts no event.
bool SelectCell(CTolmirDoc& doc, SCell cell)
{
    CCPOwnerLock lock(&doc);
    CKaliberplan* plan = lock.GetPlan();
    if (!plan || !plan->GetProduct(cell.pass) || !plan->GetPosition(cell.pass, cell.position))
        return false;
    plan->SetSelectedPosition(cell.pass, cell.position);
    // The plan must not be used after this line, which is why the event takes its indices from
    // `cell`.
    lock.Release();
    CEventManager::PostEvent(std::make_unique<CRPSelectionEvent>(&doc, cell.pass, cell.position));
    return true;
}

// The outer max lets the minimum win when the page is larger than the range. For 0 to 100, a page
// of 30 limits the value to 70, and a page of 120 gives max(0, -20) = 0. std::clamp does not allow
// bounds crossed like that.
int ClampScroll(int value, int minimum, int maximum, int page)
{
    return std::max(minimum, std::min(value, maximum - page));
}

// The result is not limited: a line up from 0 asks for -1, so it needs ClampScroll before use.
// Codes without a case give no value, which means no scrolling.
std::optional<int> ScrollRequest(EScrollCode code, int current, int page, int tracked)
{
    switch (code) {
    case EScrollCode::lineUp:
        return current - 1;
    case EScrollCode::lineDown:
        return current + 1;
    case EScrollCode::pageUp:
        return current - page;
    case EScrollCode::pageDown:
        return current + page;
    case EScrollCode::thumbTrack:
        return tracked;
    default:
        return std::nullopt;
    }
}

// Just the sign of the delta counts: 120 and 240 both give -10.
int WheelScroll(int delta)
{
    return delta > 0 ? -10 : delta < 0 ? 10 : 0;
}

// Returns true when the setting was changed and saved; an unchanged value causes no write.
bool SetEditorOrientation(int orientation)
{
    if (GetGlobalSettings().editor_orientation == orientation)
        return false;
    UpdateGlobalSettings([orientation](SGlobalSettings& s) { s.editor_orientation = orientation; });
    SaveGlobalSettings();
    return true;
}

// A stored value other than 1 reads as 0, so callers get one of the two known orientations.
int EditorOrientation()
{
    return GetGlobalSettings().editor_orientation == 1 ? 1 : 0;
}

} // namespace planedit
