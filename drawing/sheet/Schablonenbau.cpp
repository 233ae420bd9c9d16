/*
 * Converts the sheet layout between its working form (layout) and its stored form (setting and
 * title), and streams the stored form. Loading ends with UnpackLayout, but storing writes setting
 * and title as they stand, so PackLayout has to run before it. The stream is positional, without
 * tags or lengths for the blocks: the reading and writing halves of Serialize must keep the same
 * order and sizes. The stored form holds less than the layout, so some values are rebuilt from
 * others on loading.
 */
#include "drawing/sheet/Schablonenbau.h"

#include "platform/Archive.h"
#include "platform/ObArray.h"

#include <cmath>
#include <iterator>
#include <ctime>
#include <memory>

IMPLEMENT_SERIAL(CSchablonenbau, CObject, 0)

namespace {

// These byte counts belong to the file format; a change to one would shift every field that
// follows it.
constexpr std::size_t kZeroAfterScales = 48;
constexpr std::size_t kOnesBlock = 5;
constexpr std::size_t kZeroAfterOnes = 80;
// Entry i names the reserved switch kept in stored switch 5 + i; PackLayout and UnpackLayout share
// the table so that both directions agree.
constexpr int kStoredReservedSwitches[5] = {4, 5, 7, 8, 9};

void WriteBytes(CArchive& ar, const std::uint8_t* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        ar << p[i];
}

void ReadBytes(CArchive& ar, std::uint8_t* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        ar >> p[i];
}

void WriteDoubles(CArchive& ar, const double* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        ar << p[i];
}

void ReadDoubles(CArchive& ar, double* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        ar >> p[i];
}

void WriteFill(CArchive& ar, std::size_t n, std::uint8_t value)
{
    for (std::size_t i = 0; i < n; ++i)
        ar << value;
}

// Reads and discards, which is how a positional stream is moved past a block that is not kept.
void Skip(CArchive& ar, std::size_t n)
{
    std::uint8_t b = 0;
    for (std::size_t i = 0; i < n; ++i)
        ar >> b;
}

// A damaged file can yield any bit pattern, so NaN and infinity are refused as well as zero,
// negative and oversized values.
bool IsUsableSize(double v)
{
    return std::isfinite(v) && v > 0.0 && v <= CSchablonenbau::kMaxPaperSize;
}

} // namespace

STitleBlockData::STitleBlockData()
{
    // The placeholders fill slots 0 to 16; slot 17 gets today's date.
    static constexpr const char* kPlaceholders[17] = {
        "Painter", "Title1",   "Title2",   "Company1", "Company2", "Number", "Page",       "change for", "change by",
        "Useage",  "DIN 7168", "DIN 1302", "1:1",      "Weight",   "56NiCrMoV7", "Part", "Die number"};
    for (int i = 0; i < 17; ++i)
        texts[i] = CString(kPlaceholders[i]);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char buffer[128];
    // The length stays 0 if the local time cannot be had, so the uninitialised buffer is not read
    // and the date text is empty.
    std::size_t n = 0;
    if (localtime_r(&now, &local) != nullptr)
        n = std::strftime(buffer, sizeof buffer, "%Y/%m/%d", &local);
    texts[17] = CString(std::string_view(buffer, n));
}

