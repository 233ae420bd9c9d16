#pragma once
// String, file-name and number helpers of the settings, the import and export commands and the
// application shell. Number texts never depend on the user's locale.

#include "platform/CString.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// True when the text, after leading spaces, is a decimal number such as 1. or .5 or -3e+10 or
// 2D5. Trailing spaces are cut off the text in place.
bool IsNumber(CString& text);

// The text after the last "."; empty when there is none.
CString GetFileExtension(const CString& path);
// The text after the last path separator ("\" or "/"); the whole text when there is none.
CString GetFileName(const CString& path);

inline constexpr std::int32_t FILETYPE_UNKNOWN = 0;
inline constexpr std::int32_t FILETYPE_EDX = 1;
inline constexpr std::int32_t FILETYPE_IGES = 2;
inline constexpr std::int32_t FILETYPE_VDA = 3;
inline constexpr std::int32_t FILETYPE_STL = 4;
inline constexpr std::int32_t FILETYPE_STEP = 5;
inline constexpr std::int32_t FILETYPE_VDP = 7;

// The type code of a file extension, compared without regard to case; each format answers to
// the spellings in use ("igs" and "iges", "vda" and "vdafs", "stp" and "step").
std::int32_t GetFileType(const CString& extension);

CString IntToString(std::int32_t value);
// Fixed-point text with at most `decimals` decimals: trailing zeros are dropped from numbers of
// 1 and above (1.5, 100, 1234.57) but kept below 1 (0.500); a value that rounds to zero gives 0.
CString DoubleToString(double value, std::int32_t decimals);

// The text after the first line feed; the text itself when it has none.
CString StripFirstLine(const CString& text);

// Fills a translatable pattern that takes one text, such as the string-table text "Copy of %s":
// the first "%s" becomes `text` and "%%" becomes "%". Nothing of the pattern or the text is read
// as a printf format, so a translation with other or further "%" sequences shows them as they
// stand, and a pattern without "%s" gets the text after a space, so the text is never lost.
CString FillPattern(const CString& pattern, const CString& text);

// The name itself when it is not in use, else the first free "name (1)", "name (2)", ...
CString MakeUniqueName(const CString& name, const std::function<bool(const CString&)>& isUsed);

// Each text followed by a NUL, then a closing NUL (an empty list gives a single NUL).
std::u16string MakeMultiString(const std::vector<CString>& texts);

// The locale name of an interface language code: 1 "en-US", 2 "de-DE", 3 "tr-TR", 4 "fr-FR",
// 5 "es-ES_tradnl", 6 "pt-PT", 7 "zh-CN"; any other code the system default.
const char* GetLocaleName(std::int32_t language);
