#pragma once
// The strings of the property rows and of the pages in this layer (English); the toolkit side
// registers the translations of the chosen language over them.

#include "platform/CString.h"

#include <cstdint>

inline constexpr std::uint32_t IDS_PROPERTIES = 30922;  // "Properties": the pane's caption
inline constexpr std::uint32_t IDS_OTHER_COLOR = 30854; // "Other ...": the colour rows' dialog button

// Adds the table to the process's strings. Cheap after the first call.
void RegisterInspectorStrings();

// A range message pattern with two "%d": the limits as whole numbers (clamped to 32 bits, so
// that an open side reads as the largest number instead of overflowing).
CString FillRangeMessage(const CString& pattern, double lower, double upper);
