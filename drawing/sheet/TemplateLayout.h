#pragma once
// STemplateLayout: the plain value record that lays out the 2D drawing sheet (paper and
// orientation, the scale of each kind of view, line widths, which sheet elements and passes are
// drawn, the eighteen title-block texts). All lengths are millimetres on paper, angles radians.
//
// The paper keeps its short side in paperWidth and its long side in paperHeight; `landscape`
// says which of them runs along x. The record enforces no ranges: the property page does.
//
// Equality is the "did this edit change the sheet" test: the 40 switch bytes bytewise, the 40
// doubles numerically (a NaN is never equal), the paper sides within kPaperTolerance, texts
// exactly. Kind numbers of template drawings are those the sheet code tests (0..22); see
// IsElementShown for which layout shows which kind.

#include "geometry/core/Box.h"
#include "platform/CString.h"

#include <array>
#include <cstdint>
#include <numbers>

struct SPaperSize {
    std::int32_t id = 0; // string-table id of the paper's name
    const char* name = "";
    double shortSide = 0.0;
    double longSide = 0.0;
};

inline constexpr std::int32_t kUserDefinedPaperId = 30889;

inline constexpr std::array<SPaperSize, 32> kPaperSizes = {{
    {30889, "User defined", 100, 100},
    {30862, "DIN A4 210 x 297 mm", 210, 297},
    {30861, "DIN A3 297 x 420 mm", 297, 420},
    {30860, "DIN A2 420 x 594 mm", 420, 594},
    {30859, "DIN A1 594 x 841 mm", 594, 841},
    {30858, "DIN A0 841 x 1189 mm", 841, 1189},
    {30878, "ISO 2A 1189 x 1681 mm", 1189, 1681},
    {30880, "ISO B4 250 x 353 mm", 250, 353},
    {30879, "ISO B3 353 x 500 mm", 353, 500},
    {30867, "DIN C4 229 x 324 mm", 229, 324},
    {30866, "DIN C3 324 x 458 mm", 324, 458},
    {30882, "JIS B4 257 x 364 mm", 257, 364},
    {30881, "JIS B3 364 x 515 mm", 364, 515},
    {30870, "Inch 7.25 x 10.5 - Executive", 184.15, 266.7},
    {30887, "Inch 8.5 x 11 - Letter", 215.9, 279.4},
    {30872, "Inch 8.5 x 12 - Fanfold German Std", 215.9, 304.8},
    {30874, "Inch 8.5 x 13 - Folio", 215.9, 330.2},
    {30886, "Inch 8.5 x 14 - Legal", 215.9, 355.6},
    {30873, "Inch 8.5 x 15 - Fanfold US Std", 215.9, 381},
    {30863, "Inch 9 x 12 - Arch A", 228.6, 304.8},
    {30877, "Inch 10 x 14", 254, 355.6},
    {30885, "Inch 11 x 17 - B  Ledger", 279.4, 431.8},
    {30871, "Inch 12 x 15 - Fanfold", 304.8, 381},
    {30864, "Inch 12 x 18 - Arch B", 304.8, 457.2},
    {30888, "Inch 13 x 19 - Super A3/B", 330.2, 482.6},
    {30865, "Inch 17 x 22 - C size sheet", 431.8, 558.8},
    {30868, "Inch 22 x 34 - D size sheet", 558.8, 863.6},
    {30869, "Inch 34 x 44 - E size sheet", 863.6, 1117.6},
    {30875, "Inch 28 x 40 - F size sheet", 711.2, 1016},
    {30876, "Inch 28 x 44 - H size sheet", 711.2, 1117.6},
    {30883, "Inch 34 x 55 - J size sheet", 863.6, 1397},
    {30884, "Inch 40 x 55 - K size sheet", 1016, 1397},
}};

// Template kinds the sheet code tests.
namespace template_kind {
inline constexpr int kToolDrawing = 0;
inline constexpr int kFrame = 5;
inline constexpr int kPageBorder = 6;
inline constexpr int kCutAndBendMarks = 7;
inline constexpr int kTitleBlock = 8;
inline constexpr int kUnclassified = 9;
inline constexpr int kPassTemplate = 11;
inline constexpr int kPassTemplateSection = 12;
inline constexpr int kFrontView = 13;
inline constexpr int kFrontViewDimensioned = 14;
inline constexpr int kProductDrawing = 15;
inline constexpr int kStapleMarkers = 22;
} // namespace template_kind

struct STemplateLayout {
    static constexpr int kTitleTextCount = 18;
    static constexpr int kDateText = 6;
    static constexpr int kSwitchBytes = 40;
    static constexpr int kDoubleCount = 40;
    // Paper sides closer than this are the same paper (a property page round trip).
    static constexpr double kPaperTolerance = 0.01;

