#include "app/core/UILanguages.h"

#include "foundation/StringHelpers.h"

#include <array>
#include <fstream>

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

std::size_t CatalogTextCount(const std::string& path)
{
    // Header of a .mo file: magic number, revision, number of strings (the header entry, with
    // the empty original text, among them), each a 32-bit word in the file's byte order.
    std::ifstream file(path, std::ios::binary);
    std::array<unsigned char, 12> head{};
    if (!file.read(reinterpret_cast<char*>(head.data()), head.size()))
        return 0;
    const auto word = [&head](std::size_t at, bool little) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(head[at + (little ? i : 3 - i)]) << (8 * i);
        return v;
    };
    bool little = true;
    if (word(0, true) != 0x950412DEu) {
        if (word(0, false) != 0x950412DEu)
            return 0;
        little = false;
    }
    const std::uint32_t count = word(8, little);
    return count > 0 ? count - 1 : 0;
}
