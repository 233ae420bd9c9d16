#include "foundation/StringTable.h"

#include <mutex>
#include <unordered_map>

namespace {

struct StringTable {
    std::mutex lock; // leaf lock: output may load strings from any thread
    std::unordered_map<std::uint32_t, CString> texts;
};

StringTable& Table()
{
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
    std::lock_guard guard(table.lock);
    const auto it = table.texts.find(id);
    return it == table.texts.end() ? CString() : it->second;
}
