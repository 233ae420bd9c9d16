#pragma once
// The interface language the user chose in the settings, as the toolkit's list of preferred
// locales.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The system's own choice, last in every list.
inline constexpr const char* kSystemDefaultLocale = "!x-sys-default-locale";

// Language 1-7: its locale, then "en-US" unless it is English, then the system default.
// 0 (and any other value) gives an empty list: the system's languages stay as they are.
std::vector<std::string> PreferredUILanguages(std::int32_t language);

// The catalog folder name of a locale ("de-DE" -> "de_DE"; "es-ES_tradnl" -> "es_ES").
std::string CatalogLanguageName(const std::string& locale);

// How many texts a compiled catalog (.mo file) translates, its header not counted; 0 for a
// missing file or one that is not a catalog. A language whose catalog translates nothing is
// shown in English, so that no window mixes two languages.
std::size_t CatalogTextCount(const std::string& path);
