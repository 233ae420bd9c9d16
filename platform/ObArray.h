#pragma once
// The framework's object array as a record of its own, the form in which project files keep
// lists of objects (the roll pass plan's product list):
//   class tag "CObArray" (schema 0, not versionable), the element count (framework count),
//   then one object record per element (null allowed).
// Storing writes the elements it observes, in order. Loading owns what it reads; an element
// that refers back to an object read before is refused (the list's reader would otherwise
// own an object twice). The count is checked against the bytes left before anything is
// reserved.

#include "platform/RuntimeClass.h"

#include <cstddef>
#include <memory>
#include <vector>

class CArchive;

class CObArray : public CObject {
    DECLARE_SERIAL(CObArray)
public:
    CObArray() = default;
    ~CObArray() override;

    void Serialize(CArchive& ar) override;

    // Storing: an element to write, observed (the caller keeps it alive until written).
    void Add(const CObject* element) { m_stored.push_back(element); }

    // Loading: the elements read, in order, owned by the array until taken.
    std::size_t GetLoadedCount() const { return m_loaded.size(); }
    std::vector<std::unique_ptr<CObject>> TakeLoaded() { return std::move(m_loaded); }

private:
    std::vector<const CObject*> m_stored;
    std::vector<std::unique_ptr<CObject>> m_loaded;
};
