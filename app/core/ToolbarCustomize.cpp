/*
 * Keeps the user's toolbar changes as differences from a fixed table: hidden own buttons and added
 * commands per built-in toolbar, plus a list of user toolbars ordered by id. Buttons joins the
 * table with the additions, and ShownButtons takes the hidden ones out. ExportValues turns the
 * state into texts under the key functions, and ImportValues rebuilds it through SetShown and
 * AddButton, whose checks drop numbers that do not belong. A toolbar whose last change is undone
 * loses its map entry, because IsDefault and the comparison go by the entries themselves.
 */
#include "app/core/ToolbarCustomize.h"

#include <algorithm>
#include <charconv>

CToolbarCustomization::CToolbarCustomization() : CToolbarCustomization(MainFrameToolbars()) {}

CToolbarCustomization::CToolbarCustomization(std::span<const SToolbarDesc> toolbars) : m_toolbars(toolbars) {}

const SToolbarDesc* CToolbarCustomization::FindToolbar(std::int32_t windowId) const
{
    for (const SToolbarDesc& desc : m_toolbars)
        if (desc.windowId == windowId)
            return &desc;
    return nullptr;
}

// The pointer leads into m_userToolbars, so it should be used before a toolbar is created or
// deleted.
const SUserToolbar* CToolbarCustomization::FindUserToolbar(std::int32_t windowId) const
{
    for (const SUserToolbar& bar : m_userToolbars)
        if (bar.windowId == windowId)
            return &bar;
    return nullptr;
}

namespace {

template <class Range>
bool Contains(const Range& range, std::int32_t value)
{
    return std::find(std::begin(range), std::end(range), value) != std::end(range);
}

// Calls `take` with each decimal number of a comma-separated list; other items are left out.
template <class Take>
void ForEachNumber(std::string_view value, Take take)
{
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        std::string_view item = value.substr(0, comma);
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        std::int32_t number = 0;
        // The whole item has to be a number: "12, 7a,,9" yields 12 and 9. A value too large for 32
        // bits is left out as well, through the error code.
        const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), number);
        if (error == std::errc() && end == item.data() + item.size())
            take(number);
    }
}

std::string JoinNumbers(const std::vector<std::int32_t>& numbers)
{
    // An empty list gives an empty text, which ForEachNumber reads back as no numbers.
    std::string value;
    for (std::int32_t number : numbers) {
        if (!value.empty())
            value += ',';
        value += std::to_string(number);
    }
    return value;
}

std::string IdKey(const char* prefix, std::int32_t windowId)
{
    return std::string(prefix) + std::to_string(windowId);
}

} // namespace

bool CToolbarCustomization::IsShown(std::int32_t windowId, std::int32_t button) const
{
    // Shown is the default, so an unknown toolbar or button counts as shown too; RemoveButton has
    // to allow for that.
    const auto it = m_hidden.find(windowId);
    return it == m_hidden.end() || !it->second.contains(button);
}

void CToolbarCustomization::SetShown(std::int32_t windowId, std::int32_t button, bool shown)
{
    const SToolbarDesc* desc = FindToolbar(windowId);
    // Hiding is for buttons of the table. Added commands and the buttons of user toolbars are
    // taken away with RemoveButton instead, so their ids have no place in m_hidden.
    if (!desc || !Contains(desc->buttons, button))
        return;
    if (!shown) {
        m_hidden[windowId].insert(button);
        return;
    }
    const auto it = m_hidden.find(windowId);
    if (it == m_hidden.end())
        return;
    it->second.erase(button);
    if (it->second.empty())
        m_hidden.erase(it);
}

std::vector<std::int32_t> CToolbarCustomization::Buttons(std::int32_t windowId) const
{
    // The result still holds hidden buttons: the table's in their order, then the added ones in
    // the order they were added. An unknown id gives an empty list.
    if (const SUserToolbar* user = FindUserToolbar(windowId))
        return user->buttons;
    std::vector<std::int32_t> buttons;
    if (const SToolbarDesc* desc = FindToolbar(windowId)) {
        buttons.assign(desc->buttons.begin(), desc->buttons.end());
        if (const auto added = m_added.find(windowId); added != m_added.end())
            buttons.insert(buttons.end(), added->second.begin(), added->second.end());
    }
    return buttons;
}

std::vector<std::int32_t> CToolbarCustomization::ShownButtons(std::int32_t windowId) const
{
    std::vector<std::int32_t> shown = Buttons(windowId);
    std::erase_if(shown, [&](std::int32_t button) { return !IsShown(windowId, button); });
    return shown;
}

bool CToolbarCustomization::IsAddedButton(std::int32_t windowId, std::int32_t command) const
{
    if (const SUserToolbar* user = FindUserToolbar(windowId))
        return Contains(user->buttons, command);
    const auto added = m_added.find(windowId);
    return added != m_added.end() && Contains(added->second, command);
}

