#include "foundation/settings/ViewSetups.h"

#include "foundation/StringHelpers.h"
#include "foundation/StringTable.h"
#include "foundation/settings/SettingsFile.h"
#include "foundation/settings/SettingsStrings.h"

#include <algorithm>
#include <memory>

namespace {

struct SStandardSetup {
    std::int32_t identifier;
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

// A stored setup starts from this record before its keys are read.
SViewSetup StoredSetupStart(const CString& name)
{
    SViewSetup v;
    v.name = name;
    v.ref_dist = 50.0;
    v.show_product = true;
    v.product_wire = true;
    return v;
}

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
    const std::int32_t keep = identifier;
    *this = SViewSetup();
    name = LoadResString(IDS_VIEW_SETUP);
    identifier = keep;
}

SViewSetupList& GetViewSetups()
{
    static SViewSetupList list;
    return list;
}

void ReadViewSetup(const CArchive2Node& node, SViewSetup& v)
{
    std::int32_t identifier = 0;
    for (const SStandardSetup& s : kStandard)
        if (v.name == LoadResString(s.nameId))
            identifier = s.identifier;
    v.identifier = node.GetInt("identifier", identifier);
    v.extra_angle = node.GetDouble("extra_angle", 0.0);
    v.ref_dist = node.GetDouble("ref_dist", 50.0);
    v.show_ref = node.GetBool("show_ref", true);
    v.ref_number = static_cast<std::uint8_t>(node.GetInt("ref_number", 0));
    v.tool_solid = node.GetBool("tool_solid", false);
    v.tool_wire = node.GetBool("tool_wire", false);
    v.tool_symmetry = static_cast<std::int32_t>(node.GetDWord("tool_symmetry", 12));
    v.tool_flat = node.GetBool("tool_flat", false);
    v.show_product = node.GetBool("show_product", true);
    v.product_solid = node.GetBool("product_solid", true);
    v.product_wire = node.GetBool("product_wire", true);
    v.product_symmetry = static_cast<std::int32_t>(node.GetDWord("product_symmetry", 15));
    v.show_ic = node.GetBool("show_ic", true);
    v.ic_extra_angle = static_cast<std::uint8_t>(node.GetDWord("ic_extra_angle", 0));
    v.ic_same_pos = node.GetBool("ic_same_pos", false);
}

void WriteViewSetup(CArchive2Node& node, const SViewSetup& v)
{
    node.SetInt("identifier", v.identifier);
    node.SetDouble("extra_angle", v.extra_angle);
    node.SetDouble("ref_dist", v.ref_dist);
    node.SetBool("show_ref", v.show_ref);
    node.SetInt("ref_number", v.ref_number);
    node.SetBool("tool_solid", v.tool_solid);
    node.SetBool("tool_wire", v.tool_wire);
    node.SetBool("tool_flat", v.tool_flat);
    node.SetDWord("tool_symmetry", static_cast<std::uint32_t>(v.tool_symmetry));
    node.SetBool("show_product", v.show_product);
    node.SetBool("product_solid", v.product_solid);
    node.SetBool("product_wire", v.product_wire);
    node.SetDWord("product_symmetry", static_cast<std::uint32_t>(v.product_symmetry));
    node.SetBool("show_ic", v.show_ic);
    node.SetBool("ic_same_pos", v.ic_same_pos);
    node.SetDWord("ic_extra_angle", v.ic_extra_angle);
}

void LoadViewSetups()
{
    SViewSetupList& list = GetViewSetups();
    CArchive2Node root;
    if (!LoadSettingsFile(u"view_setups", root)) {
        list.current = 0;
        return;
    }
    list.setups.clear();
    for (const auto& [key, node] : root.Children()) {
        SViewSetup v = StoredSetupStart(FromSettingsKey(key));
        ReadViewSetup(node, v);
        list.setups.push_back(std::move(v));
    }
    const auto current = static_cast<std::uint32_t>(root.GetInt("current_view_idx", 0));
    list.current = current < list.setups.size() ? current : 0;
}

void WriteViewSetups(CArchive2Node& root)
{
    const SViewSetupList& list = GetViewSetups();
    for (const SViewSetup& v : list.setups)
        WriteViewSetup(root.GetOrAddChild(ToSettingsKey(v.name)), v);
    // Loading appends the setups in the file's name order: store the current setup's place in
    // that order, so the same setup is current after the next start.
    const bool valid = list.current < list.setups.size();
    root.SetInt("current_view_idx", valid ? ChildPosition(root, ToSettingsKey(list.setups[list.current].name)) : 0);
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
        const bool present = std::any_of(list.setups.begin(), list.setups.end(),
                                         [&s](const SViewSetup& v) { return v.identifier == s.identifier; });
        if (present)
            continue;
        SViewSetup v = StandardSetup(s);
        v.name = UniqueAmongOthers(v.name, list.setups.size());
        list.setups.push_back(std::move(v));
        added = true;
    }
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
    Post(list.setups.size() - 1, CViewSetupsChangedEvent::KIND_ADDED);
    return list.setups.size() - 1;
}

bool RemoveViewSetup(std::size_t index)
{
    SViewSetupList& list = GetViewSetups();
    if (index >= list.setups.size() || index == list.current)
        return false;
    list.setups.erase(list.setups.begin() + static_cast<std::ptrdiff_t>(index));
    Post(index, CViewSetupsChangedEvent::KIND_DELETED); // the handler moves the current index along
    return true;
}

bool RenameViewSetup(std::size_t index, const CString& name)
{
    SViewSetupList& list = GetViewSetups();
    if (index >= list.setups.size())
        return false;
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
    Post(0, CViewSetupsChangedEvent::KIND_CURRENT);
    return true;
}

void SaveViewSetupsOnChange(CViewSetupsChangedEvent* event)
{
    SViewSetupList& list = GetViewSetups();
    if (event->m_nKind == CViewSetupsChangedEvent::KIND_DELETED && list.current >= event->m_nIndex && list.current > 0)
        --list.current;
    SaveViewSetups();
}

CString GetTemperatureLabel(bool cold)
{
    return LoadResString(cold ? IDS_TEMPERATURE_COLD : IDS_TEMPERATURE_WARM);
}
