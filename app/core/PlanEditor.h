#pragma once
// The pass-plan editor without its windows: the grid's geometry (cell sizes, content height,
// hit test), the cell texts, the section shape and option commands, the copy commands, the
// arrow keys and the scroll clamp. The wx grid and pane (app/wx/PlanEditorWnd.h) only forward
// their messages here; the painting lives in PlanEditorPaint.h.
//
// Grid geometry, all in integer pixels:
//   a caption band on top names the columns and stays in view while the rows scroll; a caption
//   band on the left names the rows and scrolls with them: in orientation 0 the columns are
//   "Pass k" (0 the stock) and the rows "Cross-section i" (1-based), lying down the other way
//   round. Top band Ct = T + 6; left band Cl = min(widest row caption + 8, Wc / 4), or 0 when
//   the painter measured no caption. The cells fill the width Wc - Cl:
//   columns C = P + 1 (orientation 0, one column per pass) or N (orientation 1, one row per pass)
//   W = (((Wc - Cl) / C) x Z) / 100, H = T + W + 10, G = min((Wc - Cl - C x W) / C, 10),
//   pitch p = W + G; cell (column c, row r) at (Cl + c x p, Ct + r x H - S).
// A grid without columns (no plan, or N = 0 lying down) keeps W = 1, G = 0 instead of dividing
// by zero. T is the height of one text line, Z the zoom in percent (20-100). CellRect and the
// caption rectangles below are the one place that says where things are: the paint, the hit
// test, the scroll range and the tests all go through them.
//
// Plan access: every function that takes a plan expects the caller to hold the document lock,
// except the Run* commands, which take it themselves. Products shorter than N (outside the data
// model) have empty cells: nothing reads a position a product lacks.

#include "platform/CString.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CKaliberplan;
class CTolmirDoc;

namespace planedit {

// Technology types: the value a cell shows (the command ids of the technology menu).
inline constexpr std::int32_t kTypeSectionType = 20851;
inline constexpr std::int32_t kTypePosition = 20852;
inline constexpr std::int32_t kTypeReduction = 20853;
inline constexpr std::int32_t kTypeHeight = 20854;
inline constexpr std::int32_t kTypeWidth = 20855;
inline constexpr std::int32_t kTypeWidthDifference = 20856;
inline constexpr std::int32_t kTypeAttackAngle = 20857;
inline constexpr std::int32_t kTypeFlashRadius = 20858;
inline constexpr std::int32_t kTypeLeadingGroove = 20859;
inline constexpr std::int32_t kTypeProductDraft = 20860;
inline constexpr std::int32_t kTypeProductArea = 20861;
inline constexpr std::int32_t kTypeImpressionArea = 20862;
inline constexpr std::int32_t kTypeFillingDegree = 20863;
inline constexpr std::int32_t kTypeHeightCorrection = 20864;
inline constexpr std::int32_t kTypeWidthCorrection = 20865;
inline constexpr std::int32_t kTypeImpressionDraft = 20866;
inline constexpr std::int32_t kTypeLengthCorrection = 20867;
inline constexpr std::int32_t kTypeRelativeMotion = 20868;
inline constexpr std::int32_t kTypeWidthToHeight = 20869;
inline constexpr std::int32_t kTypeFirst = kTypeSectionType;
inline constexpr std::int32_t kTypeLast = kTypeWidthToHeight;

// Shape and option commands of the context menu (menu 458).
inline constexpr std::int32_t kCmdShapeFirst = 20800; // 20800-20806 shapes
inline constexpr std::int32_t kCmdShapeLast = 20806;
inline constexpr std::int32_t kCmdDraft = 20807;
inline constexpr std::int32_t kCmdLeadingGroove = 20808;
inline constexpr std::int32_t kCmdRoundEdges = 20809;

// Copy commands (21000 is the menu button itself).
inline constexpr std::int32_t kCmdCopyMenu = 21000;
inline constexpr std::int32_t kCmdCopyEqualPosition = 21001;
inline constexpr std::int32_t kCmdCopySameType = 21002;
inline constexpr std::int32_t kCmdCopyPass = 21003;
inline constexpr std::int32_t kCmdCopyPosition = 21004;
inline constexpr std::int32_t kCmdCopyAllPasses = 21005;

// Orientation commands and the technology menu button.
inline constexpr std::int32_t kCmdTechnologyMenu = 20850;
inline constexpr std::int32_t kCmdOrientationMenu = 20950;
inline constexpr std::int32_t kCmdHorizontal = 20951;
inline constexpr std::int32_t kCmdVertical = 20952;

// Window ids of the pane's children and the toolbar and menus it loads.
inline constexpr int kGridWindowId = 2;
inline constexpr int kScrollBarId = 3;
inline constexpr int kSliderId = 4;
inline constexpr int kToolbarWindowId = 59392;
inline constexpr int kToolbarResource = 467;
inline constexpr int kContextMenuResource = 458;
inline constexpr int kToolbarMenuResource = 459;

struct SCell {
    int pass = -1;
    int position = -1;
    bool Valid() const { return pass >= 0 && position >= 0; }
    friend bool operator==(const SCell&, const SCell&) = default;
};

// The grid's state between layouts.
struct SGridLayout {
    int W = 1;             // cell width
    int H = 1;             // row height
    int G = 0;             // gap between columns
    int T = 0;             // text line height
    int S = 0;             // vertical scroll offset
    int Z = 100;           // zoom, percent
    int orientation = 0;   // 0 passes are columns, 1 passes are rows
    int knownPasses = 0;   // P at the last layout
    int knownPositions = -1; // N at the last layout (-1 before the first)
    int rowCaptionText = 0; // widest row caption in the painter's font (input; 0: no left band)
    int captionTop = 0;     // height of the column captions' band
    int captionLeft = 0;    // width of the row captions' band