void CSchablonenbau::PackLayout()
{
    const STemplateLayout& l = layout;
    SDrawingSetting& s = setting;
    // Exact comparisons: the old index only names the DIN sizes it knew.
    std::uint8_t index = 4;
    // One matching side is enough, and a size that matches nothing keeps index 4. For 420 x 594
    // the result is 3; for 500 x 700 it is 4.
    if (l.paperWidth == 841 || l.paperHeight == 1189)
        index = 5;
    if (l.paperWidth == 594 || l.paperHeight == 841)
        index = 4;
    else if (l.paperWidth == 420 || l.paperHeight == 594)
        index = 3;
    else if (l.paperWidth == 297 || l.paperHeight == 420)
        index = 2;
    else if (l.paperWidth == 210 || l.paperHeight == 297)
        index = 1;
    s.paperIndex = index;
    // Only the value 1 is stored as landscape; anything else becomes 0.
    s.orientation = l.landscape == 1 ? 1 : 0;
    s.size1 = l.paperWidth;
    s.size2 = l.paperHeight;
    for (int i = 0; i < 5; ++i)
        s.switches[i] = l.passShown[i];
    for (int i = 0; i < 5; ++i)
        s.switches[5 + i] = l.reservedSwitches[kStoredReservedSwitches[i]];
    s.switches[10] = l.showTitleBlock;
    s.switches[11] = l.showFrame;
    s.switches[12] = l.showCutAndBendMarks;
    s.switches[13] = l.showPageBorder;
    // Three of the six view scales have a place in the record; UnpackLayout derives the others.
    s.scales[0] = l.toolCenterSectionScale;
    s.scales[1] = l.toolSideViewScale;
    s.scales[2] = l.toolSectionScale;
    for (int i = 0; i < 6; ++i)
        s.reservedDoubles[i] = l.reservedLengths[i];
    s.lineWidths[0] = l.solidLineWidth;
    s.lineWidths[1] = l.annotationLineWidth;
    s.lineWidths[2] = l.centerLineWidth;
    s.lineWidths[3] = l.helpLineWidth;
    // Slots 5 to 10 are used because Serialize streams exactly these six from switches2.
    s.switches2[5] = l.borderStyle;
    s.switches2[6] = l.showStapleMarkers;
    s.switches2[7] = l.gridMarkTop;
    s.switches2[8] = l.gridMarkBottom;
    s.switches2[9] = l.gridMarkLeft;
    s.switches2[10] = l.gridMarkRight;
    s.textSizes[0] = l.textHeight;
    for (int i = 0; i < 3; ++i)
        s.textSizes[1 + i] = l.extraTextHeights[i];
    s.textSizes[4] = l.arrowLength;
    s.arcCenters = l.markArcCenters;
    title.switches[0] = l.titleRevisionFields;
    title.switches[1] = l.titleDescriptionFields;
    title.switches[2] = l.titleCellSize;
    // Languages 2, 4 and 7 become codes 0, 2 and 3, and every other language becomes code 1.
    // UnpackLayout reverses this, so a language outside the table, such as 5, comes back as 1.
    title.switches[3] = l.titleLanguage == 2 ? 0 : l.titleLanguage == 4 ? 2 : l.titleLanguage == 7 ? 3 : 1;
    // Stored slot i takes the layout text named by the order table; UnpackLayout uses the same
    // table on the assigned side, which undoes the reordering.
    for (int i = 0; i < 18; ++i)
        title.texts[i] = l.titleTexts[kTitleTextOrder[static_cast<std::size_t>(i)]];
}

void CSchablonenbau::UnpackLayout()
{
    STemplateLayout& l = layout;
    const SDrawingSetting& s = setting;
    double size1 = s.size1;
    double size2 = s.size2;
    // One bad side replaces both, so that a default is not paired with an unrelated stored side: 0
    // and 297 become 840 and 594.
    if (!IsUsableSize(size1) || !IsUsableSize(size2)) {
        size1 = 840;
        size2 = 594;
    }
    // The sides are sorted before the lookup, so a sheet stored as 297 x 210 finds the same row as
    // 210 x 297; the orientation is kept separately.
    const double a = std::min(size1, size2);
    const double b = std::max(size1, size2);
    const int row = FindPaperRowBySides(a, b);
    if (row >= 0) {
        l.SetPaperRow(row);
    } else {
        // A size without a table row is kept as a user-defined paper with its sides in ascending
        // order.
        l.paperId = kUserDefinedPaperId;
        l.paperWidth = a;
        l.paperHeight = b;
    }
    l.landscape = s.orientation;
    // The product views share the stored scales of the tool views, and the front view gets 1. If
    // the product side view was 0.5 and the tool side view 2, both are 2 after a round trip.
    l.toolCenterSectionScale = s.scales[0];
    l.productSideViewScale = l.toolSideViewScale = s.scales[1];
    l.productSectionScale = l.toolSectionScale = s.scales[2];
    l.toolFrontViewScale = 1.0;
    for (int i = 0; i < 5; ++i)
        l.passShown[i] = s.switches[i];
    for (int i = 0; i < 5; ++i)
        l.reservedSwitches[kStoredReservedSwitches[i]] = s.switches[5 + i];
    // Switches 0 to 3 mirror 5, 7, 8 and 9, so these lines must follow the loop that fills those.
    l.reservedSwitches[0] = l.reservedSwitches[5];
    l.reservedSwitches[1] = l.reservedSwitches[7];
    l.reservedSwitches[2] = l.reservedSwitches[8];
    l.reservedSwitches[3] = l.reservedSwitches[9];
    l.showTitleBlock = s.switches[10];
    l.showFrame = s.switches[11];
    l.showCutAndBendMarks = s.switches[12];
    l.showPageBorder = s.switches[13];
    l.solidLineWidth = s.lineWidths[0];
    l.annotationLineWidth = s.lineWidths[1];
    l.centerLineWidth = s.lineWidths[2];
    l.helpLineWidth = s.lineWidths[3];
    l.borderStyle = s.switches2[5];
    l.showStapleMarkers = s.switches2[6];
    l.gridMarkTop = s.switches2[7];
    l.gridMarkBottom = s.switches2[8];
    l.gridMarkLeft = s.switches2[9];
    l.gridMarkRight = s.switches2[10];
    l.textHeight = s.textSizes[0];
    for (int i = 0; i < 3; ++i)
        l.extraTextHeights[i] = s.textSizes[1 + i];
    l.arrowLength = s.textSizes[4];
    l.markArcCenters = s.arcCenters;
    l.titleRevisionFields = title.switches[0];
    l.titleDescriptionFields = title.switches[1];
    l.titleCellSize = title.switches[2];
    const std::uint8_t code = title.switches[3];
    l.titleLanguage = code == 0 ? 2 : code == 2 ? 4 : code == 3 ? 7 : 1;
    for (int i = 0; i < 18; ++i)
        l.titleTexts[kTitleTextOrder[static_cast<std::size_t>(i)]] = title.texts[i];
}

