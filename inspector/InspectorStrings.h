#pragma once
// The strings of the property rows and of the pages in this layer (English); the toolkit side
// registers the translations of the chosen language over them.

#include "foundation/StringTable.h"
#include "platform/CString.h"

#include <cstdint>
#include <span>

inline constexpr std::uint32_t IDS_PROPERTIES = 30922;  // "Properties": the pane's caption
inline constexpr std::uint32_t IDS_OTHER_COLOR = 30854; // "Other ...": the colour rows' dialog button

// Adds the table to the process's strings (the first call only, so that a translation
// registered over it later stays).
void RegisterInspectorStrings();
// The English table, for registering it again in another language.
std::span<const SResString> InspectorStrings();

// A range message pattern with two "%d": the limits as whole numbers (clamped to 32 bits, so
// that an open side reads as the largest number instead of overflowing).
CString FillRangeMessage(const CString& pattern, double lower, double upper);
