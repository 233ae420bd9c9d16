/*
 * Converts between numbers and the field's text, computes spin steps and row colours, and moves
 * the selected mass-distribution curve. The two limit values travel as words in both directions,
 * so formatting, parsing and error texts share the same string ids. The curve functions each take
 * the document lock, look the curve up afresh and write a changed copy of its properties back. A
 * shift is first previewed as a pending property, then folded into the curve's start by applying
 * it.
 */
#include "app/core/FloatField.h"

#include "document/DocStrings.h"
#include "document/TolmirDoc.h"
#include "foundation/StringHelpers.h"
#include "foundation/StringTable.h"
#include "foundation/events/CEventManager.h"
#include "massdist/MassDistEvents.h"
#include "massdist/Massenverteilung.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace floatfield {

namespace {

constexpr std::uint32_t kWordMinimum = 30608;
constexpr std::uint32_t kWordMaximum = 30606;
constexpr std::uint32_t kWordMin = 30607;
constexpr std::uint32_t kWordMax = 30605;

constexpr SResString kStrings[] = {
    {30605, "Max"},
    {30606, "Maximum"},
    {30607, "Min"},
    {30608, "Minimum"},
    {11402, "Invalid value"},
    {11403, "Please enter a number."},
    {11404, "Please enter a number not above %s."},
    {11405, "Please enter a number not below %s."},
};

bool EqualNoCase(const CString& a, const CString& b)
{
    return a.CompareNoCase(b) == 0;
}

// A plain number text for the error messages.
std::string NumberText(double v)
{
    // Exact comparison is right here, because the limits are constants that are assigned and not
    // computed.
    if (v == kMinimum)
        return LoadResString(kWordMinimum).ToUtf8();
    if (v == kMaximum)
        return LoadResString(kWordMaximum).ToUtf8();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.12g", v);
    return buffer;
}

// The first selected curve of the document's mass distribution; the caller holds the lock.
CMasListItem* SelectedCurve(CTolmirDoc& doc)
{
    CMassenverteilung* md = doc.GetMassenverteilung();
    if (!md)
        return nullptr;
    const std::int64_t index = md->Curves().FirstSelected();
    return index < 0 ? nullptr : &md->Curves()[index];
}

void PostCurveChanged(CTolmirDoc& doc, const CMasListItem& curve)
{
    // The event names the curve by its id, not by a pointer into the list.
    CEventManager::PostEvent(std::make_unique<CMDCurveChangedEvent>(
        doc.GetMassenverteilung(), std::vector<std::int32_t>{curve.GetId()}, CMDCurveChangedEvent::KIND_DATA));
}

} // namespace

void RegisterFloatFieldStrings()
{
    // The static's initializer runs once, so repeated calls add the table a single time.
    static const bool once = [] {
        AddResStrings(kStrings);
        return true;
    }();
    (void)once;
}

std::string FormatValue(double value, std::int32_t decimals)
{
    if (value == kMinimum)
        return LoadResString(kWordMinimum).ToUtf8();
    if (value == kMaximum)
        return LoadResString(kWordMaximum).ToUtf8();
    // With 2 decimals eps is 0.01, so 2.995 is shown as "3". Values that round to 0 skip this
    // shortcut, so 0.004 stays visible as a fraction format and comes out as "0.0".
    const double eps = decimals > 0 ? 1.0 / std::pow(10.0, decimals) : 0.000001;
    const double r = std::round(value); // half away from zero
    // "%f" of a number near DBL_MAX writes over 300 digits, which still fit; the cut to
    // kShownChars comes afterwards.
    char buffer[400];
    if (r != 0.0 && std::fabs(value - r) < eps) {
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
    } else if (decimals == 0) {
        std::snprintf(buffer, sizeof buffer, "%f", value);
    } else if (decimals < 0) {
        std::snprintf(buffer, sizeof buffer, "%.12g", value);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(decimals), value);
        std::string text = buffer;
        // With 3 decimals 1.500 becomes "1.50", not "1.5".
        if (!text.empty() && text.back() == '0')
            text.pop_back(); // one only
        return text.substr(0, kShownChars);
    }
    return std::string(buffer).substr(0, kShownChars);
}

