#pragma once
// Runtime class records: class name, schema, dynamic creation and a base link.
// The event hub matches events by these records and the project-file archive
// creates objects by name through the registry of serializable classes.

#include <cstdint>
#include <string_view>
#include <vector>

class CObject;
class CArchive;

// Or-ed into the schema of a class that accepts every stored schema and reads it itself.
inline constexpr std::uint32_t VERSIONABLE_SCHEMA = 0x80000000u;
// Schema of a class that is not serializable.
inline constexpr std::uint32_t NO_SCHEMA = 0xFFFFu;

struct CRuntimeClass {
    const char* m_lpszClassName;
    std::uint32_t m_wSchema; // 16-bit schema, possibly with VERSIONABLE_SCHEMA
    CObject* (*m_pfnCreateObject)();
    const CRuntimeClass* m_pBaseClass;

    std::uint16_t GetSchema() const { return static_cast<std::uint16_t>(m_wSchema & 0xFFFFu); }
    bool IsVersionable() const { return (m_wSchema & VERSIONABLE_SCHEMA) != 0; }
    bool IsSerializable() const { return m_pfnCreateObject != nullptr; }
    bool IsDerivedFrom(const CRuntimeClass* base) const;
    // A new object of this class, or null when the class has no factory.
    CObject* CreateObject() const;

    // Serializable classes register themselves at start-up (IMPLEMENT_SERIAL).
    static void Register(const CRuntimeClass* cls);
    // The registered class of that name, or null.
    static const CRuntimeClass* FromName(std::string_view name);
    static std::vector<const CRuntimeClass*> Registered();
};

class CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    // Default: stores nothing. Serializable classes override it.
    virtual void Serialize(CArchive& ar);
    bool IsKindOf(const CRuntimeClass* cls) const;

    static const CRuntimeClass classCObject;
    static const CRuntimeClass* GetThisClass() { return &classCObject; }

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// GetThisClass() gives the record of the static type where only a template parameter names
// the class (RUNTIME_CLASS needs the class name itself).
#define DECLARE_DYNAMIC(class_name)                                                                         \
public:                                                                                                     \
    static const CRuntimeClass class##class_name;                                                           \
    static const CRuntimeClass* GetThisClass() { return &class##class_name; }                               \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                                                                       \
    DECLARE_DYNAMIC(class_name)                                                                             \
    static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define IMPLEMENT_RUNTIMECLASS_(class_name, base_name, schema, factory)                                     \
    const CRuntimeClass class_name::class##class_name{#class_name, (schema), (factory),                     \
                                                      RUNTIME_CLASS(base_name)};                            \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return &class_name::class##class_name; }

#define IMPLEMENT_DYNAMIC(class_name, base_name) IMPLEMENT_RUNTIMECLASS_(class_name, base_name, NO_SCHEMA, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_name)                                                          \
    CObject* class_name::CreateObject() { return new class_name; }                                         \
    IMPLEMENT_RUNTIMECLASS_(class_name, base_name, NO_SCHEMA, class_name::CreateObject)

// Registers the class by name; executables link every layer whole so that these run.
#define IMPLEMENT_SERIAL(class_name, base_name, schema)                                                     \
    CObject* class_name::CreateObject() { return new class_name; }                                         \
    IMPLEMENT_RUNTIMECLASS_(class_name, base_name, schema, class_name::CreateObject)                       \
    namespace {                                                                                             \
    const bool registered_##class_name = (CRuntimeClass::Register(RUNTIME_CLASS(class_name)), true);        \
    }

// Runtime-typed cast: the object when it is of that class or derived from it, else null.
template <class T>
T* DynamicDowncast(CObject* obj)
{
    return obj && obj->IsKindOf(T::GetThisClass()) ? static_cast<T*>(obj) : nullptr;
}
template <class T>
const T* DynamicDowncast(const CObject* obj)
{
    return obj && obj->IsKindOf(T::GetThisClass()) ? static_cast<const T*>(obj) : nullptr;
}
