/*
 * Keeps a process-wide list of runtime class records and makes property pages from them.
 * Registration and lookup by name share one mutex, while creation needs only the record and takes
 * no lock. Creating by name joins the two steps, so an unknown name passes through as a null
 * record and ends as a null page.
 */
#include "inspector/PageRegistry.h"

#include <mutex>
#include <vector>

namespace {

// Filled by static initialisers, before main; a function-local static has no start-up order.
struct SRegistry {
    std::mutex mutex;
    std::vector<const CRuntimeClass*> classes;
};

SRegistry& Registry()
{
    static SRegistry registry;
    return registry;
}

} // namespace

void RegisterPageClass(const CRuntimeClass* cls)
{
    if (!cls)
        return;
    SRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    for (const CRuntimeClass* known : r.classes)
        if (known == cls)
            return;
    r.classes.push_back(cls);
}

const CRuntimeClass* FindPageClass(std::string_view className)
{
    SRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    // The comparison is case-sensitive, and the first class registered under a name wins.
    for (const CRuntimeClass* cls : r.classes)
        if (className == cls->m_lpszClassName)
            return cls;
    return nullptr;
}

std::unique_ptr<CSelectedObject> CreatePage(const CRuntimeClass* cls)
{
    // The derivation test is what makes the static_cast below valid.
    if (!cls || !cls->IsDerivedFrom(RUNTIME_CLASS(CSelectedObject)))
        return nullptr;
    std::unique_ptr<CObject> object(cls->CreateObject());
    if (!object)
        return nullptr;
    return std::unique_ptr<CSelectedObject>(static_cast<CSelectedObject*>(object.release()));
}

std::unique_ptr<CSelectedObject> CreatePage(std::string_view className)
{
    return CreatePage(FindPageClass(className));
}
