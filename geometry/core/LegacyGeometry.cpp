/*
 * Stores, reads back and looks up an owning list of archive objects, and gives a B-rep wrapper its
 * few out-of-line members. Elements keep their file order, so an index means the same before and
 * after a round trip.
 */
#include "geometry/core/LegacyGeometry.h"

#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexArray.h"
#include "platform/Archive.h"
#include "platform/SubscriptError.h"

#include <algorithm>

IMPLEMENT_SERIAL(CGroupList, CGeo, VERSIONABLE_SCHEMA | 0)
IMPLEMENT_SERIAL(CMSBO, CGeo, VERSIONABLE_SCHEMA | 0)

CGroupList::CGroupList() = default;

CGroupList::~CGroupList()
{
    // Unlinked first: an element's destructor never sees a half-emptied list.
    std::vector<std::unique_ptr<CObject>> elements;
    elements.swap(m_elements);
}

void CGroupList::Serialize(CArchive& ar)
{
    CGeo::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_name;
        ar.WriteCount(m_elements.size());
        for (const auto& element : m_elements)
            ar.WriteObject(element.get());
        return;
    }
    ar >> m_name;
    // Each element takes at least the two bytes of a null tag.
    const std::uint64_t count = ar.ReadCount(2);
    // The count comes from the file, so it reserves at most 4,096 slots ahead; with a count of a
    // million the vector grows only as elements really arrive.
    m_elements.reserve(m_elements.size() + static_cast<std::size_t>(std::min<std::uint64_t>(count, 4096)));
    for (std::uint64_t i = 0; i < count; ++i)
        m_elements.push_back(ar.ReadOwnedObject(nullptr));
}

CObject* CGroupList::GetAt(std::int32_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_elements.size())
        ThrowSubscript();
    return m_elements[static_cast<std::size_t>(index)].get();
}

CGeo* CGroupList::GetGeoAt(std::int32_t index) const
{
    return DynamicDowncast<CGeo>(GetAt(index));
}

CMSBO::CMSBO() = default;

// Defined here, where both array classes are complete: unique_ptr needs the full type to delete.
CMSBO::~CMSBO() = default;

void CMSBO::AddParamCurve(std::unique_ptr<CVertexArray> curve)
{
    m_curves.push_back(std::move(curve));
}

SBox3D CMSBO::GetBoundingBox() const
{
    return m_group ? m_group->GetBoundingBox() : SBox3D();
}
