/*
 * Shows a geometry tree as explorer rows and carries out the row commands on the geometry itself.
 * A command changes the geometry and posts CGeoChangedEvent; the single handler installed by Build
 * finds the entry for the event's id in the shared index, and OnGeoChanged repaints, rebuilds or
 * removes rows. Paste and Delete map members to their group and slot, empty slots while that map
 * still holds, and compact the affected groups in one go afterwards. Selection lives in the
 * geometry, so copy, cut, delete and show/hide work on whatever is selected, not on the row that
 * received the command.
 */
#include "inspector/explorer/GeoEntry.h"

#include "document/CADDocEx.h"
#include "document/DocShell.h"
#include "foundation/Clipboard.h"
#include "foundation/events/CCADEvent.h"
#include "geometry/core/GroupArray.h"
#include "inspector/explorer/ProjectExplorer.h"

#include <algorithm>
#include <unordered_set>

struct CProjectExplorerEntryGeo::SIndex {
    std::unordered_map<std::int64_t, CProjectExplorerEntryGeo*> entries;
};

namespace {

CGeo* ResolveId(std::int64_t id)
{
    return dynamic_cast<CGeo*>(CEntity::FromId(id));
}

CGroupArray* AsGroup(CGeo* geo)
{
    return geo && geo->IsGroupArray() ? static_cast<CGroupArray*>(geo) : nullptr;
}

// The id names the geometry whose entry should react, since the handler in Build dispatches by it.
// Selection and visibility changes are posted once with the root's id, which reaches the top entry
// and repaints the tree.
void Post(std::int64_t id, CGeoChangedEvent::EKind kind)
{
    CEventManager::PostEvent(std::make_unique<CGeoChangedEvent>(id, kind));
}

std::int32_t LeafIcon(const CGeo& geo)
{
    if (geo.IsSurface())
        return kIconSurface;
    if (geo.IsTrirep())
        return kIconMesh;
    if (geo.IsType(GEO_SPLINE))
        return kIconSplineCurve;
    return kIconOtherGeometry;
}

bool IsFace(const CGeo& geo)
{
    return geo.Count(GEO_TRIREP) + geo.Count(GEO_SPLINE_SURFACE) > 0;
}

// Where each geometry of the tree sits: its group and slot. One walk for a whole command.
struct SPlace {
    CGroupArray* parent = nullptr;
    std::int32_t slot = 0;
};
// Walks down from root and leaves root itself without a place; Paste and Delete use that absence
// to recognise the top. The slots hold only until a group is compacted. A root that is null or not
// a group gives an empty map.
std::unordered_map<const CGeo*, SPlace> ParentMap(CGeo* root)
{
    std::unordered_map<const CGeo*, SPlace> places;
    std::vector<CGroupArray*> todo;
    if (CGroupArray* group = AsGroup(root))
        todo.push_back(group);
    while (!todo.empty()) {
        CGroupArray* group = todo.back();
        todo.pop_back();
        for (std::int32_t i = 0; i < group->GetSize(); ++i) {
            CGeo* member = group->GetAt(i);
            if (!member)
                continue;
            // A geometry held twice keeps its first place, as a search from the top finds it.
            places.try_emplace(member, SPlace{group, i});
            if (CGroupArray* sub = AsGroup(member))
                todo.push_back(sub);
        }
    }
    return places;
}

// Slots emptied by TakeAt during one command leave their groups at its end: the members behind
// them move up, and each group is compacted once.
class CSlotRemovals {
public:
    void Add(CGroupArray* group, std::int32_t slot)
    {
        auto it = std::find_if(m_groups.begin(), m_groups.end(), [group](const auto& g) { return g.first == group; });
        if (it == m_groups.end()) {
            m_groups.emplace_back(group, std::vector<std::int32_t>{});
            it = std::prev(m_groups.end());
        }
        it->second.push_back(slot);
    }
    const std::vector<std::pair<CGroupArray*, std::vector<std::int32_t>>>& Groups() const { return m_groups; }
    // Rebuilds each group from the members that stay. With slots 1 and 3 emptied in a group of
    // five, the members of slots 0, 2 and 4 are taken out, the group is cleared, and they return
    // as slots 0, 1 and 2 in the same order.
    void Apply()
    {
        for (auto& [group, slots] : m_groups) {
            std::sort(slots.begin(), slots.end());
            std::vector<std::unique_ptr<CGeo>> kept;
            const std::int32_t size = group->GetSize();
            kept.reserve(static_cast<std::size_t>(size));
            for (std::int32_t i = 0; i < size; ++i) {
                std::unique_ptr<CGeo> member = group->TakeAt(i);
                if (!std::binary_search(slots.begin(), slots.end(), i))
                    kept.push_back(std::move(member));
            }
            group->RemoveAll();
            for (auto& member : kept)
                group->Add(std::move(member));
        }
        m_groups.clear();
    }

private:
    std::vector<std::pair<CGroupArray*, std::vector<std::int32_t>>> m_groups;
};

} // namespace

