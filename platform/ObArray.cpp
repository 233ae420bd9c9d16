/*
 * Writes and reads a counted list of object records, storing from observed pointers and loading
 * into owned ones.
 */
#include "platform/ObArray.h"

#include "platform/Archive.h"

#include <algorithm>

IMPLEMENT_SERIAL(CObArray, CObject, 0)

CObArray::~CObArray() = default;

void CObArray::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(m_stored.size());
        for (std::size_t i = 0; i < m_stored.size(); ++i) {
            ar.SetListElement(i);
            ar.WriteObject(m_stored[i]);
        }
        return;
    }
    // Each element takes at least the two bytes of a null tag.
    const std::uint64_t count = ar.ReadCount(2);
    std::vector<std::unique_ptr<CObject>> loaded;
    // Capped, so a huge count reserves only 4096 slots; longer lists grow as elements arrive.
    loaded.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 4096)));
    for (std::uint64_t i = 0; i < count; ++i) {
        ar.SetListElement(i);
        loaded.push_back(ar.ReadOwnedObject(nullptr));
    }
    // Replaced only after the whole list is read: an exception earlier leaves m_loaded unchanged.
    m_loaded = std::move(loaded);
}
