#pragma once
// The menu sections of the main frame that carry the commands of the document view and of the
// mass distribution, as data: the frame builds them, and a test walks them with the rest of
// the menus. Each item's text is the command's string (its short part); 0 is a separator.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct SMenuItemDesc {
    std::int32_t command; // 0: separator
    bool checkable;       // shows a check mark when its command says so
};

// View menu, first part: the view kinds, 2D mode, zoom, selection and hidden objects.
std::span<const SMenuItemDesc> DocumentViewMenuItems();
// The mass-distribution menu: the commands on the whole mass distribution (20550-20556).
std::span<const SMenuItemDesc> MassDistMenuItems();

// Commands shown in the frame's menus and toolbars that have no action by design: they stay
// disabled (20502 "Zoom out" of the zoom toolbar).
std::span<const std::int32_t> CommandsWithoutAction();

// The undo and redo items name their newest record: a long name is cut after this many
// characters, so that it keeps clear of the shortcut column.
inline constexpr std::size_t kMaxUndoMenuChars = 40;
// `utf8` with at most `maxChars` characters (code points): a longer text keeps its first
// maxChars - 1 characters, trailing spaces dropped, and ends in an ellipsis.
std::string CutMenuText(std::string_view utf8, std::size_t maxChars = kMaxUndoMenuChars);
