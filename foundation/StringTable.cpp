/*
 * Keeps one process-wide table of English texts by id and the function that translates them, both
 * behind one mutex. A lookup copies what it needs under the lock and translates after releasing
 * it. Translations are not stored, so a new translator takes effect from the next lookup.
 */
#include "foundation/StringTable.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

struct StringTable {
    std::mutex lock; // leaf lock: output may load strings from any thread
    std::unordered_map<std::uint32_t, CString> texts;
    // Shared so that a lookup already under way keeps its translator alive when another thread
    // sets a new one.
    std::shared_ptr<const std::function<CString(const CString&)>> translate;
};

StringTable& Table()
{
    // Built on first use, so tables may be added even from static initializers.
    static StringTable table;
    return table;
}

} // namespace

void AddResStrings(std::span<const SResString> strings)
{
    StringTable& table = Table();
    std::lock_guard guard(table.lock);
    for (const SResString& s : strings)
        if (s.id != 0)
            table.texts.insert_or_assign(s.id, CString(s.text));
}

CString LoadResString(std::uint32_t id)
{
    if (id == 0)
        return {};
    StringTable& table = Table();
    CString text;
    std::shared_ptr<const std::function<CString(const CString&)>> translate;
    {
        std::lock_guard guard(table.lock);
        const auto it = table.texts.find(id);
        if (it == table.texts.end())
            return {};
        text = it->second;
        translate = table.translate;
    }
    // Outside the lock: the translator is the toolkit's, and may take its own locks.
    return translate && !text.IsEmpty() ? (*translate)(text) : text;
}

CString TranslateText(const CString& english)
{
    StringTable& table = Table();
    std::shared_ptr<const std::function<CString(const CString&)>> translate;
    {
        std::lock_guard guard(table.lock);
        translate = table.translate;
    }
    return translate && !english.IsEmpty() ? (*translate)(english) : english;
}

void SetResStringTranslator(std::function<CString(const CString&)> translate)
{
    StringTable& table = Table();
    // An empty function becomes null, which the lookups take as no translator.
    auto shared = translate ? std::make_shared<const std::function<CString(const CString&)>>(std::move(translate)) : nullptr;
    std::lock_guard guard(table.lock);
    table.translate = std::move(shared);
}