void CSchablonenbau::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    SDrawingSetting& s = setting;
    // The document version decides both what is read and what is written, so storing to an older
    // version also produces the older record.
    const bool sizeStored = ar.GetDocumentVersion() >= kSheetSizeDocumentVersion;
    // The numbers the record holds, in order, as the layout page names them; a record without
    // the paper size starts at the scales.
    static constexpr const char* kFieldNames[] = {
        "Paper width",       "Paper height",     "Tool center section scale", "Side view scale",
        "Cross-section scale", "Solid line width", "Annotation line width",   "Center line width",
        "Help line width",   "Text height",      "Extra text height 1",       "Extra text height 2",
        "Extra text height 3", "Arrow length"};
    // Without the stored size the first two names have no value, and leaving them in would shift
    // each later name by two.
    const std::size_t unnamed = sizeStored ? 0 : 2;
    ar.NameValues(kFieldNames + unnamed, std::size(kFieldNames) - unnamed);
    if (ar.IsStoring()) {
        if (sizeStored) {
            ar << s.paperIndex << s.orientation << s.size1 << s.size2;
        } else {
            // The older record counts the paper index from one lower: index 4 is written as 3, and
            // loading adds the 1 again.
            ar << static_cast<std::uint8_t>(s.paperIndex - 1) << s.orientation;
        }
        WriteBytes(ar, s.switches, 14);
        WriteDoubles(ar, s.scales, 3);
        WriteFill(ar, kZeroAfterScales, 0);
        WriteDoubles(ar, s.lineWidths, 4);
        WriteFill(ar, kOnesBlock, 1);
        WriteFill(ar, kZeroAfterOnes, 0);
        WriteBytes(ar, s.switches2 + 5, 6);
        WriteDoubles(ar, s.textSizes, 5);
        ar << s.arcCenters;
        WriteBytes(ar, title.switches, 4);
        for (const CString& t : title.texts)
            ar << t;
        // These bytes are carried through unchanged from loading to storing.
        WriteBytes(ar, reserved.data(), reserved.size());
        ar << std::uint8_t{0}; // no legacy arrays
        return;
    }

    if (sizeStored) {
        ar >> s.paperIndex >> s.orientation >> s.size1 >> s.size2;
    } else {
        std::uint8_t oldIndex = 0;
        ar >> oldIndex >> s.orientation;
        // The sum is cut to one byte, so 255 becomes 0; an index past the table becomes 0 too.
        std::uint8_t index = static_cast<std::uint8_t>(oldIndex + 1);
        if (index >= kOldPaperSizes.size())
            index = 0;
        s.paperIndex = index;
        if (index != 0) {
            const auto& row = kOldPaperSizes[index];
            // Restores the two sides in the order of the orientation; UnpackLayout sorts them
            // again for its lookup.
            s.size1 = s.orientation == 1 ? row[1] : row[0];
            // This sum is an int and does not wrap, so 255 gives 256 and is told apart here: it
            // leaves the sizes as they were.
            s.size2 = s.orientation == 1 ? row[0] : row[1];
        } else if (oldIndex + 1 != 256) {
            // Beyond the table: row 0, which has no size.
            s.size1 = kOldPaperSizes[0][0];
            s.size2 = kOldPaperSizes[0][1];
        }
    }
    ReadBytes(ar, s.switches, 14);
    ReadDoubles(ar, s.scales, 3);
    Skip(ar, kZeroAfterScales);
    ReadDoubles(ar, s.lineWidths, 4);
    Skip(ar, kOnesBlock + kZeroAfterOnes);
    ReadBytes(ar, s.switches2 + 5, 6);
    ReadDoubles(ar, s.textSizes, 5);
    ar >> s.arcCenters;
    ReadBytes(ar, title.switches, 4);
    for (CString& t : title.texts)
        t = ar.ReadCString();
    ReadBytes(ar, reserved.data(), reserved.size());
    ar >> legacyFlag;
    // The lists must still be read although they are dropped, because the archive has to move past
    // them. The flag is then cleared to match.
    if (legacyFlag != 0) {
        // Old files kept two object lists here; nothing reads them any more.
        ar.ReadOwnedObjectAs<CObArray>();
        ar.ReadOwnedObjectAs<CObArray>();
        legacyFlag = 0;
    }
    // Comes last because it needs setting and title complete.
    UnpackLayout();
}
