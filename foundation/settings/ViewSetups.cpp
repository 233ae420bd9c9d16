/*
 * Keeps the process-wide list of view setups in step with its settings file and with the index of
 * the current setup. Loading rebuilds the list from the file's tree, after which the standard
 * setups are topped up, so that step has to follow the load. Edits change the list at once and
 * post an event; the handler of that event does the saving. Since events arrive later than the
 * edits, removals leave a record in the list that tells the handler the index has already been
 * moved.
 */
#include "foundation/settings/ViewSetups.h"

#include "foundation/StringHelpers.h"
#include "foundation/StringTable.h"
#include "foundation/settings/SettingsFile.h"
#include "foundation/settings/SettingsKeys.h"
#include "foundation/settings/SettingsStrings.h"

#include <algorithm>
#include <memory>

namespace {

struct SStandardSetup {
    std::int32_t identifier;
    // Held as a string number and looked up at each use, so a name follows whichever string table
    // is loaded by then.
    std::uint32_t nameId;
    double ref_dist;
    bool show_ref;
    std::uint8_t ref_number;
    bool tool_solid;
    bool tool_flat;
    bool show_product;
    bool show_ic;
    std::uint8_t ic_extra_angle;
};

// What differs between the standard setups; all have extra_angle 0, no tool wires, tool
// symmetry 12, solid and wire products of symmetry 15 and no common contact position.
const SStandardSetup kStandard[] = {
    {1, IDS_VIEW_STANDARD, 50.0, true, 0, false, false, false, false, 0},
    {2, IDS_VIEW_CLASSIC, 0.0, false, 0, false, false, false, false, 0},
    {3, IDS_VIEW_PRODUCT, 50.0, true, 1, true, false, true, true, 2},
    {4, IDS_VIEW_FLAT, 0.0, false, 0, false, true, false, false, 0},
};

SViewSetup StandardSetup(const SStandardSetup& s)
{
    // SetDefaults comes first because it resets the whole record; the table's values then replace
    // what differs, and the symmetries and other shared values stay as the defaults leave them.
    SViewSetup v;
    v.SetDefaults();
    v.name = LoadResString(s.nameId);
    v.identifier = s.identifier;
    v.ref_dist = s.ref_dist;
    v.show_ref = s.show_ref;
    v.ref_number = s.ref_number;
    v.tool_solid = s.tool_solid;
    v.tool_flat = s.tool_flat;
    v.show_product = s.show_product;
    v.product_wire = true;
    v.show_ic = s.show_ic;
    v.ic_extra_angle = s.ic_extra_angle;
    return v;
}

using V = SViewSetup;

// The keys of a setup, with what a reader takes when one is missing; "identifier" keeps the
// value that the setup's name gives.
const SSettingsKey<SViewSetup> kSetupKeys[] = {
    IntKey("identifier", &V::identifier, Keep()),
    DoubleKey("extra_angle", &V::extra_angle, 0.0),
    DoubleKey("ref_dist", &V::ref_dist, 50.0),
    BoolKey("show_ref", &V::show_ref, true),
    IntKey("ref_number", &V::ref_number, 0),
    BoolKey("tool_solid", &V::tool_solid, false),
    BoolKey("tool_wire", &V::tool_wire, false),
    DWordKey("tool_symmetry", &V::tool_symmetry, 12),
    BoolKey("tool_flat", &V::tool_flat, false),
    BoolKey("show_product", &V::show_product, true),
    BoolKey("product_solid", &V::product_solid, true),
    BoolKey("product_wire", &V::product_wire, true),
    DWordKey("product_symmetry", &V::product_symmetry, 15),
    BoolKey("show_ic", &V::show_ic, true),
    DWordKey("ic_extra_angle", &V::ic_extra_angle, 0),
    BoolKey("ic_same_pos", &V::ic_same_pos, false),
};

// A stored setup starts from this record before its keys are read.
SViewSetup StoredSetupStart(const CString& name)
{
    // These three values differ from the member defaults of SViewSetup and match the fallbacks in
    // kSetupKeys.
    SViewSetup v;
    v.name = name;
    v.ref_dist = 50.0;
    v.show_product = true;
    v.product_wire = true;
    return v;
}

// `self` is the index of the setup being named, so a setup never collides with its own name.
// Passing the list's size excludes nothing, which suits a setup not yet in the list.
CString UniqueAmongOthers(const CString& name, std::size_t self)
{
    const auto& setups = GetViewSetups().setups;
    return MakeUniqueName(name, [&setups, self](const CString& candidate) {
        for (std::size_t i = 0; i < setups.size(); ++i)
            if (i != self && setups[i].name == candidate)
                return true;
        return false;
    });
}

void Post(std::uint64_t index, CViewSetupsChangedEvent::EKind kind)
{
    CEventManager::PostEvent(std::make_unique<CViewSetupsChangedEvent>(index, kind));
}

} // namespace