CProjectExplorerEntryGeo::CProjectExplorerEntryGeo(CGeo* root, CGeo* geo, CCADDocEx* document,
                                                   std::shared_ptr<SIndex> index)
    : CProjectExplorerEntry(geo->GetName()), m_rootId(root->GetId()), m_geoId(geo->GetId()), m_document(document),
      m_index(std::move(index))
{
    // If a geometry appears twice in the tree, the entry made last takes the index slot and is the
    // one that receives its events.
    m_index->entries[m_geoId] = this;
    if (!geo->IsGroupArray())
        SetIcon(LeafIcon(*geo));
}

std::unique_ptr<CProjectExplorerEntryGeo> CProjectExplorerEntryGeo::Build(CGeo* root, CGeo* geo, CCADDocEx* document)
{
    if (!root || !geo)
        return nullptr;
    std::unique_ptr<CProjectExplorerEntryGeo> top(
        new CProjectExplorerEntryGeo(root, geo, document, std::make_shared<SIndex>()));
    // The handler holds the index weakly, so a subscription does not keep it alive after the last
    // entry. The lock inside then keeps the map valid through the call, in which KIND_DELETED can
    // destroy entries.
    std::weak_ptr<SIndex> index = top->m_index;
    top->m_subscription = CEventHandlerToken(CEventManager::AddHandler<CGeoChangedEvent>([index](CGeoChangedEvent* e) {
        const auto shared = index.lock();
        if (!shared)
            return;
        const auto it = shared->entries.find(e->m_nEntityId);
        if (it != shared->entries.end())
            it->second->OnGeoChanged(e->m_nKind);
    }));
    top->BuildChildren();
    return top;
}

CProjectExplorerEntryGeo::~CProjectExplorerEntryGeo()
{
    m_subscription.Reset();
    // The comparison with this protects the record of a second entry for the same geometry, which
    // may have replaced this one.
    const auto it = m_index->entries.find(m_geoId);
    if (it != m_index->entries.end() && it->second == this)
        m_index->entries.erase(it);
    // The children, destroyed by the base, share the index and unregister from it themselves.
}