SReading ParseValue(std::string_view text, const SRange& range)
{
    SReading reading;
    CString t = CString::FromUtf8(text.substr(0, kReadChars));
    // The words are tried before the number test, in long and short form and in any case, so "min"
    // reads as kMinimum.
    if (EqualNoCase(t, LoadResString(kWordMinimum)) || EqualNoCase(t, LoadResString(kWordMin))) {
        reading.value = kMinimum;
    } else if (EqualNoCase(t, LoadResString(kWordMaximum)) || EqualNoCase(t, LoadResString(kWordMax))) {
        reading.value = kMaximum;
    } else if (IsNumber(t)) {
        std::string s = t.ToUtf8();
        // Fortran exponents ("2D5") read as "2E5".
        for (char& c : s)
            if (c == 'd' || c == 'D')
                c = 'e';
        reading.value = std::strtod(s.c_str(), nullptr);
        // Only the words stand for the limits.
        if (std::fabs(reading.value) == kMaximum || !std::isfinite(reading.value))
            reading.error = kNotANumber;
    } else {
        reading.error = kNotANumber;
    }
    // Both limits are themselves allowed. The words are checked too: "Minimum" gives kBelowMinimum
    // when range.minimum is an ordinary number. The value read stays in the result beside the
    // error.
    if (reading.error == kNoError && range.check) {
        if (reading.value < range.minimum)
            reading.error = kBelowMinimum;
        else if (reading.value > range.maximum)
            reading.error = kAboveMaximum;
    }
    return reading;
}

CString ErrorText(EFieldError error, const SRange& range)
{
    switch (error) {
    case kNotANumber:
        return LoadResString(kErrorNotANumber);
    case kBelowMinimum:
        return FillArgs(kErrorBelowMinimum, {CString::FromUtf8(NumberText(range.minimum))});
    case kAboveMaximum:
        return FillArgs(kErrorAboveMaximum, {CString::FromUtf8(NumberText(range.maximum))});
    default:
        return {};
    }
}

std::int64_t ValueTimesThousand(double value)
{
    return std::llround(value * 1000.0);
}

std::optional<double> SpinValue(double value, double step, int d, double minimum, double maximum)
{
    // No step leaves the value as it is, neither snapped to the grid nor checked against the
    // limits.
    if (d == 0)
        return value;
    // Written as a negation so that a NaN step is refused along with zero and negative ones,
    // before the division.
    if (!(step > 0.0))
        return std::nullopt;
    // The value snaps to the nearest multiple of step before moving: 7 with step 5 and d 1 snaps
    // to 5 and gives 10. A result past a limit is refused, not clamped, so a maximum of 9 gives
    // none.
    const double next = std::floor(value / step + 0.5) * step + d * step;
    if (next < minimum || next > maximum)
        return std::nullopt;
    return next;
}

std::uint32_t RowTextColor(std::span<const SColorRange> ranges, std::int32_t row)
{
    std::uint32_t color = 0;
    for (const SColorRange& range : ranges) {
        // Stopping here relies on the ascending order. With ranges starting at 2 and 5, row 4
        // takes the first colour and row 1 stays at 0.
        if (range.first > row)
            break;
        color = range.color;
    }
    return color;
}

bool PreviewCurveShift(CTolmirDoc* doc, double shift)
{
    if (!doc)
        return false;
    // The update thread rewrites curves under the same lock.
    CCPOwnerLock lock(doc);
    CMasListItem* curve = SelectedCurve(*doc);
    if (!curve)
        return false;
    SMDCurveProps props = curve->GetProperties();
    // The pending shift is replaced, not added to, so repeated previews don't pile up and dStart
    // stays untouched.
    props.dShift = shift;
    // The event follows only a 0 from SetProperties, while the function's own result just says
    // that a curve was selected.
    if (curve->SetProperties(props) == 0)
        PostCurveChanged(*doc, *curve);
    return true;
}

bool ApplyCurveShift(CTolmirDoc* doc)
{
    if (!doc)
        return false;
    CCPOwnerLock lock(doc);
    CMasListItem* curve = SelectedCurve(*doc);
    if (!curve)
        return false;
    SMDCurveProps props = curve->GetProperties();
    // Both fields change in one copy, so the shift is not counted twice: start 10 and shift 2.5
    // become 12.5 and 0. Applying again then adds nothing.
    props.dStart += props.dShift;
    props.dShift = 0.0;
    if (curve->SetProperties(props) == 0)
        PostCurveChanged(*doc, *curve);
    return true;
}

bool HasShiftableCurve(CTolmirDoc* doc)
{
    if (!doc)
        return false;
    CCPOwnerLock lock(doc);
    return SelectedCurve(*doc) != nullptr;
}

} // namespace floatfield