void SViewSetup::SetDefaults()
{
    // The assignment below resets every member, the identifier included, so it is carried across.
    const std::int32_t keep = identifier;
    *this = SViewSetup();
    name = LoadResString(IDS_VIEW_SETUP);
    identifier = keep;
}

SViewSetupList& GetViewSetups()
{
    // Built on the first call, so other code may use it regardless of the order in which statics
    // are initialized.
    static SViewSetupList list;
    return list;
}

std::size_t GetCurrentViewSetupIndex()
{
    const SViewSetupList& list = GetViewSetups();
    // An index past the end is held to the last setup: 5 in a list of 3 gives 2. For an empty list
    // the 0 is not a valid index, so check for emptiness before using it.
    return list.setups.empty() ? 0 : std::min<std::size_t>(list.current, list.setups.size() - 1);
}

const SViewSetup* GetCurrentViewSetup()
{
    const SViewSetupList& list = GetViewSetups();
    // The pointer goes into the vector, so adding or removing a setup may invalidate it; fetch it
    // again after such a change.
    return list.setups.empty() ? nullptr : &list.setups[GetCurrentViewSetupIndex()];
}

void ReadViewSetup(const CArchive2Node& node, SViewSetup& v)
{
    // The caller must have set v.name already: a setup without an "identifier" key gets its
    // identifier from its name, so "Flat view" gives 4 under the English texts and an unknown name
    // gives 0. A stored key then overrides this.
    v.identifier = 0;
    for (const SStandardSetup& s : kStandard)
        if (v.name == LoadResString(s.nameId))
            v.identifier = s.identifier;
    ReadSettingsKeys(node, v, kSetupKeys);
}

void WriteViewSetup(CArchive2Node& node, const SViewSetup& v)
{
    WriteSettingsKeys(node, v, kSetupKeys);
}

void LoadViewSetups()
{
    SViewSetupList& list = GetViewSetups();
    CArchive2Node root;
    if (!LoadSettingsFile(u"view_setups", root)) {
        // The setups already held stay; only the index goes back to the first.
        list.current = 0;
        return;
    }
    list.setups.clear();
    for (const auto& [key, node] : root.Children()) {
        SViewSetup v = StoredSetupStart(FromSettingsKey(key));
        ReadViewSetup(node, v);
        list.setups.push_back(std::move(v));
    }
    // As an unsigned number a negative index becomes very large (-1 gives 4294967295), so the
    // single comparison below turns it into 0 as well.
    const auto current = static_cast<std::uint32_t>(root.GetInt("current_view_idx", 0));
    list.current = current < list.setups.size() ? current : 0;
}

void WriteViewSetups(CArchive2Node& root)
{
    // Two setups of one name would share a child and the later would overwrite the earlier, which
    // is why adding and renaming keep names unique.
    for (const SViewSetup& v : GetViewSetups().setups)
        WriteViewSetup(root.GetOrAddChild(ToSettingsKey(v.name)), v);
    // Loading appends the setups in the file's name order: store the current setup's place in
    // that order, so the same setup is current after the next start.
    const SViewSetup* current = GetCurrentViewSetup();
    // With setups B and A in the list and B current, the list index is 0, but B comes second in
    // name order, so 1 is stored.
    root.SetInt("current_view_idx", current ? ChildPosition(root, ToSettingsKey(current->name)) : 0);
}