// Appends to what is there, so an entry that already has children must drop them first, as
// OnGeoChanged does. A leaf, or an id that no longer resolves, gets no children.
void CProjectExplorerEntryGeo::BuildChildren()
{
    CGeo* root = ResolveRoot();
    CGeo* geo = ResolveGeo();
    if (!root || !AsGroup(geo))
        return;
    // Pre-order with an explicit stack; the group icons follow from their members afterwards.
    std::vector<std::pair<CProjectExplorerEntryGeo*, CGeo*>> todo{{this, geo}};
    std::vector<std::pair<CProjectExplorerEntryGeo*, CGeo*>> groups;
    while (!todo.empty()) {
        auto [entry, object] = todo.back();
        todo.pop_back();
        CGroupArray* group = AsGroup(object);
        if (!group)
            continue;
        groups.emplace_back(entry, object);
        // Members are pushed in slot order and only this new tail is reversed: A, B, C becomes C,
        // B, A, so A is popped first and the entries already waiting below keep their turn.
        const std::size_t first = todo.size();
        for (std::int32_t i = 0; i < group->GetSize(); ++i) {
            CGeo* member = group->GetAt(i);
            if (!member || member->IsEdge())
                continue;
            auto* child = entry->AddChild(std::unique_ptr<CProjectExplorerEntryGeo>(
                new CProjectExplorerEntryGeo(root, member, m_document, m_index)));
            todo.emplace_back(child, member);
        }
        std::reverse(todo.begin() + static_cast<std::ptrdiff_t>(first), todo.end());
    }
    // Members come after their group in pre-order, so going backwards sees members first.
    std::unordered_set<const CProjectExplorerEntry*> withFaces;
    // For a root holding group G, and G holding one mesh, groups is root, G. G comes first here,
    // finds the mesh and enters withFaces; root has no face of its own but finds G in the set, so
    // both get kIconGroupWithFaces.
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        auto [entry, object] = *it;
        bool faces = false;
        AsGroup(object)->ForEachMember([&faces](CGeo& member) {
            if (!faces && !member.IsGroupArray() && !member.IsEdge() && IsFace(member))
                faces = true;
        });
        if (!faces)
            for (const auto& child : entry->GetChildren())
                if (withFaces.contains(child.get())) {
                    faces = true;
                    break;
                }
        if (faces)
            withFaces.insert(entry);
        entry->SetIcon(faces ? kIconGroupWithFaces : kIconGroup);
    }
}

CGeo* CProjectExplorerEntryGeo::ResolveGeo() const
{
    return ResolveId(m_geoId);
}

CGeo* CProjectExplorerEntryGeo::ResolveRoot() const
{
    return ResolveId(m_rootId);
}

std::vector<std::int32_t> CProjectExplorerEntryGeo::GetStateIcons() const
{
    const CGeo* geo = ResolveGeo();
    if (geo && (geo->GetVisible() & 1) == 0)
        return {kIconHidden};
    return {};
}

std::uint32_t CProjectExplorerEntryGeo::GetColor() const
{
    const CGeo* geo = ResolveGeo();
    if (!geo || geo->GetColor() == GEO_COLOR_DEFAULT)
        return 0xFFFFFF;
    return geo->GetColor();
}

// The explorer's GetSelectedEntries filters on this, so being shown means that the geometry is
// selected, whichever row has the caret.
bool CProjectExplorerEntryGeo::IsShown() const
{
    const CGeo* geo = ResolveGeo();
    return geo && geo->IsSelected();
}

bool CProjectExplorerEntryGeo::IsHighlighted() const
{
    const CGeo* geo = ResolveGeo();
    return geo && geo->IsHighlighted();
}

// With ctrl this geometry is toggled. Without it the root is deselected first and the geometry
// selected after; for the top entry both are one object, and the other order would leave it
// unselected.
void CProjectExplorerEntryGeo::OnSelect(bool ctrl)
{
    CGeo* root = ResolveRoot();
    CGeo* geo = ResolveGeo();
    if (!root || !geo)
        return;
    if (ctrl) {
        geo->SetSelected(!geo->IsSelected());
    } else {
        root->SetSelected(false);
        geo->SetSelected(true);
    }
    Post(m_rootId, CGeoChangedEvent::KIND_SELECTION);
}

