#pragma once
// The numeric field, the colour list and the mass-shift popup without their windows: how a
// value is shown and read, the spin step, the colour of a list row, and the shift of the
// selected mass-distribution curve (app/wx/FloatEdit.h, app/wx/Popups.h show them).
//
// Values: -DBL_MAX stands for "Minimum" and +DBL_MAX for "Maximum" and are shown as those words.

#include "platform/CString.h"

#include <cfloat>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class CMasListItem;
class CTolmirDoc;

namespace floatfield {

inline constexpr double kMinimum = -DBL_MAX;
inline constexpr double kMaximum = DBL_MAX;
inline constexpr std::size_t kShownChars = 31;   // the longest text the field shows
inline constexpr std::size_t kReadChars = 120;   // the longest text the field reads

// Error codes of a reading.
enum EFieldError : std::int32_t { kNoError = 0, kNotANumber = 1, kBelowMinimum = 2, kAboveMaximum = 3 };

// Message ids of the error box: caption, not a number, above the maximum, below the minimum.
inline constexpr std::uint32_t kErrorCaption = 11402;
inline constexpr std::uint32_t kErrorNotANumber = 11403;
inline constexpr std::uint32_t kErrorAboveMaximum = 11404;
inline constexpr std::uint32_t kErrorBelowMinimum = 11405;

// The text of a value: decimals > 0 that many (one trailing "0" dropped), 0 "%f", < 0 "%.12g";
// a value within eps of a non-zero integer as that integer.
std::string FormatValue(double value, std::int32_t decimals);

struct SRange {
    bool check = false;
    double minimum = kMinimum;
    double maximum = kMaximum;
};
struct SReading {
    EFieldError error = kNoError;
    double value = 0.0;
};
// Reads a text (at most kReadChars of it): the words, else a number.
SReading ParseValue(std::string_view text, const SRange& range);
// The error box's text for a reading's error.
CString ErrorText(EFieldError error, const SRange& range);

// The value sent with Enter or Space: x 1000, rounded half away from zero.
std::int64_t ValueTimesThousand(double value);

// A spin step of d from the value: floor(value / step + 0.5) x step + d x step, none when it
// leaves minimum..maximum.
std::optional<double> SpinValue(double value, double step, int d, double minimum, double maximum);

// Text colours of a list by row ranges in ascending order of first row.
struct SColorRange {
    std::int32_t first = 0;
    std::uint32_t color = 0; // 0x00BBGGRR
};
// The colour of the last range starting at or before the row; black without one.
std::uint32_t RowTextColor(std::span<const SColorRange> ranges, std::int32_t row);

// The mass-shift popup's curve: the first selected curve of the document's mass distribution,
// looked up under the document lock by every operation. Each returns false without one.
// Shows the curve shifted by s (its pending shift property), under the lock.
bool PreviewCurveShift(CTolmirDoc* doc, double shift);
// Makes the pending shift part of the curve's offset and clears it, under the lock.
bool ApplyCurveShift(CTolmirDoc* doc);
// The selected curve's properties copy, under the lock.
bool HasShiftableCurve(CTolmirDoc* doc);

void RegisterFloatFieldStrings();

} // namespace floatfield
