/*
 * Holds one process-wide list of colour setups and moves it to and from a settings tree. No
 * separate variable says which setup serves the screen or the printer: it is a bit in a setup's
 * usage, so a lookup scans the list, and an assignment clears the bit throughout the list before
 * setting it on one setup. In the tree a setup is a child keyed by its name and the usages are
 * stored as names, so reading fills the list first and hands out usages afterwards.
 */
#include "foundation/settings/ColorSetups.h"

#include "foundation/StringHelpers.h"
#include "foundation/StringTable.h"
#include "foundation/settings/SettingsFile.h"
#include "foundation/settings/SettingsKeys.h"
#include "foundation/settings/SettingsStrings.h"

#include <algorithm>

namespace {

// Reading and writing a font share this table, so key names and types cannot drift apart. The last
// argument is the value a missing key gives.
const SSettingsKey<SFontDesc> kFontKeys[] = {
    IntKey("height", &SFontDesc::height, 0),
    IntKey("weight", &SFontDesc::weight, 0),
    BoolKey("italic", &SFontDesc::italic, false),
    BoolKey("underline", &SFontDesc::underline, false),
    BoolKey("strikeout", &SFontDesc::strikeout, false),
    TextKey("face", &SFontDesc::face, ""),
};

void AddBuiltIns(CColorSetupList& list)
{
    list.push_back(std::make_unique<CColorSetup>(COLORTARGET_SCREEN));
    list.push_back(std::make_unique<CColorSetup>(COLORTARGET_PRINTER));
}

CColorSetup* FindByName(const CString& name)
{
    for (const auto& setup : GetColorSetups())
        if (setup->GetName() == name)
            return setup.get();
    return nullptr;
}

// The name of the first setup with a usage bit, without giving the usage to anyone.
const CColorSetup* FindByUsage(std::int32_t usage)
{
    for (const auto& setup : GetColorSetups())
        if (setup->GetUsage() & usage)
            return setup.get();
    return nullptr;
}

} // namespace

CColorSetupList& GetColorSetups()
{
    // The lambda runs once, on the first call. It fills a local list, because calling
    // GetColorSetups() from here would re-enter the initialisation of this same static.
    static CColorSetupList list = [] {
        CColorSetupList l;
        AddBuiltIns(l);
        return l;
    }();
    return list;
}

void ResetColorSetups()
{
    CColorSetupList& list = GetColorSetups();
    // Clearing destroys the setups, so references and pointers obtained before a reset must not be
    // used after it.
    list.clear();
    AddBuiltIns(list);
}

CColorSetup& GetColorSetup(std::int32_t usage)
{
    CColorSetupList& list = GetColorSetups();
    // RemoveColorSetup may take the last setup away, and front() below needs at least one.
    if (list.empty())
        AddBuiltIns(list);
    for (const auto& setup : list)
        if (setup->GetUsage() & usage)
            return *setup;
    for (const auto& setup : list)
        setup->SetUsage(setup->GetUsage() & ~usage);
    // The bit is added to what the setup already has. If only "Screen" (usage 1) is left and usage
    // 2 is asked for, it ends with 1 | 2 = 3 and serves both.
    list.front()->SetUsage(list.front()->GetUsage() | usage);
    return *list.front();
}

void SetColorSetupUsage(CColorSetup& setup, std::int32_t usage)
{
    if (setup.GetUsage() & usage)
        return;
    // Clearing comes before setting, so one setup at most keeps the bit, and other bits survive.
    // Giving usage 2 to "Screen" turns "Printer" from 2 into 0 and "Screen" from 1 into 3.
    for (const auto& s : GetColorSetups())
        s->SetUsage(s->GetUsage() & ~usage);
    setup.SetUsage(setup.GetUsage() | usage);
}

CString sarvo::UniqueColorSetupName(const CString& proposed)
{
    return MakeUniqueName(proposed, [](const CString& name) { return FindByName(name) != nullptr; });
}

CColorSetup& AddColorSetup(const CColorSetup* source)
{
    const CString proposed = source
                                 ? FillPattern(LoadResString(IDS_COPY_OF), source->GetName())
                                 : LoadResString(IDS_UNNAMED_COLOR_SETUP);
    auto setup = source ? std::make_unique<CColorSetup>(*source) : std::make_unique<CColorSetup>(COLORTARGET_SCREEN);
    // A copy brings the usage of its source along; left in place, two setups would claim the same
    // bit and the earlier one in the list would win.
    setup->SetUsage(0);
    // The name is chosen while the setup is still outside the list, so the search cannot find the
    // new setup itself.
    setup->SetName(sarvo::UniqueColorSetupName(proposed));
    CColorSetupList& list = GetColorSetups();
    list.push_back(std::move(setup));
    // This refers to the setup, not to the vector's pointer, so it stays valid when the list grows
    // later.
    CColorSetup& added = *list.back();
    CEventManager::PostEvent(std::make_unique<CColorSetupsChangedEvent>(added.GetId(), CString(), CColorSetupsChangedEvent::KIND_ADDED));
    return added;
}

