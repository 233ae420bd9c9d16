/*
 * Maps toolbar commands to their images through one constant table. CommandIcons hands out the
 * whole table for callers that go through all images, and FindCommandIcon looks up a single
 * command in the same rows. Nothing is loaded or drawn here: a row only names the image, and the
 * caller has to see which of its two names is set. Both functions return views into static data,
 * which stay valid for the whole run and are not to be freed.
 */
#include "app/core/CommandIcons.h"

namespace {

// Each row sets exactly one of the two names and leaves the other null; a new row has to do the
// same, so that a caller can tell the source by the null. A command appears once, but an image may
// serve several commands: "edit-copy" stands for 57634, 20654, 20202, 20252 and 21000. The rows
// are grouped by toolbar and not sorted by number, so they cannot be searched by halves.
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
    // The property pages' toolbars. Finished product.
    {20050, "list-add", nullptr},
    {20051, nullptr, "insert-section"},
    {20052, nullptr, "split-section"},
    {20053, nullptr, "merge-sections"},
    {20054, "list-remove", nullptr},
    {20055, nullptr, "mirror-part"},
    {20056, "go-first", nullptr},
    {20057, "go-previous", nullptr},
    {20058, "go-next", nullptr},
    {20059, "go-last", nullptr},
    // A curve of the mass distribution.
    {20652, "go-up", nullptr},
    {20653, "go-down", nullptr},
    {20656, nullptr, "delete-labels"},
    {20100, nullptr, "mirror-curve"},
    {20101, nullptr, "curve-origin"},
    {20102, nullptr, "new-filter"},
    {20103, nullptr, "filter-2"},
    {20104, nullptr, "filter-4"},
    {20105, nullptr, "delete-filter"},
    // Colour setups and profiles: new, delete, copy.
    {20200, "list-add", nullptr},
    {20201, "list-remove", nullptr},
    {20202, "edit-copy", nullptr},
    {20250, "list-add", nullptr},
    {20251, "list-remove", nullptr},
    {20252, "edit-copy", nullptr},
    // The spine line.
    {20300, nullptr, "digitize-spine"},
    {20301, "list-add", nullptr},
    {20302, "list-remove", nullptr},
    {20303, nullptr, "insert-point"},
    {20304, "edit-clear-all", nullptr},
    {20305, nullptr, "import-spine"},
    // The pass-plan editor: its three menu buttons and the values it shows.
    {20850, nullptr, "technology-values"},
    {21000, "edit-copy", nullptr},
    {20950, nullptr, "orientation"},
    {20853, nullptr, "value-reduction"},
    {20859, nullptr, "value-groove-depth"},
    {20858, nullptr, "value-corner-radius"},
    {20864, nullptr, "value-height-correction"},
    {20865, nullptr, "value-width-correction"},
    {20866, nullptr, "value-draft-angle"},
    {20867, nullptr, "value-length-correction"},
    {20868, nullptr, "value-relative-motion"},
    {20863, nullptr, "value-filling"},
    // Initial contact.
    {20150, nullptr, "calculate-contact"},
    {20151, nullptr, "reset-contact"},
};

} // namespace

std::span<const SCommandIcon> CommandIcons()
{
    // The array converts to a span that carries its length, so a new row needs no count changed
    // elsewhere.
    return kIcons;
}

// Goes through the rows from the top and stops at the first match: 20450 gives the row with the
// own icon "draw-2d" and a null theme name.
const SCommandIcon* FindCommandIcon(std::int32_t command)
{
    // The loop variable must stay a reference: the address of a copy would dangle after the
    // return.
    for (const SCommandIcon& icon : kIcons)
        if (icon.command == command)
            return &icon;
    // Reached for a command without an image, so the caller has to test the result before using
    // it.
    return nullptr;
}
