#pragma once
// What the user changed on the main frame's toolbars, and how that is kept in the workspace file.
//
// - Built-in toolbars: each of their own buttons can be hidden, and any command of the menus can
//   be added after them. Reset gives a toolbar back its own buttons only.
// - User toolbars: up to ten, window ids 59432-59441, each with a name and the menu commands the
//   user put on it, in the user's order.
// - Text labels: every toolbar shows each button's text under its icon.
//
// A command may be put on a toolbar only when it is one of SetCommands' (the menus' commands);
// a toolbar holds each command once.
//
// Stored form, one value per key (ExportValues/ImportValues):
//   /Toolbars/Hidden<id>       built-in toolbar <id>: its hidden buttons, in its own order
//   /Toolbars/Added<id>        built-in toolbar <id>: the commands added after its buttons
//   /Toolbars/UserName<id>     user toolbar <id> (59432-59441) exists; its name (may be empty)
//   /Toolbars/UserButtons<id>  user toolbar <id>: its commands
//   /Toolbars/TextLabels       "1": text labels on; anything else: off
// Lists are command numbers in decimal separated by commas ("20351,20352"). On reading, what is
// not a number, not allowed there or a repeat is left out; keys of other ids are never read, so
// a damaged or hostile file gives at most ten user toolbars holding known commands. A name loses
// its control characters and surrounding spaces and is cut to kMaxToolbarNameLength characters.

#include "app/core/MainFrameLayout.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// "Customize ..." on every toolbar's overflow menu, the toolbars' context menu and View > Toolbars.
inline constexpr std::int32_t ID_TOOLBAR_CUSTOMIZE = 2030;
inline constexpr std::uint32_t IDS_TOOLBAR_CUSTOMIZE = 31329;

// The window ids of the user toolbars; each also shows or hides its toolbar from the menus.
inline constexpr std::int32_t ID_USER_TOOLBAR_FIRST = 59432;
inline constexpr std::int32_t ID_USER_TOOLBAR_LAST = 59441;
inline constexpr std::size_t kMaxUserToolbars = ID_USER_TOOLBAR_LAST - ID_USER_TOOLBAR_FIRST + 1;
inline constexpr std::size_t kMaxToolbarNameLength = 64; // characters

inline constexpr bool IsUserToolbarId(std::int32_t windowId)
{
    return windowId >= ID_USER_TOOLBAR_FIRST && windowId <= ID_USER_TOOLBAR_LAST;
}

struct SUserToolbar {
    std::int32_t windowId = 0;
    std::string name; // UTF-8; empty: the window shows a default name
    std::vector<std::int32_t> buttons;
    bool operator==(const SUserToolbar&) const = default;
};

class CToolbarCustomization {
public:
    // Over the main frame's toolbars.
    CToolbarCustomization();
    // Over the given toolbars (their descriptions must outlive this object).
    explicit CToolbarCustomization(std::span<const SToolbarDesc> toolbars);

    std::span<const SToolbarDesc> Toolbars() const { return m_toolbars; }
    const SToolbarDesc* FindToolbar(std::int32_t windowId) const;

    // The commands that may be put on toolbars.
    void SetCommands(std::set<std::int32_t> commands) { m_commands = std::move(commands); }
    bool IsCommand(std::int32_t command) const { return m_commands.contains(command); }

    // False only for a button of a built-in toolbar that the user hid.
    bool IsShown(std::int32_t windowId, std::int32_t button) const;
    // Ignores buttons the toolbar does not have of its own.
    void SetShown(std::int32_t windowId, std::int32_t button, bool shown);
    // What the dialog lists for a toolbar: a built-in one's own buttons, then the commands added
    // to it; a user toolbar's commands.
    std::vector<std::int32_t> Buttons(std::int32_t windowId) const;
    // What the toolbar shows, in that order.
    std::vector<std::int32_t> ShownButtons(std::int32_t windowId) const;
    // Puts `command` on the toolbar (a hidden own button is shown again); false when nothing
    // changed: no such toolbar, a command that is not allowed, or one already there.
    bool AddButton(std::int32_t windowId, std::int32_t command);
    // Takes an added command off (an own button of a built-in toolbar is hidden instead).
    bool RemoveButton(std::int32_t windowId, std::int32_t command);
    // An added command or a user toolbar's command, rather than a toolbar's own button.
    bool IsAddedButton(std::int32_t windowId, std::int32_t command) const;

    // Built-in toolbars only: their own buttons, nothing added.
    void ResetToolbar(std::int32_t windowId);
    void ResetAll();
    bool IsDefault(std::int32_t windowId) const;
    bool IsDefault() const;

    const std::vector<SUserToolbar>& UserToolbars() const { return m_userToolbars; }
    const SUserToolbar* FindUserToolbar(std::int32_t windowId) const;
    // The lowest free id, or 0 when all ten exist. The name is cleaned as a stored one.
    std::int32_t CreateUserToolbar(std::string_view name);
    bool RenameUserToolbar(std::int32_t windowId, std::string_view name);
    bool DeleteUserToolbar(std::int32_t windowId);

    bool TextLabels() const { return m_textLabels; }
    void SetTextLabels(bool on) { m_textLabels = on; }

    // The hidden buttons of one built-in toolbar in stored form (see the top of this file).
    std::string StoredValue(std::int32_t windowId) const;
    // Takes them from their stored form; gives the number of hidden buttons it took.
    std::size_t LoadStoredValue(std::int32_t windowId, std::string_view value);

    // Every key and value of the stored form; a key without a value is to be removed.
    using StoredValues = std::map<std::string, std::optional<std::string>>;
    StoredValues ExportValues() const;
    // Replaces everything but the allowed commands by what `read` gives for each key (nothing:
    // the key is missing).
    void ImportValues(const std::function<std::optional<std::string>(const std::string& key)>& read);

    bool operator==(const CToolbarCustomization& other) const;

private:
    std::span<const SToolbarDesc> m_toolbars;
    std::set<std::int32_t> m_commands;
    std::map<std::int32_t, std::set<std::int32_t>> m_hidden;        // window id -> hidden buttons
    std::map<std::int32_t, std::vector<std::int32_t>> m_added;      // window id -> added commands
    std::vector<SUserToolbar> m_userToolbars;                       // by window id
    bool m_textLabels = false;
};

// The workspace keys (see the top of this file).
std::string HiddenButtonsKey(std::int32_t windowId);
std::string AddedButtonsKey(std::int32_t windowId);
std::string UserToolbarNameKey(std::int32_t windowId);
std::string UserToolbarButtonsKey(std::int32_t windowId);
inline constexpr const char* kTextLabelsKey = "/Toolbars/TextLabels";

// A toolbar name as it is kept: control characters left out, no spaces around it, at most
// kMaxToolbarNameLength characters (UTF-8 kept whole).
std::string CleanToolbarName(std::string_view name);

// The texts that name buttons in one list: each its short text, but where two or more share
// one, each of those its status text, so that no two entries of the list look the same.
struct SButtonTexts {
    std::string shortText;
    std::string statusText;
};
std::vector<std::string> DistinctEntryTexts(std::span<const SButtonTexts> texts);