// Returns false when the range cannot be taken as a whole, and OnClick then falls back to a plain
// selection of the clicked entry. All entries are checked for their type before the first change,
// so a mixed range leaves the selection as it was.
bool CProjectExplorerEntryGeo::OnSelectRange(const std::vector<CProjectExplorerEntry*>& range)
{
    std::vector<const CProjectExplorerEntryGeo*> entries;
    for (CProjectExplorerEntry* entry : range) {
        const auto* geoEntry = dynamic_cast<const CProjectExplorerEntryGeo*>(entry);
        if (!geoEntry)
            return false;
        entries.push_back(geoEntry);
    }
    CGeo* root = ResolveRoot();
    if (!root)
        return false;
    root->SetSelected(false);
    for (const CProjectExplorerEntryGeo* entry : entries) {
        CGeo* geo = entry->ResolveGeo();
        if (!geo)
            return false;
        geo->SetSelected(true);
    }
    Post(m_rootId, CGeoChangedEvent::KIND_SELECTION);
    return true;
}

bool CProjectExplorerEntryGeo::GetContextMenu(SExplorerMenu& menu)
{
    // The menu carries every command of the entry; the keys of the tree reach the same ones.
    SExplorerMenuItem popup{ID_GEO_MENU, CString("Geometry"), {}};
    const auto item = [](std::uint32_t id, const char* text) { return SExplorerMenuItem{id, CString(text), {}}; };
    popup.children = {item(ID_GEO_VISIBLE, "Visible"),
                      item(0, ""),
                      item(ID_GEO_COPY, "Copy\tCtrl+C"),
                      item(ID_GEO_CUT, "Cut\tCtrl+X"),
                      item(ID_GEO_PASTE, "Paste\tCtrl+V"),
                      item(ID_GEO_DELETE, "Delete\tDel"),
                      item(0, ""),
                      item(ID_GEO_SELECT_COLOR, "Select same colour"),
                      item(ID_GEO_SELECT_TYPE, "Select same type"),
                      item(ID_GEO_SELECT_SIBLINGS, "Select siblings"),
                      item(ID_GEO_SELECT_PARENT, "Select parent group")};
    menu.popups.push_back(std::move(popup));
    return true;
}

void CProjectExplorerEntryGeo::OnCommand(std::uint32_t id)
{
    if (id < ID_GEO_VISIBLE || id > ID_GEO_SELECT_PARENT || !ResolveRoot())
        return;
    switch (id) {
    case ID_GEO_VISIBLE:
        ShowOrHide();
        break;
    case ID_GEO_COPY:
        CopyToClipboard(0);
        break;
    // Cutting only marks the clipboard block as a move. The geometry stays in its group until
    // Paste takes it out.
    case ID_GEO_CUT:
        CopyToClipboard(1);
        break;
    case ID_GEO_PASTE:
        Paste();
        break;
    case ID_GEO_DELETE:
        Delete();
        break;
    case ID_GEO_SELECT_COLOR:
        SelectMatching(true);
        break;
    case ID_GEO_SELECT_TYPE:
        SelectMatching(false);
        break;
    case ID_GEO_SELECT_SIBLINGS:
        SelectSiblings(false);
        break;
    case ID_GEO_SELECT_PARENT:
        SelectSiblings(true);
        break;
    default:
        break;
    }
}

// Works on the whole selection of the pane, which may not include this entry. One hidden geometry
// is enough to show them all: of three with one hidden, the first call makes all visible and the
// next hides all three.
void CProjectExplorerEntryGeo::ShowOrHide()
{
    if (!GetPane())
        return;
    std::vector<CGeo*> geos;
    bool anyHidden = false;
    for (CProjectExplorerEntry* entry : GetPane()->GetSelectedEntries()) {
        const auto* geoEntry = dynamic_cast<const CProjectExplorerEntryGeo*>(entry);
        CGeo* geo = geoEntry ? geoEntry->ResolveGeo() : nullptr;
        if (!geo)
            continue;
        geos.push_back(geo);
        anyHidden = anyHidden || (geo->GetVisible() & 1) == 0;
    }
    for (CGeo* geo : geos)
        geo->SetVisible(anyHidden ? 1u : 0u);
    Post(m_rootId, CGeoChangedEvent::KIND_VISIBILITY);
}

