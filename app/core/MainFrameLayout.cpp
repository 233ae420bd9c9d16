/*
 * Holds the main frame's toolbars, drop-down buttons, panes and window sizes as constant tables
 * and hands them out as spans. The tables are tied together by command ids: a drop-down row
 * belongs to the toolbar button with the same id. They live as long as the program, so callers may
 * keep the spans and pointers they get.
 */
#include "app/core/MainFrameLayout.h"

namespace {

// The order of ids in these arrays is the order in which a reader of the table meets them. No id
// stands in two toolbars, so an id is enough to find its button.
constexpr std::int32_t kMainButtons[] = {57600, 57601, 57603, 57634, 57637, 57607, 57664, 57643, 57644, 31445};
constexpr std::int32_t kViewButtons[] = {20350, 20351, 20352, 20353, 20354, 20355};
constexpr std::int32_t kZoomButtons[] = {20500, 20700, 20501, 20502, 20503, 20504, 20505, 20506};
constexpr std::int32_t kDrawButtons[] = {20450, 20451, 20452, 20453, 20454};
constexpr std::int32_t kMassButtons[] = {20550, 20650, 20000, 20400, 20001, 20651,
                                         20654, 20655, 20401, 20657, 20658, 20659};

// Each row takes its button list from the arrays above, so a new button goes into the array and
// the row stays as it is. The view row is the one whose first two ids differ.
constexpr SToolbarDesc kToolbars[] = {
    {129, 129, 31330, kMainButtons, "Failed to create main toolbar.", 32720},
    {337, 461, 31346, kViewButtons, "Failed to create view toolbar.", 32721},
    {462, 462, 31425, kZoomButtons, "Failed to create zoom toolbar.", 32722},
    {463, 463, 30477, kDrawButtons, "Failed to create draw toolbar.", 32723},
    {464, 464, 30712, kMassButtons, "Failed to create mass toolbar.", 32724},
};

constexpr std::int32_t kViewpoints[] = {20701, 20702, 20703, 20704, 20705, 20706,
                                        20707, 20708, 20709, 20710, 20711, 20712};
constexpr std::int32_t kIsolines[] = {20750, 20751, 20752, 20753, 20754, 20755, 20756, 20757,
                                      20758, 20759, 20760, 20761, 20762, 20763, 20764, 20765,
                                      20766, 20767, 20768, 20769, 20770, 20771, 20772, 20773};
// This list and kNewCurve contain the id of the button that opens them, 20650 and 20000. Both
// buttons are of the menuOnly kind; the menuButton lists leave their own button out.
constexpr std::int32_t kShowHide[] = {20551, 20552, 20650};
constexpr std::int32_t kNewCurve[] = {20000, 31484, 20555, 20554, 31483};
constexpr std::int32_t kLabels[] = {20402, 20403, 20404, 20405, 20656};

// Rows of the popupDialog kind have no menu, so they carry 0 and an empty list. A button id must
// stay unique here, because the lookup stops at the first match.
constexpr SDropDownDesc kDropDowns[] = {
    {31445, EDropDownKind::popupDialog, 0, {}, 30963},
    {20700, EDropDownKind::menuButton, 155, kViewpoints, 30964},
    {20453, EDropDownKind::menuButton, 452, kIsolines, 30958},
    {20650, EDropDownKind::menuOnly, 30037, kShowHide, 30962},
    {20000, EDropDownKind::menuOnly, 30037, kNewCurve, 30961},
    {20401, EDropDownKind::menuButton, 30037, kLabels, 30959},
    {20659, EDropDownKind::popupDialog, 0, {}, 30960},
};

constexpr SPaneDesc kPanes[] = {
    {ID_EXPLORER_PANE, 30910, 200, 200, EPaneSide::left, false, "Failed to create project explorer window.", ID_VIEW_EXPLORER},
    {ID_OUTPUT_PANE, 30855, 100, 100, EPaneSide::bottom, false, "Failed to create Output window.", ID_VIEW_OUTPUT},
    // Wide enough for the longest labels of the pages with their values beside them, and for the
    // editor's cells of a new plan with their shape names.
    {ID_PROPERTIES_PANE, 30922, 360, 200, EPaneSide::right, false, "Failed to create Properties window.", ID_VIEW_PROPERTIES},
    {ID_EDITOR_PANE, 30107, 360, 200, EPaneSide::right, true, "Failed to create calibration plan editor.", ID_VIEW_EDITOR},
};

// Each preset pairs its own two ids with a width and a height, in ascending order of width.
constexpr SSizePreset kPresets[] = {
    {2921, 31413, 1024, 768},
    {2922, 31414, 1366, 768},
    {2923, 31415, 1920, 1080},
    {2924, 31416, 2560, 1440},
};

} // namespace

std::span<const SToolbarDesc> MainFrameToolbars()
{
    return kToolbars;
}

std::span<const SDropDownDesc> MainFrameDropDowns()
{
    return kDropDowns;
}

const SDropDownDesc* FindDropDown(std::int32_t button)
{
    // The loop variable is a reference, so the address returned is that of the table row and
    // outlives the call. A button without a drop-down gives nullptr, which callers must expect.
    for (const SDropDownDesc& d : kDropDowns)
        if (d.button == button)
            return &d;
    return nullptr;
}

std::span<const SPaneDesc> MainFramePanes()
{
    return kPanes;
}

std::span<const SSizePreset> WindowSizePresets()
{
    return kPresets;
}
