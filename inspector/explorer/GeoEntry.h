#pragma once
// CProjectExplorerEntryGeo: a node of a document's geometry tree in the explorer. It keeps two
// entity ids (the document's geometry group and its own geometry) and resolves them whenever it
// needs the objects, so it never holds a pointer to geometry that was deleted. Selection,
// visibility, highlight and colour live in the geometry; the entry reads them for its row.
//
// Commands (19011-19019): show/hide, copy, cut, paste, delete, select by colour, by type,
// siblings, parent. Copy and cut put "kind byte + ids" on the private clipboard (IClipboard);
// paste reads it back and resolves the ids in this process. Delete takes geometry out of its
// group into the document's bin (CCADDocEx::KeepDeletedGeometry), so its id still resolves for
// the views and the clipboard until the document goes.
//
// Cost: every command walks the root tree once to find parents (a map), so deleting or
// pasting n ids is linear in the tree size plus n. One subscription to CGeoChangedEvent per
// tree, held by the top entry, dispatches to the entries by geometry id. The subtree is built
// with an explicit stack, so deep group trees do not deepen the call stack.

#include "inspector/explorer/ExplorerEntry.h"

#include "foundation/events/CEventManager.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

class CCADDocEx;
class CGeo;
class CGeoChangedEvent;
class CGroupArray;

enum EGeoCommand : std::uint32_t {
    ID_GEO_MENU = 19010,
    ID_GEO_VISIBLE = 19011,
    ID_GEO_COPY = 19012,
    ID_GEO_CUT = 19013,
    ID_GEO_PASTE = 19014,
    ID_GEO_DELETE = 19015,
    ID_GEO_SELECT_COLOR = 19016,
    ID_GEO_SELECT_TYPE = 19017,
    ID_GEO_SELECT_SIBLINGS = 19018,
    ID_GEO_SELECT_PARENT = 19019,
};

// Icons of geometry rows.
inline constexpr std::int32_t kIconGroupWithFaces = 610;
inline constexpr std::int32_t kIconSplineCurve = 611;
inline constexpr std::int32_t kIconMesh = 612;
inline constexpr std::int32_t kIconSurface = 613;
inline constexpr std::int32_t kIconGroup = 614;
inline constexpr std::int32_t kIconOtherGeometry = 615;
inline constexpr std::int32_t kIconHidden = 624;

class CProjectExplorerEntryGeo : public CProjectExplorerEntry {
public:
    // The entry of `geo` with its whole subtree; `root` is the top of the geometry tree (the
    // document's geometry, equal to geo for the top entry). The document owns the tree and the
    // bin for deleted geometry; null: deleted geometry is not kept and the root cannot be dropped.
    static std::unique_ptr<CProjectExplorerEntryGeo> Build(CGeo* root, CGeo* geo, CCADDocEx* document);
    ~CProjectExplorerEntryGeo() override;

    std::vector<std::int32_t> GetStateIcons() const override;
    std::uint32_t GetColor() const override;
    bool IsShown() const override;
    bool IsHighlighted() const override;
    void OnSelect(bool ctrl) override;
    bool OnSelectRange(const std::vector<CProjectExplorerEntry*>& range) override;
    bool GetContextMenu(SExplorerMenu& menu) override;
    void OnCommand(std::uint32_t id) override;
    void OnUpdateCommandUI(SExplorerCommandState& state) override;

    std::int64_t GetRootId() const { return m_rootId; }
    std::int64_t GetGeoId() const { return m_geoId; }
    CGeo* ResolveGeo() const;
    CGeo* ResolveRoot() const;

private:
    struct SIndex; // the tree's entries by geometry id, shared by all its entries
    CProjectExplorerEntryGeo(CGeo* root, CGeo* geo, CCADDocEx* document, std::shared_ptr<SIndex> index);
    // Adds the entries of the members (and theirs) below this one.
    void BuildChildren();
    void OnGeoChanged(std::int32_t kind);
    void ShowOrHide();
    void CopyToClipboard(std::uint8_t kind);
    void Paste();
    void Delete();
    void SelectMatching(bool byColor);
    void SelectSiblings(bool parentItself);

    std::int64_t m_rootId = 0;
    std::int64_t m_geoId = 0;
    CCADDocEx* m_document = nullptr;
    std::shared_ptr<SIndex> m_index;
    // Only the top entry of a tree subscribes.
    CEventHandlerToken m_subscription;
};