// A kind of 0 is a copy and 1 a cut; Paste treats any value but 0 as a move. What goes out is the
// selection collected from the root, not this entry. The ids turn unsigned here and are cast back
// in Paste, which restores the same values.
void CProjectExplorerEntryGeo::CopyToClipboard(std::uint8_t kind)
{
    CGeo* root = ResolveRoot();
    sarvo::IClipboard* clipboard = GetPane() ? GetPane()->GetClipboard() : nullptr;
    if (!root || !clipboard)
        return;
    const std::vector<std::int64_t> selected = root->CollectSelectedIds();
    clipboard->DataToClipboard(std::vector<std::uint64_t>(selected.begin(), selected.end()), kind);
}

// A copy adds clones to the target group and leaves the sources alone; a move takes the geometries
// out of their groups in this tree. The target must be a group that owns its members, otherwise
// the loop ends at the first id.
void CProjectExplorerEntryGeo::Paste()
{
    CGeo* root = ResolveRoot();
    CGeo* target = ResolveGeo();
    sarvo::IClipboard* clipboard = GetPane() ? GetPane()->GetClipboard() : nullptr;
    if (!root || !target || !clipboard)
        return;
    const std::optional<sarvo::SPrivateClipboardData> data = clipboard->ReadPrivateData();
    if (!data)
        return;
    const bool move = data->kind != 0;
    std::unordered_map<const CGeo*, SPlace> places;
    std::unordered_set<const CGeo*> aboveTarget; // the target's own groups, up to the root
    if (move) {
        places = ParentMap(root);
        // Climbs from group to group until a geometry has no place, which is the root. For a
        // target in group G in the root, aboveTarget ends up with G and the root.
        for (const CGeo* at = target;;) {
            const auto it = places.find(at);
            if (it == places.end())
                break;
            at = it->second.parent;
            aboveTarget.insert(at);
        }
    }
    CSlotRemovals removals;
    std::unordered_set<const CGeo*> moved;
    for (const std::uint64_t id : data->ids) {
        CGeo* geo = ResolveId(static_cast<std::int64_t>(id));
        CGroupArray* group = AsGroup(target);
        if (!geo || !group || !group->OwnsMembers())
            break;
        if (!move) {
            // The clone is made before it is appended, so a group pasted into itself copies itself once.
            if (std::unique_ptr<CGeo> copy = CGeo::Clone(geo))
                group->Add(std::move(copy));
            continue;
        }
        // A group never moves into itself or one of its own members; a block naming a
        // geometry twice moves it once.
        if (geo == target || aboveTarget.contains(geo) || !moved.insert(geo).second)
            continue;
        const auto place = places.find(geo);
        if (place == places.end() || !place->second.parent->OwnsMembers())
            break; // not in this tree (cut in another document): the paste ends here
        // The recorded slot is still right after earlier moves, because gaps stay open until Apply
        // and new members go to the end. That also lets a geometry move within the target group:
        // it leaves its old slot and comes back as the last member.
        std::unique_ptr<CGeo> owned = place->second.parent->TakeAt(place->second.slot);
        removals.Add(place->second.parent, place->second.slot);
        group->Add(std::move(owned));
    }
    // Collected before Apply, which empties the list of groups.
    std::vector<std::int64_t> changedParents;
    for (const auto& [parent, slots] : removals.Groups())
        changedParents.push_back(parent->GetId());
    removals.Apply();
    // Also after a stop at a geometry outside the tree: the groups changed so far are announced.
    for (const std::int64_t parent : changedParents)
        Post(parent, CGeoChangedEvent::KIND_MEMBERS);
    Post(m_geoId, CGeoChangedEvent::KIND_MEMBERS);
    Post(m_rootId, CGeoChangedEvent::KIND_TREE);
}