    int Pitch() const { return W + G; }
};

struct SPixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    friend bool operator==(const SPixelRect&, const SPixelRect&) = default;
};

// Where a cell lies in the client area (the scroll offset applied).
SPixelRect CellRect(const SGridLayout& grid, SCell cell);
// The caption of column c (top band, never scrolled) and of row r (left band, scrolled).
SPixelRect ColumnCaptionRect(const SGridLayout& grid, int column);
SPixelRect RowCaptionRect(const SGridLayout& grid, int row);
// The forms of a caption, longest first: "Pass 2", "2"; "Cross-section 3", "CS 3", "3".
// A column in orientation 0 and a row lying down name a pass; the others a cross-section.
std::vector<std::string> CaptionForms(int orientation, bool column, int index);

// Step 3 of the layout: W, H, G for a client width and the plan's counts (stored as known).
void LayoutGrid(SGridLayout& grid, int clientWidth, int passCount, int positionCount);
// The height of all rows for a width and the top band (the pane's scroll range), laid out as
// LayoutGrid lays out that width.
int ContentHeight(const SGridLayout& grid, int width, int passCount, int positionCount);
// (pass, position) under a client point, or (-1, -1): pass below productCount, position below N.
SCell HitTest(const SGridLayout& grid, int x, int y, int productCount, int positionCount);

// The plan's counts: P, N (positions of the last product), and the product count.
struct SPlanCounts {
    int passes = 0;
    int positions = 0;
    int products = 0;
};
SPlanCounts CountPlan(const CKaliberplan* plan);

// ---- cell texts (UTF-8); empty where the cell shows nothing
std::string CellText(CKaliberplan& plan, int pass, int position, std::int32_t type, bool units);
// What the pointer over a cell is told, the cell's place as the pages name it with its shape
// ("Pass 2, Cross-section 3: Oval") and, for another technology type, its value in full with
// units on a second line; empty for a cell without a section.
std::string CellToolTip(CKaliberplan& plan, SCell cell, std::int32_t type);
// The name of a technology type as the copy record names it ("???" for none).
CString TechnologyTypeName(std::int32_t type);

// ---- shape and option commands
struct SCommandState {
    bool enabled = false;
    bool checked = false;
};
// The state of 20800-20809 for the plan's selection; none without a selection.
std::optional<SCommandState> SectionCommandState(const CKaliberplan& plan, std::int32_t command);
// Whether the context menu opens for the selection: pass >= 1 and position >= 2.
bool ContextMenuAllowed(const CKaliberplan& plan);
// Runs 20800-20809 on the selection under the document lock: snapshot, ChangeSectionType, an
// undo record "Cross-section %d, %d: type changed" and CCPChangedEvent kind 2 when it changed.
// True when it changed.
bool RunSectionCommand(CTolmirDoc& doc, std::int32_t command);

// ---- copy commands
bool IsCopyEnabled(std::int32_t type);
// The cells a copy command writes, in pass and then position order (never the source itself).
// Appended to `out` (cleared first), so a caller can keep one buffer.
void CopyTargets(const CKaliberplan& plan, std::int32_t command, SCell source, std::vector<SCell>& out);
// Runs 21001-21005 for the technology type under the document lock: one snapshot, each target's
// setter, one undo record "Cross-section %d, %d: copied %s" when any target changed. Targets a
// setter rejects are skipped. True when it recorded.
bool RunCopyCommand(CTolmirDoc& doc, std::int32_t type, std::int32_t command);

// ---- arrows and scrolling
enum class EArrow { left, right, up, down };
// The neighbour cell of an arrow key, or none when it leaves 0..P x 0..N-1 (no wrap).
std::optional<SCell> ArrowTarget(int orientation, EArrow arrow, SCell selection, int passCount, int positionCount);
// Selects the cell under the lock and posts CRPSelectionEvent; false when it does not exist.
bool SelectCell(CTolmirDoc& doc, SCell cell);

// max(min, min(v, max - page)).
int ClampScroll(int value, int minimum, int maximum, int page);
enum class EScrollCode { lineUp, lineDown, pageUp, pageDown, thumbTrack, other };
// The wanted position before the clamp, or none for codes that only reach the default handling.
std::optional<int> ScrollRequest(EScrollCode code, int current, int page, int tracked);
// Pixels per wheel message: 10 whatever the delta, up (negative) for a positive delta.
int WheelScroll(int delta);

// ---- orientation
inline int OrientationOfCommand(std::int32_t command) { return command == kCmdVertical ? 0 : 1; }
// Stores and saves the orientation when it differs from the setting; true when it did.
bool SetEditorOrientation(int orientation);
int EditorOrientation();

// The editor's strings (English), added to the process table once.
void RegisterPlanEditorStrings();

} // namespace planedit