bool CToolbarCustomization::AddButton(std::int32_t windowId, std::int32_t command)
{
    // An own button is not recorded as added; asking for it brings it back if it was hidden, and
    // the result says whether that changed anything.
    if (const SToolbarDesc* desc = FindToolbar(windowId); desc && Contains(desc->buttons, command)) {
        const bool wasHidden = !IsShown(windowId, command);
        SetShown(windowId, command, true);
        return wasHidden;
    }
    if (!IsCommand(command) || IsAddedButton(windowId, command))
        return false;
    for (SUserToolbar& user : m_userToolbars)
        if (user.windowId == windowId) {
            user.buttons.push_back(command);
            return true;
        }
    // Checked before the map is touched, since indexing m_added would create an entry for an
    // unknown toolbar.
    if (!FindToolbar(windowId))
        return false;
    m_added[windowId].push_back(command);
    return true;
}

bool CToolbarCustomization::RemoveButton(std::int32_t windowId, std::int32_t command)
{
    for (SUserToolbar& user : m_userToolbars)
        if (user.windowId == windowId)
            return std::erase(user.buttons, command) != 0;
    // An added command is dropped altogether, whereas an own button of the table can merely be
    // hidden, which is what the steps after this block do.
    if (const auto added = m_added.find(windowId); added != m_added.end() && std::erase(added->second, command) != 0) {
        if (added->second.empty())
            m_added.erase(added);
        return true;
    }
    const bool wasShown = IsShown(windowId, command);
    SetShown(windowId, command, false);
    // Looks again instead of trusting the call: for a button the toolbar does not have, SetShown
    // does nothing, the button still counts as shown, and the result is false.
    return wasShown && !IsShown(windowId, command);
}

void CToolbarCustomization::ResetToolbar(std::int32_t windowId)
{
    m_hidden.erase(windowId);
    m_added.erase(windowId);
}

void CToolbarCustomization::ResetAll()
{
    // User toolbars and the text label setting stay as they are, which is why ImportValues clears
    // the user toolbars itself.
    m_hidden.clear();
    m_added.clear();
}

bool CToolbarCustomization::IsDefault(std::int32_t windowId) const
{
    return !m_hidden.contains(windowId) && !m_added.contains(windowId);
}

bool CToolbarCustomization::IsDefault() const
{
    return m_hidden.empty() && m_added.empty();
}

std::int32_t CToolbarCustomization::CreateUserToolbar(std::string_view name)
{
    // With the first, second and fourth id taken, the walk stops at the fourth's entry holding the
    // third id, and inserting there keeps the list in order. When no gap is left, the id runs past
    // the range and the result is 0.
    std::int32_t windowId = ID_USER_TOOLBAR_FIRST;
    auto at = m_userToolbars.begin();
    // The list is ordered by id: the first gap is the lowest free id.
    while (at != m_userToolbars.end() && at->windowId == windowId) {
        ++at;
        ++windowId;
    }
    if (!IsUserToolbarId(windowId))
        return 0;
    m_userToolbars.insert(at, SUserToolbar{windowId, CleanToolbarName(name), {}});
    return windowId;
}

bool CToolbarCustomization::RenameUserToolbar(std::int32_t windowId, std::string_view name)
{
    for (SUserToolbar& user : m_userToolbars)
        if (user.windowId == windowId) {
            // The cleaned name may turn out empty, and names already in use are not refused; the
            // result just tells whether the toolbar exists.
            user.name = CleanToolbarName(name);
            return true;
        }
    return false;
}

bool CToolbarCustomization::DeleteUserToolbar(std::int32_t windowId)
{
    // The id becomes free, and a later CreateUserToolbar can hand it out again.
    return std::erase_if(m_userToolbars, [windowId](const SUserToolbar& user) { return user.windowId == windowId; }) != 0;
}

std::string CToolbarCustomization::StoredValue(std::int32_t windowId) const
{
    std::vector<std::int32_t> hidden;
    // Going through the table gives the numbers in toolbar order, whatever the order of the set. A
    // user toolbar is not in the table and gives an empty text.
    if (const SToolbarDesc* desc = FindToolbar(windowId))
        for (std::int32_t button : desc->buttons)
            if (!IsShown(windowId, button))
                hidden.push_back(button);
    return JoinNumbers(hidden);
}

std::size_t CToolbarCustomization::LoadStoredValue(std::int32_t windowId, std::string_view value)
{
    // The value replaces the earlier hidden set instead of adding to it. The count is of distinct
    // buttons accepted: "5,5,99" gives 1 when 5 belongs to the toolbar and 99 does not.
    m_hidden.erase(windowId);
    if (!FindToolbar(windowId))
        return 0;
    ForEachNumber(value, [&](std::int32_t button) { SetShown(windowId, button, false); });
    const auto it = m_hidden.find(windowId);
    return it == m_hidden.end() ? 0 : it->second.size();
}

