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
class CVertexArray;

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

// One use of a vertex or edge in a face's trim loop, in the order face, loop, use.
struct SMsboLoopUse {
    std::int32_t face = 0;
    std::int32_t loop = 0;
    bool edgeUse = false;        // only these uses count
    bool reversed = false;       // the edge is used against its own direction
    std::int32_t member = -1;    // index into the members (vertex or edge curve)
    std::int32_t curve = -1;     // index into the parameter curves
};

// A wrapper of one group and three further objects; a file holds no content for it, so one
// read from an archive holds nothing. The B-rep form (members, faces, loop uses, parameter
// curves, shell flag) is what the IGES writer reads; nothing stores it, and an empty one
// writes nothing.
class CMSBO : public CGeo {
    DECLARE_SERIAL(CMSBO)
public:
    CMSBO();
    ~CMSBO() override;

    bool IsMSBO() const override { return true; }
    // The wrapped group's box; the empty box without one.
    SBox3D GetBoundingBox() const override;

    // Vertices (points) and edge curves in one list.
    std::int32_t GetMemberCount() const { return static_cast<std::int32_t>(m_members.size()); }
    const CGeo* GetMember(std::int32_t i) const { return m_members.at(static_cast<std::size_t>(i)).get(); }
    void AddMember(std::unique_ptr<CGeo> member) { m_members.push_back(std::move(member)); }
    // Faces: surfaces with their trim loops.
    std::int32_t GetFaceCount() const { return static_cast<std::int32_t>(m_faces.size()); }
    const CGeo* GetFace(std::int32_t i) const { return m_faces.at(static_cast<std::size_t>(i)).get(); }
    void AddFace(std::unique_ptr<CGeo> face) { m_faces.push_back(std::move(face)); }
    const std::vector<SMsboLoopUse>& GetLoopUses() const { return m_uses; }
    void AddLoopUse(const SMsboLoopUse& use) { m_uses.push_back(use); }
    // Parameter-space polylines of the uses.
    std::int32_t GetParamCurveCount() const { return static_cast<std::int32_t>(m_curves.size()); }
    const CVertexArray* GetParamCurve(std::int32_t i) const { return m_curves.at(static_cast<std::size_t>(i)).get(); }
    void AddParamCurve(std::unique_ptr<CVertexArray> curve);
    // 1: a closed shell.
    std::int32_t GetShellFlag() const { return m_shellFlag; }
    void SetShellFlag(std::int32_t flag) { m_shellFlag = flag; }

private:
    std::vector<std::unique_ptr<CGeo>> m_members;
    std::vector<std::unique_ptr<CGeo>> m_faces;
    std::vector<SMsboLoopUse> m_uses;
    std::vector<std::unique_ptr<CVertexArray>> m_curves;
    std::int32_t m_shellFlag = 0;

    // A selection: the members it shows belong to other groups and are never deleted here.
    std::unique_ptr<CGroupArray> m_group;
    std::unique_ptr<CGeo> m_parts[3];
};