void SaveViewSetups()
{
    SaveSettingsFileReporting(u"view_setups", WriteViewSetups, LoadResString(IDS_ERROR_SAVE_VIEWSETUPS));
}

void CreateDefaultViewSetups()
{
    SViewSetupList& list = GetViewSetups();
    bool added = false;
    for (const SStandardSetup& s : kStandard) {
        // Presence goes by identifier, not by name, so a standard setup that the user renamed is
        // not added a second time.
        const bool present = std::any_of(list.setups.begin(), list.setups.end(),
                                         [&s](const SViewSetup& v) { return v.identifier == s.identifier; });
        if (present)
            continue;
        SViewSetup v = StandardSetup(s);
        v.name = UniqueAmongOthers(v.name, list.setups.size());
        list.setups.push_back(std::move(v));
        added = true;
    }
    // By now the list holds at least the standard setups, so 0 is a valid index.
    if (list.current >= list.setups.size())
        list.current = 0;
    if (added)
        SaveViewSetups();
}

std::size_t AddViewSetup(const SViewSetup& setup)
{
    SViewSetupList& list = GetViewSetups();
    SViewSetup v = setup;
    v.name = UniqueAmongOthers(v.name, list.setups.size());
    list.setups.push_back(std::move(v));
    // The new setup goes to the end, so the current index and all earlier indices keep their
    // meaning.
    Post(list.setups.size() - 1, CViewSetupsChangedEvent::KIND_ADDED);
    return list.setups.size() - 1;
}

bool RemoveViewSetup(std::size_t index)
{
    SViewSetupList& list = GetViewSetups();
    // Taken before the erase, while the held index still refers to the old positions.
    const std::size_t current = GetCurrentViewSetupIndex();
    if (index >= list.setups.size() || index == current)
        return false;
    list.setups.erase(list.setups.begin() + static_cast<std::ptrdiff_t>(index));
    // With setup 3 current, removing setup 1 shifts it to position 2, so the index follows;
    // removing setup 4 leaves it at 3.
    list.current = current > index ? current - 1 : current;
    // Queued in the order of the removals, because the handler compares each deletion event with
    // the front entry.
    list.followed_removals.push_back(index);
    Post(index, CViewSetupsChangedEvent::KIND_DELETED);
    return true;
}

bool RenameViewSetup(std::size_t index, const CString& name)
{
    SViewSetupList& list = GetViewSetups();
    if (index >= list.setups.size())
        return false;
    // Passing the setup's own index lets it be renamed to the name it already has without being
    // altered.
    list.setups[index].name = UniqueAmongOthers(name, index);
    Post(index, CViewSetupsChangedEvent::KIND_RENAMED);
    return true;
}

bool SelectViewSetup(std::size_t index)
{
    SViewSetupList& list = GetViewSetups();
    if (index >= list.setups.size())
        return false;
    list.current = index;
    // The handler here reads the event's index for deletions only, so 0 is just a filler; the
    // selection itself is in list.current.
    Post(0, CViewSetupsChangedEvent::KIND_CURRENT);
    return true;
}

void SaveViewSetupsOnChange(CViewSetupsChangedEvent* event)
{
    SViewSetupList& list = GetViewSetups();
    if (event->m_nKind == CViewSetupsChangedEvent::KIND_DELETED) {
        // A match means RemoveViewSetup has moved the index already, so the entry is only used up.
        // Otherwise the index is moved here: with 3 current, removing 1 or 3 gives 2, while 0
        // stays 0.
        if (!list.followed_removals.empty() && list.followed_removals.front() == event->m_nIndex)
            list.followed_removals.pop_front();
        else if (list.current >= event->m_nIndex && list.current > 0)
            --list.current;
        // Brings the index back inside the list in case it still points past the end.
        list.current = GetCurrentViewSetupIndex();
    }
    // Runs for every kind of event, so additions, renames and selections reach the file too.
    SaveViewSetups();
}

CString GetTemperatureLabel(bool cold)
{
    return LoadResString(cold ? IDS_TEMPERATURE_COLD : IDS_TEMPERATURE_WARM);
}
