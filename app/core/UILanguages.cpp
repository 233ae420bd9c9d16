#include "app/core/UILanguages.h"

#include "foundation/StringHelpers.h"

std::vector<std::string> PreferredUILanguages(std::int32_t language)
{
    if (language < 1 || language > 7)
        return {};
    std::vector<std::string> locales{GetLocaleName(language)};
    if (language != 1)
        locales.emplace_back(GetLocaleName(1));
    locales.emplace_back(kSystemDefaultLocale);
    return locales;
}

std::string CatalogLanguageName(const std::string& locale)
{
    // The sort-order suffix of a Windows locale name means nothing to catalogs.
    std::string name = locale.substr(0, locale.find('_'));
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}
