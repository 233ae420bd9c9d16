#pragma once
// A named group holding an ordered list of geometry and answering the geometry interface by
// passing each operation on to its members. Slots may be null; every operation skips them.
//
// Whether a group owns its members is fixed when it is made. An owning group (the default,
// and every group read from an archive or copied) holds its members as std::unique_ptr and
// deletes them. A selection (EGroupMembers::Borrowed) observes members that other groups own
// and never deletes anything; it must not outlive those owners.

#include "geometry/core/Geo.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

enum class EGroupMembers { Owned, Borrowed };

// A test on one object (never null; null slots are skipped before any test).
using GeoPredicate = std::function<bool(const CGeo&)>;
// The tests the searches and selections are asked with.
namespace geo_predicate {
GeoPredicate HasIdent(std::int32_t ident);
GeoPredicate IsOfType(std::int32_t type); // IsType
GeoPredicate IsOfClass(const CRuntimeClass* cls); // the class or derived from it
GeoPredicate IsNotGroup();
GeoPredicate IsSelected();
GeoPredicate Always();
// A surface whose mesh is not fine enough for the settings (the design is copied).
GeoPredicate NeedsFinerMesh(const CTridesign& design);
} // namespace geo_predicate

// Which of a group and its members a search tests first.
enum class ESearchOrder {
    GroupFirst,   // the group, then each member (member groups searched the same way)
    MembersFirst, // each member (member groups searched the same way), the group last
};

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

    // --- searches (GroupOperations.cpp); results are not owned by the caller ---
    // Depth-first in array order; the first object that passes, or null.
    CGeo* FindIf(const GeoPredicate& pred, ESearchOrder order = ESearchOrder::GroupFirst);
    CGeo* FindByIdent(std::int32_t ident);
    CGeo* FindByType(std::int32_t type);

    // --- selections: new groups that borrow the members they show (EGroupMembers::Borrowed) ---
    // Every leaf below this group that passes, depth-first; groups are entered, never tested.
    std::unique_ptr<CGroupArray> Select(const GeoPredicate& pred);
    // Null when nothing here is of the class; else the leaves of the class.
    std::unique_ptr<CGroupArray> SelectByClass(const CRuntimeClass* cls);
    // All leaves, flattened.
    std::unique_ptr<CGroupArray> UnPackArray();

    // --- changes to the tree ---
    // Empty member groups removed (after pruning them), then null slots; a group left with one
    // member group takes over that group's name and members (moved, keeping their ids) and
    // drops the emptied sub-group; an owning group leaves a selection it holds as it is. The
    // CGeo part of this group stays.
    void Prune();
    // Removes the null slots here and in every member group, keeping the order.
    void RemoveNulls();
    // Appends geo; a group that is not a composite curve is not appended but its members are,
    // one by one, taken out of it (recursively), and the emptied group is deleted. Null does
    // nothing. Both this group and every group taken apart must own their members (a
    // selection throws std::logic_error before anything changes, and the caller keeps geo).
    void AddFlattened(std::unique_ptr<CGeo>&& geo);

    // --- queries ---
    // The extent along the direction: the points m u and M u of the smallest and largest
    // projection of GetPolylineGrid(0, 0.1, 1000) on the unit direction u; nothing when
    // there is no polyline or the direction has no length.
    std::optional<std::pair<CVertex, CVertex>> DirectionalExtent(const CVektor& direction) const;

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
    // The draw state of every member (member groups and all below them) := 2 (shown as
    // wireframe, reference geometry) or := 0; the group's own state is left as it is.
    void SetAttachmentState2();
    void ResetAttachmentState();
    void SetVisible(std::uint32_t flags) override;
    void SetSelected(bool selected) override;
    void SelectHidden() override;
    bool InvertSelection() override;
    void SetHighlighted(bool highlighted) override;
    void GenWireframe() override;
    // GenWireframe of every leaf below the group that has no wireframe yet, in one parallel
    // loop (static schedule, one leaf per iteration); leaves with one are left alone.
    void GenWireframeMT();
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
    void PrepareAlongAxis(double radius, std::int32_t rotationAxis, std::int32_t arcAxis, double tolerance) override;
    // Members only; the last member's counter value, 0 for an empty group.
    std::uint32_t AssignUniqueName(const CString& baseName) override;
    void SectionByPlanes(const CSectionParams& params) override;
    // 2 when the tree holds no surface and no mesh. Otherwise clears every member's sections,
    // then sections all surfaces in parallel (meshes are skipped then), or only the first mesh
    // when there is no surface, with progress from the calling thread; 0 (GroupSections.cpp).
    std::int32_t SectionByPlanesReport(const CSectionParams& params) override;
    void ClearSections() override;

    // --- group operations of the interface (GroupOperations.cpp) ---
    // n counts the matches depth-first; a matching member group is returned whole.
    CGeo* GetNthOfClass(const CRuntimeClass* cls, std::int32_t n) override;
    CGeo* GetNthOfType(std::int32_t type, std::int32_t n) override;
    // The members' closest points; the one nearest to the line, the first on ties; the origin
    // without members.
    CVertex ClosestPointToLine(const SLine& line) const override;
    // Removes the selected members (an owning group deletes them, a selection forgets them),
    // then the same inside the remaining member groups; null slots stay.
    void DeleteSelected() override;
    // Arcs replaced in their slots by their ToCseg result, in member groups too. A selection
    // cannot hold the new curves and throws std::logic_error when it meets an arc.
    void CircleToCseg() override;
    // A new owning group with this name: member groups converted the same way (composite
    // curves become plain groups), other members' conversions, or their clones when they do
    // not convert (nothing when that is null too).
    std::unique_ptr<CGeo> ToBezier(double tolerance) const override;
    std::unique_ptr<CGeo> ToNurbs() const override;
    // ToCseg and ToNurbsCurve join curves, which this layer cannot see: the joined forms of a
    // group are GroupToCseg and GroupToNurbsCurve (geometry/curves/GroupConversions.h); the
    // interface answers null here.

    // The members' polylines (GetPolyline) in member order; null when none has one.
    std::unique_ptr<CVertexMatrix> GetPolylineGrid(std::int32_t minSegments, double tolerance,
                                                   double maxLength) const override;
    // The members' section polylines for the index, in member order; null when none has one.
    std::unique_ptr<CVertexMatrix> GetSection(std::int32_t index) const override;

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
