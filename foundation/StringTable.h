#pragma once
// The program's string resources, looked up by id. The user-interface layers add their tables
// at start-up; id 0 and ids nobody added give the empty text.

#include "platform/CString.h"

#include <cstdint>
#include <span>

struct SResString {
    std::uint32_t id;
    const char* text; // UTF-8
};

// Adds strings to the process table; an id that is already there gets the new text.
void AddResStrings(std::span<const SResString> strings);

CString LoadResString(std::uint32_t id);