    double productSideViewScale = 1.0;
    double productSectionScale = 1.0;
    double toolCenterSectionScale = 1.0;
    double toolFrontViewScale = 1.0;
    double toolSideViewScale = 1.0;
    double toolSectionScale = 1.0;
    double reservedLengths[6] = {10, 10, 10, 10, 10, 10};
    double solidLineWidth = 0.7;
    double annotationLineWidth = 0.35;
    double centerLineWidth = 0.35;
    double helpLineWidth = 0.25;
    double reservedAngles[5] = {std::numbers::pi / 4, std::numbers::pi / 4, std::numbers::pi / 4,
                                std::numbers::pi / 4, std::numbers::pi / 4};
    double reservedDistances[5] = {15, 15, 10, 10, 10};
    double arrowLength = 3.5;
    double textHeight = 3.5;
    double extraTextHeights[3] = {4.5, 5.0, 7.2};
    double reservedDoubles[9] = {};

    std::uint8_t reservedSwitches[10] = {1, 1, 0, 0, 1, 1, 1, 1, 0, 0};
    std::uint8_t showTitleBlock = 1;
    std::uint8_t showFrame = 1;
    std::uint8_t showCutAndBendMarks = 0;
    std::uint8_t showPageBorder = 0;
    // "Pass center section", "Side view", "Theoretical cross-section", "Real cross-section",
    // "Middle cross-section".
    std::uint8_t reverseHatch[5] = {};
    std::uint8_t borderStyle = 1; // 0 single, 1 double border line
    std::uint8_t showStapleMarkers = 0;
    std::uint8_t gridMarkTop = 1;
    std::uint8_t gridMarkBottom = 1;
    std::uint8_t gridMarkLeft = 1;
    std::uint8_t gridMarkRight = 1;
    std::uint8_t markArcCenters = 1;
    std::uint8_t titleRevisionFields = 0;
    std::uint8_t titleDescriptionFields = 0;
    std::uint8_t titleCellSize = 0; // 0: 4.23 x 2.54, 1: 5.6 x 3.6 (height x width)
    std::uint8_t passShown[5] = {1, 1, 1, 1, 1};
    std::uint8_t reservedFlags[6] = {};

    std::int32_t layoutType = 2;
    std::int32_t paperId = 30859;
    double paperWidth = 594;  // short side
    double paperHeight = 841; // long side
    std::uint8_t landscape = 1;
    std::int32_t titleLanguage = 1; // 1 English, 2 German, 4 French, 7 Chinese
    CString titleTexts[kTitleTextCount];

    // All defaults; title text 6 holds today's local date ("%x"). Throws std::invalid_argument
    // when the current time has no local form.
    STemplateLayout();

    bool operator==(const STemplateLayout& other) const;

    // The 40 switch bytes (reservedSwitches through reservedFlags) and the 40 doubles
    // (productSideViewScale through reservedDoubles) in declaration order.
    std::array<std::uint8_t, kSwitchBytes> GetSwitchBytes() const;
    void SetSwitchBytes(const std::array<std::uint8_t, kSwitchBytes>& bytes);
    std::array<double, kDoubleCount> GetDoubles() const;
    void SetDoubles(const std::array<double, kDoubleCount>& values);

    // Sheet extents along x and y, and the box from the origin to them (ordered min <= max).
    double GetExtentX() const { return landscape ? paperHeight : paperWidth; }
    double GetExtentY() const { return landscape ? paperWidth : paperHeight; }
    SBox2D GetSheetRect() const;
    // The drawing area: each edge 10 mm in when the border is double or that edge carries
    // zone markers, else 5 mm.
    SBox2D GetFrameRect() const;
    // The title block in the corner of largest x and y, 5 mm in; the inverted empty box when
    // the title block is switched off.
    SBox2D GetTitleBlockRect() const;
    // Whether a template of that kind, belonging to that zero-based pass (-1 for sheet
    // elements), is placed on the sheet.
    bool IsElementShown(int passIndex, int kind) const;
    // The scale the sheet gives a template of that kind.
    double GetScaleForKind(int kind) const;

    // Paper rules of the property page and the stored-settings import.
    // Row `row` of kPaperSizes: its id and both sides (orientation untouched).
    void SetPaperRow(int row);
    // Width (x extent) and height (y extent) as entered: the row whose sides equal them
    // exactly gives the id, else the user-defined id; landscape exactly when width > height.
    void SetPaperSize(double width, double height);
};

// Index into kPaperSizes of the row with that id, or -1.
int FindPaperRowById(std::int32_t id);
// Index of the row whose short side equals min(a, b) and long side max(a, b) exactly, or -1.
int FindPaperRowBySides(double a, double b);
