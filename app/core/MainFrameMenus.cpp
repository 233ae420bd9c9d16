#include "app/core/MainFrameMenus.h"

namespace {

constexpr SMenuItemDesc kDocumentView[] = {
    {20350, true}, {20351, true}, {20352, true}, {20353, true}, {20354, true}, {20355, true}, {31518, false},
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
