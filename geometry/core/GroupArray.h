#pragma once
// A named group holding an ordered list of geometry and answering the geometry interface by
// passing each operation on to its members. Slots may be null; every operation skips them.
//
// Whether a group owns its members is fixed when it is made. An owning group (the default,
// and every group read from an archive or copied) holds its members as std::unique_ptr and
// deletes them. A selection (EGroupMembers::Borrowed) observes members that other groups own
// and never deletes anything; it must not outlive those owners.

#include "geometry/core/Geo.h"

#include <memory>
#include <variant>
#include <vector>

enum class EGroupMembers { Owned, Borrowed };

class CGroupArray : public CGeo {
    DECLARE_SERIAL(CGroupArray)
public:
    CGroupArray();
    explicit CGroupArray(const CString& name);
    explicit CGroupArray(EGroupMembers members, const CString& name = CString());
    // An owning group with the source's name and a clone of every non-null member (a member
    // class that cannot be cloned leaves a null slot), also when the source is a selection.
    // The flag goes on to the clones of nested groups.
    CGroupArray(const CGroupArray& source, std::int32_t flag);
    CGroupArray(const CGroupArray& source) : CGroupArray(source, 0) {}
    // Replaces name and members by clones of the other's; the CGeo part stays. A selection
    // cannot hold the clones and throws std::logic_error.
    CGroupArray& operator=(const CGroupArray& other);
    ~CGroupArray() override;

    // name, member count, one object per slot (null slots as the null object). Only an
    // owning group loads; a selection throws std::logic_error.
    void Serialize(CArchive& ar) override;

    // --- members ---
    bool OwnsMembers() const { return std::holds_alternative<OwnedMembers>(m_members); }
    std::int32_t GetSize() const;
    bool IsEmpty() const { return GetSize() == 0; }
    // Out of range raises std::out_of_range ("invalid vector subscript").
    CGeo* GetAt(std::int32_t index) const;
    // Removes slots: an owning group deletes their members, a selection forgets them.
    void RemoveAt(std::int32_t index, std::int32_t count = 1);
    void RemoveAll();

    // Owning groups only; a selection throws std::logic_error.
    std::int32_t Add(std::unique_ptr<CGeo> geo);
    void InsertAt(std::int32_t index, std::unique_ptr<CGeo> geo);
    // Puts geo into the slot and hands back the member the slot held.
    std::unique_ptr<CGeo> SetAt(std::int32_t index, std::unique_ptr<CGeo> geo);
    // Takes the member out of its slot, leaving a null slot.
    std::unique_ptr<CGeo> TakeAt(std::int32_t index);

    // Selections only; an owning group throws std::logic_error.
    std::int32_t AddBorrowed(CGeo* geo);

    // Calls f for every non-null member, in order.
    template <class F>
    void ForEachMember(F&& f) const
    {
        std::visit(
            [&f](const auto& members) {
                for (const auto& g : members)
                    if (g)
                        f(*g);
            },
            m_members);
    }

    // --- the geometry interface on a group ---
    // Empties the group. A selection forgets its members without touching them (a borrowed
    // group keeps its own members); an owning group has nobody to hand its members to and
    // deletes them.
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

private:
    using OwnedMembers = std::vector<std::unique_ptr<CGeo>>;
    using BorrowedMembers = std::vector<CGeo*>;

    OwnedMembers& Owned(const char* operation);
    BorrowedMembers& Borrowed(const char* operation);
    const CGeo* FirstLeaf() const;
    CGeo* FirstLeaf();

    std::variant<OwnedMembers, BorrowedMembers> m_members;
    CString m_name;
};
