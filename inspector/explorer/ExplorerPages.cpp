#include "inspector/explorer/ExplorerPages.h"

#include <map>

namespace {
std::map<std::string, SExplorerPageKind, std::less<>>& Kinds()
{
    static std::map<std::string, SExplorerPageKind, std::less<>> kinds;
    return kinds;
}
} // namespace

void RegisterExplorerPage(const std::string& kind, SExplorerPageKind page)
{
    if (!page.make) {
        Kinds().erase(kind);
        return;
    }
    Kinds()[kind] = std::move(page);
}

const SExplorerPageKind* FindExplorerPage(const char* kind)
{
    if (!kind)
        return nullptr;
    const auto it = Kinds().find(std::string_view(kind));
    return it == Kinds().end() ? nullptr : &it->second;
}
