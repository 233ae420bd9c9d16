#pragma once
// The English texts of the settings pages (profiles, view setups, colour setups, global
// settings, sheet layout, initial contact); registered with the other texts of this layer.

#include "foundation/StringTable.h"

#include <span>

std::span<const SResString> SettingsPageStrings();
