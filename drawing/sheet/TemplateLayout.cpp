/*
 * Flattens the layout's switches and numbers into fixed arrays and back, compares layouts, and
 * derives sheet geometry, element visibility, scales and paper sizes from them. Two private
 * visitors fix the order of the flattened fields, and the Get and Set pairs as well as operator==
 * go through them. Paper size, orientation, language and title texts are outside those runs and
 * are compared one by one. The frame and title-block boxes build on the sheet extents, and paper
 * sizes are set by looking up a row of kPaperSizes.
 */
#include "drawing/sheet/TemplateLayout.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace {

// The byte and double runs are listed once here and serve reading, writing and comparing.
template <class Fn>
void ForEachSwitchRun(STemplateLayout& r, Fn&& fn)
{
    // The order of these calls is the byte layout of GetSwitchBytes and SetSwitchBytes, so moving
    // a line changes the meaning of bytes already written out. The counts add up to 40 and must
    // fit kSwitchBytes, since the copies do not check the bound.
    fn(r.reservedSwitches, 10);
    fn(&r.showTitleBlock, 1);
    fn(&r.showFrame, 1);
    fn(&r.showCutAndBendMarks, 1);
    fn(&r.showPageBorder, 1);
    fn(r.reverseHatch, 5);
    fn(&r.borderStyle, 1);
    fn(&r.showStapleMarkers, 1);
    fn(&r.gridMarkTop, 1);
    fn(&r.gridMarkBottom, 1);
    fn(&r.gridMarkLeft, 1);
    fn(&r.gridMarkRight, 1);
    fn(&r.markArcCenters, 1);
    fn(&r.titleRevisionFields, 1);
    fn(&r.titleDescriptionFields, 1);
    fn(&r.titleCellSize, 1);
    fn(r.passShown, 5);
    fn(r.reservedFlags, 6);
}

// Same contract as the switch runs: the order is the array layout, and the counts, again 40 in
// total, must fit kDoubleCount.
template <class Fn>
void ForEachDoubleRun(STemplateLayout& r, Fn&& fn)
{
    fn(&r.productSideViewScale, 1);
    fn(&r.productSectionScale, 1);
    fn(&r.toolCenterSectionScale, 1);
    fn(&r.toolFrontViewScale, 1);
    fn(&r.toolSideViewScale, 1);
    fn(&r.toolSectionScale, 1);
    fn(r.reservedLengths, 6);
    fn(&r.solidLineWidth, 1);
    fn(&r.annotationLineWidth, 1);
    fn(&r.centerLineWidth, 1);
    fn(&r.helpLineWidth, 1);
    fn(r.reservedAngles, 5);
    fn(r.reservedDistances, 5);
    fn(&r.arrowLength, 1);
    fn(&r.textHeight, 1);
    fn(r.extraTextHeights, 3);
    fn(r.reservedDoubles, 9);
}

// Sorts each pair of coordinates, so negative extents still give a box with min not above max.
SBox2D OrderedBox(double x0, double x1, double y0, double y1)
{
    return {std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1)};
}

} // namespace

STemplateLayout::STemplateLayout()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
        throw std::invalid_argument("STemplateLayout: the current time has no local form");
    char buffer[128];
    // The date follows the current C locale. It is an ordinary title text and takes part in
    // operator==, so layouts created on different days can differ by it alone.
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%x", &local);
    titleTexts[kDateText] = CString(std::string_view(buffer, n));
}

std::array<std::uint8_t, STemplateLayout::kSwitchBytes> STemplateLayout::GetSwitchBytes() const
{
    std::array<std::uint8_t, kSwitchBytes> out{};
    std::size_t at = 0;
    // The visitor takes a mutable record, hence the cast; the lambda only reads through the
    // pointer.
    ForEachSwitchRun(const_cast<STemplateLayout&>(*this), [&](std::uint8_t* p, std::size_t n) {
        std::copy_n(p, n, out.begin() + static_cast<std::ptrdiff_t>(at));
        at += n;
    });
    return out;
}

void STemplateLayout::SetSwitchBytes(const std::array<std::uint8_t, kSwitchBytes>& bytes)
{
    std::size_t at = 0;
    ForEachSwitchRun(*this, [&](std::uint8_t* p, std::size_t n) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, p);
        at += n;
    });
}

std::array<double, STemplateLayout::kDoubleCount> STemplateLayout::GetDoubles() const
{
    std::array<double, kDoubleCount> out{};
    std::size_t at = 0;
    ForEachDoubleRun(const_cast<STemplateLayout&>(*this), [&](double* p, std::size_t n) {
        std::copy_n(p, n, out.begin() + static_cast<std::ptrdiff_t>(at));
        at += n;
    });
    return out;
}

void STemplateLayout::SetDoubles(const std::array<double, kDoubleCount>& values)
{
    std::size_t at = 0;
    ForEachDoubleRun(*this, [&](double* p, std::size_t n) {
        std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(at), n, p);
        at += n;
    });
}

