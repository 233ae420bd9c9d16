/*
 * Serves the settings pages with stateless lookups and conversions. Constant tables answer the
 * colour and symmetry questions, and the row readers turn the variant value of a grid row into a
 * number, tick, text or option key. A row of an unexpected type gives a default instead of an
 * error; only RowOptionKey lets the caller tell that case apart. Both whole-number conversions end
 * in ClampToInt, so they share its limits.
 */
#include "inspector/SettingsRules.h"

#include "foundation/StringHelpers.h"
#include "foundation/StringTable.h"
#include "inspector/PropertyGrid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// Red sits in the lowest byte: Rgb(255, 0, 127) gives 0x7F00FF. The parts are not masked, so they
// must stay within 0 to 255.
constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return r | (g << 8) | (b << 16);
}

// Index = colour number; 0 is white like 8.
constexpr std::array<std::uint32_t, 9> kIgesPalette = {
    Rgb(255, 255, 255), Rgb(0, 0, 0),     Rgb(255, 0, 0),   Rgb(0, 255, 0),     Rgb(0, 0, 255),
    Rgb(255, 255, 0),   Rgb(255, 0, 127), Rgb(0, 255, 255), Rgb(255, 255, 255),
};

constexpr SSymmetryOption kExportSymmetry[] = {
    {31196, 8, 15}, {31197, 4, 9}, {31203, 6, 3}, {31202, 5, 6}, {31195, 7, 12},
    {31198, 3, 8},  {31200, 0, 1}, {31201, 1, 2}, {31199, 2, 4},
};

constexpr SSymmetryOption kMassSymmetry[] = {
    {30782, 8, 15}, {30789, 6, 3}, {30761, 7, 12}, {30790, 0, 1}, {30791, 1, 2}, {30775, 3, 8}, {30776, 2, 4},
};

std::int32_t ClampToInt(double value)
{
    // Must come before the clamp: std::clamp hands a NaN through, and casting that to an integer
    // is undefined.
    if (std::isnan(value))
        return 0;
    // A double holds both limits exactly, so 3e9 becomes 2147483647 without rounding past the
    // range.
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(value, lo, hi));
}

} // namespace

std::uint32_t IgesColorRgb(std::int32_t number)
{
    if (number < 0 || number > 8)
        return Rgb(0, 0, 0);
    return kIgesPalette[static_cast<std::size_t>(number)];
}

std::int32_t NearestIgesColor(std::uint32_t rgb)
{
    const auto part = [](std::uint32_t c, int shift) { return static_cast<std::int64_t>((c >> shift) & 0xFF); };
    std::int32_t best = 1;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    // For a pure red part of 128, black is 128² = 16384 away and red 127² = 16129, so the answer
    // is 2.
    for (std::int32_t n = 1; n <= 8; ++n) {
        const std::uint32_t p = kIgesPalette[static_cast<std::size_t>(n)];
        std::int64_t distance = 0;
        for (int shift : {0, 8, 16}) {
            const std::int64_t d = part(rgb, shift) - part(p, shift);
            distance += d * d;
        }
        // The strict comparison keeps the lower number on a tie.
        if (distance < bestDistance) {
            best = n;
            bestDistance = distance;
            if (distance == 0)
                break;
        }
    }
    return best;
}

std::span<const SSymmetryOption> ExportSymmetryOptions()
{
    return kExportSymmetry;
}

std::span<const SSymmetryOption> MassSymmetryOptions()
{
    return kMassSymmetry;
}

std::vector<SPropertyOption> SymmetryRowOptions(std::span<const SSymmetryOption> options)
{
    std::vector<SPropertyOption> rows;
    for (const SSymmetryOption& o : options)
        rows.push_back(SPropertyOption{o.text, o.image, 0, static_cast<std::uint64_t>(o.mask), 0});
    // Keeps the order of the options, so an index from SymmetryOptionIndex fits the rows made from
    // the same list.
    return rows;
}

std::int32_t SymmetryOptionIndex(std::span<const SSymmetryOption> options, std::int32_t mask)
{
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i].mask == mask)
            return static_cast<std::int32_t>(i);
    // An empty list gives 0 as well, so check its size before indexing with the result.
    return 0;
}

void AddSettingCheckbox(std::uint32_t name, std::uint32_t description, bool on, std::uint64_t id, CPropertyItem* parent)
{
    CPropertyGrid::AddCheckbox(name, description, 12901, on ? 1 : 0, id, parent);
}

std::int32_t TruncateToInt(double value)
{
    return ClampToInt(std::trunc(value));
}

std::int32_t RoundToInt(double value)
{
    return ClampToInt(std::round(value));
}

CString FormatResourceString(std::uint32_t formatId, std::int32_t value)
{
    CString text = LoadResString(formatId);
    // Stops after the first mark found, with "%d" tried before "%s", so one number is inserted at
    // most.
    for (const char16_t* mark : {u"%d", u"%s"}) {
        const int at = text.Find(CString(mark));
        if (at >= 0) {
            text.Delete(at, 2);
            text.Insert(at, IntToString(value));
            break;
        }
    }
    return text;
}

CString FormatResourceText(std::uint32_t formatId, const CString& text)
{
    return FillPattern(LoadResString(formatId), text);
}

double RowNumber(const CPropertyItem& row, double fallback)
{
    const PropertyValue& v = row.GetValue();
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* i = std::get_if<std::int32_t>(&v))
        return *i;
    return fallback;
}

bool RowTicked(const CPropertyItem& row)
{
    const PropertyValue& v = row.GetValue();
    // Only state 1 counts as ticked; any other number reads as false.
    if (const auto* i = std::get_if<std::int32_t>(&v))
        return *i == 1;
    if (const auto* b = std::get_if<bool>(&v))
        return *b;
    return false;
}

CString RowText(const CPropertyItem& row)
{
    if (const auto* s = std::get_if<CString>(&row.GetValue()))
        return *s;
    return {};
}

std::optional<std::uint64_t> RowOptionKey(const CPropertyItem& row)
{
    // A row that is not a CComboBoxExProp has no key, just like one whose value matches no option.
    if (const auto* combo = dynamic_cast<const CComboBoxExProp*>(&row)) {
        const std::int32_t index = combo->FindOptionIndex();
        if (index >= 0)
            return combo->GetKey(index);
    }
    return std::nullopt;
}
