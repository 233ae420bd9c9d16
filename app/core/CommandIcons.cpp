#include "app/core/CommandIcons.h"

namespace {

constexpr SCommandIcon kIcons[] = {
    // Standard toolbar: the theme's icons.
    {57600, "document-new", nullptr},
    {57601, "document-open", nullptr},
    {57603, "document-save", nullptr},
    {57634, "edit-copy", nullptr},
    {57637, "edit-paste", nullptr},
    {57607, "document-print", nullptr},
    {57664, "help-about", nullptr},
    {57643, "edit-undo", nullptr},
    {57644, "edit-redo", nullptr},
    {31445, nullptr, "undo-history"},
    // View kinds.
    {20350, nullptr, "view-pass-plan"},
    {20351, nullptr, "view-tool-segments"},
    {20352, nullptr, "view-drawings"},
    {20353, nullptr, "view-mass-distribution"},
    {20354, nullptr, "view-information"},
    {20355, nullptr, "view-cad-geometry"},
    // Zoom and selection.
    {20500, nullptr, "dynamic-view"},
    {20700, nullptr, "viewpoint"},
    {20501, "zoom-in", nullptr},
    {20502, "zoom-out", nullptr},
    {20503, "zoom-fit-best", nullptr},
    {20504, "edit-select-all", nullptr},
    {20505, nullptr, "invert-selection"},
    {20506, nullptr, "rectangle-select"},
    // Draw modes.
    {20450, nullptr, "draw-2d"},
    {20451, nullptr, "draw-wireframe"},
    {20452, nullptr, "draw-shaded"},
    {20453, nullptr, "draw-isolines"},
    {20454, nullptr, "draw-triangles"},
    // Mass distribution.
    {20550, nullptr, "cold-warm"},
    {20650, nullptr, "show-hide-curves"},
    {20000, nullptr, "derive-mass"},
    {20400, nullptr, "digitize-target"},
    {20001, nullptr, "new-finished-part"},
    {20651, nullptr, "curve-visibility"},
    {20654, "edit-copy", nullptr},
    {20655, "edit-delete", nullptr},
    {20401, nullptr, "labels"},
    {20657, nullptr, "export-curve"},
    {20658, nullptr, "superimpose"},
    {20659, nullptr, "shift-curve"},
};

} // namespace

std::span<const SCommandIcon> CommandIcons()
{
    return kIcons;
}

const SCommandIcon* FindCommandIcon(std::int32_t command)
{
    for (const SCommandIcon& icon : kIcons)
        if (icon.command == command)
            return &icon;
    return nullptr;
}