namespace {

// The question before a delete, naming what goes in tree order (members come last first):
// geometry has no undo.
CString DeleteQuestion(const std::vector<CGeo*>& members, const CGeo* wholeRoot)
{
    std::string text;
    if (wholeRoot) {
        text = "Delete the whole geometry \"" + wholeRoot->GetName().ToUtf8() + "\" of the project?";
    } else {
        // Twelve members give ten quoted names followed by "and 2 more", which keeps the question
        // short.
        constexpr std::size_t kNamesShown = 10;
        text = members.size() == 1 ? "Delete " : "Delete " + std::to_string(members.size()) + " geometries: ";
        // The vector runs last first, so it is read from its end: for C, B, A the first name shown
        // is A.
        for (std::size_t i = 0; i < members.size() && i < kNamesShown; ++i)
            text += (i > 0 ? ", \"" : "\"") + members[members.size() - 1 - i]->GetName().ToUtf8() + "\"";
        if (members.size() > kNamesShown)
            text += " and " + std::to_string(members.size() - kNamesShown) + " more";
        text += "?";
    }
    return CString(text + "\nThis cannot be undone.");
}

} // namespace

// The order is decide, ask, take: nothing changes until the question is confirmed, and without a
// document shell to ask, nothing is deleted. Going last first, a selected member is taken out
// before the selected group around it.
void CProjectExplorerEntryGeo::Delete()
{
    CGeo* root = ResolveRoot();
    if (!root)
        return;
    std::vector<std::int64_t> ids = root->CollectSelectedIds();
    std::reverse(ids.begin(), ids.end());
    const std::unordered_map<const CGeo*, SPlace> places = ParentMap(root);
    // What goes, before anything moves: the selected members the tree owns, last first, up to
    // the first that cannot go; the root itself takes the document's whole geometry.
    std::vector<CGeo*> members;
    bool rootSelected = false;
    for (const std::int64_t id : ids) {
        CGeo* geo = ResolveId(id);
        if (!geo)
            break;
        const auto place = places.find(geo);
        if (place != places.end() && place->second.parent->OwnsMembers()) {
            members.push_back(geo);
            continue;
        }
        // The root sits in no group and so has no place. Coming last in the reversed order, it
        // ends the loop without losing a member.
        rootSelected = geo == root && place == places.end();
        break;
    }
    // The whole geometry of the entry's own document goes (not the active one's).
    const bool wholeGeometry = rootSelected && m_document && m_document->GetGeometry() == root;
    if (members.empty() && !wholeGeometry)
        return;
    IDocumentShell* shell = GetDocumentShell();
    if (!shell || !shell->AskOkCancel(DeleteQuestion(members, wholeGeometry ? root : nullptr)))
        return;
    CSlotRemovals removals;
    // Holds the geometry until Apply is done. A taken group can itself be waiting for compaction
    // because one of its members went before it, so it must stay alive that long.
    std::vector<std::unique_ptr<CGeo>> taken;
    for (CGeo* geo : members) {
        const SPlace& place = places.at(geo);
        const std::int64_t id = geo->GetId();
        taken.push_back(place.parent->TakeAt(place.slot));
        removals.Add(place.parent, place.slot);
        Post(id, CGeoChangedEvent::KIND_DELETED);
    }
    removals.Apply();
    for (auto& geo : taken)
        if (m_document)
            m_document->KeepDeletedGeometry(std::move(geo));
    // Dropping the root comes last, after its groups have been compacted and the taken members
    // handed over. KIND_TREE is not posted on this path.
    if (wholeGeometry) {
        m_document->SetGeometry(nullptr);
        return;
    }
    Post(m_rootId, CGeoChangedEvent::KIND_TREE);
}

// Adds to the current selection, as nothing is deselected first. A root that is not a group leaves
// nothing to search and ends the command without an event.
void CProjectExplorerEntryGeo::SelectMatching(bool byColor)
{
    CGeo* root = ResolveRoot();
    const CGeo* geo = ResolveGeo();
    CGroupArray* group = AsGroup(root);
    if (!group || !geo)
        return;
    const std::uint32_t color = geo->GetColor();
    const std::int32_t type = geo->GetType();
    std::unique_ptr<CGroupArray> matches = group->Select([byColor, color, type](const CGeo& g) {
        return byColor ? g.GetColor() == color : g.GetType() == type;
    });
    if (matches) {
        matches->SetSelected(true);
        matches->RemoveAll();
    }
    Post(m_rootId, CGeoChangedEvent::KIND_SELECTION);
}

