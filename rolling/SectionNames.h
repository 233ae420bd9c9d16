#pragma once
// Short and long names of the seven section shapes, from the string table. They are loaded
// once per process, on first use from any thread, in the code order 1, 8, 3, 2, 4, 6, 5.

#include "platform/CString.h"

#include <cstdint>

// Loads the names unless they are loaded already; safe to call from several threads.
void LoadSectionShapeNames();
// The long name of the shape code type & 0xF; empty for a code that names no shape.
CString GetSectionShapeName(std::uint32_t type);
// The short name ("C", "O", ...); empty for a code that names no shape.
CString GetSectionShapeShortName(std::uint32_t type);
