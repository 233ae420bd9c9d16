/*
 * Turns a language number into an ordered locale list, picks the first locale of such a list that
 * has a translated gettext catalog, and loads a catalog into a lookup map. Choosing reads only the
 * first 12 bytes of each candidate file, while loading takes the whole file into memory. Both find
 * the file's byte order from its magic number. The functions keep no state between calls.
 */
#include "app/core/UILanguages.h"

#include "foundation/StringHelpers.h"

#include <array>
#include <fstream>
#include <iterator>

std::vector<std::string> PreferredUILanguages(std::int32_t language)
{
    if (language < 1 || language > 7)
        return {};
    std::vector<std::string> locales{GetLocaleName(language)};
    // Language 1 already stands at the front, so adding it here would list it twice.
    if (language != 1)
        locales.emplace_back(GetLocaleName(1));
    locales.emplace_back(kSystemDefaultLocale);
    return locales;
}

std::string CatalogLanguageName(const std::string& locale)
{
    // The sort-order suffix of a Windows locale name means nothing to catalogs.
    std::string name = locale.substr(0, locale.find('_'));
    // The cut above must come first: after this loop "es-ES_tradnl" would read "es_ES_tradnl", and
    // a cut at the first underscore would leave only "es".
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
    // A count of 0 stays 0, since subtracting 1 would wrap to 4294967295 and pass for a full
    // catalog.
    return count > 0 ? count - 1 : 0;
}

std::string ChooseCatalogLanguage(const std::vector<std::string>& locales, const std::string& folder,
                                  const std::string& catalog)
{
    const auto hasCatalog = [&](const std::string& name) {
        return CatalogTextCount(folder + "/" + name + "/LC_MESSAGES/" + catalog + ".mo") > 0;
    };
    for (const std::string& locale : locales) {
        if (locale == kSystemDefaultLocale)
            break;
        const std::string name = CatalogLanguageName(locale);
        const std::string language = name.substr(0, name.find('_'));
        // Reaching English ends the search: for "fr-FR", "en-US" the folders fr_FR and fr are
        // tried, then "en" is returned.
        if (language == "en")
            break;
        if (hasCatalog(name))
            return name;
        if (hasCatalog(language))
            return language;
    }
    return "en";
}

std::unordered_map<std::string, std::string> ReadCatalog(const std::string& path)
{
    std::unordered_map<std::string, std::string> texts;
    std::ifstream file(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (data.size() < 20)
        return texts;
    bool little = true;
    // Holds the byte order by reference, so switching it below changes the later reads too.
    const auto word = [&data, &little](std::size_t at) -> std::uint32_t {
        if (at > data.size() || data.size() - at < 4)
            return 0;
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + (little ? i : 3 - i)])) << (8 * i);
        return v;
    };
    if (word(0) != 0x950412DEu) {
        little = false;
        if (word(0) != 0x950412DEu)
            return texts;
    }
    const std::uint32_t count = word(8);
    const std::uint32_t originals = word(12);
    const std::uint32_t translations = word(16);
    // A string: its length and offset in the table; the bytes and the ending zero in the file.
    const auto text = [&](std::uint32_t table, std::uint32_t i, std::string& out) {
        // Table entries take 8 bytes: with a table at 28, entry 2 has its length at 44 and its
        // offset at 48. The 64-bit sum keeps large values from wrapping past the bounds check.
        const std::uint64_t entry = static_cast<std::uint64_t>(table) + 8ull * i;
        if (entry + 8 > data.size())
            return false;
        const std::uint32_t length = word(static_cast<std::size_t>(entry));
        const std::uint32_t offset = word(static_cast<std::size_t>(entry) + 4);
        // The ending zero must lie in the file too: offset 100 with length 5 needs at least 106
        // bytes.
        if (static_cast<std::uint64_t>(offset) + length >= data.size())
            return false;
        out.assign(data, offset, length);
        return true;
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string english, shown;
        // Entries read so far are kept. This also ends the loop early when the count is larger
        // than the tables in the file.
        if (!text(originals, i, english) || !text(translations, i, shown))
            break;
        // The header (empty original), plural forms (a zero inside) and contexts (EOT) are not
        // texts the program looks up.
        if (english.empty() || english.find('\0') != std::string::npos || english.find('\x04') != std::string::npos)
            continue;
        texts.emplace(std::move(english), std::move(shown));
    }
    return texts;
}
