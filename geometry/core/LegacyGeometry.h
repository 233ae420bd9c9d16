#pragma once
// Two geometry classes that only older project files hold; nothing builds them today. They
// are created by the archive's dynamic creation and answer the geometry interface with the
// neutral CGeo answers (neither is transformed, drawn, counted, converted or cloned: Clone
// gives null).
//
// Stored forms (class schema 0, versionable):
//   CGroupList  the name (framework string), the element count (framework count), then each
//               element as a framework object. Any registered class is accepted, so old
//               files can hold legacy curve records (CCseg1) beside geometry; each element
//               is owned by the list and must not be referenced a second time. The count is
//               checked against the bytes left before anything is reserved, and nested lists
//               and groups share the archive's depth limit.
//   CMSBO       nothing beyond its class tag.

#include "geometry/core/Geo.h"

#include <memory>
#include <vector>

class CGroupArray;

class CGroupList : public CGeo {
    DECLARE_SERIAL(CGroupList)
public:
    CGroupList();
    ~CGroupList() override;

    void Serialize(CArchive& ar) override;

    const CString& GetListName() const { return m_name; }
    std::int32_t GetCount() const { return static_cast<std::int32_t>(m_elements.size()); }
    // The element as read: geometry, a legacy record or null. Out of range raises
    // std::out_of_range.
    CObject* GetAt(std::int32_t index) const;
    // The element when it is geometry, else null: check before any geometry use.
    CGeo* GetGeoAt(std::int32_t index) const;

private:
    std::vector<std::unique_ptr<CObject>> m_elements;
    CString m_name;
};

// A wrapper of one group and three further objects; a file holds no content for it, so one
// read from an archive holds nothing.
class CMSBO : public CGeo {
    DECLARE_SERIAL(CMSBO)
public:
    CMSBO();
    ~CMSBO() override;

    bool IsMSBO() const override { return true; }
    // The wrapped group's box; the empty box without one.
    SBox3D GetBoundingBox() const override;

private:
    // A selection: the members it shows belong to other groups and are never deleted here.
    std::unique_ptr<CGroupArray> m_group;
    std::unique_ptr<CGeo> m_parts[3];
};