// A usage held by the erased setup goes with it; the next GetColorSetup call for that usage gives
// it to the first setup left.
bool RemoveColorSetup(std::size_t position)
{
    CColorSetupList& list = GetColorSetups();
    if (position >= list.size())
        return false;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
    return true;
}

std::ptrdiff_t FindColorSetup(const CColorSetup& setup)
{
    const CColorSetupList& list = GetColorSetups();
    // Identity is the address, not the name or the colours: a copy of a listed setup gives -1.
    const auto it = std::find_if(list.begin(), list.end(), [&setup](const auto& s) { return s.get() == &setup; });
    return it == list.end() ? -1 : it - list.begin();
}

SFontDesc ReadFontSettings(const CArchive2Node& node)
{
    SFontDesc font;
    ReadSettingsKeys(node, font, kFontKeys);
    return font;
}

void WriteFontSettings(CArchive2Node& node, const SFontDesc& font)
{
    WriteSettingsKeys(node, font, kFontKeys);
}

void ReadColorSetup(const CArchive2Node& node, CColorSetup& setup)
{
    const auto defaults = ColorDefaults();
    // Slots without a key are not stored and keep the colour the setup already has.
    for (std::size_t slot = 0; slot < defaults.size(); ++slot)
        if (defaults[slot].key)
            setup.SetSlotColor(slot, node.GetDWord(defaults[slot].key, defaults[slot].missing));
    // Without a "font" child the setup keeps its font. With one, the whole font is replaced, and
    // keys missing there take the table's defaults rather than the old font's values.
    if (const CArchive2Node* font = node.GetChild("font"))
        setup.SetFont(ReadFontSettings(*font));
}

void WriteColorSetup(CArchive2Node& node, const CColorSetup& setup)
{
    const auto defaults = ColorDefaults();
    for (std::size_t slot = 0; slot < defaults.size(); ++slot)
        if (defaults[slot].key)
            node.SetDWord(defaults[slot].key, setup.GetSlotColor(slot));
    WriteFontSettings(node.GetOrAddChild("font"), setup.GetFont());
}

void ReadColorSetups(const CArchive2Node& root)
{
    CColorSetupList& list = GetColorSetups();
    if (!root.Children().empty()) {
        // The new list is built apart and moved in at the end, so an exception while reading a
        // child leaves the current list as it was.
        CColorSetupList stored;
        for (const auto& [key, node] : root.Children()) {
            // The colours that the file does not hold keep the screen defaults.
            auto setup = std::make_unique<CColorSetup>(COLORTARGET_SCREEN);
            setup->SetName(FromSettingsKey(key));
            // A setup made for the screen target starts with the screen usage; it is taken away
            // here because only the stored names below decide who gets one.
            setup->SetUsage(0);
            ReadColorSetup(node, *setup);
            stored.push_back(std::move(setup));
        }
        list = std::move(stored);
    }
    // Usages follow the stored names; a name the list does not hold changes nothing.
    const struct {
        const char* key;
        std::int32_t usage;
    } usages[] = {{"screen", COLORSETUP_USAGE_SCREEN}, {"printer", COLORSETUP_USAGE_PRINTER}};
    for (const auto& u : usages) {
        const CArchive2Value* name = root.GetValue(u.key);
        if (!name || !name->IsType(CArchive2Value::typeString))
            continue;
        if (CColorSetup* setup = FindByName(FromSettingsKey(name->GetString())))
            SetColorSetupUsage(*setup, u.usage);
    }
}

void WriteColorSetups(CArchive2Node& root)
{
    // The name is the key, so names must be unique for each setup to have a child of its own.
    for (const auto& setup : GetColorSetups())
        WriteColorSetup(root.GetOrAddChild(ToSettingsKey(setup->GetName())), *setup);
    // FindByUsage is used instead of GetColorSetup because writing must not hand out a usage; when
    // no setup has it, the key is left out.
    if (const CColorSetup* screen = FindByUsage(COLORSETUP_USAGE_SCREEN))
        root.SetString("screen", ToSettingsKey(screen->GetName()));
    if (const CColorSetup* printer = FindByUsage(COLORSETUP_USAGE_PRINTER))
        root.SetString("printer", ToSettingsKey(printer->GetName()));
}

void LoadColorSettingsFile()
{
    CArchive2Node root;
    if (LoadSettingsFile(u"colors", root)) {
        ReadColorSetups(root);
        return;
    }
    CArchive2Node fresh;
    WriteColorSetups(fresh);
    SaveSettingsFile(u"colors", fresh);
}

void SaveColorSettingsFile()
{
    SaveSettingsFileReporting(u"colors", WriteColorSetups, LoadResString(IDS_ERROR_SAVE_COLORS));
}
