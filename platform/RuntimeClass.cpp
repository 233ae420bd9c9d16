/*
 * Maps class names to records in one mutex-guarded registry of plain pointers, so a record must
 * outlive its use there, and answers kind questions by following base links from the record the
 * virtual GetRuntimeClass returns.
 */
#include "platform/RuntimeClass.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, const CRuntimeClass*, std::less<>> byName;
};

Registry& TheRegistry()
{
    // Built on the first call, so Register works from static initialisers in other source files
    // whatever their order.
    static Registry r;
    return r;
}

} // namespace

const CRuntimeClass CObject::classCObject{"CObject", NO_SCHEMA, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &classCObject;
}

void CObject::Serialize(CArchive&) {}

bool CObject::IsKindOf(const CRuntimeClass* cls) const
{
    return GetRuntimeClass()->IsDerivedFrom(cls);
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    // Compares addresses, not names; a class counts as derived from itself, and a null base gives
    // false.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base)
            return true;
    return false;
}

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

void CRuntimeClass::Register(const CRuntimeClass* cls)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    // A later class of the same name replaces the earlier one.
    r.byName[cls->m_lpszClassName] = cls;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}

std::vector<const CRuntimeClass*> CRuntimeClass::Registered()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Filled in ascending name order, as the map iterates.
    std::vector<const CRuntimeClass*> out;
    for (const auto& [name, cls] : r.byName)
        out.push_back(cls);
    return out;
}