// With parentItself the parent group is selected. Otherwise its members that are not groups are
// selected, this geometry among them if it is a leaf. Neither case deselects anything first.
void CProjectExplorerEntryGeo::SelectSiblings(bool parentItself)
{
    CGeo* root = ResolveRoot();
    const CGeo* geo = ResolveGeo();
    CGroupArray* parent = geo ? CGeo::FindParentGroup(geo, root) : nullptr;
    if (!parent)
        return;
    if (parentItself)
        parent->SetSelected(true);
    else
        parent->ForEachMember([](CGeo& member) {
            if (!member.IsGroupArray())
                member.SetSelected(true);
        });
    Post(m_rootId, CGeoChangedEvent::KIND_SELECTION);
}

void CProjectExplorerEntryGeo::OnUpdateCommandUI(SExplorerCommandState& state)
{
    if (state.id < ID_GEO_VISIBLE || state.id > ID_GEO_SELECT_PARENT) {
        state.enabled = false;
        return;
    }
    const std::vector<CProjectExplorerEntry*> selected =
        GetPane() ? GetPane()->GetSelectedEntries() : std::vector<CProjectExplorerEntry*>{};
    switch (state.id) {
    case ID_GEO_VISIBLE: {
        std::size_t visible = 0;
        for (CProjectExplorerEntry* entry : selected) {
            const auto* geoEntry = dynamic_cast<const CProjectExplorerEntryGeo*>(entry);
            const CGeo* geo = geoEntry ? geoEntry->ResolveGeo() : nullptr;
            if (geo && (geo->GetVisible() & 1) != 0)
                ++visible;
        }
        // 0 is unchecked, 1 checked and 2 mixed: with three selected entries, two visible give 2
        // and three give 1. An empty selection has no visible entry and gives 0 before the sizes
        // are compared.
        state.check = visible == 0 ? 0 : visible == selected.size() ? 1 : 2;
        state.enabled = true;
        break;
    }
    // Only a group can take new members. If the geometry no longer resolves, enabled keeps the
    // value it came in with.
    case ID_GEO_PASTE:
        if (const CGeo* geo = ResolveGeo())
            state.enabled = geo->IsGroupArray();
        break;
    case ID_GEO_SELECT_COLOR:
    case ID_GEO_SELECT_TYPE:
    case ID_GEO_SELECT_PARENT:
        state.enabled = selected.size() == 1;
        break;
    default:
        state.enabled = true;
        break;
    }
}

// Reached through the index with an event for this entry's own geometry. Only a change of members
// or a deletion alters the set of rows; a name replaces the text, and the remaining handled kinds
// just repaint, since the row reads its state from the geometry.
void CProjectExplorerEntryGeo::OnGeoChanged(std::int32_t kind)
{
    switch (kind) {
    case CGeoChangedEvent::KIND_NAME:
        if (const CGeo* geo = ResolveGeo())
            SetText(geo->GetName());
        break;
    case CGeoChangedEvent::KIND_MEMBERS: {
        RemoveChildren(true);
        IExplorerTree* tree = GetPane() ? GetPane()->GetTree() : nullptr;
        if (tree)
            tree->SetRedraw(false);
        BuildChildren();
        if (tree) {
            tree->SetRedraw(true);
            tree->RedrawNow();
        }
        break;
    }
    case CGeoChangedEvent::KIND_DELETED:
        Remove(); // this entry is gone now
        break;
    case CGeoChangedEvent::KIND_SELECTION:
    case CGeoChangedEvent::KIND_VISIBILITY:
    case CGeoChangedEvent::KIND_COLOR:
    case CGeoChangedEvent::KIND_HIGHLIGHT:
        InvalidateTree();
        break;
    default:
        break;
    }
}
