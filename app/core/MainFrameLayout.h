#pragma once
// What the main frame is made of, as data: window ids, toolbars with their buttons, drop-down
// buttons, docking panes and window-size presets. Ids are the program's command numbers, kept
// as they are because settings, texts and later windows refer to them.

#include <cstdint>
#include <span>

inline constexpr std::int32_t ID_MENUBAR = 59398;
inline constexpr std::int32_t ID_STATUSBAR = 59393;
inline constexpr std::int32_t ID_DOCUMENT_TABS = 59648;

// Commands of the application and the frame.
inline constexpr std::int32_t ID_FILE_NEW = 57600;
inline constexpr std::int32_t ID_FILE_OPEN = 57601;
inline constexpr std::int32_t ID_FILE_SAVE = 57603;
inline constexpr std::int32_t ID_FILE_PRINT = 57607;
inline constexpr std::int32_t ID_FILE_PRINT_SETUP = 57606;
inline constexpr std::int32_t ID_APP_EXIT = 57665;
inline constexpr std::int32_t ID_EDIT_CLEAR = 57632;
inline constexpr std::int32_t ID_EDIT_COPY = 57634;
inline constexpr std::int32_t ID_EDIT_PASTE = 57637;
inline constexpr std::int32_t ID_EDIT_UNDO = 57643;
inline constexpr std::int32_t ID_EDIT_REDO = 57644;
inline constexpr std::int32_t ID_APP_ABOUT = 57664;
inline constexpr std::int32_t ID_HELP_CONTEXT = 57670;
inline constexpr std::int32_t ID_CHECK_UPDATES = 31468;
inline constexpr std::int32_t ID_RESET_WORKSPACE = 31469;
inline constexpr std::int32_t ID_WINDOWS_DIALOG = 31521;
inline constexpr std::int32_t ID_VIEW_EXPLORER = 31512;
inline constexpr std::int32_t ID_VIEW_PROPERTIES = 3430;
inline constexpr std::int32_t ID_VIEW_CAPTION_BAR = 31506;
inline constexpr std::int32_t ID_SETTINGS = 3410;
inline constexpr std::int32_t ID_WEB_PAGE = 3930;
inline constexpr std::int32_t ID_UPDATE_CHECK_OFF = 3931;
inline constexpr std::int32_t ID_UNDO_DROPDOWN = 31445;
// View: show or hide the output pane, the editor pane and each toolbar (ids of the shell's own).
inline constexpr std::int32_t ID_VIEW_OUTPUT = 32710;
inline constexpr std::int32_t ID_VIEW_EDITOR = 32711;

// Output pane: its window id doubles as the "Hide" command of its context menu.
inline constexpr std::int32_t ID_OUTPUT_PANE = 2210;

struct SToolbarDesc {
    std::int32_t windowId;
    std::int32_t resourceId;
    std::uint32_t captionId; // string id
    std::span<const std::int32_t> buttons;
    const char* failureLine;
    std::int32_t viewCommand; // shows or hides it; its string is the menu text
};

// main, view, zoom, draw, mass.
std::span<const SToolbarDesc> MainFrameToolbars();

enum class EDropDownKind : std::int32_t {
    popupDialog,     // a button whose arrow opens a popup window
    menuButton,      // a button with its own command and a menu
    menuOnly,        // a button that only opens its menu
};

struct SDropDownDesc {
    std::int32_t button;
    EDropDownKind kind;
    std::int32_t menuId;                  // 0 for popup dialogs
    std::span<const std::int32_t> items;  // menu commands, in order
    std::uint32_t textId;                 // "tooltip\nshort text" or a single text
};

std::span<const SDropDownDesc> MainFrameDropDowns();
// The drop-down that replaces `button`, or null.
const SDropDownDesc* FindDropDown(std::int32_t button);

enum class EPaneSide : std::int32_t { left, right, bottom };

struct SPaneDesc {
    std::int32_t windowId;
    std::uint32_t titleId;
    std::int32_t width;
    std::int32_t height;
    EPaneSide side;
    bool hidden;        // docked, then hidden
    const char* failureLine;
    std::int32_t viewCommand; // shows or hides it
};

// explorer, output, properties, pass-plan editor (below the properties pane).
std::span<const SPaneDesc> MainFramePanes();

inline constexpr std::int32_t ID_EXPLORER_PANE = 31512;
inline constexpr std::int32_t ID_PROPERTIES_PANE = 2220;
inline constexpr std::int32_t ID_EDITOR_PANE = 2221;

struct SSizePreset {
    std::int32_t command;
    std::uint32_t textId;
    std::int32_t width;
    std::int32_t height;
};

// 2921-2924: each gives the size its label says.
std::span<const SSizePreset> WindowSizePresets();

// The toolkit keeps window, menu and tool ids below 32767. Ids from 32768 up (the standard
// commands 57600-57670, the bar and tab window ids 59393-59648) travel as number - 32768, a
// range no id of ours uses.
inline constexpr std::int32_t ToolkitCommandId(std::int32_t command)
{
    return command >= 0x8000 ? command - 0x8000 : command;
}
inline constexpr std::int32_t CommandFromToolkitId(std::int32_t id)
{
    return id >= 0x6000 && id < 0x7000 ? id + 0x8000 : id;
}
static_assert(ToolkitCommandId(57600) == 0x6100 && CommandFromToolkitId(ToolkitCommandId(57670)) == 57670);
