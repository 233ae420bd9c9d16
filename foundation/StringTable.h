#pragma once
// The program's string resources, looked up by id. The user-interface layers add their tables
// (in English) at start-up, whenever they come; every lookup goes through the translator, so a
// table registered after the language was chosen is shown in that language too. Id 0 and ids
// nobody added give the empty text.

#include "platform/CString.h"

#include <cstdint>
#include <functional>
#include <span>

struct SResString {
    std::uint32_t id;
    const char* text; // UTF-8
};

// Adds strings to the process table; an id that is already there gets the new text.
void AddResStrings(std::span<const SResString> strings);

// The text of `id` in the user-interface language: the registered English text, passed through
// the translator when one is set.
CString LoadResString(std::uint32_t id);

// An English text that has no id of its own (the fixed texts of the lower layers), shown through
// the same translator as the table's texts; itself when no translator is set or the catalog
// lacks it.
CString TranslateText(const CString& english);

// Sets how an English text becomes the text shown (the toolkit's catalog of the chosen language);
// empty for English. The translator may be called from any thread, so it must only read.
void SetResStringTranslator(std::function<CString(const CString&)> translate);
