#pragma once
// The interface language the user chose in the settings, as the toolkit's list of preferred
// locales.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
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

// The catalog language to show for `locales` (as PreferredUILanguages gives them) with the
// catalogs "<folder>/<language>/LC_MESSAGES/<catalog>.mo": the first locale whose catalog
// translates anything ("de_DE" before "de"); "en" when English comes first, when the system's
// choice is reached, or when no catalog translates anything.
std::string ChooseCatalogLanguage(const std::vector<std::string>& locales, const std::string& folder,
                                  const std::string& catalog);

// The texts of a compiled catalog: English text to shown text. Empty for a missing file or one
// that is not a catalog; entries out of the file's bounds, with a context or with plural forms
// are left out.
std::unordered_map<std::string, std::string> ReadCatalog(const std::string& path);
