#pragma once
// A named group that owns an ordered list of geometry and answers the geometry interface by
// passing each operation on to its members. Slots may be null; every operation skips them.
// Groups made by selections hold members of another group: they are emptied with
// ReleaseMembers (or by clearing the array) before they are deleted.

#include "geometry/core/Geo.h"

#include <memory>
#include <vector>

class CGroupArray : public CGeo {
    DECLARE_SERIAL(CGroupArray)
public:
    CGroupArray();
    explicit CGroupArray(const CString& name);
    // Copies the source's name and a clone of every non-null member (a member class that
    // cannot be cloned leaves a null slot). The flag goes on to the clones of nested groups.
    CGroupArray(const CGroupArray& source, std::int32_t flag);
    CGroupArray(const CGroupArray& source) : CGroupArray(source, 0) {}
    // Replaces name and members by clones of the other's; the CGeo part stays.
    CGroupArray& operator=(const CGroupArray& other);
    ~CGroupArray() override;

    // name, member count, one object per slot (null slots as the null object).
    void Serialize(CArchive& ar) override;

    // --- members ---
    std::int32_t GetSize() const { return static_cast<std::int32_t>(m_members.size()); }
    bool IsEmpty() const { return m_members.empty(); }
    // Out of range raises std::out_of_range ("invalid vector subscript").
    CGeo* GetAt(std::int32_t index) const;
    CGeo*& ElementAt(std::int32_t index);
    // Stores into the slot; the previous member is not deleted.
    void SetAt(std::int32_t index, CGeo* geo);
    // Appends; the group deletes the member when it is destroyed, emptied or assigned.
    std::int32_t Add(std::unique_ptr<CGeo> geo);
    // Appends an owned member, or a borrowed one in a selection group (see ReleaseMembers).
    std::int32_t Add(CGeo* geo);
    void InsertAt(std::int32_t index, std::unique_ptr<CGeo> geo);
    // Unlinks slots without deleting their members.
    void RemoveAt(std::int32_t index, std::int32_t count = 1);
    // Deletes every member and empties the array.
    void RemoveAll();
    std::vector<CGeo*>& GetMembers() { return m_members; }
    const std::vector<CGeo*>& GetMembers() const { return m_members; }

    // --- the geometry interface on a group ---
    // Deletes the nested groups but not the leaves, then empties the array.
    void ReleaseMembers() override;
    void DeleteTrirep() override;
    bool IsGroupArray() const override { return true; }
    std::int32_t GetType() const override { return GEO_GROUPARRAY; }
    void Transform(const CMatrix& m) override;
    bool Contains(const CGeo* geo) const override;
    // Each member reversed, then the member order (null slots included).
    void Reverse() override;
    // Start and end of the first leaf met depth-first (the origin when there is none).
    CVertex GetStartPoint() const override;
    CVertex GetEndPoint() const override;
    void SetStartPoint(const CVertex& p) override;
    void SetEndPoint(const CVertex& p) override;
    std::int32_t GetElementCount() const override;
    std::int32_t GetLeafCount() const override;
    void SetName(const CString& name) override { m_name = name; }
    CString GetName() const override { return m_name; }
    // Members only; the group keeps its own colour word.
    void SetColor(std::uint32_t color) override;
    CDrawAttachment* SetDrawMode(std::int32_t mode) override;
    void SetVisible(std::uint32_t flags) override;
    void SetSelected(bool selected) override;
    void SelectHidden() override;
    bool InvertSelection() override;
    void SetHighlighted(bool highlighted) override;
    void GenWireframe() override;
    void GenTrirep(const CTridesign& design) override;
    void GenTrirepAuto() override;
    SBox3D GetBoundingBox() const override;
    std::int32_t GetPatchCount() const override;
    std::int32_t GetTriangleCount() const override;
    std::int32_t Count(const CRuntimeClass* cls) const override;
    std::int32_t Count(std::int32_t type) const override;
    // Code 17 only, for composite curves too.
    bool IsType(std::int32_t type) const override { return type == GEO_GROUPARRAY; }
    void FlipNormal() override;
    void CleanUp() override;
    void ShrinkToTrim() override;
    void ResetTrim() override;
    void ReverseU() override;
    void ReverseV() override;
    void PrepareAlongAxis(double tolerance, std::int32_t count1, std::int32_t count2, double tolerance2) override;
    // Members only; the last member's counter value, 0 for an empty group.
    std::uint32_t AssignUniqueName(const CString& baseName) override;
    void SectionByPlanes(const CSectionParams& params) override;
    void ClearSections() override;

protected:
    // Calls f for every non-null member, in order.
    template <class F>
    void ForEachMember(F&& f) const
    {
        for (CGeo* g : m_members)
            if (g)
                f(*g);
    }

private:
    const CGeo* FirstLeaf() const;
    CGeo* FirstLeaf();

    std::vector<CGeo*> m_members;
    CString m_name;
};
