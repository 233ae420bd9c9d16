#pragma once
// The English texts of the pages of the pass plan, the mass-distribution curves and the spine
// line; the toolkit side registers translations over them.

#include "foundation/StringTable.h"

#include <span>

// Adds the table once (a translation registered later stays).
void RegisterPlanPageStrings();
std::span<const SResString> PlanPageStrings();

// Why a finished-product command is off, and why a reduction was refused.
inline constexpr std::uint32_t IDS_OFF_START = 33120;
inline constexpr std::uint32_t IDS_OFF_FIRST = 33121;
inline constexpr std::uint32_t IDS_OFF_LAST = 33122;
inline constexpr std::uint32_t IDS_OFF_MERGE = 33123;
inline constexpr std::uint32_t IDS_OFF_REMOVE = 33124;
inline constexpr std::uint32_t IDS_OFF_GONE = 33125;
inline constexpr std::uint32_t IDS_REDUCTION_BELOW = 33126;
inline constexpr std::uint32_t IDS_REDUCTION_UNREACHABLE = 33127;
