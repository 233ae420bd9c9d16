#pragma once
// CSchablonenbau: the sheet layout as project files keep it, an older fixed form. The document
// copies its layout in, packs it and writes the object; reading unpacks into `layout`.
//
// Stored form (framework archive, schema 0, little-endian), offsets from the object's start:
//     0  u8 paper index (row of kOldPaperSizes)     1  u8 orientation (1 landscape)
//     2  double size 1 (paperWidth)                10  double size 2 (paperHeight)
//    18  5 u8 passes shown                         23  5 u8 reservedSwitches 4, 5, 7, 8, 9
//    28  4 u8 title block, frame, cut and bend marks, page border
//    32  3 doubles: centre-section, side-view, cross-section scale       56  48 zero bytes
//   104  4 doubles line widths    136  5 u8 written as 1 (skipped)      141  80 zero bytes
//   221  6 u8 border style, staple markers, zone markers top, bottom, left, right
//   227  5 doubles text height, 3 further text heights, arrow length
//   267  u8 arc centre crosses    268  4 u8 revision fields, description fields, cell size,
//        label language code      272  18 strings in kTitleTextOrder
//   then 60 reserved bytes (kept), u8 legacy flag, and with the flag two CObArray records.
// Before document version 276 offsets 0..17 are two bytes: the old paper index (new index
// minus 1, in 8 bits) and the orientation. The legacy arrays of old files are read and
// deleted unread; this program writes the flag as 0.
//
// Unpacking refuses nothing: sizes that are not finite or outside (0, kMaxPaperSize] become a
// user-defined 840 x 594 sheet (a huge size would make the sheet's mark loops run for ever).
// The project file writes and reads the record under the archive's finite-numbers rule, as it
// does the plan and the curves: there a NaN or an infinity is refused in both directions.

#include "drawing/sheet/TemplateLayout.h"
#include "platform/RuntimeClass.h"

#include <array>
#include <cstdint>

class CArchive;

// Rows of the paper index of old files {short, long}; row 0 is none.
inline constexpr std::array<std::array<double, 2>, 32> kOldPaperSizes = {{
    {0, 0},          {210, 297},      {297, 420},     {420, 594},     {594, 840},     {840, 1189},
    {1189, 1681},    {250, 353},      {353, 500},     {229, 324},     {324, 458},     {257, 364},
    {364, 515},      {184.1, 266.7},  {215.9, 279.4}, {215.9, 304.8}, {215.9, 330.2}, {215.9, 355.6},
    {215.9, 381},    {228.6, 304.8},  {254, 355.6},   {279.4, 431.8}, {304.8, 381},   {304.8, 457.2},
    {330.2, 482.6},  {431.8, 558.8},  {558.8, 863.6}, {863.6, 1117.6}, {711.2, 1016}, {711.2, 1117.6},
    {863.6, 1397},   {1016, 1397},
}};

// Stored position -> layout title-text index: the date (layout 6) is stored last.
inline constexpr std::array<int, 18> kTitleTextOrder = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 6};

// First document version that stores the sheet size.
inline constexpr std::uint16_t kSheetSizeDocumentVersion = 276;

struct SDrawingSetting {
    CString name = CString("Drawing Setting");                 // not stored
    CString description = CString("A1 - 840x594, Landscape"); // not stored
    std::uint8_t paperIndex = 4;
    std::uint8_t orientation = 1;
    double size1 = 840;
    double size2 = 594;
    std::uint8_t switches[14] = {1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0};
    double scales[3] = {0.5, 0.5, 0.5};
    double reservedDoubles[6] = {};
    double lineWidths[4] = {0.4, 0.25, 0.15, 0.2};
    std::uint8_t switches2[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    double textSizes[5] = {2.5, 5.0, 4.5, 7.2, 2.5};
    std::uint8_t arcCenters = 1;
};

struct STitleBlockData {
    std::uint8_t switches[4] = {};
    CString texts[18];
    STitleBlockData(); // placeholders and today's date ("%Y/%m/%d")
};

class CSchablonenbau : public CObject {
    DECLARE_SERIAL(CSchablonenbau)
public:
    static constexpr double kMaxPaperSize = 100000.0;
    static constexpr std::size_t kReservedBytes = 60;

    CSchablonenbau() = default;

    void PackLayout();
    void UnpackLayout();
    // Reading ends with UnpackLayout.
    void Serialize(CArchive& ar) override;

    STemplateLayout layout;
    std::uint8_t legacyFlag = 0;
    SDrawingSetting setting;
    STitleBlockData title;
    std::array<std::uint8_t, kReservedBytes> reserved{};
};
