/*
 * Builds the two settings branches of the explorer and keeps their items in step with the
 * settings. MakeSettingsRoots describes each indexed list by a set of closures in an SProfileList;
 * the list entry owns that description and makes one item per element, which reads its name, icons
 * and selection through it by index. Colour setups go another way: their entries keep an entity id
 * and look the setup up again at each use. User actions go to the settings, and the entries follow
 * through the change events they subscribe to. Items refer to their list entry's description, so
 * they must be destroyed before it.
 */
#include "inspector/explorer/SettingsEntries.h"

#include "foundation/events/CCADEvent.h"
#include "foundation/events/CEventManager.h"
#include "foundation/settings/CadExportSettings.h"
#include "foundation/settings/ColorSetups.h"
#include "foundation/settings/DrawingExportSettings.h"
#include "foundation/settings/ViewSetups.h"
#include "inspector/InspectorStrings.h"
#include "inspector/explorer/DocumentEntries.h"
#include "massdist/MDSettings.h"
#include "massdist/MassDistEvents.h"

#include <functional>

namespace {

struct SSymmetryIcons {
    std::int32_t code;
    std::int32_t tool;
    std::int32_t product;
};
// Searched from front to back by code. Codes in the gaps, such as 5 or 7, have no row and end up
// as icon 0, which PushIcon drops.
constexpr SSymmetryIcons kSymmetry[] = {{1, 979, 970}, {2, 981, 972}, {3, 983, 974}, {4, 980, 971}, {6, 982, 973},
                                        {8, 978, 969}, {9, 977, 968}, {12, 975, 966}, {15, 976, 967}};

// One settings list as its entries see it: how many, a name, the state icons and how to make an
// element current, all by index.
struct SProfileList {
    std::uint32_t textId;
    std::int32_t listIcon;
    std::int32_t itemIcon;
    const char* pageKind;
    // Asked again at each use rather than stored, because the list can shrink while items with old
    // indexes still exist.
    std::function<std::size_t()> count;
    std::function<CString(std::size_t)> name;
    // The closures for name and state icons index the list without a check of their own: callers
    // compare the index with count() first.
    std::function<std::vector<std::int32_t>(std::size_t)> stateIcons;
    std::function<void(std::size_t)> makeCurrent;
};

// What the kinds of a list's event mean (-1: the list has no such kind).
struct SKinds {
    std::int32_t added, removed, renamed, current, modified;
};
// These lists have one kind for any change of an element, so it is mapped to "renamed" and the
// item reads its name again. The -1 leaves the "modified" branch of the item unused.
constexpr SKinds kProfileKinds{PROFILE_ADDED, PROFILE_DELETED, PROFILE_MODIFIED, PROFILE_CURRENT, -1};
constexpr SKinds kViewSetupKinds{CViewSetupsChangedEvent::KIND_ADDED, CViewSetupsChangedEvent::KIND_DELETED,
                                 CViewSetupsChangedEvent::KIND_RENAMED, CViewSetupsChangedEvent::KIND_CURRENT,
                                 CViewSetupsChangedEvent::KIND_MODIFIED};

// One element of an indexed list. It holds no copy of the element, just its index and a reference
// to the description in the parent CProfileListEntry, so it is valid only while that parent lives
// and the indexes have not shifted.
template <class Event>
class CProfileItemEntry : public CProjectExplorerEntrySelectedObject {
public:
    // An index past the end gives an empty text instead of a read beyond the list.
    CProfileItemEntry(const SProfileList& list, std::size_t index, SKinds kinds)
        : CProjectExplorerEntrySelectedObject(index < list.count() ? list.name(index) : CString(), list.itemIcon,
                                              nullptr),
          m_list(list), m_index(index), m_kinds(kinds),
          m_subscription(CEventManager::AddHandler<Event>(&CProfileItemEntry::OnChanged, this))
    {
        // The page is identified by its kind and the element's index, so an item whose index went
        // stale would open another element's page.
        SetPage(list.pageKind, static_cast<std::int64_t>(index));
    }
    ~CProfileItemEntry() override { m_subscription.Reset(); }
    std::vector<std::int32_t> GetStateIcons() const override
    {
        // The check covers the time between the removal of an element and the rebuild of the
        // items, when the last item's index equals the count.
        return m_index < m_list.count() ? m_list.stateIcons(m_index) : std::vector<std::int32_t>{};
    }
    void OnDoubleClick() override
    {
        if (m_index < m_list.count())
            m_list.makeCurrent(m_index);
    }

private:
    void OnChanged(Event* event)
    {
        const std::int32_t kind = event->m_nKind;
        // Tested before the index, because a change of the current element concerns two items: the
        // one that gains the mark and the one that loses it, whose index is not the event's.
        if (kind == m_kinds.current) {
            InvalidateTree(); // the check mark moves
            return;
        }
        if (event->m_nIndex != m_index)
            return;
        if (kind == m_kinds.renamed && m_index < m_list.count())
            SetText(m_list.name(m_index));
        else if (kind == m_kinds.modified)
            InvalidateTree();
    }
    // Owned by the parent list entry, not by the item.
    const SProfileList& m_list;
    std::size_t m_index;
    SKinds m_kinds;
    CEventHandlerToken m_subscription;
};

// The parent of the items of one indexed list. It handles additions and removals, which change the
// set of items; renames, modifications and a new current element are left to the items' own
// handlers.
template <class Event>
class CProfileListEntry : public CProjectExplorerEntry {
public:
    CProfileListEntry(SProfileList list, SKinds kinds)
        : CProjectExplorerEntry(list.textId), m_list(std::move(list)), m_kinds(kinds),
          m_subscription(CEventManager::AddHandler<Event>(&CProfileListEntry::OnChanged, this))
    {
        SetIcon(m_list.listIcon);
        BuildItems();
    }
    ~CProfileListEntry() override
    {
        // Unsubscribed first, so that no event can add or rebuild items while they are being taken
        // down.
        m_subscription.Reset();
        // The items refer to the list description: they go first.
        RemoveChildren(false);
    }

private:
    // Makes items for the whole list without looking for existing ones, so the entry must have no
    // children when this runs: in the constructor, or right after RemoveChildren.
    void BuildItems()
    {
        for (std::size_t i = 0; i < m_list.count(); ++i)
            AddChild(std::make_unique<CProfileItemEntry<Event>>(m_list, i, m_kinds));
    }
    void OnChanged(Event* event)
    {
        const std::int32_t kind = event->m_nKind;
        if (kind == m_kinds.added) {
            AddChild(std::make_unique<CProfileItemEntry<Event>>(m_list, static_cast<std::size_t>(event->m_nIndex), m_kinds));
        } else if (kind == m_kinds.removed) {
            // The elements behind a removed one moved up: every item is made again.
            RemoveChildren(false);
            // Example: with elements 0, 1, 2 and element 1 removed, the former element 2 is now at
            // index 1. The old item 2 would point past the end and the old item 1 would keep the
            // removed element's name, so both are replaced.
            BuildItems();
        }
    }
    // The items hold references to this object, so it must stay in place and unreplaced as long as
    // there are children.
    SProfileList m_list;
    SKinds m_kinds;
    CEventHandlerToken m_subscription;
};

// Fills an SProfileList for storages that offer GetCount() and Profiles() with a name and a
// current flag in each element. The closures keep the accessor function, not the storage it
// returns, and capture by value, so they stay usable after this call. `more` may be empty;
// otherwise it appends further state icons.
template <class Event, class Profiles>
SProfileList StorageList(std::uint32_t textId, std::int32_t listIcon, std::int32_t itemIcon, const char* pageKind,
                         Profiles& (*profiles)(), std::function<void(std::vector<std::int32_t>&, std::size_t)> more,
                         void (*select)(std::size_t))
{
    SProfileList list{textId, listIcon, itemIcon, pageKind, {}, {}, {}, {}};
    list.count = [profiles] { return profiles().GetCount(); };
    list.name = [profiles](std::size_t i) { return profiles().Profiles()[i].name; };
    list.stateIcons = [profiles, more](std::size_t i) {
        std::vector<std::int32_t> icons;
        // The check mark is pushed first, so it stands ahead of whatever `more` adds.
        if (profiles().Profiles()[i].current)
            icons.push_back(kIconCurrentProfile);
        if (more)
            more(icons, i);
        return icons;
    };
    list.makeCurrent = select;
    return list;
}

void PushIcon(std::vector<std::int32_t>& icons, std::int32_t icon)
{
    // 0 is the symmetry functions' answer for a code without a picture, not an icon id.
    if (icon != 0)
        icons.push_back(icon);
}

// --- colour setups, known by entity id ---

CColorSetup* FindSetup(std::int64_t id)
{
    // A linear search that skips null slots. A null result means the setup is no longer in the
    // list, and the callers here treat that as nothing to do or nothing to show.
    for (const auto& setup : GetColorSetups())
        if (setup && setup->GetId() == id)
            return setup.get();
    return nullptr;
}

// Shared by the double click and both menu commands. Usage 1 is display and 2 is printing, the
// same bits the icons and menu checks test.
void UseColorSetup(std::int64_t id, std::int32_t usage)
{
    CColorSetup* setup = FindSetup(id);
    if (!setup)
        return;
    SetColorSetupUsage(*setup, usage);
    // Also when the setup had the usage already: the views take it up again.
    CEventManager::PostEvent(std::make_unique<CColorSetupsChangedEvent>(id, CString(), CColorSetupsChangedEvent::KIND_USAGE));
}

// One colour setup, found by its entity id. Since ids do not shift when another setup goes, the
// entry can remove just itself and the list needs no rebuild.
class CProjectExplorerEntryColorSetup : public CProjectExplorerEntrySelectedObject {
public:
    explicit CProjectExplorerEntryColorSetup(const CColorSetup& setup)
        : CProjectExplorerEntrySelectedObject(setup.GetName(), 621, nullptr), m_id(setup.GetId()),
          m_subscription(CEventManager::AddHandler<CColorSetupsChangedEvent>(&CProjectExplorerEntryColorSetup::OnChanged, this))
    {
        SetPage("CSelectedColorSettings", m_id);
    }
    ~CProjectExplorerEntryColorSetup() override { m_subscription.Reset(); }
    std::vector<std::int32_t> GetStateIcons() const override
    {
        std::vector<std::int32_t> icons;
        if (const CColorSetup* setup = FindSetup(m_id)) {
            // The two bits are tested separately: a usage of 3 shows both icons, 620 before 622.
            if (setup->GetUsage() & 1)
                icons.push_back(620);
            if (setup->GetUsage() & 2)
                icons.push_back(622);
        }
        return icons;
    }
    void OnDoubleClick() override { UseColorSetup(m_id, 1); }
    bool GetContextMenu(SExplorerMenu& menu) override
    {
        // The check marks are not set here; OnUpdateCommandUI decides them from the setup's usage
        // at that time.
        menu.popups.push_back(SExplorerMenuItem{ID_COLOR_SETUP_MENU, CString("Color setup"),
                                                {SExplorerMenuItem{ID_COLOR_SETUP_SCREEN, CString("Use for display"), {}},
                                                 SExplorerMenuItem{ID_COLOR_SETUP_PRINTER, CString("Use for printing"), {}}}});
        return true;
    }
    void OnCommand(std::uint32_t id) override
    {
        if (id == ID_COLOR_SETUP_SCREEN)
            UseColorSetup(m_id, 1);
        else if (id == ID_COLOR_SETUP_PRINTER)
            UseColorSetup(m_id, 2);
    }
    void OnUpdateCommandUI(SExplorerCommandState& state) override
    {
        const CColorSetup* setup = FindSetup(m_id);
        // A setup that can't be found leaves its items unchecked. States of other command ids are
        // not touched.
        if (state.id == ID_COLOR_SETUP_SCREEN)
            state.check = setup && (setup->GetUsage() & 1) ? 1 : 0;
        else if (state.id == ID_COLOR_SETUP_PRINTER)
            state.check = setup && (setup->GetUsage() & 2) ? 1 : 0;
    }

private:
    void OnChanged(CColorSetupsChangedEvent* event)
    {
        if (event->m_nEntityId != m_id)
            return;
        switch (event->m_nKind) {
        case CColorSetupsChangedEvent::KIND_REMOVING:
            // Remove() destroys this entry, so no member may be used afterwards, and the function
            // returns at once instead of leaving the switch.
            Remove(); // gone: nothing after this
            return;
        case CColorSetupsChangedEvent::KIND_RENAMED:
            if (const CColorSetup* setup = FindSetup(m_id))
                SetText(setup->GetName());
            break;
        case CColorSetupsChangedEvent::KIND_USAGE:
            InvalidateTree();
            break;
        default:
            break;
        }
    }
    std::int64_t m_id;
    CEventHandlerToken m_subscription;
};

// The parent of the colour setups: it makes an entry for each setup present at construction and
// later for those added.
class CProjectExplorerEntryColorSetupList : public CProjectExplorerEntry {
public:
    CProjectExplorerEntryColorSetupList()
        : CProjectExplorerEntry(30933u),
          m_subscription(CEventManager::AddHandler<CColorSetupsChangedEvent>(&CProjectExplorerEntryColorSetupList::OnChanged, this))
    {
        SetIcon(620);
        for (const auto& setup : GetColorSetups())
            if (setup)
                AddChild(std::make_unique<CProjectExplorerEntryColorSetup>(*setup));
    }
    ~CProjectExplorerEntryColorSetupList() override { m_subscription.Reset(); }

private:
    void OnChanged(CColorSetupsChangedEvent* event)
    {
        // Removal, renaming and usage are handled by the setup's own entry, so reacting to them
        // here would do the work twice.
        if (event->m_nKind != CColorSetupsChangedEvent::KIND_ADDED)
            return;
        // The event carries the id, not the setup; if the setup can't be found, no entry is made.
        if (const CColorSetup* setup = FindSetup(event->m_nEntityId))
            AddChild(std::make_unique<CProjectExplorerEntryColorSetup>(*setup));
    }
    CEventHandlerToken m_subscription;
};

} // namespace

