/*
 * Supplies the frame's menu sections as constant tables and shortens long record names for the
 * undo and redo items. The spans view arrays with static storage, so a caller may keep them.
 * CutMenuText stands apart from the tables and works on its arguments alone.
 */
#include "app/core/MainFrameMenus.h"

namespace {

constexpr SMenuItemDesc kDocumentView[] = {
    {20350, true}, {20351, true}, {20352, true}, {20353, true}, {20354, true}, {20355, true}, {31518, true},
    {0, false},
    {20450, true},
    {0, false},
    {20500, true}, {20501, true}, {20503, false},
    {0, false},
    {20504, false}, {20505, false}, {31513, false}, {20506, true}, {31515, true},
};

constexpr SMenuItemDesc kMassDist[] = {
    {20550, true},
    {0, false},
    {20551, false}, {20552, false},
    {0, false},
    {20554, false}, {20555, false}, {20556, false},
};

constexpr std::int32_t kWithoutAction[] = {20502};

} // namespace

std::span<const SMenuItemDesc> DocumentViewMenuItems()
{
    return kDocumentView;
}

std::span<const SMenuItemDesc> MassDistMenuItems()
{
    return kMassDist;
}

std::span<const std::int32_t> CommandsWithoutAction()
{
    return kWithoutAction;
}

// With maxChars 4, "ab cd" counts five characters: the cut falls before the c, the trailing space
// goes, and the result is "ab…".
std::string CutMenuText(std::string_view utf8, std::size_t maxChars)
{
    // Byte offset of each character start, counted up to one past the limit.
    const auto isLead = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
    std::size_t chars = 0, cut = utf8.size();
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (!isLead(utf8[i]))
            continue;
        if (chars + 1 == maxChars && maxChars > 0)
            cut = i; // where the ellipsis goes if the text is too long
        // One character past the limit settles that the text is too long, so the rest is not
        // scanned.
        if (++chars > maxChars)
            break;
    }
    if (chars <= maxChars)
        return std::string(utf8);
    if (maxChars == 0)
        return {};
    std::string_view kept = utf8.substr(0, cut);
    while (!kept.empty() && kept.back() == ' ')
        kept.remove_suffix(1);
    return std::string(kept) + "\u2026";
}