bool STemplateLayout::operator==(const STemplateLayout& other) const
{
    if (GetSwitchBytes() != other.GetSwitchBytes())
        return false;
    // Element-wise ==, so a NaN never compares equal.
    const auto a = GetDoubles();
    const auto b = other.GetDoubles();
    for (int i = 0; i < kDoubleCount; ++i)
        if (!(a[static_cast<std::size_t>(i)] == b[static_cast<std::size_t>(i)]))
            return false;
    if (layoutType != other.layoutType || paperId != other.paperId)
        return false;
    // Paper sides may differ by kPaperTolerance, while all other numbers must match exactly. The
    // negated form makes a NaN side unequal.
    if (!(std::fabs(paperWidth - other.paperWidth) <= kPaperTolerance) ||
        !(std::fabs(paperHeight - other.paperHeight) <= kPaperTolerance))
        return false;
    if (landscape != other.landscape || titleLanguage != other.titleLanguage)
        return false;
    for (int i = 0; i < kTitleTextCount; ++i)
        if (!(titleTexts[i] == other.titleTexts[i]))
            return false;
    return true;
}

SBox2D STemplateLayout::GetSheetRect() const
{
    return OrderedBox(0.0, GetExtentX(), 0.0, GetExtentY());
}

SBox2D STemplateLayout::GetFrameRect() const
{
    constexpr double kWide = 10.0;
    constexpr double kNarrow = 5.0;
    // A border style widens all four sides to 10 mm, a zone marker only its own. With left markers
    // alone, an 840 wide sheet has its frame from 10 to 835.
    const bool dbl = borderStyle != 0;
    SBox2D box = GetSheetRect();
    box.xmin += (dbl || gridMarkLeft) ? kWide : kNarrow;
    box.xmax -= (dbl || gridMarkRight) ? kWide : kNarrow;
    box.ymax -= (dbl || gridMarkTop) ? kWide : kNarrow;
    box.ymin += (dbl || gridMarkBottom) ? kWide : kNarrow;
    return box;
}

SBox2D STemplateLayout::GetTitleBlockRect() const
{
    if (!showTitleBlock)
        return SBox2D{};
    constexpr double kInset = 5.0;
    const double x = std::max(GetExtentX(), 0.0);
    const double y = std::max(GetExtentY(), 0.0);
    const double w = titleCellSize == 1 ? 3.6 : 2.54;
    const double h = titleCellSize == 1 ? 5.6 : 4.23;
    // Without revision fields the block is 21 cells narrower, without description fields 4 cells
    // lower. With both and small cells it measures 182.88 x 54.99, so on an 840 x 594 sheet the
    // box spans x 652.12 to 835 and y 534.01 to 589.
    const double width = (titleRevisionFields ? 72.0 : 51.0) * w;
    const double height = (titleDescriptionFields ? 13.0 : 9.0) * h;
    return OrderedBox(x - kInset - width, x - kInset, y - kInset - height, y - kInset);
}

bool STemplateLayout::IsElementShown(int passIndex, int kind) const
{
    // A hidden pass hides every kind, the sheet's own elements included. Pass indices outside 0 to
    // 4 skip this test.
    if (passIndex >= 0 && passIndex <= 4 && passShown[passIndex] == 0)
        return false;
    const int t = layoutType;
    switch (kind) {
    case 0:
    case 12:
        return t >= 0 && t <= 2;
    case 13:
    case 14:
        return t == 1 || t == 2;
    case 4:
    case 15:
        return t >= 2 && t <= 8;
    case 1:
    case 2:
    case 3:
    case 10:
    case 11:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return t >= 3 && t <= 8;
    case 5:
        return showFrame != 0;
    case 6:
        return showPageBorder != 0;
    case 7:
        return showCutAndBendMarks != 0;
    case 8:
        return showTitleBlock != 0;
    case 22:
        return showStapleMarkers != 0;
    default: // 9 and anything outside 0..22
        return false;
    }
}

double STemplateLayout::GetScaleForKind(int kind) const
{
    switch (kind) {
    case 0:
        return toolCenterSectionScale;
    case 4:
    case 15:
        return productSideViewScale;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        return 1.0;
    case 12:
        return toolSectionScale;
    case 13:
    case 14:
        return toolFrontViewScale;
    default:
        // Kinds 1 to 3, 10, 11 and 16 to 21 arrive here, as do negative ones; from 22 up the scale
        // is 1.
        return kind > 21 ? 1.0 : productSectionScale;
    }
}

void STemplateLayout::SetPaperRow(int row)
{
    // Throws std::out_of_range for a bad row before anything is changed; a negative row turns into
    // a huge index and is caught too. The orientation is left alone.
    const SPaperSize& p = kPaperSizes.at(static_cast<std::size_t>(row));
    paperId = p.id;
    paperWidth = p.shortSide;
    paperHeight = p.longSide;
}

void STemplateLayout::SetPaperSize(double width, double height)
{
    const int row = FindPaperRowBySides(width, height);
    if (row >= 0) {
        SetPaperRow(row);
    } else {
        paperId = kUserDefinedPaperId;
        paperWidth = std::min(width, height);
        paperHeight = std::max(width, height);
    }
    // The sides are stored short first, so the orientation alone records which was the width: 840
    // x 594 is landscape, while a square sheet is not.
    landscape = width > height ? 1 : 0;
}

int FindPaperRowById(std::int32_t id)
{
    for (std::size_t i = 0; i < kPaperSizes.size(); ++i)
        if (kPaperSizes[i].id == id)
            return static_cast<int>(i);
    return -1;
}

int FindPaperRowBySides(double a, double b)
{
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    // Sides are compared exactly and in either order; a size off by a fraction finds no row, and
    // SetPaperSize then stores it as user-defined.
    for (std::size_t i = 0; i < kPaperSizes.size(); ++i)
        if (kPaperSizes[i].shortSide == lo && kPaperSizes[i].longSide == hi)
            return static_cast<int>(i);
    return -1;
}