std::int32_t ToolSymmetryIcon(std::int32_t code)
{
    for (const SSymmetryIcons& s : kSymmetry)
        if (s.code == code)
            return s.tool;
    return 0;
}

std::int32_t ProductSymmetryIcon(std::int32_t code)
{
    for (const SSymmetryIcons& s : kSymmetry)
        if (s.code == code)
            return s.product;
    return 0;
}

std::vector<std::unique_ptr<CProjectExplorerEntry>> MakeSettingsRoots()
{
    // Comes before the first entry, since the entries below are constructed from text ids.
    RegisterExplorerStrings();
    std::vector<std::unique_ptr<CProjectExplorerEntry>> roots;

    // Global settings: the single pages, shown without a domain object.
    auto global = std::make_unique<CProjectExplorerEntry>(30528u);
    global->SetIcon(617);
    global->AddChild(std::make_unique<CProjectExplorerEntrySelectedObject>(30936, "CSelectedLanguageSettings", 924, nullptr));
    global->AddChild(std::make_unique<CProjectExplorerEntrySelectedObject>(30917, "CSelectedPrintSettings", 945, nullptr));
    global->AddChild(std::make_unique<CProjectExplorerEntrySelectedObject>(30916, "CSelectedIsoColorSettings", 623, nullptr));
    global->AddChild(std::make_unique<CProjectExplorerEntrySelectedObject>(30914, "CSelectedImageExport", 921, nullptr));
    RegisterInspectorStrings(); // "Autosave" and "Profiles" are the settings pages' texts
    global->AddChild(std::make_unique<CProjectExplorerEntrySelectedObject>(32770, "CSelectedAutosaveSettings", 924, nullptr));
    roots.push_back(std::move(global));

    auto profiles = std::make_unique<CProjectExplorerEntry>(31160u);
    profiles->SetIcon(962);
    profiles->AddChild(std::make_unique<CProjectExplorerEntryColorSetupList>());

    // Written out by hand because the view setups mark the current one by a single index in the
    // list, not by a flag in each element as StorageList expects.
    SProfileList views{30921, 960, 959, "CSelectedViewSettings", {}, {}, {}, {}};
    views.count = [] { return GetViewSetups().setups.size(); };
    views.name = [](std::size_t i) { return GetViewSetups().setups[i].name; };
    views.stateIcons = [](std::size_t i) {
        std::vector<std::int32_t> icons;
        if (GetViewSetups().current == i)
            icons.push_back(kIconCurrentProfile);
        // Example: a current setup with symmetry 6 shows 988 and then 982; with symmetry 5 it
        // shows 988 alone.
        PushIcon(icons, ToolSymmetryIcon(GetViewSetups().setups[i].tool_symmetry));
        return icons;
    };
    views.makeCurrent = [](std::size_t i) {
        SViewSetupList& list = GetViewSetups();
        // Picking the current setup again does nothing and posts no event, unlike UseColorSetup,
        // which posts one even when the usage stays the same.
        if (i >= list.setups.size() || list.current == i)
            return;
        // Set before the event is posted, so that handlers reading the list find the new current
        // setup.
        list.current = i;
        CEventManager::PostEvent(std::make_unique<CViewSetupsChangedEvent>(i, CViewSetupsChangedEvent::KIND_CURRENT));
    };
    profiles->AddChild(std::make_unique<CProfileListEntry<CViewSetupsChangedEvent>>(std::move(views), kViewSetupKinds));

    profiles->AddChild(std::make_unique<CProfileListEntry<CMDSettingsChangedEvent>>(
        StorageList<CMDSettingsChangedEvent>(
            30740, 943, 965, "CSelectedMDSettings", &GetMDProfiles,
            [](std::vector<std::int32_t>& icons, std::size_t i) {
                const SMDdesc& profile = GetMDProfiles().Profiles()[i];
                static constexpr std::int32_t kModeIcons[] = {985, 986, 987};
                // Modes 0, 1 and 2 give 985, 986 and 987. The range test keeps another stored
                // value from reading outside the table; such a profile just shows no mode icon.
                if (profile.mode >= 0 && profile.mode < 3)
                    icons.push_back(kModeIcons[profile.mode]);
                PushIcon(icons, ToolSymmetryIcon(profile.symmetry));
            },
            &SelectMDSettings),
        kProfileKinds));
    profiles->AddChild(std::make_unique<CProfileListEntry<C2DExportSettingsChangedEvent>>(
        StorageList<C2DExportSettingsChangedEvent>(30913, 964, 963, "CSelectedDrawingExport", &GetDrawingExportProfiles,
                                                   nullptr, &SelectDrawingExportSettings),
        kProfileKinds));
    profiles->AddChild(std::make_unique<CProfileListEntry<CExportSettingsChangedEvent>>(
        StorageList<CExportSettingsChangedEvent>(
            30935, 909, 989, "CSelectedExportSettings", &GetCadExportProfiles,
            [](std::vector<std::int32_t>& icons, std::size_t i) {
                const S3DExportSettingsTolmir& profile = GetCadExportProfiles().Profiles()[i];
                // The two tests overlap at 4. With symmetry 3, elements 1 gives the tool icon 983,
                // elements 2 the product icon 974, elements 4 both in that order, and elements 0
                // or 7 neither.
                if (profile.elements == 1 || profile.elements == 4)
                    PushIcon(icons, ToolSymmetryIcon(profile.symmetry));
                if (profile.elements >= 2 && profile.elements <= 6)
                    PushIcon(icons, ProductSymmetryIcon(profile.symmetry));
            },
            &SelectExportSettings),
        kProfileKinds));
    roots.push_back(std::move(profiles));
    return roots;
}
