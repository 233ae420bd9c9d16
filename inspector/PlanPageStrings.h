#pragma once
// The English texts of the pages of the pass plan, the mass-distribution curves and the spine
// line; the toolkit side registers translations over them.

#include "foundation/StringTable.h"

#include <span>

// Adds the table once (a translation registered later stays).
void RegisterPlanPageStrings();
std::span<const SResString> PlanPageStrings();