CToolbarCustomization::StoredValues CToolbarCustomization::ExportValues() const
{
    StoredValues values;
    for (const SToolbarDesc& desc : m_toolbars) {
        values[HiddenButtonsKey(desc.windowId)] = StoredValue(desc.windowId);
        const auto added = m_added.find(desc.windowId);
        values[AddedButtonsKey(desc.windowId)] = added == m_added.end() ? std::string() : JoinNumbers(added->second);
    }
    for (std::int32_t windowId = ID_USER_TOOLBAR_FIRST; windowId <= ID_USER_TOOLBAR_LAST; ++windowId) {
        const SUserToolbar* user = FindUserToolbar(windowId);
        // An unused id gets no value rather than an empty text, because ImportValues takes any
        // name that is present, even an empty one, as a toolbar that exists.
        values[UserToolbarNameKey(windowId)] = user ? std::optional(user->name) : std::nullopt;
        values[UserToolbarButtonsKey(windowId)] = user ? std::optional(JoinNumbers(user->buttons)) : std::nullopt;
    }
    values[kTextLabelsKey] = m_textLabels ? "1" : "0";
    return values;
}

void CToolbarCustomization::ImportValues(const std::function<std::optional<std::string>(const std::string& key)>& read)
{
    ResetAll();
    m_userToolbars.clear();
    for (const SToolbarDesc& desc : m_toolbars) {
        if (const std::optional<std::string> hidden = read(HiddenButtonsKey(desc.windowId)))
            LoadStoredValue(desc.windowId, *hidden);
        // The hidden list is already loaded here. Passing an own button to AddButton would show it
        // again and undo that, hence the test inside.
        if (const std::optional<std::string> added = read(AddedButtonsKey(desc.windowId)))
            ForEachNumber(*added, [&](std::int32_t command) {
                // An own button is not added again, hidden or not.
                if (!Contains(desc.buttons, command))
                    AddButton(desc.windowId, command);
            });
    }
    for (std::int32_t windowId = ID_USER_TOOLBAR_FIRST; windowId <= ID_USER_TOOLBAR_LAST; ++windowId) {
        const std::optional<std::string> name = read(UserToolbarNameKey(windowId));
        if (!name)
            continue;
        // The toolbar has to be in the list before its commands are added, as AddButton looks it
        // up there. Going through the ids upwards leaves the list in the order CreateUserToolbar
        // relies on.
        m_userToolbars.push_back(SUserToolbar{windowId, CleanToolbarName(*name), {}});
        if (const std::optional<std::string> buttons = read(UserToolbarButtonsKey(windowId)))
            ForEachNumber(*buttons, [&](std::int32_t command) { AddButton(windowId, command); });
    }
    // A missing value compares unequal to "1", so labels are off unless they were stored as on.
    m_textLabels = read(kTextLabelsKey) == "1";
}

bool CToolbarCustomization::operator==(const CToolbarCustomization& other) const
{
    // Compares the user's changes, not the table they apply to.
    return m_hidden == other.m_hidden && m_added == other.m_added && m_userToolbars == other.m_userToolbars &&
           m_textLabels == other.m_textLabels;
}

std::string HiddenButtonsKey(std::int32_t windowId)
{
    // The id follows the prefix directly, as in "/Toolbars/Hidden59392". A changed prefix would
    // leave values stored under the old key unread.
    return IdKey("/Toolbars/Hidden", windowId);
}

std::string AddedButtonsKey(std::int32_t windowId)
{
    return IdKey("/Toolbars/Added", windowId);
}

std::string UserToolbarNameKey(std::int32_t windowId)
{
    return IdKey("/Toolbars/UserName", windowId);
}

std::string UserToolbarButtonsKey(std::int32_t windowId)
{
    return IdKey("/Toolbars/UserButtons", windowId);
}

std::string CleanToolbarName(std::string_view name)
{
    // Control bytes go first, so that spaces standing behind a leading tab are then found as
    // leading spaces.
    std::string printable;
    for (const char c : name)
        if (const auto byte = static_cast<unsigned char>(c); byte >= 0x20 && byte != 0x7F)
            printable += c;
    const std::size_t first = printable.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    std::string clean;
    std::size_t characters = 0;
    // Counts characters, not bytes: a two-byte UTF-8 letter counts once, and the cut falls before
    // a starting byte, so well-formed text is not split inside a character.
    for (const char c : std::string_view(printable).substr(first)) {
        // A character starts at every byte that does not continue one.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++characters > kMaxToolbarNameLength)
            break;
        clean += c;
    }
    // Trailing spaces are trimmed after the cut, because the cut itself can leave a space at the
    // end.
    clean.erase(clean.find_last_not_of(' ') + 1);
    return clean;
}

std::vector<std::string> DistinctEntryTexts(std::span<const SButtonTexts> texts)
{
    // Counting needs a pass of its own, since a repeat may come later in the list. Short texts
    // "Copy", "Copy", "Open" give the status texts for the first two and "Open" for the third; a
    // repeated entry without a status text keeps its short one. Entries stay at the index of their
    // input.
    std::map<std::string, int> uses;
    for (const SButtonTexts& text : texts)
        ++uses[text.shortText];
    std::vector<std::string> entries;
    entries.reserve(texts.size());
    for (const SButtonTexts& text : texts)
        entries.push_back(uses[text.shortText] > 1 && !text.statusText.empty() ? text.statusText : text.shortText);
    return entries;
}
