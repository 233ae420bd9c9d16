#include "inspector/explorer/ExplorerPages.h"

#include "platform/RuntimeClass.h"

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

namespace {
// A page class with a class record and a create function serves as a kind without a key of its
// own: made through its record, shown when the page on the pane has exactly that record.
const SExplorerPageKind* KindOfClass(const char* kind)
{
    const CRuntimeClass* cls = CRuntimeClass::FromName(kind);
    if (!cls || !cls->m_pfnCreateObject || !cls->IsDerivedFrom(CSelectedObject::GetThisClass()))
        return nullptr;
    SExplorerPageKind page;
    page.make = [cls](CTolmirDoc*, std::optional<std::int64_t>) -> std::unique_ptr<CSelectedObject> {
        std::unique_ptr<CObject> object(cls->CreateObject());
        auto* selected = DynamicDowncast<CSelectedObject>(object.get());
        if (!selected)
            return nullptr;
        object.release();
        return std::unique_ptr<CSelectedObject>(selected);
    };
    page.shows = [cls](const CSelectedObject& shown, CTolmirDoc* document, std::optional<std::int64_t>) {
        return shown.GetRuntimeClass() == cls && shown.m_pObject == static_cast<void*>(document);
    };
    return &(Kinds()[kind] = std::move(page));
}
} // namespace

const SExplorerPageKind* FindExplorerPage(const char* kind)
{
    if (!kind)
        return nullptr;
    const auto it = Kinds().find(std::string_view(kind));
    return it == Kinds().end() ? KindOfClass(kind) : &it->second;
}
